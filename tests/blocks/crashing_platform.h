// A platform that stops reaching the disk at its n-th change: a write,
// truncation, flush, creation, rename or deletion. From then on every call
// fails, as if the process had died there; what the disk holds is what
// came before. Optionally the machine loses power at that moment instead.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/forwarding_platform.h"
#include "platform/memory_platform.h"
#include "platform/win32_error_numbers.h"

namespace blocktest {

class CrashingPlatform : public zip::ForwardingPlatform {
 public:
  // crashAt: the change, counted from 1, that never happens; 0: none.
  // tearSeed: 0 for a crash of the process; otherwise the power fails at
  // that moment, torn as MemoryPlatform::PowerLoss describes for the seed.
  CrashingPlatform(zip::MemoryPlatform& disk, uint64_t crashAt, uint64_t tearSeed = 0)
      : ForwardingPlatform(disk), disk_(disk), crashAt_(crashAt), tearSeed_(tearSeed) {}

  bool Dead() const { return dead_; }
  // The process dies now.
  void Crash() { dead_ = true; }
  // No crash to come any more.
  void Disarm() { crashAt_ = 0; }
  uint64_t Changes() const { return changes_; }

  // Counts one change; false once the crash has come.
  bool Change() {
    if (dead_) return false;
    if (++changes_ != crashAt_) return true;
    dead_ = true;
    if (tearSeed_ != 0) disk_.PowerLoss(zip::MemoryPlatform::Names::kAsOfLastFlush, tearSeed_);
    return false;
  }

  std::unique_ptr<zip::File> OpenFile(const std::string& path, zip::Access access,
                                      zip::SystemError* systemError) override {
    const bool creates = access != zip::Access::SourceRead && access != zip::Access::ArchiveOpen;
    if (dead_ || (creates && !Change())) return Refuse(systemError);
    std::unique_ptr<zip::File> file = inner().OpenFile(path, access, systemError);
    if (!file) return nullptr;
    return std::make_unique<File>(std::move(file), *this);
  }
  bool GetInfo(const std::string& path, zip::FileInfo* info) override {
    return !dead_ && inner().GetInfo(path, info);
  }
  bool CreateFolder(const std::string& path) override {
    return Change() && inner().CreateFolder(path);
  }
  bool RemoveFolder(const std::string& path) override {
    return Change() && inner().RemoveFolder(path);
  }
  bool RemoveFile(const std::string& path) override { return Change() && inner().RemoveFile(path); }
  bool ReplaceFile(const std::string& from, const std::string& to) override {
    return Change() && inner().ReplaceFile(from, to);
  }
  bool SetAttributes(const std::string& path, uint32_t attributes) override {
    return !dead_ && inner().SetAttributes(path, attributes);
  }
  bool SetModificationTime(const std::string& path, uint32_t dosTime) override {
    return !dead_ && inner().SetModificationTime(path, dosTime);
  }

 private:
  class File : public zip::ForwardingFile {
   public:
    File(std::unique_ptr<zip::File> inner, CrashingPlatform& owner)
        : ForwardingFile(std::move(inner)), owner_(owner) {}
    bool Read(void* buffer, uint32_t size, uint32_t* got) override {
      *got = 0;
      return !owner_.dead_ && inner().Read(buffer, size, got);
    }
    bool Write(const void* buffer, uint32_t size) override {
      return owner_.Change() && inner().Write(buffer, size);
    }
    bool Seek(uint64_t offset) override { return !owner_.dead_ && inner().Seek(offset); }
    bool Truncate() override { return owner_.Change() && inner().Truncate(); }
    bool Size(uint64_t* size) override { return !owner_.dead_ && inner().Size(size); }
    bool Flush() override { return owner_.Change() && inner().Flush(); }
    bool Stamp(uint32_t dosTime, uint32_t attributes) override {
      return !owner_.dead_ && inner().Stamp(dosTime, attributes);
    }

   private:
    CrashingPlatform& owner_;
  };

  static std::unique_ptr<zip::File> Refuse(zip::SystemError* systemError) {
    if (systemError) *systemError = zip::FromWin32Number(5);  // ERROR_ACCESS_DENIED
    return nullptr;
  }

  zip::MemoryPlatform& disk_;
  uint64_t crashAt_;
  uint64_t tearSeed_;
  uint64_t changes_ = 0;
  bool dead_ = false;
};

}  // namespace blocktest
