// The block table's commands on the in-memory file system: the lifecycle of a
// number, look-ups, replacement, removal and extraction, and every file
// operation of a replacement or removal failing in turn.

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <vector>

#include "blocks/block_table.h"
#include "platform/memory_platform.h"
#include "tests/blocks/table_helpers.h"
#include "tests/zip/archive_builder.h"
#include "tests/zip/fault_injecting_platform.h"
#include "zip/archive.h"

namespace {

using blocks::BlockFailure;
using blocks::BlockResult;
using blocks::BlockTable;

// Runs the block table's commands against a disk held in memory and judges them twice: by what the
// table reports at once, and by what the file holds after a close and a reopen. The fixture gives
// each test its own disk and one table on it, and its helpers list a block's entries or extract
// one for comparison. A block number passes through create or open, changes, then a save or a
// close, so many tests loop over sessions to ask the same questions of the live index and of the
// names read back. The last test builds its own disk for each injected fault.
constexpr char kBlock[] = "game/entries.pak";

// Shared state is one disk and one table. Files go onto the disk directly, behind the table's
// back, which lets a test change a source file or damage a block between two commands.
class BlockCoreTest : public ::testing::Test {
 protected:
  // The folder must exist before kBlock is created in it: creating a block in a missing folder
  // fails.
  void SetUp() override { disk_.PutFolder("game"); }
  // GoogleTest runs this after a failed ASSERT too, when a test has returned early with its blocks
  // still in the table.
  void TearDown() override { blocktest::FreeAll(table_); }

  // Takes the table as an argument so that a second reader, with its own index, can be listed in
  // the same way as the fixture's.
  static std::vector<std::string> Names(const BlockTable& table, int32_t block) {
    return blocktest::EntryNames(table, block);
  }
  std::vector<std::string> Names(int32_t block) const { return Names(table_, block); }

  // The block file's entries after it is saved and opened again.
  std::vector<std::string> SavedNames() {
    // A separate table has no memory of the session, so its list comes from the file alone. The
    // callers close the block in table_ first, so that the file holds the finished state.
    BlockTable reader(disk_);
    // An ASSERT cannot stand here, because it returns without a value and this function returns
    // one.
    EXPECT_EQ(reader.Open(9, kBlock, ""), BlockFailure::kNone);
    std::vector<std::string> names = Names(reader, 9);
    reader.FreeWithoutSaving(9);
    return names;
  }

  // Extracts under "out" and gives the contents of the file written. The older copy is removed
  // first, or a failed extraction would pass with the last one's result. "as" is the stored
  // spelling with "/", which can differ from the name asked for: "MEDIA\TEX.BMP" lands in
  // "media/tex.bmp". A failed extraction gives an empty string, which the removal test relies on.
  std::string Extracted(int32_t block, const std::string& name, const std::string& as) {
    disk_.RemoveFile("out/" + as);
    table_.ExtractEntry(block, name, "out");
    return disk_.Contents("out/" + as);
  }

  // Declared before table_, which is built on it; members are destroyed in reverse order, so the
  // table goes while its disk still exists.
  zip::MemoryPlatform disk_;
  BlockTable table_{disk_};
};

TEST_F(BlockCoreTest, CreateSaveAndSizeLeaveTheEmptyArchive) {
  // Create has to replace this text: were any of it kept, the size and the first bytes checked
  // below would differ.
  disk_.PutFile(kBlock, "an older file of that name");
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  // An empty ZIP archive is its end record alone: 4 signature bytes and 18 more, 22 in all.
  EXPECT_EQ(table_.FileSize(1), 22) << "the size saves the block first";
  // The save inside FileSize ends the block's changes but leaves the number taken.
  EXPECT_TRUE(table_.InUse(1));
  // The signature of the end-of-directory record; an archive with entries would begin with a local
  // header instead.
  EXPECT_EQ(disk_.Contents(kBlock).substr(0, 4), "PK\x05\x06");
  disk_.RemoveFile(kBlock);
  EXPECT_EQ(table_.FileSize(1), -1) << "the file is gone";
}

TEST_F(BlockCoreTest, FailedCreatesAndOpensLeaveASavedBlock) {
  disk_.PutFile("game/not-a-block.pak", "plain text, no archive");
  // Taken once, before the loop, so each later case also proves that the Close of the case before
  // it wrote nothing.
  const zip::MemoryPlatform::Snapshot before = disk_.TakeSnapshot();
  const std::string tooLong(255, 'n');
  const struct {
    const char* what;
    // The lambdas capture nothing and so convert to a plain function pointer; table and path come
    // in as arguments.
    BlockFailure (*run)(BlockTable&, const std::string&);
    std::string path;
  } cases[] = {
      {"create, name too long", [](BlockTable& t, const std::string& p) { return t.Create(1, p); },
       tooLong},
      {"create in a missing folder",
       [](BlockTable& t, const std::string& p) { return t.Create(1, p); }, "nowhere/x.pak"},
      {"open, missing", [](BlockTable& t, const std::string& p) { return t.Open(1, p, ""); },
       "game/missing.pak"},
      {"open, not an archive", [](BlockTable& t, const std::string& p) { return t.Open(1, p, ""); },
       "game/not-a-block.pak"},
      {"open, name too long", [](BlockTable& t, const std::string& p) { return t.Open(1, p, ""); },
       tooLong},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(c.run(table_, c.path), BlockFailure::kCannotOpen);
    // A failed create or open still takes the number and leaves it like a saved block: in use,
    // without entries, refusing additions, until Close frees it.
    EXPECT_TRUE(table_.InUse(1));
    EXPECT_EQ(table_.EntryCount(1), 0u);
    EXPECT_FALSE(table_.AddFile(1, "game/not-a-block.pak")) << "a saved block takes nothing";
    // This covers both directions: a failed create leaves no new file, and a refused open leaves
    // the text file as it was.
    EXPECT_EQ(disk_.TakeSnapshot(), before) << "a file was touched";
    // Frees number 1, which the next case uses again.
    table_.Close(1);
    EXPECT_FALSE(table_.InUse(1));
  }
}

TEST_F(BlockCoreTest, ABlockFileHeldByAnotherNumberCannotBeOpened) {
  // Create keeps the file open for number 1, and that hold is what refuses number 2, although
  // number 2 itself is free.
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  EXPECT_EQ(table_.Open(2, kBlock, ""), BlockFailure::kCannotOpen);
  // Save lets go of the file while number 1 stays in use, so the second open succeeds without a
  // Close.
  table_.Save(1);
  EXPECT_EQ(table_.Open(2, kBlock, ""), BlockFailure::kNone) << "saved: the file is free";
}

TEST_F(BlockCoreTest, CloseSavesAndFreesDeleteFreesWithoutSaving) {
  disk_.PutFile("a.txt", "a");
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  table_.Save(1);
  const std::string saved = disk_.Contents(kBlock);
  // Opening over a number that is saved but not closed is allowed; number 1 takes up the file
  // again.
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  // Nothing was changed since the open, so the bytes must match exactly, not merely list the same
  // entries.
  table_.FreeWithoutSaving(1);
  EXPECT_FALSE(table_.InUse(1));
  EXPECT_EQ(disk_.Contents(kBlock), saved) << "an unchanged block is not written";
  table_.Close(1);  // an empty number: nothing happens
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  // With a change pending, Close has to write: a reader that opens the file afterwards must see
  // the entry.
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  table_.Close(1);
  EXPECT_FALSE(table_.InUse(1));
  EXPECT_EQ(SavedNames(), std::vector<std::string>{"a.txt"});
}

TEST_F(BlockCoreTest, LookUpsIgnoreLetterCase) {
  disk_.PutFile("media/tex.bmp", "t");
  // The two accented letters are C3 89 and C3 A9 in UTF-8. The look-up below swaps them, so
  // ignoring case has to reach beyond ASCII and cannot work byte by byte.
  disk_.PutFile("media/\xC3\x89t\xC3\xA9.txt", "summer");  // "Été"
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "media\\tex.bmp"));
  ASSERT_TRUE(table_.AddFile(1, "media\\\xC3\x89t\xC3\xA9.txt"));
  // The first pass asks the index built by the additions, the second the one built from the names
  // read back from the file.
  for (int session = 0; session < 2; ++session) {
    for (const char* name : {"MEDIA\\TEX.BMP", "Media/Tex.Bmp", "MEDIA\\\xC3\xA9T\xC3\x89.TXT"})
      EXPECT_TRUE(table_.HasEntry(1, name)) << name << ", session " << session;
    // A bare file name does not match an entry that lies in a folder.
    EXPECT_FALSE(table_.HasEntry(1, "tex.bmp"));
    table_.Close(1);
    ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  }
}

// Every way a program may write one file's name comes to one plain name:
// added, found, replaced, extracted and removed by any of its forms, in the
// session that added it and in every later one, and stored plain ("/", no
// drive, no leading separator, no dot part).
TEST_F(BlockCoreTest, EveryFormOfANameIsOneEntryInEverySession) {
  // "plain" is the listed form, with backslashes; the archive holds the same name with "/". A
  // plain name ending in a backslash marks a folder case.
  const struct {
    const char* what;
    std::vector<std::string> forms;  // paths of real files, each added in turn
    std::string plain;
  } cases[] = {
      {"separators",
       {"saves/slot1.sav", "saves\\slot1.sav", "saves//slot1.sav"},
       "saves\\slot1.sav"},
      {"absolute paths",
       {"C:\\Game\\saves\\slot.sav", "\\Game\\saves\\slot.sav", "Game/saves/slot.sav",
        "D:/Game/saves/slot.sav"},
       "Game\\saves\\slot.sav"},
      {"dot parts", {".\\x.qb", "x.qb", "Z:x.qb", ".\\.\\x.qb"}, "x.qb"},
      {"leading parent parts",
       {"..\\shared\\x.txt", "shared/x.txt", "..\\..\\shared\\.\\x.txt"},
       "shared\\x.txt"},
      {"parent parts after a name", {"a\\..\\b\\y.txt", "b\\y.txt", "b\\c\\..\\y.txt"}, "b\\y.txt"},
      {"parts ending in dots or blanks",
       {"dir.\\file.txt ", "dir\\file.txt", "dir \\file.txt."},
       "dir\\file.txt"},
      {"a folder", {"C:\\pack\\", "pack", "\\pack/"}, "pack\\"},
      // "日本\x.txt", kept in UTF-8 whatever the forms around it.
      {"letters beyond any code page",
       {"\xE6\x97\xA5\xE6\x9C\xAC/x.txt", ".\\\xE6\x97\xA5\xE6\x9C\xAC\\x.txt"},
       "\xE6\x97\xA5\xE6\x9C\xAC\\x.txt"},
  };
  // Each form is added in turn over the entry that the form before it left. The block must still
  // hold one entry afterwards, found by every form, both in this session and after reopening.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool folder = c.plain.back() == '\\';
    std::string stored = c.plain;
    std::replace(stored.begin(), stored.end(), '\\', '/');
    // Where an extraction into "out" must write, whichever form named the entry.
    const std::string out = "out/" + stored;
    ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
    for (size_t i = 0; i < c.forms.size(); ++i) {
      SCOPED_TRACE("added as " + c.forms[i]);
      if (folder) {
        disk_.PutFolder(c.forms[i]);
      } else {
        // The contents carry the form's index, so the extraction below shows which addition won:
        // after the third form it must read "version 2".
        disk_.PutFile(c.forms[i], "version " + std::to_string(i));
      }
      ASSERT_TRUE(table_.AddFile(1, c.forms[i]));
      EXPECT_EQ(Names(1), std::vector<std::string>{c.plain}) << "replaced, listed plain";
      // Pass 0 runs in the session that added the entry, pass 1 after the close and open at the
      // end of pass 0.
      for (int reopened = 0; reopened < 2; ++reopened) {
        for (const std::string& form : c.forms) {
          // The block holds a single entry, so a match can only be at index 0.
          EXPECT_EQ(table_.FindEntry(1, form), 0) << form << (reopened ? " after reopening" : "");
        }
        // Extracts by the next form round the circle, so that adding and extracting use different
        // spellings: of three forms, the one added as form 2 is extracted by form 0.
        const std::string& by = c.forms[(i + 1) % c.forms.size()];
        // Without this, the copy from the pass before could stand in for an extraction that wrote
        // nothing.
        disk_.RemoveFile(out);
        ASSERT_TRUE(table_.ExtractEntry(1, by, "out"));
        if (folder) {
          EXPECT_NE(disk_.Find(out), nullptr);
        } else {
          EXPECT_EQ(disk_.Contents(out), "version " + std::to_string(i));
        }
        table_.Close(1);
        const std::string bytes = disk_.Contents(kBlock);
        // The fixed part of a ZIP local header is 30 bytes and the name follows it. The block has
        // one entry, so its header opens the file. The size is asserted first because substr
        // throws when it starts past the end.
        ASSERT_GT(bytes.size(), 30u);
        EXPECT_EQ(bytes.substr(30, stored.size()), stored) << "the stored name";
        ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
        EXPECT_EQ(Names(1), std::vector<std::string>{c.plain});
      }
    }
    // The last form need not be the plain one, so removal has to reduce the name as the look-ups
    // do.
    ASSERT_TRUE(table_.RemoveEntry(1, c.forms.back()));
    EXPECT_EQ(table_.EntryCount(1), 0u);
    table_.Close(1);
    ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
    // Asked again after a reopen: the removal must be gone from the saved directory, not just from
    // the live index.
    EXPECT_EQ(table_.EntryCount(1), 0u);
    for (const std::string& form : c.forms) EXPECT_FALSE(table_.HasEntry(1, form)) << form;
    table_.Close(1);
  }
}

// Blocks that earlier versions or other tools filled with several entries
// of one name: a look-up finds the newest, and the next add or removal of
// the name takes every one of them out in one pass.
TEST_F(BlockCoreTest, DuplicateNamesHealAtTheNextAddOrRemoval) {
  // Three spellings of one name sit at indexes 0, 2 and 4, with entries to keep between and behind
  // them, so taking the duplicates out means moving three separate stretches down.
  const std::vector<ziptest::RawEntry> entries = {
      {"saves/slot1.sav", "oldest"},   {"keep/a.txt", std::string(70000, 'a')},
      {"/saves/slot1.sav", "older"},   {"keep/b.txt", "b"},
      {"./saves/slot1.sav", "newest"}, {"keep/c.txt", ziptest::TextBytes(3000)}};
  disk_.PutFile("saves/slot1.sav", "added now");
  // Both ways start from the same bytes, because the archive is written to the disk again in each
  // round.
  for (const bool removing : {false, true}) {
    SCOPED_TRACE(removing ? "removal" : "add");
    disk_.PutFile(kBlock, ziptest::BuildArchive(entries).bytes);
    ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
    // Opening alone merges nothing: the duplicates are still counted and keep their indexes.
    ASSERT_EQ(table_.EntryCount(1), 6u);
    EXPECT_EQ(table_.FindEntry(1, "saves/slot1.sav"), 4) << "the newest";
    EXPECT_EQ(Extracted(1, "saves\\slot1.sav", "saves/slot1.sav"), "newest");
    if (removing) {
      ASSERT_TRUE(table_.RemoveEntry(1, "\\saves\\slot1.sav"));
      EXPECT_FALSE(table_.HasEntry(1, "saves\\slot1.sav"));
    } else {
      // One addition replaces three entries: 6 - 3 + 1 leaves 4, the new one last.
      ASSERT_TRUE(table_.AddFile(1, "saves/slot1.sav"));
      EXPECT_EQ(Extracted(1, "saves\\slot1.sav", "saves/slot1.sav"), "added now");
    }
    std::vector<std::string> expected = {"keep\\a.txt", "keep\\b.txt", "keep\\c.txt"};
    if (!removing) expected.push_back("saves\\slot1.sav");
    EXPECT_EQ(Names(1), expected);
    table_.Close(1);
    ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
    EXPECT_EQ(Names(1), expected);
    EXPECT_TRUE(table_.Check(1)) << "every entry kept whole";
    // Index 5 lay behind all three duplicates and so moved the farthest; its contents are compared
    // byte for byte.
    EXPECT_EQ(Extracted(1, "keep/c.txt", "keep/c.txt"), entries[5].data);
    table_.Close(1);
  }
}

// A folder goes whole: its own entry and everything below it at any depth,
// letter case aside, whatever form of its name the program gives, in one
// change that a rollback undoes whole. Neighbours whose names only begin
// alike stay, and so does a file of the folder's name.
TEST_F(BlockCoreTest, AFolderIsRemovedWithEverythingBelowItAndNothingElse) {
  // Four entries belong to "saves", in mixed case and at several depths, scattered among four that
  // must stay. "saves/old" has no entry of its own and exists only in the names below it.
  const std::vector<ziptest::RawEntry> entries = {
      {"saves/", ""},
      {"saves/slot1.sav", "one"},
      {"keep/a.txt", std::string(70000, 'a')},
      {"Saves2/x.txt", "a neighbour"},
      {"SAVES/old/slot0.sav", "zero"},
      {"savesnot.txt", "a file"},
      {"saves/old/deeper/z.txt", "z"},
      {"keep/b.txt", ziptest::TextBytes(3000)},
  };
  const std::vector<std::string> all = {"saves\\",
                                        "saves\\slot1.sav",
                                        "keep\\a.txt",
                                        "Saves2\\x.txt",
                                        "SAVES\\old\\slot0.sav",
                                        "savesnot.txt",
                                        "saves\\old\\deeper\\z.txt",
                                        "keep\\b.txt"};
  // Eight entries less the folder's own and the three below it. The order of the rest does not
  // change.
  const std::vector<std::string> withoutSaves = {"keep\\a.txt", "Saves2\\x.txt", "savesnot.txt",
                                                 "keep\\b.txt"};
  // Only the two entries below "saves\old" go, though the folder itself was never listed.
  const std::vector<std::string> withoutOld = {"saves\\",       "saves\\slot1.sav", "keep\\a.txt",
                                               "Saves2\\x.txt", "savesnot.txt",     "keep\\b.txt"};
  // "left" refers to the lists above, which live as long as the table of cases. "savesnot.txt" is
  // there to show that a file is not taken for a folder of its name.
  const struct {
    const char* folder;
    BlockResult result;
    const std::vector<std::string>& left;
  } cases[] = {
      {"saves", BlockResult::kDone, withoutSaves},
      {"/SAVES/", BlockResult::kDone, withoutSaves},
      {"saves\\old", BlockResult::kDone, withoutOld},
      {"savesnot.txt", BlockResult::kNoSuchEntry, all},
      {"nothing", BlockResult::kNoSuchEntry, all},
  };
  const std::string bytes = ziptest::BuildArchive(entries).bytes;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    // Each case starts from the same archive, since the second half of the one before saved its
    // removal.
    disk_.PutFile(kBlock, bytes);
    ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
    EXPECT_EQ(table_.RemoveFolder(1, c.folder), c.result == BlockResult::kDone);
    EXPECT_EQ(table_.Slot(1).result, c.result);
    EXPECT_EQ(Names(1), c.left);
    // Dropped unsaved, the change leaves the file as it was.
    table_.FreeWithoutSaving(1);
    // Compared as bytes: the rollback has to restore moved data and the directory, not just the
    // list of names.
    EXPECT_EQ(disk_.Contents(kBlock), bytes);
    ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
    // The same removal once more, this time kept by the Close, to show that what was listed before
    // the rollback is also what gets saved.
    table_.RemoveFolder(1, c.folder);
    table_.Close(1);
    EXPECT_EQ(SavedNames(), c.left);
    ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
    EXPECT_TRUE(table_.Check(1)) << "every entry kept whole";
    table_.Close(1);
  }
  // A saved block finds nothing.
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  // "keep" has entries in the file, so the refusal below comes from the saved state and not from a
  // missing name.
  table_.Save(1);
  EXPECT_FALSE(table_.RemoveFolder(1, "keep"));
  EXPECT_EQ(table_.Slot(1).result, BlockResult::kSaved);
}

// A folder is found with or without its trailing separator, before and
// after a save, so that adding it again replaces it; a file is not found
// by its name with a separator.
TEST_F(BlockCoreTest, FoldersAreFoundWithOrWithoutTheirTrailingSeparator) {
  disk_.PutFolder("saves");
  disk_.PutFile("saves/slot.sav", "slot");
  disk_.PutFile("notes", "a file without an extension");
  // Session 0 creates the block; the later ones open what the last one left and add the same three
  // again. A folder not recognised by its other form would show up as a fourth entry.
  for (int session = 0; session < 3; ++session) {
    SCOPED_TRACE("session " + std::to_string(session));
    if (session == 0) {
      ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
    } else {
      ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
    }
    // Session 1 adds the folder without its separator, over an entry that was stored with one.
    ASSERT_TRUE(table_.AddFile(1, session == 1 ? "saves" : "saves\\"));
    ASSERT_TRUE(table_.AddFile(1, "saves\\slot.sav"));
    ASSERT_TRUE(table_.AddFile(1, "notes"));
    for (const char* name : {"saves", "saves\\", "SAVES/", "notes"})
      EXPECT_TRUE(table_.HasEntry(1, name)) << name;
    EXPECT_FALSE(table_.HasEntry(1, "notes\\")) << "a file found as a folder";
    EXPECT_TRUE(table_.HasEntry(1, "saves\\\\")) << "repeated separators are one";
    table_.Close(1);
    ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
    // A replaced entry moves to the end, so adding all three again in turn brings the order round
    // to where it was: saves, slot, notes; then slot, notes, saves; then notes, saves, slot; then
    // saves, slot, notes.
    EXPECT_EQ(Names(1), (std::vector<std::string>{"saves\\", "saves\\slot.sav", "notes"}));
    for (const char* name : {"saves", "saves\\", "notes"})
      EXPECT_TRUE(table_.HasEntry(1, name)) << name << " after reopening";
    EXPECT_FALSE(table_.HasEntry(1, "notes\\"));
    table_.Close(1);
  }
}

TEST_F(BlockCoreTest, AddingTheSamePathReplacesTheEntryAtTheEnd) {
  disk_.PutFile("a.txt", "a");
  disk_.PutFile("media/tex.bmp", "first");
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "media\\tex.bmp"));
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  // The source changes on the disk between the two additions; the block holds its own copy until
  // the path is added again.
  disk_.PutFile("media/tex.bmp", "second version");
  ASSERT_TRUE(table_.AddFile(1, "media\\tex.bmp"));
  // a.txt moves up to index 0, so an index taken before a replacement may name another entry after
  // it.
  EXPECT_EQ(Names(1), (std::vector<std::string>{"a.txt", "media\\tex.bmp"}));
  EXPECT_EQ(Extracted(1, "MEDIA\\TEX.BMP", "media/tex.bmp"), "second version");
}

TEST_F(BlockCoreTest, AFailedAddLosesNothing) {
  disk_.PutFile("a.txt", "original");
  disk_.PutFile("locked.txt", "locked");
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  ASSERT_TRUE(table_.AddFile(1, "locked.txt"));
  // The entry exists and its source does not: had the addition dropped the old entry before
  // opening the source, the entry would be lost.
  disk_.RemoveFile("a.txt");
  EXPECT_FALSE(table_.AddFile(1, "a.txt")) << "missing now";
  {
    // Holds the file open for writing, which makes reading it fail. The inner scope closes it
    // again right after the refused addition.
    const auto writer = disk_.OpenFile("locked.txt", zip::Access::ExtractWrite, nullptr);
    ASSERT_TRUE(writer);
    EXPECT_FALSE(table_.AddFile(1, "locked.txt")) << "held open for writing";
  }
  // The order is unchanged too, so the failed additions did not move the old entries to the end.
  EXPECT_EQ(Names(1), (std::vector<std::string>{"a.txt", "locked.txt"}));
  table_.Close(1);
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  EXPECT_EQ(Extracted(1, "a.txt", "a.txt"), "original");
  EXPECT_EQ(Extracted(1, "locked.txt", "locked.txt"), "locked");
}

TEST_F(BlockCoreTest, RemovalMovesTheRestDownAndSurvivesReopening) {
  const std::string names[] = {"one.txt", "two.bin", "three.txt"};
  const std::string contents[] = {"first file", std::string(100000, '2'), "third"};
  for (int i = 0; i < 3; ++i) disk_.PutFile(names[i], contents[i]);
  // Removes the first, the middle and the last entry in turn: two entries move down, then one,
  // then none.
  for (int removed = 0; removed < 3; ++removed) {
    SCOPED_TRACE("removing entry " + std::to_string(removed));
    ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
    // Level 0 stores two.bin as its full 100,000 bytes, so in the middle round three.txt has to
    // move down by more than that.
    table_.Slot(1).compressionLevel = removed == 1 ? 0 : 6;
    for (const std::string& name : names) ASSERT_TRUE(table_.AddFile(1, name));
    ASSERT_TRUE(table_.RemoveEntry(1, names[removed]));
    EXPECT_FALSE(table_.RemoveEntry(1, names[removed])) << "no such entry any more";
    table_.Close(1);
    ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
    EXPECT_EQ(table_.EntryCount(1), 2u);
    for (int i = 0; i < 3; ++i) {
      // Extracted gives an empty string for the removed name; the other two must come out whole
      // from their new places.
      EXPECT_EQ(Extracted(1, names[i], names[i]), i == removed ? "" : contents[i]) << names[i];
    }
    table_.Close(1);
  }
}

TEST_F(BlockCoreTest, NamesThatWouldLeaveTheFolderLandInsideItOrAreRefused) {
  const char* const names[] = {"..\\x.txt",
                               "a/../../y.txt",
                               "\\\\server\\share\\z.txt",
                               "C:\\c.txt",
                               "CON",
                               "sub/NUL.txt",
                               "a.txt:stream",
                               "com1",
                               "ok/../../w.txt",
                               "...\\v.txt",
                               "\\\\?\\C:\\q.txt",
                               "good.txt"};
  std::vector<ziptest::RawEntry> entries;
  for (const char* name : names) entries.push_back({name, "data"});
  disk_.PutFile("hostile.zip", ziptest::BuildArchive(entries).bytes);
  ASSERT_EQ(table_.Open(2, "hostile.zip", ""), BlockFailure::kNone);
  // Opening refuses none of the names; they are all listed, and a refusal comes only at
  // extraction.
  ASSERT_EQ(table_.EntryCount(2), std::size(names));
  // Extracts by the name the table itself lists. Results are ignored here, because what counts is
  // which files turn up on the disk.
  for (size_t i = 0; i < std::size(names); ++i)
    table_.ExtractEntry(2, table_.EntryName(2, i), "dest/inner");
  // Names are made plain when they are read: drives, leading separators
  // and dot parts go and ".." is resolved, so these land inside; devices,
  // streams and characters no file name may hold are refused.
  std::vector<std::string> written;
  for (const auto& [path, node] : disk_.TakeSnapshot()) {
    // rfind with position 0 looks only at the start of the path, so this is a test for the prefix
    // "dest".
    if (path.rfind("dest", 0) == 0 && !node.isDirectory) written.push_back(path);
  }
  // Seven of the twelve names land below dest/inner: "a/../../y.txt" becomes y.txt and "...\v.txt"
  // becomes v.txt. The five refused ones leave no file.
  EXPECT_EQ(written,
            (std::vector<std::string>{"dest/inner/c.txt", "dest/inner/good.txt",
                                      "dest/inner/server/share/z.txt", "dest/inner/v.txt",
                                      "dest/inner/w.txt", "dest/inner/x.txt", "dest/inner/y.txt"}));
  // A second walk takes in folders as well. Besides dest, only the archive and the fixture's own
  // folder may exist.
  for (const auto& [path, node] : disk_.TakeSnapshot()) {
    EXPECT_TRUE(path == "hostile.zip" || path == "game" || path.rfind("dest", 0) == 0)
        << path << " was made";
  }
}

TEST_F(BlockCoreTest, ADamagedEntryNeverReplacesAGoodFile) {
  disk_.PutFile("a.txt", std::string(2000, 'a'));
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  // Stored rather than deflated, so that the text can be found in the file's bytes below.
  table_.Slot(1).compressionLevel = 0;
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  table_.Close(1);
  std::string bytes = disk_.Contents(kBlock);
  const size_t at = bytes.find(std::string(2000, 'a'));
  ASSERT_NE(at, std::string::npos);
  // One byte in the middle of the data changes, and no length or header does. The block still
  // opens, and the damage shows only when the entry is decoded and its checksum compared.
  bytes[at + 1000] = 'X';
  disk_.PutFile(kBlock, bytes);
  disk_.PutFile("out/a.txt", "the good copy");
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  EXPECT_FALSE(table_.ExtractEntry(1, "a.txt", "out"));
  EXPECT_EQ(disk_.Contents("out/a.txt"), "the good copy");
  EXPECT_FALSE(table_.ExtractEntry(1, "a.txt", "new"));
  // The extraction would have had to make this folder; a failed one must not leave it there.
  EXPECT_EQ(disk_.Find("new"), nullptr) << "a folder was left behind";
}

TEST_F(BlockCoreTest, TheEntryCommandsFindNothingOnASavedBlock) {
  disk_.PutFile("a.txt", "a");
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  table_.Save(1);
  // Also proves that the refused extraction did not make the folder "out".
  const zip::MemoryPlatform::Snapshot before = disk_.TakeSnapshot();
  EXPECT_FALSE(table_.AddFile(1, "a.txt"));
  EXPECT_FALSE(table_.RemoveEntry(1, "a.txt"));
  EXPECT_FALSE(table_.ExtractEntry(1, "a.txt", "out"));
  EXPECT_FALSE(table_.HasEntry(1, "a.txt"));
  EXPECT_EQ(table_.EntryCount(1), 0u);
  EXPECT_EQ(disk_.TakeSnapshot(), before);
}

// Every file and path operation of a replacing add, or of a removal, fails
// in turn: the command returns, the name index agrees with the directory,
// and a later save keeps every entry, old or new, whole.
TEST_F(BlockCoreTest, EachFaultOfAReplacementOrRemovalKeepsTheBlockWhole) {
  // The two versions differ in length and in their first words, so a mixture of both can match
  // neither.
  const std::string oldA = "the old a, " + std::string(3000, 'o');
  const std::string newA = "the new a, " + ziptest::NoiseBytes(70000, 7);
  const std::string c = ziptest::TextBytes(5000);
  for (const bool removing : {false, true}) {
    // Fails the first operation, then the second, and so on. The loop has no bound of its own: it
    // ends with the first n that the command does not reach, and that run doubles as the case
    // without a fault.
    for (uint64_t n = 1;; ++n) {
      SCOPED_TRACE((removing ? "removal, fault " : "replacement, fault ") + std::to_string(n));
      // A new disk for each n, because the fault before it may have left the block changed.
      zip::MemoryPlatform disk;
      disk.PutFolder("game");
      disk.PutFile("a.txt", oldA);
      disk.PutFile("c.txt", c);
      {
        // Two entries of one name, as earlier versions left them, with c.txt
        // between them: the one pass moves two stretches.
        zip::ZipArchive setup(disk);
        // Built with the archive class directly, since adding through the table would replace the
        // first a.txt rather than leave two.
        ASSERT_TRUE(setup.Create(kBlock));
        ASSERT_TRUE(setup.AddFile("a.txt", "a.txt", 9));
        ASSERT_TRUE(setup.AddFile("c.txt", "c.txt", 9));
        ASSERT_TRUE(setup.AddFile("a.txt", "a.txt", 0));
        ASSERT_TRUE(setup.Close());
      }
      disk.PutFile("a.txt", newA);
      ziptest::FaultInjectingPlatform faulty(disk);
      faulty.CountOpens(true);
      BlockTable table(faulty);
      ASSERT_EQ(table.Open(1, kBlock, ""), BlockFailure::kNone);
      // Armed after the open, so that the fault falls on the replacement or removal and not on
      // reading the block.
      faulty.FailAt(n);
      const bool done = removing ? table.RemoveEntry(1, "A.TXT") : table.AddFile(1, "a.txt");
      const bool fired = faulty.Fired();
      // Disarmed before the checks and the save, which have to work normally after the one
      // failure.
      faulty.FailAt(0);
      // When a fault did fire the command may still report success or failure, so its result is
      // checked only without one.
      if (!fired) {
        EXPECT_TRUE(done);
      }
      // Each name in the directory must be found by a look-up; an index left behind by a
      // half-finished move would miss one.
      for (const std::string& name : Names(table, 1)) EXPECT_TRUE(table.HasEntry(1, name)) << name;
      EXPECT_TRUE(table.HasEntry(1, "c.txt"));
      table.Close(1);
      // A number still in use after Close means that the save did not go through.
      ASSERT_FALSE(table.InUse(1)) << "the save after the fault failed";

      // Reads through the plain disk, without the fault layer, in a table that has seen nothing of
      // the failed command.
      BlockTable reader(disk);
      ASSERT_EQ(reader.Open(1, kBlock, ""), BlockFailure::kNone);
      const std::vector<std::string> names = Names(reader, 1);
      EXPECT_EQ(std::count(names.begin(), names.end(), "c.txt"), 1);
      // Without a fault: exactly the new a.txt, or none after a removal.
      // A failed replacement leaves old entries or the new one, never both;
      // a failed removal may still have taken some out. No entry is broken.
      const auto a = std::count(names.begin(), names.end(), "a.txt");
      if (!fired) {
        EXPECT_EQ(a, removing ? 0 : 1);
      } else {
        EXPECT_LE(a, 2);
      }
      ASSERT_TRUE(reader.ExtractEntry(1, "c.txt", "out"));
      EXPECT_EQ(disk.Contents("out/c.txt"), c);
      // Lets go of the block file, which the archive objects below need to open.
      blocktest::FreeAll(reader);
      // Goes by index, because two entries may share the name and a look-up would reach just the
      // newest.
      for (size_t i = 0; i < names.size(); ++i) {
        if (names[i] != "a.txt") continue;
        zip::ZipArchive check(disk);
        ASSERT_TRUE(check.Open(kBlock));
        ASSERT_TRUE(check.ExtractEntry(i, "out/a.txt"));
        const std::string got = disk.Contents("out/a.txt");
        EXPECT_TRUE(got == oldA || (!removing && got == newA)) << "entry " << i << " is broken";
        // A new copy must stand alone. Two old ones side by side are allowed after a fault, as
        // that is how the block began.
        if (got == newA) {
          EXPECT_EQ(a, 1) << "the new a.txt beside an old one";
        }
        check.Close();
      }
      if (!fired) break;
    }
  }
}

}  // namespace
