// OPEN FILE DIALOG and SAVE FILE DIALOG: the system's common dialogs, the
// chosen path handed back as a host string.

#include <windows.h>

#include <commdlg.h>  // after windows.h, which it needs

#include <algorithm>
#include <cstring>
#include <string>

#include "host/current_directory.h"
#include "host/export_guard.h"
#include "host/host_string.h"
#include "sysinfo/system_exports.h"

namespace sysinfo {
namespace {

constexpr DWORD kFileNameSize = 260;

using DialogFunction = BOOL(WINAPI*)(LPOPENFILENAMEA);

// The dialog reads its filter as pairs of NUL-terminated texts, a
// description and its patterns, ending with an empty text. A BASIC string
// cannot hold a NUL, so a program writes "|" between the texts
// ("Save games|*.sav|All files|*.*"); each becomes a NUL here. A host
// string ends with a single NUL, so the closing one is added rather than
// letting the dialog read past the host's string.
std::string FilterList(const char* filter) {
  std::string list(filter);
  std::replace(list.begin(), list.end(), '|', '\0');
  list.append(2, '\0');
  return list;
}

HostResult ShowFileDialog(DialogFunction show, HostText previous, HostText directory,
                          HostText filter, HostText title) {
  char fileName[kFileNameSize] = {};
  const std::string filterList = filter ? FilterList(filter) : std::string();
  static_assert(sizeof(OPENFILENAMEA) == 88, "the record the dialogs expect");
  OPENFILENAMEA dialog;
  std::memset(&dialog, 0, sizeof dialog);
  dialog.lStructSize = sizeof dialog;
  dialog.hwndOwner = nullptr;
  dialog.lpstrFilter = filter ? filterList.c_str() : nullptr;
  dialog.nFilterIndex = 1;
  dialog.lpstrFile = fileName;
  dialog.nMaxFile = kFileNameSize;
  dialog.nMaxFileTitle = 0;
  dialog.lpstrInitialDir = directory;
  dialog.lpstrTitle = title;
  dialog.Flags = OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
  // The dialogs make the folder the user browses to the process's current
  // directory, after a cancel too, and relative paths of the game's own
  // files would then miss. The directory is put back whatever the dialog
  // did. Where it cannot be read the dialog is still shown: the game asked
  // for it, and nothing better can be done.
  const host::CurrentDirectoryGuard keepDirectory;
  // A cancel leaves the buffer empty, but a failure need not: a path that
  // does not fit leaves the size it needs in the first bytes. Only a chosen
  // path is handed back.
  if (!show(&dialog)) fileName[0] = '\0';
  fileName[kFileNameSize - 1] = '\0';
  return host::MakeHostString(previous, fileName);
}

}  // namespace
}  // namespace sysinfo

extern "C" {

HostResult OpenFileDialog(HostText previous, HostText directory, HostText filter, HostText title) {
  return host::RunFunction<HostResult>([&] {
    return sysinfo::ShowFileDialog(GetOpenFileNameA, previous, directory, filter, title);
  });
}

HostResult SaveFileDialog(HostText previous, HostText directory, HostText filter, HostText title) {
  return host::RunFunction<HostResult>([&] {
    return sysinfo::ShowFileDialog(GetSaveFileNameA, previous, directory, filter, title);
  });
}

}  // extern "C"
