// A platform that passes every call to another one and remembers the most
// bytes written to any one extraction output, so that a target can tell
// whether extraction stopped at an entry's declared size.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "blocks/zip/platform.h"

namespace fuzzing {

class OutputWatch : public zip::Platform {
 public:
  explicit OutputWatch(zip::Platform& inner) : inner_(inner) {}

  void Reset() { largestOutput_ = 0; }
  uint64_t largestOutput() const { return largestOutput_; }
  void Saw(uint64_t written) {
    if (written > largestOutput_) largestOutput_ = written;
  }

  std::unique_ptr<zip::File> OpenFile(const std::string& path, zip::Access access,
                                      uint32_t* systemError) override;
  bool GetInfo(const std::string& p, zip::FileInfo* info) override {
    return inner_.GetInfo(p, info);
  }
  bool CreateFolder(const std::string& p) override { return inner_.CreateFolder(p); }
  bool RemoveFolder(const std::string& p) override { return inner_.RemoveFolder(p); }
  bool RemoveFile(const std::string& p) override { return inner_.RemoveFile(p); }
  bool ReplaceFile(const std::string& f, const std::string& t) override {
    return inner_.ReplaceFile(f, t);
  }
  bool SetAttributes(const std::string& p, uint32_t a) override {
    return inner_.SetAttributes(p, a);
  }
  bool SetModificationTime(const std::string& p, uint32_t t) override {
    return inner_.SetModificationTime(p, t);
  }
  std::string ToStoredName(const std::string& n) override { return inner_.ToStoredName(n); }
  std::string FromStoredName(const std::string& s, bool u) override {
    return inner_.FromStoredName(s, u);
  }
  void RandomBytes(uint8_t* out, size_t count) override { inner_.RandomBytes(out, count); }

 private:
  zip::Platform& inner_;
  uint64_t largestOutput_ = 0;
};

}  // namespace fuzzing
