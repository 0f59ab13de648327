/*
 * Turns a bad block or map number into a runtime error and a false result.
 */
#include "host/guards.h"

#include "blocks/block_table.h"
#include "host/runtime_error.h"

namespace host {

bool CheckBlockIndex(int32_t block) {
  if (block >= 0 && block < blocks::kBlockCount) return true;
  ReportRuntimeError(7);
  return false;
}

bool CheckBlockOpen(int32_t block) {
  if (blocks::Slot(block).archive) return true;
  ReportRuntimeError(11);
  return false;
}

bool CheckMapIndex(uint32_t map) {
  // A negative number arrives here as a huge one: -1 becomes 4294967295 and fails.
  if (map <= 255) return true;
  ReportRuntimeError(7);
  return false;
}

}  // namespace host
