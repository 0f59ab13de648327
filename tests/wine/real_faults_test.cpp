// Faults from the world outside the plug-in, for real: a disk that fills up
// during an add, a save and an extraction; a block file on a read-only file
// system or held by another process; a source file held, cut short, grown
// or deleted while it is added; a destination folder that cannot be made.
// Each time the host keeps running (no box, no quit request unless the
// command reports one), nothing that was saved is lost, and no file outside
// the block and the destination is touched.

#include <windows.h>

#include <functional>
#include <map>

#include "blocks/block_result.h"
#include "standin/import_patch.h"
#include "tests/support/block_fixture.h"
#include "tests/support/held_file.h"
#include "tests/support/small_disk.h"
#include "tests/support/test_data.h"
#include "tests/support/unix_tools.h"

namespace {

using standin::SystemWatch;
using standin::Value;
using testing_support::BlockTest;
using testing_support::FileBytes;
using testing_support::HeldFile;
using testing_support::ListFolder;
using testing_support::NoiseBytes;
using testing_support::RunShell;
using testing_support::ShellQuote;
using testing_support::SmallDisk;
using testing_support::StateOfTree;
using testing_support::UnixPath;
using testing_support::Without;

constexpr size_t kMiB = 1 << 20;

using Entries = std::map<std::string, std::string>;  // name -> bytes

class RealFaultsTest : public BlockTest {
 protected:
  // No box was shown and no quit was asked for.
  void ExpectHostUndisturbed() {
    EXPECT_TRUE(ErrorCodes().empty()) << "an error box was shown";
    EXPECT_EQ(SystemWatch::quitRequests(), 0);
  }

  // Opens the block file in slot 9 and checks that it holds exactly these
  // entries with these bytes; `unzip -t` agrees where it is installed.
  void ExpectBlockHolds(const std::string& file, const Entries& entries,
                        const std::string& key = "") {
    ClearErrors();
    Open(file, 9, key);
    ASSERT_TRUE(ErrorCodes().empty()) << "the block does not open";
    EXPECT_EQ(Count(9), static_cast<int>(entries.size()));
    const std::string check = Path("check");
    for (const auto& [name, bytes] : entries) {
      Extract(9, name, check);
      const std::string got = FileBytes(check + "\\" + name);
      EXPECT_TRUE(got == bytes) << name << ": " << got.size() << " bytes, not " << bytes.size();
    }
    Close(9);
    testing_support::RemoveTree(check);
    std::string out;
    const std::string password = key.empty() ? "" : "-P " + ShellQuote(key) + " ";
    EXPECT_EQ(RunShell("unzip -t " + password + ShellQuote(UnixPath(file)), &out), 0) << out;
  }
};

// A file that takes what the disk has left: written in pieces until a
// write comes up short.
void FillDisk(const std::string& path) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  const std::string piece(65536, 'f');
  DWORD written = 0;
  while (WriteFile(file, piece.data(), static_cast<DWORD>(piece.size()), &written, nullptr) &&
         written == piece.size()) {
  }
  CloseHandle(file);
}

// Cuts `bytes` off the end of a file, giving that much room back.
void Shorten(const std::string& path, LONG bytes) {
  HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  SetFilePointer(file, -bytes, nullptr, FILE_END);
  SetEndOfFile(file);
  CloseHandle(file);
}

TEST_F(RealFaultsTest, ADiskThatFillsDuringAnAddLosesNothing) {
  const struct {
    const char* what;
    int level;
    const char* key;
  } cases[] = {{"stored", 0, ""}, {"deflated with a key", 9, "pw"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SmallDisk disk(Path("disk"), kMiB);
    if (!disk.mounted()) GTEST_SKIP() << disk.problem();
    const std::string block = disk / "block.pak";
    const Entries saved = {{"a.txt", NoiseBytes(20000, 1)}, {"b.txt", "small"}};
    MakeFile("a.txt", saved.at("a.txt"));
    MakeFile("b.txt", saved.at("b.txt"));
    MakeFile("big.bin", NoiseBytes(3 * kMiB, 2));
    Create(1, block);
    SetLevel(1, c.level);
    SetKey(1, c.key);
    Add(1, "a.txt");
    Close(1);
    Open(block, 1, c.key);
    SetLevel(1, c.level);
    const auto outside = Without(StateOfTree(scratch_.path()), "disk");

    Add(1, "big.bin");  // does not fit
    EXPECT_EQ(Count(1), 1);
    MakeFile("a.txt", NoiseBytes(3 * kMiB, 3));
    Add(1, "a.txt");  // would replace a.txt, and does not fit either
    EXPECT_EQ(Count(1), 1);
    Add(1, "b.txt");  // the room the failed adds took is free again
    EXPECT_EQ(Count(1), 2);
    Close(1);
    ExpectHostUndisturbed();
    EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(1)}), 0);
    EXPECT_EQ(ListFolder(disk.path()), std::vector<std::string>{"block.pak"});
    EXPECT_EQ(Without(Without(StateOfTree(scratch_.path()), "disk"), "a.txt"),
              Without(outside, "a.txt"));
    ExpectBlockHolds(block, saved, c.key);
  }
}

// A removal of the first entry would copy nearly the whole block into its
// journal: on a nearly full disk it is refused, and the room its journal
// record took is given back, so that a small add still goes in.
TEST_F(RealFaultsTest, ARefusedRemovalLeavesRoomForASmallAdd) {
  SmallDisk disk(Path("disk"), kMiB);
  if (!disk.mounted()) GTEST_SKIP() << disk.problem();
  const std::string block = disk / "block.pak";
  const Entries saved = {{"big.bin", NoiseBytes(400 * 1024, 4)},
                         {"tail.bin", NoiseBytes(30000, 5)}};
  MakeFile("big.bin", saved.at("big.bin"));
  MakeFile("tail.bin", saved.at("tail.bin"));
  MakeFile("small.txt", "small");
  Create(1, block);
  SetLevel(1, 0);
  Add(1, "big.bin");
  Add(1, "tail.bin");
  Close(1);
  Open(block, 1, "");
  FillDisk(disk / "filler");
  Shorten(disk / "filler", 64 * 1024);  // room for a small add, not for the block's copy

  Remove(1, "big.bin");
  EXPECT_EQ(CallInt("GET FILE BLOCK RESULT", {Value::Int(1)}), 12);
  EXPECT_EQ(Count(1), 2) << "the removal went through";
  Add(1, "small.txt");
  EXPECT_EQ(CallInt("GET FILE BLOCK RESULT", {Value::Int(1)}), 0) << "the small add was refused";
  EXPECT_EQ(Count(1), 3);
  Close(1);
  ExpectHostUndisturbed();
  DeleteFileA((disk / "filler").c_str());
  Entries all = saved;
  all["small.txt"] = "small";
  ExpectBlockHolds(block, all);
}

TEST_F(RealFaultsTest, ASaveOnAFullDiskKeepsTheBlockOpenUntilThereIsRoom) {
  SmallDisk disk(Path("disk"), kMiB);
  if (!disk.mounted()) GTEST_SKIP() << disk.problem();
  const std::string block = disk / "block.pak";
  MakeFile("f.txt", "f");
  // 400 names of about 160 characters: a directory of about 80 KB, more
  // than one chunk. Each is f.txt under a name of its own.
  Entries entries;
  Create(1, block);
  SetLevel(1, 0);
  for (int i = 0; i < 400; ++i) {
    const std::string name = std::string(150, 'd') + std::to_string(i) + "\\f.txt";
    AddAs(1, "f.txt", name);
    entries[name] = "f";
  }
  ASSERT_EQ(Count(1), 400);
  FillDisk(disk / "filler");
  Shorten(disk / "filler", 32768);  // room for 32 KB, not for the directory

  Save(1);
  EXPECT_EQ(Count(1), 400) << "a save that could not write the directory closed the block";
  Close(1);
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(1)}), 1) << "the block was given up";
  EXPECT_EQ(Count(1), 400);
  ExpectHostUndisturbed();

  DeleteFileA((disk / "filler").c_str());
  Save(1);
  EXPECT_EQ(Count(1), 0);
  Close(1);
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(1)}), 0);
  Open(block, 2);
  EXPECT_EQ(Count(2), 400);
  Close(2);
  ExpectHostUndisturbed();
  std::string out;
  EXPECT_EQ(RunShell("unzip -t " + ShellQuote(UnixPath(block)), &out), 0) << out;
}

TEST_F(RealFaultsTest, ADiskThatFillsDuringAnExtractionWritesNothing) {
  SmallDisk disk(Path("disk"), kMiB);
  if (!disk.mounted()) GTEST_SKIP() << disk.problem();
  const std::string block = Path("block.pak");
  MakeFile("media\\big.bin", NoiseBytes(3 * kMiB, 4));
  MakeFile("big.bin", NoiseBytes(2 * kMiB, 5));
  MakeFile("small.txt", "small");
  Create(1, block);
  SetLevel(1, 0);
  Add(1, "media\\big.bin");
  Add(1, "big.bin");
  Add(1, "small.txt");
  Close(1);
  Open(block, 1, "");
  testing_support::WriteFile(disk / "big.bin", "the good old file");
  const std::string blockBytes = FileBytes(block);
  const auto outside = StateOfTree(scratch_.path());

  Extract(1, "big.bin", disk.path());         // over an existing file
  Extract(1, "media\\big.bin", disk.path());  // into a folder it would make
  EXPECT_EQ(StateOfTree(scratch_.path()), outside) << "a failed extraction left something";
  EXPECT_EQ(FileBytes(disk / "big.bin"), "the good old file");
  EXPECT_EQ(FileBytes(block), blockBytes);

  Extract(1, "small.txt", disk.path());  // the block is still usable
  EXPECT_EQ(FileBytes(disk / "small.txt"), "small");
  ExpectHostUndisturbed();
}

TEST_F(RealFaultsTest, ABlockFileOnAReadOnlyDiskIsRefusedAndLeftAsItIs) {
  SmallDisk disk(Path("disk"), kMiB);
  if (!disk.mounted()) GTEST_SKIP() << disk.problem();
  const std::string block = disk / "block.pak";
  MakeFile("a.txt", "alpha");
  Create(1, block);
  Add(1, "a.txt");
  Close(1);
  const std::string before = FileBytes(block);
  ASSERT_TRUE(disk.MakeReadOnly());

  ClearErrors();
  Open(block, 1);
  EXPECT_EQ(ErrorCodes(), std::vector<int>{133});
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(1)}), 1);
  EXPECT_EQ(Count(1), 0);
  ClearErrors();
  Create(2, block);  // neither deleted nor emptied
  EXPECT_EQ(ErrorCodes(), std::vector<int>{133});
  EXPECT_EQ(FileBytes(block), before);

  // Reading from it elsewhere still works.
  ClearErrors();
  const std::string copy = Path("copy.pak");
  testing_support::WriteFile(copy, before);
  Open(copy, 3);
  Extract(3, "a.txt", Path("out"));
  EXPECT_EQ(FileBytes(Path("out\\a.txt")), "alpha");
  ExpectHostUndisturbed();
}

TEST_F(RealFaultsTest, ABlockFileHeldByAnotherProcess) {
  const struct {
    const char* mode;
    bool opens;  // with the other process only reading and sharing writes
  } cases[] = {{"exclusive", false}, {"writer", false}, {"reader-only", false}, {"reader", true}};
  MakeFile("a.txt", "alpha");
  MakeFile("b.txt", "beta");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.mode);
    const std::string block = Path(std::string(c.mode) + ".pak");
    Create(1, block);
    Add(1, "a.txt");
    Close(1);
    const std::string before = FileBytes(block);
    const std::string blockName = std::string(c.mode) + ".pak";
    const auto outside = Without(StateOfTree(scratch_.path()), blockName);
    {
      HeldFile holder(block, c.mode);
      ASSERT_TRUE(holder.holding());
      ClearErrors();
      Open(block, 1, "");
      if (c.opens) {
        EXPECT_TRUE(ErrorCodes().empty());
        Add(1, "b.txt");
        Close(1);
        ExpectHostUndisturbed();
      } else {
        EXPECT_EQ(ErrorCodes(), std::vector<int>{133});
        // CREATE FILE BLOCK on that name neither deletes nor empties it.
        ClearErrors();
        Create(2, block);
        EXPECT_EQ(ErrorCodes(), std::vector<int>{133});
        Close(1);
        Close(2);
      }
      EXPECT_EQ(Without(StateOfTree(scratch_.path()), blockName), outside);
    }
    // (Read only now: an exclusive holder shuts this process out too.)
    if (!c.opens) {
      EXPECT_EQ(FileBytes(block), before) << "the held file was written";
    }
    // Once the other process lets go, the block opens with all it held.
    Entries expected = {{"a.txt", "alpha"}};
    if (c.opens) expected["b.txt"] = "beta";
    ExpectBlockHolds(block, expected);
  }
}

// A file another program holds cannot be extracted over, however it shares
// it (none shares its deletion): the old file stays, and the result says
// it is locked, not that it cannot be made.
TEST_F(RealFaultsTest, AnExtractionOverAFileAnotherProcessHoldsSaysLocked) {
  MakeFile("media\\a.txt", "alpha");
  Create(1, Path("block.pak"));
  Add(1, "media\\a.txt");
  const std::string held = Path("out\\media\\a.txt");
  for (const char* mode : {"exclusive", "writer", "reader-only", "reader"}) {
    SCOPED_TRACE(mode);
    MakeFile("out\\media\\a.txt", "the old file");
    {
      HeldFile holder(held, mode);
      ASSERT_TRUE(holder.holding());
      Extract(1, "media\\a.txt", Path("out"));
      EXPECT_EQ(CallInt("GET FILE BLOCK RESULT", {standin::Value::Int(1)}),
                static_cast<int32_t>(blocks::BlockResult::kSourceUnreadable));
      EXPECT_EQ(Call("GET FILE BLOCK RESULT$", {standin::Value::Int(1)}).text,
                "the file is locked or cannot be read: media\\a.txt");
    }
    EXPECT_EQ(FileBytes(held), "the old file");
    EXPECT_EQ(testing_support::ListFolder(Path("out\\media")), std::vector<std::string>{"a.txt"})
        << "the scratch file was left";
    ExpectHostUndisturbed();
  }
  Extract(1, "media\\a.txt", Path("out"));  // once let go, the file is replaced
  EXPECT_EQ(FileBytes(held), "alpha");
}

// The plug-in's ReadFile, seen through its import table: after `skip` reads
// the action runs once, then the read goes on (or fails, if told so).
struct ReadHook {
  int skip = 0;
  std::function<void()> action;
  bool failAfterAction = false;
  BOOL(WINAPI* real)(HANDLE, LPVOID, DWORD, LPDWORD, LPOVERLAPPED) = nullptr;
};
ReadHook g_hook;

BOOL WINAPI HookedReadFile(HANDLE file, LPVOID buffer, DWORD size, LPDWORD got,
                           LPOVERLAPPED overlapped) {
  if (g_hook.action && g_hook.skip-- == 0) {
    auto action = std::move(g_hook.action);
    g_hook.action = nullptr;
    action();
    if (g_hook.failAfterAction) {
      if (got) *got = 0;
      SetLastError(ERROR_LOCK_VIOLATION);
      return FALSE;
    }
  }
  return g_hook.real(file, buffer, size, got, overlapped);
}

TEST_F(RealFaultsTest, ASourceHeldOrChangedWhileItIsAdded) {
  const std::string block = Path("block.pak");
  const std::string content = NoiseBytes(300000, 6);  // five chunks
  auto unix = [](const std::string& command, const std::string& file) {
    return [=] { RunShell(command + " " + ShellQuote(UnixPath(file))); };
  };
  const std::string source = Path("media\\data.bin");
  enum Outcome { kOldEntryKept, kAddedWhole, kAddedAsRead };
  const struct {
    const char* what;
    const char* holderMode;  // another process holds the source
    std::function<void()> duringRead;
    bool readFails;  // what a range locked by another process gives on Windows
    Outcome outcome;
    size_t bytesRead = 0;
  } cases[] = {
      {"held open for writing by another process", "writer", nullptr, false, kOldEntryKept},
      {"held exclusively by another process", "exclusive", nullptr, false, kOldEntryKept},
      {"held for reading by another process", "reader", nullptr, false, kAddedWhole},
      {"cannot be read to its end", nullptr, [] {}, true, kOldEntryKept},
      {"deleted through the system while read", nullptr,
       [&] { EXPECT_FALSE(DeleteFileA(source.c_str())) << "deleted while open"; }, false,
       kAddedWhole},
      {"removed from Unix while read", nullptr, unix("rm -f", source), false, kAddedWhole},
      {"cut short from Unix while read", nullptr, unix("truncate -s 100000", source), false,
       kAddedAsRead, 100000},
      {"grown from Unix while read", nullptr, unix("truncate -s 400000", source), false,
       kAddedWhole},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MakeFile("media\\data.bin", "the old entry");
    Create(1, block);
    Add(1, "media\\data.bin");
    Close(1);
    Open(block, 1, "");
    MakeFile("media\\data.bin", content);
    const auto outside =
        Without(Without(StateOfTree(scratch_.path()), "block.pak"), "media\\data.bin");
    {
      std::unique_ptr<HeldFile> holder;
      if (c.holderMode) {
        holder = std::make_unique<HeldFile>(source, c.holderMode);
        ASSERT_TRUE(holder->holding());
      }
      if (c.duringRead) {
        g_hook = ReadHook{1, c.duringRead, c.readFails};
        g_hook.real = reinterpret_cast<decltype(g_hook.real)>(
            standin::PatchImport(plugin().module(), "KERNEL32.dll", "ReadFile",
                                 reinterpret_cast<void*>(&HookedReadFile)));
        ASSERT_NE(g_hook.real, nullptr);
      }
      Add(1, "media\\data.bin");
      if (c.duringRead) {
        EXPECT_EQ(g_hook.action, nullptr) << "the source was read fewer than two times";
        standin::PatchImport(plugin().module(), "KERNEL32.dll", "ReadFile",
                             reinterpret_cast<void*>(g_hook.real));
      }
    }
    // The block's journal stands beside it while its changes are unsaved.
    EXPECT_EQ(
        Without(Without(Without(StateOfTree(scratch_.path()), "block.pak"), "block.pak-journal"),
                "media\\data.bin"),
        outside);
    EXPECT_EQ(Count(1), 1) << "the entry was lost, or left twice";
    Close(1);
    EXPECT_FALSE(testing_support::FileExists(block + "-journal")) << "left beside the saved block";
    ExpectHostUndisturbed();
    const std::string expected = c.outcome == kOldEntryKept ? "the old entry"
                                 : c.outcome == kAddedWhole ? content
                                                            : content.substr(0, c.bytesRead);
    ExpectBlockHolds(block, {{"media\\data.bin", expected}});
  }
}

// A drive letter that names nothing.
std::string UnusedDrive() {
  const DWORD drives = GetLogicalDrives();
  for (char letter = 'Y'; letter > 'D'; --letter)
    if (!(drives & (1u << (letter - 'A')))) return std::string(1, letter) + ":\\";
  return "";
}

TEST_F(RealFaultsTest, ADestinationFolderThatCannotBeMadeGetsNothing) {
  MakeFile("media\\a.txt", "alpha");
  MakeFile("plain.txt", "a file, not a folder");
  Create(1, Path("block.pak"));
  Add(1, "media\\a.txt");
  Save(1);
  Open(Path("block.pak"), 1);
  SmallDisk disk(Path("disk"), kMiB);
  const bool readOnlyDisk = disk.mounted() && disk.MakeReadOnly();
  const std::string drive = UnusedDrive();
  const struct {
    const char* what;
    std::string folder;
    bool available;
  } cases[] = {
      {"below a file", Path("plain.txt\\out"), true},
      {"on a drive that is not there", drive + "out", !drive.empty()},
      {"with characters no folder name may hold", Path("out<|>"), true},
      {"on a read-only disk", disk / "out", readOnlyDisk},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (!c.available) {
      std::printf("skipping \"%s\": not available here\n", c.what);
      continue;
    }
    const auto before = StateOfTree(scratch_.path());
    Extract(1, "media\\a.txt", c.folder);
    EXPECT_EQ(StateOfTree(scratch_.path()), before);
    ExpectHostUndisturbed();
  }
  Extract(1, "media\\a.txt", Path("out"));  // the block is still usable
  EXPECT_EQ(FileBytes(Path("out\\media\\a.txt")), "alpha");
}

}  // namespace
