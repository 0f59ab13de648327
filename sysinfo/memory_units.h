// Memory amounts in the units the BASIC program asks for. Platform-free, so
// that it builds natively as well and can be checked against a reference.
#pragma once

#include <cstdint>

namespace sysinfo {

// Unit codes: 0 kilobytes, 1 megabytes, 2 gigabytes.
constexpr int32_t kKilobytes = 0;
constexpr int32_t kGigabytes = 2;

// bytes / 1024^(unit + 1), rounded to single precision (round to nearest,
// ties to even) and then up to a whole number; 0 for any other unit code.
// At most 4,194,304.
int32_t MemoryInUnit(uint32_t bytes, int32_t unit);

}  // namespace sysinfo
