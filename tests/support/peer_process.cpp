#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

namespace testing_support {

namespace {
// Each argument in double quotes, as the C runtime splits a command line
// (the tests pass none that hold a quote).
std::string CommandLine(const std::vector<std::string>& arguments) {
  std::string line = "map-peer.exe";
  for (const std::string& argument : arguments) line += " \"" + argument + "\"";
  return line;
}
}  // namespace

PeerProcess::PeerProcess(const std::vector<std::string>& arguments) {
  SECURITY_ATTRIBUTES inheritable = {sizeof inheritable, nullptr, TRUE};
  HANDLE outputWrite = nullptr;
  if (!CreatePipe(&outputRead_, &outputWrite, &inheritable, 1 << 16)) return;
  SetHandleInformation(outputRead_, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOA startup = {};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdOutput = outputWrite;
  startup.hStdError = outputWrite;
  std::string line = CommandLine(arguments);
  PROCESS_INFORMATION info = {};
  if (CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup,
                     &info)) {
    CloseHandle(info.hThread);
    process_ = info.hProcess;
  }
  CloseHandle(outputWrite);  // the pipe ends when the peer's copy closes
}

PeerProcess::~PeerProcess() {
  if (process_) {
    if (exitCode_ == STILL_ACTIVE) TerminateProcess(process_, 1);
    CloseHandle(process_);
  }
  if (outputRead_) CloseHandle(outputRead_);
}

void PeerProcess::Drain() {
  char buffer[4096];
  DWORD got = 0;
  while (::ReadFile(outputRead_, buffer, sizeof buffer, &got, nullptr) && got > 0)
    output_.append(buffer, got);
}

bool PeerProcess::Finish(DWORD timeoutMs) {
  if (!process_) return false;
  if (WaitForSingleObject(process_, timeoutMs) != WAIT_OBJECT_0) return false;
  GetExitCodeProcess(process_, &exitCode_);
  Drain();
  return true;
}

std::string RunPeer(const std::vector<std::string>& arguments) {
  PeerProcess peer(arguments);
  if (!peer.started()) {
    ADD_FAILURE() << "cannot start " << CommandLine(arguments);
    return "";
  }
  if (!peer.Finish()) {
    ADD_FAILURE() << "the peer did not end: " << CommandLine(arguments);
    return "";
  }
  EXPECT_EQ(peer.exitCode(), 0u) << CommandLine(arguments) << "\n" << peer.output();
  return peer.output();
}

}  // namespace testing_support
