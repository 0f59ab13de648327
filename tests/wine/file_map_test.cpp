// File maps: named shared memory between the game and other processes. The
// game side runs through the stand-in host against the plug-in; the other
// side is map-peer.exe, a real second process, or this test process looking
// at the mapping and its objects by name as a third program would.

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "filemap/map_result.h"
#include "standin/import_patch.h"
#include "tests/support/peer_process.h"
#include "tests/support/plugin_fixture.h"

namespace {

using filemap::MapResult;
using standin::Value;
using testing_support::kPeerDeadlineMs;
using testing_support::PeerProcess;
using testing_support::PluginTest;
using testing_support::RunPeer;

// The tests use these decorated export names where a float must travel as 32 raw bits. In the MSVC
// scheme M is a float parameter and K an unsigned long, so the getter hands its result back as an
// integer pattern.
constexpr char kSetFloat[] = "?SetFileMapFloat@@YAXHKM@Z";
constexpr char kGetFloat[] = "?GetFileMapFloat@@YAKHK@Z";
// View sizes come in whole pages, and the header takes the first 8 bytes of the first one. A
// one-page map therefore has 4096 - 8 = 4088 bytes of data, the figure many cases below are built
// around.
constexpr size_t kPage = 4096;
constexpr uint32_t kHeader = 8;

// A name of this test process alone: the tests run in parallel processes.
std::string MapName(const std::string& tag) {
  return "vantrel-map-" + std::to_string(GetCurrentProcessId()) + "-" + tag;
}

// Host integers are signed 32-bit values, so an offset such as 0xFFFFFFFF travels as -1. The bits
// are unchanged, and the plug-in can be tested with the whole unsigned range.
Value Word(uint32_t word) {
  return Value::Int(static_cast<int32_t>(word));
}

// Copies the pattern without a numeric conversion: Bits(1.5f) is 0x3FC00000. Comparing patterns
// also tells minus zero from zero and lets two NaNs be equal, which a comparison of floats would
// not.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

// Gives a word as it lies in the shared memory of an x86 machine, lowest byte first: 0xAABBCCDD
// becomes DD CC BB AA.
std::string LittleEndian(uint32_t word) {
  std::string bytes(4, '\0');
  std::memcpy(&bytes[0], &word, 4);
  return bytes;
}

// Which of a map's three kernel objects exist now.
struct NamedObjects {
  // ObjectsNamed, kAllThree and kNone fill these by position, so a changed order here must be
  // followed there.
  bool mapping, mutex, event;
  bool operator==(const NamedObjects& o) const {
    return mapping == o.mapping && mutex == o.mutex && event == o.event;
  }
};

// GoogleTest finds this operator through the type's namespace and uses it to print a failed
// comparison, so the message names the object that was left over or is absent.
std::ostream& operator<<(std::ostream& out, const NamedObjects& o) {
  return out << "{mapping " << o.mapping << ", mutex " << o.mutex << ", event " << o.event << "}";
}

// Opens each object by name and closes it at once, so the look itself keeps nothing alive. The
// prefixes go in front of the whole name. That suits plain names; for one in a "Local\" or
// "Global\" namespace the prefix belongs behind the backslash, and the test of those names builds
// them itself.
NamedObjects ObjectsNamed(const std::string& name) {
  const auto exists = [](HANDLE handle) {
    if (handle) CloseHandle(handle);
    return handle != nullptr;
  };
  return {exists(OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str())),
          exists(OpenMutexA(SYNCHRONIZE, FALSE, ("MUTEX_" + name).c_str())),
          exists(OpenEventA(SYNCHRONIZE, FALSE, ("EVENT_" + name).c_str()))};
}
constexpr NamedObjects kAllThree = {true, true, true};
constexpr NamedObjects kNone = {false, false, false};

// The mapping as this process sees it: the view from the header on.
class MappingLook {
 public:
  // Mapping 0 bytes means the whole mapping, and the size of the region then gives its length in
  // whole pages: a mapping of 72 bytes shows as 4096. If the name does not exist, the size stays
  // 0. A look that is kept in a variable holds a handle and a view, so the mapping lives at least
  // as long as it does.
  explicit MappingLook(const std::string& name) {
    mapping_ = OpenFileMappingA(FILE_MAP_READ, FALSE, name.c_str());
    if (mapping_) view_ = static_cast<const char*>(MapViewOfFile(mapping_, FILE_MAP_READ, 0, 0, 0));
    MEMORY_BASIC_INFORMATION region;
    if (view_ && VirtualQuery(view_, &region, sizeof region) == sizeof region)
      size_ = region.RegionSize;
  }
  ~MappingLook() {
    if (view_) UnmapViewOfFile(view_);
    if (mapping_) CloseHandle(mapping_);
  }
  MappingLook(const MappingLook&) = delete;
  MappingLook& operator=(const MappingLook&) = delete;

  size_t viewSize() const { return size_; }
  std::string Bytes(size_t from, size_t count) const {
    // The start is checked first, so that size_ - from cannot wrap. A range outside the view gives
    // a text that matches no expected bytes, and the test fails with a message instead of an
    // access violation.
    if (from > size_ || count > size_ - from) return "(outside the view)";
    return std::string(view_ + from, count);
  }

 private:
  HANDLE mapping_ = nullptr;
  const char* view_ = nullptr;
  size_t size_ = 0;
};

// Whether the map's event is set now; looking does not clear it.
bool EventIsSet(const std::string& name) {
  // An event that does not exist also gives false. A test that expects a clear event therefore
  // means more once the map is known to be attached.
  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, ("EVENT_" + name).c_str());
  if (!event) return false;
  // A time-out of 0 polls without blocking. It leaves the state alone because the event is a
  // manual-reset one; a successful wait on an auto-reset event would clear it.
  const bool set = WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
  CloseHandle(event);
  return set;
}

// Sets a map's event by name once a generous deadline has passed, so that a
// wait without end that nothing wakes fails its test instead of hanging it.
class EventWatchdog {
 public:
  // The thread starts in the body, once the stop event and the flag exist, and it takes its own
  // copy of the name. Each watchdog covers the scope it is declared in.
  explicit EventWatchdog(const std::string& name, DWORD deadlineMs = 60000)
      : stop_(CreateEventA(nullptr, TRUE, FALSE, nullptr)) {
    thread_ = std::thread([this, name, deadlineMs] {
      // Any answer but a time-out ends the thread without touching the map's event, in the usual
      // case because the destructor has set stop_.
      if (WaitForSingleObject(stop_, deadlineMs) != WAIT_TIMEOUT) return;
      // The flag is raised before the event is set. The test thread may wake and ask fired() at
      // once, and it must then find true.
      fired_ = true;
      HANDLE event = OpenEventA(EVENT_MODIFY_STATE, FALSE, ("EVENT_" + name).c_str());
      if (event) {
        SetEvent(event);
        CloseHandle(event);
      }
    });
  }
  // Setting stop_ lets the thread leave at once instead of sitting out its deadline. The handle is
  // closed after the join, because the thread may still be waiting on it until then.
  ~EventWatchdog() {
    SetEvent(stop_);
    thread_.join();
    CloseHandle(stop_);
  }
  EventWatchdog(const EventWatchdog&) = delete;
  EventWatchdog& operator=(const EventWatchdog&) = delete;

  bool fired() const { return fired_; }

 private:
  HANDLE stop_;
  std::atomic<bool> fired_{false};
  std::thread thread_;
};

// The plug-in's waits that have a timeout (its waits for a map's mutex have
// none), seen through its import table: what each was given and gave back.
struct TimedWait {
  DWORD timeoutMs;
  DWORD result;
};
struct WaitWatch {
  DWORD(WINAPI* real)(HANDLE, DWORD) = nullptr;
  std::function<void()> beforeWait;  // runs once, just before a timed wait blocks
  std::vector<TimedWait> waits;
};
// The replacement for WaitForSingleObject is a plain function with no argument for a context, so
// what it needs and records has to be global. WaitForEvent starts a new record for each command.
WaitWatch g_watch;

DWORD WINAPI WatchedWaitForSingleObject(HANDLE object, DWORD timeoutMs) {
  // Endless waits are passed on without a record and without running beforeWait. If mutex waits
  // counted, the action could run before the command reaches its event, and the tests that expect
  // exactly one wait would fail.
  if (timeoutMs == INFINITE) return g_watch.real(object, timeoutMs);
  if (g_watch.beforeWait) {
    // The action is taken out of the global before it runs, so a timed wait that came back through
    // here in the meantime would not start it again. A moved-from std::function has an unspecified
    // state, hence the explicit null on the next line.
    const std::function<void()> action = std::move(g_watch.beforeWait);
    g_watch.beforeWait = nullptr;
    action();
  }
  const DWORD result = g_watch.real(object, timeoutMs);
  g_watch.waits.push_back({timeoutMs, result});
  return result;
}

class FileMapTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    Start();
  }

  void Create(int32_t map, const std::string& name, uint32_t dataSize) {
    Call("CREATE FILE MAP", {Value::Int(map), Value::Str(name), Word(dataSize)});
  }
  void Open(int32_t map, const std::string& name) {
    Call("OPEN FILE MAP", {Value::Int(map), Value::Str(name)});
  }
  void Destroy(int32_t map) { Call("DESTROY FILE MAP", {Value::Int(map)}); }
  void SetDword(int32_t map, uint32_t offset, uint32_t value) {
    Call("SET FILE MAP DWORD", {Value::Int(map), Word(offset), Word(value)});
  }
  // CallInt gives a signed number; the cast restores the unsigned word, so 4000000000 is not seen
  // as a negative value.
  uint32_t GetDword(int32_t map, uint32_t offset) {
    return static_cast<uint32_t>(CallInt("GET FILE MAP DWORD", {Value::Int(map), Word(offset)}));
  }
  // The float commands with raw bit patterns, as the host passes them.
  void SetFloatBits(int32_t map, uint32_t offset, uint32_t bits) {
    // The pattern goes in as an integer and never passes through a float on the test's side.
    // Loading a signalling NaN into an x87 register as a float would turn it into a quiet one and
    // spoil the comparison.
    CallExport(kSetFloat, {static_cast<uint32_t>(map), offset, bits});
  }
  uint32_t GetFloatBits(int32_t map, uint32_t offset) {
    return CallExport(kGetFloat, {static_cast<uint32_t>(map), offset});
  }
  void SetString(int32_t map, uint32_t offset, const std::string& text) {
    Call("SET FILE MAP STRING$", {Value::Int(map), Word(offset), Value::Str(text)});
  }
  // The text of a string result; a null result fails the test.
  std::string GetString(int32_t map, uint32_t offset) {
    // A slot whose attach failed must still give an empty string here, while a slot that holds no
    // map gives 0 and would fail this check. Tests of empty slots therefore make the call without
    // this helper.
    const Value result = Call("GET FILE MAP STRING$", {Value::Int(map), Word(offset)});
    EXPECT_FALSE(plugin().nullResult()) << "no string from map " << map << " at " << offset;
    return result.text;
  }
  // WAIT FOR FILE MAP EVENT, with the plug-in's timed waits recorded;
  // `during` runs inside the command once it is about to block.
  std::vector<TimedWait> WaitForEvent(int32_t map, std::function<void()> during = nullptr) {
    // The old record is dropped first, so waits of an earlier command are not counted again. An
    // action that captures locals by reference is fine, since it runs inside the Call below.
    g_watch = WaitWatch{};
    g_watch.beforeWait = std::move(during);
    g_watch.real = reinterpret_cast<decltype(g_watch.real)>(
        standin::PatchImport(plugin().module(), "kernel32.dll", "WaitForSingleObject",
                             reinterpret_cast<void*>(&WatchedWaitForSingleObject)));
    EXPECT_NE(g_watch.real, nullptr) << "the plug-in does not import WaitForSingleObject";
    // Without the import there is nothing to observe. The empty list returned here would look like
    // "no wait was made", but the expectation above has already failed the test.
    if (!g_watch.real) return {};
    Call("WAIT FOR FILE MAP EVENT", {Value::Int(map)});
    // The plug-in gets the real function back before the next command. The waits of FILE MAP
    // EVENT, which the tests issue on its own, are thus neither recorded nor given an action.
    standin::PatchImport(plugin().module(), "kernel32.dll", "WaitForSingleObject",
                         reinterpret_cast<void*>(g_watch.real));
    return g_watch.waits;
  }
  void SetMapEvent(int32_t map) { Call("SET FILE MAP EVENT", {Value::Int(map)}); }
  // FILE MAP EVENT: 1 woken, 0 timed out.
  int32_t EventWait(int32_t map, int32_t milliseconds) {
    return CallInt("FILE MAP EVENT", {Value::Int(map), Value::Int(milliseconds)});
  }
  int32_t Created(int32_t map) { return CallInt("GET FILE MAP CREATED", {Value::Int(map)}); }
  int32_t Size(int32_t map) { return CallInt("GET FILE MAP SIZE", {Value::Int(map)}); }
  void ExpectNoErrors() { EXPECT_EQ(ErrorCodes(), std::vector<int>{}); }
  // A map that did not attach: writes go nowhere, reads give 0 or "",
  // there is no event to wait for or set, and nothing was made.
  void ExpectDetached(int32_t map) {
    // Each write comes before its read, so a zero shows that the write went nowhere and not just
    // that fresh memory is zero. This is for a slot whose attach was tried and failed; a slot
    // never used gives 0 for a string, which GetString reports as a failure.
    SetDword(map, 0, 1);
    EXPECT_EQ(GetDword(map, 0), 0u);
    SetFloatBits(map, 0, Bits(1.0f));
    EXPECT_EQ(GetFloatBits(map, 0), 0u);
    SetString(map, 0, "x");
    EXPECT_EQ(GetString(map, 0), "");
    EXPECT_TRUE(WaitForEvent(map).empty()) << "no event to wait for";
    SetMapEvent(map);
    // A time-out of -1 means a wait without end, so that the call returns at all shows that
    // nothing was waited for.
    EXPECT_EQ(EventWait(map, -1), 0);
    EXPECT_EQ(Created(map), 0);
    EXPECT_EQ(Size(map), 0);
  }
  // Reading the result must not replace it: the tests ask for the number and then for the text of
  // the same command.
  int32_t Result(int32_t map) { return CallInt("GET FILE MAP RESULT", {Value::Int(map)}); }
  std::string ResultText(int32_t map) {
    return Call("GET FILE MAP RESULT$", {Value::Int(map)}).text;
  }
};

int32_t Number(MapResult result) {
  return static_cast<int32_t>(result);
}

TEST_F(FileMapTest, EveryCommandRejectsNumbersOutside0To255WithError7) {
  const std::string name = MapName("guarded");
  const std::string untouched = MapName("never-made");
  // Slot 0 holds the value 5 as a witness. The commands in the table would write 9, a float or a
  // text at the same offset if one of them got through.
  Create(0, name, 64);
  SetDword(0, 0, 5);
  const struct {
    const char* keyword;
    std::vector<Value> rest;  // the arguments after the map number
  } commands[] = {
      {"CREATE FILE MAP", {Value::Str(untouched), Value::Int(64)}},
      {"OPEN FILE MAP", {Value::Str(untouched)}},
      {"CLOSE FILE MAP", {}},
      {"DESTROY FILE MAP", {}},
      {"SET FILE MAP DWORD", {Value::Int(0), Value::Int(9)}},
      {"SET FILE MAP FLOAT", {Value::Int(0), Value::Float(2.5f)}},
      {"SET FILE MAP STRING$", {Value::Int(0), Value::Str("x")}},
      {"GET FILE MAP DWORD", {Value::Int(0)}},
      {"GET FILE MAP FLOAT", {Value::Int(0)}},
      {"GET FILE MAP STRING$", {Value::Int(0)}},
      {"WAIT FOR FILE MAP EVENT", {}},
      {"SET FILE MAP EVENT", {}},
      {"FILE MAP EVENT", {Value::Int(0)}},
      {"GET FILE MAP CREATED", {}},
      {"GET FILE MAP SIZE", {}},
  };
  // 256 is the first number past the table, and -1 and INT32_MIN test the signed side. Cut to a
  // byte, 256 and INT32_MIN would both become 0, the slot in use, so a truncated number shows up
  // in the check of slot 0 after the loop.
  for (const int32_t number : {256, -1, INT32_MIN}) {
    for (const auto& command : commands) {
      SCOPED_TRACE(std::string(command.keyword) + " " + std::to_string(number));
      ClearErrors();
      std::vector<Value> args = {Value::Int(number)};
      args.insert(args.end(), command.rest.begin(), command.rest.end());
      const Value result = Call(command.keyword, args);
      EXPECT_EQ(ErrorCodes(), std::vector<int>{7});
      // Each kind of result has its own zero. A string command must give a null result and not an
      // empty string, and a float is compared by its bits, so minus zero would not pass.
      switch (result.kind) {
        case Value::kString: EXPECT_TRUE(plugin().nullResult()); break;
        case Value::kFloat: EXPECT_EQ(Bits(result.real), 0u); break;
        default: EXPECT_EQ(result.integer, 0);
      }
    }
  }
  ClearErrors();
  EXPECT_EQ(GetDword(0, 0), 5u) << "a rejected number reached slot 0";
  EXPECT_EQ(ObjectsNamed(untouched), kNone);
  ExpectNoErrors();
}

TEST_F(FileMapTest, IntegersAndFloatsKeepTheirBitsAtAnyOffset) {
  Create(255, MapName("bits"), 4096);
  Call("SET FILE MAP FLOAT", {Value::Int(255), Value::Int(0), Value::Float(1.5f)});
  EXPECT_EQ(GetDword(255, 0), 0x3FC00000u) << "1.5 as its single-precision pattern";
  EXPECT_EQ(Call("GET FILE MAP FLOAT", {Value::Int(255), Value::Int(0)}).real, 1.5f);

  // Offsets 9, 14 and 19 are not multiples of four, so unaligned fields are covered too. The
  // four-byte fields do not overlap, and each case stands on its own.
  const struct {
    uint32_t offset;
    uint32_t bits;
    const char* what;
  } cases[] = {
      {4, 0x80000000u, "minus zero"},
      {9, 0x7F800001u, "signalling NaN"},
      {14, 0xFFC12345u, "quiet NaN with a payload"},
      {19, 0x00000001u, "smallest subnormal"},
      {4091, 0xFFFFFFFFu, "all ones at the last offset of the requested size"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SetFloatBits(255, c.offset, c.bits);
    EXPECT_EQ(GetDword(255, c.offset), c.bits);
    EXPECT_EQ(GetFloatBits(255, c.offset), c.bits);
    // The inverted pattern goes in through the integer command and comes out through the float
    // one, the opposite way to the check above, and it also proves that the second write replaced
    // the first.
    SetDword(255, c.offset, ~c.bits);
    EXPECT_EQ(GetFloatBits(255, c.offset), ~c.bits);
  }
  ExpectNoErrors();
}

TEST_F(FileMapTest, StringsRoundTripThroughTheirField) {
  Create(1, MapName("strings"), 4096);
  const std::string longer(300, 'x');
  const struct {
    const char* what;
    std::string before;  // written first, when not empty
    std::string text;
    std::string expected;
  } cases[] = {
      {"abc over abcdef", "abcdef", "abc", "abc"},
      {"an empty text over abcdef", "abcdef", "", ""},
      {"254 characters over a longer text", longer, std::string(254, 's'), std::string(254, 's')},
      // The field then holds no zero byte: the first 255 characters come back.
      {"255 characters with a character behind them", longer, std::string(255, 't'),
       std::string(255, 't')},
      {"a field nothing has written", "", "", ""},
  };
  // The fields lie 512 bytes apart, so the 300 characters written first in some cases cannot reach
  // the next case: the third starts at 1024 and ends before 1324, and the fourth starts at 1536.
  uint32_t offset = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.before.empty()) SetString(1, offset, c.before);
    // An empty text is written when something was there before, to show that it hides the old
    // text. The last case, with both texts empty, writes nothing and reads memory as the mapping
    // was made.
    if (!c.text.empty() || !c.before.empty()) SetString(1, offset, c.text);
    EXPECT_EQ(GetString(1, offset), c.expected);
    offset += 512;
  }
  EXPECT_EQ(record().liveBlocks(), 1u) << "each result releases the previous one";
  EXPECT_TRUE(record().problems().empty());
  ExpectNoErrors();
}

TEST_F(FileMapTest, ATextLongerThanTheFieldIsWrittenWhole) {
  Create(1, MapName("long-text"), 4096);
  std::string text;
  // The letters repeat every 26 places, so a text shifted by a byte or joined at the wrong place
  // does not compare equal, as one repeated letter might.
  for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
  SetString(1, 0, text);
  EXPECT_EQ(GetString(1, 0), text.substr(0, 255));
  // A read returns at most 255 characters, so the tail is fetched as a second field. The 45
  // characters from offset 255 on show that the write did not stop where a read does.
  EXPECT_EQ(GetString(1, 255), text.substr(255));
  ExpectNoErrors();
}

TEST_F(FileMapTest, NoStringComesFromAnEmptySlotAndThePreviousOneStays) {
  Create(1, MapName("previous"), 4096);
  SetString(1, 0, "kept");
  ASSERT_EQ(GetString(1, 0), "kept");
  const uint32_t previous = plugin().previousResult();
  // Slot 2 is a valid number with no map and raises no error; 256 is out of range and raises error
  // 7. In both cases the command gives 0 and must leave the string it was handed alive.
  const struct {
    int32_t map;
    std::vector<int> errors;
  } cases[] = {{2, {}}, {256, {7}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.map);
    ClearErrors();
    // The stand-in host passes the last result as the previous string.
    const uint32_t result =
        CallExport("?GetFileMapString@@YAKKHK@Z", {previous, static_cast<uint32_t>(c.map), 0});
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(record().IsLive(previous)) << "the previous string was released";
    EXPECT_EQ(ErrorCodes(), c.errors);
  }
  EXPECT_TRUE(record().problems().empty());
}

TEST_F(FileMapTest, TwoSlotsOnOneNameShareTheMemory) {
  const std::string name = MapName("shared");
  Create(1, name, 4096);
  Open(2, name);
  SetDword(1, 100, 123456);
  SetString(2, 200, "from slot 2");
  EXPECT_EQ(GetDword(2, 100), 123456u);
  EXPECT_EQ(GetString(1, 200), "from slot 2");
  // 4096 bytes of data and the header make 4104, which takes two pages. A mapping made by OPEN on
  // a new name has one page, so the size shows which of the two the slots share.
  EXPECT_EQ(MappingLook(name).viewSize(), 2 * kPage) << "slot 2 did not open slot 1's mapping";

  Destroy(1);
  EXPECT_EQ(GetDword(2, 100), 123456u) << "the mapping lives on while slot 2 holds it";
  EXPECT_EQ(ObjectsNamed(name), kAllThree);
  Destroy(2);
  EXPECT_EQ(ObjectsNamed(name), kNone) << "a handle was left open";
  ExpectNoErrors();
}

TEST_F(FileMapTest, CreateAgainOnTheSameSlotStartsAfreshUnlessAnotherSlotHoldsTheName) {
  const std::string name = MapName("again");
  Create(1, name, 64);
  SetDword(1, 0, 77);
  Create(1, name, 64);
  // A mapping without a file disappears with its last handle and view, and a new one starts
  // zeroed. The 77 can thus be gone only if slot 1 let go before it attached again.
  EXPECT_EQ(GetDword(1, 0), 0u) << "the old map was not released before the new attach";

  SetDword(1, 0, 88);
  Open(2, name);
  Create(1, name, 64);
  EXPECT_EQ(GetDword(1, 0), 88u) << "slot 2 keeps the mapping, so slot 1 opens it again";
  ExpectNoErrors();
}

TEST_F(FileMapTest, AMappingHoldsTheHeaderAndTheDataSizeInWholePages) {
  // The header counts towards the page limit: 4088 + 8 fills one page exactly, 4089 + 8 = 4097
  // needs a second, and 8185 + 8 = 8193 a third.
  const struct {
    uint32_t dataSize;
    size_t viewBytes;
  } cases[] = {{0, kPage},        {4088, kPage},     {4089, 2 * kPage},
               {4090, 2 * kPage}, {8184, 2 * kPage}, {8185, 3 * kPage}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.dataSize);
    const std::string name = MapName("size-" + std::to_string(c.dataSize));
    Create(1, name, c.dataSize);
    EXPECT_EQ(MappingLook(name).viewSize(), c.viewBytes);
    EXPECT_EQ(Size(1), static_cast<int32_t>(c.viewBytes - kHeader));
    // The whole view is in use, beyond the size asked for as well.
    const uint32_t last = static_cast<uint32_t>(c.viewBytes) - kHeader - 4;
    // With one page, last is 4096 - 8 - 4 = 4084, the final word. The word at 4085 would cross the
    // end by one byte and must be dropped whole; a partial write would also damage the value at
    // 4084, which is read again below.
    SetDword(1, last, 0xC0FFEE);
    SetDword(1, last + 1, 0xBAD);
    EXPECT_EQ(GetDword(1, last), 0xC0FFEEu);
    EXPECT_EQ(GetDword(1, last + 1), 0u);
    Destroy(1);
  }
  ExpectNoErrors();
}

TEST_F(FileMapTest, OpenOfANewNameMakesAHeaderOnlyMappingThatLaterAttachesShare) {
  const std::string name = MapName("opened-first");
  Open(1, name);
  EXPECT_EQ(ObjectsNamed(name), kAllThree);
  Create(2, name, 100000);  // opens the mapping there; the size plays no part
  EXPECT_EQ(MappingLook(name).viewSize(), kPage);
  EXPECT_EQ(Size(1), 4088);
  EXPECT_EQ(Size(2), 4088) << "the size asked for, not the one found";
  SetDword(2, 4084, 7);
  EXPECT_EQ(GetDword(1, 4084), 7u);
  ExpectNoErrors();
}

TEST_F(FileMapTest, TheDataAreaStartsBehindAnUntouchedEightByteHeader) {
  const std::string name = MapName("header");
  Create(1, name, 64);
  MappingLook look(name);
  EXPECT_EQ(look.Bytes(0, kPage), std::string(kPage, '\0')) << "a new mapping is not zero";
  SetDword(1, 0, 0xAABBCCDD);
  EXPECT_EQ(look.Bytes(0, 12), std::string(8, '\0') + LittleEndian(0xAABBCCDD));
  SetString(1, 0, "hi");
  // The fourth data byte was 0xAA from the word written before. Expecting zero there, behind the
  // text's own terminator, shows that writing a string also clears bytes after it.
  EXPECT_EQ(look.Bytes(0, 12), std::string(8, '\0') + std::string("hi\0\0", 4));
  ExpectNoErrors();
}

// A map opened on a new name: its data area is the 4088 bytes of one page
// behind the header.
TEST_F(FileMapTest, AccessesStopAtTheEndOfTheView) {
  const std::string name = MapName("edge");
  Open(1, name);
  MappingLook look(name);
  ASSERT_EQ(look.viewSize(), kPage);
  const uint32_t end = kPage - kHeader;
  // The test keeps its own copy of the page and enters each write that should succeed. Comparing
  // all 4096 bytes at the end also finds stray writes to the header or between the fields, which
  // reading single fields would miss.
  std::string image(kPage, '\0');  // what the view must hold
  const auto expect = [&](uint32_t offset, const std::string& bytes) {
    image.replace(kHeader + offset, bytes.size(), bytes);
  };

  // With end at 4088, a word at 4084 fits and one at 4085 does not. The large offsets test for
  // wrapping: 0xFFFFFFF8 + 8 is 0 in 32 bits and would land in the header, and 0xFFFFFFFC + 4 is 0
  // and would pass a simple check of the field's end.
  const struct {
    uint32_t offset;
    bool fits;
  } words[] = {
      {0, true},           {end - 4, true},      {end - 3, false},     {end - 1, false},
      {end, false},        {0x7FFFFFFFu, false}, {0xFFFFFFF8u, false}, {0xFFFFFFFCu, false},
      {0xFFFFFFFFu, false}};
  for (const auto& w : words) {
    SCOPED_TRACE(w.offset);
    SetDword(1, w.offset, 0x11223344);
    EXPECT_EQ(GetDword(1, w.offset), w.fits ? 0x11223344u : 0u);
    SetFloatBits(1, w.offset, Bits(1.0f));
    EXPECT_EQ(GetFloatBits(1, w.offset), w.fits ? Bits(1.0f) : 0u);
    // The float went over the integer at the same offset, so its pattern is what remains in memory
    // and what the copy must hold.
    if (w.fits) expect(w.offset, LittleEndian(Bits(1.0f)));
  }

  // From 4085 three bytes are left, so "abc" is stored without a terminator and the read has to
  // stop at the end of the view. The longer text below then covers these bytes, and the copy is
  // updated in the same order.
  SetString(1, end - 3, "abcdef");
  EXPECT_EQ(GetString(1, end - 3), "abc");
  expect(end - 3, "abc");
  SetString(1, end - 200, std::string(300, 'z'));
  EXPECT_EQ(GetString(1, end - 200), std::string(200, 'z')) << "a read stops at the view's end";
  expect(end - 200, std::string(200, 'z'));
  for (const uint32_t outside : {end, end + 1, 0xFFFFFF00u, 0xFFFFFFF8u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(outside);
    SetString(1, outside, "outside");
    EXPECT_EQ(GetString(1, outside), "");
  }
  EXPECT_EQ(look.Bytes(0, kPage), image) << "a byte outside a field that fits was written";
  ExpectNoErrors();
}

TEST_F(FileMapTest, TheGameAndAPeerProcessExchangeFields) {
  const std::string name = MapName("exchange");
  Create(1, name, 4096);
  // 4000000000 is above the signed range, so the peer's output shows that the word stays unsigned.
  // The float values used here are exact in binary and can be compared as text or with ==.
  SetDword(1, 0, 4000000000u);
  Call("SET FILE MAP FLOAT", {Value::Int(1), Value::Int(4), Value::Float(-2.75f)});
  SetString(1, 8, "from the game");
  EXPECT_EQ(RunPeer({name, "get-dword", "0", "get-float", "4", "get-string", "8"}),
            "4000000000\n-2.75\nfrom the game\n");

  // The peer's fields begin at 300, beyond the 255 bytes from offset 8 that the game's string may
  // occupy, so neither side overwrites what the other wrote.
  RunPeer({name, "set-dword", "300", "0xDEADBEEF", "set-float", "304", "0.125", "set-string", "308",
           "from the peer"});
  EXPECT_EQ(GetDword(1, 300), 0xDEADBEEFu);
  EXPECT_EQ(Call("GET FILE MAP FLOAT", {Value::Int(1), Value::Int(304)}).real, 0.125f);
  EXPECT_EQ(GetString(1, 308), "from the peer");
  ExpectNoErrors();
}

TEST_F(FileMapTest, ReadsHoldTheMutexWhileAPeerRewrites) {
  const std::string name = MapName("hammer");
  Create(1, name, 4096);
  PeerProcess peer({name, "hammer", "2", "0"});
  ASSERT_TRUE(peer.started());
  int reads = 0;
  std::vector<std::string> torn;
  // The test reads for as long as the peer runs, so that reads and writes overlap. A whole text is
  // 200 times one character; another length or a mix of characters comes from two writes. Three
  // samples are enough for the message.
  while (peer.running()) {
    const std::string text = GetString(1, 0);
    if (text.empty()) continue;  // before the peer's first write
    ++reads;
    const bool whole = text.size() == 200 &&
                       std::all_of(text.begin(), text.end(), [&](char c) { return c == text[0]; });
    if (!whole && torn.size() < 3) torn.push_back(text);
  }
  ASSERT_TRUE(peer.Wait(kPeerDeadlineMs)) << peer.output();
  EXPECT_EQ(peer.exitCode(), 0u) << peer.output();
  EXPECT_GT(reads, 0) << "no read overlapped the peer's writes";
  EXPECT_EQ(torn, std::vector<std::string>{}) << "a read saw a write half done";
  ExpectNoErrors();
}

TEST_F(FileMapTest, APeerSettingTheEventEndsTheWaitEarlyAndTheEventStaysSet) {
  const std::string name = MapName("signal");
  Create(1, name, 64);
  // The peer sets the event once the command has begun its wait.
  const std::vector<TimedWait> waits = WaitForEvent(1, [&] { RunPeer({name, "set-event"}); });
  // A single timed wait means that its result belongs to the event. The result is checked instead
  // of the elapsed time, so a slow start of the peer does not matter.
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].result, static_cast<DWORD>(WAIT_OBJECT_0))
      << "the wait was not ended by the signal";

  HANDLE event = OpenEventA(SYNCHRONIZE, FALSE, ("EVENT_" + name).c_str());
  ASSERT_NE(event, nullptr);
  EXPECT_EQ(WaitForSingleObject(event, 0), static_cast<DWORD>(WAIT_OBJECT_0))
      << "the event was reset after the wait";
  CloseHandle(event);
  ExpectNoErrors();
}

TEST_F(FileMapTest, ASignalGivenBeforeTheWaitIsClearedAndTheWaitLastsFiveSeconds) {
  const std::string name = MapName("no-signal");
  Create(1, name, 64);
  // The peer sets the event before the command begins. The command must clear it first and then
  // wait its full 5000 ms, unlike FILE MAP EVENT, which accepts an earlier signal.
  RunPeer({name, "set-event"});
  const ULONGLONG start = GetTickCount64();
  const std::vector<TimedWait> waits = WaitForEvent(1);
  const ULONGLONG waited = GetTickCount64() - start;
  ASSERT_EQ(waits.size(), 1u);
  EXPECT_EQ(waits[0].timeoutMs, 5000u);
  EXPECT_EQ(waits[0].result, static_cast<DWORD>(WAIT_TIMEOUT))
      << "the signal given before the wait ended it";
  // The bound lies 100 ms below the time-out because the tick count moves in steps of several
  // milliseconds.
  EXPECT_GE(waited, 4900u);
  ExpectNoErrors();
}

// Whatever the time-out, a signal that came before FILE MAP EVENT is seen,
// and taken: the next wait finds the event clear.
TEST_F(FileMapTest, FileMapEventSeesASignalGivenBeforeItAndTakesIt) {
  const std::string name = MapName("early-signal");
  Create(1, name, 64);
  // The three values are a long wait, a mere poll and a wait without end. For the last, the
  // watchdog is what ends the test if the signal is not seen.
  for (const int32_t timeout : {30000, 0, -1}) {
    SCOPED_TRACE(timeout);
    RunPeer({name, "set-event"});
    ASSERT_TRUE(EventIsSet(name));
    const EventWatchdog watchdog(name);
    EXPECT_EQ(EventWait(1, timeout), 1);
    EXPECT_FALSE(watchdog.fired()) << "the signal before the wait was not seen";
    EXPECT_FALSE(EventIsSet(name)) << "the event was left set after the wake";
    EXPECT_EQ(EventWait(1, 100), 0) << "one signal answered two waits";
  }
  ExpectNoErrors();
}

TEST_F(FileMapTest, FileMapEventGivesZeroWhenTheTimeRunsOut) {
  const std::string name = MapName("no-event");
  Create(1, name, 64);
  // With a time-out of 0 and no signal the command polls and returns. The 300 ms wait below is
  // checked against 250 to allow for the coarse steps of the tick count.
  EXPECT_EQ(EventWait(1, 0), 0);
  const ULONGLONG start = GetTickCount64();
  EXPECT_EQ(EventWait(1, 300), 0);
  EXPECT_GE(GetTickCount64() - start, 250u) << "the wait did not last its time-out";
  EXPECT_FALSE(EventIsSet(name));
  ExpectNoErrors();
}

TEST_F(FileMapTest, FileMapEventWakesWhenAPeerSignalsDuringTheWait) {
  const std::string name = MapName("late-signal");
  Create(1, name, 64);
  for (const int32_t timeout : {60000, -1}) {
    SCOPED_TRACE(timeout);
    PeerProcess peer({name, "wait-ms", "300", "set-event"});
    ASSERT_TRUE(peer.started());
    // The deadline is longer than the 60000 ms time-out, so a timed wait that misses the signal
    // ends by itself and returns 0. For -1 the watchdog is the only other way out.
    const EventWatchdog watchdog(name, 90000);
    EXPECT_EQ(EventWait(1, timeout), 1);
    EXPECT_FALSE(watchdog.fired()) << "the peer's signal did not wake the wait";
    ASSERT_NE(peer.Finish(testing_support::kPeerDeadlineMs), -1) << "the peer did not end";
    EXPECT_EQ(peer.exitCode(), 0u) << peer.output();
    EXPECT_FALSE(EventIsSet(name));
  }
  ExpectNoErrors();
}

// The peer marks the map before it waits, so the signal comes while it waits.
TEST_F(FileMapTest, SetFileMapEventWakesAPeerThatWaits) {
  const std::string name = MapName("wake-peer");
  Create(1, name, 64);
  // First a wait that nothing signals, to show that the peer prints 0 for a time-out. The 1
  // expected further down then stands for a real wake.
  EXPECT_EQ(RunPeer({name, "wait-event", "200"}), "0\n") << "a wait nothing signals";

  PeerProcess peer({name, "set-dword", "0", "1", "wait-event", "60000"});
  ASSERT_TRUE(peer.started());
  const ULONGLONG deadline = GetTickCount64() + 60000;
  while (GetDword(1, 0) != 1 && peer.running() && GetTickCount64() < deadline) Sleep(10);
  ASSERT_EQ(GetDword(1, 0), 1u) << "the peer never came to its wait";
  SetMapEvent(1);
  // This allows more than the peer's own 60000 ms wait, so a peer that misses the signal can time
  // out, print 0 and fail the comparison of its output with a clear message.
  ASSERT_NE(peer.Finish(120000), -1) << "the peer did not end";
  EXPECT_EQ(peer.exitCode(), 0u) << peer.output();
  EXPECT_EQ(peer.output(), "1\n") << "the peer's wait timed out";

  EXPECT_TRUE(EventIsSet(name)) << "the event stays set until a FILE MAP EVENT takes it";
  EXPECT_EQ(EventWait(1, 0), 1);
  ExpectNoErrors();
}

// A third program holds a mapping made by name, as any other program would.
class ForeignMapping {
 public:
  // The size includes the header, as in the plug-in's own mappings: 4096 + 8 = 4104 bytes become
  // two pages and leave 8184 bytes of data. The one handle is enough to keep the name alive.
  ForeignMapping(const std::string& name, uint32_t dataSize)
      : mapping_(CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                    dataSize + kHeader, name.c_str())) {}
  ~ForeignMapping() {
    if (mapping_) CloseHandle(mapping_);
  }
  ForeignMapping(const ForeignMapping&) = delete;
  ForeignMapping& operator=(const ForeignMapping&) = delete;
  bool made() const { return mapping_ != nullptr; }

 private:
  HANDLE mapping_;
};

TEST_F(FileMapTest, CreatedTellsANewMappingFromOneAnotherProgramOrNumberMade) {
  const std::string name = MapName("created");
  Create(1, name, 64);
  EXPECT_EQ(Created(1), 1) << "the first on a name";
  Open(2, name);
  EXPECT_EQ(Created(2), 0) << "OPEN on the name slot 1 made";
  Create(3, name, 64);
  EXPECT_EQ(Created(3), 0) << "CREATE on the name slot 1 made";
  EXPECT_EQ(Created(1), 1) << "a later attach of another slot changed slot 1's answer";

  Open(4, MapName("misspelt"));
  EXPECT_EQ(Created(4), 1) << "OPEN of a name nobody has makes a fresh map";

  const std::string foreign = MapName("foreign");
  {
    // The foreign handle must be open when slot 5 attaches. Afterwards slot 5 holds the mapping
    // itself, so the end of this block does not remove it.
    const ForeignMapping other(foreign, 4096);
    ASSERT_TRUE(other.made());
    Create(5, foreign, 64);
    EXPECT_EQ(Created(5), 0) << "CREATE on a mapping another program made";
    EXPECT_EQ(Size(5), 8184) << "the other program's size, not the one asked for";
  }

  Destroy(1);
  EXPECT_EQ(Created(1), 0) << "an empty number";
  Create(1, name, 64);
  // The answer belongs to the latest attach and not to the history of the slot: slot 1 made this
  // mapping once, but now it finds it through the handles of slots 2 and 3.
  EXPECT_EQ(Created(1), 0) << "slots 2 and 3 still hold the mapping";
  ExpectNoErrors();
}

// Another program may make the mapping between the attach's open and its
// create: the create then hands back that mapping with ERROR_ALREADY_EXISTS.
HANDLE WINAPI OpenLosesTheRace(DWORD, BOOL, LPCSTR) {
  SetLastError(ERROR_FILE_NOT_FOUND);
  return nullptr;
}

TEST_F(FileMapTest, ACreateThatFindsTheMappingAfterAFailedOpenCountsAsFound) {
  const std::string name = MapName("race");
  const ForeignMapping other(name, 64);
  ASSERT_TRUE(other.made());
  const std::string fresh = MapName("race-fresh");
  void* original = standin::PatchImport(plugin().module(), "kernel32.dll", "OpenFileMappingA",
                                        reinterpret_cast<void*>(&OpenLosesTheRace));
  ASSERT_NE(original, nullptr);
  Create(1, name, 64);
  // The open fails for this name too, but nobody has made its mapping. The two different answers
  // show that a failed open alone does not count as having made the map.
  Create(2, fresh, 64);
  standin::PatchImport(plugin().module(), "kernel32.dll", "OpenFileMappingA", original);
  EXPECT_EQ(Created(1), 0);
  EXPECT_EQ(Created(2), 1);
  ExpectNoErrors();
}

// The size is what the accesses of the game and of a peer reach: a field
// that ends there fits, one byte further does not.
TEST_F(FileMapTest, SizeIsTheDataAreaThatAccessesReach) {
  const std::string name = MapName("size");
  Create(1, name, 4088);
  ASSERT_EQ(Size(1), 4088);
  Open(2, name);
  EXPECT_EQ(Size(2), 4088) << "a second slot sees the creator's size";
  // With 4088 bytes this is offset 4084. The peer's word there must arrive, while a word at 4085
  // is refused to the game and, by exit code 4, to the peer.
  const uint32_t last = static_cast<uint32_t>(Size(1)) - 4;
  RunPeer({name, "set-dword", std::to_string(last), "0x5151"});
  EXPECT_EQ(GetDword(2, last), 0x5151u);
  SetDword(1, last + 1, 7);
  EXPECT_EQ(GetDword(1, last + 1), 0u);
  PeerProcess past({name, "get-dword", std::to_string(last + 1)});
  ASSERT_NE(past.Finish(testing_support::kPeerDeadlineMs), -1) << "the peer did not end";
  EXPECT_EQ(past.exitCode(), 4u) << "the peer reached past the size: " << past.output();
  ExpectNoErrors();
}

TEST_F(FileMapTest, AMutexAbandonedByAPeerCountsAsAcquired) {
  const std::string name = MapName("abandoned");
  Create(1, name, 64);
  // The peer ends while it owns the mutex. The next wait for it returns WAIT_ABANDONED, which
  // still grants ownership; taking that for a failure would skip the access and give 0 here.
  RunPeer({name, "set-dword", "0", "42", "hold-mutex-and-exit"});
  EXPECT_EQ(GetDword(1, 0), 42u) << "the read after the abandonment was not made";

  // The read above took the mutex and cleared its abandoned state, so the peer has to abandon it
  // once more before the write can be tested.
  RunPeer({name, "hold-mutex-and-exit"});
  SetDword(1, 0, 43);
  EXPECT_EQ(RunPeer({name, "get-dword", "0"}), "43\n") << "the write after the abandonment";
  ExpectNoErrors();
}

TEST_F(FileMapTest, NamesOfAtMost73CharactersAttachAndLongerOnesStayDetached) {
  const std::string prefix = MapName("n");
  // The prefix takes at most 24 characters, with a process number of ten digits, so the
  // subtraction cannot wrap. The filler here is 'a' and below 'b': a longer name cut to 73
  // characters would then not match the live map of slot 1.
  const std::string name73 = prefix + std::string(73 - prefix.size(), 'a');
  Create(1, name73, 64);
  EXPECT_EQ(ObjectsNamed(name73), kAllThree) << "mutex and event names of 79 characters";
  SetDword(1, 0, 73);
  EXPECT_EQ(RunPeer({name73, "get-dword", "0"}), "73\n");

  // Slot 6 lies behind slot 5 in the table: a name that overran slot 5's
  // buffer would reach slot 6's map.
  Create(6, MapName("neighbour"), 64);
  SetDword(6, 0, 6);
  // 74 is the first length that is refused, and the others are far beyond it. The map must be
  // refused as a whole, since attaching under a shortened name could join it to a stranger's
  // memory.
  for (const size_t length : {74, 300, 5000}) {
    SCOPED_TRACE(length);
    const std::string name = prefix + std::string(length - prefix.size(), 'b');
    Create(5, name, 64);
    EXPECT_EQ(ObjectsNamed(name), kNone);
    EXPECT_EQ(ObjectsNamed(name.substr(0, 73)), kNone) << "the name was cut to fit";
    ExpectDetached(5);
    EXPECT_EQ(GetDword(6, 0), 6u);
  }
  Destroy(5);
  Destroy(6);
  ExpectNoErrors();
}

TEST_F(FileMapTest, DataSizesWhoseMappingSizeWouldWrapStayDetached) {
  // Adding the header in 32 bits turns these sizes into 0, 1 and 7. Such a mapping would be tiny
  // while the caller believes it is huge, so no object may be made.
  for (const uint32_t dataSize : {0xFFFFFFF8u, 0xFFFFFFF9u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(dataSize);
    const std::string name = MapName("huge-" + std::to_string(dataSize));
    Create(1, name, dataSize);
    EXPECT_EQ(ObjectsNamed(name), kNone);
    SetDword(1, 0, 1);
    EXPECT_EQ(GetDword(1, 0), 0u);
  }
  ExpectNoErrors();
}

// Stand-ins for the system calls of an attach, each failing as the system
// does when it cannot give the object.
HANDLE WINAPI NoMapping(HANDLE, LPSECURITY_ATTRIBUTES, DWORD, DWORD, DWORD, LPCSTR) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}
// Reports the same error code as NoMapping, yet the reasons expected further down differ: out of
// memory for the mapping, too large for the view. The reason thus depends on the call that failed
// as well as on its code.
LPVOID WINAPI NoView(HANDLE, DWORD, DWORD, DWORD, SIZE_T) {
  SetLastError(ERROR_NOT_ENOUGH_MEMORY);
  return nullptr;
}
HANDLE WINAPI NoMutex(LPSECURITY_ATTRIBUTES, BOOL, LPCSTR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}
HANDLE WINAPI NoEvent(LPSECURITY_ATTRIBUTES, BOOL, BOOL, LPCSTR) {
  SetLastError(ERROR_ACCESS_DENIED);
  return nullptr;
}

TEST_F(FileMapTest, AMapThatCannotAttachReleasesWhatItGotAndIsHarmless) {
  const struct {
    const char* function;
    void* replacement;
  } failures[] = {
      {"CreateFileMappingA", reinterpret_cast<void*>(&NoMapping)},
      {"MapViewOfFile", reinterpret_cast<void*>(&NoView)},
      {"CreateMutexA", reinterpret_cast<void*>(&NoMutex)},
      {"CreateEventA", reinterpret_cast<void*>(&NoEvent)},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.function);
    const std::string name = MapName(std::string("no-") + failure.function);
    void* original = standin::PatchImport(plugin().module(), "kernel32.dll", failure.function,
                                          failure.replacement);
    ASSERT_NE(original, nullptr);
    Create(1, name, 64);
    // The real function is restored before the checks, so the later commands run against an
    // unpatched plug-in. The look at the objects uses this process's own imports and was not
    // affected by the patch.
    standin::PatchImport(plugin().module(), "kernel32.dll", failure.function, original);
    EXPECT_EQ(ObjectsNamed(name), kNone) << "a failed attach kept an object";
    // A mapping made and let go again does not count as made either.
    ExpectDetached(1);
    // Both commands must accept a slot that failed to attach, without raising an error, because a
    // program may tidy up without asking whether the attach worked.
    Call("CLOSE FILE MAP", {Value::Int(1)});
    Destroy(1);
  }
  ExpectNoErrors();
}

TEST_F(FileMapTest, CloseLeavesTheMapAttachedAndDestroyLetsGo) {
  const std::string name = MapName("lifecycle");
  Destroy(3);  // an empty slot
  EXPECT_EQ(GetDword(3, 0), 0u);
  EXPECT_TRUE(WaitForEvent(3).empty()) << "an empty slot has no event";
  SetMapEvent(3);
  EXPECT_EQ(EventWait(3, -1), 0);
  EXPECT_EQ(Created(3), 0);
  EXPECT_EQ(Size(3), 0);

  Create(3, name, 64);
  SetDword(3, 0, 9);
  Call("CLOSE FILE MAP", {Value::Int(3)});
  EXPECT_EQ(GetDword(3, 0), 9u);
  EXPECT_EQ(ObjectsNamed(name), kAllThree);

  Destroy(3);
  EXPECT_EQ(GetDword(3, 0), 0u);
  EXPECT_EQ(Created(3), 0);
  EXPECT_EQ(Size(3), 0);
  EXPECT_EQ(ObjectsNamed(name), kNone);
  Create(3, name, 64);
  EXPECT_EQ(GetDword(3, 0), 0u) << "the next attach starts afresh";
  ExpectNoErrors();
}

// A name in the system's "Local\" or "Global\" namespace (any letter
// case) keeps its mutex and event in that namespace, where a peer that
// knows the name opens all three objects. The namespace is spelt as the
// system knows it: "LOCAL\x" is "Local\x".
TEST_F(FileMapTest, ANamespacedNameKeepsItsObjectsInItsNamespace) {
  for (const char* space : {"Local\\", "Global\\", "LOCAL\\", "global\\"}) {
    SCOPED_TRACE(space);
    // "Local\" and "LOCAL\" share the first letter and so the same bare name. This works because
    // each round ends with a Destroy; otherwise the second would find the first one's map and
    // Created would give 0.
    const std::string bare = MapName(std::string("space-") + space[0]);
    const std::string name = space + bare;
    Create(1, name, 256);
    EXPECT_EQ(Result(1), Number(MapResult::kDone)) << ResultText(1);
    EXPECT_EQ(Created(1), 1);
    EXPECT_GE(Size(1), 256);
    const std::string spaceText = space[0] == 'L' || space[0] == 'l' ? "Local\\" : "Global\\";
    // The prefix stands between the namespace and the bare name, as in "Local\MUTEX_x". The
    // backslash ends the namespace part, so a name such as "MUTEX_Local\x" would not be in that
    // namespace.
    for (const std::string& object : {spaceText + "MUTEX_" + bare, spaceText + "EVENT_" + bare}) {
      HANDLE handle = object.find("MUTEX_") != std::string::npos
                          ? OpenMutexA(SYNCHRONIZE, FALSE, object.c_str())
                          : OpenEventA(SYNCHRONIZE, FALSE, object.c_str());
      EXPECT_NE(handle, nullptr) << object;
      if (handle) CloseHandle(handle);
    }
    SetDword(1, 0, 21);
    SetString(1, 4, "hello, peer");
    EXPECT_EQ(RunPeer({name, "get-dword", "0", "get-string", "4", "set-dword", "0", "42"}),
              "21\nhello, peer\n");
    EXPECT_EQ(GetDword(1, 0), 42u);
    Destroy(1);
  }
  ExpectNoErrors();
}

// Why a command on a map number did nothing, from the command itself; the
// next command that works says done again.
TEST_F(FileMapTest, EveryCommandSaysWhyItDidNothing) {
  const std::string name = MapName("results");
  const std::string tooLong = name + std::string(74 - name.size(), 'x');
  const std::string eventName = MapName("an-event");
  // Windows keeps events, mutexes and file mappings in one set of names. A mapping cannot be made
  // under the name of this event, which gives the case of a name that is refused although its
  // length is fine.
  HANDLE event = CreateEventA(nullptr, TRUE, FALSE, eventName.c_str());
  ASSERT_NE(event, nullptr);
  // The cases share slot 1 and run in order, each starting from the state the last one left. A
  // refused attach leaves a slot that is not attached but still knows its name, while a destroyed
  // one has no map at all, so moving a case changes what is expected.
  const struct {
    const char* what;
    std::function<void()> run;
    MapResult result;
    std::string line;
  } cases[] = {
      {"create", [&] { Create(1, name, 64); }, MapResult::kDone, "done"},
      {"read inside", [&] { GetDword(1, 60); }, MapResult::kDone, "done"},
      {"read past the end", [&] { GetDword(1, 1u << 20); }, MapResult::kOutsideMap,
       "outside the map: " + name},
      {"write past the end", [&] { SetDword(1, 0xFFFFFFFFu, 1); }, MapResult::kOutsideMap,
       "outside the map: " + name},
      {"string past the end", [&] { SetString(1, 1u << 20, "x"); }, MapResult::kOutsideMap,
       "outside the map: " + name},
      {"close", [&] { Call("CLOSE FILE MAP", {Value::Int(1)}); }, MapResult::kDone, "done"},
      {"a name too long", [&] { Create(1, tooLong, 64); }, MapResult::kNameRefused,
       "the name is refused: " + tooLong},
      {"then a read of it", [&] { GetDword(1, 0); }, MapResult::kNotAttached,
       "the map is not attached: " + tooLong},
      {"then its event", [&] { SetMapEvent(1); }, MapResult::kNotAttached,
       "the map is not attached: " + tooLong},
      {"a name another kind of object has", [&] { Create(1, eventName, 64); },
       MapResult::kNameRefused, "the name is refused: " + eventName},
      {"a size whose mapping would wrap", [&] { Create(1, name, 0xFFFFFFFFu); },
       MapResult::kTooLarge, "the map is too large: " + name},
      {"two billion bytes", [&] { Create(1, name, 2000000000u); }, MapResult::kTooLarge,
       "the map is too large: " + name},
      {"destroy", [&] { Destroy(1); }, MapResult::kDone, "done"},
      {"an empty number", [&] { GetDword(1, 0); }, MapResult::kNoMap, "no map has this number"},
      {"its string",
       [&] {
         // Called without GetString, because an empty slot gives 0 and that helper would count it
         // as a failure.
         Call("GET FILE MAP STRING$", {Value::Int(1), Value::Int(0)});
       },
       MapResult::kNoMap, "no map has this number"},
      {"its event", [&] { EventWait(1, 0); }, MapResult::kNoMap, "no map has this number"},
      {"open", [&] { Open(1, name); }, MapResult::kDone, "done"},
      {"past a header-only map's page", [&] { GetDword(1, 4088); }, MapResult::kOutsideMap,
       "outside the map: " + name},
      {"its size", [&] { Size(1); }, MapResult::kDone, "done"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.run();
    // The number is read before the text, and both must describe the command just run, so neither
    // query may put its own "done" in place of the result.
    EXPECT_EQ(Result(1), Number(c.result));
    EXPECT_EQ(ResultText(1), c.line);
  }
  Destroy(1);
  CloseHandle(event);
  ExpectNoErrors();

  // Numbers outside 0 to 255 have no result of their own and raise no error.
  for (int32_t map : {256, -1}) {
    SCOPED_TRACE(map);
    EXPECT_EQ(Result(map), Number(MapResult::kBadNumber));
    EXPECT_EQ(ResultText(map), "no such map number: " + std::to_string(map));
  }
  ExpectNoErrors();
}

// The system's refusal of each object of an attach comes to its own reason.
TEST_F(FileMapTest, AFailedAttachSaysWhichKindOfFailureItMet) {
  const struct {
    const char* function;
    void* replacement;
    MapResult result;
  } failures[] = {
      {"CreateFileMappingA", reinterpret_cast<void*>(&NoMapping), MapResult::kOutOfMemory},
      {"MapViewOfFile", reinterpret_cast<void*>(&NoView), MapResult::kTooLarge},
      {"CreateMutexA", reinterpret_cast<void*>(&NoMutex), MapResult::kAccessDenied},
      {"CreateEventA", reinterpret_cast<void*>(&NoEvent), MapResult::kAccessDenied},
  };
  for (const auto& failure : failures) {
    SCOPED_TRACE(failure.function);
    void* original = standin::PatchImport(plugin().module(), "kernel32.dll", failure.function,
                                          failure.replacement);
    ASSERT_NE(original, nullptr);
    // Slot 1 is used again with no Destroy in between, so each round also attaches over a slot
    // whose last attach failed.
    Create(1, MapName(std::string("why-") + failure.function), 64);
    standin::PatchImport(plugin().module(), "kernel32.dll", failure.function, original);
    EXPECT_EQ(Result(1), Number(failure.result)) << ResultText(1);
  }
  Destroy(1);
  ExpectNoErrors();
}

}  // namespace
