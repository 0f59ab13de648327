// A block opened to read only beside the game's writer, on the in-memory
// file system: at every change the writer makes to the disk, a reader sees
// a committed state entry by entry (or is told the file is busy, never a
// torn one); the reader changes nothing, shares the file, and leaves the
// journal alone.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "blocks/block_result.h"
#include "blocks/block_table.h"
#include "platform/forwarding_platform.h"
#include "platform/memory_platform.h"
#include "tests/blocks/table_helpers.h"

namespace {

using blocks::BlockFailure;
using blocks::BlockResult;
using blocks::BlockTable;
using Entries = std::map<std::string, std::string>;

constexpr char kBlock[] = "game/saves.pak";
constexpr char kJournal[] = "game/saves.pak-journal";

// Calls a hook before every change it passes on to the disk: a write,
// truncation, flush, creation, rename or removal.
class WatchedPlatform : public zip::ForwardingPlatform {
 public:
  WatchedPlatform(zip::Platform& inner, std::function<void()> hook)
      : ForwardingPlatform(inner), hook_(std::move(hook)) {}
  std::unique_ptr<zip::File> OpenFile(const std::string& path, zip::Access access,
                                      zip::SystemError* systemError) override {
    if (access != zip::Access::SourceRead && access != zip::Access::ArchiveOpen &&
        access != zip::Access::SharedRead)
      hook_();
    std::unique_ptr<zip::File> file = inner().OpenFile(path, access, systemError);
    if (!file) return nullptr;
    return std::make_unique<File>(std::move(file), hook_);
  }
  bool RemoveFile(const std::string& path) override {
    hook_();
    return inner().RemoveFile(path);
  }
  bool ReplaceFile(const std::string& from, const std::string& to) override {
    hook_();
    return inner().ReplaceFile(from, to);
  }

 private:
  class File : public zip::ForwardingFile {
   public:
    File(std::unique_ptr<zip::File> inner, const std::function<void()>& hook)
        : ForwardingFile(std::move(inner)), hook_(hook) {}
    bool Write(const void* buffer, uint32_t size) override {
      hook_();
      return inner().Write(buffer, size);
    }
    bool Truncate() override {
      hook_();
      return inner().Truncate();
    }
    bool Flush() override {
      hook_();
      return inner().Flush();
    }

   private:
    const std::function<void()>& hook_;
  };
  std::function<void()> hook_;
};

// A table that frees its numbers at the end, as the tests' tables must.
class Table : public BlockTable {
 public:
  using BlockTable::BlockTable;
  ~Table() { blocktest::FreeAll(*this); }
};

// Every entry of an open block, name -> content.
Entries ReadAll(BlockTable& table, int32_t block) {
  Entries entries;
  for (size_t i = 0; i < table.EntryCount(block); ++i) {
    const std::string name = table.EntryName(block, i);
    std::string text = "unread";
    if (!table.EntryString(block, name, &text))
      text = "failed: " + std::to_string(static_cast<int>(table.Slot(block).result));
    entries[name] = text;
  }
  return entries;
}

class SharedReaderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_.PutFolder("game");
    Table maker(disk_);
    ASSERT_EQ(maker.Create(0, kBlock), BlockFailure::kNone);
    for (const auto& [name, text] : first_) ASSERT_TRUE(maker.AddString(0, text, name));
    maker.Close(0);
    ASSERT_EQ(maker.Slot(0).result, BlockResult::kDone);
  }

  zip::MemoryPlatform disk_;
  const Entries first_ = {{"save1.txt", std::string(3000, 'a') + "first slot"},
                          {"save2.txt", "second slot"},
                          {"gfx\\hero.png", std::string(5000, 'h')}};
};

// The writer's session: adds, replaces and removes the physically first
// entry, commits, changes again and commits, then makes a change it never
// commits. The reader looks at every change the writer makes.
TEST_F(SharedReaderTest, AReaderAtEveryChangeOfTheWriterSeesACommittedState) {
  std::vector<Entries> states = {first_};  // states[k]: what commit k left
  size_t commitsReturned = 0;
  int looks = 0, busy = 0;
  std::vector<std::string> faults;
  const auto look = [&] {
    ++looks;
    Table reader(disk_);
    const zip::MemoryPlatform::Snapshot before = disk_.TakeSnapshot();
    const BlockFailure opened = reader.OpenToRead(1, kBlock, "");
    if (opened != BlockFailure::kNone) {
      if (reader.Slot(1).result == BlockResult::kWriterBusy) {
        ++busy;
      } else {
        faults.push_back("look " + std::to_string(looks) + ": " +
                         blocktest::ResultLineOf(reader, 1));
      }
    } else {
      const Entries seen = ReadAll(reader, 1);
      // The commit under way may have passed its commit point.
      const bool committed =
          seen == states[commitsReturned] ||
          (commitsReturned + 1 < states.size() && seen == states[commitsReturned + 1]);
      if (!committed) faults.push_back("look " + std::to_string(looks) + ": a torn state");
      reader.Close(1);
    }
    if (disk_.TakeSnapshot() != before)
      faults.push_back("look " + std::to_string(looks) + " changed the disk");
  };
  WatchedPlatform watched(disk_, look);
  Table writer(watched);
  ASSERT_EQ(writer.Open(0, kBlock, ""), BlockFailure::kNone);

  Entries next = first_;
  next["save3.txt"] = "third slot";
  next["save2.txt"] = std::string(4000, 'r') + "second slot, replaced";
  next.erase("save1.txt");  // the physically first entry
  states.push_back(next);
  ASSERT_TRUE(writer.AddString(0, next["save3.txt"], "save3.txt"));
  ASSERT_TRUE(writer.AddString(0, next["save2.txt"], "save2.txt"));
  ASSERT_TRUE(writer.RemoveEntry(0, "save1.txt"));
  ASSERT_TRUE(writer.Commit(0)) << blocktest::ResultLineOf(writer, 0);
  commitsReturned = 1;

  next.erase("gfx\\hero.png");
  next["save1.txt"] = "a new first slot";
  states.push_back(next);
  ASSERT_TRUE(writer.RemoveFolder(0, "gfx"));
  ASSERT_TRUE(writer.AddString(0, next["save1.txt"], "save1.txt"));
  ASSERT_TRUE(writer.Commit(0)) << blocktest::ResultLineOf(writer, 0);
  commitsReturned = 2;

  // Never committed: the readers keep seeing the last commit.
  ASSERT_TRUE(writer.AddString(0, "lost", "save3.txt"));
  ASSERT_TRUE(writer.RemoveEntry(0, "save2.txt"));
  writer.RollBackAll();
  look();

  for (const std::string& fault : faults) ADD_FAILURE() << fault;
  // Most looks fall in the middle of a change, and most of them succeed.
  EXPECT_GT(looks, 20);
  EXPECT_LT(busy * 4, looks) << busy << " of " << looks << " looks found the file busy";
  EXPECT_EQ(disk_.Find(kJournal), nullptr);
}

// What a process killed in the middle of a change leaves, a live journal
// beside a half-changed file, is read as the last commit, and the journal
// stays for the writer's next opening to play back.
TEST_F(SharedReaderTest, AJournalLeftByACrashIsReadThroughAndLeftAlone) {
  {
    Table writer(disk_);
    ASSERT_EQ(writer.Open(0, kBlock, ""), BlockFailure::kNone);
    ASSERT_TRUE(writer.RemoveEntry(0, "save1.txt"));
    ASSERT_TRUE(writer.AddString(0, "overwrites the directory", "save4.txt"));
    // The process dies here: the slot is never closed.
    ASSERT_NE(disk_.Find(kJournal), nullptr);
    const std::string journal = disk_.Contents(kJournal);
    const zip::MemoryPlatform::Snapshot before = disk_.TakeSnapshot();

    Table reader(disk_);
    ASSERT_EQ(reader.OpenToRead(1, kBlock, ""), BlockFailure::kNone)
        << blocktest::ResultLineOf(reader, 1);
    EXPECT_EQ(ReadAll(reader, 1), first_);
    reader.Close(1);
    EXPECT_EQ(reader.CheckFileToRead(kBlock), BlockResult::kDone);
    EXPECT_EQ(disk_.TakeSnapshot(), before);
    // The writer still holds the file: OPEN is refused, as before.
    EXPECT_EQ(reader.CheckFile(kBlock), BlockResult::kFileRefused);
  }
}

TEST_F(SharedReaderTest, ABlockOpenToReadChangesNothingAndSaysSo) {
  Table writer(disk_);
  ASSERT_EQ(writer.Open(0, kBlock, ""), BlockFailure::kNone);  // the game holds it
  const zip::MemoryPlatform::Snapshot before = disk_.TakeSnapshot();
  Table reader(disk_);
  ASSERT_EQ(reader.OpenToRead(1, kBlock, ""), BlockFailure::kNone)
      << blocktest::ResultLineOf(reader, 1);
  disk_.PutFolder("loose");
  disk_.PutFile("loose/extra.txt", "extra");
  const std::vector<std::pair<const char*, std::function<bool()>>> changes = {
      {"add a file", [&] { return reader.AddFile(1, "loose/extra.txt"); }},
      {"add a file as", [&] { return reader.AddFileAs(1, "loose/extra.txt", "x.txt"); }},
      {"add a string", [&] { return reader.AddString(1, "text", "x.txt"); }},
      {"add a folder", [&] { return reader.AddFolder(1, "loose", true); }},
      {"remove", [&] { return reader.RemoveEntry(1, "save1.txt"); }},
      {"remove a folder", [&] { return reader.RemoveFolder(1, "gfx"); }},
      {"commit", [&] { return reader.Commit(1); }},
      {"entry comment", [&] { return reader.SetEntryComment(1, "save1.txt", "c"); }},
      {"block comment", [&] { return reader.SetBlockComment(1, "c"); }},
  };
  const zip::MemoryPlatform::Snapshot withLoose = disk_.TakeSnapshot();
  for (const auto& [what, change] : changes) {
    EXPECT_FALSE(change()) << what;
    EXPECT_EQ(reader.Slot(1).result, BlockResult::kReadOnly) << what;
  }
  EXPECT_EQ(disk_.TakeSnapshot(), withLoose);
  EXPECT_EQ(ReadAll(reader, 1), first_);
  EXPECT_EQ(reader.Count(1), first_.size());
  EXPECT_EQ(reader.FileSize(1), static_cast<int32_t>(disk_.Contents(kBlock).size()));
  // SAVE closed it; CLOSE frees the number, and neither wrote.
  EXPECT_TRUE(reader.Saved(1));
  reader.Close(1);
  EXPECT_EQ(reader.Slot(1).result, BlockResult::kDone);
  EXPECT_FALSE(reader.InUse(1));
  EXPECT_EQ(disk_.Contents(kBlock), before.at(kBlock).data);
  // Two readers and the writer at once; the writer's changes still go.
  Table second(disk_);
  ASSERT_EQ(reader.OpenToRead(1, kBlock, ""), BlockFailure::kNone);
  ASSERT_EQ(second.OpenToRead(2, kBlock, ""), BlockFailure::kNone);
  ASSERT_TRUE(writer.AddString(0, "new", "save5.txt"));
  ASSERT_TRUE(writer.Commit(0)) << blocktest::ResultLineOf(writer, 0);
  EXPECT_EQ(second.Count(2), first_.size());  // what it read when it opened
}

// Where the reader cannot be sure what the journal's name holds, it
// refuses rather than guess, and touches nothing.
TEST_F(SharedReaderTest, WhatCannotBeToldForAJournalRefusesTheReader) {
  const std::string committed = disk_.Contents(kBlock);
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"no journal", "some notes of the user"},
      {"a torn header", std::string("BLKJRNL\n\x02", 9)},
      {"a finished journal", std::string(56, '\0')},
  };
  for (const auto& [what, bytes] : cases) {
    disk_.PutFile(kJournal, bytes);
    Table reader(disk_);
    EXPECT_EQ(reader.OpenToRead(1, kBlock, ""), BlockFailure::kCannotOpen) << what;
    EXPECT_EQ(reader.Slot(1).result, BlockResult::kWriterBusy) << what;
    EXPECT_EQ(reader.CheckFileToRead(kBlock), BlockResult::kWriterBusy) << what;
    EXPECT_EQ(disk_.Contents(kJournal), bytes) << what;
    EXPECT_EQ(disk_.Contents(kBlock), committed) << what;
  }
  disk_.RemoveFile(kJournal);
  Table reader(disk_);
  EXPECT_EQ(reader.CheckFileToRead(kBlock), BlockResult::kDone);
  EXPECT_EQ(reader.CheckFileToRead("game/none.pak"), BlockResult::kFileMissing);
  disk_.PutFile("game/notes.txt", "not a block");
  EXPECT_EQ(reader.CheckFileToRead("game/notes.txt"), BlockResult::kNotAnArchive);
}

}  // namespace
