// Large scratch blocks kept for the next entry. Every entry's pipeline needs
// the same few blocks (chunk buffers, zlib's window and tables, a few
// hundred kilobytes in all); freeing them after each entry lets the heap
// hand the pages back to the system, and the next entry then faults them in
// and clears them again, which for a small entry costs more than its data.
// A handful of freed blocks are kept here instead, by exact size.
#pragma once

#include <cstddef>

namespace zip {

// At least `size` bytes, uninitialised; null when memory runs out.
void* TakeBlock(size_t size);
// Gives back a block from TakeBlock (null is ignored).
void ReturnBlock(void* block);

// zlib's allocator interface over the two above.
void* ZlibAllocate(void* opaque, unsigned items, unsigned size);
void ZlibFree(void* opaque, void* block);

}  // namespace zip
