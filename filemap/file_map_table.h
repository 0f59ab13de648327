// The 256 file map numbers a program can use, each a slot that may own one
// shared map.
#pragma once

#include <cstdint>

#include "filemap/map_result.h"

namespace filemap {

class SharedMap;

struct FileMapSlot {
  // Owned; null when the slot is empty. A raw pointer on purpose: nothing is
  // released when the library is unloaded, so the maps stay attached until
  // the process ends.
  SharedMap* map = nullptr;
  // The name of the slot's last CREATE or OPEN (at most 255 characters kept);
  // GET FILE MAP RESULT$ names it.
  char name[256] = {};
  // What the last command on the number came to.
  MapResult result = MapResult::kDone;
};

class FileMapTable {
 public:
  static constexpr uint32_t kSize = 256;

  // Each takes a map number that CheckMapIndex has accepted.

  // CREATE and OPEN: the slot's old map lets go of its objects before the
  // new one attaches, so a name that nobody else holds starts afresh. The new
  // map is kept whether it attached or not; the result says which, and why.
  void Attach(uint32_t map, const char* name, uint32_t dataSize);
  // DESTROY: the slot's map, if any, lets go; the name is emptied.
  void Destroy(uint32_t map);
  // The slot's map, attached or detached; null when the slot is empty.
  SharedMap* MapOf(uint32_t map) const { return slots_[map].map; }
  // The slot's map when it is attached, with the result kDone; else null,
  // with the result kNoMap (an empty slot) or kNotAttached.
  SharedMap* AttachedMap(uint32_t map);
  // Sets the number's result; returns whether it is kDone.
  bool Note(uint32_t map, MapResult result);
  const FileMapSlot& slot(uint32_t map) const { return slots_[map]; }

 private:
  FileMapSlot slots_[kSize];
};

// The process's table: constant-initialised, so every slot is empty before
// any code of the library runs.
FileMapTable& FileMaps();

// The check every file map command runs first: the number, compared
// unsigned, is 0 to 255, else runtime error 7 is reported and the command
// stops. Such a number has no slot, so no result is set.
bool CheckMapIndex(uint32_t map);

}  // namespace filemap
