#include "tests/support/held_file.h"

#include <cstdio>

namespace testing_support {

HeldFile::HeldFile(const std::string& path, const std::string& mode) {
  static int counter = 0;
  char name[64];
  std::snprintf(name, sizeof name, "vantrel-holder-%lu-%d", GetCurrentProcessId(), ++counter);
  const std::string readyName = std::string(name) + "-ready";
  const std::string releaseName = std::string(name) + "-release";
  ready_ = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
  release_ = CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str());
  // The helper sits beside this test program.
  char self[MAX_PATH];
  GetModuleFileNameA(nullptr, self, sizeof self);
  std::string program = self;
  program = program.substr(0, program.find_last_of('\\') + 1) + "file_holder.exe";
  std::string line =
      "\"" + program + "\" " + mode + " \"" + path + "\" " + readyName + " " + releaseName;
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  if (!CreateProcessA(program.c_str(), &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                      &startup, &process_))
    return;
  HANDLE waits[] = {ready_, process_.hProcess};
  if (WaitForMultipleObjects(2, waits, FALSE, 20000) != WAIT_OBJECT_0) return;
  // Ready is set after the open, whether it worked or not.
  DWORD code = STILL_ACTIVE;
  Sleep(0);
  holding_ = WaitForSingleObject(process_.hProcess, 200) == WAIT_TIMEOUT ||
             (GetExitCodeProcess(process_.hProcess, &code) && code == STILL_ACTIVE);
}

void HeldFile::Release() {
  if (release_) SetEvent(release_);
  if (process_.hProcess) WaitForSingleObject(process_.hProcess, 20000);
  holding_ = false;
}

HeldFile::~HeldFile() {
  Release();
  if (process_.hProcess) CloseHandle(process_.hProcess);
  if (process_.hThread) CloseHandle(process_.hThread);
  if (ready_) CloseHandle(ready_);
  if (release_) CloseHandle(release_);
}

}  // namespace testing_support
