// Files that are not sound archives: each is refused by Open, cleanly, with
// the archive closed and not a byte of the file written.
#include <gtest/gtest.h>

#include <functional>

#include "archive_builder.h"
#include "platform/memory_platform.h"
#include "tests/support/case_names.h"
#include "zip/archive.h"

namespace {

using ziptest::BuiltArchive;
using ziptest::Put16;
using ziptest::Put32;
using ziptest::Put64;

// The tests below rely on this layout: a 30-byte local header and the 7-byte name "one.txt" put
// the first entry's 11 data bytes at offsets 37 to 47, so the second entry starts at 48. The
// archive comment "hi" gives the cut and trailing-byte cases something to break.
BuiltArchive Sound() {
  return ziptest::BuildArchive({{"one.txt", "first entry"}, {"two.txt", "second entry"}}, "hi");
}

// The same entries with every value in Zip64 records as well: local and
// central Zip64 blocks, a Zip64 end record and locator, the end record
// marked.
BuiltArchive SoundZip64() {
  // Names and data match those of Sound(), so both originals hold two entries and the same checks
  // fit either one.
  std::vector<ziptest::RawEntry> entries = {{"one.txt", "first entry"},
                                            {"two.txt", "second entry"}};
  for (ziptest::RawEntry& e : entries) {
    e.localZip64 = true;
    e.centralZip64 = ziptest::kZip64AllFields;
  }
  return ziptest::BuildArchive(entries, "hi", {true, true, ""});
}

// A case made from SoundZip64() by `change`.
std::function<std::string(BuiltArchive)> Zip64(std::function<void(BuiltArchive&)> change) {
  // The archive passed in is ignored, since the table's signature hands each case a plain Sound().
  // `change` is captured by value because the returned function is kept in the case table long
  // after the temporary lambda given here is gone.
  return [change](BuiltArchive) {
    BuiltArchive a = SoundZip64();
    change(a);
    return a.bytes;
  };
}

// Where the Zip64 end record's fields and the locator's stand.
constexpr size_t kZip64Disk = 16, kZip64EntriesOnDisk = 24, kZip64Entries = 32,
                 kZip64DirectorySize = 40, kZip64DirectoryOffset = 48;
// Like the Zip64 end record's constants above, these count from the first byte of the record's
// signature.
constexpr size_t kLocatorDisk = 4, kLocatorOffset = 8, kLocatorDisks = 16;

// `make` takes its archive by value, so a case may edit its copy freely and return the whole file
// to try. `expected` separates files that contradict themselves from well-formed ones that use
// something the layer does not take.
struct HostileCase {
  const char* what;
  std::function<std::string(BuiltArchive)> make;
  zip::ErrorCode expected;
};

// Bare numbers added to an offset count from that record's signature. In the end record, 8 and 10
// are the two entry counts, 12 the directory's size and 16 its offset. The fixed part of that
// record is 22 bytes, so the 21 bytes kept by the second case are one too few.
const HostileCase kCases[] = {
    {"empty file", [](BuiltArchive) { return std::string(); }, zip::ErrorCode::NotAnArchive},
    {"shorter than an end record", [](BuiltArchive a) { return a.bytes.substr(a.endOffset, 21); },
     zip::ErrorCode::NotAnArchive},
    {"text", [](BuiltArchive) { return std::string(5000, 'x'); }, zip::ErrorCode::NotAnArchive},
    {"cut in the comment", [](BuiltArchive a) { return a.bytes.substr(0, a.bytes.size() - 1); },
     zip::ErrorCode::NotAnArchive},
    {"bytes after the comment", [](BuiltArchive a) { return a.bytes + "!"; },
     zip::ErrorCode::NotAnArchive},
    {"cut at the front", [](BuiltArchive a) { return a.bytes.substr(10); },
     zip::ErrorCode::DirectoryDamaged},
    {"counts on disk and in all differ",
     [](BuiltArchive a) {
       // Only the count for this disk changes; the total stays 2, so the two fields contradict
       // each other.
       Put16(&a.bytes, a.endOffset + 8, 1);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"more entries counted than recorded",
     [](BuiltArchive a) {
       // Both counts change together so that they agree, and only the directory, which ends after
       // two records, shows that the third is not there.
       Put16(&a.bytes, a.endOffset + 8, 3);
       Put16(&a.bytes, a.endOffset + 10, 3);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"fewer entries counted than recorded",
     [](BuiltArchive a) {
       // With both counts at 1, the directory still has the bytes of two.txt left over. Accepting
       // it would silently hide an entry.
       Put16(&a.bytes, a.endOffset + 8, 1);
       Put16(&a.bytes, a.endOffset + 10, 1);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"huge entry count",
     [](BuiltArchive a) {
       // 0xfffe is the largest count that is not also the Zip64 marker 0xffff, so it has to be
       // taken as a plain 65,534.
       Put16(&a.bytes, a.endOffset + 8, 0xfffe);
       Put16(&a.bytes, a.endOffset + 10, 0xfffe);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"directory offset past the file",
     [](BuiltArchive a) {
       Put32(&a.bytes, a.endOffset + 16, 0x7fffffff);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"directory size past the end record",
     [](BuiltArchive a) {
       Put32(&a.bytes, a.endOffset + 12, 0x10000);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"second disk",
     [](BuiltArchive a) {
       // A nonzero disk number is valid in a split archive, which is why this expects Unsupported
       // and not DirectoryDamaged.
       Put16(&a.bytes, a.endOffset + 4, 1);
       return a.bytes;
     },
     zip::ErrorCode::Unsupported},
    // Zip64 markers with nothing that holds their values.
    {"Zip64 directory offset without a Zip64 end record",
     [](BuiltArchive a) {
       Put32(&a.bytes, a.endOffset + 16, 0xffffffff);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"Zip64 locator pointing at no Zip64 end record",
     [](BuiltArchive a) {
       // Apart from its signature the locator is all zeros, so it points at offset 0, where the
       // first local header stands. It goes directly before the end record, and the directory in
       // front of it does not move, so the end record's offset stays true.
       std::string locator(20, '\0');
       Put32(&locator, 0, 0x07064b50);
       return a.bytes.substr(0, a.endOffset) + locator + a.bytes.substr(a.endOffset);
     },
     zip::ErrorCode::DirectoryDamaged},
    {"Zip64 entry size without a Zip64 block",
     [](BuiltArchive a) {
       Put32(&a.bytes, a.centralOffsets[1] + 24, 0xffffffff);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    // Zip64 values past what 32 bits and 65,535 entries hold.
    {"Zip64 entry count past 65535", Zip64([](BuiltArchive& a) {
       // 65,536 is one more than a 16-bit count can hold. Both counts get it, so a mismatch
       // between them cannot be the reason for the refusal.
       Put64(&a.bytes, a.zip64EndOffset + kZip64EntriesOnDisk, 65536);
       Put64(&a.bytes, a.zip64EndOffset + kZip64Entries, 65536);
     }),
     zip::ErrorCode::Unsupported},
    {"Zip64 directory offset of all ones", Zip64([](BuiltArchive& a) {
       // This value fits in 32 bits, but in a plain 32-bit field it would read as the Zip64
       // marker, so it already counts as too large.
       Put64(&a.bytes, a.zip64EndOffset + kZip64DirectoryOffset, 0xffffffff);
     }),
     zip::ErrorCode::Unsupported},
    {"Zip64 directory size past 32 bits", Zip64([](BuiltArchive& a) {
       Put64(&a.bytes, a.zip64EndOffset + kZip64DirectorySize, uint64_t{1} << 32);
     }),
     zip::ErrorCode::Unsupported},
    {"Zip64 entry size of all ones",
     Zip64([](BuiltArchive& a) { Put64(&a.bytes, a.centralZip64Values[1], 0xffffffff); }),
     zip::ErrorCode::Unsupported},
    {"Zip64 compressed size past 32 bits", Zip64([](BuiltArchive& a) {
       // A full Zip64 block holds the size at 0, the compressed size at 8 and the local header
       // offset at 16. The two bytes before the values are the block's length; a later case sets
       // it to 16, which cuts off the offset.
       Put64(&a.bytes, a.centralZip64Values[0] + 8, uint64_t{1} << 40);
     }),
     zip::ErrorCode::Unsupported},
    {"Zip64 local header offset past 32 bits", Zip64([](BuiltArchive& a) {
       // Cut to 32 bits this would be 0, a real entry's offset, so the value has to be judged at
       // its full width.
       Put64(&a.bytes, a.centralZip64Values[1] + 16, uint64_t{1} << 32);
     }),
     zip::ErrorCode::Unsupported},
    {"Zip64 end record on another disk",
     Zip64([](BuiltArchive& a) { Put32(&a.bytes, a.zip64EndOffset + kZip64Disk, 1); }),
     zip::ErrorCode::Unsupported},
    {"locator on another disk",
     Zip64([](BuiltArchive& a) { Put32(&a.bytes, a.locatorOffset + kLocatorDisk, 1); }),
     zip::ErrorCode::Unsupported},
    {"locator counting two disks",
     Zip64([](BuiltArchive& a) { Put32(&a.bytes, a.locatorOffset + kLocatorDisks, 2); }),
     zip::ErrorCode::Unsupported},
    // Zip64 records that contradict each other or the file.
    {"locator pointing past the file",
     Zip64([](BuiltArchive& a) { Put64(&a.bytes, a.locatorOffset + kLocatorOffset, 0x7fffffff); }),
     zip::ErrorCode::DirectoryDamaged},
    {"locator pointing past 32 bits", Zip64([](BuiltArchive& a) {
       // Unlike the oversized values above, this expects DirectoryDamaged: a locator offset beyond
       // the file points at nothing, whatever its width.
       Put64(&a.bytes, a.locatorOffset + kLocatorOffset, uint64_t{1} << 40);
     }),
     zip::ErrorCode::DirectoryDamaged},
    {"locator pointing into the directory", Zip64([](BuiltArchive& a) {
       Put64(&a.bytes, a.locatorOffset + kLocatorOffset, a.directoryOffset);
     }),
     zip::ErrorCode::DirectoryDamaged},
    {"locator pointing too close to itself", Zip64([](BuiltArchive& a) {
       // The Zip64 end record takes 56 bytes, and one byte further on only 55 are left before the
       // locator. The case with a record size of 45 tests the same edge: that field leaves out the
       // first 12 bytes, so 44 is the exact fit.
       Put64(&a.bytes, a.locatorOffset + kLocatorOffset, a.zip64EndOffset + 1);
     }),
     zip::ErrorCode::DirectoryDamaged},
    {"broken Zip64 end record signature",
     Zip64([](BuiltArchive& a) { a.bytes[a.zip64EndOffset + 3] = 'X'; }),
     zip::ErrorCode::DirectoryDamaged},
    {"Zip64 end record longer than the room before the locator",
     Zip64([](BuiltArchive& a) { Put64(&a.bytes, a.zip64EndOffset + 4, 45); }),
     zip::ErrorCode::DirectoryDamaged},
    {"Zip64 counts on disk and in all differ",
     Zip64([](BuiltArchive& a) { Put64(&a.bytes, a.zip64EndOffset + kZip64EntriesOnDisk, 1); }),
     zip::ErrorCode::DirectoryDamaged},
    {"end record counting other entries than the Zip64 end record", Zip64([](BuiltArchive& a) {
       // A count of 1 is no marker, so it is a real value and must agree with the 2 in the Zip64
       // end record.
       Put16(&a.bytes, a.endOffset + 8, 1);
       Put16(&a.bytes, a.endOffset + 10, 1);
     }),
     zip::ErrorCode::DirectoryDamaged},
    {"end record giving another directory offset", Zip64([](BuiltArchive& a) {
       Put32(&a.bytes, a.endOffset + 16, static_cast<uint32_t>(a.directoryOffset) + 1);
     }),
     zip::ErrorCode::DirectoryDamaged},
    {"Zip64 directory ending before the Zip64 end record", Zip64([](BuiltArchive& a) {
       // The size is one byte less than the distance from the directory to the Zip64 end record,
       // leaving a byte that belongs to neither.
       Put64(&a.bytes, a.zip64EndOffset + kZip64DirectorySize,
             a.zip64EndOffset - a.directoryOffset - 1);
     }),
     zip::ErrorCode::DirectoryDamaged},
    {"more Zip64 entries counted than recorded", Zip64([](BuiltArchive& a) {
       Put64(&a.bytes, a.zip64EndOffset + kZip64EntriesOnDisk, 3);
       Put64(&a.bytes, a.zip64EndOffset + kZip64Entries, 3);
     }),
     zip::ErrorCode::DirectoryDamaged},
    {"Zip64 block too short for its fields",
     Zip64([](BuiltArchive& a) { Put16(&a.bytes, a.centralZip64Values[1] - 2, 16); }),
     zip::ErrorCode::DirectoryDamaged},
    {"Zip64 block running past the extra field",
     Zip64([](BuiltArchive& a) { Put16(&a.bytes, a.centralZip64Values[1] - 2, 200); }),
     zip::ErrorCode::DirectoryDamaged},
    {"Zip64 offset to where no entry starts",
     Zip64([](BuiltArchive& a) { Put64(&a.bytes, a.centralZip64Values[1] + 16, 3); }),
     zip::ErrorCode::DirectoryDamaged},
    {"entry on another disk",
     [](BuiltArchive a) {
       Put16(&a.bytes, a.centralOffsets[0] + 34, 1);
       return a.bytes;
     },
     zip::ErrorCode::Unsupported},
    {"broken central signature",
     [](BuiltArchive a) {
       // The second record is broken, not the first, so one entry has already parsed well when the
       // fault appears; the test still expects an entry count of 0.
       a.bytes[a.centralOffsets[1]] = 'X';
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"name running past the directory",
     [](BuiltArchive a) {
       Put16(&a.bytes, a.centralOffsets[1] + 28, 500);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"two entries at one offset",
     [](BuiltArchive a) {
       Put32(&a.bytes, a.centralOffsets[1] + 42, 0);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"entry inside the data of another",
     [](BuiltArchive a) {
       // Offset 40 falls within the first entry's data, which runs from 37 to 47.
       Put32(&a.bytes, a.centralOffsets[1] + 42, 40);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"entry offset inside the directory",
     [](BuiltArchive a) {
       Put32(&a.bytes, a.centralOffsets[1] + 42, static_cast<uint32_t>(a.directoryOffset));
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"huge compressed size",
     [](BuiltArchive a) {
       Put32(&a.bytes, a.centralOffsets[0] + 20, 0x7fffffff);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"compressed size into the next entry",
     [](BuiltArchive a) {
       // One more than the real 11 bytes: the data would end at 49, while the next entry starts at
       // 48.
       Put32(&a.bytes, a.centralOffsets[0] + 20, 12);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"bad local signature",
     [](BuiltArchive a) {
       // The directory is untouched here, so Open can refuse this only by reading the local
       // headers as well.
       a.bytes[a.localOffsets[1] + 1] = 'Q';
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
    {"local extra field running into the next entry",
     [](BuiltArchive a) {
       // Only the local header claims these 30 extra bytes. They would move the data to 67 and its
       // end to 78, well past the next entry at 48.
       Put16(&a.bytes, a.localOffsets[0] + 28, 30);
       return a.bytes;
     },
     zip::ErrorCode::DirectoryDamaged},
};

class HostileArchive : public testing::TestWithParam<HostileCase> {};

TEST_P(HostileArchive, IsRefusedWithNothingWritten) {
  const HostileCase& c = GetParam();
  zip::MemoryPlatform platform;
  const std::string bytes = c.make(Sound());
  platform.PutFile("block.zip", bytes);
  // Taken after PutFile, so that placing the file is not counted against the archive.
  const uint64_t mutations = platform.Mutations();
  zip::ZipArchive archive(platform);
  EXPECT_FALSE(archive.Open("block.zip"));
  EXPECT_EQ(archive.LastError().code, c.expected);
  EXPECT_FALSE(archive.IsOpen());
  EXPECT_EQ(archive.EntryCount(), 0u);
  // Close must succeed even though Open failed and there is nothing to close.
  EXPECT_TRUE(archive.Close());
  // The counter would also catch a rewrite with identical bytes, which comparing the contents
  // cannot show.
  EXPECT_EQ(platform.Mutations(), mutations);
  EXPECT_EQ(platform.Contents("block.zip"), bytes);
}

INSTANTIATE_TEST_SUITE_P(Cases, HostileArchive, testing::ValuesIn(kCases),
                         testing_support::CaseNameFromWhat());

// Guards the table above: if the unaltered archives did not open, a case could pass because of a
// fault in its starting point and not because of its own change.
TEST(HostileArchive, TheSoundOriginalsOpen) {
  for (const BuiltArchive& original : {Sound(), SoundZip64()}) {
    zip::MemoryPlatform platform;
    platform.PutFile("block.zip", original.bytes);
    zip::ZipArchive archive(platform);
    ASSERT_TRUE(archive.Open("block.zip"));
    EXPECT_EQ(archive.EntryCount(), 2u);
    EXPECT_TRUE(archive.Verify());
  }
}

TEST(HostileArchive, MissingAndLockedFilesAreRefused) {
  zip::MemoryPlatform platform;
  platform.PutFile("block.zip", Sound().bytes);
  zip::ZipArchive first(platform), second(platform);
  EXPECT_FALSE(first.Open("none.zip"));
  EXPECT_EQ(first.LastError().code, zip::ErrorCode::ArchiveMissing);
  // `first` stays open from here on, and the next check depends on it holding the file.
  ASSERT_TRUE(first.Open("block.zip"));
  EXPECT_FALSE(second.Open("block.zip"));  // held by another block
  EXPECT_EQ(second.LastError().code, zip::ErrorCode::CannotOpenArchive);
  EXPECT_EQ(second.LastError().systemError, 32u);
  // The bytes are sound and no other archive holds this name, so the refusal must come from the
  // last argument.
  platform.PutFile("readonly.zip", Sound().bytes, zip::MemoryPlatform::kDefaultDosTime, 0x21);
  EXPECT_FALSE(second.Open("readonly.zip"));
  EXPECT_EQ(second.LastError().code, zip::ErrorCode::CannotOpenArchive);
}

}  // namespace
