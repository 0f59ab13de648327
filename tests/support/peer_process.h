// A second process on a file map: map-peer.exe from the stand-in host kit,
// started with its actions on the command line, its output (standard output
// and standard error together) collected, and its end awaited within a bound.
// A peer started while another runs inherits that one's output pipe too, so
// the first one's output ends only when both have.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

namespace testing_support {

class PeerProcess {
 public:
  // Starts "map-peer.exe NAME ACTION..." from the current folder.
  explicit PeerProcess(const std::vector<std::string>& arguments);
  // A peer still running then is ended.
  ~PeerProcess();
  PeerProcess(const PeerProcess&) = delete;
  PeerProcess& operator=(const PeerProcess&) = delete;

  bool started() const { return process_ != nullptr; }
  bool running() const { return process_ && WaitForSingleObject(process_, 0) == WAIT_TIMEOUT; }
  // Waits at most timeoutMs for the peer to end; false when it did not.
  bool Finish(DWORD timeoutMs = 15000);
  DWORD exitCode() const { return exitCode_; }
  const std::string& output() const { return output_; }

 private:
  void Drain();

  HANDLE process_ = nullptr;
  HANDLE outputRead_ = nullptr;
  DWORD exitCode_ = STILL_ACTIVE;
  std::string output_;
};

// Runs map-peer to its end and returns its output; a peer that does not
// start, does not end or ends with a failure status fails the test.
std::string RunPeer(const std::vector<std::string>& arguments);

}  // namespace testing_support
