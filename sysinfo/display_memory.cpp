// GET DISPLAY WIDTH / HEIGHT / DEPTH / REFRESH RATE and the memory figures:
// one system query each, no state kept.

#include <windows.h>

#include <cstring>

#include "host/export_guard.h"
#include "sysinfo/memory_units.h"
#include "sysinfo/system_exports.h"

namespace sysinfo {
namespace {

// The record sizes the queries announce, whatever the headers define.
constexpr WORD kDisplayModeSize = 156;
constexpr DWORD kMemoryStatusSize = 64;
static_assert(sizeof(DEVMODEA) == kDisplayModeSize, "the mode record without driver data");
static_assert(sizeof(MEMORYSTATUSEX) == kMemoryStatusSize, "the extended memory status record");

// The current mode of the display device, or false when the system gives
// none.
bool QueryCurrentDisplayMode(DEVMODEA* mode) {
  std::memset(mode, 0, sizeof *mode);
  mode->dmSize = kDisplayModeSize;
  mode->dmDriverExtra = 0;  // no room for driver data behind the record
  return EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, mode) != FALSE;
}

int32_t CurrentBitsPerPixel() {
  DEVMODEA mode;
  return QueryCurrentDisplayMode(&mode) ? static_cast<int32_t>(mode.dmBitsPerPel) : -1;
}

int32_t CurrentRefreshRate() {
  DEVMODEA mode;
  return QueryCurrentDisplayMode(&mode) ? static_cast<int32_t>(mode.dmDisplayFrequency) : -1;
}

// The extended status, whose counts are 64 bits wide: the 32-bit record of
// the older call stops at 2 GB for a 32-bit process (4 GB at best), far
// below what machines have. Should the call fail, the record stays zero and
// the figures are 0.
MEMORYSTATUSEX QueryMemoryStatus() {
  MEMORYSTATUSEX status;
  std::memset(&status, 0, sizeof status);
  status.dwLength = kMemoryStatusSize;
  if (!GlobalMemoryStatusEx(&status)) {
    std::memset(&status, 0, sizeof status);
  }
  return status;
}

// The status is asked for before the unit code is looked at, also for a
// code that gives 0.
int32_t TotalPhysical(int32_t unit) {
  const MEMORYSTATUSEX status = QueryMemoryStatus();
  return MemoryInUnit(status.ullTotalPhys, unit);
}

int32_t AvailablePhysical(int32_t unit) {
  const MEMORYSTATUSEX status = QueryMemoryStatus();
  return MemoryInUnit(status.ullAvailPhys, unit);
}

int32_t MemoryLoad() {
  return static_cast<int32_t>(QueryMemoryStatus().dwMemoryLoad);
}

}  // namespace
}  // namespace sysinfo

extern "C" {

int32_t GetDisplayWidth() {
  return host::RunFunction<int32_t>([] { return GetSystemMetrics(SM_CXSCREEN); });
}

int32_t GetDisplayHeight() {
  return host::RunFunction<int32_t>([] { return GetSystemMetrics(SM_CYSCREEN); });
}

int32_t GetDisplayDepth() {
  return host::RunFunction<int32_t>(sysinfo::CurrentBitsPerPixel);
}

int32_t GetDisplayRefreshRate() {
  return host::RunFunction<int32_t>(sysinfo::CurrentRefreshRate);
}

int32_t GetInstalledMemory(int32_t unit) {
  return host::RunFunction<int32_t>([unit] { return sysinfo::TotalPhysical(unit); });
}

int32_t GetMemoryAvailable(int32_t unit) {
  return host::RunFunction<int32_t>([unit] { return sysinfo::AvailablePhysical(unit); });
}

int32_t GetMemoryPercentUsed() {
  return host::RunFunction<int32_t>(sysinfo::MemoryLoad);
}

int32_t GetMemoryPercentFree() {
  return host::RunFunction<int32_t>([] { return 100 - sysinfo::MemoryLoad(); });
}

}  // extern "C"
