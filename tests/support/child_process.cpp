#include "tests/support/child_process.h"

#include <algorithm>
#include <mutex>

namespace testing_support {

namespace {

// How often a wait looks at the output pipe, which cannot be waited on.
constexpr DWORD kPollMs = 5;
// How long an ended program's process may take to go.
constexpr DWORD kEndMs = 10000;

// Handles made inheritable for one child must not reach another one that a
// second thread starts meanwhile: the child's output would then end only
// with both.
std::mutex& StartLock() {
  static std::mutex lock;
  return lock;
}

}  // namespace

std::string BesideThisProgram(const std::string& file) {
  char self[MAX_PATH];
  const DWORD length = GetModuleFileNameA(nullptr, self, sizeof self);
  const std::string path(self, length < sizeof self ? length : 0);
  return path.substr(0, path.find_last_of('\\') + 1) + file;
}

ChildProcess::ChildProcess(const std::string& commandLine, Output output)
    : commandLine_(commandLine) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  const std::lock_guard<std::mutex> hold(StartLock());
  OwnedHandle nothing(CreateFileA("NUL", GENERIC_READ | GENERIC_WRITE,
                                  FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                                  0, nullptr));
  OwnedHandle outputWrite;
  if (output == Output::kCollected) {
    HANDLE read = nullptr;
    HANDLE write = nullptr;
    if (!CreatePipe(&read, &write, &inheritable, 1 << 16)) return;
    outputRead_.reset(read);
    outputWrite.reset(write);
    SetHandleInformation(read, HANDLE_FLAG_INHERIT, 0);
  }
  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = nothing.get();
  startup.hStdOutput = outputWrite ? outputWrite.get() : nothing.get();
  startup.hStdError = startup.hStdOutput;
  PROCESS_INFORMATION info = {};
  std::string line = commandLine;
  started_ = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                            &startup, &info) != FALSE;
  if (!started_) return;
  OwnedHandle thread(info.hThread);
  process_.reset(info.hProcess);
  // The write end stays with the child alone once this copy goes.
}

ChildProcess::~ChildProcess() {
  if (process_ && exitCode_ == STILL_ACTIVE) {
    TerminateProcess(process_.get(), 1);
    WaitForSingleObject(process_.get(), kEndMs);
  }
}

void ChildProcess::Collect() {
  if (!outputRead_) return;
  DWORD available = 0;
  while (PeekNamedPipe(outputRead_.get(), nullptr, 0, nullptr, &available, nullptr) &&
         available > 0) {
    char buffer[4096];
    DWORD got = 0;
    if (!::ReadFile(outputRead_.get(), buffer,
                    std::min<DWORD>(available, static_cast<DWORD>(sizeof buffer)), &got, nullptr) ||
        got == 0)
      return;
    output_.append(buffer, got);
  }
}

void ChildProcess::Ended() {
  GetExitCodeProcess(process_.get(), &exitCode_);
  // All it wrote is in the pipe now: what a program it started writes
  // later is not waited for.
  Collect();
}

int ChildProcess::WaitForAny(HANDLE other, DWORD timeoutMs) {
  if (!process_) return -1;
  if (exitCode_ != STILL_ACTIVE) {
    if (!other) return 0;
    return WaitForSingleObject(other, 0) == WAIT_OBJECT_0 ? 0 : 1;
  }
  HANDLE objects[2];
  DWORD count = 0;
  if (other) objects[count++] = other;
  objects[count++] = process_.get();
  const ULONGLONG deadline = GetTickCount64() + timeoutMs;
  for (;;) {
    Collect();
    const ULONGLONG now = GetTickCount64();
    const DWORD left = now < deadline ? static_cast<DWORD>(deadline - now) : 0;
    const DWORD slice = outputRead_ ? std::min(left, kPollMs) : left;
    const DWORD result = WaitForMultipleObjects(count, objects, FALSE, slice);
    if (result < WAIT_OBJECT_0 + count) {
      const int index = static_cast<int>(result - WAIT_OBJECT_0);
      if (objects[index] == process_.get()) Ended();
      return index;
    }
    if (result != WAIT_TIMEOUT || left == 0) return -1;
  }
}

bool ChildProcess::running() {
  return process_ && WaitForAny(nullptr, 0) == -1;
}

bool ChildProcess::Wait(DWORD timeoutMs) {
  return WaitForAny(nullptr, timeoutMs) == 0;
}

bool ChildProcess::WaitForEvent(HANDLE event, DWORD timeoutMs) {
  return WaitForAny(event, timeoutMs) == 0;
}

int ChildProcess::Finish(DWORD timeoutMs) {
  if (!process_) return -1;
  if (Wait(timeoutMs)) return static_cast<int>(exitCode_);
  TerminateProcess(process_.get(), 1);
  if (WaitForSingleObject(process_.get(), kEndMs) == WAIT_OBJECT_0) Ended();
  return -1;
}

}  // namespace testing_support
