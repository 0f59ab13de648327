#include "sysinfo/memory_units.h"

#include <limits>

namespace sysinfo {
namespace {

constexpr int kSignificandBits = 24;  // of an IEEE 754 single

// A count rounded to single precision, as significand * 2^exponent with a
// significand of at most 24 bits.
struct Single {
  uint64_t significand;
  int exponent;
};

// The count rounded to 24 significant bits, ties to even. Done in integers:
// i686 compilers would otherwise evaluate a float expression in x87
// registers with extended precision and skip the rounding this relies on.
// Dividing by a power of two afterwards is exact, so rounding the count
// first rounds the quotient the same way.
Single RoundToSingle(uint64_t count) {
  int bits = 0;
  for (uint64_t rest = count; rest != 0; rest >>= 1) ++bits;
  if (bits <= kSignificandBits) return {count, 0};
  const int dropped = bits - kSignificandBits;
  const uint64_t half = uint64_t{1} << (dropped - 1);
  const uint64_t remainder = count & ((uint64_t{1} << dropped) - 1);
  uint64_t kept = count >> dropped;
  if (remainder > half || (remainder == half && (kept & 1) != 0)) ++kept;
  // A carry to 2^24 is the next power of two; kept as 2^23 * 2^(dropped+1)
  // so that the largest counts do not overflow 64 bits.
  if (kept >> kSignificandBits != 0) return {kept >> 1, dropped + 1};
  return {kept, dropped};
}

}  // namespace

int32_t MemoryInUnit(uint64_t bytes, int32_t unit) {
  if (unit < kKilobytes || unit > kGigabytes) return 0;
  constexpr uint64_t kLargest = std::numeric_limits<int32_t>::max();
  const int shift = 10 * (unit + 1);
  const Single rounded = RoundToSingle(bytes);
  uint64_t figure;
  if (rounded.exponent >= shift) {
    const int up = rounded.exponent - shift;
    // A 24-bit significand moved up by 8 or more bits is past the largest int.
    if (up > 31 - kSignificandBits) return static_cast<int32_t>(kLargest);
    figure = rounded.significand << up;
  } else {
    const int down = shift - rounded.exponent;
    figure = (rounded.significand + (uint64_t{1} << down) - 1) >> down;
  }
  return static_cast<int32_t>(figure < kLargest ? figure : kLargest);
}

}  // namespace sysinfo
