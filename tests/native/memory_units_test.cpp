// The memory figures' arithmetic, checked natively: the table of byte counts
// and, over a wide sweep of 64-bit counts, a reference that uses real
// single-precision floats (exact here, where float expressions are evaluated
// in float).

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sysinfo/memory_units.h"
#include "tests/support/memory_unit_cases.h"

namespace {

using sysinfo::MemoryInUnit;

static_assert(FLT_EVAL_METHOD == 0, "the reference needs float arithmetic in float");

int32_t Reference(uint64_t bytes, int32_t unit) {
  float amount = static_cast<float>(bytes);                      // rounds to nearest, ties to even
  for (int32_t i = 0; i <= unit; ++i) amount *= 1.0f / 1024.0f;  // exact
  const float figure = std::ceil(amount);
  return figure >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(figure);
}

TEST(MemoryUnitsTest, TableOfByteCounts) {
  for (const auto& c : testing_support::kMemoryUnitCases) {
    SCOPED_TRACE(::testing::Message() << c.bytes << " bytes: " << c.why);
    EXPECT_EQ(MemoryInUnit(c.bytes, 0), c.kilobytes);
    EXPECT_EQ(MemoryInUnit(c.bytes, 1), c.megabytes);
    EXPECT_EQ(MemoryInUnit(c.bytes, 2), c.gigabytes);
  }
}

TEST(MemoryUnitsTest, OtherUnitCodesGiveZero) {
  for (int32_t unit : {3, -1, 4, INT32_MIN, INT32_MAX}) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(MemoryInUnit(4294967295u, unit), 0);
    EXPECT_EQ(MemoryInUnit(UINT64_MAX, unit), 0);
    EXPECT_EQ(MemoryInUnit(1025, unit), 0);
  }
}

// Every count near a power of two (where the rounding step changes size),
// near each whole gigabyte and near the counts where a figure reaches the
// largest int, and strides through 32 bits and on to 2^64.
std::vector<uint64_t> SweepCounts() {
  std::vector<uint64_t> counts;
  auto around = [&counts](uint64_t centre, uint64_t reach) {
    const uint64_t last = centre > UINT64_MAX - reach ? UINT64_MAX : centre + reach;
    for (uint64_t b = centre > reach ? centre - reach : 0;; ++b) {
      counts.push_back(b);
      if (b == last) break;
    }
  };
  for (int k = 0; k <= 63; ++k) around(uint64_t{1} << k, 2048);
  around(UINT64_MAX, 2048);
  for (uint64_t g = 1; g <= 64; ++g) around(g << 30, 2048);
  // Where each unit's figure passes the largest int, a float step apart.
  for (int shift : {10, 20, 30}) {
    const uint64_t limit = uint64_t{1} << (31 + shift);
    for (int step = -4; step <= 4; ++step)
      around(limit + static_cast<uint64_t>(step) * (uint64_t{1} << (shift + 7)), 4);
  }
  for (uint64_t b = 0; b <= UINT32_MAX; b += 65521) counts.push_back(b);
  for (uint64_t b = 1; b < UINT64_MAX / 3; b = b * 3 + 1) counts.push_back(b);
  return counts;
}

TEST(MemoryUnitsTest, MatchesSinglePrecisionReference) {
  for (uint64_t bytes : SweepCounts()) {
    for (int32_t unit = 0; unit <= 2; ++unit) {
      ASSERT_EQ(MemoryInUnit(bytes, unit), Reference(bytes, unit))
          << bytes << " bytes, unit " << unit;
    }
  }
}

}  // namespace
