// The common file dialogs the plug-in shows, recorded and answered by the
// stand-in host: no window opens, and the test decides what the user chose.
#pragma once

#include <windows.h>

#include <commdlg.h>  // after windows.h, which it needs

#include <string>
#include <vector>

namespace standin {

struct DialogRequest {
  bool save;             // GetSaveFileNameA rather than GetOpenFileNameA
  OPENFILENAMEA record;  // as the plug-in prepared it
  std::string filter;    // up to and with the first two NULs in a row
  std::string fileName;  // the buffer's nMaxFile bytes as passed in
  std::string initialDir;
  std::string title;
};

class FileDialogWatch {
 public:
  // Patches the plug-in's imports of GetOpenFileNameA and GetSaveFileNameA.
  // Until told otherwise each dialog is cancelled.
  static bool Install(HMODULE plugin);

  // The user picks this path: it goes into the buffer with its NUL, cut to
  // fit, and the dialog reports success.
  static void Confirm(const std::string& path);
  // The user cancels: the buffer is left alone and the dialog returns 0.
  static void Cancel();
  // A dialog that misbehaves: these bytes go into the buffer without a NUL
  // (cut to the buffer's size), and it reports success.
  static void WriteUnterminated(const std::string& bytes);
  // While answering, the dialog makes this folder the process's current
  // directory, as the system's dialogs do when the user browses; an empty
  // folder (the default) leaves it alone.
  static void BrowseTo(const std::string& folder);

  static const std::vector<DialogRequest>& requests();
};

}  // namespace standin
