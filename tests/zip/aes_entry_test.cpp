// AES entries: what the layer writes (AE-2, AES-256, the real method in the
// 0x9901 field, no CRC-32, no data descriptor), that every size and level
// reads back, that AE-1 and the 128- and 192-bit strengths read too, and a
// table of hostile entries, each refused with its code and nothing written.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "archive_builder.h"
#include "platform/memory_platform.h"
#include "zip/aes_crypto.h"
#include "zip/archive.h"

namespace {

using ziptest::NoiseBytes;
using ziptest::TextBytes;

// One AES entry "x.bin" of `plain` added at `level` with key "right".
std::string AesBlock(zip::MemoryPlatform& platform, const std::string& plain, int level,
                     const std::string& key = "right") {
  platform.PutFile("src/x.bin", plain);
  zip::ZipArchive archive(platform);
  EXPECT_TRUE(archive.Create("block.zip"));
  archive.SetPassword(key);
  archive.SetCipher(zip::Cipher::kAes256);
  EXPECT_TRUE(archive.AddFile("src/x.bin", "x.bin", level));
  EXPECT_TRUE(archive.Close());
  return platform.Contents("block.zip");
}

// Where the one entry's salt starts: after the local header, the name and
// the AES field.
size_t DataStart(const std::string& block) {
  return 30 + ziptest::U16(block, 26) + ziptest::U16(block, 28);
}

std::string Extracted(zip::MemoryPlatform& platform, const std::string& key, zip::Error* error) {
  zip::ZipArchive archive(platform);
  EXPECT_TRUE(archive.Open("block.zip"));
  archive.SetPassword(key);
  const bool ok = archive.ExtractEntry(0, "out/x.bin");
  *error = archive.LastError();
  return ok ? platform.Contents("out/x.bin") : std::string("(refused)");
}

TEST(AesEntries, WriteTheAe2FormAndReadBackAtEverySizeAndLevel) {
  const size_t sizes[] = {0, 1, 15, 16, 17, 4096, 65535, 65536 + 7, 200001};
  for (int level : {0, 6}) {
    for (size_t size : sizes) {
      SCOPED_TRACE("level " + std::to_string(level) + ", " + std::to_string(size) + " bytes");
      zip::MemoryPlatform platform;
      const std::string plain = level == 0 ? NoiseBytes(size, 7) : TextBytes(size);
      const std::string block = AesBlock(platform, plain, level);

      zip::ZipArchive archive(platform);
      ASSERT_TRUE(archive.Open("block.zip"));
      const zip::CentralRecord& r = *archive.Record(0);
      EXPECT_EQ(r.method, zip::kMethodAes);
      EXPECT_EQ(r.versionNeeded, zip::kVersionAes);
      EXPECT_EQ(r.flags & (zip::kFlagEncrypted | zip::kFlagDataDescriptor), zip::kFlagEncrypted);
      EXPECT_EQ(r.crc32, 0u);  // AE-2
      EXPECT_EQ(r.uncompressedSize, size);
      zip::AesField field;
      const uint16_t method = level == 0 ? zip::kMethodStored : zip::kMethodDeflate;
      const std::string expectedField = zip::AesExtraField({zip::kAesVersion2, 3, method});
      EXPECT_EQ(ziptest::U16(block, 28), zip::kAesExtraSize);  // the local header has it too
      EXPECT_EQ(block.substr(30 + 5, zip::kAesExtraSize), expectedField);
      EXPECT_EQ(zip::FindAesField(expectedField, &field), zip::AesFieldStatus::kFound);
      if (level == 0) {
        EXPECT_EQ(r.compressedSize, size + 16 + 2 + 10);
      }
      // The local header holds the sizes and the stored CRC of 0 as well.
      EXPECT_EQ(ziptest::U32(block, 14), 0u);
      EXPECT_EQ(ziptest::U32(block, 18), r.compressedSize);
      EXPECT_EQ(ziptest::U32(block, 22), r.uncompressedSize);
      if (size >= 16) {
        EXPECT_EQ(block.find(plain.substr(0, 16)), std::string::npos);
      }

      archive.SetPassword("right");
      EXPECT_TRUE(archive.VerifyEntry(0));
      ASSERT_TRUE(archive.ExtractEntry(0, "out/x.bin"));
      EXPECT_EQ(platform.Contents("out/x.bin"), plain);
    }
  }
}

TEST(AesEntries, EachEntryHasItsOwnSaltAndUsesTheCipherChosenWhenAdded) {
  zip::MemoryPlatform platform;
  platform.PutFile("src/a.txt", TextBytes(3000));
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  archive.SetPassword("right");
  archive.SetCipher(zip::Cipher::kAes256);
  ASSERT_TRUE(archive.AddFile("src/a.txt", "one.txt", 6));
  ASSERT_TRUE(archive.AddFile("src/a.txt", "two.txt", 6));
  archive.SetCipher(zip::Cipher::kTraditional);
  ASSERT_TRUE(archive.AddFile("src/a.txt", "three.txt", 6));
  ASSERT_TRUE(archive.Close());
  const std::string block = platform.Contents("block.zip");
  ASSERT_TRUE(archive.Open("block.zip"));
  EXPECT_EQ(archive.Record(0)->method, zip::kMethodAes);
  EXPECT_EQ(archive.Record(1)->method, zip::kMethodAes);
  EXPECT_EQ(archive.Record(2)->method, zip::kMethodDeflate);
  const size_t first = DataStart(block);
  const size_t second = archive.Record(1)->localHeaderOffset + 30 + 7 + zip::kAesExtraSize;
  EXPECT_NE(block.substr(first, 16), block.substr(second, 16));
  archive.SetPassword("right");
  EXPECT_TRUE(archive.Verify());
}

// The key is taken in UTF-8: "é" (0xe9 in the ANSI code page) is the two
// bytes 0xc3 0xa9 to the key derivation.
TEST(AesEntries, TheKeyIsTakenInUtf8) {
  zip::MemoryPlatform platform;
  const std::string block = AesBlock(platform, "caf\xc3\xa9 au lait", 0, "caf\xe9");
  const size_t start = DataStart(block);
  zip::AesEntryKeys keys;
  zip::Error error;
  ASSERT_TRUE(keys.Derive(platform.Cryptography(), "caf\xc3\xa9", 3,
                          reinterpret_cast<const uint8_t*>(block.data() + start), &error));
  EXPECT_EQ(std::memcmp(keys.verifier(), block.data() + start + 16, 2), 0);
}

// A hand-built AES entry, as another tool writes it: any strength, AE-1 or
// AE-2, over the plain bytes `stored` (already deflated for method 8).
ziptest::RawEntry HandBuilt(zip::Crypto& crypto, const std::string& key, uint8_t strength,
                            uint16_t version, uint16_t method, const std::string& stored,
                            const std::string& plain) {
  const std::string salt = NoiseBytes(zip::AesSaltSize(strength), strength);
  zip::AesEntryKeys keys;
  zip::Error error;
  EXPECT_TRUE(
      keys.Derive(crypto, key, strength, reinterpret_cast<const uint8_t*>(salt.data()), &error));
  std::string data = stored;
  zip::AesCounterMode mode(keys.cipher());
  auto* bytes = reinterpret_cast<uint8_t*>(&data[0]);
  EXPECT_TRUE(mode.Apply(bytes, bytes, data.size()));
  uint8_t code[zip::kSha1Size];
  EXPECT_TRUE(keys.mac().Update(bytes, data.size()) && keys.mac().Finish(code));
  ziptest::RawEntry entry{"x.bin",
                          salt + std::string(reinterpret_cast<const char*>(keys.verifier()), 2) +
                              data + std::string(reinterpret_cast<const char*>(code), 10),
                          plain};
  entry.method = zip::kMethodAes;
  entry.flags = zip::kFlagEncrypted;
  entry.localExtra = entry.centralExtra = zip::AesExtraField({version, strength, method});
  return entry;
}

TEST(AesEntries, ReadAe1AndAe2AtEveryStrength) {
  const std::string plain = TextBytes(70000);
  const std::string deflated = ziptest::RawDeflate(plain, 6);
  for (uint8_t strength : {1, 2, 3}) {
    for (uint16_t version : {zip::kAesVersion1, zip::kAesVersion2}) {
      for (uint16_t method : {zip::kMethodStored, zip::kMethodDeflate}) {
        SCOPED_TRACE("strength " + std::to_string(strength) + ", AE-" + std::to_string(version) +
                     ", method " + std::to_string(method));
        zip::MemoryPlatform platform;
        ziptest::RawEntry entry =
            HandBuilt(platform.Cryptography(), "right", strength, version, method,
                      method == zip::kMethodStored ? plain : deflated, plain);
        ziptest::BuiltArchive built = ziptest::BuildArchive({entry});
        // The builder stores the plain data's CRC-32; AE-2 stores 0.
        if (version == zip::kAesVersion2) {
          ziptest::Put32(&built.bytes, 14, 0);
          ziptest::Put32(&built.bytes, built.centralOffsets[0] + 16, 0);
        }
        platform.PutFile("block.zip", built.bytes);
        zip::Error error;
        EXPECT_EQ(Extracted(platform, "right", &error), plain);
        // AE-1 checks the CRC-32 too: a wrong one reads as damaged.
        if (version == zip::kAesVersion1) {
          ziptest::Put32(&built.bytes, 14, 1);
          ziptest::Put32(&built.bytes, built.centralOffsets[0] + 16, 1);
          platform.PutFile("block.zip", built.bytes);
          platform.RemoveFile("out/x.bin");
          EXPECT_EQ(Extracted(platform, "right", &error), "(refused)");
          EXPECT_EQ(error.code, zip::ErrorCode::EntryDamaged);
        }
      }
    }
  }
}

struct HostileCase {
  const char* what;
  std::function<void(std::string* block)> change;
  const char* key;
  zip::ErrorCode expected;
};

// Every hostile entry is refused with its code before anything appears:
// over an existing file (which keeps its bytes) and where nothing stands
// (no file, no folder made). Checking gives the same code.
TEST(AesEntries, HostileEntriesAreRefusedAndNothingIsWritten) {
  const std::string plain = TextBytes(30000);
  zip::MemoryPlatform source;
  const std::string good = AesBlock(source, plain, 6);
  const size_t start = DataStart(good);
  const size_t central = ziptest::U32(good, good.size() - 22 + 16);
  const size_t size = ziptest::U32(good, 18);
  const size_t localField = 30 + 5;
  const size_t centralField = central + 46 + 5;
  auto flip = [](size_t at) { return [at](std::string* b) { (*b)[at] ^= 0x01; }; };
  auto bothFields = [=](size_t offset, uint8_t value) {
    return [=](std::string* b) {
      (*b)[localField + offset] = static_cast<char>(value);
      (*b)[centralField + offset] = static_cast<char>(value);
    };
  };
  const HostileCase cases[] = {
      {"wrong key", [](std::string*) {}, "wrong", zip::ErrorCode::WrongKey},
      {"no key", [](std::string*) {}, "", zip::ErrorCode::WrongKey},
      {"a byte of the salt changed", flip(start + 3), "right", zip::ErrorCode::WrongKey},
      {"a byte of the verifier changed", flip(start + 16), "right", zip::ErrorCode::WrongKey},
      {"a byte of the data changed", flip(start + 18 + 100), "right", zip::ErrorCode::EntryDamaged},
      {"the last byte of the data changed", flip(start + size - 11), "right",
       zip::ErrorCode::EntryDamaged},
      {"a byte of the code changed", flip(start + size - 3), "right", zip::ErrorCode::EntryDamaged},
      {"entry shorter than salt, verifier and code",
       [=](std::string* b) {
         ziptest::Put32(b, 18, 27);
         ziptest::Put32(b, central + 20, 27);
       },
       "right", zip::ErrorCode::EntryDamaged},
      {"entry one byte short",
       [=](std::string* b) {
         ziptest::Put32(b, 18, static_cast<uint32_t>(size - 1));
         ziptest::Put32(b, central + 20, static_cast<uint32_t>(size - 1));
       },
       "right", zip::ErrorCode::EntryDamaged},
      {"unknown strength", bothFields(8, 4), "right", zip::ErrorCode::Unsupported},
      {"another vendor", bothFields(6, 'X'), "right", zip::ErrorCode::Unsupported},
      {"vendor version 3", bothFields(4, 3), "right", zip::ErrorCode::Unsupported},
      {"bzip2 inside", bothFields(9, 12), "right", zip::ErrorCode::Unsupported},
      {"no AES field",
       [=](std::string* b) {
         ziptest::Put16(b, localField, 0x7777);
         ziptest::Put16(b, centralField, 0x7777);
       },
       "right", zip::ErrorCode::EntryDamaged},
      {"AES field too short",
       [=](std::string* b) {
         ziptest::Put16(b, localField + 2, 3);
         ziptest::Put16(b, centralField + 2, 3);
       },
       "right", zip::ErrorCode::EntryDamaged},
      {"not marked encrypted",
       [=](std::string* b) {
         ziptest::Put16(b, 6, 0);
         ziptest::Put16(b, central + 8, 0);
       },
       "right", zip::ErrorCode::EntryDamaged},
  };
  for (const HostileCase& c : cases) {
    SCOPED_TRACE(c.what);
    std::string block = good;
    c.change(&block);
    zip::MemoryPlatform platform;
    platform.PutFile("block.zip", block);
    platform.PutFolder("out");
    platform.PutFile("out/old.bin", "the good old file");
    zip::ZipArchive archive(platform);
    ASSERT_TRUE(archive.Open("block.zip"));
    archive.SetPassword(c.key);
    const auto before = platform.TakeSnapshotWithout("block.zip");
    EXPECT_FALSE(archive.ExtractEntry(0, "out/old.bin"));
    EXPECT_EQ(archive.LastError().code, c.expected);
    EXPECT_FALSE(archive.ExtractEntry(0, "out/new/deeper/x.bin"));
    EXPECT_EQ(archive.LastError().code, c.expected);
    EXPECT_EQ(platform.TakeSnapshotWithout("block.zip"), before);
    EXPECT_FALSE(archive.VerifyEntry(0));
    EXPECT_EQ(archive.LastError().code, c.expected);
  }
}

// The one wrong key in 65,536 that passes the verifier reads as damaged: the
// code, not the CRC-32 that AE-2 lacks, catches it. Such a key is made here
// by giving the entry the wrong key's verifier, which costs one derivation
// where a search would cost tens of thousands.
TEST(AesEntries, AWrongKeyThatPassesTheVerifierReadsAsDamaged) {
  zip::MemoryPlatform platform;
  std::string block = AesBlock(platform, TextBytes(5000), 6);
  const size_t start = DataStart(block);
  zip::AesEntryKeys keys;
  zip::Error error;
  ASSERT_TRUE(keys.Derive(platform.Cryptography(), "wrong", 3,
                          reinterpret_cast<const uint8_t*>(block.data() + start), &error));
  block.replace(start + 16, 2, reinterpret_cast<const char*>(keys.verifier()), 2);
  platform.PutFile("block.zip", block);
  EXPECT_EQ(Extracted(platform, "wrong", &error), "(refused)");
  EXPECT_EQ(error.code, zip::ErrorCode::EntryDamaged);
  EXPECT_EQ(platform.Find("out/x.bin"), nullptr);
}

// Counter mode over the system's AES: block n of the key stream is the
// encryption of n as a 16-byte little-endian number, from 1, whatever the
// pieces the data come in.
TEST(AesCounterMode, TheKeyStreamIsTheCountersEncryptedInAnyPieces) {
  zip::MemoryPlatform platform;
  uint8_t key[32];
  for (int i = 0; i < 32; ++i) key[i] = static_cast<uint8_t>(i * 7);
  auto cipher = platform.Cryptography().NewAes(key, sizeof key);
  ASSERT_TRUE(cipher);
  const size_t total = 70000 * 2 + 5;  // past two of the mode's batches
  std::vector<uint8_t> counters(((total + 15) / 16) * 16, 0), expected(counters.size());
  for (size_t n = 0; n < counters.size() / 16; ++n) {
    for (int b = 0; b < 8; ++b) counters[n * 16 + b] = static_cast<uint8_t>((n + 1) >> (8 * b));
  }
  ASSERT_TRUE(cipher->EncryptBlocks(counters.data(), expected.data(), counters.size() / 16));
  expected.resize(total);
  for (size_t piece : {size_t{1}, size_t{15}, size_t{16}, size_t{17}, size_t{65535}, total}) {
    SCOPED_TRACE("pieces of " + std::to_string(piece));
    zip::AesCounterMode mode(*cipher);
    std::vector<uint8_t> stream(total, 0);
    for (size_t at = 0; at < total; at += piece)
      ASSERT_TRUE(mode.Apply(stream.data() + at, stream.data() + at, std::min(piece, total - at)));
    EXPECT_EQ(stream, expected);
  }
}

}  // namespace
