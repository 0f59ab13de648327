// The 256 block numbers a program can use, each a slot that may own one
// block archive.
#pragma once

#include <cstdint>

namespace blocks {

class BlockArchive;

constexpr int32_t kBlockCount = 256;
constexpr int32_t kDefaultCompressionLevel = 9;

struct BlockSlot {
  // Owned; null when no block has this number. A raw pointer on purpose:
  // nothing is released when the library is unloaded.
  BlockArchive* archive = nullptr;
  char fileName[255] = {};  // as CREATE or OPEN received it (at most 254 characters)
  int32_t compressionLevel = kDefaultCompressionLevel;
};

// The slot of a block number that CheckBlockIndex has accepted.
BlockSlot& Slot(int32_t block);

}  // namespace blocks
