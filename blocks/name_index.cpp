#include "blocks/name_index.h"

#include <algorithm>

namespace blocks {

void NameIndex::Clear() {
  serials_.clear();
  keys_.clear();
  buckets_.clear();
}

void NameIndex::Append(const std::string& name) {
  const uint64_t serial = nextSerial_++;
  serials_.push_back(serial);
  keys_.push_back(platform_.NameKey(name));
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
}

size_t NameIndex::PositionOf(uint64_t serial) const {
  return static_cast<size_t>(std::lower_bound(serials_.begin(), serials_.end(), serial) -
                             serials_.begin());
}

}  // namespace blocks
