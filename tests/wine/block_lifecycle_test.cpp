// Block numbers through their three states (empty, open, saved): what each
// command does in each, the guards, and the block file left on disk.

#include <windows.h>

#include <cstdio>

#include "tests/support/block_fixture.h"
#include "tests/support/unix_tools.h"

namespace {

using standin::SystemWatch;
using standin::Value;
using testing_support::BlockTest;
using testing_support::FileBytes;
using testing_support::FileExists;
using testing_support::InspectZipFile;

// Drives the block commands by keyword and compares the values they give, the runtime error codes
// they raise and the bytes of the block file on disk. Most tests bring a number into use with
// create or open, change it, then save or close it, checking its state between steps. Others hand
// over a file or path that must be refused and check that the number still counts as in use. Error
// codes are cleared before a step whenever earlier ones could mix into an exact comparison. The
// constant is a zip with no entries: a 4-byte end signature and 18 zero bytes, 22 in all.
const std::string kEmptyArchive = std::string("PK\x05\x06", 4) + std::string(18, '\0');

class BlockLifecycleTest : public BlockTest {};

// Run as root under Wine, the read-only attribute does not keep writers out.
bool WritableDespiteReadOnly(const std::string& file) {
  // Opening with OPEN_EXISTING and closing again writes nothing, so the probe leaves the file as
  // it was. Any failure counts as not writable, including another handle that already has write
  // access, so the block using the file must be closed first.
  HANDLE h =
      CreateFileA(file.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  CloseHandle(h);
  return true;
}

TEST_F(BlockLifecycleTest, EveryBlockCommandChecksTheNumberFirst) {
  // The block number in each row is only a placeholder that the loop overwrites before calling. A
  // keyword stands in several rows when it takes different argument lists, because the command is
  // chosen by keyword and arguments together.
  const struct {
    const char* keyword;
    std::vector<Value> args;
    bool needsBlock;      // error 11 on an empty number
    int32_t onError = 0;  // what a function gives after the error
  } commands[] = {
      {"CREATE FILE BLOCK", {Value::Int(0), Value::Str("x.pak")}, false},
      {"OPEN FILE BLOCK", {Value::Str("missing.pak"), Value::Int(0)}, false},
      {"OPEN FILE BLOCK", {Value::Str("missing.pak"), Value::Int(0), Value::Str("k")}, false},
      {"SAVE FILE BLOCK", {Value::Int(0)}, true},
      {"CLOSE FILE BLOCK", {Value::Int(0)}, false},
      {"DELETE FILE BLOCK", {Value::Int(0)}, true},
      {"SET FILE BLOCK KEY", {Value::Int(0), Value::Str("k")}, true},
      {"SET FILE BLOCK COMPRESSION", {Value::Int(0), Value::Int(3)}, true},
      {"GET FILE BLOCK EXISTS", {Value::Int(0)}, false},
      {"GET FILE BLOCK SIZE", {Value::Int(0)}, true},
      {"GET FILE BLOCK COUNT", {Value::Int(0)}, true},
      {"GET FILE BLOCK KEY", {Value::Int(0)}, true},
      {"GET FILE BLOCK COMPRESSION", {Value::Int(0)}, true},
      {"ADD FILE TO BLOCK", {Value::Int(0), Value::Str("a.txt")}, true},
      {"REMOVE FILE FROM BLOCK", {Value::Int(0), Value::Str("a.txt")}, true},
      {"EXTRACT FILE FROM BLOCK", {Value::Int(0), Value::Str("a.txt"), Value::Str("out")}, true},
      {"GET FILE BLOCK DATA EXISTS", {Value::Int(0), Value::Str("a.txt")}, true},
      {"PERFORM CHECKLIST FOR FILE BLOCK DATA", {Value::Int(0)}, true},
      {"GET FILE BLOCK ENTRY NAME$", {Value::Int(0), Value::Int(0)}, true},
      {"GET FILE BLOCK ENTRY SIZE", {Value::Int(0), Value::Int(0)}, true},
      {"GET FILE BLOCK ENTRY PACKED SIZE", {Value::Int(0), Value::Int(0)}, true},
      {"GET FILE BLOCK ENTRY FOLDER", {Value::Int(0), Value::Int(0)}, true},
      {"GET FILE BLOCK ENTRY KEYED", {Value::Int(0), Value::Int(0)}, true},
      {"GET FILE BLOCK ENTRY TIME$", {Value::Int(0), Value::Int(0)}, true},
      // The index gives -1, its answer when no entry has the name.
      {"GET FILE BLOCK ENTRY INDEX", {Value::Int(0), Value::Str("a.txt")}, true, -1},
      {"ADD FILE TO BLOCK", {Value::Int(0), Value::Str("a.txt"), Value::Str("b.txt")}, true},
      {"ADD FOLDER TO BLOCK", {Value::Int(0), Value::Str("media")}, true},
      {"EXTRACT ALL FROM BLOCK", {Value::Int(0), Value::Str("out")}, true},
      {"COMMIT FILE BLOCK", {Value::Int(0)}, true},
      {"CHECK FILE BLOCK", {Value::Int(0)}, true},
      {"SET FILE BLOCK CIPHER", {Value::Int(0), Value::Int(2)}, true},
      {"ADD STRING TO BLOCK", {Value::Int(0), Value::Str("text"), Value::Str("a.sav")}, true},
      {"GET FILE BLOCK STRING$", {Value::Int(0), Value::Str("a.sav")}, true},
      {"ADD FOLDER TO BLOCK", {Value::Int(0), Value::Str("media"), Value::Int(1)}, true},
      {"SET FILE BLOCK ENTRY COMMENT", {Value::Int(0), Value::Str("a.sav"), Value::Str("c")}, true},
      {"GET FILE BLOCK ENTRY COMMENT$", {Value::Int(0), Value::Str("a.sav")}, true},
      {"SET FILE BLOCK COMMENT", {Value::Int(0), Value::Str("c")}, true},
      {"GET FILE BLOCK COMMENT$", {Value::Int(0)}, true},
      {"REMOVE FOLDER FROM BLOCK", {Value::Int(0), Value::Str("media")}, true},
  };
  for (const auto& command : commands) {
    // Chosen once per row: the numbers put in later are integers too, so the same command still
    // fits. The assertion stops the test before a null row is dereferenced.
    const standin::CommandRow* row = plugin().Choose(command.keyword, command.args);
    ASSERT_NE(row, nullptr) << command.keyword;
    // OPEN FILE BLOCK takes the file name first, so its number is argument 1; in the other rows it
    // is argument 0.
    const size_t blockArgument = std::string(command.keyword) == "OPEN FILE BLOCK" ? 1 : 0;
    // 255 is a usable number in the tests below, so 256 is the first one above the range, and -1
    // covers the negative side.
    for (int32_t number : {256, -1}) {
      SCOPED_TRACE(std::string(command.keyword) + " " + std::to_string(number));
      std::vector<Value> args = command.args;
      args[blockArgument] = Value::Int(number);
      ClearErrors();
      EXPECT_EQ(plugin().Call(*row, args).integer, command.onError);
      EXPECT_EQ(ErrorCodes(), std::vector<int>{7});
      // Exactly 1 is expected on each pass, so quit requests must not add up from one command to
      // the next.
      EXPECT_EQ(SystemWatch::quitRequests(), 1);
    }
    // The rows left out here are create, open, close and the exists query, which have to accept an
    // empty number. Number 200 stays empty throughout, since the create and open rows are only
    // called with numbers out of range.
    if (command.needsBlock) {
      SCOPED_TRACE(std::string(command.keyword) + " on an empty number");
      ClearErrors();
      std::vector<Value> args = command.args;
      args[blockArgument] = Value::Int(200);
      EXPECT_EQ(plugin().Call(*row, args).integer, command.onError);
      EXPECT_EQ(ErrorCodes(), std::vector<int>{11});
    }
  }
  // x.pak is the name in the CREATE row. A create that raised the error but carried on would have
  // left this file behind.
  EXPECT_FALSE(FileExists(Path("x.pak"))) << "a command went on after error 7";
}

TEST_F(BlockLifecycleTest, CloseOnAnEmptyNumberDoesNothing) {
  Close(9);
  EXPECT_TRUE(ErrorCodes().empty());
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(9)}), 0);
}

TEST_F(BlockLifecycleTest, CreateReplacesAFileAndSaveLeavesTheEmptyArchive) {
  // The old content is no archive, so the empty block can only come from replacing the file, not
  // from reading it.
  const std::string file = MakeFile("old.pak", "not an archive at all");
  Create(255, file);
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(255)}), 1);
  EXPECT_EQ(Count(255), 0);
  EXPECT_EQ(Level(255), 9);
  Save(255);
  EXPECT_EQ(FileBytes(file), kEmptyArchive);
  EXPECT_TRUE(ErrorCodes().empty());
  std::string out;
  // A second opinion from Python's zipfile: testzip gives None when no entry is bad. Only the exit
  // code is compared; the printed text is there to explain a failure.
  EXPECT_EQ(
      testing_support::RunShell("python3 -c 'import sys,zipfile; z=zipfile.ZipFile(sys.argv[1]); "
                                "assert z.testzip() is None; print(len(z.namelist()))' " +
                                    testing_support::ShellQuote(testing_support::UnixPath(file)),
                                &out),
      0)
      << out;
}

TEST_F(BlockLifecycleTest, CompressionLevelIsResetByCreateOnlyAndKeptAcrossOpen) {
  const std::string file = Path("levels.pak");
  Create(3, file);
  // 0 differs from the starting level of 9, so a level that was kept can be told from one that was
  // reset.
  SetLevel(3, 0);
  EXPECT_EQ(Level(3), 0);
  Close(3);
  Open(file, 3);
  EXPECT_EQ(Level(3), 0) << "OPEN keeps the number's last level";
  Call("DELETE FILE BLOCK", {Value::Int(3)});
  Open(file, 3);
  EXPECT_EQ(Level(3), 0) << "even across DELETE";
  Create(3, file);
  EXPECT_EQ(Level(3), 9);
  // Number 3 must let go of the file before number 255 opens it, as a file held by another number
  // is refused with error 133.
  Close(3);
  Open(file, 255);
  EXPECT_EQ(Level(255), 9) << "an unused number starts at 9";
  SetLevel(255, 12345);
  EXPECT_EQ(Level(255), 12345) << "any value is stored";
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(BlockLifecycleTest, SavedBlocksStayInUseButHoldNothing) {
  const std::string file = Path("saved.pak");
  const std::string source = MakeFile("a.txt", "alpha");
  Create(1, file);
  Add(1, "a.txt");
  EXPECT_EQ(Count(1), 1);
  Save(1);
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(1)}), 1);
  EXPECT_EQ(Count(1), 0);
  EXPECT_EQ(CallInt("GET FILE BLOCK KEY", {Value::Int(1)}), 1);
  // Taken after the first save. The commands that follow must neither change these bytes nor raise
  // an error, although the level is still stored, because it belongs to the number and not to the
  // contents.
  const std::string bytes = FileBytes(file);
  Save(1);  // nothing
  SetKey(1, "k");
  SetLevel(1, 4);
  EXPECT_EQ(Level(1), 4);
  Add(1, "a.txt");
  Remove(1, "a.txt");
  EXPECT_EQ(Exists(1, "a.txt"), 0);
  EXPECT_EQ(CallInt("GET FILE BLOCK SIZE", {Value::Int(1)}), static_cast<int>(bytes.size()));
  EXPECT_EQ(FileBytes(file), bytes);
  EXPECT_TRUE(ErrorCodes().empty());
  // Opens over a number that is still in use, without a close. A count of 1 shows that the entry
  // from the first save survived the later remove.
  Open(file, 1);
  EXPECT_EQ(Count(1), 1);
}

TEST_F(BlockLifecycleTest, GetFileBlockSizeSavesAnOpenBlock) {
  const std::string file = Path("size.pak");
  MakeFile("a.txt", std::string(1000, 'a'));
  Create(2, file);
  Add(2, "a.txt");
  // The query itself saves the block, so the file has to be read after it. The count of 0 further
  // down shows that the number has moved to the saved state.
  const int size = CallInt("GET FILE BLOCK SIZE", {Value::Int(2)});
  EXPECT_EQ(size, static_cast<int>(FileBytes(file).size()));
  // 22 bytes is the size of an empty archive, so anything larger means the added entry reached the
  // disk.
  EXPECT_GT(size, 22);
  EXPECT_EQ(Count(2), 0);
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(2)}), 1);
  Add(2, "a.txt");
  EXPECT_EQ(FileBytes(file).size(), static_cast<size_t>(size)) << "a saved block took an add";
  EXPECT_TRUE(InspectZipFile(file).valid);
}

TEST_F(BlockLifecycleTest, GetFileBlockSizeIsMinusOneWhenTheFileIsGone) {
  const std::string file = Path("gone.pak");
  Create(2, file);
  Save(2);
  // The number stays in use after the save while its file disappears, so the size has to come from
  // the disk at the time of the call and not from a remembered value.
  DeleteFileA(file.c_str());
  EXPECT_EQ(CallInt("GET FILE BLOCK SIZE", {Value::Int(2)}), -1);
}

TEST_F(BlockLifecycleTest, DeleteFreesTheNumberAndLeavesTheFile) {
  const std::string file = Path("kept.pak");
  Create(4, file);
  Call("DELETE FILE BLOCK", {Value::Int(4)});
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(4)}), 0);
  EXPECT_TRUE(FileExists(file));
  // The first delete emptied the number, so the second one meets the guard for empty numbers and
  // raises error 11.
  Call("DELETE FILE BLOCK", {Value::Int(4)});
  EXPECT_EQ(ErrorCodes(), std::vector<int>{11});
}

TEST_F(BlockLifecycleTest, OpeningAndSavingUnchangedWritesNoByte) {
  MakeFile("a.txt", "alpha");
  MakeFile("b.bin", std::string(70000, 'b'));
  const std::string file = Path("same.pak");
  Create(1, file);
  Add(1, "a.txt");
  // The key is set between the two adds, so the file holds one entry added before it and one after
  // it, and both must survive untouched.
  SetKey(1, "secret");
  Add(1, "b.bin");
  Close(1);
  const std::string before = FileBytes(file);
  FILETIME written{};
  {
    HANDLE h = CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    GetFileTime(h, nullptr, nullptr, &written);
    CloseHandle(h);
  }
  // Puts time between the two stamps. Without it, a rewrite could land on the same last write time
  // and go unnoticed.
  Sleep(20);
  Open(file, 1);
  EXPECT_EQ(Count(1), 2);
  // The entry was added as b.bin, so this also shows that names are found regardless of case.
  EXPECT_EQ(Exists(1, "B.BIN"), 1);
  Save(1);
  // Opening with a different key and closing again must leave the file alone as well.
  Open(file, 7, "other");
  Close(7);
  EXPECT_EQ(FileBytes(file), before);
  FILETIME after{};
  HANDLE h =
      CreateFileA(file.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  GetFileTime(h, nullptr, nullptr, &after);
  CloseHandle(h);
  // Equal bytes alone would miss a rewrite with the same content; the last write time reveals it.
  EXPECT_EQ(CompareFileTime(&written, &after), 0) << "the file was written to";
}

TEST_F(BlockLifecycleTest, OpenFailuresAreError133AndLeaveASavedBlock) {
  const std::string held = Path("held.pak");
  // Number 1 stays open to the end of the test, which is what makes the last case fail.
  Create(1, held);
  // Starts with the signature of a zip entry, but only filler follows, so the first bytes alone
  // must not be enough to accept a file.
  const std::string damaged =
      MakeFile("damaged.pak", std::string("PK\x03\x04", 4) + std::string(100, 'x'));
  const std::string readOnly = Path("readonly.pak");
  Create(2, readOnly);
  Close(2);
  // The file is a complete empty archive that no number holds any more, so the attribute is the
  // only reason left to refuse it.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY);
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"missing", Path("missing.pak")},
      {"not an archive", damaged},
      {"read-only", readOnly},
      {"held open by another number", held},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.file == readOnly && WritableDespiteReadOnly(readOnly)) {
      std::printf("skipping the read-only case: this system lets the user write read-only files\n");
      continue;
    }
    const std::string before = FileBytes(c.file);
    ClearErrors();
    // Number 5 is never closed between cases: a failed open leaves it in use, and the next open
    // must take it over.
    Open(c.file, 5);
    EXPECT_EQ(ErrorCodes(), std::vector<int>{133});
    EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(5)}), 1);
    EXPECT_EQ(Count(5), 0);
    Add(5, "a.txt");
    EXPECT_EQ(FileBytes(c.file), before) << "a failed open wrote to the file";
  }
  // Windows does not delete files that carry the read-only attribute, so it is taken off again
  // before the test ends.
  SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(Count(1), 0) << "the holder was disturbed";
}

TEST_F(BlockLifecycleTest, ABlockFileThatCannotBeCreatedIsError133) {
  const struct {
    const char* name;
    std::string file;
  } cases[] = {
      {"folder does not exist", Path("no\\such\\folder\\x.pak")},
      {"name longer than 254 characters", Path(std::string(260, 'n') + ".pak")},
  };
  // The source file exists, so the add below can only come to nothing because of the block's
  // state.
  MakeFile("a.txt", "alpha");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ClearErrors();
    Create(6, c.file);
    EXPECT_EQ(ErrorCodes(), std::vector<int>{133});
    EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(6)}), 1);
    // Drops the 133 from the create, so the empty list checked after the close covers the add,
    // count, save, size and close together.
    ClearErrors();
    Add(6, "a.txt");
    EXPECT_EQ(Count(6), 0);
    Save(6);
    EXPECT_EQ(CallInt("GET FILE BLOCK SIZE", {Value::Int(6)}), -1);
    Close(6);
    EXPECT_TRUE(ErrorCodes().empty());
    EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(6)}), 0);
  }
}

TEST_F(BlockLifecycleTest, TheStandardKeyEncryptsAfterTheShortOpen) {
  MakeFile("plain.txt", "plain");
  MakeFile("keyed.txt", "keyed");
  const std::string file = Path("std.pak");
  Create(1, file);
  Add(1, "plain.txt");
  Close(1);
  // Opened without a key, which puts the standard key in force for what is added next. The entry
  // added after CREATE stays plain.
  Open(file, 1);
  Add(1, "keyed.txt");
  const auto archive = SaveAndInspect(1, file);
  ASSERT_TRUE(archive.valid) << archive.problem;
  ASSERT_EQ(archive.entries.size(), 2u);
  // Bit 0 of a zip entry's flags marks it as encrypted, so the first entry must have it clear and
  // the second must have it set.
  EXPECT_EQ(archive.entries[0].flags & 1, 0);
  EXPECT_EQ(archive.entries[1].flags & 1, 1);
  // Read back with the key given explicitly: "nominal".
  Open(file, 2, "nominal");
  CreateDirectoryA(Path("out").c_str(), nullptr);
  Extract(2, "keyed.txt", Path("out"));
  Extract(2, "plain.txt", Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\keyed.txt")), "keyed");
  EXPECT_EQ(FileBytes(Path("out\\plain.txt")), "plain");
}

TEST_F(BlockLifecycleTest, TheStandardKeyIsASetting) {
  // Set before any block command of this test runs, so the short open below already finds the
  // value.
  SetEnvironmentVariableA("VANTREL_STANDARD_BLOCK_KEY", "from-the-environment");
  MakeFile("keyed.txt", "keyed");
  const std::string file = Path("setting.pak");
  Create(1, file);
  Close(1);
  Open(file, 1);
  Add(1, "keyed.txt");
  Close(1);
  // Naming the same key explicitly proves which one was used: the text comes back only if the
  // short open took its key from the variable.
  Open(file, 2, "from-the-environment");
  Extract(2, "keyed.txt", Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\keyed.txt")), "keyed");
}

}  // namespace
