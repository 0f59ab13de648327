#include "fault_injecting_platform.h"

namespace ziptest {
namespace {

class FaultInjectingFile : public zip::ForwardingFile {
 public:
  FaultInjectingFile(std::unique_ptr<zip::File> inner, FaultInjectingPlatform& owner)
      : ForwardingFile(std::move(inner)), owner_(owner) {}

  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    *got = 0;
    return owner_.Tick() && inner().Read(buffer, size, got);
  }
  bool Write(const void* buffer, uint32_t size) override {
    // A failing write may still have put part of the data down.
    if (!owner_.Tick()) {
      if (size > 1) inner().Write(buffer, size / 2);
      return false;
    }
    return inner().Write(buffer, size);
  }
  bool Seek(uint64_t offset) override { return owner_.Tick() && inner().Seek(offset); }
  bool Truncate() override { return owner_.Tick() && inner().Truncate(); }
  bool Size(uint64_t* size) override { return owner_.Tick() && inner().Size(size); }
  bool Stamp(uint32_t dosTime, uint32_t attributes) override {
    return owner_.Tick() && inner().Stamp(dosTime, attributes);
  }
  bool Flush() override { return owner_.Tick() && inner().Flush(); }

 private:
  FaultInjectingPlatform& owner_;
};

}  // namespace

std::unique_ptr<zip::File> FaultInjectingPlatform::OpenFile(const std::string& path,
                                                            zip::Access access,
                                                            uint32_t* systemError) {
  if (countOpens_ && !Tick()) {
    if (systemError) *systemError = 4;  // ERROR_TOO_MANY_OPEN_FILES
    return nullptr;
  }
  std::unique_ptr<zip::File> file = inner().OpenFile(path, access, systemError);
  if (!file) return nullptr;
  return std::make_unique<FaultInjectingFile>(std::move(file), *this);
}

}  // namespace ziptest
