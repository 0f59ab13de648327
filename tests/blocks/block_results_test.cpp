// What each block command came to, the entries by index, adding under a
// chosen name, committing, and checking a block or a file before opening
// it, on the in-memory file system.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <string>
#include <vector>

#include "blocks/block_archive.h"
#include "blocks/block_result.h"
#include "blocks/block_table.h"
#include "platform/memory_platform.h"
#include "tests/blocks/crashing_platform.h"
#include "tests/blocks/table_helpers.h"
#include "tests/zip/archive_builder.h"
#include "zip/aes_crypto.h"

namespace {

using blocks::BlockFailure;
using blocks::BlockResult;
using blocks::BlockTable;

// Checks the reason that each block command leaves behind with its number, along with the commands
// that go by index, add under a chosen name, commit, or check without opening. A command runs,
// then the fixture reads the number's result code or its line of text, and often compares a
// snapshot of the disk to show that nothing was written. Results belong to a number and stay until
// its next command, so the order of calls matters throughout. The crash tests put a second
// platform over the same disk, cut it off midway, and let the fixture's own table open what is
// left.
constexpr char kBlock[] = "game/entries.pak";

// Sets up three sources: a text that deflates well, noise of a known length, and an empty folder.
// Tests pick among them according to whether they look at compression, exact sizes or folder
// entries.
class BlockResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_.PutFolder("game");
    // "alpha " is a marker that the damage test searches for. The time is packed the DOS way, with
    // years counted from 1980 and seconds in twos: 21, 7, 14 and 9, 30, 7 stand for 14 July 2001,
    // 09:30:14.
    disk_.PutFile("a.txt", "alpha " + ziptest::TextBytes(4000),
                  (21u << 25) | (7u << 21) | (14u << 16) | (9u << 11) | (30u << 5) | 7u);
    disk_.PutFile("b.bin", ziptest::NoiseBytes(3000, 4));
    disk_.PutFolder("media");
  }
  void TearDown() override { blocktest::FreeAll(table_); }

  // Reads the stored code without running a command, so asking does not alter the result.
  BlockResult Result(int32_t block) const { return table_.Slot(block).result; }
  std::string Line(int32_t block) const { return blocktest::ResultLineOf(table_, block); }
  std::vector<std::string> Names(int32_t block) const {
    return blocktest::EntryNames(table_, block);
  }

  zip::MemoryPlatform disk_;
  BlockTable table_{disk_};
};

TEST(BlockResultText, EveryReasonHasItsOwnTextAndTheLineNamesWhatItConcerns) {
  std::set<std::string> texts;
  // Walks the codes from 0 to kLastResult, so a reason added behind that constant would escape the
  // test.
  for (int32_t i = 0; i <= static_cast<int32_t>(blocks::kLastResult); ++i) {
    const std::string text = blocks::ResultText(static_cast<BlockResult>(i));
    // insert reports false for a text that is already in the set, which means two reasons read the
    // same.
    EXPECT_TRUE(texts.insert(text).second) << "reason " << i << " shares its text: " << text;
  }
  // With nothing to name, the line is the reason alone, without a colon.
  EXPECT_EQ(blocks::ResultLine(BlockResult::kDone, ""), "done");
  EXPECT_EQ(blocks::ResultLine(BlockResult::kNoSuchEntry, "hero.bmp"), "no such entry: hero.bmp");
}

// Each command's main failure sets the reason and names what it concerns;
// the next command that works sets "done" again.
TEST_F(BlockResultsTest, EachFailureSetsItsReasonAndTheNextSuccessClearsIt) {
  disk_.PutFile("game/text.pak", "plain text, no archive");
  disk_.PutFile("locked.txt", "locked");
  // Stays open to the end of the test, because the locked case below needs the file held when it
  // runs.
  const auto locker = disk_.OpenFile("locked.txt", zip::Access::ExtractWrite, nullptr);
  ASSERT_TRUE(locker);
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  // The entry that the successful look-up after each case finds.
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  const struct {
    const char* what;
    // The number whose result is read. The failing opens and creates use number 2, which shows
    // that results are kept per number: number 1 reads "done" while number 2 still has its
    // failure.
    int32_t block;
    std::function<void()> run;
    BlockResult result;
    std::string line;
  } cases[] = {
      {"add, missing", 1, [&] { table_.AddFile(1, "gone.txt"); }, BlockResult::kSourceMissing,
       "no such file: gone.txt"},
      {"add, locked", 1, [&] { table_.AddFile(1, "locked.txt"); }, BlockResult::kSourceUnreadable,
       "the file is locked or cannot be read: locked.txt"},
      {"add folder, missing", 1, [&] { table_.AddFolder(1, "gone"); }, BlockResult::kSourceMissing,
       "no such file: gone"},
      {"add folder, a file", 1, [&] { table_.AddFolder(1, "a.txt"); }, BlockResult::kNotAFolder,
       "not a folder: a.txt"},
      {"add, the drive alone", 1, [&] { table_.AddFile(1, "C:\\"); }, BlockResult::kNameRefused,
       "the name is refused: C:\\"},
      {"remove, no such entry", 1, [&] { table_.RemoveEntry(1, "zzz"); }, BlockResult::kNoSuchEntry,
       "no such entry: zzz"},
      {"extract, no such entry", 1, [&] { table_.ExtractEntry(1, "zzz", "out"); },
       BlockResult::kNoSuchEntry, "no such entry: zzz"},
      {"look-up, no such entry", 1, [&] { table_.HasEntry(1, "zzz"); }, BlockResult::kNoSuchEntry,
       "no such entry: zzz"},
      {"open, missing", 2, [&] { table_.Open(2, "game/none.pak", ""); }, BlockResult::kFileMissing,
       "no such block file: game/none.pak"},
      {"open, not an archive", 2, [&] { table_.Open(2, "game/text.pak", ""); },
       BlockResult::kNotAnArchive, "not a ZIP archive: game/text.pak"},
      {"open, held by number 1", 2, [&] { table_.Open(2, kBlock, ""); }, BlockResult::kFileRefused,
       "the block file cannot be opened: game/entries.pak"},
      {"create, in a missing folder", 2, [&] { table_.Create(2, "nowhere/x.pak"); },
       BlockResult::kFileRefused, "the block file cannot be opened: nowhere/x.pak"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases for number 2 follow one another without a Close, so a number whose open failed can
    // be opened again at once.
    c.run();
    EXPECT_EQ(Result(c.block), c.result);
    EXPECT_EQ(Line(c.block), c.line);
    // A look-up is a command as well: finding the entry sets "done", which clears a failure left
    // on number 1.
    ASSERT_TRUE(table_.HasEntry(1, "a.txt"));
    EXPECT_EQ(Line(1), "done");
  }
}

TEST_F(BlockResultsTest, ASavedBlockFindsNothingAndSaysSo) {
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  table_.Save(1);
  // The save itself succeeded; the saved reason appears only when a later command wants entries.
  EXPECT_EQ(Result(1), BlockResult::kDone);
  const zip::MemoryPlatform::Snapshot before = disk_.TakeSnapshot();
  bool isFolder = false;
  const std::function<void()> commands[] = {
      [&] { table_.AddFile(1, "a.txt"); },
      [&] { table_.AddFileAs(1, "a.txt", "x.txt"); },
      [&] { table_.AddFolder(1, "media"); },
      [&] { table_.RemoveEntry(1, "a.txt"); },
      [&] { table_.ExtractEntry(1, "a.txt", "out"); },
      [&] { table_.ExtractAll(1, "out"); },
      [&] { table_.FindEntry(1, "a.txt"); },
      [&] { EXPECT_EQ(table_.Entry(1, 0, &isFolder), nullptr); },
      [&] { table_.Commit(1); },
      [&] { EXPECT_FALSE(table_.Check(1)); },
      [&] { EXPECT_EQ(table_.Count(1), 0u); },
  };
  for (size_t i = 0; i < std::size(commands); ++i) {
    SCOPED_TRACE("command " + std::to_string(i));
    // Set back first, or the saved reason left by the command before would pass for this one's.
    table_.SetResult(1, BlockResult::kDone, "");
    commands[i]();
    EXPECT_EQ(Result(1), BlockResult::kSaved);
  }
  // The refused extractions made no folder, and the refused commit wrote nothing.
  EXPECT_EQ(disk_.TakeSnapshot(), before);
}

TEST_F(BlockResultsTest, EntriesByIndexGiveTheirRecords) {
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  ASSERT_TRUE(table_.AddFile(1, "media"));
  // The key applies to entries added from here on, so a.txt stays unencrypted and b.bin does not.
  table_.SetKey(1, "k3y");
  table_.Slot(1).compressionLevel = 0;
  ASSERT_TRUE(table_.AddFile(1, "b.bin"));
  // Starts as the opposite of the expected answer, so the check below proves that Entry wrote it.
  bool isFolder = true;
  const zip::CentralRecord* a = table_.Entry(1, 0, &isFolder);
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(isFolder);
  EXPECT_EQ(a->uncompressedSize, disk_.Contents("a.txt").size());
  EXPECT_LT(a->compressedSize, a->uncompressedSize) << "text deflates";
  EXPECT_EQ(a->flags & zip::kFlagEncrypted, 0);
  // The upper half of the packed time set up for a.txt: shifts of 25, 21 and 16 become 9, 5 and 0.
  // The lower half is the time on the next line.
  EXPECT_EQ(a->modDate, (21u << 9) | (7u << 5) | 14u);
  EXPECT_EQ(a->modTime, (9u << 11) | (30u << 5) | 7u);
  const zip::CentralRecord* media = table_.Entry(1, 1, &isFolder);
  ASSERT_NE(media, nullptr);
  EXPECT_TRUE(isFolder);
  const zip::CentralRecord* b = table_.Entry(1, 2, &isFolder);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->flags & zip::kFlagEncrypted, 0);
  // Level 0 keeps the 3,000 bytes at their length, and traditional ZIP encryption puts a header of
  // 12 bytes before them, giving 3,012.
  EXPECT_EQ(b->compressedSize, 3000u + 12u) << "stored, behind the key's header";
  // Just below the range, just past its end at 3, and far beyond it. The index itself is what the
  // line then names.
  for (const int32_t index : {-1, 3, 1 << 30}) {
    EXPECT_EQ(table_.Entry(1, index, &isFolder), nullptr) << index;
    EXPECT_EQ(Line(1), "no such entry: " + std::to_string(index));
  }
  EXPECT_EQ(table_.FindEntry(1, "MEDIA\\"), 1);
  // For a look-up that gives an index, -1 means not found, as 0 is a valid entry.
  EXPECT_EQ(table_.FindEntry(1, "none"), -1);
}

// A chosen name loses its leading and repeated separators as a path does,
// and must be a plain name below any folder: what is stored is found and
// extracted under the very name given. A name that would come to something
// else than it says (a dot part, a part ending in "." or " ", a file under
// a folder's name) is refused.
TEST_F(BlockResultsTest, AChosenNameMustBeAPlainNameBelowAFolder) {
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFileAs(1, "a.txt", "\\saves\\slot1.sav"));
  ASSERT_TRUE(table_.AddFileAs(1, "a.txt", "saves//slot1.sav")) << "replaces the first";
  ASSERT_TRUE(table_.AddFileAs(1, "b.bin", "\\SAVES/SLOT1.SAV")) << "replaces the second";
  // One entry is left after three additions, spelled as the last one gave it: case is ignored in
  // matching but kept in storing.
  EXPECT_EQ(Names(1), (std::vector<std::string>{"SAVES\\SLOT1.SAV"}));
  // AddFile would resolve some of these, as it does the dot parts of a path. Here the name is what
  // the program chose, so "a\..\b.sav" is refused rather than quietly stored as b.sav.
  const char* const hostile[] = {"",
                                 "\\",
                                 "..\\evil.txt",
                                 "a\\..\\..\\evil.txt",
                                 "a\\..\\b.sav",
                                 ".\\c.sav",
                                 "CON",
                                 "saves\\nul.txt",
                                 "C:\\saves\\x.sav",
                                 "a:b",
                                 "x.sav:stream",
                                 "\\\\?\\C:\\y",
                                 "sub\\*.txt",
                                 "notes\\",
                                 "notes/",
                                 "trailing.",
                                 "trailing ",
                                 "dir.\\x.txt",
                                 "dir \\x.txt",
                                 "a\\.\\b.txt",
                                 "...",
                                 "\\\\"};
  for (const char* name : hostile) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(table_.AddFileAs(1, "a.txt", name));
    EXPECT_EQ(Result(1), BlockResult::kNameRefused);
    // The line repeats the name exactly as given, not a tidied form of it.
    EXPECT_EQ(Line(1), blocks::ResultLine(BlockResult::kNameRefused, name));
  }
  // The refusals came before any change: the entry added earlier is still there, and still alone.
  EXPECT_EQ(Names(1), (std::vector<std::string>{"SAVES\\SLOT1.SAV"}));
  EXPECT_FALSE(table_.AddFileAs(1, "gone.txt", "fine.txt"));
  // The chosen name was acceptable, so the reason names the source path instead.
  EXPECT_EQ(Line(1), "no such file: gone.txt");
  table_.Close(1);
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  EXPECT_EQ(Names(1), (std::vector<std::string>{"SAVES\\SLOT1.SAV"}));
  ASSERT_TRUE(table_.ExtractEntry(1, "saves\\slot1.sav", "out"));
  // The file is written under the stored spelling, not the one asked for, and holds b.bin, the
  // last of the three sources.
  EXPECT_EQ(disk_.Contents("out/SAVES/SLOT1.SAV"), disk_.Contents("b.bin"));
}

// A commit keeps the block open, and later changes still save or drop.
TEST_F(BlockResultsTest, ACommitKeepsTheBlockOpenForMoreChanges) {
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  // Counted before the commit, since creating and adding may have flushed already.
  const uint64_t flushes = disk_.Flushes();
  ASSERT_TRUE(table_.Commit(1));
  EXPECT_GT(disk_.Flushes(), flushes) << "a commit is flushed";
  // The state that dropping the later changes has to bring back, byte for byte.
  const std::string committed = disk_.Contents(kBlock);
  // The journal serves to undo unfinished changes. After a commit there are none, and one left
  // behind could undo committed work at the next open.
  EXPECT_EQ(disk_.Find(std::string(kBlock) + "-journal"), nullptr);
  ASSERT_TRUE(table_.Commit(1)) << "nothing new: nothing written";
  EXPECT_EQ(disk_.Contents(kBlock), committed);
  ASSERT_TRUE(table_.AddFile(1, "b.bin"));
  ASSERT_TRUE(table_.RemoveEntry(1, "a.txt"));
  // Drops one addition and one removal together, back to the commit and not to the empty block
  // that Create made.
  table_.FreeWithoutSaving(1);
  EXPECT_EQ(disk_.Contents(kBlock), committed) << "dropped back to the commit";

  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "b.bin"));
  ASSERT_TRUE(table_.Commit(1));
  // A change after the commit, kept this time: the Close saves it on top, so of a.txt and b.bin
  // only b.bin remains.
  ASSERT_TRUE(table_.RemoveEntry(1, "a.txt"));
  table_.Close(1);
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  EXPECT_EQ(Names(1), (std::vector<std::string>{"b.bin"}));
  EXPECT_TRUE(table_.Check(1));
}

TEST_F(BlockResultsTest, APowerLossAfterACommitKeepsWhatItCommitted) {
  {
    // A platform and table of their own, in a scope that ends before the fixture's table opens the
    // same file.
    blocktest::CrashingPlatform crashing(disk_, 0);
    BlockTable table(crashing);
    ASSERT_EQ(table.Create(1, kBlock), BlockFailure::kNone);
    ASSERT_TRUE(table.AddFile(1, "a.txt"));
    ASSERT_TRUE(table.Commit(1));
    // Two changes that no commit covers; neither may show after the restart.
    ASSERT_TRUE(table.AddFile(1, "b.bin"));
    ASSERT_TRUE(table.RemoveEntry(1, "a.txt"));
    disk_.PowerLoss();
    // From here on the table cannot reach the disk, so freeing the block below cannot roll its
    // changes back as it normally would.
    crashing.Crash();
    table.FreeWithoutSaving(1);
  }
  // This open has to restore the committed state from what the power loss left on the disk.
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  EXPECT_EQ(Names(1), (std::vector<std::string>{"a.txt"}));
  EXPECT_TRUE(table_.Check(1));
}

// The cipher belongs to the number, as the level does: CREATE sets it back to
// the traditional one, OPEN keeps it; entries read with whichever they have.
TEST_F(BlockResultsTest, TheCipherStaysWithTheNumberAcrossOpenAndCreateResetsIt) {
  // Reads the method from the central record without a null check, so the index must exist. AES
  // entries carry a method code of their own there, while traditional encryption leaves the
  // compression method visible, so the code tells the two ciphers apart.
  auto method = [&](int32_t index) {
    bool isFolder = false;
    return table_.Entry(1, index, &isFolder)->method;
  };
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  table_.SetKey(1, "k3y");
  table_.SetCipher(1, zip::Cipher::kAes256);
  EXPECT_EQ(Result(1), BlockResult::kDone);
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  EXPECT_EQ(method(0), zip::kMethodAes);
  table_.Close(1);
  ASSERT_EQ(table_.Open(1, kBlock, "k3y"), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "b.bin"));
  // No SetCipher since the open: the number kept its cipher when the block was closed and opened
  // again.
  EXPECT_EQ(method(1), zip::kMethodAes);
  table_.SetCipher(1, zip::Cipher::kTraditional);
  ASSERT_TRUE(table_.AddFile(1, "media"));  // a folder: never encrypted
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));  // replaced, now traditional
  // Replacing a.txt moved it to the end: b.bin is 0, media 1 and a.txt 2.
  EXPECT_EQ(method(2), zip::kMethodDeflate);
  // The block now holds an AES entry, a folder and a traditional entry, and one key reads them
  // together.
  EXPECT_TRUE(table_.Check(1));
  // Set to AES right before Create, so the deflate method below can come only from Create's reset.
  table_.SetCipher(1, zip::Cipher::kAes256);
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  table_.SetKey(1, "k3y");
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  EXPECT_EQ(method(0), zip::kMethodDeflate);
}

TEST_F(BlockResultsTest, ACheckDecodesEveryEntryAndNamesTheFirstBadOne) {
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  // Stored, so that the marker can be found in the file's bytes later.
  table_.Slot(1).compressionLevel = 0;
  ASSERT_TRUE(table_.AddFile(1, "media"));
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  // Set after a.txt went in, so b.bin alone needs the key.
  table_.SetKey(1, "k3y");
  ASSERT_TRUE(table_.AddFile(1, "b.bin"));
  EXPECT_TRUE(table_.Check(1));
  EXPECT_EQ(Line(1), "done");
  table_.SetKey(1, "wrong");
  EXPECT_FALSE(table_.Check(1));
  // The wrong key does not matter to the folder or to a.txt, so the check gets past both and names
  // the third entry.
  EXPECT_EQ(Line(1), "wrong key or no key: b.bin");
  table_.SetKey(1, "k3y");
  table_.Close(1);

  std::string bytes = disk_.Contents(kBlock);
  const size_t at = bytes.find("alpha ");
  ASSERT_NE(at, std::string::npos);
  // Flips one bit 100 bytes into the stored text. Every length stays right, so the open succeeds
  // and decoding has to find the damage.
  bytes[at + 100] ^= 1;
  disk_.PutFile(kBlock, bytes);
  // Opened with the right key, so that damage is the one thing that can fail the check.
  ASSERT_EQ(table_.Open(1, kBlock, "k3y"), BlockFailure::kNone);
  const zip::MemoryPlatform::Snapshot before = disk_.TakeSnapshot();
  EXPECT_FALSE(table_.Check(1));
  EXPECT_EQ(Line(1), "the entry is damaged: a.txt");
  EXPECT_EQ(disk_.TakeSnapshot(), before) << "a check writes nothing";
}

TEST_F(BlockResultsTest, ABlockFileIsCheckedAsOpenWouldFindItWithoutAWrite) {
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  table_.Close(1);
  disk_.PutFile("game/text.pak", "plain text, no archive");
  // A ZIP archive's directory stands at its end, so the first 100 bytes alone have none and cannot
  // be opened.
  disk_.PutFile("game/cut.pak", disk_.Contents(kBlock).substr(0, 100));
  ziptest::RawEntry bzip2{"packed.bin", "not really bzip2"};
  // Method 12 is bzip2 in the ZIP format. Opening reads the directory and decodes no entry, so the
  // file still counts as a block.
  bzip2.method = 12;
  disk_.PutFile("game/bzip2.zip", ziptest::BuildArchive({bzip2}).bytes);
  const struct {
    const char* file;
    BlockResult result;
  } cases[] = {
      {kBlock, BlockResult::kDone},
      {"game/bzip2.zip", BlockResult::kDone},  // opens; only its entry cannot be read
      {"game/none.pak", BlockResult::kFileMissing},
      {"none.pak", BlockResult::kFileMissing},
      {"nowhere/none.pak", BlockResult::kFolderMissing},
      {"game/nowhere/deep/none.pak", BlockResult::kFolderMissing},
      {"game/text.pak/none.pak", BlockResult::kFolderMissing},  // a file, not a folder
      {"game/text.pak", BlockResult::kNotAnArchive},
      {"game/cut.pak", BlockResult::kNotAnArchive},
      {"game", BlockResult::kFileRefused},
  };
  // Taken after the sample files are in place and compared at the very end, so it covers the
  // checks and the open below.
  const zip::MemoryPlatform::Snapshot before = disk_.TakeSnapshot();
  for (const auto& c : cases) {
    EXPECT_EQ(table_.CheckFile(c.file), c.result) << c.file;
  }
  EXPECT_EQ(table_.CheckFile(std::string(255, 'n')), BlockResult::kFileRefused) << "too long";
  // Holding the file with this table's own number is enough to refuse the check, just as a second
  // open would be refused.
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  EXPECT_EQ(table_.CheckFile(kBlock), BlockResult::kFileRefused) << "held by number 1";
  EXPECT_EQ(disk_.TakeSnapshot(), before);
}

// A crash left a journal: OPEN would play it back and open, so the check
// says 0, and leaves the journal for that OPEN; a journal of another file
// refuses.
TEST_F(BlockResultsTest, ACheckOnlyLooksAtAJournalBesideTheFile) {
  ASSERT_EQ(table_.Create(1, kBlock), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "a.txt"));
  table_.Close(1);
  const std::string saved = disk_.Contents(kBlock);
  // The journal lies beside the block under the block's own path with this ending.
  const std::string journal = std::string(kBlock) + "-journal";
  {
    blocktest::CrashingPlatform crashing(disk_, 0);
    BlockTable crashed(crashing);
    ASSERT_EQ(crashed.Open(1, kBlock, ""), BlockFailure::kNone);
    // A change is needed before the crash: the journal records how to undo it.
    ASSERT_TRUE(crashed.RemoveEntry(1, "a.txt"));
    crashing.Crash();  // nothing rolls back
    crashed.FreeWithoutSaving(1);
  }
  // Without a journal on the disk the checks below would pass and show nothing.
  ASSERT_NE(disk_.Find(journal), nullptr);
  const zip::MemoryPlatform::Snapshot before = disk_.TakeSnapshot();
  EXPECT_EQ(table_.CheckFile(kBlock), BlockResult::kDone);
  EXPECT_EQ(disk_.TakeSnapshot(), before);

  // Beside a file shorter than the block it was made for, a journal
  // refuses; beside another complete block it would be set aside, and the
  // block opens as it is. The check moves nothing.
  disk_.PutFile("game/other.pak", ziptest::TextBytes(100));
  // A journal made for kBlock, placed beside a file of 100 bytes that it does not belong to.
  disk_.PutFile("game/other.pak-journal", disk_.Contents(journal));
  EXPECT_EQ(table_.CheckFile("game/other.pak"), BlockResult::kJournalUnusable);
  // An empty archive: the end record alone.
  disk_.PutFile("game/other.pak", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  // The foreign journal is still there; replacing other.pak with a complete archive of 22 bytes is
  // what changes the answer.
  const zip::MemoryPlatform::Snapshot withOther = disk_.TakeSnapshot();
  EXPECT_EQ(table_.CheckFile("game/other.pak"), BlockResult::kDone);
  EXPECT_EQ(disk_.TakeSnapshot(), withOther);
  // The real open now plays back the journal that the check left alone, and the entry removed
  // before the crash is there again.
  ASSERT_EQ(table_.Open(1, kBlock, ""), BlockFailure::kNone);
  EXPECT_EQ(Names(1), (std::vector<std::string>{"a.txt"}));
}

}  // namespace
