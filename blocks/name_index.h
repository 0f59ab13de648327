// Finds an entry by name without comparing it with every entry. The answer
// is the one a walk through the directory would give: the last entry, in
// directory order, that the platform's case-insensitive comparison finds
// equal to the name (the newest, should a block hold several of one name).
// A folder entry is found with or without one trailing separator on either
// side ("saves" and "saves\" both find the folder "saves\"), so that its
// name is the same before and after a save; a file entry only by its name
// as it is. Names are compared as they are given: the caller makes them
// plain first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

namespace blocks {

class NameIndex {
 public:
  explicit NameIndex(zip::Platform& platform) : platform_(platform) {}
  void Clear();
  // Entries are appended in directory order.
  void Append(const std::string& name, bool isFolder);
  void Remove(size_t index);
  // The last entry's position, or -1; nameOf(i) is entry i's name.
  template <class NameOf>
  int32_t Find(const std::string& name, NameOf nameOf) const;
  // The positions of every entry that name finds, ascending.
  template <class NameOf>
  std::vector<size_t> FindAll(const std::string& name, NameOf nameOf) const;

  // The name without one trailing "\" or "/".
  static std::string WithoutTrailingSeparator(const std::string& name);

  size_t size() const { return serials_.size(); }

 private:
  size_t PositionOf(uint64_t serial) const;

  // Names that compare equal have equal keys, so equal names share a
  // bucket.
  zip::Platform& platform_;
  // Each entry gets a serial that only grows; entries keep directory order,
  // so serials_ is sorted and a serial's position is a binary search away.
  std::vector<uint64_t> serials_;
  std::vector<std::string> keys_;                                   // by position
  std::vector<bool> folders_;                                       // by position
  std::unordered_map<std::string, std::vector<uint64_t>> buckets_;  // ascending serials
  uint64_t nextSerial_ = 0;
};

template <class NameOf>
std::vector<size_t> NameIndex::FindAll(const std::string& name, NameOf nameOf) const {
  std::vector<size_t> found;
  const std::string bare = WithoutTrailingSeparator(name);
  const bool trailing = bare.size() != name.size();
  const auto bucket = buckets_.find(platform_.NameKey(bare));
  if (bucket == buckets_.end()) return found;
  for (uint64_t serial : bucket->second) {
    const size_t position = PositionOf(serial);
    const bool same = folders_[position]
                          ? platform_.SameName(WithoutTrailingSeparator(nameOf(position)), bare)
                          : !trailing && platform_.SameName(nameOf(position), name);
    if (same) found.push_back(position);
  }
  return found;
}

template <class NameOf>
int32_t NameIndex::Find(const std::string& name, NameOf nameOf) const {
  // A bucket holds the entries of one name, rarely more than one: the last
  // of them is the newest.
  const std::vector<size_t> found = FindAll(name, nameOf);
  return found.empty() ? -1 : static_cast<int32_t>(found.back());
}

}  // namespace blocks
