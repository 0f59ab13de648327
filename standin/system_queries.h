// The display and memory queries the plug-in makes, recorded and, where a
// test says so, answered by the stand-in host instead of the system.
#pragma once

#include <windows.h>

#include <vector>

namespace standin {

struct MemoryQuery {
  MEMORYSTATUSEX passed;    // as the plug-in prepared it
  MEMORYSTATUSEX answered;  // as it went back
};

struct DisplayModeQuery {
  bool namedDevice;  // a device name was passed
  DWORD modeNumber;
  DEVMODEA record;  // as the plug-in prepared it
};

class SystemQueries {
 public:
  // Patches the plug-in's imports of GlobalMemoryStatusEx, GetSystemMetrics
  // and EnumDisplaySettingsA. Until an answer is set, the system answers.
  static bool Install(HMODULE plugin);

  // The memory status reports these three figures; its other fields are
  // left as the plug-in passed them.
  static void AnswerMemory(DWORD memoryLoad, DWORDLONG totalPhys, DWORDLONG availPhys);
  static void AnswerMetric(int index, int value);
  static void AnswerDisplayMode(DWORD bitsPerPel, DWORD displayFrequency);
  static void FailDisplayMode();
  // Every query goes to the system again.
  static void UseRealSystem();

  // What the plug-in asked, in order.
  static const std::vector<MemoryQuery>& memoryQueries();
  static const std::vector<int>& metricQueries();
  static const std::vector<DisplayModeQuery>& displayModeQueries();
};

}  // namespace standin
