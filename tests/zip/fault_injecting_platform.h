// Wraps a platform so that the n-th operation fails, as a full disk, a
// failing device or another program would make it fail: a read, write,
// seek, truncation, size query, flush or stamp of any file opened through
// it, or a path operation (looking a path up, making or removing a folder,
// removing or replacing a file, setting attributes or a time); optionally
// the opening of a file counts (and fails) too.
#pragma once

#include <cstdint>

#include "platform/forwarding_platform.h"

namespace ziptest {

class FaultInjectingPlatform : public zip::ForwardingPlatform {
 public:
  // What an operation is, for counting one kind alone.
  enum class Operation { kRead, kWrite, kOtherFileCall, kOpen, kPath };

  explicit FaultInjectingPlatform(zip::Platform& inner) : ForwardingPlatform(inner) {}

  // Fails the operation counted as `n` (1-based) from now on; 0: none.
  void FailAt(uint64_t n) {
    count_ = 0;
    failAt_ = n;
    onlyKind_ = false;
  }
  // The same, counting only operations of one kind (opens count then even
  // without CountOpens).
  void FailAt(uint64_t n, Operation only) {
    FailAt(n);
    onlyKind_ = true;
    counted_ = only;
  }
  // Whether opening a file is an operation that can fail (off by default).
  void CountOpens(bool on) { countOpens_ = on; }
  // The system's number the failed operation reports, through OpenFile's
  // systemError or the file's LastSystemError: a Win32 error code, as the
  // in-memory platform gives, classified as the Win32 platform does; 0
  // (none) by default.
  void SetFaultError(uint32_t systemError) { faultError_ = systemError; }
  uint32_t FaultError() const { return faultError_; }

  uint64_t Operations() const { return count_; }
  bool Fired() const { return failAt_ != 0 && count_ >= failAt_; }
  // Counts one operation; false when it is the one to fail.
  bool Tick(Operation operation);

  std::unique_ptr<zip::File> OpenFile(const std::string& path, zip::Access access,
                                      zip::SystemError* systemError) override;
  bool GetInfo(const std::string& path, zip::FileInfo* info) override;
  bool CreateFolder(const std::string& path) override;
  bool RemoveFolder(const std::string& path) override;
  bool RemoveFile(const std::string& path) override;
  bool ReplaceFile(const std::string& from, const std::string& to) override;
  bool SetAttributes(const std::string& path, uint32_t attributes) override;
  bool SetModificationTime(const std::string& path, uint32_t dosTime) override;

 private:
  uint64_t count_ = 0;
  uint64_t failAt_ = 0;
  bool onlyKind_ = false;
  Operation counted_ = Operation::kRead;
  bool countOpens_ = false;
  uint32_t faultError_ = 0;
};

}  // namespace ziptest
