#include "filemap/file_map_table.h"

#include <cstring>
#include <new>

#include "filemap/shared_map.h"
#include "host/runtime_error.h"

namespace filemap {
namespace {
FileMapTable g_table;
}  // namespace

FileMapTable& FileMaps() {
  return g_table;
}

void FileMapTable::Attach(uint32_t map, const char* name, uint32_t dataSize) {
  if (!name) name = "";
  FileMapSlot& slot = slots_[map];
  delete slot.map;
  slot.map = nullptr;
  slot.map = new (std::nothrow) SharedMap(name, dataSize, FALSE);
  // A longer name than the buffer holds is cut, never written past it.
  const size_t kept = strnlen(name, sizeof slot.name - 1);
  std::memcpy(slot.name, name, kept);
  slot.name[kept] = '\0';
}

void FileMapTable::Destroy(uint32_t map) {
  FileMapSlot& slot = slots_[map];
  delete slot.map;
  slot.map = nullptr;
  slot.name[0] = '\0';
}

bool CheckMapIndex(uint32_t map) {
  if (map < FileMapTable::kSize) return true;
  host::ReportRuntimeError(host::kErrorNumberOutOfRange);
  return false;
}

}  // namespace filemap
