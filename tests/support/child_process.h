// A program the test starts and waits for, its standard output and error
// gathered in one text.
#pragma once

#include <windows.h>

#include <string>
#include <thread>

namespace testing_support {

class ChildProcess {
 public:
  // Starts the command line; started() tells whether it could.
  explicit ChildProcess(const std::string& commandLine);
  // Ends the program if it still runs.
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool started() const { return process_ != nullptr; }
  // Waits for the program to end and returns its exit code; -1 when it did
  // not end in time (it is then ended) or never started.
  int Finish(DWORD timeoutMs);
  // What the program wrote; complete once Finish has returned.
  const std::string& output() const { return output_; }

 private:
  HANDLE process_ = nullptr;
  HANDLE readEnd_ = nullptr;
  std::thread reader_;
  std::string output_;
};

}  // namespace testing_support
