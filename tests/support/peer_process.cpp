/*
 * Turns the arguments into one quoted command line, runs the peer on it and returns its output; a
 * failed start or a missed deadline is recorded as a test failure and gives an empty string.
 */
#include "tests/support/peer_process.h"

#include <gtest/gtest.h>

namespace testing_support {

std::string PeerCommandLine(const std::vector<std::string>& arguments) {
  std::string line = "map-peer.exe";
  for (const std::string& argument : arguments) line += " \"" + argument + "\"";
  return line;
}

std::string RunPeer(const std::vector<std::string>& arguments) {
  PeerProcess peer(arguments);
  if (!peer.started()) {
    ADD_FAILURE() << "cannot start " << peer.commandLine();
    return "";
  }
  if (!peer.Wait(kPeerDeadlineMs)) {
    ADD_FAILURE() << "the peer did not end within " << kPeerDeadlineMs
                  << " ms: " << peer.commandLine() << "\n"
                  << peer.output();
    return "";
  }
  // A non-zero status fails the test, yet the output is still returned.
  EXPECT_EQ(peer.exitCode(), 0u) << peer.commandLine() << "\n" << peer.output();
  return peer.output();
}

}  // namespace testing_support
