/*
 * Brings up one plug-in for the whole test process and gives each test a fresh host record. SetUp
 * comes first and makes the record; Start then hands it to the plug-in, which the calls by keyword
 * or export name go to. The plug-in object outlives every test, while the record is replaced for
 * each.
 */
#include "tests/support/plugin_fixture.h"

#include <cstdlib>

namespace testing_support {

standin::Plugin& LoadedPlugin() {
  static standin::Plugin* plugin = [] {
    auto* loaded = new standin::Plugin;
    if (!loaded->Load("Vantrel.dll")) {
      ADD_FAILURE() << loaded->error();
      // A recorded failure alone would let this initializer go on and return a plug-in that is not
      // loaded.
      std::abort();
    }
    if (!standin::SystemWatch::Install(loaded->module())) {
      ADD_FAILURE() << "cannot watch the plug-in's system calls";
      std::abort();
    }
    return loaded;
  }();
  return *plugin;
}

HMODULE LoadComponent(const char* fileName) {
  HMODULE module = LoadLibraryA(fileName);
  EXPECT_NE(module, nullptr) << fileName;
  return module;
}

void PluginTest::SetUp() {
  LoadedPlugin();
  standin::SystemWatch::FakeInstallPath(nullptr);
  standin::SystemWatch::ClearErrors();
  record_ = std::make_unique<standin::HostRecord>();
}

void PluginTest::Start() {
  record().SetModule(152, LoadComponent("sound.dll"));
  // The decorated name is that of a void function taking one void pointer, so the record's address
  // goes over as a single 32-bit word.
  CallExport("?ReceiveCoreDataPtr@@YAXPAX@Z",
             {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record().data()))});
  EXPECT_TRUE(standin::SystemWatch::errorBoxes().empty()) << "start-up raised an error";
  ClearErrors();
}

standin::Value PluginTest::Call(const std::string& keyword,
                                const std::vector<standin::Value>& args) {
  return plugin().Call(keyword, args);
}

int32_t PluginTest::CallInt(const std::string& keyword, const std::vector<standin::Value>& args) {
  return plugin().Call(keyword, args).integer;
}

uint32_t PluginTest::CallExport(const std::string& exportName, const std::vector<uint32_t>& words) {
  FARPROC function = plugin().Resolve(exportName);
  if (!function) {
    ADD_FAILURE() << "no export " << exportName;
    return 0;
  }
  return standin::Plugin::CallWords(function, words);
}

std::vector<int> PluginTest::ErrorCodes() const {
  std::vector<int> codes;
  // atoi reads leading digits only: a text starting with "7 " gives 7, one starting with a letter
  // gives 0.
  for (const auto& box : standin::SystemWatch::errorBoxes())
    codes.push_back(std::atoi(box.text.c_str()));
  return codes;
}

}  // namespace testing_support
