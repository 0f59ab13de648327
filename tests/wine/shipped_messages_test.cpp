// The message file the release package ships, read by the plug-in as a
// game reads it: each of the plug-in's runtime errors shows its own text.
// The package check (tools/check_package.cmake) makes sure the package
// holds this file with Windows line ends, the form installed here.

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

#include "tests/support/plugin_fixture.h"
#include "tests/support/scratch.h"

#ifndef VANTREL_MESSAGE_FILE
#error "the build names the message file the package ships"
#endif

namespace {

using standin::SystemWatch;
using standin::Value;
using testing_support::Address;
using testing_support::LoadComponent;
using testing_support::PluginTest;
using testing_support::ScratchFolder;
using testing_support::WriteFile;

constexpr char kReceive[] = "?ReceiveCoreDataPtr@@YAXPAX@Z";

std::string WithWindowsLines(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class ShippedMessagesTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    std::string content;
    ASSERT_TRUE(testing_support::ReadFile(VANTREL_MESSAGE_FILE, &content)) << VANTREL_MESSAGE_FILE;
    ASSERT_EQ(content.find('\r'), std::string::npos) << "the source keeps the repository's lines";
    CreateDirectoryA((install_ / "compiler").c_str(), nullptr);
    CreateDirectoryA((install_ / "compiler\\plugins-licensed").c_str(), nullptr);
    WriteFile(install_ / "compiler\\plugins-licensed\\Vantrels.loc", WithWindowsLines(content));
    std::string path = install_.path();
    path.pop_back();  // the install path has no trailing separator
    SystemWatch::FakeInstallPath(path.c_str());
  }

  // Hands the plug-in the record with a sound component; the plug-in reads
  // the message file first.
  void StartWith(const char* soundComponent) {
    record().SetModule(152, LoadComponent(soundComponent));
    CallExport(kReceive, {Address(record().data())});
  }

  ScratchFolder install_;
};

TEST_F(ShippedMessagesTest, EachRuntimeErrorShowsItsOwnTextSayingWhatToCheck) {
  const std::string missing = install_ / "missing.pak";
  const struct {
    int code;
    std::function<void()> raise;
    std::vector<const char*> words;  // what the text must mention
  } cases[] = {
      {3, [&] { StartWith("sound_null_interface.dll"); }, {"sound component"}},
      {2, [&] { StartWith("sound_without_interface.dll"); }, {"memory", "sound component"}},
      {7, [&] { CallInt("GET FILE BLOCK EXISTS", {Value::Int(-1)}); }, {"block", "0 to 255"}},
      {7,
       [&] {
         Call("SET FILE MAP DWORD", {Value::Int(256), Value::Int(0), Value::Int(1)});
       },
       {"file map", "0 to 255"}},
      {11,
       [&] { CallInt("GET FILE BLOCK COUNT", {Value::Int(200)}); },
       {"CREATE FILE BLOCK", "OPEN FILE BLOCK"}},
      {133,
       [&] {
         Call("OPEN FILE BLOCK", {Value::Str(missing), Value::Int(3)});
       },
       {"exists", "ZIP archive", "read-only", "open"}},
      {1, [&] { CallExport(kReceive, {0}); }, {"core data"}},
  };
  StartWith("sound.dll");
  ASSERT_TRUE(SystemWatch::errorBoxes().empty()) << SystemWatch::errorBoxes()[0].text;
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "error " << c.code);
    ClearErrors();
    c.raise();
    ASSERT_EQ(SystemWatch::errorBoxes().size(), 1u);
    const standin::ErrorBox& box = SystemWatch::errorBoxes()[0];
    EXPECT_EQ(box.caption, "Vantrel Runtime Error");
    // Each text names its number: a text on a row of its own but the wrong
    // one shows another error's words.
    const std::string prefix = "Error " + std::to_string(c.code) + ": ";
    EXPECT_EQ(box.text.substr(0, prefix.size()), prefix) << box.text;
    for (const char* word : c.words) {
      EXPECT_NE(box.text.find(word), std::string::npos) << "no \"" << word << "\" in " << box.text;
    }
    EXPECT_EQ(box.text.find('\r'), std::string::npos) << "a line end in the text";
    EXPECT_EQ(box.text.back(), '.') << "the text was cut: " << box.text;
  }
}

}  // namespace
