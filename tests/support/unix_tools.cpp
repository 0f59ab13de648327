#include "tests/support/unix_tools.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "tests/support/child_process.h"
#include "tests/support/scratch.h"

namespace testing_support {

std::string UnixPath(const std::string& windowsPath) {
  using Convert = char* (*)(const WCHAR*);
  static const auto convert = reinterpret_cast<Convert>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
  if (!convert) return "";
  WCHAR wide[MAX_PATH * 2];
  if (!MultiByteToWideChar(CP_ACP, 0, windowsPath.c_str(), -1, wide, MAX_PATH * 2)) return "";
  char* unix = convert(wide);
  if (!unix) return "";
  std::string path = unix;
  HeapFree(GetProcessHeap(), 0, unix);
  return path;
}

std::string ShellQuote(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

int RunShell(const std::string& command, std::string* output) {
  // Wine gives no process handle for a Unix program, so there is nothing to
  // wait on: the shell leaves its exit status in a file, renamed into place
  // whole once the command has ended, and this side looks for that file.
  static int counter = 0;
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "C:\\vantrel-tests\\shell-%lu-%d", GetCurrentProcessId(),
                ++counter);
  CreateDirectoryA("C:\\vantrel-tests", nullptr);
  const std::string outFile = std::string(name) + ".out";
  const std::string statusFile = std::string(name) + ".status";
  DeleteFileA(outFile.c_str());
  DeleteFileA(statusFile.c_str());
  const std::string status = ShellQuote(UnixPath(statusFile));
  const std::string script = "(" + command + ") >" + ShellQuote(UnixPath(outFile)) +
                             " 2>&1 </dev/null; echo $? >" + status + ".new && mv " + status +
                             ".new " + status;
  // Quoted as one argument by the rules the command line is split by:
  // backslashes are doubled only where a quote follows them.
  std::string line = "/bin/sh -c \"";
  size_t backslashes = 0;
  for (char c : script) {
    if (c == '\\') {
      ++backslashes;
      continue;
    }
    line.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
    backslashes = 0;
    line += c;
  }
  line.append(2 * backslashes, '\\');
  line += "\"";
  const ChildProcess shell(line, ChildProcess::Output::kDiscarded);
  if (!shell.started()) {
    ADD_FAILURE() << "cannot start /bin/sh (error " << GetLastError() << ") for: " << command;
    return -1;
  }
  std::string text;
  const ULONGLONG deadline = GetTickCount64() + kShellDeadlineMs;
  while (!ReadFile(statusFile, &text) && GetTickCount64() < deadline) Sleep(10);
  if (output) ReadFile(outFile, output);
  DeleteFileA(outFile.c_str());
  DeleteFileA(statusFile.c_str());
  if (text.empty()) {
    ADD_FAILURE() << "the shell command did not end within " << kShellDeadlineMs / 1000
                  << " s: " << command;
    return -1;
  }
  return std::atoi(text.c_str());
}

}  // namespace testing_support
