// Every operation of every command failed in turn (each read, write, seek,
// truncate, size query, file opening and path operation, one per run):
// open, add, remove, extract and save each return, and once a later save
// succeeds the reopened block holds every entry it held before the failed
// command, and the new one when the command reported success. A command
// that succeeded leaves the bytes a run without the fault leaves; a failed
// add leaves the block's old bytes, and a failed extraction nothing outside
// the block. A fault while the directory is written leaves the archive
// open, and the next save that succeeds, with or without commands between,
// writes the same complete file as a save that never failed.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <map>

#include "archive_builder.h"
#include "fault_injecting_platform.h"
#include "platform/memory_platform.h"
#include "tests/support/case_names.h"
#include "zip/archive.h"

namespace {

using ziptest::NoiseBytes;
using ziptest::TextBytes;

constexpr char kBlock[] = "block.zip";
constexpr char kKey[] = "key";

struct Content {
  std::string name;
  bool folder = false;
  std::string data;
  bool operator==(const Content& o) const {
    return name == o.name && folder == o.folder && data == o.data;
  }
};
using Contents = std::vector<Content>;

void PrintTo(const Content& c, std::ostream* out) {
  *out << c.name << (c.folder ? " (folder)" : " (" + std::to_string(c.data.size()) + " bytes)");
}

// Entries that cross chunk boundaries, stored and deflated, one keyed, a
// folder, then `padding` small ones; and the sources of two more adds.
Contents BuildBlock(zip::MemoryPlatform& platform, size_t padding) {
  Contents contents = {
      {"a.txt", false, TextBytes(90000)},
      {"b.bin", false, NoiseBytes(70000, 4)},
      {"media\\", true, ""},
      {"d.txt", false, TextBytes(20000)},
      {"c.txt", false, "the last and small"},
  };
  platform.PutFile("src/a.txt", contents[0].data);
  platform.PutFile("src/b.bin", contents[1].data);
  platform.PutFolder("src/media");
  platform.PutFile("src/d.txt", contents[3].data);
  platform.PutFile("src/c.txt", contents[4].data);
  platform.PutFile("src/e.txt", TextBytes(200000));
  platform.PutFile("src/f.bin", NoiseBytes(100000, 9));
  zip::ZipArchive archive(platform);
  EXPECT_TRUE(archive.Create(kBlock));
  EXPECT_TRUE(archive.AddFile("src/a.txt", "a.txt", 9));
  EXPECT_TRUE(archive.AddFile("src/b.bin", "b.bin", 0));
  EXPECT_TRUE(archive.AddFile("src/media", "media", 9));
  archive.SetPassword(kKey);
  EXPECT_TRUE(archive.AddFile("src/d.txt", "d.txt", 6));
  archive.SetPassword("");
  EXPECT_TRUE(archive.AddFile("src/c.txt", "c.txt", 5));
  for (size_t i = 0; i < padding; ++i) {
    const std::string name = "padding\\" + std::string(220, 'x') + std::to_string(i) + ".txt";
    EXPECT_TRUE(archive.AddFile("src/c.txt", name, 0));
    contents.push_back({name, false, contents[4].data});
  }
  EXPECT_TRUE(archive.Close());
  return contents;
}

// The block built once per size, then put down afresh for every fault.
Contents MakeBlock(zip::MemoryPlatform& platform, size_t padding) {
  static std::map<size_t, std::pair<Contents, zip::MemoryPlatform::Snapshot>> built;
  auto it = built.find(padding);
  if (it == built.end()) {
    zip::MemoryPlatform first;
    Contents contents = BuildBlock(first, padding);
    it = built.emplace(padding, std::make_pair(contents, first.TakeSnapshot())).first;
  }
  for (const auto& [path, node] : it->second.second) {
    if (node.isDirectory)
      platform.PutFolder(path, node.dosTime, node.attributes);
    else
      platform.PutFile(path, node.data, node.dosTime, node.attributes);
  }
  return it->second.first;
}

const Content kAddedE{"e.txt", false, TextBytes(200000)};
const Content kAddedF{"f.bin", false, NoiseBytes(100000, 9)};

// Opens the block without faults and reads every entry back.
Contents ReadBack(zip::MemoryPlatform& platform) {
  Contents contents;
  zip::ZipArchive archive(platform);
  if (!archive.Open(kBlock)) {
    ADD_FAILURE() << "the block does not open: error "
                  << static_cast<int>(archive.LastError().code);
    return contents;
  }
  archive.SetPassword(kKey);
  EXPECT_TRUE(archive.Verify());
  for (size_t i = 0; i < archive.EntryCount(); ++i) {
    const std::string out = "check/" + std::to_string(i);
    EXPECT_TRUE(archive.ExtractEntry(i, out)) << archive.EntryName(i);
    const zip::MemoryPlatform::Node* node = platform.Find(out);
    contents.push_back({archive.EntryName(i), node && node->isDirectory, platform.Contents(out)});
  }
  return contents;
}

zip::MemoryPlatform::Snapshot Outside(const zip::MemoryPlatform& platform) {
  auto snapshot = platform.TakeSnapshot();
  snapshot.erase(kBlock);
  return snapshot;
}

Contents Without(Contents contents, size_t index) {
  contents.erase(contents.begin() + static_cast<ptrdiff_t>(index));
  return contents;
}
Contents With(Contents contents, const Content& added) {
  contents.push_back(added);
  return contents;
}

// What the block file must be, byte for byte, once saved after a failed
// command: any bytes that hold the allowed contents (a removal that failed
// halfway leaves a gap), the bytes it had before the command (an add is cut
// off again), or the bytes the same commands leave without the fault (a
// save that failed stays open, and the next one writes all of it).
enum class AfterFailure { kAllowedContents, kAsBefore, kAsWithoutTheFault };

struct Walk {
  const char* what;
  // Runs before the fault is armed.
  std::function<void(zip::ZipArchive&)> prepare;
  // The command under the fault; its result.
  std::function<bool(zip::ZipArchive&)> command;
  // Runs after the fault, once the archive is open again.
  std::function<void(zip::ZipArchive&)> then;
  // What a later save may leave, given what the block held and whether
  // the command reported success.
  std::function<std::vector<Contents>(const Contents& before, bool succeeded)> allowed;
  AfterFailure afterFailure = AfterFailure::kAllowedContents;
  bool readsOnly = false;        // the block file stays byte for byte as it was
  const char* output = nullptr;  // where the command extracts to, if it does
  size_t outputEntry = 0;        // the entry whose data the output then holds
  size_t padding = 0;            // small entries after the five, for a larger directory
};
void PrintTo(const Walk& walk, std::ostream* out) {
  *out << walk.what;
}

bool AddE(zip::ZipArchive& a) {
  return a.AddFile("src/e.txt", "e.txt", 9);
}
bool AddF(zip::ZipArchive& a) {
  return a.AddFile("src/f.bin", "f.bin", 0);
}
bool Save(zip::ZipArchive& a) {
  return a.Close();
}

std::vector<Contents> Unchanged(const Contents& before, bool) {
  return {before};
}

std::vector<Walk> Walks() {
  auto addition = [](const char* what, std::function<void(zip::ZipArchive&)> prepare,
                     std::function<bool(zip::ZipArchive&)> add,
                     std::function<void(zip::ZipArchive&)> then, const Content& added) {
    return Walk{what,
                prepare,
                add,
                then,
                [added](const Contents& before, bool succeeded) {
                  return std::vector<Contents>{succeeded ? With(before, added) : before};
                },
                AfterFailure::kAsBefore};
  };
  auto removal = [](const char* what, size_t index) {
    return Walk{what, nullptr, [index](zip::ZipArchive& a) { return a.RemoveEntry(index); },
                nullptr,
                [index](const Contents& before, bool succeeded) {
                  // A removal that failed halfway may have given up its own
                  // entry, never another.
                  if (succeeded) return std::vector<Contents>{Without(before, index)};
                  return std::vector<Contents>{before, Without(before, index)};
                }};
  };
  auto extraction = [](const char* what, size_t index, const char* to) {
    Walk walk{what, nullptr, [=](zip::ZipArchive& a) { return a.ExtractEntry(index, to); }, nullptr,
              Unchanged};
    walk.readsOnly = true;
    walk.output = to;
    walk.outputEntry = index;
    return walk;
  };
  auto save = [](const char* what, std::function<void(zip::ZipArchive&)> prepare,
                 std::function<void(zip::ZipArchive&)> then,
                 std::function<Contents(const Contents&)> saved) {
    return Walk{
        what,
        prepare,
        Save,
        then,
        [saved](const Contents& before, bool) { return std::vector<Contents>{saved(before)}; },
        AfterFailure::kAsWithoutTheFault};
  };
  auto opening = [](const char* what) {
    Walk walk{what, [](zip::ZipArchive& a) { a.Close(); },
              [](zip::ZipArchive& a) { return a.Open(kBlock); }, nullptr, Unchanged};
    walk.readsOnly = true;
    return walk;
  };
  auto padded = [](Walk walk) {
    // 300 records of about 280 bytes: the directory spans two chunks.
    walk.padding = 300;
    return walk;
  };
  return {
      opening("open"),
      addition("add a keyed deflated file", nullptr, AddE, nullptr, kAddedE),
      addition(
          "add a stored file unkeyed", [](zip::ZipArchive& a) { a.SetPassword(""); }, AddF,
          [](zip::ZipArchive& a) { a.SetPassword(kKey); }, kAddedF),
      addition(
          "add from memory", nullptr,
          [](zip::ZipArchive& a) { return a.AddData(kAddedE.data, "e.txt", 0, 9); }, nullptr,
          kAddedE),
      addition("add a folder", nullptr,
               [](zip::ZipArchive& a) { return a.AddFile("src/media", "more", 9); }, nullptr,
               {"more\\", true, ""}),
      removal("remove the first entry", 0),
      removal("remove a middle entry", 2),
      removal("remove the keyed entry", 3),
      removal("remove the last entry", 4),
      extraction("extract a keyed entry into new folders", 3, "out/new/deeper/d.txt"),
      extraction("extract over an existing file", 0, "out/a.txt"),
      // The read-only bit is taken off for the replacement and put back
      // when it fails.
      extraction("extract over a read-only file", 3, "out/kept.txt"),
      save("save after an add", AddE, nullptr,
           [](const Contents& before) { return With(before, kAddedE); }),
      save(
          "save after setting comments",
          [](zip::ZipArchive& a) {
            EXPECT_TRUE(a.SetEntryComment(1, "a comment"));
            EXPECT_TRUE(a.SetComment("the block's"));
          },
          nullptr, [](const Contents& before) { return before; }),
      save(
          "save after a removal", [](zip::ZipArchive& a) { a.RemoveEntry(1); }, nullptr,
          [](const Contents& before) { return Without(before, 1); }),
      save(
          "save, then add and save", AddE, [](zip::ZipArchive& a) { EXPECT_TRUE(AddF(a)); },
          [](const Contents& before) { return With(With(before, kAddedE), kAddedF); }),
      save(
          "save, then remove and save", AddE,
          [](zip::ZipArchive& a) { EXPECT_TRUE(a.RemoveEntry(0)); },
          [](const Contents& before) { return Without(With(before, kAddedE), 0); }),
      padded(opening("open a directory of several chunks")),
      padded(save(
          "save a directory of several chunks, then add and save", AddE,
          [](zip::ZipArchive& a) { EXPECT_TRUE(AddF(a)); },
          [](const Contents& before) { return With(With(before, kAddedE), kAddedF); })),
  };
}

struct Outcome {
  bool fired = false;
  bool succeeded = false;
  std::string block;  // the block file once saved after the command
};

// Runs the walk's command with its n-th operation failing (none for 0) and
// checks what it leaves; `reference` is the block a run without the fault
// leaves, when known.
void RunWithFault(const Walk& walk, uint64_t n, const std::string* reference, Outcome* outcome) {
  zip::MemoryPlatform platform;
  const Contents before = MakeBlock(platform, walk.padding);
  platform.PutFolder("out");
  platform.PutFile("out/a.txt", "the good old file");
  platform.PutFile("out/kept.txt", "read-only", zip::MemoryPlatform::kDefaultDosTime,
                   zip::kAttributeReadOnly | zip::kAttributeArchive);
  ziptest::FaultInjectingPlatform faulty(platform);
  faulty.CountOpens(true);
  zip::ZipArchive archive(faulty);
  ASSERT_TRUE(archive.Open(kBlock));
  archive.SetPassword(kKey);
  if (walk.prepare) walk.prepare(archive);
  const std::string file = platform.Contents(kBlock);
  const auto outside = Outside(platform);

  faulty.FailAt(n);
  const bool succeeded = walk.command(archive);
  const bool fired = faulty.Fired();
  faulty.FailAt(0);
  outcome->fired = fired;
  outcome->succeeded = succeeded;
  if (!fired) {
    EXPECT_TRUE(succeeded) << "no fault, and still a failure";
  }

  if (walk.readsOnly) {
    EXPECT_EQ(platform.Contents(kBlock), file) << "the block file was written";
  }
  if (!succeeded || !walk.output) {
    EXPECT_EQ(Outside(platform), outside);
  } else {
    EXPECT_EQ(platform.Contents(walk.output), before[walk.outputEntry].data);
  }
  // A command that failed left the archive open (a failed open: closed,
  // and the file opens without the fault).
  if (!archive.IsOpen()) {
    ASSERT_TRUE(succeeded || walk.readsOnly);
    ASSERT_TRUE(archive.Open(kBlock)) << static_cast<int>(archive.LastError().code);
    archive.SetPassword(kKey);
  }
  if (walk.then) walk.then(archive);
  ASSERT_TRUE(archive.Close());
  outcome->block = platform.Contents(kBlock);

  if (reference && (succeeded || walk.afterFailure == AfterFailure::kAsWithoutTheFault)) {
    EXPECT_TRUE(outcome->block == *reference) << "not the bytes a run without the fault leaves";
  }
  if (!succeeded && walk.afterFailure == AfterFailure::kAsBefore) {
    EXPECT_TRUE(outcome->block == file) << "not the bytes the block had before";
  }
  // A file left as it was holds what it held; any other is read back.
  if (!walk.readsOnly) {
    const Contents after = ReadBack(platform);
    bool matched = false;
    for (const Contents& allowed : walk.allowed(before, succeeded)) matched |= after == allowed;
    EXPECT_TRUE(matched) << testing::PrintToString(after);
  }
}

class FaultWalk : public testing::TestWithParam<Walk> {};

TEST_P(FaultWalk, TheCommandReturnsAndALaterSaveKeepsEverything) {
  const Walk& walk = GetParam();
  Outcome clean;
  {
    SCOPED_TRACE("without a fault");
    RunWithFault(walk, 0, nullptr, &clean);
  }
  uint64_t tried = 0;
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE("fault " + std::to_string(n));
    Outcome outcome;
    RunWithFault(walk, n, &clean.block, &outcome);
    if (HasFatalFailure() || !outcome.fired) break;
    ++tried;
  }
  EXPECT_GT(tried, 0u) << "no fault was injected: the walk tried nothing";
  std::printf("%s: %llu faults tried\n", walk.what, static_cast<unsigned long long>(tried));
}

INSTANTIATE_TEST_SUITE_P(Commands, FaultWalk, testing::ValuesIn(Walks()),
                         testing_support::CaseNameFromWhat());

}  // namespace
