// A platform that passes every call to another one and remembers the most
// bytes written to any one extraction output, so that a target can tell
// whether extraction stopped at an entry's declared size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/forwarding_platform.h"

namespace fuzzing {

class OutputWatch : public zip::ForwardingPlatform {
 public:
  explicit OutputWatch(zip::Platform& inner) : ForwardingPlatform(inner) {}

  void Reset() { largestOutput_ = 0; }
  uint64_t largestOutput() const { return largestOutput_; }
  void Saw(uint64_t written) {
    if (written > largestOutput_) largestOutput_ = written;
  }

  std::unique_ptr<zip::File> OpenFile(const std::string& path, zip::Access access,
                                      zip::SystemError* systemError) override;

 private:
  uint64_t largestOutput_ = 0;
};

}  // namespace fuzzing
