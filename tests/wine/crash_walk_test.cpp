// A block survives its process dying: ended by itself at each change the
// plug-in makes to the disk in turn, or killed at random moments of a long
// run. Reopened, the block holds exactly what its last save or commit left
// (or what the one under way was writing, once that had passed its commit
// point), entry by entry, `unzip -t` accepts it, and no journal stays
// beside it.

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/block_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/scratch.h"
#include "tests/support/test_data.h"
#include "tests/support/unix_tools.h"

namespace {

using testing_support::BlockTest;
using testing_support::ChildProcess;
using testing_support::FileBytes;
using testing_support::FileExists;
using Entries = std::map<std::string, std::string>;  // name -> hash of the bytes

constexpr int kCrashed = 99;  // the session's exit code when it ended itself

std::string Hash(const std::string& bytes) {
  uint64_t hash = 14695981039346656037ull;
  for (unsigned char c : bytes) hash = (hash ^ c) * 1099511628211ull;
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return text;
}

// What a session printed: the states its commits were to leave, and how
// many of them returned.
struct Printed {
  std::vector<Entries> states;  // states[k]: what commit k + 1 leaves
  size_t committed = 0;
  long long changes = -1;             // counted by a session that ran to its end
  std::vector<std::string> refusals;  // "N result" of each save that did not go
};

Printed Parse(const std::string& output) {
  Printed printed;
  std::istringstream lines(output);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::istringstream words(line);
    std::string word;
    words >> word;
    if (word == "state") {
      size_t n = 0;
      words >> n;
      Entries entries;
      while (words >> word) {
        const size_t equals = word.find('=');
        entries[word.substr(0, equals)] = word.substr(equals + 1);
      }
      if (n == printed.states.size() + 1) printed.states.push_back(entries);
    } else if (word == "committed") {
      words >> printed.committed;
    } else if (word == "changes") {
      words >> printed.changes;
    } else if (word == "refused") {
      std::string rest;
      std::getline(words, rest);
      printed.refusals.push_back(rest);
    }
  }
  return printed;
}

class CrashWalkTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    for (const auto& [name, bytes] : Sources()) MakeFile(name, bytes);
    Create(1, Path("slot.pak"));
    Add(1, "a.txt");
    SetKey(1, "k");
    MakeFile("b.bin", FileBytes(Path("b-old.bin")));
    Add(1, "b.bin");
    Add(1, "c.txt");
    Close(1);
    MakeFile("b.bin", Sources().at("b.bin"));
    pristine_ = FileBytes(Path("slot.pak"));
    initial_ = {{"a.txt", Hash(Sources().at("a.txt"))},
                {"b.bin", Hash(Sources().at("b-old.bin"))},
                {"c.txt", Hash(Sources().at("c.txt"))}};
  }

  static const std::map<std::string, std::string>& Sources() {
    static const std::map<std::string, std::string> sources = [] {
      std::mt19937 random(7);
      std::string noise(90000, '\0');
      for (char& c : noise) c = static_cast<char>(random());
      return std::map<std::string, std::string>{
          {"a.txt", "the first entry " + std::string(3000, 'a')},
          {"b-old.bin", "the old b " + noise.substr(0, 70000)},
          {"b.bin", "the new b " + noise},
          {"c.txt", "c"},
          {"d.txt", std::string(20000, 'd')},
          {"f.txt", "f"},
          {"g.txt", std::string(100, 'g')},
          {"tree\\h1.txt", std::string(3000, 'h')},
          {"tree\\h2.bin", "the h2 " + noise.substr(10000, 80000)},
          {"tree\\h3.txt", "h3"}};
    }();
    return sources;
  }

  void Restore() {
    DeleteFileA(Path("slot.pak-journal").c_str());
    testing_support::WriteFile(Path("slot.pak"), pristine_);
  }

  std::string Session(const std::string& crashAt, bool loop) const {
    // Without its trailing backslash, which would escape the closing quote.
    std::string folder = scratch_.path();
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    return "crash_session.exe \"" + folder + "\" " + crashAt + (loop ? " loop" : "");
  }

  // Every entry of an open block that the session may have made, extracted
  // below `into`: a file by the hash of its bytes, a folder as "folder".
  Entries ReadEvery(int32_t block, const std::string& into) {
    Entries found;
    testing_support::RemoveTree(Path(into));
    for (const std::string name :
         {"a.txt", "b.bin", "b-old.bin", "c.txt", "d.txt", "f.txt", "g.txt", "tree\\",
          "tree\\h1.txt", "tree\\h2.bin", "tree\\h3.txt"}) {
      if (!Exists(block, name)) continue;
      Extract(block, name, Path(into));
      const std::string out = Path(into + "\\" + name);
      if (name.back() == '\\') {
        found[name] = FileExists(out) ? "folder" : "not extracted";
      } else {
        found[name] = FileExists(out) ? Hash(FileBytes(out)) : "not extracted";
      }
    }
    return found;
  }

  // Opens the block as the next program would and reads every entry.
  Entries Reopened() {
    Open(Path("slot.pak"), 1, "k");
    const int count = Count(1);
    Entries found = ReadEvery(1, "out");
    Close(1);
    EXPECT_EQ(static_cast<size_t>(count), found.size()) << "entries of other names";
    return found;
  }

  // The reopened block is one of the states the session allows.
  void ExpectAllowedState(const Printed& printed, const std::string& what) {
    SCOPED_TRACE(what);
    const Entries found = Reopened();
    EXPECT_TRUE(ErrorCodes().empty()) << "the block did not open";
    ClearErrors();
    std::vector<const Entries*> allowed;
    allowed.push_back(printed.committed == 0 ? &initial_ : &printed.states[printed.committed - 1]);
    if (printed.states.size() > printed.committed) allowed.push_back(&printed.states.back());
    bool matched = false;
    for (const Entries* state : allowed) matched = matched || found == *state;
    EXPECT_TRUE(matched) << "after commit " << printed.committed << " the block holds "
                         << found.size() << " entries of none of the allowed states";
    EXPECT_FALSE(FileExists(Path("slot.pak-journal"))) << "the journal outlived the reopening";
    std::string out;
    EXPECT_EQ(testing_support::RunShell(
                  "unzip -tq -P k " +
                      testing_support::ShellQuote(testing_support::UnixPath(Path("slot.pak"))),
                  &out),
              0)
        << out;
  }

  // Opens the block to read only on number 2, as a launcher beside the
  // session would, and reads every entry; false when the open found the
  // file busy, which *result then says.
  bool ReadShared(Entries* found, int* result) {
    found->clear();
    Call("OPEN FILE BLOCK TO READ",
         {standin::Value::Str(Path("slot.pak")), standin::Value::Int(2)});
    *result = CallInt("GET FILE BLOCK RESULT", {standin::Value::Int(2)});
    if (*result != 0) return false;
    SetKey(2, "k");
    const int count = Count(2);
    *found = ReadEvery(2, "shared");
    Close(2);
    if (static_cast<size_t>(count) != found->size()) (*found)["entries of other names"] = "";
    return true;
  }

  std::string pristine_;
  Entries initial_;
};

TEST_F(CrashWalkTest, TheProcessEndingAtEachChangeLosesNoSavedEntry) {
  Restore();
  ChildProcess whole(Session("0", false));
  ASSERT_TRUE(whole.started());
  ASSERT_EQ(whole.Finish(60000), 0) << whole.output();
  const Printed full = Parse(whole.output());
  ASSERT_GT(full.changes, 10) << whole.output();
  ASSERT_EQ(full.states.size(), 3u);
  // Ran to its end: the unsaved ADD of g.txt went with the program's end.
  ExpectAllowedState(full, "no crash");
  for (long long n = 1; n <= full.changes; ++n) {
    const std::string what = "crash at change " + std::to_string(n);
    Restore();
    ChildProcess session(Session(std::to_string(n), false));
    ASSERT_TRUE(session.started()) << what;
    ASSERT_EQ(session.Finish(60000), kCrashed) << what << "\n" << session.output();
    ExpectAllowedState(Parse(session.output()), what);
    if (HasFatalFailure()) return;
  }
  std::printf("crash points walked under Wine: %lld\n", full.changes);
}

// Ends the process from outside at random moments of a long run, as a kill
// would. VANTREL_SOAK=full makes it 300 kills.
TEST_F(CrashWalkTest, KillsAtRandomMomentsLoseNoSavedEntry) {
  const int kills = testing_support::SoakScaled(300, 20);
  std::mt19937 random(20261225);
  std::uniform_int_distribution<DWORD> moment(30, 1500);
  int killedMidway = 0;
  for (int i = 0; i < kills; ++i) {
    Restore();
    ChildProcess session(Session("0", true));
    ASSERT_TRUE(session.started());
    // Finish ends a program that still runs when the time is up.
    const int code = session.Finish(moment(random));
    ASSERT_NE(code, 0) << "a looping session ended by itself";
    const Printed printed = Parse(session.output());
    killedMidway += printed.states.size() > printed.committed ? 1 : 0;
    ExpectAllowedState(printed, "kill " + std::to_string(i + 1));
    if (HasFatalFailure()) return;
  }
  std::printf("kills: %d, %d of them during a save\n", kills, killedMidway);
}

// A second program reads the block throughout a looping session that is
// killed at a random moment, then reopened: every read is a state the
// session committed, entry by entry, byte for byte, and no save of the
// session is refused for the reader's sake. VANTREL_SOAK=full makes it 100
// rounds.
TEST_F(CrashWalkTest, AReaderBesideAKilledWriterSeesOnlyCommittedStates) {
  const int rounds = testing_support::SoakScaled(100, 3);
  std::mt19937 random(20261226);
  std::uniform_int_distribution<DWORD> moment(300, 2500);
  int reads = 0, busy = 0, saves = 0;
  for (int round = 0; round < rounds; ++round) {
    Restore();
    ChildProcess session(Session("0", true));
    ASSERT_TRUE(session.started());
    const DWORD until = GetTickCount() + moment(random);
    std::vector<Entries> seen;
    std::vector<int> failures;
    // At least one read a round, however slow the machine.
    do {
      Entries found;
      int result = 0;
      if (ReadShared(&found, &result)) {
        seen.push_back(found);
      } else if (result == 30) {
        ++busy;
      } else {
        failures.push_back(result);
      }
    } while (session.running() && GetTickCount() < until);
    ASSERT_NE(session.Finish(1), 0) << "a looping session ended by itself";
    const Printed printed = Parse(session.output());
    SCOPED_TRACE("round " + std::to_string(round + 1));
    EXPECT_TRUE(failures.empty()) << "a read failed with result " << failures.front();
    EXPECT_TRUE(printed.refusals.empty()) << "a save was refused: " << printed.refusals.front();
    for (const Entries& found : seen) {
      bool committed = found == initial_;
      for (const Entries& state : printed.states) committed = committed || found == state;
      EXPECT_TRUE(committed) << "a read of " << found.size() << " entries is no committed state";
    }
    reads += static_cast<int>(seen.size());
    saves += static_cast<int>(printed.committed);
    // The killed session's block reopens to one of its states.
    ExpectAllowedState(printed, "reopened after round " + std::to_string(round + 1));
    if (HasFatalFailure()) return;
  }
  std::printf("rounds: %d, reads: %d, busy: %d, saves of the writer: %d\n", rounds, reads, busy,
              saves);
}

}  // namespace
