// A journal is played back only into the file it was made for. Each crashed
// state of a block (a change under way, a commit under way) meets each thing
// a user or a tool does to the files afterwards, and each outcome is one of:
// the committed state restored byte for byte, or the file left as it was
// with the journal kept or set aside. Never a valid block changed, never a
// file at the journal's name deleted that was not this block's journal.

#include <gtest/gtest.h>
#include <zlib.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "blocks/block_table.h"
#include "platform/memory_platform.h"
#include "tests/blocks/crashing_platform.h"
#include "tests/zip/archive_builder.h"
#include "zip/directory.h"

namespace {

using blocks::BlockFailure;
using blocks::BlockResult;
using blocks::BlockTable;

constexpr char kBlock[] = "saves/slot.pak";
constexpr char kJournal[] = "saves/slot.pak-journal";

zip::MemoryPlatform Sources() {
  zip::MemoryPlatform disk;
  disk.PutFolder("saves");
  disk.PutFile("a.txt", "first entry " + ziptest::TextBytes(3000));
  disk.PutFile("b.bin", "b " + ziptest::NoiseBytes(70000, 1));
  disk.PutFile("c.txt", "c " + ziptest::TextBytes(500));
  disk.PutFile("d.txt", ziptest::TextBytes(20000));
  disk.PutFile("e.txt", "e " + ziptest::TextBytes(700));
  return disk;
}

// A block of the named sources, as a save leaves it.
std::string BlockOf(const std::vector<std::string>& names) {
  zip::MemoryPlatform disk = Sources();
  BlockTable table(disk);
  EXPECT_EQ(table.Create(1, kBlock), BlockFailure::kNone);
  for (const std::string& name : names) EXPECT_TRUE(table.AddFile(1, name));
  table.Close(1);
  return disk.Contents(kBlock);
}

bool IsCompleteArchive(zip::MemoryPlatform& disk, const std::string& path) {
  std::unique_ptr<zip::File> file = disk.OpenFile(path, zip::Access::SourceRead, nullptr);
  zip::Directory directory;
  zip::Error error;
  return file && zip::ReadDirectory(*file, disk, &directory, &error);
}

// The disk after a crash in a change of the committed block, with what the
// block held when committed.
struct Crashed {
  zip::MemoryPlatform disk;
  std::string committed;
};

Crashed CrashDuring(const std::function<void(BlockTable&, zip::MemoryPlatform&)>& change,
                    bool fresh) {
  Crashed crashed{Sources(), ""};
  zip::MemoryPlatform& disk = crashed.disk;
  if (!fresh) disk.PutFile(kBlock, BlockOf({"a.txt", "b.bin", "c.txt"}));
  blocktest::CrashingPlatform crashing(disk, 0);
  BlockTable table(crashing);
  if (fresh) {
    EXPECT_EQ(table.Create(1, kBlock), BlockFailure::kNone);
  } else {
    EXPECT_EQ(table.Open(1, kBlock, ""), BlockFailure::kNone);
  }
  crashed.committed = disk.Contents(kBlock);
  change(table, disk);
  crashing.Crash();
  table.FreeWithoutSaving(1);
  EXPECT_NE(disk.Find(kJournal), nullptr) << "the crash left no live journal";
  return crashed;
}

// A crash in the commit of an ADD, after the new directory is complete in
// the file and before the journal is finished: the file is then a complete
// archive other than the committed one, beside a live journal.
Crashed CrashInCommit() {
  for (uint64_t n = 1; n < 200; ++n) {
    Crashed crashed{Sources(), BlockOf({"a.txt", "b.bin", "c.txt"})};
    zip::MemoryPlatform& disk = crashed.disk;
    disk.PutFile(kBlock, crashed.committed);
    blocktest::CrashingPlatform crashing(disk, n);
    {
      BlockTable table(crashing);
      if (table.Open(1, kBlock, "") == BlockFailure::kNone && table.AddFile(1, "d.txt"))
        table.Close(1);
      table.FreeWithoutSaving(1);
    }
    if (!crashing.Dead()) break;
    const std::string journal = disk.Contents(kJournal);
    if (disk.Contents(kBlock) != crashed.committed && IsCompleteArchive(disk, kBlock) &&
        journal.compare(0, 8, "BLKJRNL\n") == 0)
      return crashed;
  }
  ADD_FAILURE() << "no crash point between the directory and the commit point";
  return Crashed{Sources(), ""};
}

using Change = std::function<void(BlockTable&, zip::MemoryPlatform&)>;

const struct {
  const char* what;
  std::function<Crashed()> crash;
} kStates[] = {
    {"an add",
     [] {
       return CrashDuring([](BlockTable& t, zip::MemoryPlatform&) { t.AddFile(1, "d.txt"); },
                          false);
     }},
    {"a replacing add",
     [] {
       return CrashDuring(
           [](BlockTable& t, zip::MemoryPlatform& disk) {
             disk.PutFile("b.bin", "new b " + ziptest::NoiseBytes(50000, 9));
             t.AddFile(1, "b.bin");
           },
           false);
     }},
    {"a removal of the first entry",
     [] {
       return CrashDuring([](BlockTable& t, zip::MemoryPlatform&) { t.RemoveEntry(1, "a.txt"); },
                          false);
     }},
    {"a removal of a middle entry",
     [] {
       return CrashDuring([](BlockTable& t, zip::MemoryPlatform&) { t.RemoveEntry(1, "b.bin"); },
                          false);
     }},
    {"a removal of the last entry",
     [] {
       return CrashDuring([](BlockTable& t, zip::MemoryPlatform&) { t.RemoveEntry(1, "c.txt"); },
                          false);
     }},
    {"the first change after a create",
     [] {
       return CrashDuring([](BlockTable& t, zip::MemoryPlatform&) { t.AddFile(1, "a.txt"); }, true);
     }},
    {"a commit", CrashInCommit},
};

enum class Outcome {
  kRestored,   // the committed state, byte for byte; the journal gone
  kSetAside,   // the file as it was opens; the journal renamed beside it
  kUntouched,  // the file as it was; nothing beside it changed
  kRefused,    // OPEN refuses (133): the file and the journal as they were
};

// What a user or a tool did to the files after the crash: it changes the
// disk and names the block file the game then opens and the outcome due.
struct Happening {
  const char* what;
  Outcome outcome;
  std::function<std::string(zip::MemoryPlatform&)> apply;
};

const std::string kJournalName = kJournal;

const Happening kHappenings[] = {
    {"nothing", Outcome::kRestored, [](zip::MemoryPlatform&) { return std::string(kBlock); }},
    {"the pair moved to another folder", Outcome::kRestored,
     [](zip::MemoryPlatform& disk) {
       disk.PutFolder("moved");
       EXPECT_TRUE(disk.ReplaceFile(kBlock, "moved/slot.pak"));
       EXPECT_TRUE(disk.ReplaceFile(kJournal, "moved/slot.pak-journal"));
       return std::string("moved/slot.pak");
     }},
    {"the pair copied to another folder", Outcome::kRestored,
     [](zip::MemoryPlatform& disk) {
       disk.PutFile("copy/slot.pak", disk.Contents(kBlock));
       disk.PutFile("copy/slot.pak-journal", disk.Contents(kJournal));
       return std::string("copy/slot.pak");
     }},
    {"the pair copied to another volume", Outcome::kRestored,
     [](zip::MemoryPlatform& disk) {
       disk.SetSecondVolume("usb");
       disk.PutFile("usb/slot.pak", disk.Contents(kBlock));
       disk.PutFile("usb/slot.pak-journal", disk.Contents(kJournal));
       EXPECT_FALSE(disk.ReplaceFile(kBlock, "usb/moved.pak")) << "renamed across volumes";
       return std::string("usb/slot.pak");
     }},
    {"the block alone copied", Outcome::kUntouched,
     [](zip::MemoryPlatform& disk) {
       disk.PutFile("copy/slot.pak", disk.Contents(kBlock));
       return std::string("copy/slot.pak");
     }},
    {"an older block put under the name", Outcome::kSetAside,
     [](zip::MemoryPlatform& disk) {
       disk.PutFile(kBlock, BlockOf({"a.txt", "b.bin"}));
       return std::string(kBlock);
     }},
    {"a newer block put under the name", Outcome::kSetAside,
     [](zip::MemoryPlatform& disk) {
       disk.PutFile(kBlock, BlockOf({"a.txt", "b.bin", "c.txt", "e.txt"}));
       return std::string(kBlock);
     }},
    {"an unrelated block put under the name", Outcome::kSetAside,
     [](zip::MemoryPlatform& disk) {
       disk.PutFile(kBlock, BlockOf({"e.txt", "d.txt"}));
       return std::string(kBlock);
     }},
    {"the journal renamed to another block's", Outcome::kSetAside,
     [](zip::MemoryPlatform& disk) {
       disk.PutFile("saves/other.pak", BlockOf({"c.txt"}));
       EXPECT_TRUE(disk.ReplaceFile(kJournal, "saves/other.pak-journal"));
       return std::string("saves/other.pak");
     }},
    {"a notes file at the journal's name", Outcome::kUntouched,
     [](zip::MemoryPlatform& disk) {
       disk.PutFile(kJournal, "notes\n");
       return std::string(kBlock);
     }},
};

TEST(JournalPairing, EveryCrashedStateMeetsEveryHappening) {
  for (const auto& state : kStates) {
    for (const Happening& happening : kHappenings) {
      SCOPED_TRACE(std::string(state.what) + ", then " + happening.what);
      Crashed crashed = state.crash();
      zip::MemoryPlatform& disk = crashed.disk;
      ASSERT_FALSE(crashed.committed.empty());
      const std::string path = happening.apply(disk);
      const std::string journalPath = path + "-journal";
      const std::string setAsidePath = journalPath + "-set-aside";
      const std::string file = disk.Contents(path);
      const std::string journal = disk.Contents(journalPath);
      BlockTable table(disk);
      const BlockFailure opened = table.Open(1, path, "");
      const BlockResult result = table.Slot(1).result;
      switch (happening.outcome) {
        case Outcome::kRestored:
          EXPECT_EQ(opened, BlockFailure::kNone);
          EXPECT_EQ(result, BlockResult::kDone);
          EXPECT_EQ(disk.Contents(path), crashed.committed) << "not the committed bytes";
          EXPECT_EQ(disk.Find(journalPath), nullptr);
          break;
        case Outcome::kSetAside:
          ASSERT_EQ(opened, BlockFailure::kNone);
          EXPECT_EQ(result, BlockResult::kJournalSetAside);
          EXPECT_EQ(table.Slot(1).resultSubject, setAsidePath);
          EXPECT_EQ(disk.Contents(path), file) << "a valid block was changed";
          EXPECT_EQ(disk.Contents(setAsidePath), journal) << "the journal was not set aside";
          EXPECT_EQ(disk.Find(journalPath), nullptr);
          EXPECT_TRUE(table.AddFile(1, "e.txt")) << "the block takes no change";
          break;
        case Outcome::kUntouched:
          EXPECT_EQ(disk.Contents(path), file) << "the file was changed";
          EXPECT_EQ(disk.Contents(journalPath), journal) << "what stands beside it changed";
          EXPECT_EQ(disk.Find(setAsidePath), nullptr);
          if (opened == BlockFailure::kNone && !journal.empty()) {
            EXPECT_FALSE(table.AddFile(1, "e.txt"));
            EXPECT_EQ(table.Slot(1).result, BlockResult::kNoJournal);
            EXPECT_EQ(table.Slot(1).resultSubject, journalPath);
            EXPECT_EQ(disk.Contents(path), file);
          }
          break;
        case Outcome::kRefused:
          EXPECT_EQ(opened, BlockFailure::kCannotOpen);
          EXPECT_EQ(disk.Contents(path), file);
          EXPECT_EQ(disk.Contents(journalPath), journal);
          break;
      }
      table.FreeWithoutSaving(1);
    }
  }
}

// A journal another program holds open for reading (a backup or sync tool
// that shares it for reading only) cannot be played back now: OPEN and the
// check refuse and say why, nothing changes; once it is let go, OPEN
// restores.
TEST(JournalPairing, AJournalHeldByAReaderRefusesTheOpenUntilItIsFree) {
  for (const auto& state : kStates) {
    SCOPED_TRACE(state.what);
    Crashed crashed = state.crash();
    zip::MemoryPlatform& disk = crashed.disk;
    const std::string file = disk.Contents(kBlock);
    const std::string journal = disk.Contents(kJournal);
    BlockTable table(disk);
    {
      const auto reader = disk.OpenFile(kJournal, zip::Access::SourceRead, nullptr);
      ASSERT_TRUE(reader);
      EXPECT_EQ(table.CheckFile(kBlock), BlockResult::kJournalUnreadable);
      EXPECT_EQ(table.Open(1, kBlock, ""), BlockFailure::kCannotOpen);
      EXPECT_EQ(table.Slot(1).result, BlockResult::kJournalUnreadable);
      EXPECT_EQ(table.Slot(1).resultSubject, kJournalName);
      EXPECT_EQ(disk.Contents(kBlock), file);
      EXPECT_EQ(disk.Contents(kJournal), journal);
    }
    EXPECT_EQ(table.CheckFile(kBlock), BlockResult::kDone);
    EXPECT_EQ(table.Open(1, kBlock, ""), BlockFailure::kNone);
    EXPECT_EQ(disk.Contents(kBlock), crashed.committed);
    table.FreeWithoutSaving(1);
  }
}

// Journals written by the first version of the format (no notes) still play
// back; one of a version this code does not know is left alone, and OPEN
// refuses until a plug-in that knows it plays it back.
TEST(JournalPairing, EarlierVersionsPlayBackAndLaterOnesAreLeftAlone) {
  const auto withVersion = [](std::string journal, uint32_t version) {
    for (int i = 0; i < 4; ++i) journal[8 + i] = static_cast<char>(version >> (8 * i));
    const uint32_t crc =
        static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(journal.data()), 52));
    for (int i = 0; i < 4; ++i) journal[52 + i] = static_cast<char>(crc >> (8 * i));
    return journal;
  };
  for (const uint32_t version : {1u, 3u}) {
    SCOPED_TRACE("version " + std::to_string(version));
    Crashed crashed =
        CrashDuring([](BlockTable& t, zip::MemoryPlatform&) { t.RemoveEntry(1, "b.bin"); }, false);
    zip::MemoryPlatform& disk = crashed.disk;
    const std::string journal = withVersion(disk.Contents(kJournal), version);
    disk.PutFile(kJournal, journal);
    const std::string file = disk.Contents(kBlock);
    BlockTable table(disk);
    if (version == 1) {
      EXPECT_EQ(table.Open(1, kBlock, ""), BlockFailure::kNone);
      EXPECT_EQ(disk.Contents(kBlock), crashed.committed);
      EXPECT_EQ(disk.Find(kJournal), nullptr);
    } else {
      EXPECT_EQ(table.CheckFile(kBlock), BlockResult::kJournalUnreadable);
      EXPECT_EQ(table.Open(1, kBlock, ""), BlockFailure::kCannotOpen);
      EXPECT_EQ(table.Slot(1).result, BlockResult::kJournalUnreadable);
      EXPECT_EQ(disk.Contents(kBlock), file);
      EXPECT_EQ(disk.Contents(kJournal), journal);
    }
    table.FreeWithoutSaving(1);
  }
}

}  // namespace
