// Long runs: every block number open at once, a thousand cycles of a
// block's whole life and of a file map's, with the process's handles and
// private memory measured before and after, a block filled to its 65,535
// entries, and two processes hammering one file map. Run at full size by
// `./run soak` (VANTREL_SOAK=full); `./run test` runs them smaller.

#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "tests/support/block_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/map_hammer.h"
#include "tests/support/process_figures.h"
#include "tests/support/test_data.h"
#include "tests/support/unix_tools.h"

namespace {

using standin::Value;
using testing_support::BlockTest;
using testing_support::FileBytes;
using testing_support::MeasureProcess;
using testing_support::NoiseBytes;
using testing_support::ProcessFigures;
using testing_support::RunShell;
using testing_support::ShellQuote;
using testing_support::SoakScaled;
using testing_support::UnixPath;

// Builds readable text that compresses but is no plain repeat: each pass adds the 48-character
// phrase and the length so far modulo 1000. The first pass gives the phrase and "0" (49 bytes),
// the second adds the phrase and "49" (99 bytes). A size of 0 gives an empty string.
std::string Text(size_t size) {
  static const char kWords[] = "every block keeps its files and gives them back ";
  std::string out;
  while (out.size() < size) out += kWords + std::to_string(out.size() % 1000);
  // The last pass runs past the wanted length, so the end is cut, often in the middle of a word.
  out.resize(size);
  return out;
}

// The process before, halfway through and after a run of cycles.
struct CycleFigures {
  ProcessFigures start;
  // The second half is measured against this figure, by which time the heap has had more than the
  // warm-up to settle.
  ProcessFigures middle;
  ProcessFigures end;
};

// Runs `cycles` cycles, after 20 during which the caches of the system and
// the runtime fill, and checks that they leave no handle behind and no
// memory that keeps growing. The heap may settle a little; at full size a
// leak of 100 bytes a cycle (50 KB over the second half) would show.
CycleFigures RunCycles(int cycles, const char* what, const std::function<void(int)>& cycle) {
  // The warm-up uses the indexes 0 to 19 and the measured run starts at 0 again, so a cycle must
  // stand being run twice with the same index.
  for (int i = 0; i < 20; ++i) cycle(i);
  CycleFigures figures;
  figures.start = MeasureProcess();
  for (int i = 0; i < cycles / 2; ++i) cycle(i);
  figures.middle = MeasureProcess();
  for (int i = cycles / 2; i < cycles; ++i) cycle(i);
  figures.end = MeasureProcess();
  std::printf("%d %s; halfway: %s\n", cycles, what, figures.middle.ToString().c_str());
  EXPECT_LE(figures.end.handles, figures.start.handles);
  // With 1000 cycles the second half is 500, so a steady leak above about 65 bytes a cycle fails
  // here; with 100 cycles it takes about 655 bytes.
  EXPECT_LE(figures.end.privateBytes, figures.middle.privateBytes + 32 * 1024);
  // This bound spans the whole run, so growth that happens only in the first half, which the check
  // above cannot see, is limited too.
  EXPECT_LE(figures.end.privateBytes, figures.start.privateBytes + 64 * 1024);
  return figures;
}

// Adds one thing to the block fixture: a way to report the figures of a run, both on the console
// and in the test's recorded properties.
class SoakTest : public BlockTest {
 protected:
  void Report(const char* what, const ProcessFigures& start, const ProcessFigures& end) {
    std::printf("%s: at the start %s, at the end %s\n", what, start.ToString().c_str(),
                end.ToString().c_str());
    // The properties are recorded as int, so the memory figures are divided down to KiB before the
    // cast.
    RecordProperty("handlesAtStart", static_cast<int>(start.handles));
    RecordProperty("handlesAtEnd", static_cast<int>(end.handles));
    RecordProperty("privateKiBAtStart", static_cast<int>(start.privateBytes / 1024));
    RecordProperty("privateKiBAtEnd", static_cast<int>(end.privateBytes / 1024));
  }
};

// Takes all the block numbers through three rounds: create them all and close them, open them all
// together to extract and add, then open them one by one to count what was added.
TEST_F(SoakTest, AllTwoHundredFiftySixBlocksOpenAtOnce) {
  const ProcessFigures start = MeasureProcess();
  MakeFile("a.txt", Text(5000));
  MakeFile("b.bin", NoiseBytes(3000, 1));
  auto file = [&](int block) { return Path("b" + std::to_string(block) + ".pak"); };
  for (int block = 0; block < 256; ++block) {
    Create(block, file(block));
    // Odd numbers get a key and even ones none, so neighbouring blocks differ while all of them
    // are open. The reopening below must repeat the same rule.
    SetKey(block, block % 2 ? "key" : "");
    Add(block, "a.txt");
  }
  for (int block = 0; block < 256; ++block) ASSERT_EQ(Count(block), 1) << block;
  for (int block = 0; block < 256; ++block) Close(block);

  for (int block = 0; block < 256; ++block) Open(file(block), block, block % 2 ? "key" : "");
  // Taken while all the blocks are open; the handle check at the end needs this moment.
  const ProcessFigures allOpen = MeasureProcess();
  for (int block = 0; block < 256; ++block) {
    ASSERT_EQ(Count(block), 1) << block;
    // Each block extracts to a folder of its own, so the comparison cannot read a copy left by
    // another block.
    const std::string out = Path("out\\" + std::to_string(block));
    Extract(block, "a.txt", out);
    EXPECT_EQ(FileBytes(out + "\\a.txt"), Text(5000)) << block;
    Add(block, "b.bin");
  }
  for (int block = 0; block < 256; ++block) Close(block);
  EXPECT_TRUE(ErrorCodes().empty());

  for (int block = 0; block < 256; ++block) {
    // No key is given even for the odd blocks: opening and counting must work without it.
    Open(file(block), block, "");
    EXPECT_EQ(Count(block), 2) << block;
    Close(block);
  }
  const ProcessFigures end = MeasureProcess();
  std::printf("with 256 blocks open: %s\n", allOpen.ToString().c_str());
  Report("256 blocks", start, end);
  EXPECT_GE(allOpen.handles, start.handles + 256) << "each open block holds its file";
  EXPECT_LE(end.handles, start.handles);
}

// One block number and one path serve all cycles, so anything a cycle fails to release adds up
// over the run.
TEST_F(SoakTest, CyclesOfABlocksWholeLifeLeaveNoHandleOrMemoryBehind) {
  const int cycles = SoakScaled(1000, 100);
  const std::string block = Path("cycle.pak");
  const std::string a = Text(100000);
  const std::string b = NoiseBytes(20000, 2);
  MakeFile("a.txt", a);
  MakeFile("media\\b.bin", b);
  auto cycle = [&](int i) {
    const std::string key = i % 2 ? "key" : "";
    // After the first cycle the previous cycle's file still stands at this path, so creating must
    // also work over an existing block.
    Create(1, block);
    // The level runs through 0 to 9 and starts over: cycle 7 uses level 7, cycle 10 level 0.
    SetLevel(1, i % 10);
    SetKey(1, key);
    Add(1, "a.txt");
    Add(1, "media\\b.bin");
    Save(1);
    Open(block, 1, key);
    Extract(1, "a.txt", Path("out"));
    Extract(1, "media\\b.bin", Path("out"));
    Close(1);
    // Contents are compared in cycles 0, 50, 100 and so on; in the others a command that raises an
    // error still shows in the check after the run.
    if (i % 50 == 0) {
      EXPECT_EQ(FileBytes(Path("out\\a.txt")), a) << "cycle " << i;
      EXPECT_EQ(FileBytes(Path("out\\media\\b.bin")), b) << "cycle " << i;
    }
  };
  const CycleFigures figures = RunCycles(cycles, "cycles", cycle);
  EXPECT_TRUE(ErrorCodes().empty());
  Report("cycles", figures.start, figures.end);
}

TEST_F(SoakTest, ABlockFilledToItsLastEntry) {
  // 65,535 is the largest number the ZIP format's 16-bit entry count can hold.
  const int entries = SoakScaled(65535, 3000);
  const std::string block = Path("full.pak");
  MakeFile("f.txt", "the one source of all these entries");
  MakeFile("media\\real.txt", "a real file");
  // Each entry is f.txt under a name of its own.
  auto path = [](int i) { return "e" + std::to_string(i) + "\\f.txt"; };
  Create(1, block);
  SetLevel(1, 0);
  // This is the first entry, so the loop starts at 1 and the total comes to exactly `entries`. The
  // names run from e1 to e(entries - 1).
  Add(1, "media\\real.txt");
  for (int i = 1; i < entries; ++i) AddAs(1, "f.txt", path(i));
  ASSERT_EQ(Count(1), entries);
  if (entries == 65535) {
    Add(1, "one.more");
    EXPECT_EQ(Count(1), 65535) << "a block holds 65,535 entries at most";
  }
  EXPECT_EQ(Exists(1, path(entries / 2)), 1);
  // Names are found whatever their case: with 3000 entries, E2999\F.TXT must find e2999\f.txt.
  EXPECT_EQ(Exists(1, "E" + std::to_string(entries - 1) + "\\F.TXT"), 1);
  Save(1);

  Open(block, 1, "");
  ASSERT_EQ(Count(1), entries);
  EXPECT_EQ(Exists(1, path(1)), 1);
  EXPECT_EQ(Exists(1, path(entries - 1)), 1);
  // The number just past the last one added, so the name was never used.
  EXPECT_EQ(Exists(1, path(entries)), 0);
  Extract(1, "media\\real.txt", Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\media\\real.txt")), "a real file");
  // The first entry out, and one more in: every byte behind it moves.
  Remove(1, "media\\real.txt");
  EXPECT_EQ(Count(1), entries - 1);
  Add(1, "media\\real.txt");
  EXPECT_EQ(Count(1), entries);
  Save(1);
  EXPECT_TRUE(ErrorCodes().empty());

  std::string out;
  // A second, independent reader checks the saved block: unzip tests each entry and exits with 0
  // only if it found no fault.
  EXPECT_EQ(RunShell("unzip -tqq " + ShellQuote(UnixPath(block)), &out), 0) << out;
  // A pipe's exit status is that of tail, so the count searched for in the listing's last line is
  // what proves the listing itself.
  EXPECT_EQ(RunShell("unzip -l " + ShellQuote(UnixPath(block)) + " | tail -1", &out), 0);
  EXPECT_NE(out.find(std::to_string(entries) + " files"), std::string::npos) << out;
}

class FileMapSoakTest : public testing_support::PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    Start();
    // Named file mappings are visible to other processes, so the process id keeps two runs at the
    // same time from sharing a map.
    name_ = "vantrel-soak-" + std::to_string(GetCurrentProcessId());
  }

  std::string name_;
};

// Each cycle creates the map, writes a number, a float and a string, reads them back and destroys
// it. The offsets 8, 16 and 100 keep the three values from overlapping.
TEST_F(FileMapSoakTest, CyclesOfAMapsWholeLifeLeaveNoHandleOrMemoryBehind) {
  const int cycles = SoakScaled(1000, 100);
  auto cycle = [&](int i) {
    Call("CREATE FILE MAP", {Value::Int(1), Value::Str(name_), Value::Int(4096)});
    // Nothing held the map since the last cycle's DESTROY: it is new and zero.
    EXPECT_EQ(CallInt("GET FILE MAP DWORD", {Value::Int(1), Value::Int(8)}), 0) << "cycle " << i;
    // The value is never 0, not even in cycle 0, so a map that outlived its DESTROY would fail the
    // zero check of the next cycle.
    Call("SET FILE MAP DWORD", {Value::Int(1), Value::Int(8), Value::Int(i + 1)});
    Call("SET FILE MAP FLOAT", {Value::Int(1), Value::Int(16), Value::Float(i * 0.5f)});
    Call("SET FILE MAP STRING$",
         {Value::Int(1), Value::Int(100), Value::Str("cycle " + std::to_string(i))});
    EXPECT_EQ(CallInt("GET FILE MAP DWORD", {Value::Int(1), Value::Int(8)}), i + 1);
    // Halves of small whole numbers are exact in a float (cycle 3 gives 1.5), so plain equality is
    // right here.
    EXPECT_EQ(Call("GET FILE MAP FLOAT", {Value::Int(1), Value::Int(16)}).real, i * 0.5f);
    EXPECT_EQ(Call("GET FILE MAP STRING$", {Value::Int(1), Value::Int(100)}).text,
              "cycle " + std::to_string(i));
    Call("DESTROY FILE MAP", {Value::Int(1)});
  };
  const CycleFigures figures = RunCycles(cycles, "file map cycles", cycle);
  EXPECT_TRUE(ErrorCodes().empty());
  // Each cycle fetches one string result, so strings that are not released would leave far more
  // than the one block allowed.
  EXPECT_LE(record().liveBlocks(), 1u) << "result strings were not given back";
  std::printf("file map cycles: at the start %s, at the end %s\n", figures.start.ToString().c_str(),
              figures.end.ToString().c_str());
}

// This process and a helper program use the same map name for the same length of time, and each
// counts the values it read that nobody wrote.
TEST_F(FileMapSoakTest, TwoProcessesHammeringOneMapReadOnlyWholeValues) {
  const DWORD milliseconds = static_cast<DWORD>(SoakScaled(60000, 5000));
  Call("CREATE FILE MAP",
       {Value::Int(0), Value::Str(name_), Value::Int(testing_support::kMapDataSize)});

  // The other process: the helper beside this program.
  testing_support::ChildProcess other("\"" + testing_support::BesideThisProgram("map_hammer.exe") +
                                      "\" " + name_ + " " + std::to_string(milliseconds));
  ASSERT_TRUE(other.started()) << other.commandLine();

  const testing_support::HammerCounts counts =
      testing_support::HammerMap(plugin(), 0, 1, milliseconds);
  // The helper gets the same running time as this process; the extra minute covers its start and
  // end, and keeps a hung helper from blocking the test for good.
  ASSERT_TRUE(other.Wait(milliseconds + 60000)) << "the other process did not end";

  std::printf("this process: %llu writes, %llu reads, %llu bad\n",
              static_cast<unsigned long long>(counts.writes),
              static_cast<unsigned long long>(counts.reads),
              static_cast<unsigned long long>(counts.bad));
  EXPECT_EQ(counts.bad, 0u) << "first bad read: " << counts.firstBad;
  EXPECT_EQ(other.exitCode(), 0u)
      << "the other process read a value nobody wrote, or could not start: " << other.output();
  // Two separate maps would also give no bad reads, so the marker must prove that the map was
  // shared. It has to be read before the map is destroyed.
  EXPECT_EQ(
      CallInt("GET FILE MAP DWORD", {Value::Int(0), Value::Int(testing_support::kMarkerOffset)}),
      0x600d)
      << "the two processes did not share one map";
  Call("DESTROY FILE MAP", {Value::Int(0)});
  EXPECT_TRUE(ErrorCodes().empty());
}

}  // namespace
