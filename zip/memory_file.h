// A file whose bytes live in a string: the source of an entry made from
// text, and the destination of an entry read back as text, so that both go
// through the same pipeline as a file on disk.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "platform/platform.h"

namespace zip {

class MemoryFile : public File {
 public:
  // The file reads and writes *bytes, which must outlive it.
  explicit MemoryFile(std::string* bytes) : view_(*bytes), bytes_(bytes) {}
  // The file only reads bytes, which must outlive it; writes fail.
  explicit MemoryFile(const std::string& bytes) : view_(bytes), bytes_(nullptr) {}

  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    const uint64_t left = at_ < view_.size() ? view_.size() - at_ : 0;
    *got = static_cast<uint32_t>(std::min<uint64_t>(size, left));
    if (*got > 0) std::memcpy(buffer, view_.data() + at_, *got);
    at_ += *got;
    return true;
  }
  bool Write(const void* buffer, uint32_t size) override {
    if (!bytes_) return false;
    const size_t at = static_cast<size_t>(at_);
    if (bytes_->size() < at + size) bytes_->resize(at + size);
    if (size > 0) std::memcpy(&(*bytes_)[at], buffer, size);
    at_ += size;
    return true;
  }
  bool Seek(uint64_t offset) override {
    at_ = offset;
    return true;
  }
  bool Truncate() override {
    if (!bytes_) return false;
    bytes_->resize(static_cast<size_t>(std::min<uint64_t>(at_, bytes_->size())));
    return true;
  }
  bool Size(uint64_t* size) override {
    *size = view_.size();
    return true;
  }
  bool Flush() override { return true; }
  bool Identity(FileIdentity*) override { return false; }

 private:
  const std::string& view_;
  std::string* bytes_;  // null when read-only
  uint64_t at_ = 0;
};

}  // namespace zip
