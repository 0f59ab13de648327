#include "tests/support/child_process.h"

namespace testing_support {

ChildProcess::ChildProcess(const std::string& commandLine) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE writeEnd = nullptr;
  if (!CreatePipe(&readEnd_, &writeEnd, &inheritable, 0)) return;
  SetHandleInformation(readEnd_, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = writeEnd;
  startup.hStdError = writeEnd;
  PROCESS_INFORMATION info = {};
  std::string line = commandLine;
  if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &info)) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
  }
  // Only the child holds the write end now, so the reader sees the end of
  // the output when the child ends.
  CloseHandle(writeEnd);
  reader_ = std::thread([this] {
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(readEnd_, buffer, sizeof buffer, &got, nullptr) && got > 0)
      output_.append(buffer, got);
  });
}

ChildProcess::~ChildProcess() {
  Finish(0);
  if (readEnd_) CloseHandle(readEnd_);
}

int ChildProcess::Finish(DWORD timeoutMs) {
  int code = -1;
  if (process_) {
    if (WaitForSingleObject(process_, timeoutMs) == WAIT_OBJECT_0) {
      DWORD exitCode = 0;
      GetExitCodeProcess(process_, &exitCode);
      code = static_cast<int>(exitCode);
    } else {
      TerminateProcess(process_, 1);
      WaitForSingleObject(process_, INFINITE);
    }
    CloseHandle(process_);
    process_ = nullptr;
  }
  if (reader_.joinable()) reader_.join();
  return code;
}

}  // namespace testing_support
