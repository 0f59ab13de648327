#include "blockcommands/temp_folder.h"

#include <windows.h>

namespace blocks {
namespace {

// The Windows directory is read into a buffer of this size; one that does
// not fit leaves the path empty rather than cut.
constexpr UINT kWindowsDirectorySize = 255;

std::string& TempFolder() {
  static std::string path;
  return path;
}

}  // namespace

void BuildTempFolderPath() {
  char windows[kWindowsDirectorySize];
  const UINT length = GetWindowsDirectoryA(windows, kWindowsDirectorySize);
  if (length == 0 || length >= kWindowsDirectorySize) return;
  TempFolder().assign(windows, length);
  TempFolder() += "\\temp\\";
}

const std::string& TempFolderPath() {
  if (TempFolder().empty()) BuildTempFolderPath();
  return TempFolder();
}

bool TempFolderStay::EnterTempFolder() {
  const std::string& folder = TempFolderPath();
  if (folder.empty()) return false;
  saved_.emplace();
  if (!saved_->saved()) {
    saved_.reset();
    return false;
  }
  if (SetCurrentDirectoryA(folder.c_str())) return true;
  CreateDirectoryA(folder.c_str(), nullptr);
  if (SetCurrentDirectoryA(folder.c_str())) return true;
  saved_.reset();
  return false;
}

bool TempFolderStay::ReturnToTempFolder() const {
  return saved_ && SetCurrentDirectoryA(TempFolderPath().c_str());
}

}  // namespace blocks
