// Runs the machine's own ZIP tools (unzip, 7z, bsdtar, python3) from a test
// process under Wine, to check that they read what the plug-in wrote and
// that the plug-in reads what they wrote.
#pragma once

#include <string>

namespace testing_support {

// The Unix path of a Windows path, as Wine maps it; empty when it cannot.
std::string UnixPath(const std::string& windowsPath);

// How long a shell command may run: an archive tool on a busy machine.
constexpr unsigned kShellDeadlineMs = 120000;

// Runs a shell command line with /bin/sh; returns its exit status and its
// standard output and error in *output. A command that cannot start or does
// not end within the deadline fails the test and gives -1. The tools the
// tests compare with (zip, unzip, 7z, bsdtar, python3) are installed by
// ./run: a missing one fails its test with status 127.
int RunShell(const std::string& command, std::string* output = nullptr);

// Single-quotes text for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace testing_support
