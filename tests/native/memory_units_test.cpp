// The memory figures' arithmetic, checked natively: the table of byte counts
// and, over a wide sweep, a reference that uses real single-precision floats
// (exact here, where float expressions are evaluated in float).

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

int32_t Reference(uint32_t bytes, int32_t unit) {
  float amount = static_cast<float>(bytes);                      // rounds to nearest, ties to even
  for (int32_t i = 0; i <= unit; ++i) amount *= 1.0f / 1024.0f;  // exact
  return static_cast<int32_t>(std::ceil(amount));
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
    EXPECT_EQ(MemoryInUnit(1025, unit), 0);
  }
}

// Every count near a power of two (where the rounding step changes size)
// and near each whole gigabyte, and a stride through the whole range.
std::vector<uint32_t> SweepCounts() {
  std::vector<uint32_t> counts;
  auto around = [&counts](uint64_t centre, uint32_t reach) {
    for (uint64_t b = centre > reach ? centre - reach : 0; b <= centre + reach; ++b)
      if (b <= UINT32_MAX) counts.push_back(static_cast<uint32_t>(b));
  };
  for (int k = 0; k <= 32; ++k) around(uint64_t{1} << k, 2048);
  for (uint64_t g = 1; g <= 4; ++g) around(g << 30, 2048);
  for (uint64_t b = 0; b <= UINT32_MAX; b += 65521) counts.push_back(static_cast<uint32_t>(b));
  return counts;
}

TEST(MemoryUnitsTest, MatchesSinglePrecisionReference) {
  for (uint32_t bytes : SweepCounts()) {
    for (int32_t unit = 0; unit <= 2; ++unit) {
      ASSERT_EQ(MemoryInUnit(bytes, unit), Reference(bytes, unit))
          << bytes << " bytes, unit " << unit;
    }
  }
}

}  // namespace
