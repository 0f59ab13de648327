// Block lifecycle commands. (Being built: for now each command does nothing.)

#include "blocks/block_table.h"
#include "host/exports.h"
#include "host/guards.h"

extern "C" {
void CreateFileBlock(int32_t, HostText) {}
void OpenFileBlock(HostText, int32_t) {}
void OpenFileBlockWithKey(HostText, int32_t, HostText) {}
void SaveFileBlock(int32_t) {}
void CloseFileBlock(int32_t) {}
void DeleteFileBlock(int32_t) {}
void SetFileBlockKey(int32_t, HostText) {}
void SetFileBlockCompression(int32_t, int32_t) {}
int32_t GetFileBlockExists(int32_t block) {
  if (!host::CheckBlockIndex(block)) return 0;
  return blocks::Slot(block).archive ? 1 : 0;
}
int32_t GetFileBlockSize(int32_t) {
  return 0;
}
int32_t GetFileBlockCount(int32_t block) {
  if (!host::CheckBlockInUse(block)) return 0;
  return 0;
}
int32_t GetFileBlockKey(int32_t) {
  return 0;
}
int32_t GetFileBlockCompression(int32_t) {
  return 0;
}
}
