// A file held open by another process (tests/helpers/file_holder) for as
// long as the object lives.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "tests/support/child_process.h"

namespace testing_support {

class HeldFile {
 public:
  // mode: "exclusive", "writer", "reader" or "reader-only" (see file_holder).
  HeldFile(const std::string& path, const std::string& mode);
  ~HeldFile();  // lets go and waits for the process to end
  HeldFile(const HeldFile&) = delete;
  HeldFile& operator=(const HeldFile&) = delete;

  // The other process has the file open.
  bool holding() const { return holding_; }
  void Release();

 private:
  OwnedHandle ready_;
  OwnedHandle release_;
  std::unique_ptr<ChildProcess> holder_;
  bool holding_ = false;
};

}  // namespace testing_support
