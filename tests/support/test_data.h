// What the native and the Wine tests share without any platform: bytes that
// do not compress, the same on every run, and the size of the long runs
// (small in the test suite, at full size with VANTREL_SOAK=full).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace testing_support {

inline std::string NoiseBytes(size_t size, uint32_t seed) {
  std::string out(size, '\0');
  uint32_t x = seed * 2654435761u + 1;
  for (char& c : out) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = static_cast<char>(x >> 24);
  }
  return out;
}

inline bool SoakAtFullSize() {
  const char* soak = std::getenv("VANTREL_SOAK");
  return soak != nullptr && std::strcmp(soak, "full") == 0;
}

// The full size under `./run soak`, the small one otherwise.
inline int SoakScaled(int full, int small) {
  return SoakAtFullSize() ? full : small;
}

}  // namespace testing_support
