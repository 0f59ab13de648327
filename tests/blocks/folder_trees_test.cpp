// Whole folders into a block and whole blocks out of it: the names a tree's
// entries get, their order, what is left out, where an add stops, and what
// extracting everything skips.

#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "blocks/block_result.h"
#include "blocks/block_table.h"
#include "blocks/folder_tree.h"
#include "platform/forwarding_platform.h"
#include "platform/memory_platform.h"
#include "platform/posix_platform.h"
#include "tests/blocks/table_helpers.h"
#include "tests/zip/archive_builder.h"

namespace {

using blocks::BlockFailure;
using blocks::BlockResult;
using blocks::BlockTable;

class FolderTreesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    disk_.PutFile("game/media/b.png", ziptest::NoiseBytes(2000, 1));
    disk_.PutFile("game/media/A.txt", ziptest::TextBytes(3000));
    disk_.PutFile("game/media/Sub/c.txt", "c");
    disk_.PutFolder("game/media/empty");
    disk_.PutFile("game/other.txt", "not below media");
  }
  void TearDown() override { blocktest::FreeAll(table_); }

  std::vector<std::string> Names(int32_t block) const {
    return blocktest::EntryNames(table_, block);
  }
  std::string Line(int32_t block) const { return blocktest::ResultLineOf(table_, block); }
  // The files and folders below a folder of the disk, as paths below it.
  std::vector<std::string> Below(const std::string& folder) const {
    std::vector<std::string> paths;
    for (const auto& [path, node] : disk_.TakeSnapshot()) {
      if (path.rfind(folder + "/", 0) == 0)
        paths.push_back(path.substr(folder.size() + 1) + (node.isDirectory ? "/" : ""));
    }
    return paths;
  }

  zip::MemoryPlatform disk_;
  BlockTable table_{disk_};
};

TEST(TreeLeadingName, IsTheFoldersOwnLastNameIfItHasOne) {
  const struct {
    const char* folder;
    const char* name;
  } cases[] = {
      {"C:\\Game\\media", "media"},
      {"C:\\Game\\media\\\\", "media"},
      {"media", "media"},
      {"game/media/", "media"},
      {"C:media", "media"},
      {"C:\\", ""},
      {"C:", ""},
      {"\\", ""},
      {"", ""},
      {".", ""},
      {"..", ""},
      {"media\\.", ""},
      {"..\\media", "media"},
  };
  for (const auto& c : cases) EXPECT_EQ(blocks::TreeLeadingName(c.folder), c.name) << c.folder;
}

TEST_F(FolderTreesTest, AFolderGoesInWholeInSortedOrderUnderItsOwnName) {
  ASSERT_EQ(table_.Create(1, "game/pack.pak"), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFolder(1, "game\\media\\"));
  EXPECT_EQ(Line(1), "done");
  // A folder's name closes with "\\", as it reads back from the file.
  const std::vector<std::string> expected = {"media\\",        "media\\A.txt", "media\\b.png",
                                             "media\\empty\\", "media\\Sub\\", "media\\Sub\\c.txt"};
  EXPECT_EQ(Names(1), expected);
  disk_.PutFile("game/media/b.png", "changed");
  ASSERT_TRUE(table_.AddFolder(1, "game\\media"));
  EXPECT_EQ(table_.EntryCount(1), expected.size()) << "every entry replaced, none twice";

  table_.Close(1);
  ASSERT_EQ(table_.Open(1, "game/pack.pak", ""), BlockFailure::kNone);
  ASSERT_TRUE(table_.ExtractAll(1, "out"));
  EXPECT_EQ(Below("out"),
            (std::vector<std::string>{"media/", "media/A.txt", "media/Sub/", "media/Sub/c.txt",
                                      "media/b.png", "media/empty/"}));
  EXPECT_EQ(disk_.Contents("out/media/A.txt"), disk_.Contents("game/media/A.txt"));
  EXPECT_EQ(disk_.Contents("out/media/b.png"), "changed");
}

TEST_F(FolderTreesTest, TheBlocksOwnFileAndJournalAreLeftOut) {
  ASSERT_EQ(table_.Create(1, "game/media/self.pak"), BlockFailure::kNone);
  ASSERT_TRUE(table_.AddFile(1, "game/other.txt"));  // the journal now exists
  ASSERT_NE(disk_.Find("game/media/self.pak-journal"), nullptr);
  ASSERT_TRUE(table_.AddFolder(1, "game/media"));
  for (const std::string& name : Names(1)) {
    EXPECT_EQ(name.find("self.pak"), std::string::npos) << name;
  }
  EXPECT_EQ(table_.EntryCount(1), 7u);
}

TEST_F(FolderTreesTest, TheFirstFileThatFailsStopsTheAddAndIsNamed) {
  ASSERT_EQ(table_.Create(1, "pack.pak"), BlockFailure::kNone);
  const auto locker = disk_.OpenFile("game/media/b.png", zip::Access::ExtractWrite, nullptr);
  ASSERT_TRUE(locker);
  EXPECT_FALSE(table_.AddFolder(1, "game/media"));
  EXPECT_EQ(Line(1), "the file is locked or cannot be read: game/media\\b.png");
  EXPECT_EQ(Names(1), (std::vector<std::string>{"media\\", "media\\A.txt"}));

  const struct {
    const char* folder;
    const char* line;
  } notFolders[] = {
      {"game/none", "no such file: game/none"},
      {"game/other.txt", "not a folder: game/other.txt"},
  };
  for (const auto& c : notFolders) {
    EXPECT_FALSE(table_.AddFolder(1, c.folder));
    EXPECT_EQ(Line(1), c.line);
  }
  EXPECT_EQ(table_.EntryCount(1), 2u);
}

// A disk on which one folder cannot be listed.
class UnlistableFolder : public zip::ForwardingPlatform {
 public:
  UnlistableFolder(zip::Platform& inner, std::string folder)
      : ForwardingPlatform(inner), folder_(std::move(folder)) {}
  bool ListFolder(const std::string& path, std::vector<zip::FolderItem>* items) override {
    return zip::MemoryPlatform::Normalize(path) != folder_ && inner().ListFolder(path, items);
  }

 private:
  std::string folder_;
};

// Going on, a file that cannot be added and a folder that cannot be listed
// are skipped and counted, the first named; the folder's own entry still
// goes in. The stopping form stops at the first and skips none.
// (Stopping at a locked file is TheFirstFileThatFailsStopsTheAddAndIsNamed.)
TEST_F(FolderTreesTest, GoingOnSkipsWhatCannotBeAddedCountsItAndNamesTheFirst) {
  UnlistableFolder disk(disk_, "game/media/Sub");
  BlockTable table(disk);
  const auto locker = disk_.OpenFile("game/media/b.png", zip::Access::ExtractWrite, nullptr);
  ASSERT_TRUE(locker);
  const struct {
    bool goOn;
    const char* line;
    int32_t skipped;
    std::vector<std::string> names;
  } forms[] = {
      {true,
       "the file is locked or cannot be read: game/media\\b.png",
       2,
       {"media\\", "media\\A.txt", "media\\empty\\", "media\\Sub\\"}},
      // The tree is listed before anything is added.
      {false, "the file is locked or cannot be read: game/media\\Sub", 0, {}},
  };
  for (const auto& form : forms) {
    SCOPED_TRACE(form.goOn ? "going on" : "stopping");
    ASSERT_EQ(table.Create(1, "pack.pak"), BlockFailure::kNone);
    table.Slot(1).skipped = 99;
    EXPECT_FALSE(table.AddFolder(1, "game/media", form.goOn));
    EXPECT_EQ(blocks::ResultLine(table.Slot(1).result, table.Slot(1).resultSubject), form.line);
    EXPECT_EQ(table.Skipped(1), form.skipped);
    std::vector<std::string> names;
    for (size_t i = 0; i < table.EntryCount(1); ++i) names.push_back(table.EntryName(1, i));
    EXPECT_EQ(names, form.names);
    table.FreeWithoutSaving(1);
  }

  // Nothing to skip: done, none skipped; a missing folder is no walk at all.
  ASSERT_EQ(table_.Create(1, "pack.pak"), BlockFailure::kNone);
  EXPECT_TRUE(table_.AddFolder(1, "game/media/Sub", true));
  EXPECT_EQ(table_.Skipped(1), 0);
  EXPECT_FALSE(table_.AddFolder(1, "game/none", true));
  EXPECT_EQ(Line(1), "no such file: game/none");
  EXPECT_EQ(table_.Skipped(1), 0);
}

// Names that would leave the folder, and an entry whose data fail, are
// skipped; everything else is written, and the first skipped is named.
TEST_F(FolderTreesTest, ExtractingEverythingSkipsWhatCannotBeWrittenAndNamesTheFirst) {
  std::vector<ziptest::RawEntry> entries = {
      {"good/one.txt", "one"}, {"../escape.txt", "x"}, {"CON", "x"}, {"two.txt", "two"}};
  ziptest::RawEntry damaged{"bad.txt", "stored data"};
  damaged.plain = "other data!";  // the CRC is of these
  entries.insert(entries.begin() + 2, damaged);
  disk_.PutFile("hostile.zip", ziptest::BuildArchive(entries).bytes);
  ASSERT_EQ(table_.Open(1, "hostile.zip", ""), BlockFailure::kNone);
  EXPECT_FALSE(table_.ExtractAll(1, "out"));
  EXPECT_EQ(Line(1), "the entry is damaged: bad.txt");
  EXPECT_EQ(table_.Skipped(1), 2) << "bad.txt and CON";
  EXPECT_EQ(Below("out"),
            (std::vector<std::string>{"escape.txt", "good/", "good/one.txt", "two.txt"}))
      << "a name is made plain when it is read";

  const zip::MemoryPlatform::Snapshot before = disk_.TakeSnapshot();
  EXPECT_FALSE(table_.ExtractAll(1, ""));
  EXPECT_EQ(table_.Slot(1).result, BlockResult::kCannotMakeDestination);
  EXPECT_EQ(table_.Skipped(1), 0);
  EXPECT_EQ(disk_.TakeSnapshot(), before) << "an empty folder is not the drive's root";
}

// On a real file system: links are neither listed nor followed, and "."
// names its folder without giving it a name.
TEST(FolderTreesOnDisk, LinksAreNotFollowedAndADotHasNoName) {
  namespace fs = std::filesystem;
  std::string pattern = (fs::path(testing::TempDir()) / "block-tree-XXXXXX").string();
  ASSERT_TRUE(mkdtemp(&pattern[0]));
  const fs::path dir = pattern;
  fs::create_directories(dir / "tree" / "inner");
  std::ofstream(dir / "tree" / "inner" / "kept.txt") << "kept";
  fs::create_directories(dir / "elsewhere");
  std::ofstream(dir / "elsewhere" / "secret.txt") << "secret";
  ASSERT_EQ(symlink((dir / "elsewhere").c_str(), (dir / "tree" / "link").c_str()), 0);
  ASSERT_EQ(symlink((dir / "elsewhere" / "secret.txt").c_str(), (dir / "tree" / "file").c_str()),
            0);
  zip::PosixPlatform platform;
  std::vector<blocks::TreeItem> items;
  std::string unreadable;
  ASSERT_TRUE(blocks::ListTree(platform, (dir / "tree").string(), &items, &unreadable));
  std::vector<std::string> names;
  for (const blocks::TreeItem& item : items) names.push_back(item.name);
  EXPECT_EQ(names, (std::vector<std::string>{"tree", "tree\\inner", "tree\\inner\\kept.txt"}));
  items.clear();
  ASSERT_TRUE(
      blocks::ListTree(platform, (dir / "tree" / "inner" / ".").string(), &items, &unreadable));
  ASSERT_EQ(items.size(), 1u);
  EXPECT_EQ(items[0].name, "kept.txt");
  fs::remove_all(dir);
}

}  // namespace
