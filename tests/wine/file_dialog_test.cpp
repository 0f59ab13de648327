// OPEN FILE DIALOG and SAVE FILE DIALOG through the built plug-in, with the
// common dialogs answered by the test through the plug-in's import table.

#include <windows.h>

#include <commdlg.h>  // after windows.h, which it needs

#include <algorithm>
#include <cstring>
#include <string>

#include "standin/file_dialog_watch.h"
#include "standin/import_patch.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/scratch.h"

namespace {

using standin::DialogRequest;
using standin::FileDialogWatch;
using standin::Value;
using testing_support::Address;
using testing_support::PluginTest;
using testing_support::ScratchFolder;

using namespace std::string_literals;

struct Dialog {
  const char* keyword;
  const char* exportName;
  bool save;
};
constexpr Dialog kDialogs[] = {
    {"OPEN FILE DIALOG", "?OpenFileDialog@@YAKKKKK@Z", false},
    {"SAVE FILE DIALOG", "?SaveFileDialog@@YAKKKKK@Z", true},
};

// A dialog that fails after writing into the buffer, as the system's does
// when the chosen path does not fit: it leaves the size it needs in the
// buffer's first bytes. While one lives it answers both dialogs in place of
// the watch.
class FailingDialog {
 public:
  FailingDialog(HMODULE plugin, const std::string& written) {
    written_ = written;
    open_ = standin::PatchImport(plugin, "comdlg32.dll", "GetOpenFileNameA",
                                 reinterpret_cast<void*>(&Answer));
    save_ = standin::PatchImport(plugin, "comdlg32.dll", "GetSaveFileNameA",
                                 reinterpret_cast<void*>(&Answer));
    plugin_ = plugin;
  }
  ~FailingDialog() {
    if (open_) standin::PatchImport(plugin_, "comdlg32.dll", "GetOpenFileNameA", open_);
    if (save_) standin::PatchImport(plugin_, "comdlg32.dll", "GetSaveFileNameA", save_);
  }
  FailingDialog(const FailingDialog&) = delete;
  FailingDialog& operator=(const FailingDialog&) = delete;

  bool installed() const { return open_ && save_; }
  static int calls() { return calls_; }

 private:
  static BOOL WINAPI Answer(LPOPENFILENAMEA dialog) {
    ++calls_;
    std::memcpy(dialog->lpstrFile, written_.data(),
                std::min<size_t>(written_.size(), dialog->nMaxFile));
    return FALSE;
  }

  static inline std::string written_;
  static inline int calls_ = 0;
  HMODULE plugin_ = nullptr;
  void* open_ = nullptr;
  void* save_ = nullptr;
};

class FileDialogTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    ASSERT_TRUE(FileDialogWatch::Install(plugin().module()));
    FileDialogWatch::Cancel();
    Start();
  }

  std::string Show(const Dialog& dialog, const std::string& directory = "C:\\Games",
                   const std::string& filter = "", const std::string& title = "Pick") {
    return Call(dialog.keyword, {Value::Str(directory), Value::Str(filter), Value::Str(title)})
        .text;
  }

  const DialogRequest& LastRequest() const { return FileDialogWatch::requests().back(); }

  // The dialog just shown gave an empty string, not 0, and it replaced the
  // previous result, which was released (`releases`: the count before).
  void ExpectEmptyStringReplacing(size_t releases) {
    EXPECT_FALSE(plugin().nullResult()) << "a string, not 0";
    EXPECT_EQ(record().releases(), releases + 1) << "the previous result was kept";
    EXPECT_EQ(record().SizeOf(plugin().previousResult()), 1u);
    EXPECT_EQ(record().liveBlocks(), 1u);
  }
};

TEST_F(FileDialogTest, BothDialogsGetTheSameRecord) {
  for (const Dialog& dialog : kDialogs) {
    SCOPED_TRACE(dialog.keyword);
    const size_t before = FileDialogWatch::requests().size();
    Show(dialog, "C:\\Games\\Levels", "Levels", "Load level");
    ASSERT_EQ(FileDialogWatch::requests().size(), before + 1);
    const DialogRequest& request = LastRequest();
    const OPENFILENAMEA& record = request.record;
    EXPECT_EQ(request.save, dialog.save);
    EXPECT_EQ(record.lStructSize, 88u);
    EXPECT_EQ(record.hwndOwner, nullptr);
    EXPECT_EQ(record.nFilterIndex, 1u);
    EXPECT_NE(record.lpstrFile, nullptr);
    EXPECT_EQ(record.nMaxFile, 260u);
    EXPECT_EQ(request.fileName, std::string(260, '\0')) << "the buffer was not zeroed";
    EXPECT_EQ(record.nMaxFileTitle, 0u);
    EXPECT_EQ(request.initialDir, "C:\\Games\\Levels");
    EXPECT_EQ(request.title, "Load level");
    EXPECT_EQ(record.Flags, 0x1800u) << "path and file must exist, for both dialogs";

    // Every other field stays zero.
    OPENFILENAMEA expected;
    std::memset(&expected, 0, sizeof expected);
    expected.lStructSize = 88;
    expected.lpstrFilter = record.lpstrFilter;
    expected.nFilterIndex = 1;
    expected.lpstrFile = record.lpstrFile;
    expected.nMaxFile = 260;
    expected.lpstrInitialDir = record.lpstrInitialDir;
    expected.lpstrTitle = record.lpstrTitle;
    expected.Flags = 0x1800;
    EXPECT_EQ(std::memcmp(&record, &expected, sizeof expected), 0);
  }
}

// A host string ends with one NUL; the dialog reads pairs of texts up to an
// empty one. The filter it gets is the argument and one more NUL, whatever
// lies in memory behind the host's string.
TEST_F(FileDialogTest, TheFilterEndsWithTwoNulsAndOtherwiseIsTheArgument) {
  const struct {
    std::string memory;  // the host string and what follows it
    std::string filter;  // what the dialog must read
  } cases[] = {
      {"Levels (*.lvl)\0*.bak\0\0"s, "Levels (*.lvl)\0\0"s},
      {"\0All files\0*.*\0\0"s, "\0\0"s},
      {"*.txt\0\0"s, "*.txt\0\0"s},
  };
  static const char directory[] = "C:\\Games";
  static const char title[] = "Pick";
  for (const Dialog& dialog : kDialogs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message()
                   << dialog.keyword << ", filter \"" << c.memory.c_str() << "\"");
      CallExport(dialog.exportName,
                 {0, Address(directory), Address(c.memory.data()), Address(title)});
      ASSERT_FALSE(FileDialogWatch::requests().empty());
      EXPECT_EQ(LastRequest().filter, c.filter);
    }
  }
}

// A BASIC string holds no NUL, so a program writes the pairs of
// descriptions and patterns with "|" between them; the dialog gets them
// NUL-separated, the list closed by an empty text.
TEST_F(FileDialogTest, BarsInTheFilterSeparateItsDescriptionsAndPatterns) {
  const struct {
    std::string argument;
    std::string filter;  // what the dialog must read
  } cases[] = {
      {"Save games|*.sav|All files|*.*", "Save games\0*.sav\0All files\0*.*\0\0"s},
      {"Saves|*.sav", "Saves\0*.sav\0\0"s},
      {"Pictures|*.bmp;*.png", "Pictures\0*.bmp;*.png\0\0"s},
      {"Saves|*.sav|", "Saves\0*.sav\0\0"s},
      {"Levels", "Levels\0\0"s},
      {"", "\0\0"s},
  };
  for (const Dialog& dialog : kDialogs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << dialog.keyword << ", filter \"" << c.argument << "\"");
      Show(dialog, "C:\\Games", c.argument);
      ASSERT_FALSE(FileDialogWatch::requests().empty());
      EXPECT_EQ(LastRequest().filter, c.filter);
      EXPECT_EQ(LastRequest().record.nFilterIndex, 1u) << "the first pair is chosen";
    }
  }
}

TEST_F(FileDialogTest, AConfirmedPathComesBackAndThePreviousResultIsReleased) {
  for (const Dialog& dialog : kDialogs) {
    SCOPED_TRACE(dialog.keyword);
    // The first dialog has no previous result; the second releases the
    // first one's.
    const size_t releases = record().releases();
    const bool hadPrevious = plugin().previousResult() != 0;
    FileDialogWatch::Confirm("C:\\Games\\Saves\\slot 1.sav");
    EXPECT_EQ(Show(dialog), "C:\\Games\\Saves\\slot 1.sav");
    EXPECT_EQ(record().SizeOf(plugin().previousResult()),
              std::strlen("C:\\Games\\Saves\\slot 1.sav") + 1);
    EXPECT_EQ(record().releases(), releases + (hadPrevious ? 1 : 0));
    EXPECT_EQ(record().liveBlocks(), 1u);
  }
  EXPECT_TRUE(record().problems().empty()) << record().problems()[0];
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(FileDialogTest, ACancelGivesAnEmptyStringAndReleasesThePreviousResult) {
  for (const Dialog& dialog : kDialogs) {
    SCOPED_TRACE(dialog.keyword);
    FileDialogWatch::Confirm("C:\\Games\\a.txt");
    Show(dialog);
    const size_t releases = record().releases();

    FileDialogWatch::Cancel();
    EXPECT_EQ(Show(dialog), "");
    ExpectEmptyStringReplacing(releases);
  }
  EXPECT_TRUE(record().problems().empty()) << record().problems()[0];
  EXPECT_TRUE(ErrorCodes().empty());
}

// Whatever a failed dialog left in the buffer is no path: the result is the
// empty string, as for a cancel.
TEST_F(FileDialogTest, AFailedDialogGivesAnEmptyStringWhateverItWrote) {
  const struct {
    const char* what;
    std::string written;
  } cases[] = {
      {"the size a 300-character path needs", "\x2c\x01\0"s},
      {"the size a 513-character path needs", "\x01\x02\0"s},
      {"a size without a zero after it", "\x2c\x01"s + std::string(258, 'z')},
      {"a part of a path", "C:\\Games\\Saves\\"s},
  };
  for (const Dialog& dialog : kDialogs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << dialog.keyword << ": " << c.what);
      FileDialogWatch::Confirm("C:\\Games\\a.txt");
      Show(dialog);
      const size_t releases = record().releases();
      const int calls = FailingDialog::calls();

      FailingDialog failing(plugin().module(), c.written);
      ASSERT_TRUE(failing.installed());
      EXPECT_EQ(Show(dialog), "");
      EXPECT_EQ(FailingDialog::calls(), calls + 1);
      ExpectEmptyStringReplacing(releases);
    }
  }
  EXPECT_TRUE(record().problems().empty()) << record().problems()[0];
  EXPECT_TRUE(ErrorCodes().empty());
}

TEST_F(FileDialogTest, TheResultNeverReadsPastTheBuffer) {
  const std::string longest = "C:\\" + std::string(256, 'x');  // 259 characters and the NUL
  const struct {
    const char* what;
    std::string written;
    bool terminated;
    std::string result;
  } cases[] = {
      {"the longest path that fits", longest, true, longest},
      {"a full buffer without a NUL", std::string(260, 'y'), false, std::string(259, 'y')},
  };
  for (const Dialog& dialog : kDialogs) {
    for (const auto& c : cases) {
      SCOPED_TRACE(::testing::Message() << dialog.keyword << ": " << c.what);
      if (c.terminated)
        FileDialogWatch::Confirm(c.written);
      else
        FileDialogWatch::WriteUnterminated(c.written);
      EXPECT_EQ(Show(dialog), c.result);
    }
  }
  EXPECT_TRUE(record().problems().empty());
}

std::string CurrentDirectory() {
  char path[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, path);
  return path;
}

// The system's dialogs move the current directory to the folder the user
// browsed to, after a cancel too; the game's relative paths must still find
// its own files afterwards.
TEST_F(FileDialogTest, TheCurrentDirectoryIsAsTheDialogFoundIt) {
  ScratchFolder game;
  ScratchFolder other;
  const std::string before = CurrentDirectory();
  ASSERT_TRUE(SetCurrentDirectoryA(game.path().c_str()));
  const std::string gameDirectory = CurrentDirectory();
  testing_support::WriteFile(game / "x.txt", "x");
  FileDialogWatch::BrowseTo(other.path());
  for (const Dialog& dialog : kDialogs) {
    for (bool confirm : {false, true}) {
      SCOPED_TRACE(::testing::Message()
                   << dialog.keyword << (confirm ? ": confirmed" : ": cancelled"));
      if (confirm)
        FileDialogWatch::Confirm(other / "pick.txt");
      else
        FileDialogWatch::Cancel();
      Show(dialog, other.path());
      EXPECT_EQ(CurrentDirectory(), gameDirectory);
      EXPECT_NE(GetFileAttributesA("x.txt"), INVALID_FILE_ATTRIBUTES);
    }
  }
  FileDialogWatch::BrowseTo("");
  SetCurrentDirectoryA(before.c_str());
  EXPECT_TRUE(ErrorCodes().empty());
}

}  // namespace
