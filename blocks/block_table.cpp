#include "blocks/block_table.h"

namespace blocks {
namespace {
// Constant-initialised: every slot, 255 included, is empty at level 9 before
// any code of the library runs.
BlockSlot g_table[kBlockCount];
}  // namespace

BlockSlot& Slot(int32_t block) {
  return g_table[block];
}

}  // namespace blocks
