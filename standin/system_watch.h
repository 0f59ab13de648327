// What the plug-in asks of the system, seen and answered by the stand-in
// host: the error box and the quit request are recorded instead of shown,
// and the registry value that names the host's installation can be faked,
// so that every test process sees only its own.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace standin {

struct ErrorBox {
  HWND owner;
  std::string text;
  std::string caption;
  UINT style;
};

class SystemWatch {
 public:
  // Patches the plug-in's imports. Afterwards the registry answers "no
  // installation" until FakeInstallPath or UseRealRegistry.
  static bool Install(HMODULE plugin);

  static const std::vector<ErrorBox>& errorBoxes();
  static int quitRequests();
  static int lastExitCode();
  static void ClearErrors();
  // When set, each error box is also printed to standard output.
  static void EchoErrors(bool echo);

  // The install-path value the plug-in reads; null means no key at all.
  static void FakeInstallPath(const char* path);
  static void UseRealRegistry();
  // The last key the plug-in opened and the access it asked for.
  static const std::string& openedKey();
  static REGSAM openedAccess();
};

}  // namespace standin
