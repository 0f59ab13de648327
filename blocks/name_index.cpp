#include "blocks/name_index.h"

#include <algorithm>

namespace blocks {

void NameIndex::Clear() {
  serials_.clear();
  keys_.clear();
  folders_.clear();
  buckets_.clear();
}

std::string NameIndex::WithoutTrailingSeparator(const std::string& name) {
  if (!name.empty() && (name.back() == '\\' || name.back() == '/'))
    return name.substr(0, name.size() - 1);
  return name;
}

void NameIndex::Append(const std::string& name, bool isFolder) {
  const uint64_t serial = nextSerial_++;
  serials_.push_back(serial);
  folders_.push_back(isFolder);
  // A file's key is its name's; a folder's that of its name without the
  // trailing separator, so that both forms of a look-up reach it. A file
  // named like a folder lands in the same bucket and is told apart there.
  keys_.push_back(platform_.NameKey(isFolder ? WithoutTrailingSeparator(name) : name));
  buckets_[keys_.back()].push_back(serial);
}

void NameIndex::Remove(size_t index) {
  if (index >= serials_.size()) return;
  const uint64_t serial = serials_[index];
  const auto bucket = buckets_.find(keys_[index]);
  if (bucket != buckets_.end()) {
    auto& serials = bucket->second;
    serials.erase(std::lower_bound(serials.begin(), serials.end(), serial));
    if (serials.empty()) buckets_.erase(bucket);
  }
  serials_.erase(serials_.begin() + static_cast<std::ptrdiff_t>(index));
  keys_.erase(keys_.begin() + static_cast<std::ptrdiff_t>(index));
  folders_.erase(folders_.begin() + static_cast<std::ptrdiff_t>(index));
}

size_t NameIndex::PositionOf(uint64_t serial) const {
  return static_cast<size_t>(std::lower_bound(serials_.begin(), serials_.end(), serial) -
                             serials_.begin());
}

}  // namespace blocks
