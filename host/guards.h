// The checks every block and file map command runs before it touches its
// table. A check that fails has already reported its runtime error; the
// command then stops at once.
#pragma once

#include <cstdint>

namespace host {

bool CheckBlockIndex(int32_t block);  // 0..255, else error 7
bool CheckBlockOpen(int32_t block);   // the slot holds an archive, else error 11
bool CheckMapIndex(uint32_t map);     // 0..255 unsigned, else error 7

// CheckBlockIndex then CheckBlockOpen, the order every block command uses.
inline bool CheckBlockInUse(int32_t block) {
  return CheckBlockIndex(block) && CheckBlockOpen(block);
}

}  // namespace host
