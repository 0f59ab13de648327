/*
 * Answers the plug-in's open and save dialogs without showing a window. Install points both
 * imports at small wrappers, which share one routine that records the request and then replies.
 * The reply, its text and the folder to browse to are process-wide and stay in force until
 * changed, so they must be set before the plug-in opens a dialog. Recorded requests pile up for
 * the life of the process.
 */
#include "standin/file_dialog_watch.h"

#include <algorithm>
#include <cstring>

#include "standin/import_patch.h"

namespace standin {
namespace {

// Reads of the plug-in's memory stop here at the latest, so that a record
// with a wrong size or a filter without its end cannot take the host far.
constexpr size_t kReadLimit = 4096;

enum class Choice { kCancel, kConfirm, kUnterminated };

Choice g_choice = Choice::kCancel;
std::string g_answer;
std::string g_browseTo;
std::vector<DialogRequest> g_requests;

// Stops at the first of two NULs in a row and keeps both: for "a\0b\0\0" n ends at 3 and 5
// characters are returned.
std::string FilterList(const char* filter) {
  if (!filter) return {};
  size_t n = 0;
  while (n + 1 < kReadLimit && !(filter[n] == '\0' && filter[n + 1] == '\0')) ++n;
  return std::string(filter, std::min(n + 2, kReadLimit));
}

std::string Text(const char* text) {
  return text ? std::string(text, strnlen(text, kReadLimit)) : std::string();
}

// The copied record still holds the plug-in's own pointers, so the strings are copied separately
// to outlive the call.
BOOL Answer(bool save, LPOPENFILENAMEA dialog) {
  DialogRequest request{save,
                        *dialog,
                        FilterList(dialog->lpstrFilter),
                        {},
                        Text(dialog->lpstrInitialDir),
                        Text(dialog->lpstrTitle)};
  const size_t size = std::min<size_t>(dialog->nMaxFile, kReadLimit);
  // Must run before the answer overwrites this same buffer.
  if (dialog->lpstrFile) request.fileName.assign(dialog->lpstrFile, size);
  g_requests.push_back(request);
  if (!g_browseTo.empty()) SetCurrentDirectoryA(g_browseTo.c_str());
  if (!dialog->lpstrFile || size == 0) return FALSE;
  switch (g_choice) {
    case Choice::kCancel: return FALSE;
    case Choice::kConfirm: {
      // One byte is kept for the NUL: a 10-character answer in an 8-byte buffer is cut to 7. Size
      // is not zero here, so the subtraction cannot wrap.
      const size_t n = std::min(g_answer.size(), size - 1);
      std::memcpy(dialog->lpstrFile, g_answer.data(), n);
      dialog->lpstrFile[n] = '\0';
      return TRUE;
    }
    case Choice::kUnterminated:
      std::memcpy(dialog->lpstrFile, g_answer.data(), std::min(g_answer.size(), size));
      return TRUE;
  }
  return FALSE;
}

BOOL WINAPI WatchedGetOpenFileName(LPOPENFILENAMEA dialog) {
  return Answer(false, dialog);
}
BOOL WINAPI WatchedGetSaveFileName(LPOPENFILENAMEA dialog) {
  return Answer(true, dialog);
}

}  // namespace

// Both imports are patched even when the first is missing, so false can still leave one dialog
// watched.
bool FileDialogWatch::Install(HMODULE plugin) {
  const bool open = PatchImport(plugin, "comdlg32.dll", "GetOpenFileNameA",
                                reinterpret_cast<void*>(&WatchedGetOpenFileName)) != nullptr;
  const bool save = PatchImport(plugin, "comdlg32.dll", "GetSaveFileNameA",
                                reinterpret_cast<void*>(&WatchedGetSaveFileName)) != nullptr;
  return open && save;
}

void FileDialogWatch::Confirm(const std::string& path) {
  g_choice = Choice::kConfirm;
  g_answer = path;
}
void FileDialogWatch::Cancel() {
  g_choice = Choice::kCancel;
  g_answer.clear();
}
void FileDialogWatch::WriteUnterminated(const std::string& bytes) {
  g_choice = Choice::kUnterminated;
  g_answer = bytes;
}

void FileDialogWatch::BrowseTo(const std::string& folder) {
  g_browseTo = folder;
}

const std::vector<DialogRequest>& FileDialogWatch::requests() {
  return g_requests;
}

}  // namespace standin
