/*
 * Replaces the plug-in's imports for message boxes, quit requests and registry reads with
 * functions that record or fake them. A registry read runs through open, query and close: open
 * either forwards to the system or hands out a made-up key, and the other two recognise that key
 * by its value. The state is global to the process, so one test's settings and records last until
 * they are changed or cleared.
 */
#include "standin/system_watch.h"

#include <cstdio>
#include <cstring>

#include "standin/import_patch.h"

namespace standin {
namespace {

std::vector<ErrorBox> g_boxes;
int g_quitRequests = 0;
int g_lastExitCode = -1;
bool g_echo = false;

bool g_realRegistry = false;
bool g_hasInstallPath = false;
std::string g_installPath;
std::string g_openedKey;
REGSAM g_openedAccess = 0;
HKEY const kFakeKey = reinterpret_cast<HKEY>(static_cast<uintptr_t>(0x7e570001));

decltype(&RegOpenKeyExA) g_realOpen = nullptr;
decltype(&RegQueryValueExA) g_realQuery = nullptr;
decltype(&RegCloseKey) g_realClose = nullptr;

// Returns at once as if OK had been pressed, so a test never waits for a user. Null texts are
// recorded as empty strings.
int WINAPI WatchedMessageBox(HWND owner, LPCSTR text, LPCSTR caption, UINT style) {
  g_boxes.push_back({owner, text ? text : "", caption ? caption : "", style});
  if (g_echo) std::printf("[%s] %s\n", caption ? caption : "", text ? text : "");
  return IDOK;
}

void WINAPI WatchedPostQuitMessage(int exitCode) {
  ++g_quitRequests;
  g_lastExitCode = exitCode;
}

LONG WINAPI WatchedRegOpenKeyEx(HKEY root, LPCSTR subKey, DWORD options, REGSAM access,
                                PHKEY result) {
  // Recorded before the outcome is decided, so a refused open is visible to the test as well.
  g_openedKey = subKey ? subKey : "";
  g_openedAccess = access;
  if (g_realRegistry) return g_realOpen(root, subKey, options, access, result);
  if (!g_hasInstallPath) return ERROR_FILE_NOT_FOUND;
  *result = kFakeKey;
  return ERROR_SUCCESS;
}

LONG WINAPI WatchedRegQueryValueEx(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type,
                                   LPBYTE data, LPDWORD size) {
  // The key decides here, not g_realRegistry, so a key opened before a change of mode still
  // reaches the side that issued it.
  if (key != kFakeKey) return g_realQuery(key, name, reserved, type, data, size);
  if (!name || std::strcmp(name, "install-path") != 0) return ERROR_FILE_NOT_FOUND;
  // The size includes the terminating zero: a path of 8 characters needs 9 bytes. With null data
  // the caller just learns the size; a buffer that is too small gets the size and ERROR_MORE_DATA.
  const DWORD needed = static_cast<DWORD>(g_installPath.size() + 1);
  if (type) *type = REG_SZ;
  if (!size) return ERROR_INVALID_PARAMETER;
  if (data && *size < needed) {
    *size = needed;
    return ERROR_MORE_DATA;
  }
  if (data) std::memcpy(data, g_installPath.c_str(), needed);
  *size = needed;
  return ERROR_SUCCESS;
}

LONG WINAPI WatchedRegCloseKey(HKEY key) {
  // The made-up key is no system handle and must not reach the real function.
  if (key == kFakeKey) return ERROR_SUCCESS;
  return g_realClose(key);
}

}  // namespace

bool SystemWatch::Install(HMODULE plugin) {
  // These two originals are not kept, because their replacements never forward.
  bool ok =
      PatchImport(plugin, "user32.dll", "MessageBoxA", reinterpret_cast<void*>(&WatchedMessageBox));
  ok = PatchImport(plugin, "user32.dll", "PostQuitMessage",
                   reinterpret_cast<void*>(&WatchedPostQuitMessage)) &&
       ok;
  g_realOpen = reinterpret_cast<decltype(g_realOpen)>(PatchImport(
      plugin, "advapi32.dll", "RegOpenKeyExA", reinterpret_cast<void*>(&WatchedRegOpenKeyEx)));
  g_realQuery = reinterpret_cast<decltype(g_realQuery)>(
      PatchImport(plugin, "advapi32.dll", "RegQueryValueExA",
                  reinterpret_cast<void*>(&WatchedRegQueryValueEx)));
  g_realClose = reinterpret_cast<decltype(g_realClose)>(PatchImport(
      plugin, "advapi32.dll", "RegCloseKey", reinterpret_cast<void*>(&WatchedRegCloseKey)));
  return ok && g_realOpen && g_realQuery && g_realClose;
}

const std::vector<ErrorBox>& SystemWatch::errorBoxes() {
  return g_boxes;
}
int SystemWatch::quitRequests() {
  return g_quitRequests;
}
int SystemWatch::lastExitCode() {
  return g_lastExitCode;
}
// Resets the boxes and quit records, but not the echo setting or the registry state. As -1 could
// also be a real exit code, quitRequests() tells whether a quit was asked for.
void SystemWatch::ClearErrors() {
  g_boxes.clear();
  g_quitRequests = 0;
  g_lastExitCode = -1;
}
void SystemWatch::EchoErrors(bool echo) {
  g_echo = echo;
}

// Null makes the open fail, whereas an empty path gives a key whose value is an empty string.
// Either one also ends the use of the real registry.
void SystemWatch::FakeInstallPath(const char* path) {
  g_realRegistry = false;
  g_hasInstallPath = path != nullptr;
  g_installPath = path ? path : "";
}
void SystemWatch::UseRealRegistry() {
  g_realRegistry = true;
}
const std::string& SystemWatch::openedKey() {
  return g_openedKey;
}
REGSAM SystemWatch::openedAccess() {
  return g_openedAccess;
}

}  // namespace standin
