// The bytes the layer writes: local header, data, descriptor, central record
// and end record, field by field, for each compression level and for
// encrypted and directory entries.
#include <gtest/gtest.h>

#include "archive_builder.h"
#include "platform/memory_platform.h"
#include "zip/archive.h"
#include "zip/pkware_crypto.h"

namespace {

using ziptest::Crc;
using ziptest::U16;
using ziptest::U32;

// Packed as MS-DOS date and time: the high word holds years since 1980, month and day, the low
// word hours, minutes and two-second units, so the final 9 stands for 18 seconds. The value is
// 0x2EEEACA9, and its fields all differ, so swapped words or bytes would show up in the checks.
constexpr uint32_t kSourceTime =
    (23u << 25) | (7u << 21) | (14u << 16) | (21u << 11) | (37u << 5) | 9u;
constexpr uint32_t kSourceAttributes = 0x00002021;  // archive, read-only, not indexed

// Builds a block with one entry through the layer and returns the bytes of the closed file. The
// checks are EXPECT because an ASSERT cannot be used in a function that returns a value; after a
// failure the caller still gets whatever bytes are there.
std::string Written(zip::MemoryPlatform& platform, const std::string& content, int level,
                    const std::string& password = "") {
  platform.PutFile("src/data.txt", content, kSourceTime, kSourceAttributes);
  zip::ZipArchive archive(platform);
  EXPECT_TRUE(archive.Create("block.zip"));
  archive.SetPassword(password);
  EXPECT_TRUE(archive.AddFile("src/data.txt", "data.txt", level));
  EXPECT_TRUE(archive.Close());
  return platform.Contents("block.zip");
}

TEST(EntryFormat, EmptyArchiveIsTheEndRecordAlone) {
  zip::MemoryPlatform platform;
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("empty.zip"));
  ASSERT_TRUE(archive.Close());
  // The explicit length of 4 takes the signature alone. The 18 zeros behind it are the disk
  // numbers, entry counts, directory size and offset, and comment length, which makes the 22 bytes
  // of an end record without comment.
  EXPECT_EQ(platform.Contents("empty.zip"), std::string("PK\x05\x06", 4) + std::string(18, '\0'));
}

// One requested level and what it must become in the file. Method 0 is stored, and zlibLevel is
// then not used; method 8 is deflate. The flags carry the deflate speed hint in bits 1 and 2: 6
// for level 1, 4 for level 2, 2 for levels 8 and 9, and 0 for the levels between.
struct LevelCase {
  int level;
  uint16_t method;
  int zlibLevel;
  uint16_t flags;
};

class LevelFormat : public testing::TestWithParam<LevelCase> {};

TEST_P(LevelFormat, HeadersAndDataFollowTheLevel) {
  const LevelCase c = GetParam();
  const std::string content = ziptest::TextBytes(150000);  // three chunks
  zip::MemoryPlatform platform;
  const std::string b = Written(platform, content, c.level);

  // The deflated data must equal a separate raw deflate of the whole content byte for byte, so
  // feeding the content in chunks may not change the stream.
  const std::string expectedData =
      c.method == 0 ? content : ziptest::RawDeflate(content, c.zlibLevel);
  const size_t csize = expectedData.size();
  // Local header.
  EXPECT_EQ(U32(b, 0), 0x04034b50u);
  EXPECT_EQ(U16(b, 4), 20);
  EXPECT_EQ(U16(b, 6), c.flags);
  EXPECT_EQ(U16(b, 8), c.method);
  // Time and date are two 16-bit fields here, time first. Read as one little-endian 32-bit value
  // they give kSourceTime, which is how the central record is checked below.
  EXPECT_EQ(U16(b, 10), kSourceTime & 0xffff);
  EXPECT_EQ(U16(b, 12), kSourceTime >> 16);
  EXPECT_EQ(U32(b, 14), Crc(content));
  EXPECT_EQ(U32(b, 18), csize);
  EXPECT_EQ(U32(b, 22), content.size());
  EXPECT_EQ(U16(b, 26), 8);
  EXPECT_EQ(U16(b, 28), 0);
  EXPECT_EQ(b.substr(30, 8), "data.txt");
  // Data starts at 38: 30 bytes of fixed header and 8 of name. Comparing to a bool keeps a failure
  // from printing the whole content.
  EXPECT_TRUE(b.compare(38, csize, expectedData) == 0) << "data at level " << c.level;
  // Central record, right behind the data: no descriptor without encryption.
  const size_t cd = 38 + csize;
  EXPECT_EQ(U32(b, cd), 0x02014b50u);
  EXPECT_EQ(U16(b, cd + 4), 20);  // made by: 2.0, MS-DOS
  EXPECT_EQ(U16(b, cd + 6), 20);
  EXPECT_EQ(U16(b, cd + 8), c.flags);
  EXPECT_EQ(U16(b, cd + 10), c.method);
  EXPECT_EQ(U32(b, cd + 12), kSourceTime);
  EXPECT_EQ(U32(b, cd + 16), Crc(content));
  EXPECT_EQ(U32(b, cd + 20), csize);
  EXPECT_EQ(U32(b, cd + 24), content.size());
  EXPECT_EQ(U16(b, cd + 28), 8);
  EXPECT_EQ(U16(b, cd + 30), 0);  // extra
  EXPECT_EQ(U16(b, cd + 32), 0);  // comment
  EXPECT_EQ(U16(b, cd + 34), 0);  // disk
  EXPECT_EQ(U16(b, cd + 36), 0);  // internal attributes
  // All 32 bits of the attributes have to survive, including 0x2000, which lies above the low byte
  // that MS-DOS attributes use.
  EXPECT_EQ(U32(b, cd + 38), kSourceAttributes);
  EXPECT_EQ(U32(b, cd + 42), 0u);
  EXPECT_EQ(b.substr(cd + 46, 8), "data.txt");
  // End record.
  const size_t end = cd + 54;
  ASSERT_EQ(b.size(), end + 22);
  EXPECT_EQ(U32(b, end), 0x06054b50u);
  EXPECT_EQ(U32(b, end + 4), 0u);  // disk numbers
  EXPECT_EQ(U16(b, end + 8), 1);
  EXPECT_EQ(U16(b, end + 10), 1);
  EXPECT_EQ(U32(b, end + 12), 54u);
  EXPECT_EQ(U32(b, end + 16), cd);
  EXPECT_EQ(U16(b, end + 20), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Levels, LevelFormat,
    testing::Values(LevelCase{0, 0, 0, 0}, LevelCase{1, 8, 1, 6}, LevelCase{2, 8, 2, 4},
                    LevelCase{3, 8, 3, 0}, LevelCase{5, 8, 5, 0}, LevelCase{7, 8, 7, 0},
                    LevelCase{8, 8, 8, 2}, LevelCase{9, 8, 9, 2}, LevelCase{-1, 8, 6, 0},
                    // Outside -1..9 the level is clamped.
                    LevelCase{12, 8, 9, 2}, LevelCase{-7, 8, 6, 0}),
    [](const testing::TestParamInfo<LevelCase>& info) {
      // Test names may not contain a minus sign, so -1 becomes Minus1 and -7 becomes Minus7.
      int level = info.param.level;
      return level < 0 ? "Minus" + std::to_string(-level) : "Level" + std::to_string(level);
    });

class EncryptedFormat : public testing::TestWithParam<int> {};

TEST_P(EncryptedFormat, HeaderDescriptorAndWrittenBackValues) {
  const int level = GetParam();
  const std::string content = ziptest::TextBytes(70000);
  zip::MemoryPlatform platform;
  // The encryption header holds random bytes, so the seed is fixed to let them be drawn again
  // below.
  platform.SetRandomSeed(42);
  const std::string b = Written(platform, content, level, "pass word");

  // Bit 0 marks encryption and bit 3 a descriptor behind the data, together 9. Level 9 adds its
  // speed hint of 2, giving 0x000B.
  const uint16_t flags = level == 0 ? 0x0009 : 0x000B;
  const std::string plainData = level == 0 ? content : ziptest::RawDeflate(content, 9);
  // The compressed size counts the 12-byte encryption header, for stored data too: 70000 bytes at
  // level 0 give 70012.
  const size_t csize = plainData.size() + 12;
  EXPECT_EQ(U16(b, 6), flags);
  EXPECT_EQ(U16(b, 8), level == 0 ? 0 : 8);
  // The values are written back into the local header as well.
  EXPECT_EQ(U32(b, 14), Crc(content));
  EXPECT_EQ(U32(b, 18), csize);
  EXPECT_EQ(U32(b, 22), content.size());
  // Descriptor with its signature right after the data.
  const size_t dd = 38 + csize;
  EXPECT_EQ(U32(b, dd), 0x08074b50u);
  EXPECT_EQ(U32(b, dd + 4), Crc(content));
  EXPECT_EQ(U32(b, dd + 8), csize);
  EXPECT_EQ(U32(b, dd + 12), content.size());
  // The descriptor is four 32-bit values, so the directory starts 16 bytes behind the data.
  const size_t cd = dd + 16;
  EXPECT_EQ(U32(b, cd), 0x02014b50u);
  EXPECT_EQ(U16(b, cd + 8), flags);
  EXPECT_EQ(U32(b, cd + 16), Crc(content));
  EXPECT_EQ(U32(b, cd + 20), csize);
  EXPECT_EQ(U32(b, cd + 24), content.size());
  EXPECT_EQ(U32(b, b.size() - 22 + 16), cd);

  // The header is 11 random bytes and the time word's high byte.
  std::string data = b.substr(38, csize);
  // The cipher's keys change with each plain byte, so the header and the data are decrypted in one
  // run from the start; skipping the header would garble the rest.
  zip::PkwareKeys keys("pass word");
  keys.Decrypt(reinterpret_cast<uint8_t*>(&data[0]), data.size());
  // A fresh platform with the same seed repeats the sequence from its beginning, so this matches
  // only while the header is the first thing the layer draws.
  zip::MemoryPlatform sameSeed;
  sameSeed.SetRandomSeed(42);
  uint8_t random[11];
  sameSeed.RandomBytes(random, sizeof random);
  EXPECT_EQ(data.substr(0, 11), std::string(reinterpret_cast<char*>(random), 11));
  // Byte 12 is the one a reader checks the password against. With a descriptor the CRC comes after
  // the data, so the time word stands in: 0xACA9 gives 0xAC.
  EXPECT_EQ(static_cast<uint8_t>(data[11]), (kSourceTime >> 8) & 0xff);
  EXPECT_EQ(data.substr(12), plainData);
}

INSTANTIATE_TEST_SUITE_P(Levels, EncryptedFormat, testing::Values(0, 9));

TEST(EntryFormat, SameSeedWritesTheSameBytes) {
  zip::MemoryPlatform first, second;
  first.SetRandomSeed(7);
  second.SetRandomSeed(7);
  // Content, time, attributes and password are equal, so the random header is the one thing that
  // could differ, and the seed settles it.
  EXPECT_EQ(Written(first, "abc", 5, "k"), Written(second, "abc", 5, "k"));
}

TEST(EntryFormat, DirectoryEntryIsStoredWithTrailingSlashAndNoData) {
  zip::MemoryPlatform platform;
  platform.PutFolder("src/media", kSourceTime, 0x10);
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  archive.SetPassword("key");  // a folder has no data to encrypt
  ASSERT_TRUE(archive.AddFile("src/media", "media", 9));
  EXPECT_TRUE(archive.IsDirectory(0));
  EXPECT_EQ(archive.EntryName(0), "media\\") << "as it reads back";
  ASSERT_TRUE(archive.Close());
  const std::string b = platform.Contents("block.zip");
  EXPECT_EQ(U16(b, 6), 0);  // flags
  EXPECT_EQ(U16(b, 8), 0);  // stored
  EXPECT_EQ(U32(b, 14), 0u);
  EXPECT_EQ(U32(b, 18), 0u);
  EXPECT_EQ(U32(b, 22), 0u);
  EXPECT_EQ(b.substr(30, 6), "media/");
  // 30 bytes of header and the 6 of "media/". The record following at once shows that neither an
  // encryption header nor a descriptor was written, despite the password.
  const size_t cd = 36;
  EXPECT_EQ(U32(b, cd), 0x02014b50u);
  EXPECT_EQ(U32(b, cd + 38), 0x10u);
  EXPECT_EQ(b.substr(cd + 46, 6), "media/");

  // Read back, the stored "media/" reads as "media\\".
  ASSERT_TRUE(archive.Open("block.zip"));
  EXPECT_TRUE(archive.IsDirectory(0));
  EXPECT_EQ(archive.EntryName(0), "media\\");
}

TEST(EntryFormat, NamesAreStoredInOemWithSlashesAndReadBackInAnsiWithBackslashes) {
  zip::MemoryPlatform platform;
  platform.PutFile("src/x", "x");
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  // Mixes both separators and two letters outside ASCII, given in UTF-8. In the OEM form each
  // letter takes one byte, 0x82 and 0x81, so the stored name is 15 bytes long.
  const std::string added = "Caf\xC3\xA9\\men\xC3\xBC/x.txt";
  ASSERT_TRUE(archive.AddFile("src/x", added, 0));
  EXPECT_EQ(archive.EntryName(0), added);  // the added form until the block is read again
  ASSERT_TRUE(archive.Close());
  const std::string b = platform.Contents("block.zip");
  const std::string stored = "Caf\x82/men\x81/x.txt";
  EXPECT_EQ(b.substr(30, stored.size()), stored);
  // The central name lies behind the 30-byte local header, the name, one byte of stored data and
  // the 46 fixed bytes of the record: 31 + 15 + 46 = 92. Level 0 keeps the data at exactly one
  // byte.
  EXPECT_EQ(b.substr(31 + stored.size() + 46, stored.size()), stored);
  ASSERT_TRUE(archive.Open("block.zip"));
  EXPECT_EQ(archive.EntryName(0), "Caf\xC3\xA9\\men\xC3\xBC\\x.txt");
}

}  // namespace
