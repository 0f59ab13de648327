// Block entry commands. (Being built: for now each command does nothing.)

#include "host/exports.h"

extern "C" {
void AddFileToBlock(int32_t, HostText) {}
void RemoveFileFromBlock(int32_t, HostText) {}
void ExtractFileFromBlock(int32_t, HostText, HostText) {}
int32_t GetFileBlockDataExists(int32_t, HostText) {
  return 0;
}
}
