// Display and memory queries through the built plug-in, with the system's
// answers controlled by the test through the plug-in's import table.

#include <windows.h>

#include <cmath>
#include <cstring>

#include "standin/system_queries.h"
#include "tests/support/memory_unit_cases.h"
#include "tests/support/plugin_fixture.h"

namespace {

using standin::SystemQueries;
using standin::Value;
using testing_support::PluginTest;

// The two functions that take a unit code.
constexpr const char* kMemoryFunctions[] = {"GET INSTALLED MEMORY", "GET MEMORY AVAILABLE"};

class SystemInfoTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ASSERT_TRUE(SystemQueries::Install(plugin().module()));
    // Drops the answers set by an earlier test, so a test that sets none sees the real system.
    SystemQueries::UseRealSystem();
    Start();
  }

  size_t MemoryQueryCount() const { return SystemQueries::memoryQueries().size(); }
};

TEST_F(SystemInfoTest, MemoryFiguresOfTheTableOfByteCounts) {
  for (const auto& c : testing_support::kMemoryUnitCases) {
    SCOPED_TRACE(::testing::Message() << c.bytes << " bytes: " << c.why);
    // The position in this array is the unit code: 0 for kilobytes, 1 for megabytes, 2 for
    // gigabytes.
    const int32_t expected[] = {c.kilobytes, c.megabytes, c.gigabytes};
    for (int32_t unit = 0; unit <= 2; ++unit) {
      SCOPED_TRACE(::testing::Message() << "unit " << unit);
      // The other count is 0, so that a figure read from the wrong field shows.
      SystemQueries::AnswerMemory(40, c.bytes, 0);
      EXPECT_EQ(CallInt("GET INSTALLED MEMORY", {Value::Int(unit)}), expected[unit]);
      SystemQueries::AnswerMemory(40, 0, c.bytes);
      EXPECT_EQ(CallInt("GET MEMORY AVAILABLE", {Value::Int(unit)}), expected[unit]);
    }
  }
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(SystemInfoTest, OtherUnitCodesGiveZeroAfterQueryingTheStatus) {
  // Both counts are large enough to give a figure above 0 in each valid unit, so a 0 below can
  // only come from the unit code.
  SystemQueries::AnswerMemory(40, 4294967295u, 4294967295u);
  for (const char* function : kMemoryFunctions) {
    // One code just above the valid range 0 to 2 and one just below it.
    for (int32_t unit : {3, -1}) {
      SCOPED_TRACE(::testing::Message() << function << " " << unit);
      const size_t before = MemoryQueryCount();
      EXPECT_EQ(CallInt(function, {Value::Int(unit)}), 0);
      EXPECT_EQ(MemoryQueryCount(), before + 1) << "the status was not queried";
    }
  }
  EXPECT_TRUE(ErrorCodes().empty());
}

// Looks at the record the plug-in passes in, not at the figures it returns. Unit 7 is among the
// calls because an unknown unit must query in the same way.
TEST_F(SystemInfoTest, EveryMemoryStatusRecordIsZeroWithItsLength) {
  SystemQueries::AnswerMemory(25, 1 << 30, 1 << 29);
  CallInt("GET INSTALLED MEMORY", {Value::Int(1)});
  CallInt("GET MEMORY AVAILABLE", {Value::Int(7)});
  CallInt("GET MEMORY PERCENT USED");
  CallInt("GET MEMORY PERCENT FREE");
  ASSERT_EQ(MemoryQueryCount(), 4u);
  MEMORYSTATUSEX expected;
  // The whole record is compared byte by byte, so the expected one needs every byte defined.
  std::memset(&expected, 0, sizeof expected);
  // The size of MEMORYSTATUSEX: two 4-byte fields and seven 8-byte ones, 8 + 56 = 64.
  expected.dwLength = 64;
  for (const auto& query : SystemQueries::memoryQueries())
    EXPECT_EQ(std::memcmp(&query.passed, &expected, sizeof expected), 0);
}

TEST_F(SystemInfoTest, PercentUsedIsTheMemoryLoadAndFreeTheRest) {
  // Both ends of the range and values between them; a load of 37 must give 37 used and 63 free.
  for (DWORD load : {0u, 1u, 37u, 99u, 100u}) {
    SCOPED_TRACE(load);
    SystemQueries::AnswerMemory(load, 1 << 30, 1 << 29);
    const int32_t used = CallInt("GET MEMORY PERCENT USED");
    const int32_t free = CallInt("GET MEMORY PERCENT FREE");
    EXPECT_EQ(used, static_cast<int32_t>(load));
    EXPECT_EQ(used + free, 100);
  }
}

TEST_F(SystemInfoTest, WidthAndHeightAreTheScreenMetricsUnchanged) {
  // The last pair is no real screen: a negative width and a height above 65,535 show any clamping
  // or cutting to 16 bits.
  const struct {
    int width;
    int height;
  } cases[] = {{1920, 1080}, {640, 480}, {0, 0}, {-1, 70000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.width << " x " << c.height);
    SystemQueries::AnswerMetric(SM_CXSCREEN, c.width);
    SystemQueries::AnswerMetric(SM_CYSCREEN, c.height);
    // The record of queries keeps growing over the cases, so only those from this position on
    // belong to the current one.
    const size_t before = SystemQueries::metricQueries().size();
    EXPECT_EQ(CallInt("GET DISPLAY WIDTH"), c.width);
    EXPECT_EQ(CallInt("GET DISPLAY HEIGHT"), c.height);
    const std::vector<int> asked(SystemQueries::metricQueries().begin() + before,
                                 SystemQueries::metricQueries().end());
    EXPECT_EQ(asked, (std::vector<int>{SM_CXSCREEN, SM_CYSCREEN}));
  }
}

TEST_F(SystemInfoTest, DepthAndRefreshRateComeFromTheCurrentMode) {
  // A refresh rate of 0 must come back as 0; -1 is kept for a query that failed.
  const struct {
    DWORD bits;
    DWORD hertz;
  } cases[] = {{32, 60}, {16, 75}, {8, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bits << " bits, " << c.hertz << " Hz");
    SystemQueries::AnswerDisplayMode(c.bits, c.hertz);
    EXPECT_EQ(CallInt("GET DISPLAY DEPTH"), static_cast<int32_t>(c.bits));
    EXPECT_EQ(CallInt("GET DISPLAY REFRESH RATE"), static_cast<int32_t>(c.hertz));
  }
  // Three modes times two functions: each call asks the system anew, and no mode is kept from an
  // earlier call.
  ASSERT_EQ(SystemQueries::displayModeQueries().size(), 6u);
  for (const auto& query : SystemQueries::displayModeQueries()) {
    EXPECT_FALSE(query.namedDevice) << "not the current display device";
    EXPECT_EQ(query.modeNumber, ENUM_CURRENT_SETTINGS);
    // The size of DEVMODEA in bytes, which tells the system which form of the record the caller
    // uses.
    EXPECT_EQ(query.record.dmSize, 156);
    // No room for private driver data is announced behind the record.
    EXPECT_EQ(query.record.dmDriverExtra, 0);
  }
}

TEST_F(SystemInfoTest, AFailedModeQueryGivesMinusOne) {
  SystemQueries::FailDisplayMode();
  EXPECT_EQ(CallInt("GET DISPLAY DEPTH"), -1);
  EXPECT_EQ(CallInt("GET DISPLAY REFRESH RATE"), -1);
  // One query for each call: a failure is neither retried nor remembered.
  EXPECT_EQ(SystemQueries::displayModeQueries().size(), 2u);
  EXPECT_TRUE(ErrorCodes().empty());
}

// The figure of a byte count computed with a real single-precision float:
// the store to a float rounds it, whatever precision the FPU keeps.
int32_t SinglePrecisionFigure(DWORDLONG bytes, int32_t unit) {
  volatile float amount = static_cast<float>(bytes);
  // Unit 0 divides once, unit 2 three times. 1,610,612,736 bytes in unit 2 become 1,572,864, then
  // 1536, then 1.5, which is rounded up to 2.
  for (int32_t i = 0; i <= unit; ++i) amount = amount / 1024.0f;
  const float figure = std::ceil(amount);
  // A float of 2^31 or more does not fit in an int32_t, so the figure stops at INT32_MAX. In
  // kilobytes that point is reached at 2 TB.
  return figure >= 2147483648.0f ? INT32_MAX : static_cast<int32_t>(figure);
}

// No answers are set here, so the plug-in's results are compared with what the test learns by
// asking the system itself.
TEST_F(SystemInfoTest, UncontrolledResultsAreWhatTheSystemSays) {
  EXPECT_EQ(CallInt("GET DISPLAY WIDTH"), GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(CallInt("GET DISPLAY HEIGHT"), GetSystemMetrics(SM_CYSCREEN));

  DEVMODEA mode;
  std::memset(&mode, 0, sizeof mode);
  // EnumDisplaySettings needs the record's size filled in before the call.
  mode.dmSize = sizeof mode;
  // Where the system reports no current mode, the plug-in must give -1 for both figures, so the
  // test accepts that case too.
  const bool known = EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &mode) != FALSE;
  EXPECT_EQ(CallInt("GET DISPLAY DEPTH"), known ? static_cast<int32_t>(mode.dmBitsPerPel) : -1);
  EXPECT_EQ(CallInt("GET DISPLAY REFRESH RATE"),
            known ? static_cast<int32_t>(mode.dmDisplayFrequency) : -1);

  MEMORYSTATUSEX own;
  std::memset(&own, 0, sizeof own);
  // GlobalMemoryStatusEx fails unless the length is set first.
  own.dwLength = sizeof own;
  ASSERT_TRUE(GlobalMemoryStatusEx(&own));
  ASSERT_GT(own.ullTotalPhys, 0u);
  for (int32_t unit = 0; unit <= 2; ++unit) {
    SCOPED_TRACE(unit);
    EXPECT_EQ(CallInt("GET INSTALLED MEMORY", {Value::Int(unit)}),
              SinglePrecisionFigure(own.ullTotalPhys, unit));
    // Available memory and the load move while the test runs: each figure is
    // checked against the answer the system gave the plug-in for it, and
    // that answer against a bound.
    const int32_t available = CallInt("GET MEMORY AVAILABLE", {Value::Int(unit)});
    // The newest query is the one made by the call just above, so no other memory function may be
    // called in between.
    const MEMORYSTATUSEX& told = SystemQueries::memoryQueries().back().answered;
    EXPECT_EQ(told.ullTotalPhys, own.ullTotalPhys);
    EXPECT_LE(told.ullAvailPhys, own.ullTotalPhys);
    EXPECT_EQ(available, SinglePrecisionFigure(told.ullAvailPhys, unit));
  }
  // A machine with more than 2 GB shows it: the figures are not those of a
  // 32-bit count.
  if (own.ullTotalPhys > (DWORDLONG{5} << 29)) {
    EXPECT_GT(CallInt("GET INSTALLED MEMORY", {Value::Int(1)}), 2048);
  }
  const int32_t used = CallInt("GET MEMORY PERCENT USED");
  EXPECT_EQ(used,
            static_cast<int32_t>(SystemQueries::memoryQueries().back().answered.dwMemoryLoad));
  EXPECT_GE(used, 0);
  EXPECT_LE(used, 100);
}

}  // namespace
