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
// A figure above the largest int gives the largest int (2,147,483,647): a
// machine of 2 TiB and more in kilobytes, of 2 PiB and more in megabytes.
int32_t MemoryInUnit(uint64_t bytes, int32_t unit);

}  // namespace sysinfo
