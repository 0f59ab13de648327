// Saves the process's current directory, however long it is, and puts it
// back when the guard ends. A command that changes the current directory for
// its duration holds one, so the directory it found is the one it leaves.
#pragma once

#include <string>

namespace host {

class CurrentDirectoryGuard {
 public:
  CurrentDirectoryGuard();
  ~CurrentDirectoryGuard();
  CurrentDirectoryGuard(const CurrentDirectoryGuard&) = delete;
  CurrentDirectoryGuard& operator=(const CurrentDirectoryGuard&) = delete;

  // False when the current directory could not be read: the caller must not
  // change it then, since it could not be put back.
  bool saved() const { return saved_; }
  const std::string& path() const { return path_; }

 private:
  std::string path_;
  bool saved_ = false;
};

}  // namespace host
