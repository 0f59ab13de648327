#include "tests/support/process_figures.h"

#include <windows.h>
// windows.h first: psapi.h needs its types.
#include <psapi.h>

#include <vector>

namespace testing_support {
namespace {

// One row of SystemHandleInformation (class 16).
struct HandleRow {
  ULONG processId;
  BYTE objectType;
  BYTE flags;
  USHORT handle;
  PVOID object;
  ACCESS_MASK access;
};

unsigned long HandlesFromSystemList() {
  using Query = LONG(WINAPI*)(ULONG, PVOID, ULONG, PULONG);
  static const auto query = reinterpret_cast<Query>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQuerySystemInformation")));
  if (!query) return 0;
  std::vector<char> buffer(1 << 20);
  ULONG length = 0;
  LONG status;
  constexpr LONG kInfoLengthMismatch = static_cast<LONG>(0xC0000004);
  while ((status = query(16, buffer.data(), static_cast<ULONG>(buffer.size()), &length)) ==
         kInfoLengthMismatch)
    buffer.resize(buffer.size() * 2);
  if (status != 0) return 0;
  const ULONG rows = *reinterpret_cast<const ULONG*>(buffer.data());
  const auto* row = reinterpret_cast<const HandleRow*>(buffer.data() + sizeof(ULONG_PTR));
  unsigned long count = 0;
  for (ULONG i = 0; i < rows; ++i)
    if (row[i].processId == GetCurrentProcessId()) ++count;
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
    figures.handles = HandlesFromSystemList();
  PROCESS_MEMORY_COUNTERS_EX memory{};
  memory.cb = sizeof memory;
  if (GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&memory),
                           sizeof memory))
    figures.privateBytes = memory.PrivateUsage ? memory.PrivateUsage : memory.PagefileUsage;
  return figures;
}

}  // namespace testing_support
