// Finds an entry by name without comparing it with every entry. The answer
// is the one a walk through the directory would give: the first entry, in
// directory order, that the platform's case-insensitive comparison (on
// Windows the user locale's) finds equal to the name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

#include "blocks/zip/platform.h"

namespace blocks {

class NameIndex {
 public:
  explicit NameIndex(zip::Platform& platform) : platform_(platform) {}
  void Clear();
  // Entries are appended in directory order.
  void Append(const std::string& name);
  void Remove(size_t index);
  // The entry's position, or -1; nameOf(i) is entry i's name.
  template <class NameOf>
  int32_t Find(const std::string& name, NameOf nameOf) const;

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
  std::unordered_map<std::string, std::vector<uint64_t>> buckets_;  // ascending serials
  uint64_t nextSerial_ = 0;
};

template <class NameOf>
int32_t NameIndex::Find(const std::string& name, NameOf nameOf) const {
  const auto bucket = buckets_.find(platform_.NameKey(name));
  if (bucket == buckets_.end()) return -1;
  for (uint64_t serial : bucket->second) {
    const size_t position = PositionOf(serial);
    if (platform_.SameName(nameOf(position), name)) return static_cast<int32_t>(position);
  }
  return -1;
}

}  // namespace blocks
