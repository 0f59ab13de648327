// The journal beside a block on the real file system, where the in-memory
// one cannot stand in: a block path that nearly fills MAX_PATH (its journal
// passes it), and a journal another program holds open for reading.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/win32_handles.h"
#include "tests/support/block_fixture.h"
#include "tests/support/held_file.h"
#include "tests/support/unix_tools.h"

namespace {

using standin::Value;
using testing_support::BlockTest;
using testing_support::FileBytes;
using testing_support::HeldFile;
using testing_support::RunShell;
using testing_support::ShellQuote;
using testing_support::UnixPath;

class JournalFilesTest : public BlockTest {
 protected:
  int CheckFile(const std::string& file) {
    return CallInt("CHECK FILE BLOCK FILE", {Value::Str(file)});
  }
  // slot.pak saved with a.txt (30,000 bytes) and b.txt (20,000); its path.
  std::string SavedTwoEntryBlock() {
    MakeFile("a.txt", std::string(30000, 'a'));
    MakeFile("b.txt", std::string(20000, 'b'));
    std::string block = Path("slot.pak");
    Create(1, block);
    Add(1, "a.txt");
    Add(1, "b.txt");
    Close(1);
    return block;
  }
};

// A block whose full path has 255 characters (named relative to the
// current directory, as a slot holds at most 254): the journal's path is
// longer than the ANSI calls take, and every change still goes through it.
TEST_F(JournalFilesTest, ABlockPathOf255CharactersTakesEntries) {
  MakeFile("a.txt", std::string(5000, 'a'));
  MakeFile("b.txt", "b");
  const std::string relative = "long\\" + std::string(120, 'f');
  CreateDirectoryA(Path("long").c_str(), nullptr);
  ASSERT_TRUE(CreateDirectoryA(Path(relative).c_str(), nullptr));
  const size_t nameLength = 255 - Path(relative).size() - 1;
  const std::string block = relative + "\\" + std::string(nameLength - 4, 'n') + ".pak";
  char full[MAX_PATH + 20];
  ASSERT_EQ(GetFullPathNameA(block.c_str(), sizeof full, full, nullptr), 255u);
  Create(1, block);
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  Add(1, "a.txt");
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  Add(1, "b.txt");
  Close(1);
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  Open(block, 1, "");
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  Remove(1, "a.txt");
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  Add(1, "a.txt");
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  Close(1);
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  Open(block, 2, "");
  EXPECT_EQ(Count(2), 2);
  Close(2);
  EXPECT_TRUE(ErrorCodes().empty());
  EXPECT_EQ(GetFileAttributesA((block + "-journal").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the journal outlived the save";
}

// A live journal that a backup tool holds open, sharing it for reading
// only: OPEN refuses with 133 and says why, the check says the same, and
// nothing changes; once the tool lets go, OPEN plays the journal back.
TEST_F(JournalFilesTest, AJournalHeldByAReaderRefusesTheOpenUntilItIsLetGo) {
  const std::string block = SavedTwoEntryBlock();
  const std::string saved = FileBytes(block);
  // A crash's state: the journal live beside a half-changed copy.
  Open(block, 1, "");
  Remove(1, "a.txt");
  const std::string copy = Path("copy.pak");
  ASSERT_TRUE(CopyFileA(block.c_str(), copy.c_str(), FALSE));
  ASSERT_TRUE(CopyFileA((block + "-journal").c_str(), (copy + "-journal").c_str(), FALSE));
  Close(1);
  const std::string changed = FileBytes(copy);
  const std::string journal = FileBytes(copy + "-journal");
  {
    HeldFile reader(copy + "-journal", "reader-only");
    ASSERT_TRUE(reader.holding());
    EXPECT_EQ(CheckFile(copy), 24);
    Open(copy, 2);
    EXPECT_EQ(ErrorCodes(), std::vector<int>{133});
    EXPECT_EQ(Result(2), 24);
    EXPECT_NE(ResultText(2).find(copy + "-journal"), std::string::npos) << ResultText(2);
    EXPECT_EQ(FileBytes(copy), changed);
    EXPECT_EQ(FileBytes(copy + "-journal"), journal);
  }
  ClearErrors();
  EXPECT_EQ(CheckFile(copy), 0);
  Open(copy, 2, "");
  EXPECT_TRUE(ErrorCodes().empty());
  EXPECT_EQ(Count(2), 2);
  Close(2);
  EXPECT_EQ(FileBytes(copy), saved);
}

// A reader that holds the journal (sharing its deletion, as a block open
// to read only does) while the writer commits never keeps the writer's
// next change from making its journal at the same name, and nothing of the
// old journal stays once the reader lets go.
TEST_F(JournalFilesTest, AJournalAReaderStillHoldsNeverStopsTheWritersNextChange) {
  const std::string block = SavedTwoEntryBlock();
  Open(block, 1, "");
  Remove(1, "a.txt");
  const std::string journal = block + "-journal";
  win32::OwnedHandle reader(CreateFileA(journal.c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(reader);
  Call("COMMIT FILE BLOCK", {standin::Value::Int(1)});
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  Remove(1, "b.txt");
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  EXPECT_TRUE(testing_support::FileExists(journal));
  Close(1);
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  reader.reset();
  WIN32_FIND_DATAA found;
  const HANDLE search = FindFirstFileA((block + "-*").c_str(), &found);
  EXPECT_EQ(search, INVALID_HANDLE_VALUE) << "left beside the block: " << found.cFileName;
  if (search != INVALID_HANDLE_VALUE) FindClose(search);
  Open(block, 1, "");
  EXPECT_EQ(Count(1), 0);
  Close(1);
}

// A block opened through a symbolic link has its journal beside the file
// the link leads to, so that the link's name and the file's own share one
// journal: a change saved through one is never dropped by the other's.
TEST_F(JournalFilesTest, ABlockReachedThroughALinkHasOneJournal) {
  MakeFile("a.txt", std::string(30000, 'a'));
  MakeFile("b.txt", "b");
  const std::string block = Path("slot.pak");
  const std::string link = Path("link.pak");
  Create(1, block);
  Add(1, "a.txt");
  Close(1);
  std::string out;
  ASSERT_EQ(
      RunShell("ln -s " + ShellQuote(UnixPath(block)) + " " + ShellQuote(UnixPath(link)), &out), 0)
      << out;
  Open(link, 1, "");
  Remove(1, "a.txt");
  EXPECT_EQ(Result(1), 0) << ResultText(1);
  EXPECT_NE(GetFileAttributesA((block + "-journal").c_str()), INVALID_FILE_ATTRIBUTES)
      << "the journal is not beside the file itself";
  EXPECT_EQ(GetFileAttributesA((link + "-journal").c_str()), INVALID_FILE_ATTRIBUTES);
  Add(1, "b.txt");
  Close(1);
  Open(block, 2, "");
  EXPECT_EQ(Count(2), 1);
  EXPECT_EQ(Exists(2, "b.txt"), 1);
  Close(2);
  EXPECT_TRUE(ErrorCodes().empty());
  // The scratch folder's clean-up cannot delete a link once its target is
  // gone: the link goes first.
  EXPECT_EQ(RunShell("rm -f " + ShellQuote(UnixPath(link)), &out), 0) << out;
}

}  // namespace
