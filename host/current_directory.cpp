#include "host/current_directory.h"

#include <windows.h>

namespace host {

CurrentDirectoryGuard::CurrentDirectoryGuard() {
  // Ask for the length first: a fixed buffer would lose a long directory.
  for (int attempt = 0; attempt < 3 && !saved_; ++attempt) {
    const DWORD needed = GetCurrentDirectoryA(0, nullptr);
    if (needed == 0) return;
    path_.assign(needed, '\0');
    const DWORD length = GetCurrentDirectoryA(needed, &path_[0]);
    if (length > 0 && length < needed) {
      path_.resize(length);
      saved_ = true;
    }
  }
}

CurrentDirectoryGuard::~CurrentDirectoryGuard() {
  if (saved_) SetCurrentDirectoryA(path_.c_str());
}

}  // namespace host
