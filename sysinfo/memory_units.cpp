#include "sysinfo/memory_units.h"

namespace sysinfo {
namespace {

constexpr int kSignificandBits = 24;  // of an IEEE 754 single

// The count rounded to 24 significant bits, ties to even. Done in integers:
// i686 compilers would otherwise evaluate a float expression in x87
// registers with extended precision and skip the rounding this relies on.
// Dividing by a power of two afterwards is exact, so rounding the count
// first rounds the quotient the same way.
uint64_t RoundToSingle(uint32_t count) {
  int bits = 0;
  for (uint32_t rest = count; rest != 0; rest >>= 1) ++bits;
  if (bits <= kSignificandBits) return count;
  const int dropped = bits - kSignificandBits;
  const uint32_t half = uint32_t{1} << (dropped - 1);
  const uint32_t remainder = count & ((uint32_t{1} << dropped) - 1);
  uint64_t kept = count >> dropped;
  if (remainder > half || (remainder == half && (kept & 1) != 0)) ++kept;
  return kept << dropped;  // may be 2^32, hence 64 bits
}

}  // namespace

int32_t MemoryInUnit(uint32_t bytes, int32_t unit) {
  if (unit < kKilobytes || unit > kGigabytes) return 0;
  const int shift = 10 * (unit + 1);
  const uint64_t rounded = RoundToSingle(bytes);
  const uint64_t ceiling = (rounded + (uint64_t{1} << shift) - 1) >> shift;
  return static_cast<int32_t>(ceiling);
}

}  // namespace sysinfo
