#include "host/runtime_error.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "host/current_directory.h"

namespace host {
namespace {

constexpr int kRows = 256;
constexpr int kRowSize = 256;
constexpr char kFallbackCaption[] = "Vantrel Runtime Error";
constexpr char kRegistryKey[] = "SOFTWARE\\Quillon\\Quillon Pro";
constexpr char kRegistryValue[] = "install-path";
constexpr char kPluginFolder[] = "\\compiler\\plugins-licensed\\";
constexpr char kMessageFile[] = "Vantrels.loc";

char g_messages[kRows][kRowSize];  // row 0: caption, row n: text of error n
bool g_messagesLoaded = false;
char g_codeText[16];

// The install path from the registry, or empty. A value that does not fit
// the 256-byte buffer is treated as missing rather than cut short.
void ReadInstallPath(char (&path)[kRowSize]) {
  std::memset(path, 0, sizeof path);
  HKEY key;
  if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, kRegistryKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
    return;
  }
  DWORD type = 0;
  DWORD size = sizeof path;
  if (RegQueryValueExA(key, kRegistryValue, nullptr, &type, reinterpret_cast<BYTE*>(path), &size) !=
          ERROR_SUCCESS ||
      memchr(path, '\0', sizeof path) == nullptr) {
    std::memset(path, 0, sizeof path);
  }
  RegCloseKey(key);
}

void ReadMessageFile() {
  std::memset(g_messages, 0, sizeof g_messages);
  FILE* file = std::fopen(kMessageFile, "rt");
  if (!file) return;
  char line[kRowSize];
  int row = 0;
  // Each read takes at most 255 characters and stops after a line feed, so a
  // long line fills consecutive rows. Pieces beyond the table's last row are
  // read and dropped.
  while (std::fgets(line, sizeof line, file)) {
    size_t length = std::strlen(line);
    if (length > 0 && line[length - 1] == '\n') line[--length] = '\0';
    if (length == 0) continue;
    if (row < kRows) std::memcpy(g_messages[row++], line, length + 1);
  }
  std::fclose(file);
  g_messagesLoaded = true;
}

}  // namespace

void LoadMessageTable() {
  char folder[kRowSize];
  ReadInstallPath(folder);
  // An install path too long to take the folder text leaves the folder
  // unentered, as a folder that does not exist would: the file is then looked
  // for in the current directory.
  const bool folderFits = std::strlen(folder) + sizeof kPluginFolder <= sizeof folder;
  if (folderFits) std::strcat(folder, kPluginFolder);

  CurrentDirectoryGuard current;
  if (folderFits && current.saved()) SetCurrentDirectoryA(folder);
  ReadMessageFile();
}

const char* MessageText(int32_t code) {
  if (g_messagesLoaded && code >= 0 && code < kRows) return g_messages[code];
  std::snprintf(g_codeText, sizeof g_codeText, "%ld", static_cast<long>(code));
  return g_codeText;
}

const char* MessageCaption() {
  return g_messagesLoaded ? g_messages[0] : kFallbackCaption;
}

bool MessagesLoaded() {
  return g_messagesLoaded;
}

void ReportRuntimeError(int32_t code) {
  MessageBoxA(nullptr, MessageText(code), MessageCaption(), MB_ICONERROR | MB_OK);
  PostQuitMessage(0);
}

}  // namespace host
