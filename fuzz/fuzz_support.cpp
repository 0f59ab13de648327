/*
 * Supports the fuzz targets: a failed check aborts the process, and generated data depends on its
 * arguments alone, so replaying an input repeats the run's data.
 */
#include "fuzz/fuzz_support.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

namespace fuzzing {

void Fail(const char* condition, const char* file, int line) {
  std::fprintf(stderr, "%s:%d: check failed: %s\n", file, line, condition);
  std::abort();
}

void Trace(const char* format, ...) {
  // Looked up once, on the first call.
  static const bool on = std::getenv("FUZZ_TRACE") != nullptr;
  if (!on) return;
  va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputc('\n', stderr);
}

zip::MemoryPlatform::Snapshot Outside(const zip::MemoryPlatform& platform,
                                      const std::string& blockFile) {
  zip::MemoryPlatform::Snapshot snapshot = platform.TakeSnapshot();
  snapshot.erase(zip::MemoryPlatform::Normalize(blockFile));
  return snapshot;
}

std::string GeneratedBytes(size_t size, uint32_t seed, bool text) {
  static const char kWords[] = "the block keeps its data files in order ";
  std::string out(size, '\0');
  // Xorshift never leaves zero, so the low bit is forced on; seeds 6 and 7 thus give the same
  // bytes.
  uint32_t x = seed | 1;
  for (size_t i = 0; i < size; ++i) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Text follows the phrase by position, except where x divides by 7; the - 1 leaves out the
    // terminating null.
    out[i] = text ? kWords[(i + (x % 7 == 0 ? x : 0)) % (sizeof kWords - 1)]
                  : static_cast<char>(x >> 24);
  }
  return out;
}

}  // namespace fuzzing
