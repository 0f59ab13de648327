// A small file system of its own for a test: a tmpfs of a given size
// mounted on a fresh folder (so that a disk fills up for real), which can
// be turned read-only. Mounting needs root; where it is not allowed the
// disk is not there and the test skips.
#pragma once

#include <string>

namespace testing_support {

class SmallDisk {
 public:
  // Mounts `bytes` of tmpfs on `folder` (a Windows path, created here).
  SmallDisk(const std::string& folder, size_t bytes);
  // Unmounts and removes the folder.
  ~SmallDisk();
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  bool mounted() const { return mounted_; }
  // Why it is not mounted, for the skip message.
  const std::string& problem() const { return problem_; }
  // The folder, with a trailing "\".
  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + name; }

  bool MakeReadOnly();
  // Free bytes as the system reports them.
  unsigned long long FreeBytes() const;

 private:
  std::string path_;
  std::string unixPath_;
  bool mounted_ = false;
  std::string problem_;
};

}  // namespace testing_support
