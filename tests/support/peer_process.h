// A second process on a file map: map-peer.exe from the stand-in host kit,
// started with its actions on the command line, its output (standard output
// and standard error together) collected, and its end awaited within a bound.
#pragma once

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace testing_support {

// How long a peer's actions may take, process start included, on a busy
// machine.
constexpr DWORD kPeerDeadlineMs = 60000;

// "map-peer.exe NAME ACTION..." from the current folder, each argument in
// double quotes as the C runtime splits a command line (the tests pass none
// that holds a quote).
std::string PeerCommandLine(const std::vector<std::string>& arguments);

class PeerProcess : public ChildProcess {
 public:
  explicit PeerProcess(const std::vector<std::string>& arguments)
      : ChildProcess(PeerCommandLine(arguments)) {}
};

// Runs map-peer to its end and returns its output; a peer that does not
// start, does not end or ends with a failure status fails the test.
std::string RunPeer(const std::vector<std::string>& arguments);

}  // namespace testing_support
