/*
 * Holds the one block table and the guards in front of it, which report a runtime error and return
 * false on failure.
 */
#include "blockcommands/block_guards.h"

#include "host/runtime_error.h"
#include "platform/win32_platform.h"

namespace blocks {

BlockTable& Blocks() {
  // Declared before the table, so it is built first and destroyed last.
  static zip::Win32Platform platform;
  static BlockTable table(platform);
  return table;
}

void RollBackOpenBlocks() {
  Blocks().RollBackAll();
}

bool CheckBlockIndex(int32_t block) {
  if (BlockTable::ValidNumber(block)) return true;
  host::ReportRuntimeError(host::kErrorNumberOutOfRange);
  return false;
}

bool CheckBlockOpen(int32_t block) {
  if (Blocks().InUse(block)) return true;
  Blocks().SetResult(block, BlockResult::kNoBlock, "");
  host::ReportRuntimeError(host::kErrorBlockNotInUse);
  return false;
}

}  // namespace blocks
