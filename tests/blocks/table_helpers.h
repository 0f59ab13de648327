// What the block core's tests ask of a table again and again: the names of
// a block's entries, its result as the result text reads, and an end that
// frees every number.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "blocks/block_result.h"
#include "blocks/block_table.h"

namespace blocktest {

// The block's entries' names, in directory order; none when it is saved.
inline std::vector<std::string> EntryNames(const blocks::BlockTable& table, int32_t block) {
  std::vector<std::string> names;
  for (size_t i = 0; i < table.EntryCount(block); ++i) names.push_back(table.EntryName(block, i));
  return names;
}

// The number's result and what it concerns, as one line.
inline std::string ResultLineOf(const blocks::BlockTable& table, int32_t block) {
  return blocks::ResultLine(table.Slot(block).result, table.Slot(block).resultSubject);
}

// Frees every number in use without saving. A table releases nothing when
// it ends (the plug-in leaves its blocks to the process's end), so a test's
// table calls this before it goes, or its archives would leak.
inline void FreeAll(blocks::BlockTable& table) {
  for (int32_t b = 0; b < blocks::kBlockCount; ++b) {
    if (table.InUse(b)) table.FreeWithoutSaving(b);
  }
}

}  // namespace blocktest
