// Entries through the DLL: how paths become names, look-ups by the system's
// comparison, adding at each level with and without a key, extraction on the
// real file system, checked in the bytes of the block file as well as
// through the commands. The block logic itself is tested natively
// (tests/blocks).

#include <windows.h>

#include "tests/support/block_fixture.h"
#include "tests/support/unix_tools.h"

namespace {

using standin::Value;
using testing_support::BlockTest;
using testing_support::FileBytes;
using testing_support::FileExists;
using testing_support::InspectedArchive;
using testing_support::InspectZipFile;
using testing_support::RunShell;
using testing_support::ShellQuote;
using testing_support::UnixPath;

class BlockEntriesTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    file_ = Path("entries.pak");
    Create(1, file_);
  }

  // Saves block 1 and returns the stored names in directory order.
  std::vector<std::string> StoredNames() {
    const InspectedArchive archive = SaveAndInspect(1, file_);
    EXPECT_TRUE(archive.valid) << archive.problem;
    std::vector<std::string> names;
    for (const auto& e : archive.entries) names.push_back(e.name);
    return names;
  }

  // Runs python3 on the block file.
  void ExpectPython(const std::string& program) {
    std::string out;
    EXPECT_EQ(
        RunShell("python3 -c " + ShellQuote(program) + " " + ShellQuote(UnixPath(file_)), &out), 0)
        << out;
  }

  std::string file_;
};

// Every path form of one file is stored as one plain name, with "/", no
// drive, no leading separator and no dot part, and replaces the entry of
// that name in the same session and after a reopen.
TEST_F(BlockEntriesTest, PathsBecomeOnePlainEntryName) {
  std::string here = scratch_.path().substr(3);  // without "C:\", stored with "/"
  for (char& c : here) {
    if (c == '\\') c = '/';
  }
  MakeFile("media\\tex.bmp", "t");
  MakeFile("sub\\x.txt", "x");
  MakeFile("up.txt", "u");
  const struct {
    std::string path, stored;
  } cases[] = {
      {Path("media\\tex.bmp"), here + "media/tex.bmp"},  // drive and leading "\" dropped
      {"\\" + scratch_.path().substr(3) + "sub\\x.txt", here + "sub/x.txt"},  // leading "\" dropped
      {"media\\tex.bmp", "media/tex.bmp"},
      {"sub\\..\\up.txt", "up.txt"},          // ".." resolved
      {".\\media/tex.bmp", "media/tex.bmp"},  // replaces: one name
      {"up.txt.", "up.txt"},                  // the system drops a trailing dot too
  };
  for (const auto& c : cases) Add(1, c.path);
  Add(1, "C:\\");  // gives the empty name: nothing is added
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{here + "media/tex.bmp", here + "sub/x.txt",
                                                     "media/tex.bmp", "up.txt"}));
}

// Separators, absolute paths and dot parts find the entry in every session.
TEST_F(BlockEntriesTest, EveryFormOfANameFindsItsEntryBeforeAndAfterAReopen) {
  MakeFile("saves\\slot1.sav", "old");
  Add(1, "saves/slot1.sav");
  Call("COMMIT FILE BLOCK", {Value::Int(1)});
  MakeFile("saves\\slot1.sav", "the new save");
  Add(1, "saves\\slot1.sav");
  EXPECT_EQ(Count(1), 1);
  const std::string absolute = Path("saves\\slot1.sav");
  const std::string inBlock = absolute.substr(3);
  Add(1, absolute);
  Add(1, absolute);
  EXPECT_EQ(Count(1), 2) << "the absolute path is one entry, added twice";
  for (int session = 0; session < 2; ++session) {
    SCOPED_TRACE(session ? "after reopening" : "the adding session");
    for (const std::string& name :
         {std::string("saves/slot1.sav"), std::string("SAVES\\slot1.sav"),
          std::string(".\\saves\\slot1.sav"), absolute, inBlock, "\\" + inBlock}) {
      EXPECT_EQ(Exists(1, name), 1) << name;
    }
    Extract(1, "saves/slot1.sav", Path("out"));
    EXPECT_EQ(FileBytes(Path("out\\saves\\slot1.sav")), "the new save");
    Close(1);
    Open(file_, 1);
  }
  Remove(1, absolute);
  EXPECT_EQ(Exists(1, inBlock), 0);
  EXPECT_EQ(Count(1), 1);
}

// A block an earlier version filled with two entries of one name: the
// newest is found, and the next add leaves one.
TEST_F(BlockEntriesTest, DuplicateNamesOfEarlierBlocksHealAtTheNextAdd) {
  Close(1);
  ExpectPython(
      "import sys,warnings,zipfile\n"
      "warnings.simplefilter('ignore')\n"
      "z=zipfile.ZipFile(sys.argv[1],'w')\n"
      "z.writestr('saves/slot1.sav','oldest')\n"
      "z.writestr('keep.txt','kept')\n"
      "z.writestr('saves/slot1.sav','newest')\n"
      "z.close()\n");
  Open(file_, 1, "");
  ASSERT_EQ(Count(1), 3);
  EXPECT_EQ(
      Call("GET FILE BLOCK ENTRY INDEX", {Value::Int(1), Value::Str("saves/slot1.sav")}).integer,
      2);
  Extract(1, "saves\\slot1.sav", Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\saves\\slot1.sav")), "newest");
  MakeFile("saves\\slot1.sav", "saved now");
  Add(1, "saves\\slot1.sav");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"keep.txt", "saves/slot1.sav"}));
  Open(file_, 1, "");
  Extract(1, "saves/slot1.sav", Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\saves\\slot1.sav")), "saved now");
  Extract(1, "keep.txt", Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\keep.txt")), "kept");
}

TEST_F(BlockEntriesTest, AFailedAddLosesNothing) {
  MakeFile("a.txt", "original");
  Add(1, "a.txt");
  MakeFile("locked.txt", "locked");
  Add(1, "locked.txt");
  DeleteFileA(Path("a.txt").c_str());
  Add(1, "a.txt");  // missing now
  HANDLE writer =
      CreateFileA(Path("locked.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(writer, INVALID_HANDLE_VALUE);
  Add(1, "locked.txt");  // held open for writing by another
  CloseHandle(writer);
  EXPECT_EQ(Count(1), 2);
  Close(1);
  Open(file_, 1);
  Extract(1, "a.txt", Path("out"));
  Extract(1, "locked.txt", Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\a.txt")), "original");
  EXPECT_EQ(FileBytes(Path("out\\locked.txt")), "locked");
}

TEST_F(BlockEntriesTest, EachLevelWritesItsMethodAndFlags) {
  const std::string content(5000, 'z');
  const struct {
    int level;
    uint16_t method, flagBits;  // bits 1 and 2
  } cases[] = {{0, 0, 0}, {1, 8, 6}, {2, 8, 4}, {3, 8, 0},  {5, 8, 0},
               {7, 8, 0}, {8, 8, 2}, {9, 8, 2}, {-1, 8, 0}, {10, 8, 2} /* above 9: as 9 */,
               {-7, 8, 0} /* below -1: as -1 */};
  for (const auto& c : cases) {
    const std::string name = "level" + std::to_string(c.level) + ".txt";
    MakeFile(name, content);
    SetLevel(1, c.level);
    Add(1, name);
  }
  const InspectedArchive archive = SaveAndInspect(1, file_);
  ASSERT_TRUE(archive.valid) << archive.problem;
  ASSERT_EQ(archive.entries.size(), std::size(cases));
  for (size_t i = 0; i < std::size(cases); ++i) {
    const auto& e = archive.entries[i];
    SCOPED_TRACE("level " + std::to_string(cases[i].level));
    EXPECT_EQ(e.method, cases[i].method);
    EXPECT_EQ(e.localMethod, cases[i].method);
    EXPECT_EQ(e.flags & 6, cases[i].flagBits);
    EXPECT_EQ(e.localFlags, e.flags);
    EXPECT_EQ(e.size, content.size());
    if (cases[i].method == 0) {
      EXPECT_EQ(e.compressedSize, e.size);
    } else {
      EXPECT_LT(e.compressedSize, e.size);
    }
  }
  ExpectPython(
      "import sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for n in z.namelist(): assert z.read(n)==b'z'*5000, n\n");
}

TEST_F(BlockEntriesTest, EntryRecordsCarryTheSourceFileAndTheKeyedLayout) {
  const std::string source = MakeFile("data.bin", std::string(3000, 'd'));
  SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_HIDDEN);
  SetLevel(1, 0);
  Add(1, "data.bin");
  SetKey(1, "secret");
  Add(1, "data.bin");  // replaces; now encrypted
  MakeFile("plain.bin", "plain");
  SetKey(1, "");
  Add(1, "plain.bin");
  const InspectedArchive archive = SaveAndInspect(1, file_);
  ASSERT_TRUE(archive.valid) << archive.problem;
  ASSERT_EQ(archive.entries.size(), 2u);

  WIN32_FILE_ATTRIBUTE_DATA info;
  ASSERT_TRUE(GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &info));
  FILETIME local;
  WORD date, time;
  FileTimeToLocalFileTime(&info.ftLastWriteTime, &local);
  FileTimeToDosDateTime(&local, &date, &time);

  const auto& keyed = archive.entries[0];
  EXPECT_EQ(keyed.name, "data.bin");
  EXPECT_EQ(keyed.versionMadeBy, 20);
  EXPECT_EQ(keyed.versionNeeded, 20);
  EXPECT_EQ(keyed.localVersionNeeded, 20);
  EXPECT_EQ(keyed.internalAttributes, 0);
  EXPECT_EQ(keyed.externalAttributes, GetFileAttributesA(source.c_str()));
  EXPECT_EQ(keyed.date, date);
  EXPECT_EQ(keyed.time, time);
  EXPECT_EQ(keyed.extra, "");
  EXPECT_EQ(keyed.comment, "");
  EXPECT_EQ(keyed.flags & 9, 9) << "bits 0 and 3";
  EXPECT_EQ(keyed.method, 0);
  EXPECT_EQ(keyed.compressedSize, 3000u + 12u) << "the header counts";
  EXPECT_TRUE(keyed.descriptorSigned);
  EXPECT_EQ(keyed.descriptorCrc, keyed.crc);
  EXPECT_EQ(keyed.descriptorCompressedSize, keyed.compressedSize);
  EXPECT_EQ(keyed.descriptorSize, keyed.size);
  EXPECT_EQ(keyed.localCrc, keyed.crc) << "written back into the local header too";
  EXPECT_EQ(keyed.localCompressedSize, keyed.compressedSize);
  EXPECT_EQ(keyed.localSize, keyed.size);

  const auto& plain = archive.entries[1];
  EXPECT_EQ(plain.flags & 9, 0);
  EXPECT_FALSE(plain.hasDescriptor);
  EXPECT_EQ(plain.localCrc, plain.crc);
  EXPECT_EQ(plain.localCompressedSize, plain.compressedSize);
  EXPECT_EQ(plain.localSize, 5u);
  std::string out;
  EXPECT_EQ(RunShell("unzip -t -P secret " + ShellQuote(UnixPath(file_)), &out), 0) << out;
}

TEST_F(BlockEntriesTest, KeysDecideWhatExtracts) {
  MakeFile("open.txt", "open");
  MakeFile("keyed\\shut.txt", "shut");
  Add(1, "open.txt");
  SetKey(1, "right");
  Add(1, "keyed\\shut.txt");
  Close(1);
  for (const char* key : {"wrong", ""}) {
    SCOPED_TRACE(std::string("key \"") + key + "\"");
    Open(file_, 1, key);
    Extract(1, "keyed\\shut.txt", Path("out"));
    EXPECT_FALSE(FileExists(Path("out"))) << "a folder or file was written";
    Extract(1, "open.txt", Path("plain"));
    EXPECT_EQ(FileBytes(Path("plain\\open.txt")), "open");
  }
  Open(file_, 1, "right");
  Extract(1, "KEYED\\SHUT.TXT", Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\keyed\\shut.txt")), "shut");
}

TEST_F(BlockEntriesTest, ExtractionPlacesFilesBelowTheFolder) {
  const std::string source = MakeFile("media\\tex.bmp", "picture");
  Add(1, "media\\tex.bmp");
  Close(1);
  Open(file_, 1);
  // A read-only file already in place is replaced; the entry's time is set.
  MakeFile("out\\media\\tex.bmp", "old");
  SetFileAttributesA(Path("out\\media\\tex.bmp").c_str(), FILE_ATTRIBUTE_READONLY);
  Extract(1, "media\\tex.bmp", Path("out\\\\"));
  EXPECT_EQ(FileBytes(Path("out\\media\\tex.bmp")), "picture");
  WIN32_FILE_ATTRIBUTE_DATA a, b;
  GetFileAttributesExA(source.c_str(), GetFileExInfoStandard, &a);
  GetFileAttributesExA(Path("out\\media\\tex.bmp").c_str(), GetFileExInfoStandard, &b);
  const ULONGLONG wa =
      (ULONGLONG(a.ftLastWriteTime.dwHighDateTime) << 32) | a.ftLastWriteTime.dwLowDateTime;
  const ULONGLONG wb =
      (ULONGLONG(b.ftLastWriteTime.dwHighDateTime) << 32) | b.ftLastWriteTime.dwLowDateTime;
  EXPECT_LE((wa > wb ? wa - wb : wb - wa), 20000000ull) << "MS-DOS time has 2-second steps";
  // A new folder is made as needed.
  Extract(1, "media\\tex.bmp", Path("fresh\\deeper"));
  EXPECT_EQ(FileBytes(Path("fresh\\deeper\\media\\tex.bmp")), "picture");
}

// A destination where nothing stood is written in place, one that held a
// file is written beside it and renamed over it; either way the file ends
// with the entry's data, last write time and attributes. (Wine reports a
// file's creation time as its last write time, so that one is not checked.)
TEST_F(BlockEntriesTest, ExtractedFilesGetTheEntrysTimeAndAttributes) {
  const std::string source = MakeFile("doc\\notes.txt", "notes");
  // A time far from now, so that one left at "now" shows.
  SYSTEMTIME then{2004, 7, 0, 9, 10, 20, 30, 0};
  FILETIME written;
  ASSERT_TRUE(SystemTimeToFileTime(&then, &written));
  HANDLE handle =
      CreateFileA(source.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(handle, INVALID_HANDLE_VALUE);
  ASSERT_TRUE(SetFileTime(handle, nullptr, nullptr, &written));
  CloseHandle(handle);
  ASSERT_TRUE(SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_READONLY));
  const DWORD attributes = GetFileAttributesA(source.c_str());
  Add(1, "doc\\notes.txt");
  SetFileAttributesA(source.c_str(), FILE_ATTRIBUTE_NORMAL);

  const auto ticks = [](const FILETIME& t) {
    return (ULONGLONG(t.dwHighDateTime) << 32) | t.dwLowDateTime;
  };
  for (const bool replacing : {false, true}) {
    SCOPED_TRACE(replacing ? "over an existing file" : "into a new folder");
    const std::string folder = replacing ? "replaced" : "new";
    if (replacing) MakeFile(folder + "\\doc\\notes.txt", "the old notes");
    Extract(1, "doc\\notes.txt", Path(folder));
    const std::string out = Path(folder + "\\doc\\notes.txt");
    EXPECT_EQ(FileBytes(out), "notes");
    WIN32_FILE_ATTRIBUTE_DATA data;
    ASSERT_TRUE(GetFileAttributesExA(out.c_str(), GetFileExInfoStandard, &data));
    EXPECT_EQ(data.dwFileAttributes, attributes);
    const ULONGLONG want = ticks(written), got = ticks(data.ftLastWriteTime);
    EXPECT_LE(want > got ? want - got : got - want, 20000000ull)
        << "MS-DOS time has 2-second steps";
    SetFileAttributesA(out.c_str(), FILE_ATTRIBUTE_NORMAL);
  }
}

TEST_F(BlockEntriesTest, AnEmptyFolderMeansTheRootOfTheCurrentDrive) {
  const std::string unique = "vantrel-root-" + std::to_string(GetCurrentProcessId());
  MakeFile(unique + "\\r.txt", "root");
  Add(1, unique + "\\r.txt");
  Extract(1, unique + "\\r.txt", "");
  EXPECT_EQ(FileBytes("C:\\" + unique + "\\r.txt"), "root");
  testing_support::RemoveTree("C:\\" + unique);
}

TEST_F(BlockEntriesTest, FoldersAreDirectoryEntries) {
  MakeFile("levels\\inside.txt", "not added");
  SetKey(1, "key");
  Add(1, "levels");
  EXPECT_EQ(Count(1), 1);
  EXPECT_EQ(Exists(1, "levels"), 1);
  const InspectedArchive archive = SaveAndInspect(1, file_);
  ASSERT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(archive.entries[0].name, "levels/");
  EXPECT_EQ(archive.entries[0].method, 0);
  EXPECT_EQ(archive.entries[0].size, 0u);
  EXPECT_NE(archive.entries[0].externalAttributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  Open(file_, 1);
  EXPECT_EQ(Exists(1, "levels"), 1) << "the same name after reopening";
  Extract(1, "levels", Path("out"));
  const DWORD attributes = GetFileAttributesA(Path("out\\levels").c_str());
  ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
  EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
  EXPECT_FALSE(FileExists(Path("out\\levels\\inside.txt")));
  ExpectPython(
      "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1])\nassert z.infolist()[0].is_dir()\n");
}

TEST_F(BlockEntriesTest, OtherToolsReadTheBlockAndNamesCrossCodePages) {
  MakeFile("caf\xe9.txt", "coffee");  // e acute in the ANSI code page
  MakeFile("big.bin", std::string(300000, 'q'));
  Add(1, "caf\xe9.txt");
  SetKey(1, "pw");
  Add(1, "big.bin");
  EXPECT_EQ(StoredNames(), (std::vector<std::string>{"caf\x82.txt", "big.bin"})) << "OEM code page";
  ExpectPython(
      "import sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.namelist()==['caf\\u00e9.txt','big.bin'], z.namelist()\n"
      "assert z.read('caf\\u00e9.txt')==b'coffee'\n"
      "assert z.read('big.bin',pwd=b'pw')==b'q'*300000\n");
  Open(file_, 1, "pw");
  EXPECT_EQ(Exists(1, "CAF\xc9.TXT"), 1) << "read back into the ANSI code page";
}

TEST_F(BlockEntriesTest, Utf8NamesFromOtherToolsReadIntoTheAnsiCodePage) {
  // Python marks a non-ASCII name as UTF-8 (flag bit 11).
  const std::string archive = Path("utf8.zip");
  std::string out;
  ASSERT_EQ(RunShell("python3 -c \"import sys,zipfile; zipfile.ZipFile(sys.argv[1],'w').writestr("
                     "'men\\u00fc/caf\\u00e9.txt', b'x')\" " +
                         ShellQuote(UnixPath(archive)),
                     &out),
            0)
      << out;
  Open(archive, 2);
  EXPECT_EQ(Exists(2, "men\xfc\\caf\xe9.txt"), 1);
  Extract(2, "MEN\xdc\\CAF\xc9.TXT", Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\men\xfc\\caf\xe9.txt")), "x");
  Close(2);
  EXPECT_EQ(InspectZipFile(archive).entries.at(0).flags & 0x800, 0x800) << "kept as it was";
}

// A name with letters that the OEM code page lacks (the euro sign and "oe"
// of code page 1252 against 437) is stored as UTF-8, flagged so, and comes
// back as it went in; names the OEM page holds stay as they were.
TEST_F(BlockEntriesTest, NamesTheOemCodePageLacksAreStoredAsUtf8) {
  const std::string name = "price\x80 \x9c.txt";
  MakeFile(name, "euro");
  MakeFile("caf\xe9.txt", "coffee");
  Add(1, name);
  Add(1, "caf\xe9.txt");
  const InspectedArchive archive = SaveAndInspect(1, file_);
  ASSERT_TRUE(archive.valid) << archive.problem;
  ASSERT_EQ(archive.entries.size(), 2u);
  EXPECT_EQ(archive.entries[0].name, "price\xE2\x82\xAC \xC5\x93.txt");
  EXPECT_EQ(archive.entries[0].flags & 0x800, 0x800);
  EXPECT_EQ(archive.entries[0].localFlags & 0x800, 0x800);
  EXPECT_EQ(archive.entries[0].versionMadeBy, (11 << 8) | 20) << "made on NTFS, not MS-DOS";
  EXPECT_EQ(archive.entries[1].name, "caf\x82.txt");
  EXPECT_EQ(archive.entries[1].flags & 0x800, 0);
  EXPECT_EQ(archive.entries[1].versionMadeBy, 20);
  Open(file_, 1);
  EXPECT_EQ(Exists(1, name), 1);
  Extract(1, name, Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\" + name)), "euro");
  ExpectPython(
      "import sys,zipfile\n"
      "z=zipfile.ZipFile(sys.argv[1])\n"
      "assert z.namelist()==['price\\u20ac \\u0153.txt','caf\\u00e9.txt'], z.namelist()\n");
}

// A name flagged UTF-8 that is no valid UTF-8 is read as the OEM name it
// most likely is, rather than with question marks.
TEST_F(BlockEntriesTest, ANameFlaggedUtf8ThatIsNotIsReadAsOem) {
  const std::string archive = Path("flagged.zip");
  // Written as "cafX.txt", then X becomes 0x82 (no UTF-8 lead byte) and
  // flag bit 11 is set in both headers.
  const std::string program =
      "import sys,zipfile\n"
      "zipfile.ZipFile(sys.argv[1],'w').writestr('cafX.txt', b'x')\n"
      "b=bytearray(open(sys.argv[1],'rb').read())\n"
      "for sig,flags in ((b'PK\\x03\\x04',6),(b'PK\\x01\\x02',8)):\n"
      "  at=b.find(sig); b[at+flags]|=0; b[at+flags+1]|=8\n"
      "b=b.replace(b'cafX.txt', b'caf\\x82.txt')\n"
      "open(sys.argv[1],'wb').write(b)\n";
  std::string out;
  ASSERT_EQ(
      RunShell("python3 -c " + ShellQuote(program) + " " + ShellQuote(UnixPath(archive)), &out), 0)
      << out;
  ASSERT_EQ(InspectZipFile(archive).entries.at(0).flags & 0x800, 0x800);
  Open(archive, 2);
  EXPECT_EQ(Exists(2, "caf\xe9.txt"), 1);
  Close(2);
}

TEST_F(BlockEntriesTest, AddingTheBlocksOwnFileAddsNothing) {
  MakeFile("a.txt", "a");
  Add(1, "a.txt");
  Add(1, file_);
  EXPECT_EQ(Count(1), 1);
  Add(1, "entries.pak");
  EXPECT_EQ(Count(1), 1);
  const InspectedArchive archive = SaveAndInspect(1, file_);
  ASSERT_TRUE(archive.valid) << archive.problem;
  EXPECT_EQ(archive.entries.size(), 1u);
}

}  // namespace
