/*
 * Hands out and takes back memory through one function whose address sits at offset 0 of the
 * record, and keeps a ledger of it. That function has no object argument, so it forwards to the
 * newest record through a static pointer. Calls that break the protocol add a line to the problems
 * and leave slot and ledger alone.
 */
#include "standin/host_record.h"

#include <cstdio>
#include <cstdlib>

namespace standin {

HostRecord* HostRecord::active_ = nullptr;

HostRecord::HostRecord() {
  previous_ = active_;
  active_ = this;
  Write<uint32_t>(0, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&HostRecord::Allocator)));
}

// Blocks still live are freed here. Records should end in reverse order of creation, as each keeps
// a pointer to the one before it.
HostRecord::~HostRecord() {
  for (const auto& block : live_) std::free(reinterpret_cast<void*>(block.first));
  if (active_ == this) active_ = previous_;
}

uint32_t HostRecord::SizeOf(uint32_t block) const {
  const auto found = live_.find(block);
  return found == live_.end() ? 0 : found->second;
}

// Goes through the same path as the plug-in's calls, so it is counted and can be made to fail,
// returning 0.
uint32_t HostRecord::AllocateAsHost(uint32_t size) {
  uint32_t slot = 0;
  Handle(&slot, size);
  return slot;
}

void HostRecord::Allocator(uint32_t* slot, uint32_t size) {
  if (active_) active_->Handle(slot, size);
}

void HostRecord::Handle(uint32_t* slot, uint32_t size) {
  char line[128];
  if (!slot) {
    problems_.push_back("allocator called with a null slot");
    return;
  }
  if (*slot != 0 && size != 0) {
    std::snprintf(line, sizeof line, "allocate into a slot holding 0x%08lx",
                  static_cast<unsigned long>(*slot));
    problems_.push_back(line);
    return;
  }
  if (*slot == 0 && size == 0) {
    problems_.push_back("allocator called with an empty slot and size 0");
    return;
  }
  if (size != 0) {
    // A count of 2 lets two allocations through, then stays at 0 so that later ones fail too; a
    // negative count passes both tests.
    if (allocationsBeforeFailure_ == 0) {
      ++failedAllocations_;
      return;
    }
    if (allocationsBeforeFailure_ > 0) --allocationsBeforeFailure_;
    void* block = std::malloc(size);
    if (!block) return;
    // Fill with a pattern so that a reader of uninitialised bytes shows.
    std::memset(block, 0xCD, size);
    const uint32_t address = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
    live_[address] = size;
    // malloc may reuse a released address, which is live again from here on.
    released_.erase(address);
    ++allocations_;
    *slot = address;
    return;
  }
  const uint32_t address = *slot;
  const auto found = live_.find(address);
  // Looking the address up first keeps unknown ones away from free.
  if (found == live_.end()) {
    std::snprintf(line, sizeof line, "%s release of 0x%08lx",
                  released_.count(address) ? "double" : "foreign",
                  static_cast<unsigned long>(address));
    problems_.push_back(line);
    return;
  }
  std::free(reinterpret_cast<void*>(address));
  live_.erase(found);
  released_.insert(address);
  ++releases_;
}

}  // namespace standin
