// The asset bridge through the stand-in image, bitmap and 3D object
// components: assets into a block and back out by content, missing
// components and functions, the free-image search, the scratch file in the
// temp folder, the current directory, refused names and the guards.
//
// The temp folder is shared by every test process, so each process uses
// names of its own ("bridge-<process id>...").

#include <windows.h>

#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "blocks/block_result.h"
#include "standin/import_patch.h"
#include "tests/support/asset_components.h"
#include "tests/support/block_fixture.h"

namespace {

using standin::Value;
using testing_support::BitmapComponent;
using testing_support::BlockTest;
using testing_support::FileBytes;
using testing_support::FileExists;
using testing_support::ImageComponent;
using testing_support::InspectedArchive;
using testing_support::ListFolder;
using testing_support::ObjectComponent;
using testing_support::RemoveTree;
using testing_support::WriteFile;
using Calls = std::vector<std::string>;

constexpr size_t kImageModule = 64;
constexpr size_t kBitmapModule = 88;
constexpr size_t kObjectModule = 100;

std::string WithoutTrailingBackslash(std::string path) {
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

std::string CurrentDirectory() {
  std::string path(GetCurrentDirectoryA(0, nullptr), '\0');
  path.resize(GetCurrentDirectoryA(static_cast<DWORD>(path.size()), &path[0]));
  return path;
}

uint32_t Little(const std::string& bytes, size_t at, size_t width) {
  uint32_t value = 0;
  for (size_t i = 0; i < width; ++i) value |= uint32_t{uint8_t(bytes[at + i])} << (8 * i);
  return value;
}

struct Command {
  const char* keyword;
  bool add;  // ADD takes the number before the name, LOAD after it
};
const Command kSixCommands[] = {
    {"ADD OBJECT TO BLOCK", true},    {"ADD IMAGE TO BLOCK", true},
    {"ADD BITMAP TO BLOCK", true},    {"LOAD OBJECT FROM BLOCK", false},
    {"LOAD IMAGE FROM BLOCK", false}, {"LOAD BITMAP FROM BLOCK", false},
};

class AssetBridgeTest : public BlockTest {
 protected:
  void SetUp() override {
    BlockTest::SetUp();
    char windows[MAX_PATH];
    GetWindowsDirectoryA(windows, MAX_PATH);
    temp_ = std::string(windows) + "\\temp\\";
    prefix_ = "bridge-" + std::to_string(GetCurrentProcessId());
    name_ = prefix_ + ".bmp";
    file_ = Path("assets.pak");
    Create(1, file_);
  }

  void TearDown() override {
    for (const std::string& name : ListFolder(temp_)) {
      if (name.compare(0, prefix_.size(), prefix_) == 0) RemoveTree(temp_ + name);
    }
    BlockTest::TearDown();
  }

  void Run(const Command& command, int block, int number, const std::string& name) {
    if (command.add) {
      Call(command.keyword, {Value::Int(block), Value::Int(number), Value::Str(name)});
    } else {
      Call(command.keyword, {Value::Int(block), Value::Str(name), Value::Int(number)});
    }
  }
  void Run(const char* keyword, int block, int number, const std::string& name) {
    Run(Command{keyword, std::string(keyword).compare(0, 3, "ADD") == 0}, block, number, name);
  }

  void Use(size_t offset, const testing_support::AssetComponent& component) {
    record().SetModule(offset, component.module());
  }
  void UseAll(const ImageComponent& images, const BitmapComponent& bitmaps,
              const ObjectComponent& objects) {
    Use(kImageModule, images);
    Use(kBitmapModule, bitmaps);
    Use(kObjectModule, objects);
  }

  // What a command that got past its checks leaves: no scratch file of the
  // name, and the directory it found current again.
  void ExpectCleanedUp(const std::string& name) {
    EXPECT_FALSE(FileExists(temp_ + name)) << "scratch file left: " << name;
    EXPECT_EQ(CurrentDirectory(), WithoutTrailingBackslash(scratch_.path()));
  }

  // An entry's bytes, extracted into a folder of the scratch folder.
  std::string EntryBytes(const std::string& name) {
    RemoveTree(Path("out\\"));
    Extract(1, name, Path("out"));
    return FileBytes(Path("out\\" + name));
  }

  // An entry name_ holding "old", added from a file of the scratch folder.
  void AddOldEntry() {
    MakeFile(name_, "old");
    Add(1, name_);
    ASSERT_EQ(EntryBytes(name_), "old");
  }

  std::string TempFolder() const { return WithoutTrailingBackslash(temp_); }

  std::string temp_;    // with its trailing backslash
  std::string prefix_;  // of every name this process puts in the temp folder
  std::string name_;
  std::string file_;
};

TEST_F(AssetBridgeTest, AnImageGoesIntoTheBlockAndComesBackEqual) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 13, 7, 1);  // rows of 39 bytes: padded to 40 in the file
  images.Make(6, 4, 9, 2);
  ASSERT_EQ(images.Get(5).pixels.size(), 13u * 7u);

  Run("ADD IMAGE TO BLOCK", 1, 5, name_);
  EXPECT_EQ(images.Calls(), Calls{"Save(" + name_ + ",5)"});
  EXPECT_EQ(images.LastFileFolder(), TempFolder()) << "the component saves in the temp folder";
  ExpectCleanedUp(name_);
  const std::string bmp = EntryBytes(name_);
  ASSERT_EQ(bmp.size(), 54u + 40u * 7u);
  EXPECT_EQ(bmp.substr(0, 2), "BM");
  EXPECT_EQ(Little(bmp, 18, 4), 13u);
  EXPECT_EQ(Little(bmp, 22, 4), 7u);
  EXPECT_EQ(Little(bmp, 28, 2), 24u);

  images.ClearCalls();
  Run("LOAD IMAGE FROM BLOCK", 1, 8, name_);
  EXPECT_EQ(images.Calls(), Calls{"Load(" + name_ + ",8)"});
  EXPECT_EQ(images.LastFileFolder(), TempFolder());
  ExpectCleanedUp(name_);
  EXPECT_EQ(images.Get(8), images.Get(5));

  // A second add under the same relative name replaces the entry.
  const int count = Count(1);
  Run("ADD IMAGE TO BLOCK", 1, 6, name_);
  EXPECT_EQ(Count(1), count);
  Run("LOAD IMAGE FROM BLOCK", 1, 8, name_);
  EXPECT_EQ(images.Get(8), images.Get(6));
  ExpectCleanedUp(name_);
  EXPECT_TRUE(ErrorCodes().empty());
}

// An AES entry loads as any other, with the block's key; with a wrong key
// nothing is extracted, so the component finds no file to load, and no
// scratch file is left.
TEST_F(AssetBridgeTest, AnAesKeyedImageLoadsBackOnlyWithItsKey) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 13, 7, 1);
  SetKey(1, "image key");
  Call("SET FILE BLOCK CIPHER", {Value::Int(1), Value::Int(2)});
  Run("ADD IMAGE TO BLOCK", 1, 5, name_);
  EXPECT_EQ(CallInt("GET FILE BLOCK ENTRY KEYED", {Value::Int(1), Value::Int(0)}), 2);
  images.ClearCalls();
  Run("LOAD IMAGE FROM BLOCK", 1, 8, name_);
  EXPECT_EQ(images.Get(8), images.Get(5));
  ExpectCleanedUp(name_);

  SetKey(1, "not the key");
  images.ClearCalls();
  Run("LOAD IMAGE FROM BLOCK", 1, 9, name_);
  EXPECT_FALSE(images.Get(9) == images.Get(5));
  EXPECT_EQ(CallInt("GET FILE BLOCK RESULT", {Value::Int(1)}), 8);
  ExpectCleanedUp(name_);
  EXPECT_TRUE(ErrorCodes().empty());
}

// The bridge makes the temp folder current while it adds; the journal of a
// block opened by a relative name stays beside the block all the same.
TEST_F(AssetBridgeTest, AnAddJournalsBesideTheBlockNotInTheTempFolder) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 13, 7, 1);
  Call("CREATE FILE BLOCK", {Value::Int(2), Value::Str("relative.pak")});
  Run("ADD IMAGE TO BLOCK", 2, 5, name_);
  EXPECT_TRUE(FileExists(Path("relative.pak-journal")));
  EXPECT_FALSE(FileExists(temp_ + "relative.pak-journal"));
  Call("DELETE FILE BLOCK", {Value::Int(2)});
  EXPECT_EQ(FileBytes(Path("relative.pak")).size(), 22u) << "not back to the empty block";
  EXPECT_FALSE(FileExists(Path("relative.pak-journal")));
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(AssetBridgeTest, ABitmapGoesIntoTheBlockAndComesBackEqual) {
  ImageComponent images;
  BitmapComponent bitmaps;
  Use(kImageModule, images);
  Use(kBitmapModule, bitmaps);
  bitmaps.Make(2, 11, 6, 3);
  bitmaps.Make(3, 6, 11, 4);

  Run("ADD BITMAP TO BLOCK", 1, 2, name_);
  EXPECT_EQ(bitmaps.Calls(), (Calls{"BitmapWidth(2)", "BitmapHeight(2)"}));
  EXPECT_EQ(images.Calls(), (Calls{"GetExistEx(1)", "GrabImageEx(1,0,0,11,6,1)",
                                   "Save(" + name_ + ",1)", "DeleteEx(1)"}));
  EXPECT_EQ(images.LastFileFolder(), TempFolder());
  EXPECT_FALSE(images.Exists(1)) << "the copy is deleted again";
  ExpectCleanedUp(name_);

  images.ClearCalls();
  bitmaps.ClearCalls();
  Run("LOAD BITMAP FROM BLOCK", 1, 3, name_);
  EXPECT_EQ(bitmaps.Calls(), Calls{"LoadBitmapA(" + name_ + ",3)"});
  EXPECT_EQ(bitmaps.LastFileFolder(), TempFolder());
  EXPECT_TRUE(images.Calls().empty());
  ExpectCleanedUp(name_);
  ASSERT_EQ(bitmaps.Get(2).pixels.size(), 11u * 6u);
  EXPECT_EQ(bitmaps.Get(3), bitmaps.Get(2));
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(AssetBridgeTest, AnObjectGoesIntoTheBlockAtItsLevelAndComesBackEqual) {
  ObjectComponent objects;
  Use(kObjectModule, objects);  // the only component loaded
  objects.Make(3, 4, 5);
  objects.Make(7, 2, 6);
  const std::string name = prefix_ + ".obj";
  SetLevel(1, 0);

  Run("ADD OBJECT TO BLOCK", 1, 3, name);
  EXPECT_EQ(objects.Calls(), Calls{"Save(" + name + ",3)"});
  EXPECT_EQ(objects.LastFileFolder(), TempFolder());
  ExpectCleanedUp(name);
  Run("LOAD OBJECT FROM BLOCK", 1, 7, name);
  EXPECT_EQ(objects.Calls(), (Calls{"Save(" + name + ",3)", "Load(" + name + ",7)"}));
  ExpectCleanedUp(name);
  ASSERT_NE(objects.Text(3), "");
  EXPECT_EQ(objects.Text(7), objects.Text(3));

  const InspectedArchive archive = SaveAndInspect(1, file_);
  ASSERT_TRUE(archive.valid) << archive.problem;
  ASSERT_EQ(archive.entries.size(), 1u);
  EXPECT_EQ(archive.entries[0].name, name);
  EXPECT_EQ(archive.entries[0].method, 0) << "stored at the block's level";
  EXPECT_EQ(archive.entries[0].data, objects.Text(3));
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(AssetBridgeTest, AMissingComponentMakesTheCommandDoNothing) {
  ImageComponent images;
  BitmapComponent bitmaps;
  ObjectComponent objects;
  images.Make(5, 3, 3, 1);
  bitmaps.Make(5, 3, 3, 2);
  objects.Make(5, 3, 3);
  AddOldEntry();
  WriteFile(temp_ + name_, "leftover");  // a load that ran would delete it
  const struct {
    const char* keyword;
    bool image, bitmap, object;  // which components are loaded
  } cases[] = {
      {"ADD IMAGE TO BLOCK", false, true, true},     {"LOAD IMAGE FROM BLOCK", false, true, true},
      {"ADD BITMAP TO BLOCK", false, true, true},  // a bitmap needs the image component
      {"LOAD BITMAP FROM BLOCK", false, true, true}, {"ADD BITMAP TO BLOCK", true, false, true},
      {"LOAD BITMAP FROM BLOCK", true, false, true}, {"ADD OBJECT TO BLOCK", true, true, false},
      {"LOAD OBJECT FROM BLOCK", true, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + (c.image ? "" : " without images") +
                 (c.bitmap ? "" : " without bitmaps") + (c.object ? "" : " without objects"));
    record().SetModule(kImageModule, c.image ? images.module() : nullptr);
    record().SetModule(kBitmapModule, c.bitmap ? bitmaps.module() : nullptr);
    record().SetModule(kObjectModule, c.object ? objects.module() : nullptr);
    Run(c.keyword, 1, 5, name_);
    EXPECT_TRUE(images.Calls().empty());
    EXPECT_TRUE(bitmaps.Calls().empty());
    EXPECT_TRUE(objects.Calls().empty());
    EXPECT_EQ(FileBytes(temp_ + name_), "leftover");
    EXPECT_EQ(Count(1), 1);
    EXPECT_EQ(EntryBytes(name_), "old");
    EXPECT_EQ(CurrentDirectory(), WithoutTrailingBackslash(scratch_.path()));
  }
  EXPECT_TRUE(ErrorCodes().empty());

  // The handles are read at every command: a component loaded later is used.
  Use(kImageModule, images);
  Run("LOAD IMAGE FROM BLOCK", 1, 6, name_);
  EXPECT_EQ(images.Calls(), Calls{"Load(" + name_ + ",6)"});
  ExpectCleanedUp(name_);
}

TEST_F(AssetBridgeTest, AnAbsentHostFunctionIsSkippedAndTheOtherStepsRun) {
  const ImageComponent images;
  const BitmapComponent bitmaps;
  const struct {
    const char* component;
    size_t offset;
    const char* keyword;
    Calls imageCalls, bitmapCalls;  // of the full components beside the variant
  } cases[] = {
      {"object_without_save.dll", kObjectModule, "ADD OBJECT TO BLOCK", {}, {}},
      {"object_without_load.dll", kObjectModule, "LOAD OBJECT FROM BLOCK", {}, {}},
      {"image_without_save.dll", kImageModule, "ADD IMAGE TO BLOCK", {}, {}},
      {"image_without_load.dll", kImageModule, "LOAD IMAGE FROM BLOCK", {}, {}},
      {"image_without_grab.dll", kImageModule, "ADD BITMAP TO BLOCK", {}, {}},
      {"image_without_delete.dll", kImageModule, "ADD BITMAP TO BLOCK", {}, {}},
      {"image_without_exist.dll", kImageModule, "ADD BITMAP TO BLOCK", {}, {}},
      {"image_without_grab.dll",
       kImageModule,
       "LOAD BITMAP FROM BLOCK",
       {},
       {"LoadBitmapA(" + name_ + ",5)"}},
      {"bitmap_without_width.dll", kBitmapModule, "ADD BITMAP TO BLOCK", {}, {}},
      {"bitmap_without_height.dll", kBitmapModule, "ADD BITMAP TO BLOCK", {}, {}},
      {"bitmap_without_load.dll", kBitmapModule, "LOAD BITMAP FROM BLOCK", {}, {}},
      {"bitmap_without_load.dll",
       kBitmapModule,
       "ADD BITMAP TO BLOCK",
       // The variant holds no bitmap 5: its size is 0 by 0, and no file is written.
       {"GetExistEx(1)", "GrabImageEx(1,0,0,0,0,1)", "Save(" + name_ + ",1)", "DeleteEx(1)"},
       {"BitmapWidth(5)", "BitmapHeight(5)"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.keyword) + " with " + c.component);
    const testing_support::AssetComponent variant(c.component);
    Use(kImageModule, images);
    Use(kBitmapModule, bitmaps);
    Use(c.offset, variant);
    images.Make(5, 4, 4, 1);
    const bool add = std::string(c.keyword).compare(0, 3, "ADD") == 0;
    AddOldEntry();
    if (!add) {
      // A load still clears the way for the entry, and deletes what it extracted.
      WriteFile(temp_ + name_, "leftover");
    }
    images.ClearCalls();
    bitmaps.ClearCalls();
    // The variant's calls of its other functions show in its own log.
    variant.ClearCalls();
    Run(c.keyword, 1, 5, name_);
    const testing_support::AssetComponent& imageSide = c.offset == kImageModule ? variant : images;
    const testing_support::AssetComponent& bitmapSide =
        c.offset == kBitmapModule ? variant : bitmaps;
    EXPECT_EQ(imageSide.Calls(), c.imageCalls);
    EXPECT_EQ(bitmapSide.Calls(), c.bitmapCalls);
    if (c.offset == kObjectModule) {
      EXPECT_TRUE(variant.Calls().empty());
    }
    ExpectCleanedUp(name_);
    EXPECT_EQ(Count(1), 1);
    // No scratch file was written: the entry of that name stays as it was.
    if (add) {
      EXPECT_EQ(EntryBytes(name_), "old");
    }
  }
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(AssetBridgeTest, AddingABitmapGrabsTheFirstFreeImageAndDeletesIt) {
  ImageComponent images;
  BitmapComponent bitmaps;
  Use(kImageModule, images);
  Use(kBitmapModule, bitmaps);
  for (int n = 1; n <= 4; ++n) images.Make(n, 2 + n, 5 - n, 10 + n);
  std::vector<testing_support::PictureData> before;
  for (int n = 1; n <= 4; ++n) before.push_back(images.Get(n));
  bitmaps.Make(2, 6, 4, 9);
  const struct {
    const char* what;
    uint32_t inUse, free;
    bool allInUse;
    int taken;
    std::string searched;
  } cases[] = {
      {"images 1 to 4 in use", 1, 0, false, 5, "GetExistEx(1..5)"},
      {"only the low byte counts", 0x12345601, 0x12345600, false, 5, "GetExistEx(1..5)"},
      {"every number in use", 1, 0, true, 0, "GetExistEx(1..21999999)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    images.SetExistAnswers(c.inUse, c.free);
    images.SetAllImagesExist(c.allInUse);
    images.ClearCalls();
    Run("ADD BITMAP TO BLOCK", 1, 2, name_);
    const std::string n = std::to_string(c.taken);
    EXPECT_EQ(images.Calls(), (Calls{c.searched, "GrabImageEx(" + n + ",0,0,6,4,1)",
                                     "Save(" + name_ + "," + n + ")", "DeleteEx(" + n + ")"}));
    images.SetAllImagesExist(false);
    EXPECT_FALSE(images.Exists(c.taken));
    for (int i = 1; i <= 4; ++i) EXPECT_EQ(images.Get(i), before[i - 1]) << "image " << i;
    ExpectCleanedUp(name_);
    Run("LOAD BITMAP FROM BLOCK", 1, 7, name_);
    EXPECT_EQ(bitmaps.Get(7), bitmaps.Get(2));
    bitmaps.Make(7, 1, 1, 0);
  }
}

TEST_F(AssetBridgeTest, AReadOnlyLeftoverScratchFileDoesNotStandInForTheEntry) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 8, 8, 1);
  images.Make(6, 3, 3, 2);
  Run("ADD IMAGE TO BLOCK", 1, 5, name_);
  const struct {
    std::string name;
    int into;
    bool inBlock;
  } cases[] = {{name_, 8, true}, {prefix_ + "-absent.bmp", 9, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A picture the component could load, had it been left there.
    ASSERT_TRUE(images.SaveFile(temp_ + c.name, 6));
    SetFileAttributesA((temp_ + c.name).c_str(), FILE_ATTRIBUTE_READONLY);
    images.ClearCalls();
    Run("LOAD IMAGE FROM BLOCK", 1, c.into, c.name);
    // Without the entry the component is still asked, and finds nothing.
    EXPECT_EQ(images.Calls(), Calls{"Load(" + c.name + "," + std::to_string(c.into) + ")"});
    if (c.inBlock) {
      EXPECT_EQ(images.Get(c.into), images.Get(5));
    } else {
      EXPECT_FALSE(images.Exists(c.into));
    }
    ExpectCleanedUp(c.name);
  }
}

// Extraction below a folder drops leading dots; the bridge does not: the
// component is given the name as the program wrote it, and finds the file
// under it, and the temp folder is left as it was.
TEST_F(AssetBridgeTest, NamesWithLeadingDotsGoThroughTheBridgeAsTheyAre) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 6, 3, 1);
  // Other test processes share the temp folder: only this one's names count.
  const auto mine = [&] {
    std::vector<std::string> names;
    for (const std::string& name : ListFolder(temp_)) {
      if (name.find(prefix_) != std::string::npos) names.push_back(name);
    }
    return names;
  };
  const std::vector<std::string> before = mine();
  int into = 8;
  for (const std::string& name : {"." + prefix_ + ".bmp", ".cache-" + prefix_ + "\\hero.bmp"}) {
    SCOPED_TRACE(name);
    Run("ADD IMAGE TO BLOCK", 1, 5, name);
    ASSERT_EQ(Exists(1, name), 1);
    images.ClearCalls();
    Run("LOAD IMAGE FROM BLOCK", 1, into, name);
    EXPECT_EQ(images.Calls(), Calls{"Load(" + name + "," + std::to_string(into) + ")"});
    ASSERT_TRUE(images.Exists(into)) << "the component found no file under the name";
    EXPECT_EQ(images.Get(into), images.Get(5));
    EXPECT_EQ(mine(), before) << "the temp folder was changed";
    ++into;
  }
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(AssetBridgeTest, EntryNamesWithFoldersAndOtherCaseLoadFromBelowTheTempFolder) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 5, 2, 1);
  const std::string name = prefix_ + "\\gfx\\hero.bmp";
  MakeFile(prefix_ + "\\gfx\\x", "");
  ASSERT_TRUE(images.SaveFile(Path(name), 5));
  Add(1, name);  // relative to the scratch folder: stored under name
  ASSERT_EQ(Exists(1, name), 1);
  std::string upper = name;
  for (char& ch : upper) ch = static_cast<char>(toupper(static_cast<unsigned char>(ch)));
  std::string slashes = name;
  for (char& ch : slashes) ch = ch == '\\' ? '/' : ch;
  const struct {
    std::string name;
    int into;
  } cases[] = {{name, 8}, {upper, 9}, {slashes, 10}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Run("LOAD IMAGE FROM BLOCK", 1, c.into, c.name);
    EXPECT_EQ(images.Get(c.into), images.Get(5));
    ExpectCleanedUp(name);
  }
}

// The component saves into no folder that is missing: the bridge makes the
// name's folders below the temp folder for an add, and removes the ones it
// made afterwards, as a load does.
TEST_F(AssetBridgeTest, AddsMakeTheFoldersOfTheNameAndRemoveThemAfterwards) {
  ImageComponent images;
  BitmapComponent bitmaps;
  ObjectComponent objects;
  UseAll(images, bitmaps, objects);
  images.Make(5, 6, 4, 1);
  bitmaps.Make(5, 4, 6, 2);
  objects.Make(5, 3, 2);
  const struct {
    const char* add;
    std::string name;
  } cases[] = {
      {"ADD IMAGE TO BLOCK", prefix_ + "\\gfx\\hero.bmp"},
      {"ADD BITMAP TO BLOCK", prefix_ + "\\gfx\\backdrop.bmp"},
      {"ADD OBJECT TO BLOCK", prefix_ + "\\models\\deep\\ship.x"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.add);
    Run(c.add, 1, 5, c.name);
    EXPECT_EQ(CallInt("GET FILE BLOCK RESULT", {Value::Int(1)}), 0);
    EXPECT_EQ(Exists(1, c.name), 1);
    ExpectCleanedUp(c.name);
    EXPECT_FALSE(FileExists(temp_ + prefix_)) << "a folder the bridge made was left";
  }
  EXPECT_EQ(EntryBytes(cases[2].name), objects.Text(5));
  Run("LOAD IMAGE FROM BLOCK", 1, 8, cases[0].name);
  EXPECT_EQ(images.Get(8), images.Get(5));
  Run("LOAD BITMAP FROM BLOCK", 1, 8, cases[1].name);
  EXPECT_EQ(bitmaps.Get(8), bitmaps.Get(5));
  EXPECT_FALSE(FileExists(temp_ + prefix_));

  // A folder that was there before stays, with what else it holds.
  ASSERT_TRUE(CreateDirectoryA((temp_ + prefix_).c_str(), nullptr));
  ASSERT_TRUE(CreateDirectoryA((temp_ + prefix_ + "\\gfx").c_str(), nullptr));
  WriteFile(temp_ + prefix_ + "\\gfx\\other.txt", "someone else's");
  Run("ADD IMAGE TO BLOCK", 1, 5, cases[0].name);
  EXPECT_EQ(FileBytes(temp_ + prefix_ + "\\gfx\\other.txt"), "someone else's");
  ExpectCleanedUp(cases[0].name);
  EXPECT_TRUE(ErrorCodes().empty());
}

// The temp folder is shared: a file of the name that stands there is not
// the component's. It is deleted before the component is asked, so only
// what the component writes goes into the block.
TEST_F(AssetBridgeTest, AStaleFileInTheTempFolderIsNotAddedForTheAsset) {
  ImageComponent images;
  ObjectComponent objects;
  Use(kImageModule, images);
  Use(kObjectModule, objects);
  images.Make(6, 3, 3, 2);
  const struct {
    const char* add;
    std::string name;
    int number;
    bool readOnly;
  } cases[] = {
      {"ADD IMAGE TO BLOCK", prefix_ + "-stale.bmp", 7, false},
      {"ADD IMAGE TO BLOCK", prefix_ + "-stale.bmp", 7, true},
      {"ADD OBJECT TO BLOCK", prefix_ + "-stale.x", 7, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.add << (c.readOnly ? ", read-only" : ""));
    ASSERT_TRUE(images.SaveFile(temp_ + c.name, 6));
    if (c.readOnly) SetFileAttributesA((temp_ + c.name).c_str(), FILE_ATTRIBUTE_READONLY);
    Run(c.add, 1, c.number, c.name);  // no asset 7: the component writes nothing
    EXPECT_EQ(CallInt("GET FILE BLOCK RESULT", {Value::Int(1)}),
              static_cast<int32_t>(blocks::BlockResult::kSourceMissing));
    EXPECT_EQ(Exists(1, c.name), 0);
    ExpectCleanedUp(c.name);
  }
  // Over an entry of the name, the entry is kept.
  AddOldEntry();
  WriteFile(temp_ + name_, "stale");
  Run("ADD IMAGE TO BLOCK", 1, 7, name_);
  EXPECT_EQ(EntryBytes(name_), "old");
  ExpectCleanedUp(name_);
  EXPECT_TRUE(ErrorCodes().empty());
}

// The bridge stores under the same plain name as ADD FILE TO BLOCK: two
// ways of writing one name replace one entry.
TEST_F(AssetBridgeTest, AnAssetAddedUnderTwoFormsOfOneNameIsOneEntry) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 4, 4, 1);
  images.Make(6, 3, 3, 2);
  const int before = Count(1);
  Run("ADD IMAGE TO BLOCK", 1, 5, ".\\" + prefix_ + ".bmp");
  Run("ADD IMAGE TO BLOCK", 1, 6, prefix_ + ".bmp");
  EXPECT_EQ(Count(1), before + 1);
  Run("LOAD IMAGE FROM BLOCK", 1, 8, prefix_ + ".bmp");
  EXPECT_EQ(images.Get(8), images.Get(6)) << "the second add replaced the first";
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(AssetBridgeTest, NamesThatLeaveTheTempFolderAreRefused) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 4, 4, 1);
  images.Make(6, 2, 2, 2);
  // Files a scratch file of a refused name would fall on: one in the scratch
  // folder, one in the Windows directory just above the temp folder.
  const std::string victim = Path("victim.bmp");
  ASSERT_TRUE(images.SaveFile(victim, 6));
  Add(1, victim);
  const std::string above = WithoutTrailingBackslash(temp_);
  const std::string aboveFile = above.substr(0, above.rfind('\\') + 1) + prefix_ + ".bmp";
  ASSERT_TRUE(images.SaveFile(aboveFile, 6));
  const std::string victimBytes = FileBytes(victim);
  const std::string climbToVictim = "..\\..\\" + victim.substr(3);
  const std::string names[] = {
      victim,                                    // drive and root
      victim.substr(2),                          // root of the current drive
      "C:" + prefix_ + ".bmp",                   // drive, relative to its directory
      "\\\\?\\" + victim,                        // device path
      "\\\\localhost\\C$\\" + victim.substr(3),  // UNC
      "..\\" + prefix_ + ".bmp",                 // climbs to the Windows directory
      "sub\\..\\..\\" + prefix_ + ".bmp",        // climbs there through a folder
      climbToVictim,
      "",  // names the folder itself
      ".",
  };
  const int count = Count(1);
  images.ClearCalls();
  for (const std::string& name : names) {
    for (const char* keyword : {"ADD IMAGE TO BLOCK", "LOAD IMAGE FROM BLOCK"}) {
      SCOPED_TRACE(std::string(keyword) + " \"" + name + "\"");
      Run(keyword, 1, 5, name);
      EXPECT_TRUE(images.Calls().empty());
      EXPECT_EQ(FileBytes(victim), victimBytes);
      EXPECT_EQ(FileBytes(aboveFile), victimBytes);
      EXPECT_EQ(Count(1), count);
      EXPECT_EQ(CurrentDirectory(), WithoutTrailingBackslash(scratch_.path()));
    }
  }
  EXPECT_TRUE(ErrorCodes().empty());
  DeleteFileA(aboveFile.c_str());
}

TEST_F(AssetBridgeTest, BlockNumbersAreCheckedFirst) {
  ImageComponent images;
  BitmapComponent bitmaps;
  ObjectComponent objects;
  UseAll(images, bitmaps, objects);
  images.Make(3, 2, 2, 1);
  bitmaps.Make(3, 2, 2, 1);
  objects.Make(3, 2, 1);
  WriteFile(temp_ + name_, "leftover");
  const struct {
    int block;
    int error;
  } cases[] = {{256, 7}, {-1, 7}, {5, 11} /* never created */};
  for (const Command& command : kSixCommands) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(command.keyword) + " " + std::to_string(c.block));
      ClearErrors();
      Run(command, c.block, 3, name_);
      EXPECT_EQ(ErrorCodes(), std::vector<int>{c.error});
      EXPECT_TRUE(images.Calls().empty());
      EXPECT_TRUE(bitmaps.Calls().empty());
      EXPECT_TRUE(objects.Calls().empty());
      EXPECT_EQ(FileBytes(temp_ + name_), "leftover");
      EXPECT_EQ(CurrentDirectory(), WithoutTrailingBackslash(scratch_.path()));
    }
  }
}

TEST_F(AssetBridgeTest, ASavedBlockStoresAndExtractsNothingButTheComponentIsCalled) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 3, 2, 1);
  images.Make(6, 2, 3, 2);
  Run("ADD IMAGE TO BLOCK", 1, 5, name_);
  Save(1);
  images.ClearCalls();
  Run("LOAD IMAGE FROM BLOCK", 1, 8, name_);
  EXPECT_EQ(images.Calls(), Calls{"Load(" + name_ + ",8)"});
  EXPECT_FALSE(images.Exists(8)) << "nothing was extracted to load";
  ExpectCleanedUp(name_);
  const std::string other = prefix_ + "-other.bmp";
  Run("ADD IMAGE TO BLOCK", 1, 6, other);
  EXPECT_EQ(images.Calls(), (Calls{"Load(" + name_ + ",8)", "Save(" + other + ",6)"}));
  ExpectCleanedUp(other);
  EXPECT_TRUE(ErrorCodes().empty());
  Open(file_, 2);
  EXPECT_EQ(Count(2), 1);
  EXPECT_EQ(Exists(2, other), 0);
}

TEST_F(AssetBridgeTest, WithoutTheHostsRecordEveryCommandReportsErrorOne) {
  ImageComponent images;
  BitmapComponent bitmaps;
  ObjectComponent objects;
  UseAll(images, bitmaps, objects);
  images.Make(3, 2, 2, 1);
  WriteFile(temp_ + name_, "leftover");
  CallExport("?ReceiveCoreDataPtr@@YAXPAX@Z", {0});
  for (const Command& command : kSixCommands) {
    SCOPED_TRACE(command.keyword);
    ClearErrors();
    Run(command, 1, 3, name_);
    EXPECT_EQ(ErrorCodes(), std::vector<int>{1});
    ClearErrors();
    Run(command, 256, 3, name_);
    EXPECT_EQ(ErrorCodes(), std::vector<int>{7}) << "the block number is checked first";
    EXPECT_TRUE(images.Calls().empty());
    EXPECT_TRUE(bitmaps.Calls().empty());
    EXPECT_TRUE(objects.Calls().empty());
    EXPECT_EQ(FileBytes(temp_ + name_), "leftover");
  }
}

// The plug-in reads the Windows directory once per process, at its first
// bridge command: these tests point it elsewhere before that.
std::string g_fakeWindows;
UINT WINAPI FakeWindowsDirectory(LPSTR buffer, UINT size) {
  if (g_fakeWindows.size() >= size) return static_cast<UINT>(g_fakeWindows.size() + 1);
  memcpy(buffer, g_fakeWindows.c_str(), g_fakeWindows.size() + 1);
  return static_cast<UINT>(g_fakeWindows.size());
}

TEST_F(AssetBridgeTest, TheTempFolderIsMadeWhenMissingAndNothingHappensWhenItCannotBeEntered) {
  g_fakeWindows = WithoutTrailingBackslash(Path("win"));
  CreateDirectoryA(g_fakeWindows.c_str(), nullptr);
  void* real = standin::PatchImport(plugin().module(), "KERNEL32.dll", "GetWindowsDirectoryA",
                                    reinterpret_cast<void*>(&FakeWindowsDirectory));
  ASSERT_NE(real, nullptr);
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 3, 3, 1);
  const std::string temp = g_fakeWindows + "\\temp";

  // A file where the folder should be: the folder cannot be made or entered.
  WriteFile(temp, "not a folder");
  MakeFile(name_, "mine");  // in the current directory
  Add(1, name_);
  for (const Command& command : kSixCommands) {
    SCOPED_TRACE(command.keyword);
    Run(command, 1, 5, name_);
    EXPECT_TRUE(images.Calls().empty());
    EXPECT_EQ(FileBytes(Path(name_)), "mine");
    EXPECT_EQ(EntryBytes(name_), "mine");
    EXPECT_EQ(CurrentDirectory(), WithoutTrailingBackslash(scratch_.path()));
  }

  DeleteFileA(temp.c_str());
  Run("ADD IMAGE TO BLOCK", 1, 5, name_);
  EXPECT_EQ(images.Calls(), Calls{"Save(" + name_ + ",5)"});
  EXPECT_EQ(images.LastFileFolder(), temp);
  EXPECT_TRUE(ListFolder(temp).empty());
  EXPECT_EQ(FileBytes(Path(name_)), "mine");
  EXPECT_EQ(EntryBytes(name_).substr(0, 2), "BM");
  EXPECT_EQ(CurrentDirectory(), WithoutTrailingBackslash(scratch_.path()));
  standin::PatchImport(plugin().module(), "KERNEL32.dll", "GetWindowsDirectoryA", real);
}

TEST_F(AssetBridgeTest, AComponentThatChangesTheDirectoryCannotMisdirectTheBridge) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 3, 3, 1);
  MakeFile(name_, "mine");
  const std::string elsewhere = WithoutTrailingBackslash(scratch_.path());
  images.WanderAfterFileCalls(elsewhere);  // where a file of the name lives
  const struct {
    const char* keyword;
    int image;
  } cases[] = {{"ADD IMAGE TO BLOCK", 5}, {"LOAD IMAGE FROM BLOCK", 8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.keyword);
    Run(c.keyword, 1, c.image, name_);
    EXPECT_EQ(FileBytes(Path(name_)), "mine");
    ExpectCleanedUp(name_);
  }
  images.WanderAfterFileCalls("");
  EXPECT_EQ(EntryBytes(name_).substr(0, 2), "BM") << "the scratch file was stored";
  EXPECT_EQ(images.Get(8), images.Get(5));
}

TEST_F(AssetBridgeTest, ACurrentDirectoryTooLongForAFixedBufferIsPutBack) {
  ImageComponent images;
  Use(kImageModule, images);
  images.Make(5, 3, 3, 1);
  Run("ADD IMAGE TO BLOCK", 1, 5, name_);
  // 257 characters: more than a 255-byte buffer holds, less than the
  // system's limit.
  std::string deep = WithoutTrailingBackslash(scratch_.path());
  while (deep.size() + 11 < 250) {
    deep += "\\abcdefghij";
    ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
  }
  deep += "\\" + std::string(257 - deep.size() - 1, 'x');
  ASSERT_EQ(deep.size(), 257u);
  ASSERT_TRUE(CreateDirectoryA(deep.c_str(), nullptr));
  ASSERT_TRUE(SetCurrentDirectoryA(deep.c_str()));
  for (const char* keyword : {"LOAD IMAGE FROM BLOCK", "ADD IMAGE TO BLOCK"}) {
    SCOPED_TRACE(keyword);
    Run(keyword, 1, 8, name_);
    EXPECT_EQ(CurrentDirectory(), deep);
    EXPECT_FALSE(FileExists(temp_ + name_));
  }
  EXPECT_EQ(images.Get(8), images.Get(5));
  SetCurrentDirectoryA(scratch_.path().c_str());
}

}  // namespace
