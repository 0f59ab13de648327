// A stand-in for the host's core data record: the fields the plug-in reads
// at the host's offsets, and an allocator that keeps a ledger of every block
// it hands out, so a test can tell leaks, double releases and releases of
// foreign addresses apart.
#pragma once

#include <windows.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace standin {

class HostRecord {
 public:
  static constexpr size_t kSize = 4096;

  // Only one record's allocator is active at a time: the newest one.
  HostRecord();
  ~HostRecord();
  HostRecord(const HostRecord&) = delete;
  HostRecord& operator=(const HostRecord&) = delete;

  void* data() { return bytes_; }

  template <class T>
  T Read(size_t offset) const {
    T value;
    std::memcpy(&value, bytes_ + offset, sizeof value);
    return value;
  }
  template <class T>
  void Write(size_t offset, T value) {
    std::memcpy(bytes_ + offset, &value, sizeof value);
  }
  void SetModule(size_t offset, HMODULE module) {
    Write<uint32_t>(offset, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(module)));
  }

  // Allocations from now on succeed `count` more times, then fail (the slot
  // is left at 0). A negative count: never fail.
  void FailAllocationsAfter(int count) { allocationsBeforeFailure_ = count; }

  // The ledger.
  size_t allocations() const { return allocations_; }
  size_t releases() const { return releases_; }
  size_t failedAllocations() const { return failedAllocations_; }
  size_t liveBlocks() const { return live_.size(); }
  bool IsLive(uint32_t block) const { return live_.count(block) != 0; }
  uint32_t SizeOf(uint32_t block) const;  // 0 when not live
  // Everything that broke the allocator's protocol, one line each.
  const std::vector<std::string>& problems() const { return problems_; }

  // A block the test allocates itself, as the host would (for example a
  // checklist array the host made).
  uint32_t AllocateAsHost(uint32_t size);

 private:
  static void Allocator(uint32_t* slot, uint32_t size);
  void Handle(uint32_t* slot, uint32_t size);

  alignas(8) uint8_t bytes_[kSize] = {};
  std::map<uint32_t, uint32_t> live_;  // block -> size
  std::set<uint32_t> released_;
  std::vector<std::string> problems_;
  size_t allocations_ = 0;
  size_t releases_ = 0;
  size_t failedAllocations_ = 0;
  int allocationsBeforeFailure_ = -1;
  HostRecord* previous_ = nullptr;

  static HostRecord* active_;
};

}  // namespace standin
