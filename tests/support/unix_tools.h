// Runs the machine's own ZIP tools (unzip, 7z, bsdtar, python3) from a test
// process under Wine, to check that they read what the plug-in wrote and
// that the plug-in reads what they wrote.
#pragma once

#include <string>

namespace testing_support {

// The Unix path of a Windows path, as Wine maps it; empty when it cannot.
std::string UnixPath(const std::string& windowsPath);

// Runs a shell command line with /bin/sh; returns its exit status (or -1
// when it could not run) and its standard output and error in *output.
int RunShell(const std::string& command, std::string* output = nullptr);

// True when a program of that name is on the Unix PATH.
bool HaveTool(const std::string& name);

// Single-quotes text for the shell.
std::string ShellQuote(const std::string& text);

}  // namespace testing_support
