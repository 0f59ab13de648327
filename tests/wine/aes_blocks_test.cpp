// AES-keyed blocks through the DLL over the system's CNG: SET FILE BLOCK
// CIPHER per block number, GET FILE BLOCK ENTRY KEYED telling the ciphers
// apart, what 7-Zip and bsdtar make of the blocks (the key with "é" in the
// ANSI code page reaching them as UTF-8), 7-Zip's AES archives read back,
// and refused entries that write nothing. The format itself is tested
// natively (tests/zip/aes_entry_test.cpp).

#include <windows.h>

#include "tests/support/block_fixture.h"
#include "tests/support/unix_tools.h"

namespace {

using standin::Value;
using testing_support::BlockTest;
using testing_support::FileBytes;
using testing_support::FileExists;
using testing_support::RunShell;
using testing_support::ShellQuote;
using testing_support::UnixPath;

// "café" in code page 1252, the prefix's ANSI code page, and in UTF-8.
const char kAnsiKey[] = "caf\xe9";
// The UTF-8 form reaches the tools through printf, so that the command line,
// which Wine converts from the ANSI code page, stays ASCII.
const char kUtf8Key[] = "\"$(printf 'caf\\303\\251')\"";

class AesBlocksTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    file_ = Path("aes.pak");
    text_ = std::string(40000, 'a') + "the end";
    MakeFile("src\\text.txt", text_);
    MakeFile("src\\small.bin", "xyz");
  }
  void SetCipher(int block, int cipher) {
    Call("SET FILE BLOCK CIPHER", {Value::Int(block), Value::Int(cipher)});
  }
  int Keyed(int block, int index) {
    return CallInt("GET FILE BLOCK ENTRY KEYED", {Value::Int(block), Value::Int(index)});
  }
  int Check(int block) { return CallInt("CHECK FILE BLOCK", {Value::Int(block)}); }

  // Block 1 with both files added with the key and AES, saved.
  void WriteAesBlock(const std::string& key) {
    Create(1, file_);
    SetKey(1, key);
    SetCipher(1, 2);
    Add(1, "src\\text.txt");
    Add(1, "src\\small.bin");
    Save(1);
  }

  std::string file_;
  std::string text_;
};

TEST_F(AesBlocksTest, TheCipherIsChosenPerBlockAndKeyedTellsThemApart) {
  Create(1, file_);
  Add(1, "src\\small.bin");  // no key
  SetKey(1, "k");
  Add(1, "src\\text.txt");  // the default: traditional
  const struct {
    int cipher;
    int keyed;
  } choices[] = {{2, 2}, {1, 1}, {256, 2}, {0, 1}, {-5, 1}};
  for (const auto& c : choices) {
    SetCipher(1, c.cipher);
    EXPECT_EQ(Result(1), 0);
    Add(1, "src\\text.txt");  // replaces the entry, at the end
    EXPECT_EQ(Keyed(1, 1), c.keyed) << "cipher " << c.cipher;
  }
  EXPECT_EQ(Keyed(1, 0), 0);
  SetCipher(1, 2);
  Save(1);
  // OPEN keeps the number's choice; CREATE starts again with the traditional one.
  Open(file_, 1, "k");
  Add(1, "src\\small.bin");
  EXPECT_EQ(Keyed(1, 1), 2);
  EXPECT_EQ(Check(1), 1);
  Close(1);
  Create(2, Path("other.pak"));
  SetKey(2, "k");
  Add(2, "src\\small.bin");
  EXPECT_EQ(Keyed(2, 0), 1);
  Close(2);
  SetCipher(300, 2);
  EXPECT_EQ(ErrorCodes(), (std::vector<int>{7}));
}

TEST_F(AesBlocksTest, SevenZipAndBsdtarReadTheBlocksWithTheKeyInUtf8) {
  WriteAesBlock(kAnsiKey);
  std::string out;
  ASSERT_EQ(
      RunShell("LC_ALL=C.UTF-8 7z t -p" + std::string(kUtf8Key) + " " + ShellQuote(UnixPath(file_)),
               &out),
      0)
      << out;
  ASSERT_EQ(RunShell("7z l -slt " + ShellQuote(UnixPath(file_)), &out), 0) << out;
  EXPECT_NE(out.find("Method = AES-256 Deflate"), std::string::npos) << out;
  const std::string folder = Path("bsdtar");
  CreateDirectoryA(folder.c_str(), nullptr);
  ASSERT_EQ(RunShell("LC_ALL=C.UTF-8 bsdtar -xf " + ShellQuote(UnixPath(file_)) + " --passphrase " +
                         kUtf8Key + " -C " + ShellQuote(UnixPath(folder)),
                     &out),
            0)
      << out;
  EXPECT_EQ(FileBytes(folder + "\\src\\text.txt"), text_);
  // The plug-in reads them back with the same key.
  Open(file_, 1, kAnsiKey);
  EXPECT_EQ(Check(1), 1);
  Call("EXTRACT ALL FROM BLOCK", {Value::Int(1), Value::Str(Path("out"))});
  EXPECT_EQ(Result(1), 0);
  EXPECT_EQ(FileBytes(Path("out\\src\\text.txt")), text_);
  Close(1);
}

TEST_F(AesBlocksTest, AesArchivesOfSevenZipExtract) {
  for (const char* method : {"AES128", "AES256"}) {
    SCOPED_TRACE(method);
    const std::string archive = Path(std::string(method) + ".zip");
    std::string out;
    ASSERT_EQ(RunShell("cd " + ShellQuote(UnixPath(Path("src"))) + " && 7z a -tzip -mem=" + method +
                           " -psesame " + ShellQuote(UnixPath(archive)) + " .",
                       &out),
              0)
        << out;
    Open(archive, 1, "sesame");
    EXPECT_EQ(Keyed(1, 0), 2);
    EXPECT_EQ(Check(1), 1);
    const std::string folder = Path(std::string("out-") + method);
    Extract(1, "text.txt", folder);
    EXPECT_EQ(Result(1), 0);
    EXPECT_EQ(FileBytes(folder + "\\text.txt"), text_);
    Close(1);
  }
}

// A wrong key gives 8, a changed byte of the data or of the code 9; nothing
// appears, and a file already there keeps its bytes.
TEST_F(AesBlocksTest, RefusedEntriesWriteNothing) {
  WriteAesBlock("right");
  const std::string good = FileBytes(file_);
  // The first entry's salt starts after its local header, name and AES
  // field; its code takes the last 10 of its packed bytes.
  auto u16 = [&](size_t at) {
    return size_t{uint8_t(good[at])} | size_t{uint8_t(good[at + 1])} << 8;
  };
  const size_t start = 30 + u16(26) + u16(28);
  const size_t packed = u16(18) | u16(20) << 16;
  ASSERT_GT(packed, 28u);
  const struct {
    const char* what;
    size_t at;  // the byte flipped; 0: none
    const char* key;
    int result;
  } cases[] = {
      {"wrong key", 0, "wrong", 8},
      {"a byte of the salt", start + 5, "right", 8},
      {"a byte of the data", start + 18 + (packed - 28) / 2, "right", 9},
      {"a byte of the code", start + packed - 2, "right", 9},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::string bytes = good;
    if (c.at) bytes[c.at] ^= 0x10;
    MakeFile("aes.pak", bytes);
    const std::string old = MakeFile("out\\old\\src\\text.txt", "old");
    Open(file_, 1, c.key);
    const std::string folder = Path("out\\new");
    Extract(1, "src\\text.txt", folder);
    EXPECT_EQ(Result(1), c.result);
    EXPECT_FALSE(FileExists(folder));
    Extract(1, "src\\text.txt", Path("out\\old"));
    EXPECT_EQ(Result(1), c.result);
    EXPECT_EQ(FileBytes(old), "old");
    EXPECT_EQ(Check(1), 0);
    EXPECT_EQ(Result(1), c.result);
    Call("DELETE FILE BLOCK", {Value::Int(1)});
  }
  EXPECT_TRUE(ErrorCodes().empty());
}

}  // namespace
