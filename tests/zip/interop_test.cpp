// Archives cross between the layer and the common ZIP tools in both
// directions, on the POSIX platform: what the layer writes, `unzip`, `7z`,
// `bsdtar` and Python's `zipfile` test and read back byte for byte, and what
// they write, the layer opens, checks and extracts; `unzip` tests the
// committed golden blocks too. A missing tool skips.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>

#include "archive_builder.h"
#include "golden_blocks.h"
#include "platform/posix_platform.h"
#include "zip/archive.h"

namespace {

namespace fs = std::filesystem;

bool Have(const std::string& tool) {
  return std::system(("command -v " + tool + " >/dev/null 2>&1").c_str()) == 0;
}

int RunTool(const std::string& command, std::string* output = nullptr) {
  FILE* pipe = popen((command + " 2>&1").c_str(), "r");
  if (!pipe) return -1;
  std::string text;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
  int status = pclose(pipe);
  if (output) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string ReadFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void WriteFile(const fs::path& path, const std::string& data) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << data;
}

#define REQUIRE_TOOL(tool) \
  if (!Have(tool)) GTEST_SKIP() << tool << " is not installed"

constexpr char kPythonCheck[] = R"(
import sys, zipfile
z = zipfile.ZipFile(sys.argv[1])
if len(sys.argv) > 3: z.setpassword(sys.argv[3].encode())
assert z.testzip() is None
z.extractall(sys.argv[2])
for i in z.infolist(): print(i.filename, i.is_dir())
)";

class Interop : public testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(testing::TempDir()) / "zip-interop-XXXXXX").string();
    ASSERT_TRUE(mkdtemp(&pattern[0]));
    dir_ = pattern;
    src_ = dir_ / "src";
    files_ = {
        {"readme.txt", ziptest::TextBytes(20000)},
        {"noise.bin", ziptest::NoiseBytes(150000, 3)},
        {"empty.txt", ""},
        {"sub/deep.txt", ziptest::TextBytes(70000)},
    };
    for (const auto& [name, data] : files_) WriteFile(src_ / name, data);
  }
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(dir_, ignored);
  }
  std::string Q(const fs::path& p) const { return "'" + p.string() + "'"; }

  // A block made by the layer: every kind of level, a folder, and a removal.
  fs::path WriteBlock(const std::string& password, zip::Cipher cipher = zip::Cipher::kTraditional) {
    fs::path block = dir_ / "block.zip";
    zip::ZipArchive archive(platform_);
    EXPECT_TRUE(archive.Create(block.string()));
    archive.SetPassword(password);
    archive.SetCipher(cipher);
    EXPECT_TRUE(archive.AddFile((src_ / "noise.bin").string(), "doomed.bin", 0));
    const int levels[] = {0, 1, 2, 5, 9, -1};
    for (int level : levels) {
      EXPECT_TRUE(archive.AddFile((src_ / "readme.txt").string(),
                                  "level" + std::to_string(level) + ".txt", level));
    }
    EXPECT_TRUE(archive.AddFile((src_ / "noise.bin").string(), "noise.bin", 9));
    EXPECT_TRUE(archive.AddFile((src_ / "empty.txt").string(), "empty.txt", 9));
    EXPECT_TRUE(archive.AddFile((src_ / "sub").string(), "sub", 9));
    EXPECT_TRUE(archive.AddFile((src_ / "sub/deep.txt").string(), "sub\\deep.txt", 9));
    EXPECT_TRUE(archive.RemoveEntry(0));
    EXPECT_TRUE(archive.Close());
    return block;
  }
  // What the block written above must hold.
  std::map<std::string, std::string> BlockContents() const {
    std::map<std::string, std::string> expected;
    for (const char* level : {"0", "1", "2", "5", "9", "-1"})
      expected[std::string("level") + level + ".txt"] = files_.at("readme.txt");
    expected["noise.bin"] = files_.at("noise.bin");
    expected["empty.txt"] = "";
    expected["sub/deep.txt"] = files_.at("sub/deep.txt");
    return expected;
  }
  void ExpectExtracted(const fs::path& root) {
    for (const auto& [name, data] : BlockContents())
      EXPECT_EQ(ReadFile(root / name), data) << name << " under " << root;
    EXPECT_TRUE(fs::is_directory(root / "sub"));
  }

  // Opens an archive another tool made and checks every entry against the
  // source files. `extra` are entries that do not come from src/.
  void ExpectLayerReads(const fs::path& archivePath, const std::string& password,
                        const std::map<std::string, std::string>& extra = {}) {
    zip::ZipArchive archive(platform_);
    ASSERT_TRUE(archive.Open(archivePath.string())) << archivePath;
    archive.SetPassword(password);
    EXPECT_TRUE(archive.Verify()) << archivePath << ": "
                                  << static_cast<int>(archive.LastError().code);
    std::set<std::string> seen;
    for (size_t i = 0; i < archive.EntryCount(); ++i) {
      std::string name = archive.EntryName(i);
      for (char& c : name)
        if (c == '\\') c = '/';
      if (name.rfind("./", 0) == 0) name = name.substr(2);
      if (name.empty() || name == ".") continue;
      seen.insert(name);
      fs::path out = dir_ / "out" / archivePath.stem() / name;
      ASSERT_TRUE(archive.ExtractEntry(i, out.string())) << name;
      if (archive.IsDirectory(i)) {
        EXPECT_TRUE(fs::is_directory(out)) << name;
        continue;
      }
      auto it = extra.find(name);
      const std::string expected = it != extra.end() ? it->second : ReadFile(src_ / name);
      EXPECT_EQ(ReadFile(out), expected) << archivePath << ": " << name;
    }
    for (const auto& [name, data] : files_)
      EXPECT_TRUE(seen.count(name)) << archivePath << ": " << name;
    for (const auto& [name, data] : extra)
      EXPECT_TRUE(seen.count(name)) << archivePath << ": " << name;
    EXPECT_TRUE(archive.Close());
  }

  // Tests an archive with every tool that reads ZIP files: unzip, 7z and
  // bsdtar test or list it, Python's zipfile tests and extracts it, and
  // what it extracts is `expected` (folders aside).
  void ExpectToolsRead(const fs::path& archivePath,
                       const std::map<std::string, std::string>& expected) {
    std::string output;
    EXPECT_EQ(RunTool("unzip -t " + Q(archivePath), &output), 0) << archivePath << output;
    EXPECT_EQ(RunTool("7z t " + Q(archivePath), &output), 0) << archivePath << output;
    EXPECT_EQ(RunTool("bsdtar -tf " + Q(archivePath), &output), 0) << archivePath << output;
    WriteFile(dir_ / "check.py", kPythonCheck);
    const fs::path out = dir_ / "python" / archivePath.stem();
    EXPECT_EQ(
        RunTool("python3 " + Q(dir_ / "check.py") + " " + Q(archivePath) + " " + Q(out), &output),
        0)
        << archivePath << output;
    for (const auto& [name, data] : expected)
      EXPECT_EQ(ReadFile(out / name), data) << archivePath << ": " << name;
  }

  // An archive with Zip64 records from another tool: the layer reads every
  // entry as `expected` (name to data; folders aside), closes it unchanged
  // without a change, then removes its first file, adds one and saves; the
  // tools read the saved archive, and so does the layer.
  void ExpectZip64RoundTrip(const fs::path& archivePath,
                            std::map<std::string, std::string> expected) {
    const std::string original = ReadFile(archivePath);
    zip::ZipArchive archive(platform_);
    ASSERT_TRUE(archive.Open(archivePath.string()))
        << archivePath << ": " << static_cast<int>(archive.LastError().code);
    EXPECT_TRUE(archive.Verify()) << archivePath << ": "
                                  << static_cast<int>(archive.LastError().code);
    std::map<std::string, std::string> read;
    size_t firstFile = archive.EntryCount();
    for (size_t i = 0; i < archive.EntryCount(); ++i) {
      if (archive.IsDirectory(i)) continue;
      if (firstFile == archive.EntryCount()) firstFile = i;
      std::string name = archive.EntryName(i);
      for (char& c : name)
        if (c == '\\') c = '/';
      const fs::path out = dir_ / "layer" / archivePath.stem() / std::to_string(i);
      ASSERT_TRUE(archive.ExtractEntry(i, out.string())) << archivePath << ": " << name;
      read[name] = ReadFile(out);
    }
    EXPECT_EQ(read, expected) << archivePath;
    ASSERT_TRUE(archive.Close());
    EXPECT_EQ(ReadFile(archivePath), original) << archivePath << " changed by an unchanged close";

    ASSERT_TRUE(archive.Open(archivePath.string()));
    ASSERT_LT(firstFile, archive.EntryCount()) << archivePath;
    std::string removed = archive.EntryName(firstFile);
    for (char& c : removed)
      if (c == '\\') c = '/';
    ASSERT_TRUE(archive.RemoveEntry(firstFile));
    expected.erase(removed);
    ASSERT_TRUE(archive.AddFile((src_ / "readme.txt").string(), "added.txt", 9));
    expected["added.txt"] = files_.at("readme.txt");
    ASSERT_TRUE(archive.Close());
    ExpectToolsRead(archivePath, expected);
    ASSERT_TRUE(archive.Open(archivePath.string()));
    EXPECT_TRUE(archive.Verify()) << archivePath;
    EXPECT_TRUE(archive.Close());
  }

  // Every source file, by its name in the archives the tools make.
  std::map<std::string, std::string> AllFiles() const { return {files_.begin(), files_.end()}; }

  zip::PosixPlatform platform_;
  fs::path dir_;
  fs::path src_;
  std::map<std::string, std::string> files_;
};

TEST_F(Interop, UnzipTestsAndExtractsBlocks) {
  REQUIRE_TOOL("unzip");
  for (const std::string password : {"", "sesame"}) {
    fs::path block = WriteBlock(password);
    const std::string key = password.empty() ? "" : " -P " + password;
    std::string output;
    EXPECT_EQ(RunTool("unzip -t" + key + " " + Q(block), &output), 0) << output;
    fs::path out = dir_ / ("unzip" + password);
    EXPECT_EQ(RunTool("unzip -q" + key + " " + Q(block) + " -d " + Q(out), &output), 0) << output;
    ExpectExtracted(out);
  }
}

// The committed golden blocks, as they are in the tree (golden_test.cpp
// checks that the layer writes them).
TEST_F(Interop, UnzipTestsTheGoldenBlocks) {
  REQUIRE_TOOL("unzip");
  for (const ziptest::GoldenBlock& block : ziptest::GoldenBlocks()) {
    const std::string key = *block.key ? " -P '" + std::string(block.key) + "'" : "";
    std::string output;
    // unzip reads no AES; 7-Zip tests those.
    const std::string command =
        block.aes ? "7z t -p'" + std::string(block.key) + "'" : "unzip -t" + key;
    EXPECT_EQ(RunTool(command + " " + Q(ziptest::GoldenPath(block)), &output), 0)
        << block.file << ": " << output;
  }
}

// bsdtar refuses a whole archive that holds a ".." part; every golden
// block lists, and the plain names' block lists plain names only.
TEST_F(Interop, BsdtarListsTheGoldenBlocks) {
  REQUIRE_TOOL("bsdtar");
  for (const ziptest::GoldenBlock& block : ziptest::GoldenBlocks()) {
    std::string output;
    EXPECT_EQ(RunTool("bsdtar -tf " + Q(ziptest::GoldenPath(block)), &output), 0)
        << block.file << ": " << output;
    if (std::string(block.file) == "plain-names.zip") {
      EXPECT_EQ(output,
                "saves/slot1.sav\nGame/saves/slot.sav\nmedia/tex.bmp\nx.qb\nshared/x.txt\n"
                "b/y.txt\ndir/file.txt\npack/\n");
    }
  }
}

// AES blocks: 7-Zip tests and extracts them, bsdtar extracts them with the
// passphrase; the key with "é" goes in as UTF-8, as the tools take it.
TEST_F(Interop, SevenZipAndBsdtarReadAesBlocks) {
  REQUIRE_TOOL("7z");
  REQUIRE_TOOL("bsdtar");
  for (const std::string password : {"sesame", "caf\xc3\xa9"}) {
    fs::path block = WriteBlock(password, zip::Cipher::kAes256);
    std::string output;
    const std::string utf8 = "LC_ALL=C.UTF-8 ";
    EXPECT_EQ(RunTool(utf8 + "7z t -p'" + password + "' " + Q(block), &output), 0) << output;
    EXPECT_EQ(RunTool("7z l -slt " + Q(block), &output), 0) << output;
    EXPECT_NE(output.find("Method = AES-256 Deflate"), std::string::npos) << output;
    fs::path out = dir_ / "7z-aes";
    fs::remove_all(out);
    EXPECT_EQ(RunTool(utf8 + "7z x -y -p'" + password + "' -o" + Q(out) + " " + Q(block), &output),
              0)
        << output;
    ExpectExtracted(out);
    out = dir_ / "bsdtar-aes";
    fs::remove_all(out);
    fs::create_directories(out);
    EXPECT_EQ(
        RunTool(utf8 + "bsdtar -xf " + Q(block) + " --passphrase '" + password + "' -C " + Q(out),
                &output),
        0)
        << output;
    ExpectExtracted(out);
  }
}

// AES archives of 7-Zip at every strength, and of bsdtar with a key that
// holds "é" (7-Zip writes no ZIP archive with such a key).
TEST_F(Interop, LayerReadsAesArchivesOf7zAndBsdtar) {
  REQUIRE_TOOL("7z");
  REQUIRE_TOOL("bsdtar");
  struct Case {
    const char* name;
    const char* command;  // run in src/, writing ../NAME.zip
    const char* password;
  };
  const Case cases[] = {
      {"7z-aes128", "7z a -tzip -mem=AES128 -psesame", "sesame"},
      {"7z-aes192", "7z a -tzip -mem=AES192 -psesame", "sesame"},
      {"7z-aes256", "7z a -tzip -mem=AES256 -psesame", "sesame"},
      {"bsdtar-aes128",
       "bsdtar --format zip --options zip:encryption=aes128 --passphrase 'caf\xc3\xa9' -cf",
       "caf\xc3\xa9"},
      {"bsdtar-aes256",
       "bsdtar --format zip --options zip:encryption=aes256 --passphrase 'caf\xc3\xa9' -cf",
       "caf\xc3\xa9"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path archive = dir_ / (std::string(c.name) + ".zip");
    std::string output;
    ASSERT_EQ(RunTool("cd " + Q(src_) + " && LC_ALL=C.UTF-8 " + c.command + " " + Q(archive) +
                          " readme.txt noise.bin empty.txt sub",
                      &output),
              0)
        << output;
    ExpectLayerReads(archive, c.password);
    zip::ZipArchive layer(platform_);
    ASSERT_TRUE(layer.Open(archive.string()));
    layer.SetPassword("not it");
    EXPECT_FALSE(layer.Verify());
    EXPECT_EQ(layer.LastError().code, zip::ErrorCode::WrongKey);
  }
}

TEST_F(Interop, SevenZipTestsBlocks) {
  REQUIRE_TOOL("7z");
  for (const std::string password : {"", "sesame"}) {
    fs::path block = WriteBlock(password);
    std::string output;
    EXPECT_EQ(RunTool("7z t -p" + password + " " + Q(block), &output), 0) << output;
    fs::path out = dir_ / ("7z" + password);
    EXPECT_EQ(RunTool("7z x -y -p" + password + " -o" + Q(out) + " " + Q(block), &output), 0)
        << output;
    ExpectExtracted(out);
  }
}

TEST_F(Interop, BsdtarListsBlocks) {
  REQUIRE_TOOL("bsdtar");
  fs::path block = WriteBlock("");
  std::string output;
  ASSERT_EQ(RunTool("bsdtar -tf " + Q(block), &output), 0) << output;
  EXPECT_EQ(output,
            "level0.txt\nlevel1.txt\nlevel2.txt\nlevel5.txt\nlevel9.txt\nlevel-1.txt\n"
            "noise.bin\nempty.txt\nsub/\nsub/deep.txt\n");
  fs::path out = dir_ / "bsdtar";
  fs::create_directories(out);
  EXPECT_EQ(RunTool("bsdtar -xf " + Q(block) + " -C " + Q(out), &output), 0) << output;
  ExpectExtracted(out);
}

TEST_F(Interop, PythonZipfileReadsBlocks) {
  REQUIRE_TOOL("python3");
  WriteFile(dir_ / "check.py", kPythonCheck);
  for (const std::string password : {"", "sesame"}) {
    fs::path block = WriteBlock(password);
    fs::path out = dir_ / ("python" + password);
    std::string output;
    ASSERT_EQ(RunTool("python3 " + Q(dir_ / "check.py") + " " + Q(block) + " " + Q(out) +
                          (password.empty() ? "" : " " + password),
                      &output),
              0)
        << output;
    EXPECT_NE(output.find("sub/ True\n"), std::string::npos) << output;
    ExpectExtracted(out);
  }
}

TEST_F(Interop, LayerReadsArchivesOfZip) {
  REQUIRE_TOOL("zip");
  std::string output;
  ASSERT_EQ(
      RunTool("cd " + Q(src_) + " && zip -q -r ../zip.zip . && zip -q -r -P sesame ../zipe.zip .",
              &output),
      0)
      << output;
  ExpectLayerReads(dir_ / "zip.zip", "");
  ExpectLayerReads(dir_ / "zipe.zip", "sesame");
}

TEST_F(Interop, LayerReadsArchivesOf7z) {
  REQUIRE_TOOL("7z");
  std::string output;
  ASSERT_EQ(
      RunTool("cd " + Q(src_) + " && 7z a -tzip ../7z.zip . && 7z a -tzip -psesame ../7ze.zip .",
              &output),
      0)
      << output;
  ExpectLayerReads(dir_ / "7z.zip", "");
  ExpectLayerReads(dir_ / "7ze.zip", "sesame");
}

TEST_F(Interop, LayerReadsArchivesOfBsdtar) {
  REQUIRE_TOOL("bsdtar");
  std::string output;
  ASSERT_EQ(
      RunTool("cd " + Q(src_) + " && bsdtar -a -cf ../tar.zip readme.txt noise.bin empty.txt sub",
              &output),
      0)
      << output;
  ExpectLayerReads(dir_ / "tar.zip", "");
}

TEST_F(Interop, LayerReadsArchivesOfPythonWithUtf8Names) {
  REQUIRE_TOOL("python3");
  WriteFile(dir_ / "make.py", R"(
import os, sys, zipfile
src, target = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(target, 'w', zipfile.ZIP_DEFLATED) as z:
    for root, dirs, files in os.walk(src):
        for d in dirs:
            z.write(os.path.join(root, d), os.path.relpath(os.path.join(root, d), src))
        for f in files:
            z.write(os.path.join(root, f), os.path.relpath(os.path.join(root, f), src))
    z.writestr('caf\u00e9/na\u00efve.txt', 'non-ASCII name')
)");
  std::string output;
  ASSERT_EQ(
      RunTool("python3 " + Q(dir_ / "make.py") + " " + Q(src_) + " " + Q(dir_ / "py.zip"), &output),
      0)
      << output;
  // The POSIX platform reads a UTF-8 name as it stands.
  ExpectLayerReads(dir_ / "py.zip", "", {{"caf\xC3\xA9/na\xC3\xAFve.txt", "non-ASCII name"}});
}

// Comments both ways: what the layer writes, unzip and Python's zipfile
// show; what zipfile writes, the layer reads. Plain ASCII, since the POSIX
// platform stores names and comments as they stand.
TEST_F(Interop, CommentsAreSharedWithTheTools) {
  REQUIRE_TOOL("unzip");
  REQUIRE_TOOL("python3");
  const fs::path block = dir_ / "commented.zip";
  {
    zip::ZipArchive archive(platform_);
    ASSERT_TRUE(archive.Create(block.string()));
    ASSERT_TRUE(archive.AddData("state", "slot.sav", 0x2A430000, 9));
    ASSERT_TRUE(archive.AddData("other", "other.sav", 0x2A430000, 0));
    ASSERT_TRUE(archive.SetEntryComment(0, "Chapter 3, the harbour"));
    ASSERT_TRUE(archive.SetComment("Saves of the lighthouse"));
    ASSERT_TRUE(archive.Close());
  }
  std::string output;
  EXPECT_EQ(RunTool("unzip -t " + Q(block), &output), 0) << output;
  EXPECT_EQ(RunTool("unzip -z " + Q(block), &output), 0) << output;
  EXPECT_NE(output.find("Saves of the lighthouse"), std::string::npos) << output;
  WriteFile(dir_ / "comments.py", R"(
import sys, zipfile
with zipfile.ZipFile(sys.argv[1]) as z:
    print(z.comment.decode(), '|', z.getinfo('slot.sav').comment.decode(), '|',
          z.getinfo('other.sav').comment.decode(), '|', z.read('slot.sav').decode())
with zipfile.ZipFile(sys.argv[2], 'w') as z:
    info = zipfile.ZipInfo('made.txt')
    info.comment = b'written by zipfile'
    z.writestr(info, 'made')
    z.comment = b'the archive of zipfile'
)");
  ASSERT_EQ(
      RunTool("python3 " + Q(dir_ / "comments.py") + " " + Q(block) + " " + Q(dir_ / "python.zip"),
              &output),
      0)
      << output;
  EXPECT_EQ(output, "Saves of the lighthouse | Chapter 3, the harbour |  | state\n");
  zip::ZipArchive archive(platform_);
  ASSERT_TRUE(archive.Open((dir_ / "python.zip").string()));
  EXPECT_EQ(archive.EntryComment(0), "written by zipfile");
  EXPECT_EQ(archive.Comment(), "the archive of zipfile");
}

#define REQUIRE_READING_TOOLS() \
  REQUIRE_TOOL("unzip");        \
  REQUIRE_TOOL("7z");           \
  REQUIRE_TOOL("bsdtar");       \
  REQUIRE_TOOL("python3")

// zipfile writes Zip64 local sizes for an entry opened with force_zip64,
// followed by a Zip64 data descriptor where the output cannot seek.
TEST_F(Interop, LayerReadsAndSavesZip64ArchivesOfPython) {
  REQUIRE_READING_TOOLS();
  WriteFile(dir_ / "make.py", R"(
import io, os, sys, zipfile
src, seekable, streamed = sys.argv[1:4]
class Pipe(io.RawIOBase):
    def __init__(self, f): self.f = f
    def writable(self): return True
    def write(self, b): return self.f.write(b)
def fill(z):
    for root, dirs, files in os.walk(src):
        for f in sorted(files):
            path = os.path.join(root, f)
            info = zipfile.ZipInfo(os.path.relpath(path, src), (2001, 2, 3, 4, 5, 6))
            info.compress_type = zipfile.ZIP_DEFLATED
            with open(path, 'rb') as i, z.open(info, 'w', force_zip64=True) as o:
                o.write(i.read())
with zipfile.ZipFile(seekable, 'w') as z:
    fill(z)
with open(streamed, 'wb') as f, zipfile.ZipFile(Pipe(f), 'w') as z:
    fill(z)
)");
  std::string output;
  ASSERT_EQ(RunTool("python3 " + Q(dir_ / "make.py") + " " + Q(src_) + " " + Q(dir_ / "py.zip") +
                        " " + Q(dir_ / "pystream.zip"),
                    &output),
            0)
      << output;
  ExpectZip64RoundTrip(dir_ / "py.zip", AllFiles());
  ExpectZip64RoundTrip(dir_ / "pystream.zip", AllFiles());
}

// bsdtar's zip64 option: Zip64 local sizes, Zip64 data descriptors and a
// Zip64 end record and locator.
TEST_F(Interop, LayerReadsAndSavesZip64ArchivesOfBsdtar) {
  REQUIRE_READING_TOOLS();
  std::string output;
  ASSERT_EQ(RunTool("cd " + Q(src_) + " && bsdtar --format zip --options zip:zip64 -cf " +
                        "../tar64.zip readme.txt noise.bin empty.txt sub",
                    &output),
            0)
      << output;
  ExpectZip64RoundTrip(dir_ / "tar64.zip", AllFiles());
}

// zip writes a Zip64 end record and locator, and Zip64 local sizes, for
// input from a pipe.
TEST_F(Interop, LayerReadsAndSavesPipedArchivesOfZip) {
  REQUIRE_TOOL("zip");
  REQUIRE_READING_TOOLS();
  std::string output;
  ASSERT_EQ(RunTool("cd " + Q(src_) + " && cat readme.txt | zip -q ../piped.zip -", &output), 0)
      << output;
  ExpectZip64RoundTrip(dir_ / "piped.zip", {{"-", files_.at("readme.txt")}});
}

// zip -fz writes Zip64 blocks in the central records too, and marks the
// end record's directory offset.
TEST_F(Interop, LayerReadsAndSavesArchivesZipWritesWithZip64) {
  REQUIRE_TOOL("zip");
  REQUIRE_READING_TOOLS();
  std::string output;
  ASSERT_EQ(RunTool("cd " + Q(src_) + " && zip -q -fz -r ../forced.zip .", &output), 0) << output;
  ExpectZip64RoundTrip(dir_ / "forced.zip", AllFiles());
}

// No tool here writes Zip64 blocks for offsets or compressed sizes within
// 4 GiB; the builder does, and the tools read its archives as the layer
// does.
TEST_F(Interop, ToolsReadZip64ArchivesOfTheBuilderAndTheLayersSaves) {
  REQUIRE_READING_TOOLS();
  std::vector<ziptest::RawEntry> entries;
  for (const auto& [name, data] : files_) {
    ziptest::RawEntry entry{name, ziptest::RawDeflate(data, 6), data};
    entry.method = 8;
    if (data.empty()) {
      entry.data = "";
      entry.method = 0;
    }
    entry.localZip64 = true;
    entry.centralZip64 = ziptest::kZip64AllFields;
    entries.push_back(entry);
  }
  const fs::path built = dir_ / "built.zip";
  WriteFile(built, ziptest::BuildArchive(entries, "", {true, true, ""}).bytes);
  ExpectToolsRead(built, AllFiles());
  ExpectZip64RoundTrip(built, AllFiles());
}

// A full block counts 0xffff entries in its end record, which also stands
// for a Zip64 marker; with no Zip64 end record every tool reads it as the
// 65,535 entries it holds.
TEST_F(Interop, ToolsReadAFullBlockWithoutZip64) {
  REQUIRE_READING_TOOLS();
  const fs::path block = dir_ / "full.zip";
  {
    zip::ZipArchive archive(platform_);
    ASSERT_TRUE(archive.Create(block.string()));
    for (int i = 0; i < 65535; ++i)
      ASSERT_TRUE(archive.AddFile((src_ / "empty.txt").string(), "e" + std::to_string(i), 0));
    ASSERT_TRUE(archive.Close());
  }
  const std::string bytes = ReadFile(block);
  ASSERT_EQ(ziptest::U16(bytes, bytes.size() - 12), 0xffff);
  std::string output;
  EXPECT_EQ(RunTool("unzip -tqq " + Q(block), &output), 0) << output;
  EXPECT_EQ(RunTool("unzip -l " + Q(block) + " | tail -n 1", &output), 0);
  EXPECT_NE(output.find("65535 files"), std::string::npos) << output;
  EXPECT_EQ(RunTool("7z t " + Q(block), &output), 0) << output;
  EXPECT_NE(output.find("Files: 65535"), std::string::npos) << output;
  EXPECT_EQ(RunTool("bsdtar -tf " + Q(block) + " | wc -l", &output), 0);
  EXPECT_EQ(std::stoi(output), 65535) << output;
  EXPECT_EQ(RunTool("python3 -c \"import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]); "
                    "assert z.testzip() is None; print(len(z.infolist()))\" " +
                        Q(block),
                    &output),
            0)
      << output;
  EXPECT_EQ(output, "65535\n");
}

}  // namespace
