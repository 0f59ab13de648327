// Shows the plug-in's OPEN FILE DIALOG for real, for drive_dialog.py to
// answer through the X server, and checks what the function returned.
//
// usage: dialog_probe choose TITLE   the user types pick.txt and presses Return
//        dialog_probe cancel TITLE   the user presses Escape
//
// The dialog opens in a fresh folder that holds pick.txt. Exit code 0 when
// the result is that file's full path (choose) or empty (cancel), with no
// runtime error and a clean allocator ledger.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "standin/host_record.h"
#include "standin/plugin.h"
#include "standin/system_watch.h"
#include "tests/support/scratch.h"

namespace {

constexpr char kReceive[] = "?ReceiveCoreDataPtr@@YAXPAX@Z";

// Wine draws a desktop's windows through the display of the process that
// started the desktop. The prefix's default desktop may have been started
// with no display at all, so the dialog gets a desktop of its own, started
// now, on this process's display.
bool UseDesktopOfOurOwn() {
  const std::string name = "vantrel-dialog-" + std::to_string(GetCurrentProcessId());
  HDESK desktop = CreateDesktopA(name.c_str(), nullptr, nullptr, 0, GENERIC_ALL, nullptr);
  return desktop && SetThreadDesktop(desktop);
}

int Probe(const std::string& mode, const std::string& title) {
  if (!UseDesktopOfOurOwn()) {
    std::printf("cannot make a desktop for the dialog (error %lu)\n", GetLastError());
    return 1;
  }
  standin::Plugin plugin;
  if (!plugin.Load("Vantrel.dll")) {
    std::printf("cannot load the plug-in: %s\n", plugin.error().c_str());
    return 1;
  }
  // A runtime error is recorded and printed, never shown: a box nobody
  // closes would hold the test until its timeout.
  if (!standin::SystemWatch::Install(plugin.module())) {
    std::printf("cannot watch the plug-in's system calls\n");
    return 1;
  }
  standin::SystemWatch::EchoErrors(true);
  standin::SystemWatch::FakeInstallPath(nullptr);

  standin::HostRecord record;
  record.SetModule(152, LoadLibraryA("sound.dll"));
  standin::Plugin::CallWords(plugin.Resolve(kReceive),
                             {static_cast<uint32_t>(reinterpret_cast<uintptr_t>(record.data()))});

  testing_support::ScratchFolder folder;
  testing_support::WriteFile(folder / "pick.txt", "picked\r\n");
  const std::string expected = mode == "choose" ? folder / "pick.txt" : "";

  const standin::Value result = plugin.Call(
      "OPEN FILE DIALOG",
      {standin::Value::Str(folder.path()), standin::Value::Str(""), standin::Value::Str(title)});
  std::printf("result:   [%s]\nexpected: [%s]\n", result.text.c_str(), expected.c_str());

  bool ok = result.text == expected;
  if (plugin.nullResult()) {
    std::printf("the function returned 0, not a string\n");
    ok = false;
  }
  if (!standin::SystemWatch::errorBoxes().empty()) {
    std::printf("runtime errors were reported\n");
    ok = false;
  }
  for (const std::string& problem : record.problems()) {
    std::printf("allocator: %s\n", problem.c_str());
    ok = false;
  }
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "choose") != 0 && std::strcmp(argv[1], "cancel") != 0)) {
    std::printf("usage: dialog_probe choose|cancel TITLE\n");
    return 2;
  }
  std::setvbuf(stdout, nullptr, _IONBF, 0);
  try {
    return Probe(argv[1], argv[2]);
  } catch (const std::exception& error) {
    std::printf("failed: %s\n", error.what());
    return 1;
  }
}
