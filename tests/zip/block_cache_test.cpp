// The cache of scratch blocks that every entry's pipeline takes its buffers
// and zlib state from: a block in use is never handed out again, whatever
// the mix of sizes and of blocks taken and given back.
#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <vector>

#include "zip/block_cache.h"

namespace {

struct Held {
  unsigned char* block;
  size_t size;
  unsigned char mark;
};

TEST(BlockCache, BlocksInUseAreNeverHandedOutTwice) {
  std::vector<Held> held;
  unsigned char mark = 0;
  const auto take = [&](size_t size) {
    auto* block = static_cast<unsigned char*>(zip::TakeBlock(size));
    ASSERT_NE(block, nullptr);
    ++mark;
    std::memset(block, mark, size);
    held.push_back({block, size, mark});
  };
  // More blocks of one size than the cache keeps, and others beside them.
  for (int i = 0; i < 24; ++i) take(i % 3 == 0 ? 65535 : 65536);
  for (size_t i = 0; i < held.size(); i += 2) zip::ReturnBlock(held[i].block);
  std::vector<Held> kept;
  for (size_t i = 1; i < held.size(); i += 2) kept.push_back(held[i]);
  held = kept;
  for (int i = 0; i < 24; ++i) take(i % 2 == 0 ? 65536 : 5000);

  std::set<unsigned char*> distinct;
  for (const Held& h : held) {
    EXPECT_TRUE(distinct.insert(h.block).second) << "handed out twice";
    for (size_t k = 0; k < h.size; k += 4099) ASSERT_EQ(h.block[k], h.mark) << "overwritten";
    ASSERT_EQ(h.block[h.size - 1], h.mark);
  }
  for (const Held& h : held) zip::ReturnBlock(h.block);
}

}  // namespace
