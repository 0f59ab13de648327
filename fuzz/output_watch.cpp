#include "fuzz/output_watch.h"

namespace fuzzing {
namespace {

class WatchedOutput : public zip::File {
 public:
  WatchedOutput(std::unique_ptr<zip::File> inner, OutputWatch& watch)
      : inner_(std::move(inner)), watch_(watch) {}

  bool Read(void* buffer, uint32_t size, uint32_t* got) override {
    return inner_->Read(buffer, size, got);
  }
  bool Write(const void* buffer, uint32_t size) override {
    written_ += size;
    watch_.Saw(written_);
    return inner_->Write(buffer, size);
  }
  bool Seek(uint64_t offset) override { return inner_->Seek(offset); }
  bool Truncate() override { return inner_->Truncate(); }
  bool Size(uint64_t* size) override { return inner_->Size(size); }

 private:
  std::unique_ptr<zip::File> inner_;
  OutputWatch& watch_;
  uint64_t written_ = 0;
};

}  // namespace

std::unique_ptr<zip::File> OutputWatch::OpenFile(const std::string& path, zip::Access access,
                                                 uint32_t* systemError) {
  std::unique_ptr<zip::File> file = inner_.OpenFile(path, access, systemError);
  if (!file || access != zip::Access::ExtractWrite) return file;
  return std::make_unique<WatchedOutput>(std::move(file), *this);
}

}  // namespace fuzzing
