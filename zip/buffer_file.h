// A file held in memory, for the stages that run away from the platform:
// a worker thread encodes or decodes an entry from one buffer into another
// through the same pipeline that works on real files, so the bytes it gives
// are the bytes that pipeline gives.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/platform.h"

namespace zip {

class BufferFile : public File {
 public:
  BufferFile() = default;
  explicit BufferFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {}

  // A read that starts at or past offset fails with systemError, as the
  // file this buffer was read from failed there.
  void FailReadsFrom(uint64_t offset, SystemError systemError) {
    failFrom_ = offset;
    failError_ = systemError;
  }

  bool Read(void* buffer, uint32_t size, uint32_t* got) override;
  bool Write(const void* buffer, uint32_t size) override;
  bool Seek(uint64_t offset) override;
  bool Truncate() override;
  bool Size(uint64_t* size) override;
  bool Flush() override { return true; }
  bool Identity(FileIdentity* identity) override;
  SystemError LastSystemError() const override { return lastError_; }

  std::vector<uint8_t>& bytes() { return bytes_; }

 private:
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
  uint64_t failFrom_ = UINT64_MAX;
  SystemError failError_;
  SystemError lastError_;
};

}  // namespace zip
