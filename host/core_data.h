// The host's core data record: the library keeps only a pointer to it and
// touches the few fields below, at the byte offsets the host fixes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace host {

// cdecl: (address of a 32-bit slot holding a block address, size in bytes).
// Allocate: slot 0, size > 0. Release: slot holds the block, size 0.
using StringAllocFn = void (*)(uint32_t* slot, uint32_t size);

namespace offsets {
constexpr size_t kStringAlloc = 0;
constexpr size_t kImageModule = 64;
constexpr size_t kBitmapModule = 88;
constexpr size_t kObjectModule = 100;
constexpr size_t kSoundModule = 152;
constexpr size_t kChecklistFlags = 832;  // three flag bytes
constexpr size_t kChecklistQuantity = 836;
constexpr size_t kChecklistCapacity = 840;
constexpr size_t kChecklistEntries = 844;
}  // namespace offsets

// The record the host gave, or null before ReceiveCoreDataPtr.
uint8_t* CoreData();
void SetCoreData(void* record);

template <class T>
T ReadField(size_t offset) {
  T value;
  std::memcpy(&value, CoreData() + offset, sizeof value);
  return value;
}

template <class T>
void WriteField(size_t offset, T value) {
  std::memcpy(CoreData() + offset, &value, sizeof value);
}

// A module handle the host publishes (0 when that component is not loaded).
// Reads nothing when there is no record.
uint32_t ComponentModule(size_t offset);

// The host's allocator, through which every host-owned block comes and goes.
// Allocate returns 0 when the host gives no memory (or there is no record).
uint32_t AllocateHostBlock(uint32_t size);
void ReleaseHostBlock(uint32_t block);

}  // namespace host
