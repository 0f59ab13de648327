// File map commands. (Being built: for now each command does nothing.)

#include "host/exports.h"

extern "C" {
void CreateFileMap(int32_t, HostText, uint32_t) {}
void OpenFileMap(int32_t, HostText) {}
void CloseFileMap(int32_t) {}
void DestroyFileMap(int32_t) {}
void SetFileMapDWORD(int32_t, uint32_t, uint32_t) {}
void SetFileMapString(int32_t, uint32_t, HostText) {}
void SetFileMapFloat(int32_t, uint32_t, float) {}
uint32_t GetFileMapDWORD(int32_t, uint32_t) {
  return 0;
}
HostResult GetFileMapString(HostText, int32_t, uint32_t) {
  return nullptr;
}
uint32_t GetFileMapFloat(int32_t, uint32_t) {
  return 0;
}
void SetEventAndWait(int32_t) {}
}
