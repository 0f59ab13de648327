// A block of many entries in many folders, added one by one, found by name,
// listed, saved and read back by another tool. At full size (`./run soak`)
// it is a block at its largest, 65,535 entries, which refuses one more;
// the suite runs it with a few thousand, the limit itself being the native
// tests' and the soak run's.

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "tests/support/block_fixture.h"
#include "tests/support/test_data.h"
#include "tests/support/unix_tools.h"

namespace {

using standin::Value;
using testing_support::BlockTest;

constexpr int kMostEntries = 65535;

std::string EntryPath(int i) {
  char path[32];
  // 256 files to a folder: a folder of tens of thousands of files is slow
  // to search under Wine.
  std::snprintf(path, sizeof path, "d%03d\\f%05d.txt", i / 256, i);
  return path;
}

class BlockScaleTest : public BlockTest {};

TEST_F(BlockScaleTest, ManyEntriesInManyFoldersUpToTheLimit) {
  const int kEntries = testing_support::SoakScaled(kMostEntries, 2600);
  const bool full = kEntries == kMostEntries;
  for (int folder = 0; folder * 256 < kEntries; ++folder) {
    char name[16];
    std::snprintf(name, sizeof name, "d%03d", folder);
    CreateDirectoryA(Path(name).c_str(), nullptr);
  }
  for (int i = 0; i < kEntries; ++i)
    testing_support::WriteFile(Path(EntryPath(i)), std::to_string(i));
  const std::string file = Path("full.pak");
  Create(1, file);
  SetLevel(1, 0);
  for (int i = 0; i < kEntries; ++i) Add(1, EntryPath(i));
  ASSERT_EQ(Count(1), kEntries);
  if (full) {
    testing_support::WriteFile(Path("extra.txt"), "one too many");
    Add(1, "extra.txt");
    EXPECT_EQ(Count(1), kEntries) << "a block holds at most 65,535 entries";
  }
  Add(1, EntryPath(7));  // a replacement still fits
  EXPECT_EQ(Count(1), kEntries);
  for (int i : {0, 1, 255, 256, kEntries / 2, kEntries - 2, kEntries - 1}) {
    EXPECT_EQ(Exists(1, EntryPath(i)), 1) << i;
  }
  EXPECT_EQ(Exists(1, "d000\\f99999.txt"), 0);

  Call("PERFORM CHECKLIST FOR FILE BLOCK DATA", {Value::Int(1)});
  EXPECT_EQ(record().Read<int32_t>(836), kEntries);
  if (full) {
    EXPECT_EQ(record().Read<uint32_t>(840), 65536u);
  }
  EXPECT_GE(record().Read<uint32_t>(840), static_cast<uint32_t>(kEntries));
  const uint32_t array = record().Read<uint32_t>(844);
  const auto textOf = [&](int i) {
    uint32_t text;
    std::memcpy(&text, reinterpret_cast<const char*>(static_cast<uintptr_t>(array)) + i * 40 + 4,
                4);
    return std::string(reinterpret_cast<const char*>(static_cast<uintptr_t>(text)));
  };
  EXPECT_EQ(textOf(0), EntryPath(0));
  EXPECT_EQ(textOf(kEntries - 1), EntryPath(7)) << "the replaced entry went to the end";
  EXPECT_EQ(textOf(7), EntryPath(8));

  Close(1);
  Open(file, 1);
  ASSERT_EQ(Count(1), kEntries);
  EXPECT_EQ(Exists(1, "D009\\F02400.TXT"), 1);
  const int late = kEntries - 100;
  Extract(1, EntryPath(late), Path("out"));
  EXPECT_EQ(testing_support::FileBytes(Path("out\\" + EntryPath(late))), std::to_string(late));
  Close(1);
  std::string out;
  EXPECT_EQ(testing_support::RunShell(
                "unzip -tq " + testing_support::ShellQuote(testing_support::UnixPath(file)), &out),
            0)
      << out.substr(0, 2000);
}

}  // namespace
