// The core services every command relies on: taking the host's record, the
// error box and quit request, result strings through the host's allocator,
// the sound component look-up and the number guards.

#include <windows.h>

#include <commdlg.h>  // after windows.h, which it needs

#include <cstring>

#include "standin/import_patch.h"
#include "tests/support/plugin_fixture.h"

namespace {

using standin::SystemWatch;
using standin::Value;
using testing_support::Address;
using testing_support::LoadComponent;
using testing_support::PluginTest;

// The decorated export name of a __cdecl function that takes a void pointer and returns nothing.
constexpr char kReceive[] = "?ReceiveCoreDataPtr@@YAXPAX@Z";
constexpr char kFallbackCaption[] = "Vantrel Runtime Error";

// The open dialog stands in for any string function: it hands its result to
// the host through the same service. The test answers the dialog.
const char* g_dialogAnswer = "";
// Copies the answer into the caller's buffer, which must be large enough for it. An empty answer
// returns FALSE, as the real dialog does when the user cancels.
BOOL WINAPI AnswerDialog(LPOPENFILENAMEA dialog) {
  std::strcpy(dialog->lpstrFile, g_dialogAnswer);
  return g_dialogAnswer[0] != '\0';
}

class CoreServicesTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // A static local, so the import is patched once per run and later tests only check the stored
    // result.
    static bool patched =
        standin::PatchImport(plugin().module(), "comdlg32.dll", "GetOpenFileNameA",
                             reinterpret_cast<void*>(&AnswerDialog)) != nullptr;
    ASSERT_TRUE(patched);
  }

  // OPEN FILE DIALOG with a previous result string; returns the raw result.
  uint32_t StringFunction(uint32_t previous, const char* answer) {
    // Must be set before the call, because AnswerDialog reads it while the export is running.
    g_dialogAnswer = answer;
    static const char empty[] = "";
    // The first argument is the address of the previous result, or 0 for none; the other three are
    // empty texts.
    return CallExport("?OpenFileDialog@@YAKKKKK@Z", {previous, Address((void*)empty),
                                                     Address((void*)empty), Address((void*)empty)});
  }

  void ExpectOneError(int code) {
    // Stops this helper when there is not exactly one box, which keeps the index below in range.
    // Boxes and quit requests add up, so call ClearErrors between two expected errors.
    ASSERT_EQ(SystemWatch::errorBoxes().size(), 1u);
    const standin::ErrorBox& box = SystemWatch::errorBoxes()[0];
    EXPECT_EQ(box.text, std::to_string(code));
    EXPECT_EQ(box.caption, kFallbackCaption);
    EXPECT_EQ(box.style, static_cast<UINT>(MB_ICONERROR | MB_OK));
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(SystemWatch::quitRequests(), 1);
    EXPECT_EQ(SystemWatch::lastExitCode(), 0);
  }
};

// The null record is reported on delivery and again by the next command that needs it, which then
// returns 0 instead of a string.
TEST_F(CoreServicesTest, ANullRecordIsError1AndNothingElseHappens) {
  CallExport(kReceive, {0});
  ExpectOneError(1);
  EXPECT_EQ(SystemWatch::openedKey(), "") << "the message file was looked for";
  ClearErrors();
  EXPECT_EQ(StringFunction(0, "C:\\x.txt"), 0u) << "a string came back without a record";
  ExpectOneError(1);
}

// With a usable sound component the start goes on to the registry, and the key is opened with the
// right to query values only.
TEST_F(CoreServicesTest, StartUpWithTheSoundComponentRaisesNothing) {
  Start();  // fails on any box
  EXPECT_EQ(SystemWatch::openedKey(), "SOFTWARE\\Quillon\\Quillon Pro");
  EXPECT_EQ(SystemWatch::openedAccess(), static_cast<REGSAM>(KEY_QUERY_VALUE));
  EXPECT_TRUE(record().problems().empty());
}

// A component without the interface and no component at all both give error 2; an interface that
// comes back null gives 3.
TEST_F(CoreServicesTest, SoundComponentFaultsAreErrors2And3) {
  const struct {
    const char* component;
    int error;
  } cases[] = {{"sound_without_interface.dll", 2}, {"sound_null_interface.dll", 3}, {nullptr, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.component ? c.component : "no sound component");
    ClearErrors();
    // Set before the record is delivered, because the look-up happens during that call.
    record().SetModule(152, c.component ? LoadComponent(c.component) : nullptr);
    CallExport(kReceive, {Address(record().data())});
    ExpectOneError(c.error);
  }
}

// Follows one result through its life: the first text takes 20 bytes, 19 characters and the
// terminator, and is released when its address is passed as the previous result of the second
// call.
TEST_F(CoreServicesTest, ResultStringsComeFromTheHostAllocatorAndReleaseThePreviousOne) {
  Start();
  const uint32_t first = StringFunction(0, "C:\\games\\level1.lvl");
  ASSERT_NE(first, 0u);
  EXPECT_STREQ(reinterpret_cast<const char*>(first), "C:\\games\\level1.lvl");
  EXPECT_EQ(record().SizeOf(first), std::strlen("C:\\games\\level1.lvl") + 1);
  EXPECT_EQ(record().releases(), 0u) << "previous 0 released something";

  // A cancelled dialog still returns an allocated string, so the host gets a valid address and not
  // 0.
  const uint32_t second = StringFunction(first, "");
  ASSERT_NE(second, 0u);
  EXPECT_FALSE(record().IsLive(first)) << "the previous result was not released";
  EXPECT_EQ(record().SizeOf(second), 1u) << "an empty text takes one byte";
  EXPECT_EQ(*reinterpret_cast<const char*>(second), '\0');
  EXPECT_EQ(record().liveBlocks(), 1u);
  // The streamed text is evaluated only when the check fails, so index 0 is not read from an empty
  // list.
  EXPECT_TRUE(record().problems().empty()) << record().problems()[0];
  EXPECT_TRUE(SystemWatch::errorBoxes().empty());
}

TEST_F(CoreServicesTest, AnAllocatorWithoutMemoryIsError2AndNoString) {
  Start();
  // Set after Start, so only the result string meets the empty allocator.
  record().FailAllocationsAfter(0);
  EXPECT_EQ(StringFunction(0, "C:\\x.txt"), 0u);
  ExpectOneError(2);
  EXPECT_TRUE(record().problems().empty());
}

TEST_F(CoreServicesTest, ASecondRecordReplacesTheFirst) {
  Start();
  standin::HostRecord second;  // now the active allocator
  // The new record needs its own sound component, or delivering it would raise error 2.
  second.SetModule(152, LoadComponent("sound.dll"));
  CallExport(kReceive, {Address(second.data())});
  EXPECT_TRUE(SystemWatch::errorBoxes().empty());
  const uint32_t text = StringFunction(0, "abc");
  EXPECT_TRUE(second.IsLive(text));
  // The first record's count stays at 0, which shows that the string came from the second alone.
  EXPECT_EQ(record().allocations(), 0u);
}

// Accepted and rejected numbers both return 0 here, as no block exists, so only the error list
// tells them apart. The extreme values cover the signed range.
TEST_F(CoreServicesTest, BlockNumberGuardAcceptsZeroTo255) {
  Start();
  const struct {
    int32_t block;
    int error;  // 0: accepted
  } cases[] = {{0, 0}, {255, 0}, {-1, 7}, {256, 7}, {INT32_MIN, 7}, {INT32_MAX, 7}};
  for (const auto& c : cases) {
    ClearErrors();
    EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(c.block)}), 0) << c.block;
    EXPECT_EQ(ErrorCodes(), c.error ? std::vector<int>{c.error} : std::vector<int>{}) << c.block;
  }
}

TEST_F(CoreServicesTest, OpenBlockGuardIsError11OnAnEmptyNumber) {
  Start();
  EXPECT_EQ(CallInt("GET FILE BLOCK COUNT", {Value::Int(4)}), 0);
  EXPECT_EQ(ErrorCodes(), std::vector<int>{11});
  ClearErrors();
  // 256 is out of range and has no open block either, yet only 7 is reported: the first guard that
  // fails ends the command.
  EXPECT_EQ(CallInt("GET FILE BLOCK COUNT", {Value::Int(256)}), 0);
  EXPECT_EQ(ErrorCodes(), std::vector<int>{7}) << "the index guard runs first";
}

}  // namespace
