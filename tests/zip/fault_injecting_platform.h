// Wraps a platform so that the n-th read, write, seek, truncate or size
// query of any file opened through it fails, as a full disk or a failing
// device would; optionally the opening of a file counts (and fails) too.
#pragma once

#include <cstdint>

#include "platform/forwarding_platform.h"

namespace ziptest {

class FaultInjectingPlatform : public zip::ForwardingPlatform {
 public:
  explicit FaultInjectingPlatform(zip::Platform& inner) : ForwardingPlatform(inner) {}

  // Fails the operation counted as `n` (1-based) from now on; 0: none.
  void FailAt(uint64_t n) {
    count_ = 0;
    failAt_ = n;
  }
  // Whether opening a file is an operation that can fail (off by default).
  void CountOpens(bool on) { countOpens_ = on; }
  uint64_t Operations() const { return count_; }
  bool Fired() const { return failAt_ != 0 && count_ >= failAt_; }
  // Counts one file operation; false when it is the one to fail.
  bool Tick() { return ++count_ != failAt_; }

  std::unique_ptr<zip::File> OpenFile(const std::string& path, zip::Access access,
                                      uint32_t* systemError) override;

 private:
  uint64_t count_ = 0;
  uint64_t failAt_ = 0;
  bool countOpens_ = false;
};

}  // namespace ziptest
