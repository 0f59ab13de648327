/*
 * Puts a gate, Tick, in front of calls to the wrapped platform and its files: a refused call
 * returns failure without reaching the wrapped object, except that a refused write may put down
 * half its data. OpenFile wraps the files it returns and gives each a reference back to the
 * platform. Path calls and the calls of those files thus advance one shared count, and the
 * platform must outlive the files.
 */
#include "fault_injecting_platform.h"

#include "platform/win32_error_numbers.h"

namespace ziptest {
namespace {

using Operation = FaultInjectingPlatform::Operation;

class FaultInjectingFile : public zip::ForwardingFile {
 public:
  FaultInjectingFile(std::unique_ptr<zip::File> inner, FaultInjectingPlatform& owner)
      : ForwardingFile(std::move(inner)), owner_(owner) {}

  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    *got = 0;
    return Pass(Operation::kRead) && inner().Read(buffer, size, got);
  }
  bool Write(const void* buffer, uint32_t size) override {
    // A failing write may still have put part of the data down.
    if (!Pass(Operation::kWrite)) {
      // Half is rounded down: 5 bytes put down 2, while a single byte puts down nothing. The inner
      // result is dropped because the write reports failure either way.
      if (size > 1) inner().Write(buffer, size / 2);
      return false;
    }
    return inner().Write(buffer, size);
  }
  bool Seek(uint64_t offset) override {
    return Pass(Operation::kOtherFileCall) && inner().Seek(offset);
  }
  bool Truncate() override { return Pass(Operation::kOtherFileCall) && inner().Truncate(); }
  bool Size(uint64_t* size) override {
    return Pass(Operation::kOtherFileCall) && inner().Size(size);
  }
  bool Stamp(uint32_t dosTime, uint32_t attributes) override {
    return Pass(Operation::kOtherFileCall) && inner().Stamp(dosTime, attributes);
  }
  bool Flush() override { return Pass(Operation::kOtherFileCall) && inner().Flush(); }
  // The fault's number shows only while the last gated call was the refused one. The next call
  // that passes clears failed_, and the inner file's own error shows again.
  zip::SystemError LastSystemError() const override {
    return failed_ ? zip::FromWin32Number(owner_.FaultError()) : ForwardingFile::LastSystemError();
  }

 private:
  // Counts the operation; false, with the fault's number to report, when it
  // is the one to fail.
  bool Pass(Operation operation) {
    failed_ = !owner_.Tick(operation);
    return !failed_;
  }

  FaultInjectingPlatform& owner_;
  bool failed_ = false;
};

}  // namespace

bool FaultInjectingPlatform::Tick(Operation operation) {
  // With FailAt(2, Operation::kWrite), the calls read, write, read, write leave count_ at 0, 1, 1,
  // 2, and only the second write fails.
  if (onlyKind_ && operation != counted_) return true;
  // Counting comes before comparing, so the first operation is number 1 and a failAt_ of 0 matches
  // none. Later operations move past failAt_ and succeed, so the fault is a single one.
  return ++count_ != failAt_;
}

std::unique_ptr<zip::File> FaultInjectingPlatform::OpenFile(const std::string& path,
                                                            zip::Access access,
                                                            zip::SystemError* systemError) {
  // Tick is skipped when opens don't count, so that they don't shift the numbers of the operations
  // after them.
  if ((countOpens_ || (onlyKind_ && counted_ == Operation::kOpen)) && !Tick(Operation::kOpen)) {
    if (systemError) *systemError = zip::FromWin32Number(faultError_);
    return nullptr;
  }
  std::unique_ptr<zip::File> file = inner().OpenFile(path, access, systemError);
  if (!file) return nullptr;
  return std::make_unique<FaultInjectingFile>(std::move(file), *this);
}

bool FaultInjectingPlatform::GetInfo(const std::string& path, zip::FileInfo* info) {
  return Tick(Operation::kPath) && inner().GetInfo(path, info);
}
bool FaultInjectingPlatform::CreateFolder(const std::string& path) {
  return Tick(Operation::kPath) && inner().CreateFolder(path);
}
bool FaultInjectingPlatform::RemoveFolder(const std::string& path) {
  return Tick(Operation::kPath) && inner().RemoveFolder(path);
}
bool FaultInjectingPlatform::RemoveFile(const std::string& path) {
  return Tick(Operation::kPath) && inner().RemoveFile(path);
}
bool FaultInjectingPlatform::ReplaceFile(const std::string& from, const std::string& to) {
  return Tick(Operation::kPath) && inner().ReplaceFile(from, to);
}
bool FaultInjectingPlatform::SetAttributes(const std::string& path, uint32_t attributes) {
  return Tick(Operation::kPath) && inner().SetAttributes(path, attributes);
}
bool FaultInjectingPlatform::SetModificationTime(const std::string& path, uint32_t dosTime) {
  return Tick(Operation::kPath) && inner().SetModificationTime(path, dosTime);
}

}  // namespace ziptest
