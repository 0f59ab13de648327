// The plug-in's block table and the checks every block command runs before
// it touches it. A check that fails has already reported its runtime error;
// the command then stops at once.
#pragma once

#include <cstdint>

#include "blocks/block_table.h"

namespace blocks {

// The table of the game's blocks, over the Win32 file system.
BlockTable& Blocks();

// When the host unloads the plug-in: each block still open has its unsaved
// changes rolled back and is left as last saved.
void RollBackOpenBlocks();

bool CheckBlockIndex(int32_t block);  // 0..255, else error 7
// The slot holds an archive, else error 11 and the result "no block".
bool CheckBlockOpen(int32_t block);

// CheckBlockIndex then CheckBlockOpen, the order every block command uses.
inline bool CheckBlockInUse(int32_t block) {
  return CheckBlockIndex(block) && CheckBlockOpen(block);
}

// For the commands that cannot fail once the guards pass.
inline void SetResultDone(int32_t block) {
  Blocks().SetResult(block, BlockResult::kDone, "");
}

}  // namespace blocks
