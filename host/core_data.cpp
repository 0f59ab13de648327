/*
 * Keeps the one record pointer that field access goes through; while it is null, module lookups
 * and allocations yield 0 and releases do nothing.
 */
#include "host/core_data.h"

namespace host {
namespace {
uint8_t* g_record = nullptr;
}  // namespace

uint8_t* CoreData() {
  return g_record;
}

void SetCoreData(void* record) {
  g_record = static_cast<uint8_t*>(record);
}

uint32_t ComponentModule(size_t offset) {
  return g_record ? ReadField<uint32_t>(offset) : 0;
}

uint32_t AllocateHostBlock(uint32_t size) {
  // Size 0 must not reach the callback, which would take it as a release.
  if (!g_record || size == 0) return 0;
  const auto allocate = reinterpret_cast<StringAllocFn>(ReadField<uint32_t>(offsets::kStringAlloc));
  if (!allocate) return 0;
  // Stays 0 unless the callback stores an address, so 0 means failure.
  uint32_t slot = 0;
  allocate(&slot, size);
  return slot;
}

void ReleaseHostBlock(uint32_t block) {
  if (!g_record || block == 0) return;
  const auto allocate = reinterpret_cast<StringAllocFn>(ReadField<uint32_t>(offsets::kStringAlloc));
  if (!allocate) return;
  uint32_t slot = block;
  allocate(&slot, 0);
}

}  // namespace host
