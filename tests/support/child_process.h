// Other processes that a test starts: one way to start them, to collect
// what they write and to wait for them, always up to a deadline.
#pragma once

#include <windows.h>

#include <string>

#include "platform/win32_handles.h"

namespace testing_support {

// The product's owner of a kernel handle, which closes it when it goes.
using win32::OwnedHandle;

// The full path of a program that sits beside this test program.
std::string BesideThisProgram(const std::string& file);

// A child process. Its standard input is the null device; its standard
// output and error go to one pipe that this side reads while it waits, or
// to the null device. A child still running when the object goes is ended.
class ChildProcess {
 public:
  enum class Output { kCollected, kDiscarded };

  explicit ChildProcess(const std::string& commandLine, Output output = Output::kCollected);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // The system started the program. Under Wine a Linux program starts
  // without a process handle: it can be started but not waited for.
  bool started() const { return started_; }
  bool waitable() const { return static_cast<bool>(process_); }
  const std::string& commandLine() const { return commandLine_; }

  // Still running (and its output collected so far).
  bool running();
  // Waits at most timeoutMs for the end, collecting the output meanwhile;
  // true when the program ended, and exitCode() then holds its status.
  bool Wait(DWORD timeoutMs);
  // Waits at most timeoutMs for the event, or for the program's end;
  // true when the event was set.
  bool WaitForEvent(HANDLE event, DWORD timeoutMs);
  // Wait, and a program still running then is ended. Its exit code, or -1
  // when it did not end in time or never started.
  int Finish(DWORD timeoutMs);
  DWORD exitCode() const { return exitCode_; }
  // What the program wrote so far; whole once it has ended.
  const std::string& output() const { return output_; }

 private:
  // One wait of at most timeoutMs on the objects (the process comes last),
  // reading the output as it comes; the index of the object that was set,
  // or -1 at the deadline.
  int WaitForAny(HANDLE other, DWORD timeoutMs);
  void Collect();
  void Ended();

  std::string commandLine_;
  bool started_ = false;
  OwnedHandle process_;
  OwnedHandle outputRead_;
  DWORD exitCode_ = STILL_ACTIVE;
  std::string output_;
};

}  // namespace testing_support
