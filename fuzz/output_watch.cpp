/*
 * Wraps files opened for ExtractWrite so that their running byte totals reach the watch; files
 * opened with other access are returned unwrapped.
 */
#include "fuzz/output_watch.h"

namespace fuzzing {
namespace {

class WatchedOutput : public zip::ForwardingFile {
 public:
  WatchedOutput(std::unique_ptr<zip::File> inner, OutputWatch& watch)
      : ForwardingFile(std::move(inner)), watch_(watch) {}

  bool Write(const void* buffer, uint32_t size) override {
    // The total grows before the inner write, so bytes count even if that write fails: writes of
    // 10 and 5 report 10, then 15.
    written_ += size;
    watch_.Saw(written_);
    return inner().Write(buffer, size);
  }

 private:
  OutputWatch& watch_;
  uint64_t written_ = 0;
};

}  // namespace

std::unique_ptr<zip::File> OutputWatch::OpenFile(const std::string& path, zip::Access access,
                                                 zip::SystemError* systemError) {
  std::unique_ptr<zip::File> file = inner().OpenFile(path, access, systemError);
  if (!file || access != zip::Access::ExtractWrite) return file;
  return std::make_unique<WatchedOutput>(std::move(file), *this);
}

}  // namespace fuzzing
