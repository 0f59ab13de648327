// Display and memory queries. (Being built: for now each returns 0.)

#include "host/exports.h"

extern "C" {
int32_t GetDisplayWidth() {
  return 0;
}
int32_t GetDisplayHeight() {
  return 0;
}
int32_t GetDisplayDepth() {
  return 0;
}
int32_t GetDisplayRefreshRate() {
  return 0;
}
int32_t GetInstalledMemory(int32_t) {
  return 0;
}
int32_t GetMemoryAvailable(int32_t) {
  return 0;
}
int32_t GetMemoryPercentUsed() {
  return 0;
}
int32_t GetMemoryPercentFree() {
  return 0;
}
}
