// Sound archives with unusual bytes in them, each rebuilt by hand from an
// input the fuzzers found mishandled: every one opens, extracts, keeps its
// entries through a rewrite by the layer (a removal, an add, a save) and
// opens again.
#include <gtest/gtest.h>

#include <functional>

#include "archive_builder.h"
#include "platform/memory_platform.h"
#include "tests/support/case_names.h"
#include "zip/archive.h"

namespace {

using ziptest::RawEntry;

struct UnusualCase {
  const char* what;
  std::function<std::vector<RawEntry>()> entries;
};
void PrintTo(const UnusualCase& c, std::ostream* out) {
  *out << c.what;
}

std::string Locator() {
  std::string bytes(20, '\0');
  ziptest::Put32(&bytes, 0, 0x07064b50);
  return bytes;
}

const UnusualCase kCases[] = {
    // The 20 bytes before the end record belong to the last central record,
    // and only look like a Zip64 locator.
    {"last record's comment spelling a Zip64 locator",
     [] {
       RawEntry last{"last.txt", "the last one"};
       last.comment = Locator();
       return std::vector<RawEntry>{{"first.txt", "the first one"}, last};
     }},
    {"last record's extra field spelling a Zip64 locator",
     [] {
       RawEntry last{"last.txt", "the last one"};
       last.centralExtra = std::string("\x99\x99\x14\x00", 4) + Locator();
       return std::vector<RawEntry>{{"first.txt", "the first one"}, last};
     }},
};

class UnusualArchive : public testing::TestWithParam<UnusualCase> {};

TEST_P(UnusualArchive, OpensAndSurvivesARewrite) {
  const std::vector<RawEntry> entries = GetParam().entries();
  zip::MemoryPlatform platform;
  platform.PutFile("block.zip", ziptest::BuildArchive(entries).bytes);
  platform.PutFile("src/new.txt", "added by the layer");
  zip::ZipArchive archive(platform);
  ASSERT_TRUE(archive.Open("block.zip")) << static_cast<int>(archive.LastError().code);
  ASSERT_EQ(archive.EntryCount(), entries.size());
  EXPECT_TRUE(archive.Verify());

  // Removed and saved, the unusual record stays the last one; then an add.
  ASSERT_TRUE(archive.RemoveEntry(0));
  ASSERT_TRUE(archive.Close());
  ASSERT_TRUE(archive.Open("block.zip")) << static_cast<int>(archive.LastError().code);
  ASSERT_TRUE(archive.AddFile("src/new.txt", "new.txt", 9));
  ASSERT_TRUE(archive.Close());
  ASSERT_TRUE(archive.Open("block.zip")) << static_cast<int>(archive.LastError().code);
  ASSERT_EQ(archive.EntryCount(), entries.size());
  EXPECT_TRUE(archive.Verify());
  for (size_t i = 1; i < entries.size(); ++i) {
    EXPECT_EQ(archive.EntryName(i - 1), entries[i].name);
    ASSERT_TRUE(archive.ExtractEntry(i - 1, "out/" + entries[i].name));
    EXPECT_EQ(platform.Contents("out/" + entries[i].name), entries[i].data);
  }
  EXPECT_EQ(archive.EntryName(entries.size() - 1), "new.txt");
}

INSTANTIATE_TEST_SUITE_P(Cases, UnusualArchive, testing::ValuesIn(kCases),
                         testing_support::CaseNameFromWhat());

}  // namespace
