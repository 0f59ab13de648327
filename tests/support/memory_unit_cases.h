// Byte counts and the figures they give in kilobytes, megabytes and
// gigabytes: the documented examples, then the counts either side of each
// step where single-precision rounding or the ceiling changes the figure,
// then counts past 32 bits up to where the figures stop at the largest int.
// Shared by the native test of the arithmetic and the tests of the DLL.
#pragma once

#include <cstdint>

namespace testing_support {

struct MemoryUnitCase {
  uint64_t bytes;
  int32_t kilobytes;
  int32_t megabytes;
  int32_t gigabytes;
  const char* why;
};

constexpr uint32_t kTwoTo24 = 16777216u;
constexpr uint32_t kTwoTo30 = 1073741824u;
constexpr uint32_t kTwoTo31 = 2147483648u;
constexpr uint64_t kTwoTo32 = uint64_t{1} << 32;
constexpr uint64_t kTwoTo41 = uint64_t{1} << 41;
constexpr int32_t kLargest = 2147483647;

constexpr MemoryUnitCase kMemoryUnitCases[] = {
    {0, 0, 0, 0, "nothing"},
    {1025, 2, 1, 1, "just over a kilobyte rounds up"},
    {kTwoTo31, 2097152, 2048, 2, "two gigabytes"},
    {kTwoTo31 + 1, 2097152, 2048, 2, "one byte more is lost to single precision"},
    {3221225473u, 3145728, 3072, 3, "three gigabytes and a byte"},
    {4294967295u, 4194304, 4096, 4, "the largest count rounds to 2^32"},

    {1, 1, 1, 1, "one byte"},
    {1023, 1, 1, 1, "below a kilobyte"},
    {1024, 1, 1, 1, "a whole kilobyte stays"},
    {kTwoTo24 - 1, 16384, 16, 1, "largest count that single precision holds in full"},
    {kTwoTo24, 16384, 16, 1, "sixteen megabytes"},
    {kTwoTo24 + 1, 16384, 16, 1, "tie rounds to even, down"},
    {kTwoTo24 + 2, 16385, 17, 1, "exact again"},
    {kTwoTo24 + 3, 16385, 17, 1, "tie rounds to even, up"},
    {kTwoTo30 + 64, 1048576, 1024, 1, "tie at one gigabyte rounds down"},
    {kTwoTo30 + 65, 1048577, 1025, 2, "past the tie rounds up to the next step"},
    {kTwoTo31 - 1, 2097152, 2048, 2, "rounds up to two gigabytes"},
    {kTwoTo31 + 127, 2097152, 2048, 2, "below the tie"},
    {kTwoTo31 + 128, 2097152, 2048, 2, "tie rounds to even, down"},
    {kTwoTo31 + 129, 2097153, 2049, 3, "past the tie"},
    {3221225472u + 128, 3145728, 3072, 3, "tie at three gigabytes rounds down"},
    {3221225472u + 129, 3145729, 3073, 4, "past the tie at three gigabytes"},
    {4294966272u, 4194303, 4096, 4, "the last whole kilobyte below 2^32"},
    {4294966272u + 128, 4194303, 4096, 4, "tie rounds to even, down"},
    {4294966272u + 129, 4194304, 4096, 4, "past the tie"},

    {kTwoTo32, 4194304, 4096, 4, "four gigabytes, past 32 bits"},
    {kTwoTo32 + 1, 4194304, 4096, 4, "one byte more is lost to single precision"},
    {kTwoTo32 + 512, 4194305, 4097, 5, "past the tie at four gigabytes"},
    {uint64_t{24099} << 20, 24677376, 24099, 24, "24,099 megabytes"},
    {uint64_t{22449} << 20, 22987776, 22449, 22, "22,449 megabytes"},
    {kTwoTo41 - (uint64_t{1} << 17), 2147483520, 2097152, 2048, "largest kilobyte figure"},
    {kTwoTo41 - 1, kLargest, 2097152, 2048, "rounds to 2 TiB: the kilobytes saturate"},
    {kTwoTo41, kLargest, 2097152, 2048, "2 TiB"},
    {uint64_t{1} << 51, kLargest, kLargest, 2097152, "2 PiB: the megabytes saturate"},
    {UINT64_MAX, kLargest, kLargest, kLargest, "the largest count saturates in every unit"},
};

}  // namespace testing_support
