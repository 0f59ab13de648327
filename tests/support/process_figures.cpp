#include "tests/support/process_figures.h"

#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>

#include <cstdint>

namespace testing_support {
namespace {

// The handles this process holds, counted by asking for each possible
// handle value in turn, without a system-wide query: Wine's server has been
// seen to crash answering SystemHandleInformation while other processes
// come and go, which leaves every process waiting on it hung.
unsigned long HandlesByProbing() {
  constexpr uintptr_t kHighestProbed = 4 * 65536;
  unsigned long count = 0;
  for (uintptr_t value = 4; value <= kHighestProbed; value += 4) {
    DWORD flags = 0;
    if (GetHandleInformation(reinterpret_cast<HANDLE>(value), &flags)) ++count;
  }
  return count;
}

}  // namespace

std::string ProcessFigures::ToString() const {
  return std::to_string(handles) + " handles, " + std::to_string(privateBytes / 1024) +
         " KiB private";
}

ProcessFigures MeasureProcess() {
  ProcessFigures figures;
  DWORD handles = 0;
  if (GetProcessHandleCount(GetCurrentProcess(), &handles) && handles > 0)
    figures.handles = handles;
  else
    figures.handles = HandlesByProbing();
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof memory))
    figures.privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
  return figures;
}

}  // namespace testing_support
