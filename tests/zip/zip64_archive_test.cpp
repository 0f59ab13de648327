// Archives with Zip64 records whose values fit 32 bits, as writers leave
// them for piped or streamed input or when told to: each opens, extracts,
// closes unchanged without a byte written, and saved after a change has a
// plain 32-bit directory, the kept entries' local headers as they were.
#include <gtest/gtest.h>

#include <functional>

#include "archive_builder.h"
#include "platform/memory_platform.h"
#include "tests/support/case_names.h"
#include "zip/archive.h"

namespace {

using ziptest::BuiltArchive;
using ziptest::RawEntry;
using ziptest::U16;
using ziptest::U32;

// A central record of a saved archive, read without the layer.
struct SavedRecord {
  std::string name;
  uint32_t compressedSize;
  uint32_t uncompressedSize;
  uint32_t localHeaderOffset;
  std::string extra;
};

// The central records of an archive that ends in a plain end record right
// behind its directory; fails the test otherwise.
std::vector<SavedRecord> PlainDirectory(const std::string& b) {
  std::vector<SavedRecord> records;
  const size_t end = b.size() - 22;
  EXPECT_EQ(U32(b, end), 0x06054b50u);
  EXPECT_EQ(U16(b, end + 20), 0);  // no comment
  const uint32_t size = U32(b, end + 12);
  const uint32_t offset = U32(b, end + 16);
  EXPECT_EQ(uint64_t{offset} + size, end) << "the directory reaches the end record";
  EXPECT_EQ(U16(b, end + 8), U16(b, end + 10));
  for (size_t at = offset; at < end && records.size() < U16(b, end + 10);) {
    EXPECT_EQ(U32(b, at), 0x02014b50u);
    const size_t name = U16(b, at + 28), extra = U16(b, at + 30), comment = U16(b, at + 32);
    records.push_back({b.substr(at + 46, name), U32(b, at + 20), U32(b, at + 24), U32(b, at + 42),
                       b.substr(at + 46 + name, extra)});
    at += 46 + name + extra + comment;
  }
  EXPECT_EQ(records.size(), U16(b, end + 10));
  return records;
}

// The ids of an extra field's blocks.
std::vector<uint16_t> ExtraIds(const std::string& extra) {
  std::vector<uint16_t> ids;
  for (size_t at = 0; at + 4 <= extra.size(); at += 4 + U16(extra, at + 2)) {
    ids.push_back(U16(extra, at));
  }
  return ids;
}

const std::string kTimeExtra("UT\x05\x00\x01\x11\x22\x33\x44", 9);

struct Zip64Case {
  const char* what;
  std::function<std::vector<RawEntry>()> entries;
  ziptest::Zip64End end;
  std::function<void(BuiltArchive*)> adjust;  // may be null
};
void PrintTo(const Zip64Case& c, std::ostream* out) {
  *out << c.what;
}

std::vector<RawEntry> ThreeEntries(bool localZip64, unsigned centralZip64,
                                   const std::string& extra = "") {
  RawEntry text{"text.txt", "", ziptest::TextBytes(5000)};
  text.data = ziptest::RawDeflate(text.plain, 6);
  text.method = 8;
  std::vector<RawEntry> entries = {
      {"first.txt", "the first entry"}, text, {"noise.bin", ziptest::NoiseBytes(3000, 7)}};
  for (RawEntry& e : entries) {
    e.localZip64 = localZip64;
    e.centralZip64 = centralZip64;
    e.localExtra = e.centralExtra = extra;
  }
  return entries;
}

auto Entries(bool localZip64, unsigned centralZip64, const std::string& extra = "") {
  return [=] { return ThreeEntries(localZip64, centralZip64, extra); };
}

const ziptest::Zip64End kNoEnd{};
constexpr unsigned kSizes = ziptest::kZip64UncompressedSize | ziptest::kZip64CompressedSize;

const Zip64Case kCases[] = {
    // What zipfile writes when told to use Zip64 for an entry.
    {"local sizes in Zip64 blocks", Entries(true, 0), kNoEnd, nullptr},
    // What zip writes for piped input: the end record keeps its values.
    {"Zip64 end record beside a full end record", Entries(false, 0), {true, false, ""}, nullptr},
    {"end record marked", Entries(false, 0), {true, true, ""}, nullptr},
    {"end record's disk numbers marked too",
     Entries(false, 0),
     {true, true, ""},
     [](BuiltArchive* a) {
       ziptest::Put16(&a->bytes, a->endOffset + 4, 0xffff);
       ziptest::Put16(&a->bytes, a->endOffset + 6, 0xffff);
     }},
    {"Zip64 end record with extensible data",
     Entries(false, 0),
     {true, true, "more data"},
     nullptr},
    {"central sizes in Zip64 blocks", Entries(false, kSizes), kNoEnd, nullptr},
    {"central offsets in Zip64 blocks", Entries(false, ziptest::kZip64Offset), kNoEnd, nullptr},
    {"compressed size and offset, the uncompressed size in its field",
     Entries(false, ziptest::kZip64CompressedSize | ziptest::kZip64Offset), kNoEnd, nullptr},
    {"every field, behind other extra fields",
     Entries(true, ziptest::kZip64AllFields, kTimeExtra),
     {true, true, ""},
     nullptr},
    // The disk number a Zip64 block may hold after the offset is not read.
    {"Zip64 block holding a disk number too",
     [] {
       std::vector<RawEntry> entries = ThreeEntries(false, 0);
       std::string block("\x01\x00\x0c\x00", 4);
       block += std::string(12, '\0');
       for (RawEntry& e : entries) e.centralExtra = block;
       return entries;
     },
     kNoEnd,
     [](BuiltArchive* a) {
       for (size_t i = 0; i < a->centralOffsets.size(); ++i) {
         const size_t values = a->centralOffsets[i] + 46 + U16(a->bytes, a->centralOffsets[i] + 28);
         ziptest::Put64(&a->bytes, values + 4, a->localOffsets[i]);
         ziptest::Put32(&a->bytes, a->centralOffsets[i] + 42, 0xffffffff);
       }
     }},
};

class Zip64Archive : public testing::TestWithParam<Zip64Case> {};

TEST_P(Zip64Archive, OpensExtractsAndSavesAPlainDirectory) {
  const Zip64Case& c = GetParam();
  const std::vector<RawEntry> entries = c.entries();
  BuiltArchive built = ziptest::BuildArchive(entries, "", c.end);
  if (c.adjust) c.adjust(&built);
  zip::MemoryPlatform platform;
  platform.PutFile("block.zip", built.bytes);
  platform.PutFile("src/new.txt", "added by the layer");
  zip::ZipArchive archive(platform);

  ASSERT_TRUE(archive.Open("block.zip")) << static_cast<int>(archive.LastError().code);
  ASSERT_EQ(archive.EntryCount(), entries.size());
  EXPECT_TRUE(archive.Verify()) << static_cast<int>(archive.LastError().code);
  for (size_t i = 0; i < entries.size(); ++i) {
    EXPECT_EQ(archive.EntryName(i), entries[i].name);
    ASSERT_TRUE(archive.ExtractEntry(i, "out/" + entries[i].name)) << entries[i].name;
    const std::string& plain = entries[i].plain.empty() ? entries[i].data : entries[i].plain;
    EXPECT_EQ(platform.Contents("out/" + entries[i].name), plain);
  }
  const uint64_t mutations = platform.Mutations();
  ASSERT_TRUE(archive.Close());
  EXPECT_EQ(platform.Mutations(), mutations);
  EXPECT_EQ(platform.Contents("block.zip"), built.bytes);

  ASSERT_TRUE(archive.Open("block.zip"));
  ASSERT_TRUE(archive.RemoveEntry(0));
  ASSERT_TRUE(archive.AddFile("src/new.txt", "new.txt", 9));
  ASSERT_TRUE(archive.Close());
  const std::string saved = platform.Contents("block.zip");
  const std::vector<SavedRecord> records = PlainDirectory(saved);
  ASSERT_EQ(records.size(), entries.size());
  for (size_t i = 0; i + 1 < records.size(); ++i) {
    const RawEntry& e = entries[i + 1];
    const SavedRecord& r = records[i];
    SCOPED_TRACE(e.name);
    EXPECT_EQ(r.name, e.name);
    EXPECT_EQ(r.compressedSize, e.data.size());
    EXPECT_EQ(r.uncompressedSize, (e.plain.empty() ? e.data : e.plain).size());
    // The Zip64 block is gone, the other extra fields stay.
    EXPECT_EQ(r.extra,
              e.centralExtra.size() > 4 && U16(e.centralExtra, 0) == 1 ? "" : e.centralExtra);
    for (uint16_t id : ExtraIds(r.extra)) EXPECT_NE(id, 1);
    // The local header, extra field and data moved down as they were.
    const size_t from = built.localOffsets[i + 1];
    const size_t length =
        (i + 2 < entries.size() ? built.localOffsets[i + 2] : built.directoryOffset) - from;
    EXPECT_EQ(saved.substr(r.localHeaderOffset, length), built.bytes.substr(from, length));
  }
  ASSERT_TRUE(archive.Open("block.zip")) << static_cast<int>(archive.LastError().code);
  EXPECT_TRUE(archive.Verify());
  ASSERT_EQ(archive.EntryCount(), entries.size());
  EXPECT_EQ(archive.EntryName(entries.size() - 1), "new.txt");
  ASSERT_TRUE(archive.ExtractEntry(entries.size() - 1, "out/new.txt"));
  EXPECT_EQ(platform.Contents("out/new.txt"), "added by the layer");
}

INSTANTIATE_TEST_SUITE_P(Cases, Zip64Archive, testing::ValuesIn(kCases),
                         testing_support::CaseNameFromWhat());

// A Zip64 end record may count as many entries as a block holds.
TEST(Zip64Archive, CountsUpTo65535Entries) {
  std::vector<RawEntry> entries(65535);
  for (size_t i = 0; i < entries.size(); ++i) entries[i].name = "e" + std::to_string(i);
  zip::MemoryPlatform platform;
  platform.PutFile("block.zip", ziptest::BuildArchive(entries, "", {true, true, ""}).bytes);
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Open("block.zip")) << static_cast<int>(archive.LastError().code);
  EXPECT_EQ(archive.EntryCount(), 65535u);
  EXPECT_EQ(archive.EntryName(65534), "e65534");
}

// The journal's committed state reaches from the directory to the file's
// end, the Zip64 records included: a rollback brings them back, a commit
// leaves the plain directory.
TEST(Zip64Archive, ACrashSafeBlockRollsBackToItsZip64Records) {
  const BuiltArchive built =
      ziptest::BuildArchive(ThreeEntries(true, ziptest::kZip64AllFields), "", {true, true, ""});
  zip::MemoryPlatform platform;
  platform.PutFile("block.zip", built.bytes);
  platform.PutFile("src/new.txt", "added by the layer");
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Open("block.zip", "block.jnl"));
  ASSERT_TRUE(archive.RemoveEntry(1));
  ASSERT_TRUE(archive.AddFile("src/new.txt", "new.txt", 9));
  archive.RollBackAndClose();
  EXPECT_EQ(platform.Contents("block.zip"), built.bytes);
  EXPECT_FALSE(platform.Find("block.jnl"));

  ASSERT_TRUE(archive.Open("block.zip", "block.jnl"));
  ASSERT_TRUE(archive.RemoveEntry(1));
  ASSERT_TRUE(archive.Close());
  EXPECT_EQ(PlainDirectory(platform.Contents("block.zip")).size(), 2u);
  EXPECT_FALSE(platform.Find("block.jnl"));
  ASSERT_TRUE(archive.Open("block.zip", "block.jnl"));
  EXPECT_TRUE(archive.Verify());
}

}  // namespace
