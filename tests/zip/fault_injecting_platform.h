// Wraps a platform so that the n-th read, write, seek, truncate or size
// query of any file opened through it fails, as a full disk or a failing
// device would; optionally the opening of a file counts (and fails) too.
#pragma once

#include <cstdint>

#include "blocks/zip/platform.h"

namespace ziptest {

class FaultInjectingPlatform : public zip::Platform {
 public:
  explicit FaultInjectingPlatform(zip::Platform& inner) : inner_(inner) {}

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
  uint64_t count_ = 0;
  uint64_t failAt_ = 0;
  bool countOpens_ = false;
};

}  // namespace ziptest
