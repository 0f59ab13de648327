// Failures that must leave the block and the file system as they were: adds
// that cannot finish, extractions that must not write, and a failing file
// under every single read, write, seek and truncate.
#include <gtest/gtest.h>

#include <functional>

#include "archive_builder.h"
#include "blocks/zip/archive.h"
#include "blocks/zip/pkware_crypto.h"
#include "fault_injecting_platform.h"
#include "platform/memory_platform.h"

namespace {

using ziptest::NoiseBytes;
using ziptest::TextBytes;

// Everything but the block file itself.
zip::MemoryPlatform::Snapshot Outside(const zip::MemoryPlatform& platform) {
  auto snapshot = platform.TakeSnapshot();
  snapshot.erase("block.zip");
  return snapshot;
}

// A block of three entries, saved, with sources for more adds beside it.
void MakeBlock(zip::MemoryPlatform& platform, const std::string& password = "") {
  platform.PutFile("src/a.txt", TextBytes(90000));
  platform.PutFile("src/b.bin", NoiseBytes(70000, 4));
  platform.PutFile("src/c.txt", "small");
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  archive.SetPassword(password);
  ASSERT_TRUE(archive.AddFile("src/a.txt", "a.txt", 9));
  ASSERT_TRUE(archive.AddFile("src/b.bin", "b.bin", 0));
  ASSERT_TRUE(archive.AddFile("src/c.txt", "c.txt", 5));
  ASSERT_TRUE(archive.Close());
}

struct FailedAddCase {
  const char* what;
  std::function<void(zip::MemoryPlatform&, zip::ZipArchive&)> setUp;
  std::string source;
  std::string name;
  zip::ErrorCode expected;
};

TEST(FailedAdd, LeavesTheBlockAsItWas) {
  std::unique_ptr<zip::File> holder;
  const FailedAddCase cases[] = {
      {"missing source", nullptr, "src/none.txt", "none.txt", zip::ErrorCode::NotFound},
      {"empty name", nullptr, "src/a.txt", "", zip::ErrorCode::UnsafeName},
      {"source held open for writing",
       [&](zip::MemoryPlatform& p, zip::ZipArchive&) {
         holder = p.OpenFile("src/d.txt", zip::Access::ExtractWrite, nullptr);
       },
       "src/d.txt", "d.txt", zip::ErrorCode::Io},
      {"past the largest file",
       [](zip::MemoryPlatform& p, zip::ZipArchive& a) {
         a.SetMaximumFileSize(p.Contents("block.zip").size() + 1000);
       },
       "src/b.bin", "b2.bin", zip::ErrorCode::TooLarge},
      {"compressed data past the largest file",
       [](zip::MemoryPlatform& p, zip::ZipArchive& a) {
         a.SetMaximumFileSize(p.Contents("block.zip").size() + 70000);
       },
       "src/b.bin", "b2.bin", zip::ErrorCode::TooLarge},
  };
  for (const FailedAddCase& c : cases) {
    zip::MemoryPlatform platform;
    MakeBlock(platform);
    const std::string original = platform.Contents("block.zip");
    zip::ZipArchive archive(platform);
    ASSERT_TRUE(archive.Open("block.zip"));
    if (c.setUp) c.setUp(platform, archive);
    EXPECT_FALSE(archive.AddFile(c.source, c.name, 0)) << c.what;
    EXPECT_EQ(archive.LastError().code, c.expected) << c.what;
    EXPECT_EQ(archive.EntryCount(), 3u) << c.what;
    holder.reset();
    ASSERT_TRUE(archive.Close()) << c.what;
    EXPECT_EQ(platform.Contents("block.zip"), original) << c.what;
  }
}

TEST(FaultInjection, FailedAddIsCutOffAgain) {
  for (uint64_t n = 1;; ++n) {
    zip::MemoryPlatform platform;
    MakeBlock(platform, "key");
    platform.PutFile("src/e.txt", TextBytes(200000));
    const std::string original = platform.Contents("block.zip");
    ziptest::FaultInjectingPlatform faulty(platform);
    zip::ZipArchive archive(faulty);
    ASSERT_TRUE(archive.Open("block.zip"));
    archive.SetPassword("key");
    faulty.FailAt(n);
    bool added = archive.AddFile("src/e.txt", "e.txt", 9);
    bool fired = faulty.Fired();
    faulty.FailAt(0);
    EXPECT_EQ(archive.EntryCount(), added ? 4u : 3u) << "fault " << n;
    ASSERT_TRUE(archive.Close()) << "fault " << n;
    if (!added) {
      EXPECT_EQ(platform.Contents("block.zip"), original) << "fault " << n;
    }
    ASSERT_TRUE(archive.Open("block.zip"));
    archive.SetPassword("key");
    EXPECT_TRUE(archive.Verify()) << "fault " << n;
    if (!fired) break;
  }
}

TEST(FaultInjection, FailedCloseStaysOpenAndALaterCloseWritesAllOfIt) {
  zip::MemoryPlatform reference;
  MakeBlock(reference);
  reference.PutFile("src/e.txt", "e");
  {
    zip::ZipArchive archive(reference);
    ASSERT_TRUE(archive.Open("block.zip"));
    ASSERT_TRUE(archive.AddFile("src/e.txt", "e.txt", 0));
    ASSERT_TRUE(archive.Close());
  }
  const std::string expected = reference.Contents("block.zip");
  for (uint64_t n = 1;; ++n) {
    zip::MemoryPlatform platform;
    MakeBlock(platform);
    platform.PutFile("src/e.txt", "e");
    ziptest::FaultInjectingPlatform faulty(platform);
    zip::ZipArchive archive(faulty);
    ASSERT_TRUE(archive.Open("block.zip"));
    ASSERT_TRUE(archive.AddFile("src/e.txt", "e.txt", 0));
    faulty.FailAt(n);
    bool closed = archive.Close();
    bool fired = faulty.Fired();
    faulty.FailAt(0);
    EXPECT_EQ(archive.IsOpen(), !closed) << "fault " << n;
    if (!closed) {
      ASSERT_TRUE(archive.Close()) << "fault " << n;
    }
    EXPECT_EQ(platform.Contents("block.zip"), expected) << "fault " << n;
    if (!fired) break;
  }
}

TEST(FaultInjection, FailedRemovalKeepsEveryOtherEntry) {
  for (size_t removed = 0; removed < 3; ++removed) {
    for (uint64_t n = 1;; ++n) {
      zip::MemoryPlatform platform;
      MakeBlock(platform);
      ziptest::FaultInjectingPlatform faulty(platform);
      zip::ZipArchive archive(faulty);
      ASSERT_TRUE(archive.Open("block.zip"));
      const std::string name = archive.EntryName(removed);
      faulty.FailAt(n);
      archive.RemoveEntry(removed);
      bool fired = faulty.Fired();
      faulty.FailAt(0);
      ASSERT_TRUE(archive.Close());
      ASSERT_TRUE(archive.Open("block.zip")) << "entry " << removed << ", fault " << n;
      EXPECT_TRUE(archive.Verify()) << "entry " << removed << ", fault " << n;
      std::vector<std::string> left;
      for (size_t i = 0; i < archive.EntryCount(); ++i) left.push_back(archive.EntryName(i));
      std::vector<std::string> expected = {"a.txt", "b.bin", "c.txt"};
      // The entry being removed may survive a fault that came before any move.
      if (left.size() == 2) expected.erase(expected.begin() + static_cast<ptrdiff_t>(removed));
      EXPECT_EQ(left, expected) << "entry " << removed << ", fault " << n;
      if (!fired) break;
    }
  }
}

TEST(FaultInjection, FailedExtractionLeavesNothingBehind) {
  for (uint64_t n = 1;; ++n) {
    zip::MemoryPlatform platform;
    MakeBlock(platform, "key");
    platform.PutFolder("out");
    platform.PutFile("out/a.txt", "the good old file");
    const auto before = Outside(platform);
    ziptest::FaultInjectingPlatform faulty(platform);
    zip::ZipArchive archive(faulty);
    ASSERT_TRUE(archive.Open("block.zip"));
    archive.SetPassword("key");
    faulty.FailAt(n);
    // Into a new folder, then over an existing file.
    const bool first = archive.ExtractEntry(0, "out/new/a.txt");
    auto expected = before;
    if (first) {
      EXPECT_EQ(platform.Contents("out/new/a.txt"), TextBytes(90000));
      expected = Outside(platform);
      const bool second = archive.ExtractEntry(0, "out/a.txt");
      if (second) expected["out/a.txt"] = *platform.Find("out/a.txt");
      EXPECT_EQ(platform.Contents("out/a.txt"), second ? TextBytes(90000) : "the good old file");
    }
    EXPECT_EQ(Outside(platform), expected) << "fault " << n;
    const bool fired = faulty.Fired();
    if (!fired) break;
  }
}

// A stored entry with key "right", and another key that passes the one-byte
// key check by chance.
std::string ChancePassword(const std::string& block, const std::string& right) {
  const size_t nameLength = ziptest::U16(block, 26);
  const std::string header = block.substr(30 + nameLength, 12);
  const uint8_t check = static_cast<uint8_t>(ziptest::U16(block, 10) >> 8);
  for (int i = 0;; ++i) {
    std::string candidate = "w" + std::to_string(i);
    if (candidate == right) continue;
    std::string h = header;
    zip::PkwareKeys keys(candidate);
    keys.Decrypt(reinterpret_cast<uint8_t*>(&h[0]), h.size());
    if (static_cast<uint8_t>(h[11]) == check) return candidate;
  }
}

struct RefusedExtraction {
  const char* what;
  std::function<void(zip::MemoryPlatform&, zip::ZipArchive&)> setUp;
  zip::ErrorCode expected;
};

TEST(RefusedExtraction, WritesNothingAndCreatesNoFolder) {
  auto withBlock = [](const std::vector<ziptest::RawEntry>& entries) {
    return [entries](zip::MemoryPlatform& p, zip::ZipArchive& a) {
      p.PutFile("block.zip", ziptest::BuildArchive(entries).bytes);
      ASSERT_TRUE(a.Open("block.zip"));
    };
  };
  auto withKeyedBlock = [](int level, const std::string& key, bool chance) {
    return [=](zip::MemoryPlatform& p, zip::ZipArchive& a) {
      p.PutFile("src/x.txt", TextBytes(20000));
      ASSERT_TRUE(a.Create("block.zip"));
      a.SetPassword("right");
      ASSERT_TRUE(a.AddFile("src/x.txt", "x.txt", level));
      ASSERT_TRUE(a.Close());
      ASSERT_TRUE(a.Open("block.zip"));
      a.SetPassword(chance ? ChancePassword(p.Contents("block.zip"), "right") : key);
    };
  };
  ziptest::RawEntry damaged{"x.txt", "the data", "the date"};  // CRC of other bytes
  ziptest::RawEntry bomb{"x.txt", ziptest::RawDeflate(std::string(1 << 20, 'z'), 9),
                         std::string(1000, 'z')};
  bomb.method = 8;
  ziptest::RawEntry shortStream = bomb;
  shortStream.data = ziptest::RawDeflate(std::string(999, 'z'), 9);
  ziptest::RawEntry bzip2{"x.txt", "BZh9...", "plain"};
  bzip2.method = 12;
  ziptest::RawEntry strong{"x.txt", std::string(40, 'x'), "plain"};
  strong.flags = 0x41;

  const RefusedExtraction cases[] = {
      {"no password", withKeyedBlock(9, "", false), zip::ErrorCode::BadPassword},
      {"wrong password", withKeyedBlock(9, "wrong", false), zip::ErrorCode::BadPassword},
      {"password passing the check by chance, stored", withKeyedBlock(0, "", true),
       zip::ErrorCode::BadCrc},
      {"damaged stored data", withBlock({damaged}), zip::ErrorCode::BadCrc},
      {"inflates past its declared size", withBlock({bomb}), zip::ErrorCode::Damaged},
      {"inflates short of its declared size", withBlock({shortStream}), zip::ErrorCode::Damaged},
      {"method 12", withBlock({bzip2}), zip::ErrorCode::Unsupported},
      {"strong encryption", withBlock({strong}), zip::ErrorCode::Unsupported},
      {"local name differs",
       [](zip::MemoryPlatform& p, zip::ZipArchive& a) {
         auto built = ziptest::BuildArchive({{"x.txt", "data"}});
         built.bytes[30] = 'y';
         p.PutFile("block.zip", built.bytes);
         ASSERT_TRUE(a.Open("block.zip"));
       },
       zip::ErrorCode::Damaged},
      {"local sizes differ",
       [](zip::MemoryPlatform& p, zip::ZipArchive& a) {
         auto built = ziptest::BuildArchive({{"x.txt", "data"}});
         ziptest::Put32(&built.bytes, 22, 3);
         p.PutFile("block.zip", built.bytes);
         ASSERT_TRUE(a.Open("block.zip"));
       },
       zip::ErrorCode::Damaged},
  };
  for (const RefusedExtraction& c : cases) {
    zip::MemoryPlatform platform;
    platform.PutFolder("out");
    platform.PutFile("out/x.txt", "the good old file");
    zip::ZipArchive archive(platform);
    c.setUp(platform, archive);
    const auto before = Outside(platform);
    EXPECT_FALSE(archive.ExtractEntry(0, "out/x.txt")) << c.what;
    EXPECT_EQ(archive.LastError().code, c.expected) << c.what;
    EXPECT_FALSE(archive.ExtractEntry(0, "out/new/deeper/x.txt")) << c.what;
    EXPECT_EQ(Outside(platform), before) << c.what;
    EXPECT_TRUE(archive.IsOpen()) << c.what;
  }
}

TEST(RefusedExtraction, DestinationBehindAFileIsRefused) {
  zip::MemoryPlatform platform;
  platform.PutFile("src/x.txt", "x");
  platform.PutFolder("out");
  platform.PutFile("out/blocker", "a file where a folder should be");
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  ASSERT_TRUE(archive.AddFile("src/x.txt", "x.txt", 9));
  const auto before = Outside(platform);
  EXPECT_FALSE(archive.ExtractEntry(0, "out/blocker/x.txt"));
  EXPECT_FALSE(archive.ExtractEntry(0, "out"));  // a folder where the file should go
  EXPECT_EQ(Outside(platform), before);
  EXPECT_TRUE(archive.ExtractEntry(0, "out/x.txt"));
}

}  // namespace
