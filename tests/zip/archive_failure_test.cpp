// Failures that must leave the block and the file system as they were, and
// the code each one reports: commands that cannot finish, and extractions
// that must not write. Every operation of every command failing in turn is
// walked in fault_walk_test.cpp.
#include <gtest/gtest.h>

#include <functional>

#include "archive_builder.h"
#include "fault_injecting_platform.h"
#include "platform/memory_platform.h"
#include "zip/archive.h"
#include "zip/pkware_crypto.h"

namespace {

using ziptest::BuiltArchive;
using ziptest::NoiseBytes;
using ziptest::TextBytes;

// A block of three entries, saved, with sources for more adds beside it.
void MakeBlock(zip::MemoryPlatform& platform) {
  platform.PutFile("src/a.txt", TextBytes(90000));
  platform.PutFile("src/b.bin", NoiseBytes(70000, 4));
  platform.PutFile("src/c.txt", "small");
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Create("block.zip"));
  ASSERT_TRUE(archive.AddFile("src/a.txt", "a.txt", 9));
  ASSERT_TRUE(archive.AddFile("src/b.bin", "b.bin", 0));
  ASSERT_TRUE(archive.AddFile("src/c.txt", "c.txt", 5));
  ASSERT_TRUE(archive.Close());
}

// Win32 numbers a fault reports, as the Win32 platform would.
constexpr uint32_t kAccessDenied = 5;
constexpr uint32_t kSharingViolation = 32;
constexpr uint32_t kLockViolation = 33;
constexpr uint32_t kWriteFault = 29;
constexpr uint32_t kReadFault = 30;
constexpr uint32_t kHandleDiskFull = 39;
constexpr uint32_t kDiskFull = 112;
constexpr int64_t kAnyNumber = -1;

using Operation = ziptest::FaultInjectingPlatform::Operation;

struct FailedCommandCase {
  const char* what;
  // Runs on the open block before the command; may arm a fault.
  std::function<void(zip::MemoryPlatform&, ziptest::FaultInjectingPlatform&, zip::ZipArchive&)>
      setUp;
  std::function<bool(zip::ZipArchive&)> command;
  zip::ErrorCode expected;
  int64_t systemError = kAnyNumber;
  // Once closed after the failure, the block file is byte for byte as it
  // was before the command. Not so where the failure came at a save (a
  // later save writes what it could not) or in a removal (which may have
  // given up its entry).
  bool keepsBlock = true;
};

// Arms a fault at the n-th operation of one kind, reporting `number`.
auto FaultAt(uint64_t n, Operation kind, uint32_t number) {
  return [=](zip::MemoryPlatform&, ziptest::FaultInjectingPlatform& f, zip::ZipArchive&) {
    f.SetFaultError(number);
    f.FailAt(n, kind);
  };
}

// Lets the block grow by `room` bytes at the most.
auto Capped(uint64_t room) {
  return [=](zip::MemoryPlatform& p, ziptest::FaultInjectingPlatform&, zip::ZipArchive& a) {
    a.SetMaximumFileSize(p.Contents("block.zip").size() + room);
  };
}

bool AddB(zip::ZipArchive& a) {
  return a.AddFile("src/b.bin", "b2.bin", 0);  // 70,000 bytes that do not compress
}
bool AddD(zip::ZipArchive& a) {
  return a.AddFile("src/d.txt", "d.txt", 9);
}
bool ExtractA(zip::ZipArchive& a, const std::string& to) {
  return a.ExtractEntry(0, to);
}

// Each failure a caller reports gets its own code (and the system's number
// where one decides it), and leaves the file system and, but where it came
// at a save or a removal, the block as they were.
TEST(FailedCommand, GivesItsCodeAndLeavesTheBlockAsItWas) {
  std::unique_ptr<zip::File> holder;
  auto hold = [&](const std::string& path, zip::Access access) {
    return
        [&holder, path, access](zip::MemoryPlatform& p, ziptest::FaultInjectingPlatform&,
                                zip::ZipArchive&) { holder = p.OpenFile(path, access, nullptr); };
  };
  auto into = [](const char* to) { return [to](zip::ZipArchive& a) { return ExtractA(a, to); }; };
  const FailedCommandCase cases[] = {
      // Adding a file.
      {"missing source", nullptr, [](zip::ZipArchive& a) { return a.AddFile("src/no", "no", 0); },
       zip::ErrorCode::SourceMissing},
      {"empty name", nullptr, [](zip::ZipArchive& a) { return a.AddFile("src/a.txt", "", 0); },
       zip::ErrorCode::NameRefused},
      {"source held open for writing", hold("src/d.txt", zip::Access::ExtractWrite), AddD,
       zip::ErrorCode::SourceLocked, kSharingViolation},
      {"a range of the source locked", FaultAt(1, Operation::kRead, kLockViolation), AddD,
       zip::ErrorCode::SourceLocked, kLockViolation},
      {"a read of the source fails", FaultAt(1, Operation::kRead, kReadFault), AddD,
       zip::ErrorCode::SourceUnreadable, kReadFault},
      {"no room for another entry's records", Capped(0), AddB, zip::ErrorCode::ArchiveFull},
      {"no room for the data", Capped(1000), AddB, zip::ErrorCode::ArchiveFull},
      {"no room for the data's last chunk", Capped(70000), AddB, zip::ErrorCode::ArchiveFull},
      {"disk full at the local header", FaultAt(1, Operation::kWrite, kDiskFull), AddD,
       zip::ErrorCode::DiskFull, kDiskFull},
      {"disk full in the data", FaultAt(2, Operation::kWrite, kHandleDiskFull), AddD,
       zip::ErrorCode::DiskFull, kHandleDiskFull},
      {"a write of the data fails", FaultAt(2, Operation::kWrite, kWriteFault), AddD,
       zip::ErrorCode::WriteFailed, kWriteFault},
      // Opening.
      {"a read fails while the directory is read",
       [](zip::MemoryPlatform&, ziptest::FaultInjectingPlatform& f, zip::ZipArchive& a) {
         a.Close();
         f.SetFaultError(kReadFault);
         f.FailAt(1, Operation::kRead);
       },
       [](zip::ZipArchive& a) { return a.Open("block.zip"); }, zip::ErrorCode::ReadFailed,
       kReadFault},
      // Extracting.
      {"no such entry", nullptr, [](zip::ZipArchive& a) { return a.ExtractEntry(3, "out/x"); },
       zip::ErrorCode::NoSuchEntry},
      {"a read of the entry fails", FaultAt(1, Operation::kRead, kReadFault), into("out/new.txt"),
       zip::ErrorCode::ReadFailed, kReadFault},
      {"destination behind a file", nullptr, into("out/old.txt/a.txt"),
       zip::ErrorCode::CannotMakeDestination},
      {"a folder where the file goes", nullptr, into("out"), zip::ErrorCode::CannotMakeDestination},
      // The scratch file's opening fails for want of its folder; one look-up
      // tells it from a name taken, two go from the deepest level up, then
      // the folder.
      {"a folder on the way cannot be made", FaultAt(4, Operation::kPath, 0), into("out/new/a.txt"),
       zip::ErrorCode::CannotMakeDestination},
      {"no scratch file beside an existing one", FaultAt(1, Operation::kOpen, kAccessDenied),
       into("out/old.txt"), zip::ErrorCode::CannotMakeDestination, kAccessDenied},
      {"an existing file in use", hold("out/old.txt", zip::Access::SourceRead), into("out/old.txt"),
       zip::ErrorCode::DestinationLocked, kSharingViolation},
      {"disk full in a new file", FaultAt(1, Operation::kWrite, kDiskFull), into("out/new.txt"),
       zip::ErrorCode::DiskFull, kDiskFull},
      {"disk full in the scratch file", FaultAt(1, Operation::kWrite, kDiskFull),
       into("out/old.txt"), zip::ErrorCode::DiskFull, kDiskFull},
      // Removing and saving.
      {"no entry to remove", nullptr, [](zip::ZipArchive& a) { return a.RemoveEntry(3); },
       zip::ErrorCode::NoSuchEntry},
      {"a read fails while the data move down", FaultAt(2, Operation::kRead, kReadFault),
       [](zip::ZipArchive& a) { return a.RemoveEntry(0); }, zip::ErrorCode::ReadFailed, kReadFault,
       false},
      {"a write fails while the data move down", FaultAt(1, Operation::kWrite, kWriteFault),
       [](zip::ZipArchive& a) { return a.RemoveEntry(0); }, zip::ErrorCode::WriteFailed,
       kWriteFault, false},
      {"disk full while the directory is written",
       [](zip::MemoryPlatform&, ziptest::FaultInjectingPlatform& f, zip::ZipArchive& a) {
         ASSERT_TRUE(AddD(a));
         f.SetFaultError(kDiskFull);
         f.FailAt(1, Operation::kWrite);
       },
       [](zip::ZipArchive& a) { return a.Close(); }, zip::ErrorCode::DiskFull, kDiskFull, false},
  };
  for (const FailedCommandCase& c : cases) {
    SCOPED_TRACE(c.what);
    zip::MemoryPlatform platform;
    MakeBlock(platform);
    platform.PutFile("src/d.txt", TextBytes(100000));
    platform.PutFile("out/old.txt", "the good old file");
    ziptest::FaultInjectingPlatform faulty(platform);
    zip::ZipArchive archive(faulty);
    ASSERT_TRUE(archive.Open("block.zip"));
    const std::string original = platform.Contents("block.zip");
    if (c.setUp) c.setUp(platform, faulty, archive);
    const auto outside = platform.TakeSnapshotWithout("block.zip");
    const bool wasOpen = archive.IsOpen();

    EXPECT_FALSE(c.command(archive));
    EXPECT_EQ(archive.LastError().code, c.expected);
    if (c.systemError != kAnyNumber) {
      EXPECT_EQ(archive.LastError().systemError, static_cast<uint32_t>(c.systemError));
    }
    faulty.FailAt(0);
    holder.reset();
    EXPECT_EQ(platform.TakeSnapshotWithout("block.zip"), outside);
    // A failed command leaves the archive open, a failed open closed.
    EXPECT_EQ(archive.IsOpen(), wasOpen);
    if (c.keepsBlock) {
      EXPECT_EQ(archive.EntryCount(), wasOpen ? 3u : 0u);
    }
    ASSERT_TRUE(archive.Close());
    if (c.keepsBlock) {
      EXPECT_EQ(platform.Contents("block.zip"), original);
    }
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
  // One entry with its local sizes in a Zip64 block, changed by `change`.
  auto withZip64Local = [](std::function<void(BuiltArchive&)> change) {
    return [change](zip::MemoryPlatform& p, zip::ZipArchive& a) {
      ziptest::RawEntry entry{"x.txt", "data"};
      entry.localZip64 = true;
      BuiltArchive built = ziptest::BuildArchive({entry});
      change(built);
      p.PutFile("block.zip", built.bytes);
      ASSERT_TRUE(a.Open("block.zip"));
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
  ziptest::RawEntry aes{"x.txt", std::string(40, 'x'), "plain"};
  aes.method = 99;
  aes.flags = 0x01;
  ziptest::RawEntry notDeflate{"x.txt", std::string(40, '\xff'), "plain"};
  notDeflate.method = 8;

  const RefusedExtraction cases[] = {
      {"no password", withKeyedBlock(9, "", false), zip::ErrorCode::WrongKey},
      {"wrong password", withKeyedBlock(9, "wrong", false), zip::ErrorCode::WrongKey},
      {"password passing the check by chance, stored", withKeyedBlock(0, "", true),
       zip::ErrorCode::EntryDamaged},
      {"damaged stored data", withBlock({damaged}), zip::ErrorCode::EntryDamaged},
      {"inflates past its declared size", withBlock({bomb}), zip::ErrorCode::EntryDamaged},
      {"inflates short of its declared size", withBlock({shortStream}),
       zip::ErrorCode::EntryDamaged},
      {"method 12", withBlock({bzip2}), zip::ErrorCode::Unsupported},
      {"strong encryption", withBlock({strong}), zip::ErrorCode::Unsupported},
      {"method 99 without its AES field", withBlock({aes}), zip::ErrorCode::EntryDamaged},
      {"not Deflate data", withBlock({notDeflate}), zip::ErrorCode::EntryDamaged},
      {"local name differs",
       [](zip::MemoryPlatform& p, zip::ZipArchive& a) {
         auto built = ziptest::BuildArchive({{"x.txt", "data"}});
         built.bytes[30] = 'y';
         p.PutFile("block.zip", built.bytes);
         ASSERT_TRUE(a.Open("block.zip"));
       },
       zip::ErrorCode::EntryDamaged},
      {"local sizes differ",
       [](zip::MemoryPlatform& p, zip::ZipArchive& a) {
         auto built = ziptest::BuildArchive({{"x.txt", "data"}});
         ziptest::Put32(&built.bytes, 22, 3);
         p.PutFile("block.zip", built.bytes);
         ASSERT_TRUE(a.Open("block.zip"));
       },
       zip::ErrorCode::EntryDamaged},
      // Local sizes of all ones, their values in a Zip64 block.
      {"local Zip64 size differs",
       withZip64Local([](BuiltArchive& b) { ziptest::Put64(&b.bytes, b.localZip64Values[0], 3); }),
       zip::ErrorCode::EntryDamaged},
      {"local Zip64 size past 32 bits", withZip64Local([](BuiltArchive& b) {
         ziptest::Put64(&b.bytes, b.localZip64Values[0] + 8, uint64_t{1} << 32);
       }),
       zip::ErrorCode::EntryDamaged},
      {"local Zip64 block missing", withZip64Local([](BuiltArchive& b) {
         ziptest::Put16(&b.bytes, b.localZip64Values[0] - 4, 0x9999);
       }),
       zip::ErrorCode::EntryDamaged},
      {"local Zip64 block too short", withZip64Local([](BuiltArchive& b) {
         ziptest::Put16(&b.bytes, b.localZip64Values[0] - 2, 8);
       }),
       zip::ErrorCode::EntryDamaged},
  };
  for (const RefusedExtraction& c : cases) {
    zip::MemoryPlatform platform;
    platform.PutFolder("out");
    platform.PutFile("out/x.txt", "the good old file");
    zip::ZipArchive archive(platform);
    c.setUp(platform, archive);
    const auto before = platform.TakeSnapshotWithout("block.zip");
    EXPECT_FALSE(archive.ExtractEntry(0, "out/x.txt")) << c.what;
    EXPECT_EQ(archive.LastError().code, c.expected) << c.what;
    EXPECT_FALSE(archive.ExtractEntry(0, "out/new/deeper/x.txt")) << c.what;
    EXPECT_EQ(platform.TakeSnapshotWithout("block.zip"), before) << c.what;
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
  const auto before = platform.TakeSnapshotWithout("block.zip");
  EXPECT_FALSE(archive.ExtractEntry(0, "out/blocker/x.txt"));
  EXPECT_FALSE(archive.ExtractEntry(0, "out"));  // a folder where the file should go
  EXPECT_EQ(platform.TakeSnapshotWithout("block.zip"), before);
  EXPECT_TRUE(archive.ExtractEntry(0, "out/x.txt"));
}

}  // namespace
