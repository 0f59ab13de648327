// The message file of the host's installation words the error boxes. These
// tests fill the folders at the root of drive C:, where every plug-in reads
// its messages when there is no registry key, so they run alone.

#include <windows.h>

#include <string>

#include "tests/support/plugin_fixture.h"
#include "tests/support/scratch.h"

namespace {

using standin::SystemWatch;
using standin::Value;
using testing_support::Address;
using testing_support::LoadComponent;
using testing_support::PluginTest;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

// The export's decorated C++ name: a cdecl function that takes one void pointer and returns
// nothing. A change to its signature changes this string too.
constexpr char kReceive[] = "?ReceiveCoreDataPtr@@YAXPAX@Z";
constexpr char kRootFolder[] = "C:\\compiler\\plugins-licensed\\";

// GetCurrentDirectoryA returns the length without the terminator when the text fits, but the size
// it needs when it does not. A length at or above the buffer's size, like a failure's 0, therefore
// gives an empty string.
std::string CurrentDirectory() {
  char buffer[1024];
  const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
  return std::string(buffer, length < sizeof buffer ? length : 0);
}

class MessageFileTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    // Cleared before as well as after each test, so that a run that broke off midway leaves no
    // message file for this one to find.
    testing_support::RemoveTree("C:\\compiler");
    start_ = CurrentDirectory();
  }
  void TearDown() override {
    // Windows does not delete a directory that is current, so the test leaves it before any folder
    // goes.
    SetCurrentDirectoryA(start_.c_str());
    testing_support::RemoveTree("C:\\compiler");
  }

  // An installation in the scratch folder whose message file holds content.
  std::string Install(const std::string& content) {
    // CreateDirectoryA makes one level at a time, hence two calls. Their results are ignored
    // because a test that loops over cases calls this again on folders that already exist.
    CreateDirectoryA((install_ / "compiler").c_str(), nullptr);
    CreateDirectoryA((install_ / "compiler\\plugins-licensed").c_str(), nullptr);
    WriteFile(install_ / "compiler\\plugins-licensed\\Vantrels.loc", content);
    std::string path = install_.path();
    path.pop_back();  // the install path has no trailing separator
    return path;
  }

  // Starts the plug-in with a sound component that makes it report error
  // 2 once the messages are read.
  void StartWithError2() {
    record().SetModule(152, LoadComponent("sound_without_interface.dll"));
    CallExport(kReceive, {Address(record().data())});
  }

  // A null pointer in place of the record makes the plug-in report error 1, whose text is row 1 of
  // the message file.
  void ReportNullRecord() { CallExport(kReceive, {0}); }

  // at() throws when fewer boxes were shown, so a missing box fails the test instead of reading
  // past the end.
  const standin::ErrorBox& Box(size_t i) { return SystemWatch::errorBoxes().at(i); }

  ScratchFolder install_;
  std::string start_;
};

TEST_F(MessageFileTest, WithoutAMessageFileErrorsShowTheirNumber) {
  Install("");
  // The folder stays and only the file goes, which keeps this case apart from that of a folder
  // that cannot be entered.
  DeleteFileA((install_ / "compiler\\plugins-licensed\\Vantrels.loc").c_str());
  SystemWatch::FakeInstallPath(install_.path().substr(0, install_.path().size() - 1).c_str());
  Start();
  EXPECT_EQ(CallInt("GET FILE BLOCK EXISTS", {Value::Int(-1)}), 0);
  ASSERT_EQ(SystemWatch::errorBoxes().size(), 1u);
  EXPECT_EQ(Box(0).text, "7");
  EXPECT_EQ(Box(0).caption, "Vantrel Runtime Error");
  EXPECT_EQ(SystemWatch::quitRequests(), 1);
}

TEST_F(MessageFileTest, LinesFillRowsCaptionFirstAndEmptyLinesTakeNone) {
  // The caption is row 0 and error n shows row n. Were the empty line given a row, error 2 would
  // show "First text".
  SystemWatch::FakeInstallPath(Install("Game error\r\n\r\nFirst text\r\nSecond text\r\n").c_str());
  StartWithError2();
  ASSERT_EQ(SystemWatch::errorBoxes().size(), 1u);
  EXPECT_EQ(Box(0).caption, "Game error");
  EXPECT_EQ(Box(0).text, "Second text");
  ReportNullRecord();
  EXPECT_EQ(Box(1).text, "First text");
  EXPECT_EQ(CurrentDirectory(), start_);
}

// A row holds 255 characters: of 300, the first 255 are the caption and the other 45 become row 1,
// which moves "second" to row 2. A line of exactly 255 leaves no empty row behind it.
TEST_F(MessageFileTest, LongLinesSpillIntoTheNextRows) {
  const struct {
    const char* name;
    std::string file;
    std::string caption, text1, text2;
  } cases[] = {
      {"300 characters", std::string(255, 'c') + std::string(45, 'd') + "\nsecond\n",
       std::string(255, 'c'), std::string(45, 'd'), "second"},
      {"exactly 255 characters", std::string(255, 'c') + "\none\ntwo\n", std::string(255, 'c'),
       "one", "two"},
      {"a line of blanks counts", "cap\n   \nx\n", "cap", "   ", "x"},
      {"no final line feed", "cap\nfirst\nsecond", "cap", "first", "second"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemWatch::FakeInstallPath(Install(c.file).c_str());
    ClearErrors();
    StartWithError2();
    ReportNullRecord();
    ASSERT_EQ(SystemWatch::errorBoxes().size(), 2u);
    EXPECT_EQ(Box(0).caption, c.caption);
    // Error 2 is reported first and error 1 second, so the boxes come in the reverse order of the
    // rows.
    EXPECT_EQ(Box(0).text, c.text2);
    EXPECT_EQ(Box(1).text, c.text1);
  }
}

TEST_F(MessageFileTest, AnEmptyFileGivesEmptyTextsUnderAnEmptyCaption) {
  SystemWatch::FakeInstallPath(Install("").c_str());
  StartWithError2();
  ASSERT_EQ(SystemWatch::errorBoxes().size(), 1u);
  EXPECT_EQ(Box(0).caption, "");
  EXPECT_EQ(Box(0).text, "");
}

TEST_F(MessageFileTest, PiecesBeyondTheTableAreDropped) {
  std::string file;
  for (int i = 0; i < 300; ++i) file += "text " + std::to_string(i) + "\n";
  SystemWatch::FakeInstallPath(Install(file).c_str());
  StartWithError2();
  ReportNullRecord();
  EXPECT_EQ(Box(0).caption, "text 0");
  EXPECT_EQ(Box(0).text, "text 2");
  EXPECT_EQ(Box(1).text, "text 1");
}

TEST_F(MessageFileTest, WithoutARegistryKeyTheFolderAtTheDriveRootIsUsed) {
  CreateDirectoryA("C:\\compiler", nullptr);
  CreateDirectoryA(kRootFolder, nullptr);
  WriteFile(std::string(kRootFolder) + "Vantrels.loc", "Root caption\n");
  // This folder holds no message file, so the caption can only come from the drive's root.
  SetCurrentDirectoryA(install_.path().c_str());
  StartWithError2();
  ASSERT_EQ(SystemWatch::errorBoxes().size(), 1u);
  EXPECT_EQ(Box(0).caption, "Root caption");
  EXPECT_EQ(CurrentDirectory() + "\\", install_.path());
}

TEST_F(MessageFileTest, AFolderThatCannotBeEnteredMeansTheCurrentDirectory) {
  const struct {
    const char* name;
    std::string installPath;  // "": no key
  } cases[] = {
      {"no key and no folder at the root", ""},
      {"install path without the folder", "C:\\nowhere"},
      {"install path too long for the folder text", "C:\\" + std::string(240, 'x')},
  };
  WriteFile(install_ / "Vantrels.loc", "Here\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    SystemWatch::FakeInstallPath(c.installPath.empty() ? nullptr : c.installPath.c_str());
    SetCurrentDirectoryA(install_.path().c_str());
    ClearErrors();
    StartWithError2();
    ASSERT_EQ(SystemWatch::errorBoxes().size(), 1u);
    EXPECT_EQ(Box(0).caption, "Here");
    EXPECT_EQ(CurrentDirectory() + "\\", install_.path());
  }
}

TEST_F(MessageFileTest, ALongCurrentDirectoryIsPutBackWhole) {
  SystemWatch::FakeInstallPath(Install("Caption\n").c_str());
  // Loaded first: Wine finds no library while so long a directory is current.
  record().SetModule(152, LoadComponent("sound_without_interface.dll"));
  // Longer than a 255-byte buffer holds: 300 characters where the system
  // allows it, else the longest it makes current and reports back whole
  // (Wine's limit lies below 260).
  std::string parent = install_.path();
  // One path component cannot exceed 255 characters, so the length is built from nested folders.
  // Each step adds 41 characters, and a parent that began below 200 ends between 200 and 240,
  // which leaves the last component 16 to 100.
  while (parent.size() < 200) {
    parent += std::string(40, 'd') + "\\";
    ASSERT_TRUE(CreateDirectoryA(parent.c_str(), nullptr));
  }
  std::string deep;
  for (size_t length = 300; length > 255 && deep.empty(); --length) {
    const std::string candidate = parent + std::string(length - parent.size(), 'x');
    if (CreateDirectoryA(candidate.c_str(), nullptr) && SetCurrentDirectoryA(candidate.c_str()) &&
        CurrentDirectory() == candidate)
      deep = candidate;
  }
  ASSERT_FALSE(deep.empty()) << "no directory of more than 255 characters could be made current";
  CallExport(kReceive, {Address(record().data())});
  ASSERT_EQ(SystemWatch::errorBoxes().size(), 1u);
  EXPECT_EQ(Box(0).caption, "Caption");
  EXPECT_EQ(CurrentDirectory(), deep);
}

TEST_F(MessageFileTest, TheInstallPathComesFromTheRegistry) {
  const std::string path = Install("Registry caption\n");
  HKEY key;
  ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillon\\Quillon Pro", 0, nullptr, 0,
                            KEY_ALL_ACCESS, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  // The size of REG_SZ data counts the terminating null.
  RegSetValueExA(key, "install-path", 0, REG_SZ, reinterpret_cast<const BYTE*>(path.c_str()),
                 static_cast<DWORD>(path.size() + 1));
  RegCloseKey(key);
  SystemWatch::UseRealRegistry();
  StartWithError2();
  // Deleted ahead of the assertions, since a failed ASSERT returns at once and would leave the key
  // for later tests.
  RegDeleteKeyA(HKEY_LOCAL_MACHINE, "SOFTWARE\\Quillon\\Quillon Pro");
  ASSERT_EQ(SystemWatch::errorBoxes().size(), 1u);
  EXPECT_EQ(Box(0).caption, "Registry caption");
  EXPECT_EQ(CurrentDirectory(), start_);
}

}  // namespace
