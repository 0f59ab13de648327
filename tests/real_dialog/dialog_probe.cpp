// Shows the plug-in's file dialogs for real, for drive_dialog.py to answer
// through the X server, and checks what the functions returned.
//
// usage: dialog_probe choose TITLE   the user types pick.txt and presses Return
//        dialog_probe cancel TITLE   the user presses Escape
//        dialog_probe filter TITLE   two dialogs with the filter
//                                    "Saves|*.sav|Texts|*.txt": in the open
//                                    dialog ("TITLE open") the user chooses
//                                    the list's first file, in the save dialog
//                                    ("TITLE save") its last
//
// The dialogs open in a fresh folder. For choose and cancel it holds
// pick.txt; for filter it holds a.txt, b.sav and c.txt, so that b.sav is
// both the first and the last file only in a list that the filter's first
// kind, *.sav, narrowed to that one file. Exit code 0 when each result is
// the expected file's full path (choose, filter) or empty (cancel), with no
// runtime error, a clean allocator ledger and the current directory as it
// was before each dialog.

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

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

// The dialogs' own reason, where one did not show or failed, read on the
// thread that called it. The dialogs' library is the one the plug-in
// loaded: linked into this program it would load first and tie the thread
// to the prefix's default desktop before it can take its own.
unsigned long DialogError() {
  HMODULE dialogs = GetModuleHandleA("comdlg32.dll");
  const auto read = dialogs ? reinterpret_cast<DWORD(WINAPI*)()>(reinterpret_cast<void*>(
                                  GetProcAddress(dialogs, "CommDlgExtendedError")))
                            : nullptr;
  return read ? read() : 0;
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
  struct Step {
    const char* keyword;
    std::string filter, title, expected;
  };
  std::vector<Step> steps;
  if (mode == "filter") {
    for (const char* name : {"a.txt", "b.sav", "c.txt"}) {
      testing_support::WriteFile(folder / name, "content\r\n");
    }
    const std::string filter = "Saves|*.sav|Texts|*.txt";
    steps.push_back({"OPEN FILE DIALOG", filter, title + " open", folder / "b.sav"});
    steps.push_back({"SAVE FILE DIALOG", filter, title + " save", folder / "b.sav"});
  } else {
    testing_support::WriteFile(folder / "pick.txt", "picked\r\n");
    steps.push_back({"OPEN FILE DIALOG", "", title, mode == "choose" ? folder / "pick.txt" : ""});
  }

  char directory[MAX_PATH] = {};
  GetCurrentDirectoryA(MAX_PATH, directory);
  bool ok = true;
  for (const Step& step : steps) {
    const standin::Value result = plugin.Call(
        step.keyword, {standin::Value::Str(folder.path()), standin::Value::Str(step.filter),
                       standin::Value::Str(step.title)});
    const unsigned long dialogError = DialogError();
    std::printf("%s\nresult:   [%s]\nexpected: [%s]\n", step.title.c_str(), result.text.c_str(),
                step.expected.c_str());
    if (result.text != step.expected) {
      std::printf("the dialog's extended error: 0x%lx\n", dialogError);
      ok = false;
    }
    char after[MAX_PATH] = {};
    GetCurrentDirectoryA(MAX_PATH, after);
    if (std::strcmp(after, directory) != 0) {
      std::printf("the current directory moved from %s to %s\n", directory, after);
      ok = false;
    }
    if (plugin.nullResult()) {
      std::printf("the function returned 0, not a string\n");
      ok = false;
    }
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
  if (argc != 3 || (std::strcmp(argv[1], "choose") != 0 && std::strcmp(argv[1], "cancel") != 0 &&
                    std::strcmp(argv[1], "filter") != 0)) {
    std::printf("usage: dialog_probe choose|cancel|filter TITLE\n");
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
