#include "zip/block_cache.h"

#include <cstdint>
#include <cstdlib>
#include <mutex>

namespace zip {
namespace {

// Each block starts with its size, padded to keep what follows aligned for
// any type.
struct alignas(alignof(std::max_align_t)) Header {
  size_t size;
};

// One pipeline holds up to eight large blocks at once (three chunk buffers,
// zlib's state and tables); room for two pipelines' worth.
constexpr size_t kKept = 16;
// Smaller blocks the heap keeps well by itself.
constexpr size_t kSmallest = 4096;

class Cache {
 public:
  ~Cache() {
    for (Header*& block : kept_) std::free(block);
  }
  Header* Take(size_t size) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Header*& block : kept_) {
      if (block && block->size == size) {
        Header* found = block;
        block = nullptr;
        return found;
      }
    }
    return nullptr;
  }
  // False when there is no room: the caller frees the block.
  bool Keep(Header* header) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (Header*& block : kept_) {
      if (!block) {
        block = header;
        return true;
      }
    }
    return false;
  }

 private:
  std::mutex mutex_;
  Header* kept_[kKept] = {};
};

Cache& TheCache() {
  static Cache cache;
  return cache;
}

}  // namespace

void* TakeBlock(size_t size) {
  if (size > SIZE_MAX - sizeof(Header)) return nullptr;
  Header* header = size >= kSmallest ? TheCache().Take(size) : nullptr;
  if (!header) {
    header = static_cast<Header*>(std::malloc(sizeof(Header) + size));
    if (!header) return nullptr;
    header->size = size;
  }
  return header + 1;
}

void ReturnBlock(void* block) {
  if (!block) return;
  Header* header = static_cast<Header*>(block) - 1;
  if (header->size < kSmallest || !TheCache().Keep(header)) std::free(header);
}

void* ZlibAllocate(void*, unsigned items, unsigned size) {
  if (size != 0 && items > SIZE_MAX / size) return nullptr;
  return TakeBlock(static_cast<size_t>(items) * size);
}

void ZlibFree(void*, void* block) {
  ReturnBlock(block);
}

}  // namespace zip
