/*
 * Puts replacements for three system calls into the plug-in's import table, records what the
 * plug-in asks, and either forwards the query or gives a prepared answer. Install stores the
 * original functions, which the replacements need for forwarding. Answers and records are global
 * to the process, so they are shared by whatever modules are patched. Setting an answer affects
 * later queries and leaves the records alone.
 */
#include "standin/system_queries.h"

#include <map>

#include "standin/import_patch.h"

namespace standin {
namespace {

enum class DisplayAnswer { kSystem, kMode, kFailure };

bool g_answerMemory = false;
MEMORYSTATUSEX g_memory = {};
std::map<int, int> g_metrics;
DisplayAnswer g_displayAnswer = DisplayAnswer::kSystem;
DWORD g_bitsPerPel = 0;
DWORD g_displayFrequency = 0;

std::vector<MemoryQuery> g_memoryQueries;
std::vector<int> g_metricQueries;
std::vector<DisplayModeQuery> g_displayModeQueries;

decltype(&GlobalMemoryStatusEx) g_realMemoryStatus = nullptr;
decltype(&GetSystemMetrics) g_realMetrics = nullptr;
decltype(&EnumDisplaySettingsA) g_realDisplaySettings = nullptr;

BOOL WINAPI WatchedGlobalMemoryStatusEx(LPMEMORYSTATUSEX status) {
  // Copied before the answer overwrites the caller's record, so that both states can be compared
  // later.
  const MEMORYSTATUSEX passed = *status;
  BOOL ok = TRUE;
  if (g_answerMemory) {
    status->dwMemoryLoad = g_memory.dwMemoryLoad;
    status->ullTotalPhys = g_memory.ullTotalPhys;
    status->ullAvailPhys = g_memory.ullAvailPhys;
  } else {
    ok = g_realMemoryStatus(status);
  }
  g_memoryQueries.push_back({passed, *status});
  return ok;
}

int WINAPI WatchedGetSystemMetrics(int index) {
  g_metricQueries.push_back(index);
  const auto answer = g_metrics.find(index);
  // Presence in the map decides, not the value, so a prepared answer of 0 is still given.
  return answer != g_metrics.end() ? answer->second : g_realMetrics(index);
}

BOOL WINAPI WatchedEnumDisplaySettings(LPCSTR device, DWORD modeNumber, DEVMODEA* mode) {
  g_displayModeQueries.push_back({device != nullptr, modeNumber, *mode});
  switch (g_displayAnswer) {
    case DisplayAnswer::kSystem: return g_realDisplaySettings(device, modeNumber, mode);
    case DisplayAnswer::kFailure: return FALSE;
    case DisplayAnswer::kMode: break;
  }
  // The answer is the same for any device or mode number. The two flags are added to dmFields, and
  // the rest of the caller's record stays as it was.
  mode->dmBitsPerPel = g_bitsPerPel;
  mode->dmDisplayFrequency = g_displayFrequency;
  mode->dmFields |= DM_BITSPERPEL | DM_DISPLAYFREQUENCY;
  return TRUE;
}

// Returns false when PatchImport yields null, and then leaves the stored original alone.
template <class Function>
bool Patch(HMODULE plugin, const char* library, const char* name, Function replacement,
           Function* original) {
  void* previous = PatchImport(plugin, library, name, reinterpret_cast<void*>(replacement));
  // A second install finds its own replacement in the table: keep the first
  // original.
  if (previous && previous != reinterpret_cast<void*>(replacement))
    *original = reinterpret_cast<Function>(previous);
  return previous != nullptr;
}

}  // namespace

bool SystemQueries::Install(HMODULE plugin) {
  bool ok = Patch(plugin, "kernel32.dll", "GlobalMemoryStatusEx", &WatchedGlobalMemoryStatusEx,
                  &g_realMemoryStatus);
  // The patch stands before "&& ok" so that it is still attempted after an earlier one has failed.
  ok = Patch(plugin, "user32.dll", "GetSystemMetrics", &WatchedGetSystemMetrics, &g_realMetrics) &&
       ok;
  ok = Patch(plugin, "user32.dll", "EnumDisplaySettingsA", &WatchedEnumDisplaySettings,
             &g_realDisplaySettings) &&
       ok;
  return ok;
}

void SystemQueries::AnswerMemory(DWORD memoryLoad, DWORDLONG totalPhys, DWORDLONG availPhys) {
  g_answerMemory = true;
  g_memory.dwMemoryLoad = memoryLoad;
  g_memory.ullTotalPhys = totalPhys;
  g_memory.ullAvailPhys = availPhys;
}
void SystemQueries::AnswerMetric(int index, int value) {
  g_metrics[index] = value;
}
void SystemQueries::AnswerDisplayMode(DWORD bitsPerPel, DWORD displayFrequency) {
  g_displayAnswer = DisplayAnswer::kMode;
  g_bitsPerPel = bitsPerPel;
  g_displayFrequency = displayFrequency;
}
void SystemQueries::FailDisplayMode() {
  g_displayAnswer = DisplayAnswer::kFailure;
}
// Drops the prepared answers but keeps the recorded queries. The figures in g_memory and the
// display values remain too, unused until an answer is set again.
void SystemQueries::UseRealSystem() {
  g_answerMemory = false;
  g_metrics.clear();
  g_displayAnswer = DisplayAnswer::kSystem;
}

// The reference shows the live list, which grows with later queries. References to single elements
// may dangle after such growth, so copy an entry that must outlast another query.
const std::vector<MemoryQuery>& SystemQueries::memoryQueries() {
  return g_memoryQueries;
}
const std::vector<int>& SystemQueries::metricQueries() {
  return g_metricQueries;
}
const std::vector<DisplayModeQuery>& SystemQueries::displayModeQueries() {
  return g_displayModeQueries;
}

}  // namespace standin
