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
  slot.result = slot.map ? slot.map->result() : MapResult::kOutOfMemory;
}

void FileMapTable::Destroy(uint32_t map) {
  FileMapSlot& slot = slots_[map];
  delete slot.map;
  slot.map = nullptr;
  slot.name[0] = '\0';
  // Done also on an empty slot: the number holds no map, as asked.
  slot.result = MapResult::kDone;
}

SharedMap* FileMapTable::AttachedMap(uint32_t map) {
  SharedMap* shared = slots_[map].map;
  if (!shared) {
    Note(map, MapResult::kNoMap);
    return nullptr;
  }
  if (!Note(map, shared->attached() ? MapResult::kDone : MapResult::kNotAttached)) return nullptr;
  return shared;
}

bool FileMapTable::Note(uint32_t map, MapResult result) {
  slots_[map].result = result;
  return result == MapResult::kDone;
}

bool CheckMapIndex(uint32_t map) {
  if (map < FileMapTable::kSize) return true;
  host::ReportRuntimeError(host::kErrorNumberOutOfRange);
  return false;
}

}  // namespace filemap
