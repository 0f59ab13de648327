// What the fuzz targets share: a check that stops the run with a message,
// a reader that turns the fuzzer's bytes into choices, and small views of
// the in-memory file system.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/memory_platform.h"

// Unlike assert, stays on in every build: a broken invariant is a finding.
#define FUZZ_CHECK(condition) \
  ((condition) ? (void)0 : fuzzing::Fail(#condition, __FILE__, __LINE__))

namespace fuzzing {

[[noreturn]] void Fail(const char* condition, const char* file, int line);

// Prints a step of the run when FUZZ_TRACE is set in the environment, to
// follow a finding's input by hand.
void Trace(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Hands out the input front to back; past its end every answer is 0.
class InputBytes {
 public:
  InputBytes(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  bool empty() const { return position_ >= size_; }
  uint8_t Byte() { return position_ < size_ ? data_[position_++] : 0; }
  uint32_t Word() {
    uint32_t value = 0;
    for (int i = 0; i < 4; ++i) value = (value << 8) | Byte();
    return value;
  }
  // A value in [0, count), count > 0.
  uint32_t Below(uint32_t count) { return (count <= 256 ? Byte() : Word()) % count; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t position_ = 0;
};

// The file system without the block file: what a failed command must not
// have touched.
zip::MemoryPlatform::Snapshot Outside(const zip::MemoryPlatform& platform,
                                      const std::string& blockFile);

// Bytes the same for the same seed, compressible or not as `text` says.
std::string GeneratedBytes(size_t size, uint32_t seed, bool text);

}  // namespace fuzzing
