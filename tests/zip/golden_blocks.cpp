/*
 * Builds small archives from fixed sources on an in-memory platform, so that their bytes can be
 * compared between runs. GoldenBlocks lists the cases, each with a function that puts down its
 * sources and adds them; WriteGoldenBlock creates the archive, runs that function, closes the
 * archive and returns its bytes. Source contents, times, attributes, levels, seed and order of
 * adds all feed the result, so changing one of them can change the blocks that use it.
 */
#include "golden_blocks.h"

#include <gtest/gtest.h>

#include "zip/plain_names.h"

namespace ziptest {
namespace {

// 2009-06-15 10:30:20 and 1999-12-31 23:59:58, in MS-DOS form.
constexpr uint32_t kTextTime =
    (29u << 25) | (6u << 21) | (15u << 16) | (10u << 11) | (30u << 5) | 10u;
// The year counts from 1980 and the seconds go in steps of two: 19 gives 1999, and 29 gives 58
// seconds.
constexpr uint32_t kBytesTime =
    (19u << 25) | (12u << 21) | (31u << 16) | (23u << 11) | (59u << 5) | 29u;
constexpr uint32_t kReadOnlyArchive = zip::kAttributeReadOnly | zip::kAttributeArchive;

// Text that deflates, and every byte value once, which does not.
std::string Text() {
  std::string text;
  for (int line = 1; line <= 60; ++line) {
    text += "Line " + std::to_string(line) +
            ": a block keeps the files of a level together, packed and checked.\r\n";
  }
  return text;
}
std::string EveryByte() {
  std::string bytes;
  // The counter is an int because an 8-bit one would wrap before reaching 256 and the loop would
  // not end.
  for (int b = 0; b < 256; ++b) bytes.push_back(static_cast<char>(b));
  return bytes;
}

void PutSources(zip::MemoryPlatform& platform) {
  platform.PutFile("src/readme.txt", Text(), kTextTime, zip::kAttributeArchive);
  platform.PutFile("src/bytes.bin", EveryByte(), kBytesTime, kReadOnlyArchive);
}

// The level is a template parameter so that each level is a plain function, which fits the
// function pointer in GoldenBlock; a lambda capturing the level would not.
template <int kLevel>
void TwoFiles(zip::MemoryPlatform& platform, zip::ZipArchive& archive) {
  PutSources(platform);
  EXPECT_TRUE(archive.AddFile("src/readme.txt", "readme.txt", kLevel));
  EXPECT_TRUE(archive.AddFile("src/bytes.bin", "data\\bytes.bin", kLevel));
}

void Keyed(zip::MemoryPlatform& platform, zip::ZipArchive& archive) {
  PutSources(platform);
  // The seed is set before the first add, so that the random bytes drawn while encrypting repeat
  // from run to run.
  platform.SetRandomSeed(20090615);
  archive.SetPassword("golden key");
  EXPECT_TRUE(archive.AddFile("src/readme.txt", "readme.txt", 6));
  EXPECT_TRUE(archive.AddFile("src/bytes.bin", "bytes.bin", 0));
}

// AES-256 entries, the salts from the fixed seed: the same bytes over every
// system's AES.
void Aes(zip::MemoryPlatform& platform, zip::ZipArchive& archive) {
  PutSources(platform);
  platform.SetRandomSeed(20090615);
  archive.SetPassword("golden key");
  // This is the one step that differs from Keyed; it comes before the adds so that both entries
  // use the cipher.
  archive.SetCipher(zip::Cipher::kAes256);
  EXPECT_TRUE(archive.AddFile("src/readme.txt", "readme.txt", 6));
  EXPECT_TRUE(archive.AddFile("src/bytes.bin", "bytes.bin", 0));
}

void WithFolders(zip::MemoryPlatform& platform, zip::ZipArchive& archive) {
  PutSources(platform);
  platform.PutFolder("src/levels", kTextTime, zip::kAttributeDirectory);
  platform.PutFolder("src/levels/empty", kBytesTime,
                     zip::kAttributeDirectory | 0x02);  // hidden
  EXPECT_TRUE(archive.AddFile("src/levels", "levels", 9));
  EXPECT_TRUE(archive.AddFile("src/readme.txt", "levels\\one.txt", 9));
  EXPECT_TRUE(archive.AddFile("src/levels/empty", "levels\\empty", 9));
}

// Names as a program writes them, each stored under its plain form.
void PlainNames(zip::MemoryPlatform& platform, zip::ZipArchive& archive) {
  PutSources(platform);
  platform.PutFolder("src/pack", kTextTime, zip::kAttributeDirectory);
  // The names cover forward slashes, a drive, a leading backslash, leading and inner dot parts,
  // and a trailing dot and space. They share one source, so the entries differ in name alone.
  const char* const files[] = {"saves/slot1.sav", "C:\\Game\\saves\\slot.sav", "\\media\\tex.bmp",
                               ".\\x.qb",         "..\\shared\\x.txt",         "a\\..\\b\\y.txt",
                               "dir.\\file.txt "};
  for (const char* name : files)
    EXPECT_TRUE(archive.AddFile("src/readme.txt", zip::PlainName(name), 9)) << name;
  EXPECT_TRUE(archive.AddFile("src/pack", zip::PlainName("C:\\pack\\"), 9));
}

}  // namespace

// A row's key must be the password its function sets, since the two are written separately.
std::vector<GoldenBlock> GoldenBlocks() {
  return {
      {"stored.zip", "", TwoFiles<0>},      {"deflate-1.zip", "", TwoFiles<1>},
      {"deflate-9.zip", "", TwoFiles<9>},   {"keyed.zip", "golden key", Keyed},
      {"folders.zip", "", WithFolders},     {"plain-names.zip", "", PlainNames},
      {"aes.zip", "golden key", Aes, true},
  };
}

std::string GoldenPath(const GoldenBlock& block) {
  return std::string(ZIP_GOLDEN_DIR) + "/" + block.file;
}

std::string WriteGoldenBlock(const GoldenBlock& block) {
  // A new platform for each block keeps files and the random seed of one block from reaching
  // another.
  zip::MemoryPlatform platform;
  zip::ZipArchive archive(platform);
  // The checks here don't stop the function: after a failure it goes on and returns whatever the
  // block file holds.
  EXPECT_TRUE(archive.Create("block.zip"));
  block.write(platform, archive);
  EXPECT_TRUE(archive.Close());
  return platform.Contents("block.zip");
}

}  // namespace ziptest
