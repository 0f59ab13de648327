/*
 * Reads and writes share one position in a vector: Seek sets it without touching the bytes, both
 * transfers move it on, and Truncate cuts the vector at it. A read at or past the end succeeds
 * with zero bytes. A write there grows the vector, with zeros in any gap.
 */
#include "zip/buffer_file.h"

#include <algorithm>
#include <cstring>

namespace zip {

bool BufferFile::Read(void* buffer, uint32_t size, uint32_t* got) {
  *got = 0;
  if (position_ >= failFrom_) {
    lastError_ = failError_;
    return false;
  }
  if (position_ < bytes_.size()) {
    *got = static_cast<uint32_t>(std::min<uint64_t>(size, bytes_.size() - position_));
    std::memcpy(buffer, bytes_.data() + position_, *got);
  }
  position_ += *got;
  return true;
}

bool BufferFile::Write(const void* buffer, uint32_t size) {
  // Without this, an empty write after a seek past the end would grow the vector.
  if (size == 0) return true;
  if (position_ > bytes_.size()) bytes_.resize(static_cast<size_t>(position_));
  const size_t at = static_cast<size_t>(position_);
  if (bytes_.size() < at + size) bytes_.resize(at + size);
  std::memcpy(bytes_.data() + at, buffer, size);
  position_ += size;
  return true;
}

bool BufferFile::Seek(uint64_t offset) {
  position_ = offset;
  return true;
}

bool BufferFile::Truncate() {
  if (position_ < bytes_.size()) bytes_.resize(static_cast<size_t>(position_));
  return true;
}

bool BufferFile::Size(uint64_t* size) {
  *size = bytes_.size();
  return true;
}

bool BufferFile::Identity(FileIdentity* identity) {
  *identity = FileIdentity{};
  return true;
}

}  // namespace zip
