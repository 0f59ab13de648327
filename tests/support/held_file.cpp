#include "tests/support/held_file.h"

#include <cstdio>

namespace testing_support {

namespace {
// How long the holder may take to start and open the file, and to let go.
constexpr DWORD kHolderDeadlineMs = 60000;
}  // namespace

HeldFile::HeldFile(const std::string& path, const std::string& mode) {
  static int counter = 0;
  char name[64];
  std::snprintf(name, sizeof name, "vantrel-holder-%lu-%d", GetCurrentProcessId(), ++counter);
  const std::string readyName = std::string(name) + "-ready";
  const std::string releaseName = std::string(name) + "-release";
  ready_.reset(CreateEventA(nullptr, TRUE, FALSE, readyName.c_str()));
  release_.reset(CreateEventA(nullptr, TRUE, FALSE, releaseName.c_str()));
  if (!ready_ || !release_) return;
  holder_ =
      std::make_unique<ChildProcess>("\"" + BesideThisProgram("file_holder.exe") + "\" " + mode +
                                     " \"" + path + "\" " + readyName + " " + releaseName);
  // The holder sets the ready event once it has the file open, and ends
  // without setting it when it cannot open it.
  holding_ = holder_->WaitForEvent(ready_.get(), kHolderDeadlineMs);
}

void HeldFile::Release() {
  if (release_) SetEvent(release_.get());
  if (holder_) holder_->Wait(kHolderDeadlineMs);
  holding_ = false;
}

HeldFile::~HeldFile() {
  Release();
}

}  // namespace testing_support
