// A block's file always opens with its last saved entries, whatever ends the
// program: a crash at any change the plug-in makes to the disk, a power loss
// at any of them (unflushed writes lost, torn or reordered), dropping a block
// with unsaved changes, or the program's end. The session adds a folder on
// worker threads too.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "blocks/block_archive.h"
#include "blocks/block_table.h"
#include "platform/memory_platform.h"
#include "tests/blocks/crashing_platform.h"
#include "tests/blocks/table_helpers.h"
#include "tests/zip/archive_builder.h"

namespace {

using blocks::BlockFailure;
using blocks::BlockTable;
using Entries = std::map<std::string, std::string>;  // name -> bytes

// Lets go of every block of a table when it ends, as the system closes the
// handles of a process that died (no rollback reaches a dead disk).
struct Forgetting {
  BlockTable& table;
  ~Forgetting() { blocktest::FreeAll(table); }
};

constexpr char kBlock[] = "saves/slot.pak";
constexpr char kJournal[] = "saves/slot.pak-journal";
constexpr char kKey[] = "k3y";

// The disk before the run: a saved block of three entries, one keyed, and
// the sources of the run (b.bin already in its new version).
zip::MemoryPlatform SavedDisk() {
  zip::MemoryPlatform disk;
  disk.PutFile("a.txt", "first entry " + ziptest::TextBytes(3000));
  disk.PutFile("b.bin", "old b " + ziptest::NoiseBytes(70000, 1));
  disk.PutFile("c.txt", "c");
  disk.PutFolder("saves");
  BlockTable table(disk);
  EXPECT_EQ(table.Create(1, kBlock), BlockFailure::kNone);
  EXPECT_TRUE(table.AddFile(1, "a.txt"));
  table.SetKey(1, kKey);
  EXPECT_TRUE(table.AddFile(1, "b.bin"));
  EXPECT_TRUE(table.AddFile(1, "c.txt"));
  table.Close(1);
  disk.PutFile("b.bin", "new b " + ziptest::NoiseBytes(90000, 2));
  disk.PutFile("d.txt", ziptest::TextBytes(20000));
  disk.PutFile("e.bin", ziptest::NoiseBytes(5000, 3));
  disk.PutFile("f.txt", "f");
  disk.PutFile("g.txt", ziptest::TextBytes(100));
  // What the run stores from a string, kept here as the state to compare.
  disk.PutFile("s.sav", "slot " + ziptest::TextBytes(4000));
  // The folder the run adds, files enough for the workers to share: one
  // larger than a write's chunk, so that its data go out in several writes.
  disk.PutFile("tree/h1.txt", ziptest::TextBytes(5000));
  disk.PutFile("tree/h2.bin", ziptest::NoiseBytes(70000, 4));
  disk.PutFile("tree/sub/h3.txt", ziptest::TextBytes(700));
  disk.PutFile("tree/sub/h4.bin", ziptest::NoiseBytes(3000, 5));
  disk.PutFile("tree/h5.txt", "h5");
  return disk;
}

// The block's entries as a fresh program finds them, or "" with the reason.
std::string Reopened(zip::MemoryPlatform& disk, Entries* entries) {
  BlockTable table(disk);
  if (table.Open(1, kBlock, kKey) != BlockFailure::kNone) return "the block does not open";
  entries->clear();
  for (size_t i = 0; i < table.EntryCount(1); ++i) {
    const std::string name = table.EntryName(1, i);
    disk.RemoveFile("check/" + name);
    if (!table.ExtractEntry(1, name, "check")) {
      table.FreeWithoutSaving(1);
      return name + " does not extract";
    }
    (*entries)[name] = disk.Contents("check/" + name);
  }
  table.FreeWithoutSaving(1);
  return "";
}

// A game's session on a block: changes, a save, more changes (one stored
// from a string, a folder added on four threads), a commit that keeps the
// block open, more and a close, then changes that are never saved.
// `commits` records the entries each commit made, `returned` how many
// commits returned before the crash.
struct Session {
  std::vector<Entries> commits;
  size_t returned = 0;
};

void RunSession(zip::Platform& platform, const blocktest::CrashingPlatform* crash,
                const zip::MemoryPlatform& sources, Session* session) {
  auto alive = [&] { return !crash || !crash->Dead(); };
  enum class Ending { kSave, kCommit, kClose };
  auto commit = [&](BlockTable& table, Ending ending) {
    Entries entries;
    for (size_t i = 0; i < table.EntryCount(1); ++i) {
      const std::string& name = table.EntryName(1, i);
      entries[name] = sources.Contents(name);
    }
    session->commits.push_back(entries);
    switch (ending) {
      case Ending::kSave: table.Save(1); break;
      case Ending::kCommit: table.Commit(1); break;
      case Ending::kClose: table.Close(1); break;
    }
    if (alive()) session->returned = session->commits.size();
  };
  BlockTable table(platform);
  Forgetting forgetting{table};
  table.SetThreadCap(4);
  if (table.Open(1, kBlock, kKey) != BlockFailure::kNone) return;
  table.AddFile(1, "d.txt");
  table.AddFile(1, "e.bin");  // keyed
  table.SetKey(1, "");
  table.AddFile(1, "b.bin");      // replaces the keyed b.bin
  table.RemoveEntry(1, "a.txt");  // the first
  table.RemoveEntry(1, "d.txt");  // a middle one
  table.RemoveEntry(1, "b.bin");  // the last
  table.AddFile(1, "b.bin");
  commit(table, Ending::kSave);
  if (table.Open(1, kBlock, kKey) != BlockFailure::kNone) return;
  table.AddFile(1, "f.txt");
  table.AddString(1, sources.Contents("s.sav"), "s.sav");  // keyed
  table.AddFolder(1, "tree");                              // keyed, on the workers
  commit(table, Ending::kCommit);
  table.RemoveEntry(1, "c.txt");
  commit(table, Ending::kClose);
  if (table.Open(1, kBlock, kKey) != BlockFailure::kNone) return;
  table.AddFile(1, "g.txt");
  table.RemoveEntry(1, "e.bin");
  table.AddString(1, "never saved", "t.sav");
  // The program ends here without saving; a live process would roll
  // back at the end, a dead one leaves the journal.
  if (alive()) table.RollBackAll();
}

Entries Initial() {
  zip::MemoryPlatform disk = SavedDisk();
  Entries entries;
  EXPECT_EQ(Reopened(disk, &entries), "");
  return entries;
}

// Crash (tearSeed 0) or lose power at every change in turn.
void WalkEveryChange(uint64_t tearSeed, uint64_t* points) {
  const Entries initial = Initial();
  for (uint64_t n = 1;; ++n) {
    SCOPED_TRACE("change " + std::to_string(n) + ", tear seed " + std::to_string(tearSeed));
    zip::MemoryPlatform disk = SavedDisk();
    const zip::MemoryPlatform sources = disk;
    blocktest::CrashingPlatform crashing(disk, n, tearSeed ? tearSeed * 7919 + n : 0);
    Session session;
    RunSession(crashing, &crashing, sources, &session);
    if (!crashing.Dead()) {
      EXPECT_EQ(session.returned, 3u) << "the run without a crash saved three times";
      break;
    }
    ++*points;
    Entries found;
    ASSERT_EQ(Reopened(disk, &found), "");
    // The last commit that returned, or the one under way when it had
    // passed its commit point.
    std::vector<const Entries*> allowed;
    allowed.push_back(session.returned == 0 ? &initial : &session.commits[session.returned - 1]);
    if (session.commits.size() > session.returned) allowed.push_back(&session.commits.back());
    bool matched = false;
    for (const Entries* state : allowed) matched = matched || found == *state;
    EXPECT_TRUE(matched) << found.size() << " entries, none of the allowed states";
    EXPECT_EQ(disk.Find(kJournal), nullptr) << "the journal outlived the reopening";
  }
}

TEST(CrashSafety, ACrashAtAnyChangeLeavesTheLastSavedState) {
  uint64_t points = 0;
  WalkEveryChange(0, &points);
  EXPECT_GT(points, 50u);
  std::printf("crash points walked: %llu\n", static_cast<unsigned long long>(points));
}

TEST(CrashSafety, APowerLossAtAnyChangeLeavesTheLastSavedState) {
  uint64_t points = 0;
  for (uint64_t seed : {1, 2, 3}) {
    const uint64_t before = points;
    WalkEveryChange(seed, &points);
    EXPECT_GT(points - before, 50u) << "tear seed " << seed;
  }
  std::printf("power losses walked: %llu\n", static_cast<unsigned long long>(points));
}

TEST(CrashSafety, EndingWithoutSavingKeepsTheSavedEntries) {
  const Entries initial = Initial();
  const struct {
    const char* what;
    void (*end)(BlockTable&);
  } endings[] = {
      {"delete", [](BlockTable& t) { t.FreeWithoutSaving(1); }},
      {"create over the number", [](BlockTable& t) { t.Create(1, "other.pak"); }},
      {"open over the number", [](BlockTable& t) { t.Open(1, "missing.pak", ""); }},
      {"the program's end", [](BlockTable& t) { t.RollBackAll(); }},
      {"a crash", [](BlockTable&) {}},
  };
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.what);
    zip::MemoryPlatform disk = SavedDisk();
    const std::string saved = disk.Contents(kBlock);
    {
      blocktest::CrashingPlatform crashing(disk, 0);
      BlockTable table(crashing);
      Forgetting forgetting{table};
      ASSERT_EQ(table.Open(1, kBlock, kKey), BlockFailure::kNone);
      ASSERT_TRUE(table.AddFile(1, "d.txt"));
      ASSERT_TRUE(table.RemoveEntry(1, "a.txt"));
      ASSERT_TRUE(table.AddFile(1, "b.bin"));
      ASSERT_NE(disk.Find(kJournal), nullptr);
      ending.end(table);
      if (std::string(ending.what) == "a crash") {
        crashing.Crash();  // nothing reaches the disk from here on
      } else {
        EXPECT_EQ(disk.Contents(kBlock), saved) << "not back to the saved bytes";
        EXPECT_EQ(disk.Find(kJournal), nullptr);
      }
      if (std::string(ending.what) == "the program's end") {
        EXPECT_TRUE(table.InUse(1)) << "left saved";
        EXPECT_FALSE(table.AddFile(1, "d.txt")) << "a saved block takes nothing";
      }
    }
    Entries found;
    ASSERT_EQ(Reopened(disk, &found), "");
    EXPECT_EQ(found, initial);
    EXPECT_EQ(disk.Contents(kBlock), saved);
  }
}

TEST(CrashSafety, UnchangedOpenAndSaveWriteNothingAndLeaveNothingBeside) {
  zip::MemoryPlatform disk = SavedDisk();
  const zip::MemoryPlatform::Snapshot before = disk.TakeSnapshot();
  const uint64_t mutations = disk.Mutations();
  BlockTable table(disk);
  ASSERT_EQ(table.Open(1, kBlock, kKey), BlockFailure::kNone);
  table.Save(1);
  ASSERT_EQ(table.Open(1, kBlock, kKey), BlockFailure::kNone);
  table.Close(1);
  EXPECT_EQ(disk.Mutations(), mutations);
  EXPECT_EQ(disk.TakeSnapshot(), before);
  ASSERT_EQ(table.Open(1, kBlock, kKey), BlockFailure::kNone);
  ASSERT_TRUE(table.AddFile(1, "d.txt"));
  table.Close(1);
  EXPECT_EQ(disk.Find(kJournal), nullptr) << "left beside the block after a commit";
}

// A journal beside a block that it does not belong to changes nothing: the
// block opens as it is and the journal is set aside. One torn in its header
// protected nothing, and as it cannot be told to be this block's, it is set
// aside too.
TEST(CrashSafety, AJournalIsPlayedBackOnlyOverItsOwnBlock) {
  zip::MemoryPlatform disk = SavedDisk();
  const std::string saved = disk.Contents(kBlock);
  {
    blocktest::CrashingPlatform crashing(disk, 0);
    BlockTable table(crashing);
    ASSERT_EQ(table.Open(1, kBlock, kKey), BlockFailure::kNone);
    ASSERT_TRUE(table.RemoveEntry(1, "a.txt"));
    crashing.Crash();  // the process dies with the journal live
    table.FreeWithoutSaving(1);
  }
  const std::string journal = disk.Contents(kJournal);
  ASSERT_FALSE(journal.empty());
  const std::string changed = disk.Contents(kBlock);
  const std::string setAside = std::string(kJournal) + "-set-aside";

  // Another block in its place.
  zip::MemoryPlatform other = SavedDisk();
  {
    BlockTable table(other);
    ASSERT_EQ(table.Create(1, kBlock), BlockFailure::kNone);
    ASSERT_TRUE(table.AddFile(1, "g.txt"));
    ASSERT_TRUE(table.AddFile(1, "d.txt"));
    table.Close(1);
  }
  const std::string stranger = other.Contents(kBlock);
  other.PutFile(kJournal, journal);
  BlockTable table(other);
  EXPECT_EQ(table.Open(1, kBlock, ""), BlockFailure::kNone);
  EXPECT_EQ(table.Slot(1).result, blocks::BlockResult::kJournalSetAside);
  EXPECT_EQ(other.Contents(kBlock), stranger);
  EXPECT_EQ(other.Contents(setAside), journal);
  table.FreeWithoutSaving(1);

  // The journal's own block is put back.
  Entries found;
  ASSERT_EQ(Reopened(disk, &found), "");
  EXPECT_EQ(disk.Contents(kBlock), saved);

  disk.PutFile(kBlock, changed);
  std::string torn = journal;
  torn[20] ^= 0x55;
  disk.PutFile(kJournal, torn);
  BlockTable again(disk);
  EXPECT_EQ(again.Open(1, kBlock, kKey), BlockFailure::kCannotOpen)
      << "the changed file itself is no block; only the journal made it one";
  EXPECT_EQ(disk.Find(kJournal), nullptr);
  EXPECT_EQ(disk.Contents(setAside), torn);
  again.FreeWithoutSaving(1);
}

TEST(CrashSafety, AJournalThatCannotBeMadeRefusesTheChange) {
  zip::MemoryPlatform disk = SavedDisk();
  const std::string saved = disk.Contents(kBlock);
  BlockTable table(disk);
  // A folder where the journal would go, a file of notes there, read-only
  // or not: the block opens and reads, but takes no change, and says that
  // no journal can be made, naming where it would be. What stands there is
  // left as it was.
  enum class Beside { kFolder, kNotes, kReadOnlyNotes };
  for (const Beside beside : {Beside::kFolder, Beside::kNotes, Beside::kReadOnlyNotes}) {
    SCOPED_TRACE(static_cast<int>(beside));
    disk.RemoveFolder(kJournal);
    if (disk.Find(kJournal)) {
      disk.SetAttributes(kJournal, zip::kAttributeArchive);
      disk.RemoveFile(kJournal);
    }
    if (beside == Beside::kFolder) {
      disk.PutFolder(kJournal);
    } else {
      disk.PutFile(kJournal, "notes\n");
      if (beside == Beside::kReadOnlyNotes) disk.SetAttributes(kJournal, zip::kAttributeReadOnly);
    }
    ASSERT_EQ(table.Open(1, kBlock, kKey), BlockFailure::kNone);
    EXPECT_EQ(table.Slot(1).result, blocks::BlockResult::kDone);
    EXPECT_FALSE(table.AddFile(1, "d.txt"));
    EXPECT_EQ(table.Slot(1).result, blocks::BlockResult::kNoJournal);
    EXPECT_EQ(table.Slot(1).resultSubject, kJournal);
    EXPECT_FALSE(table.RemoveEntry(1, "a.txt"));
    EXPECT_EQ(table.Slot(1).result, blocks::BlockResult::kNoJournal);
    EXPECT_EQ(table.EntryCount(1), 3u);
    EXPECT_TRUE(table.HasEntry(1, "a.txt"));
    EXPECT_TRUE(table.ExtractEntry(1, "a.txt", "out"));
    table.Close(1);
    EXPECT_EQ(disk.Contents(kBlock), saved);
    if (beside != Beside::kFolder) {
      EXPECT_EQ(disk.Contents(kJournal), "notes\n");
    }
  }
  // CREATE leaves the notes alone too, new or over a file, and so does its
  // first commit.
  for (int round = 0; round < 2; ++round) {
    disk.PutFile("saves/new.pak-journal", "notes\n");
    ASSERT_EQ(table.Create(2, "saves/new.pak"), BlockFailure::kNone);
    table.AddFile(2, "d.txt");
    table.Close(2);
    EXPECT_EQ(disk.Contents("saves/new.pak-journal"), "notes\n");
  }
}

TEST(CrashSafety, AnEntryNamedLikeTheJournalIsNotExtractedOverIt) {
  zip::MemoryPlatform disk = SavedDisk();
  disk.PutFile("slot.pak-journal", "an entry's bytes");
  BlockTable table(disk);
  ASSERT_EQ(table.Open(2, "other.pak", ""), BlockFailure::kCannotOpen);
  table.FreeWithoutSaving(2);
  ASSERT_EQ(table.Create(2, "other.pak"), BlockFailure::kNone);
  ASSERT_TRUE(table.AddFile(2, "slot.pak-journal"));
  table.Close(2);
  ASSERT_EQ(table.Open(1, kBlock, kKey), BlockFailure::kNone);
  ASSERT_TRUE(table.RemoveEntry(1, "a.txt"));
  const std::string journal = disk.Contents(kJournal);
  ASSERT_EQ(table.Open(2, "other.pak", ""), BlockFailure::kNone);
  EXPECT_FALSE(table.ExtractEntry(2, "slot.pak-journal", "saves"));
  EXPECT_EQ(disk.Contents(kJournal), journal);
  table.FreeWithoutSaving(2);
  table.FreeWithoutSaving(1);
}

// An extraction killed at any change leaves, under the destination's name,
// the old file (or none) or the whole new one, never a part of it.
TEST(CrashSafety, AnExtractionKilledAnywhereLeavesTheOldFileOrTheWholeNewOne) {
  const std::string whole = "old b " + ziptest::NoiseBytes(70000, 1);
  for (const bool existing : {false, true}) {
    SCOPED_TRACE(existing ? "over a file" : "a new file");
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE("change " + std::to_string(n));
      zip::MemoryPlatform disk = SavedDisk();
      if (existing)
        disk.PutFile("out/b.bin", "the old file", zip::MemoryPlatform::kDefaultDosTime,
                     zip::kAttributeReadOnly);
      const zip::MemoryPlatform::Node* before = disk.Find("out/b.bin");
      const std::string old = before ? before->data : std::string();
      blocktest::CrashingPlatform crashing(disk, n);
      {
        BlockTable table(crashing);
        Forgetting forgetting{table};
        ASSERT_EQ(table.Open(1, kBlock, kKey), BlockFailure::kNone);
        table.ExtractEntry(1, "b.bin", "out");
      }
      const zip::MemoryPlatform::Node* found = disk.Find("out/b.bin");
      if (!crashing.Dead()) {
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(found->data, whole);
        EXPECT_GT(n, 2u) << "no change was walked";
        break;
      }
      if (found) {
        EXPECT_TRUE(found->data == whole || (existing && found->data == old))
            << found->data.size() << " bytes under the final name";
      } else {
        EXPECT_FALSE(existing) << "the old file is gone";
      }
    }
  }
}

// The re-save of a game: CREATE over the saved block, ADDs, CLOSE. Killed
// or cut off from power at any change, the file opens as the old block or,
// once the CLOSE has returned, as the new one; never empty, never a mix.
TEST(CrashSafety, ACreateOverABlockKeepsTheOldOneUntilTheNewOneIsCommitted) {
  const Entries initial = Initial();
  for (const uint64_t tearSeed : {0, 1, 2}) {
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE("change " + std::to_string(n) + ", tear seed " + std::to_string(tearSeed));
      zip::MemoryPlatform disk = SavedDisk();
      const zip::MemoryPlatform sources = disk;
      blocktest::CrashingPlatform crashing(disk, n, tearSeed ? tearSeed * 104729 + n : 0);
      bool closed = false;
      {
        BlockTable table(crashing);
        Forgetting forgetting{table};
        if (table.Create(1, kBlock) == BlockFailure::kNone) {
          table.AddFile(1, "d.txt");
          table.AddFile(1, "f.txt");
          table.Close(1);
          closed = !crashing.Dead() && table.Slot(1).result == blocks::BlockResult::kDone;
        }
      }
      const Entries made = {{"d.txt", sources.Contents("d.txt")},
                            {"f.txt", sources.Contents("f.txt")}};
      Entries found;
      ASSERT_EQ(Reopened(disk, &found), "");
      if (!crashing.Dead()) {
        EXPECT_EQ(found, made);
        break;
      }
      if (closed) {
        EXPECT_EQ(found, made) << "the committed re-save was lost";
      } else {
        EXPECT_TRUE(found == initial || found == made) << found.size() << " entries";
      }
    }
  }
}

}  // namespace
