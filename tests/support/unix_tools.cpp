#include "tests/support/unix_tools.h"

#include <windows.h>

#include <cstdio>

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
  // Wine cannot report a Unix program's exit status, so the shell writes it
  // to a file beside its output.
  static int counter = 0;
  char name[MAX_PATH];
  std::snprintf(name, sizeof name, "C:\\vantrel-tests\\shell-%lu-%d", GetCurrentProcessId(),
                ++counter);
  CreateDirectoryA("C:\\vantrel-tests", nullptr);
  const std::string outFile = std::string(name) + ".out";
  const std::string statusFile = std::string(name) + ".status";
  WriteFile(outFile, "");
  WriteFile(statusFile, "");
  const std::string script = "(" + command + ") >" + ShellQuote(UnixPath(outFile)) +
                             " 2>&1 </dev/null; echo $? >" + ShellQuote(UnixPath(statusFile));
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
  STARTUPINFOA startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                      &process)) {
    return -1;
  }
  WaitForSingleObject(process.hProcess, 120000);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  std::string status;
  // The status file is written last; give the shell a moment to finish it.
  for (int i = 0; i < 200 && (!ReadFile(statusFile, &status) || status.empty()); ++i) Sleep(10);
  if (output) ReadFile(outFile, output);
  DeleteFileA(outFile.c_str());
  DeleteFileA(statusFile.c_str());
  return status.empty() ? -1 : std::atoi(status.c_str());
}

bool HaveTool(const std::string& name) {
  return RunShell("command -v " + ShellQuote(name)) == 0;
}

}  // namespace testing_support
