// The fixture every plug-in test starts from: the plug-in loaded by the
// stand-in host, its system calls watched, and a host record at hand.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "standin/host_record.h"
#include "standin/plugin.h"
#include "standin/system_watch.h"

namespace testing_support {

// The plug-in of this test process, loaded once.
standin::Plugin& LoadedPlugin();

class PluginTest : public ::testing::Test {
 protected:
  void SetUp() override;

  standin::Plugin& plugin() { return LoadedPlugin(); }
  standin::HostRecord& record() { return *record_; }

  // Hands the record to the plug-in, with the good sound component loaded,
  // and forgets the boxes start-up raised (none, normally).
  void Start();

  // Calls a command by its keyword phrase, choosing the form that fits.
  standin::Value Call(const std::string& keyword, const std::vector<standin::Value>& args = {});
  int32_t CallInt(const std::string& keyword, const std::vector<standin::Value>& args = {});
  // Calls an export by its decorated name with 32-bit words.
  uint32_t CallExport(const std::string& exportName, const std::vector<uint32_t>& words = {});

  // The runtime error codes the boxes showed since the last clear, as
  // numbers; valid while no message file is loaded.
  std::vector<int> ErrorCodes() const;
  void ClearErrors() { standin::SystemWatch::ClearErrors(); }

  std::unique_ptr<standin::HostRecord> record_;
};

HMODULE LoadComponent(const char* fileName);

// An address as the 32-bit word the plug-in's exports take.
inline uint32_t Address(const void* p) {
  return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p));
}

}  // namespace testing_support
