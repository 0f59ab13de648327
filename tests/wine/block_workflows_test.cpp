// What a game does with a block beyond single files, through the DLL on the
// real file system: asking why a command did nothing, listing the entries,
// packing a folder that other tools read back, committing, and checking a
// save file before it is opened. The rules themselves are tested natively
// (tests/blocks); here what Windows and Wine decide: the folder walk, time
// stamps, sharing, and the runtime errors beside the results.

#include <windows.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/block_fixture.h"
#include "tests/support/held_file.h"
#include "tests/support/unix_tools.h"

namespace {

using standin::Value;
using testing_support::BlockTest;
using testing_support::FileExists;
using testing_support::HeldFile;
using testing_support::RunShell;
using testing_support::ShellQuote;
using testing_support::UnixPath;

class BlockWorkflowsTest : public BlockTest {
 protected:
  std::string EntryText(const char* keyword, int block, int index) {
    return Call(keyword, {Value::Int(block), Value::Int(index)}).text;
  }
  int EntryInt(const char* keyword, int block, int index) {
    return CallInt(keyword, {Value::Int(block), Value::Int(index)});
  }

  // Gives the file a last write time of that local moment.
  void StampLocal(const std::string& path, WORD year, WORD month, WORD day, WORD hour, WORD minute,
                  WORD second) {
    SYSTEMTIME local = {year, month, 0, day, hour, minute, second, 0};
    SYSTEMTIME utc;
    FILETIME time;
    ASSERT_TRUE(TzSpecificLocalTimeToSystemTime(nullptr, &local, &utc));
    ASSERT_TRUE(SystemTimeToFileTime(&utc, &time));
    HANDLE file = CreateFileA(path.c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_TRUE(SetFileTime(file, nullptr, nullptr, &time));
    CloseHandle(file);
  }
};

TEST_F(BlockWorkflowsTest, TheResultSaysWhyAndRaisesNothingItself) {
  EXPECT_EQ(Result(300), 1);
  EXPECT_EQ(ResultText(-1), "no such block number: -1");
  EXPECT_EQ(Result(5), 0) << "a number never used";
  EXPECT_TRUE(ErrorCodes().empty());

  Count(5);
  EXPECT_EQ(ErrorCodes(), std::vector<int>{11});
  EXPECT_EQ(ResultText(5), "no block has this number");
  ClearErrors();

  const std::string missing = Path("missing.pak");
  Open(missing, 2);
  EXPECT_EQ(ErrorCodes(), std::vector<int>{133}) << "the old error stays";
  EXPECT_EQ(ResultText(2), "no such block file: " + missing);
  ClearErrors();

  Create(1, Path("save.pak"));
  Add(1, "gone.txt");
  EXPECT_EQ(ResultText(1), "no such file: gone.txt");
  Exists(1, "gone.txt");
  EXPECT_EQ(Result(1), 4);
  EXPECT_EQ(Count(1), 0);
  EXPECT_EQ(Result(1), 0) << "a command that works says so";
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(BlockWorkflowsTest, EntriesAreListedByIndexWithTheirFacts) {
  const std::string text(5000, 'x');
  MakeFile("saves\\slot1.sav", text);
  StampLocal(Path("saves\\slot1.sav"), 2021, 7, 14, 9, 30, 14);
  Create(1, Path("save.pak"));
  Call("ADD FILE TO BLOCK", {Value::Int(1), Value::Str("saves")});
  SetKey(1, "k3y");
  Add(1, "saves\\slot1.sav");
  ASSERT_EQ(Count(1), 2);
  // Added now or read back from the file: the same answers.
  for (const bool reopened : {false, true}) {
    SCOPED_TRACE(reopened ? "read back" : "as added");
    if (reopened) {
      Close(1);
      Open(Path("save.pak"), 1, "k3y");
    }
    EXPECT_EQ(EntryText("GET FILE BLOCK ENTRY NAME$", 1, 0), "saves\\");
    EXPECT_EQ(EntryInt("GET FILE BLOCK ENTRY FOLDER", 1, 0), 1);
    EXPECT_EQ(EntryText("GET FILE BLOCK ENTRY NAME$", 1, 1), "saves\\slot1.sav");
    EXPECT_EQ(EntryInt("GET FILE BLOCK ENTRY SIZE", 1, 1), 5000);
    const int packed = EntryInt("GET FILE BLOCK ENTRY PACKED SIZE", 1, 1);
    EXPECT_GT(packed, 12);
    EXPECT_LT(packed, 200) << "5000 equal bytes deflate to little";
    EXPECT_EQ(EntryInt("GET FILE BLOCK ENTRY KEYED", 1, 1), 1);
    EXPECT_EQ(EntryInt("GET FILE BLOCK ENTRY KEYED", 1, 0), 0);
    EXPECT_EQ(EntryText("GET FILE BLOCK ENTRY TIME$", 1, 1), "2021-07-14 09:30:14");
    EXPECT_EQ(
        CallInt("GET FILE BLOCK ENTRY INDEX", {Value::Int(1), Value::Str("SAVES\\SLOT1.SAV")}), 1);
    EXPECT_EQ(CallInt("GET FILE BLOCK ENTRY INDEX", {Value::Int(1), Value::Str("saves")}), 0);
  }
  for (const int index : {-1, 2}) {
    EXPECT_EQ(EntryText("GET FILE BLOCK ENTRY NAME$", 1, index), "");
    EXPECT_EQ(EntryInt("GET FILE BLOCK ENTRY SIZE", 1, index), 0);
    EXPECT_EQ(ResultText(1), "no such entry: " + std::to_string(index));
  }
  EXPECT_TRUE(ErrorCodes().empty());
}

// A folder packed whole reads back in every standard tool, and extracting
// the whole block restores it; the block's own file and journal, inside
// the folder, stay out.
TEST_F(BlockWorkflowsTest, APackedFolderIsReadByOtherToolsAndExtractsWhole) {
  MakeFile("data\\levels\\one.lvl", std::string(3000, '1'));
  MakeFile("data\\levels\\Two.lvl", "two");
  MakeFile("data\\readme.txt", "read me");
  CreateDirectoryA(Path("data\\empty").c_str(), nullptr);
  const std::string block = Path("data\\pack.pak");
  Create(1, block);
  MakeFile("other.txt", "other");
  Add(1, "other.txt");  // a change: the journal now stands beside the block
  ASSERT_TRUE(FileExists(block + "-journal"));
  Call("ADD FOLDER TO BLOCK", {Value::Int(1), Value::Str("data")});
  EXPECT_EQ(ResultText(1), "done");
  std::vector<std::string> names;
  for (int i = 0; i < Count(1); ++i) names.push_back(EntryText("GET FILE BLOCK ENTRY NAME$", 1, i));
  EXPECT_EQ(names, (std::vector<std::string>{"other.txt", "data\\", "data\\empty\\",
                                             "data\\levels\\", "data\\levels\\one.lvl",
                                             "data\\levels\\Two.lvl", "data\\readme.txt"}));
  Call("COMMIT FILE BLOCK", {Value::Int(1)});
  EXPECT_FALSE(FileExists(block + "-journal")) << "committed";

  std::string out;
  EXPECT_EQ(RunShell("cd /tmp && unzip -tq " + ShellQuote(UnixPath(block)), &out), 0) << out;
  EXPECT_EQ(RunShell("7z t " + ShellQuote(UnixPath(block)), &out), 0) << out;
  EXPECT_EQ(RunShell("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                     "assert z.testzip() is None; "
                     "assert z.read(\"data/levels/Two.lvl\") == b\"two\"' " +
                         ShellQuote(UnixPath(block)),
                     &out),
            0)
      << out;

  Call("EXTRACT ALL FROM BLOCK", {Value::Int(1), Value::Str(Path("out"))});
  EXPECT_EQ(ResultText(1), "done");
  EXPECT_EQ(testing_support::FileBytes(Path("out\\data\\levels\\one.lvl")), std::string(3000, '1'));
  EXPECT_EQ(testing_support::FileBytes(Path("out\\data\\readme.txt")), "read me");
  EXPECT_NE(GetFileAttributesA(Path("out\\data\\empty").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_TRUE(ErrorCodes().empty());
}

// On worker threads a folder goes in as the program's thread alone packs
// it, byte for byte, up to the same file another process holds, a file
// too large to hold among them; and comes out the same, with either cipher.
TEST_F(BlockWorkflowsTest, APackOnSeveralThreadsIsTheBlockOneThreadPacks) {
  std::vector<std::string> files;
  for (int i = 0; i < 240; ++i) {
    const std::string name =
        "tree\\d" + std::to_string(i % 7) + "\\f" + std::to_string(i) + (i % 2 ? ".txt" : ".dat");
    std::string data;
    for (int j = 0; j < (i * 131) % 9000; ++j)
      data.push_back(i % 2 ? "lorem ipsum "[j % 12] : static_cast<char>((j * 7919 + i) >> 3));
    MakeFile(name, data);
    files.push_back(name);
  }
  MakeFile("tree\\d3\\huge.bin", std::string(5u << 20, 'h') + "end");
  files.push_back("tree\\d3\\huge.bin");
  const auto pack = [&](int threads, const std::string& file, const std::string& key,
                        int cipher = 1) {
    Call("SET FILE BLOCK THREADS", {Value::Int(threads)});
    Create(1, Path(file));
    SetLevel(1, 6);
    if (!key.empty()) SetKey(1, key);
    Call("SET FILE BLOCK CIPHER", {Value::Int(1), Value::Int(cipher)});
    Call("ADD FOLDER TO BLOCK", {Value::Int(1), Value::Str(Path("tree"))});
    const std::string result = ResultText(1);  // before the count, which sets a result too
    std::string counted = result + ", " + std::to_string(Count(1)) + " entries";
    Close(1);
    return counted;
  };
  EXPECT_EQ(pack(1, "one.pak", ""), "done, 249 entries");
  EXPECT_EQ(pack(4, "four.pak", ""), "done, 249 entries");
  EXPECT_EQ(testing_support::FileBytes(Path("four.pak")),
            testing_support::FileBytes(Path("one.pak")));
  {
    HeldFile held(Path("tree\\d4\\f200.dat"), "exclusive");
    ASSERT_TRUE(held.holding());
    const std::string stopped = pack(1, "one-held.pak", "");
    EXPECT_EQ(stopped.rfind("the file is locked or cannot be read: ", 0), 0u) << stopped;
    EXPECT_EQ(pack(4, "four-held.pak", ""), stopped);
    EXPECT_EQ(testing_support::FileBytes(Path("four-held.pak")),
              testing_support::FileBytes(Path("one-held.pak")));
  }

  EXPECT_EQ(pack(4, "keyed.pak", "key"), "done, 249 entries");
  EXPECT_EQ(pack(4, "aes.pak", "key", 2), "done, 249 entries");
  for (const std::string block : {"keyed", "aes"}) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(block + ", " + std::to_string(threads) + " threads");
      Call("SET FILE BLOCK THREADS", {Value::Int(threads)});
      const std::string out = "out-" + block + std::to_string(threads);
      Open(Path(block + ".pak"), 1, "key");
      Call("EXTRACT ALL FROM BLOCK", {Value::Int(1), Value::Str(Path(out))});
      EXPECT_EQ(ResultText(1), "done");
      Close(1);
      for (const std::string& file : files) {
        ASSERT_EQ(testing_support::FileBytes(Path(out + "\\" + file)),
                  testing_support::FileBytes(Path(file)))
            << file;
      }
    }
  }
  Call("SET FILE BLOCK THREADS", {Value::Int(0)});
  EXPECT_TRUE(ErrorCodes().empty());
}

// The check reads a file as OPEN would, but takes no number and raises no
// error; a block checked whole reports its first bad entry.
TEST_F(BlockWorkflowsTest, FilesAndBlocksAreCheckedWithoutAnError) {
  MakeFile("a.txt", std::string(2000, 'a'));
  const std::string good = Path("good.pak");
  Create(1, good);
  SetLevel(1, 0);
  Add(1, "a.txt");
  Close(1);
  MakeFile("text.pak", "plain text");
  const auto check = [&](const std::string& file) {
    return CallInt("CHECK FILE BLOCK FILE", {Value::Str(file)});
  };
  EXPECT_EQ(check(good), 0);
  EXPECT_EQ(check(Path("none.pak")), 14);
  EXPECT_EQ(check(Path("text.pak")), 16);
  EXPECT_EQ(check(scratch_.path()), 15) << "a folder";
  EXPECT_EQ(check(""), 15) << "no name: OPEN refuses it";
  {
    HeldFile held(good, "writer");
    ASSERT_TRUE(held.holding());
    EXPECT_EQ(check(good), 15) << "another program writes it";
  }
  EXPECT_TRUE(ErrorCodes().empty());
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(1)}), 0) << "no number taken";

  std::string bytes = testing_support::FileBytes(good);
  bytes[bytes.find(std::string(100, 'a')) + 50] = 'b';
  testing_support::WriteFile(good, bytes);
  EXPECT_EQ(check(good), 0) << "the directory is sound; only the data are not";
  Open(good, 1, "");
  EXPECT_EQ(CallInt("CHECK FILE BLOCK", {Value::Int(1)}), 0);
  EXPECT_EQ(ResultText(1), "the entry is damaged: a.txt");
  EXPECT_EQ(testing_support::FileBytes(good), bytes) << "a check writes nothing";
  EXPECT_TRUE(ErrorCodes().empty());
}

// File names in any letters, packed whole and unpacked whole: the walk and
// the extraction go through the system's wide-character functions, so
// names the host's code page cannot spell, and two that it would spell
// alike, each keep their own file; other tools list them by their letters.
TEST_F(BlockWorkflowsTest, AFolderInAnyLettersPacksAndUnpacksNameForName) {
  // In Python's escapes: "łódź.txt", "žluť.txt", "日本.txt", "中国.txt".
  const std::string names =
      "names=['mod/', 'mod/\\u0142\\u00f3d\\u017a.txt', 'mod/\\u017elu\\u0165.txt', "
      "'mod/\\u65e5\\u672c.txt', 'mod/\\u4e2d\\u56fd.txt', 'mod/.config', "
      "'mod/with spaces.txt', 'mod/dots.in.name.txt', 'mod/a folder/', "
      "'mod/a folder/inner file.txt', 'mod/empty/']\n";
  std::string out;
  ASSERT_EQ(RunShell("cd " + ShellQuote(UnixPath(scratch_.path())) + " && python3 -c " +
                         ShellQuote("import os\n" + names +
                                    "for n in names:\n"
                                    "  if n.endswith('/'): os.makedirs(n, exist_ok=True)\n"
                                    "  else: open(n, 'w').write('the file ' + n)\n"),
                     &out),
            0)
      << out;
  const std::string block = Path("mod.pak");
  Create(1, block);
  Call("ADD FOLDER TO BLOCK", {Value::Int(1), Value::Str("mod")});
  EXPECT_EQ(ResultText(1), "done");
  EXPECT_EQ(Count(1), 11);
  // The host sees its own code page: "?" for what it cannot spell.
  std::vector<std::string> listed;
  for (int i = 0; i < Count(1); ++i)
    listed.push_back(EntryText("GET FILE BLOCK ENTRY NAME$", 1, i));
  EXPECT_EQ(std::count(listed.begin(), listed.end(), "mod\\??.txt"), 2);
  Close(1);

  // Every tool lists the same plain names, and so does Python.
  const std::string unixBlock = ShellQuote(UnixPath(block));
  const std::string listing =
      "import subprocess, sys\n" + names +
      "want=sorted(n.rstrip('/') for n in names)\n"
      "def run(*a): return subprocess.run(a, capture_output=True, check=True).stdout.decode()\n"
      "got={}\n"
      "got['unzip']=run('unzip', '-Z1', sys.argv[1]).splitlines()\n"
      "got['bsdtar']=run('bsdtar', '-tf', sys.argv[1]).splitlines()\n"
      "got['7z']=[l[7:] for l in run('7z', 'l', '-slt', sys.argv[1]).splitlines()\n"
      "           if l.startswith('Path = ')][1:]\n"
      "import zipfile\n"
      "got['zipfile']=zipfile.ZipFile(sys.argv[1]).namelist()\n"
      "for tool, n in got.items():\n"
      "  n=sorted(x.rstrip('/') for x in n)\n"
      "  assert n==want, (tool, n)\n"
      "  for x in n:\n"
      "    parts=x.split('/')\n"
      "    assert x[0] != '/' and '.' not in parts and '..' not in parts, (tool, x)\n";
  EXPECT_EQ(RunShell("LC_ALL=C.UTF-8 python3 -c " + ShellQuote(listing) + " " + unixBlock, &out), 0)
      << out;

  Open(block, 1, "");
  Call("EXTRACT ALL FROM BLOCK", {Value::Int(1), Value::Str(Path("out"))});
  EXPECT_EQ(ResultText(1), "done");
  Close(1);
  EXPECT_EQ(
      RunShell("cd " + ShellQuote(UnixPath(scratch_.path())) + " && diff -r mod out/mod", &out), 0)
      << out;
  EXPECT_TRUE(ErrorCodes().empty());
}

}  // namespace
