/*
 * Mounts a tmpfs through the shell on a folder known by both its Windows and its Unix path, and
 * undoes this in the destructor. A missing Unix path or a refused mount leaves mounted() false and
 * the reason in problem(), so a test checks these first.
 */
#include "tests/support/small_disk.h"

#include <windows.h>

#include "tests/support/scratch.h"
#include "tests/support/unix_tools.h"

namespace testing_support {

SmallDisk::SmallDisk(const std::string& folder, size_t bytes) : path_(folder) {
  if (!path_.empty() && path_.back() != '\\') path_ += '\\';
  CreateDirectoryA(path_.c_str(), nullptr);
  unixPath_ = UnixPath(path_);
  if (unixPath_.empty()) {
    problem_ = "no Unix path for " + path_;
    return;
  }
  std::string output;
  const int status = RunShell(
      "mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs " + ShellQuote(unixPath_),
      &output);
  mounted_ = status == 0;
  if (!mounted_) problem_ = "mounting a small disk is not allowed here: " + output;
}

SmallDisk::~SmallDisk() {
  if (mounted_) {
    // Handles the test still holds would keep a plain unmount busy.
    RunShell("umount " + ShellQuote(unixPath_) + " || umount -l " + ShellQuote(unixPath_));
  }
  // This comes after the unmount, since a folder cannot be removed while it is a mount point.
  RemoveTree(path_);
}

bool SmallDisk::MakeReadOnly() {
  return mounted_ && RunShell("mount -o remount,ro " + ShellQuote(unixPath_)) == 0;
}

unsigned long long SmallDisk::FreeBytes() const {
  // Starts at zero, so a failed query reports no free space.
  ULARGE_INTEGER free{};
  GetDiskFreeSpaceExA(path_.c_str(), &free, nullptr, nullptr);
  return free.QuadPart;
}

}  // namespace testing_support
