// The file map commands: shared memory between the game and other
// processes, read and written as integers, floats and strings at byte
// offsets of a map's data area.
//
// An access that does not lie inside the map's view is cut off there, never
// made: an integer or float that does not fit whole is neither read (the
// result is 0) nor written; a string is read up to the view's end and
// written as far as it fits. A map that could not attach reads as zero and
// empty, and takes no writes. None of this is a runtime error: each command
// sets the number's result instead (GET FILE MAP RESULT), which says why it
// did nothing.

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "filemap/file_map_exports.h"
#include "filemap/file_map_table.h"
#include "filemap/shared_map.h"
#include "host/export_guard.h"
#include "host/host_string.h"

namespace filemap {
namespace {

constexpr uint32_t kStringField = 256;  // bytes a string read takes
constexpr uint32_t kStringClear = 255;  // zero bytes a string write lays first
constexpr DWORD kEventWaitMs = 5000;

// The bytes of a float argument, read where the caller put them. A plain
// copy may go through the x87 stack, which turns a signalling NaN quiet.
uint32_t PassedBits(const float& value) {
  const volatile unsigned char* bytes = reinterpret_cast<const volatile unsigned char*>(&value);
  return static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
         static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
}

// Each command below takes a number that CheckMapIndex accepted and sets
// its result.

SharedMap* Attached(int32_t map) {
  return FileMaps().AttachedMap(static_cast<uint32_t>(map));
}

void Note(int32_t map, MapResult result) {
  FileMaps().Note(static_cast<uint32_t>(map), result);
}

uint32_t ReadWord(int32_t map, uint32_t offset) {
  uint32_t word = 0;
  if (SharedMap* shared = Attached(map)) Note(map, shared->Read(&word, offset, sizeof word));
  return word;
}

void WriteWord(int32_t map, uint32_t offset, uint32_t word) {
  if (SharedMap* shared = Attached(map)) Note(map, shared->Write(&word, offset, sizeof word));
}

// The field's first 255 bytes cleared, then the characters without their
// zero: two separate holds of the mutex, so that a reader in between finds
// an empty string. Cut at the view's end; an offset at or past it writes
// nothing.
void WriteText(int32_t map, uint32_t offset, std::string_view text) {
  SharedMap* shared = Attached(map);
  if (!shared) return;
  static const char zeros[kStringClear] = {};
  const uint32_t room = shared->BytesFrom(offset);
  if (room == 0) return Note(map, MapResult::kOutsideMap);
  shared->Write(zeros, offset, std::min(kStringClear, room));
  Note(map, shared->Write(text.data(), offset,
                          static_cast<uint32_t>(std::min<size_t>(text.size(), room))));
}

// The characters before the field's first zero byte, at most 255 of them,
// read up to the view's end. On an empty slot no string comes back and the
// previous one is left alone; a map that did not attach reads as "".
HostResult ReadText(HostText previous, int32_t map, uint32_t offset) {
  if (!FileMaps().MapOf(static_cast<uint32_t>(map))) {
    Note(map, MapResult::kNoMap);
    return nullptr;
  }
  char field[kStringField] = {};
  if (SharedMap* shared = Attached(map)) {
    const uint32_t room = shared->BytesFrom(offset);
    Note(map, room == 0 ? MapResult::kOutsideMap
                        : shared->Read(field, offset, std::min(kStringField, room)));
  }
  return host::MakeHostString(previous, std::string_view(field, strnlen(field, kStringField - 1)));
}

// WAIT FOR FILE MAP EVENT.
void WaitForEvent(int32_t map) {
  if (SharedMap* shared = Attached(map)) Note(map, shared->ClearAndWait(kEventWaitMs));
}

// SET FILE MAP EVENT.
void SignalEvent(int32_t map) {
  if (SharedMap* shared = Attached(map)) Note(map, shared->Signal());
}

// FILE MAP EVENT: 1 when the event came; a map without one answers 0 at
// once, whatever the time-out.
int32_t TakeEvent(int32_t map, int32_t milliseconds) {
  SharedMap* shared = Attached(map);
  if (!shared) return 0;
  bool signalled = false;
  Note(map, shared->TakeSignal(milliseconds, &signalled));
  return signalled ? 1 : 0;
}

int32_t Created(int32_t map) {
  SharedMap* shared = Attached(map);
  return shared && shared->created() ? 1 : 0;
}

// The bytes the bounds check of every read and write allows from offset 0.
int32_t Size(int32_t map) {
  SharedMap* shared = Attached(map);
  return shared ? static_cast<int32_t>(std::min<uint32_t>(shared->BytesFrom(0), INT32_MAX)) : 0;
}

}  // namespace
}  // namespace filemap

extern "C" {

void CreateFileMap(int32_t map, HostText name, uint32_t dataSize) {
  host::RunCommand([&] {
    if (filemap::CheckMapIndex(map)) filemap::FileMaps().Attach(map, name, dataSize);
  });
}

// A name that nobody has created yet gets a mapping of the header alone.
void OpenFileMap(int32_t map, HostText name) {
  host::RunCommand([&] {
    if (filemap::CheckMapIndex(map)) filemap::FileMaps().Attach(map, name, 0);
  });
}

// The map stays attached; DESTROY FILE MAP lets go. The result says whether
// the number has an attached map.
void CloseFileMap(int32_t map) {
  host::RunCommand([&] {
    if (filemap::CheckMapIndex(map)) filemap::Attached(map);
  });
}

void DestroyFileMap(int32_t map) {
  host::RunCommand([&] {
    if (filemap::CheckMapIndex(map)) filemap::FileMaps().Destroy(map);
  });
}

void SetFileMapDWORD(int32_t map, uint32_t offset, uint32_t value) {
  host::RunCommand([&] {
    if (filemap::CheckMapIndex(map)) filemap::WriteWord(map, offset, value);
  });
}

// The float's four bytes go in as they came, never through a conversion.
void SetFileMapFloat(int32_t map, uint32_t offset, float value) {
  const uint32_t bits = filemap::PassedBits(value);
  host::RunCommand([&] {
    if (filemap::CheckMapIndex(map)) filemap::WriteWord(map, offset, bits);
  });
}

void SetFileMapString(int32_t map, uint32_t offset, HostText text) {
  host::RunCommand([&] {
    if (filemap::CheckMapIndex(map)) filemap::WriteText(map, offset, text ? text : "");
  });
}

uint32_t GetFileMapDWORD(int32_t map, uint32_t offset) {
  return host::RunFunction<uint32_t>([&]() -> uint32_t {
    return filemap::CheckMapIndex(map) ? filemap::ReadWord(map, offset) : 0;
  });
}

// The host takes the word as the float's bit pattern.
uint32_t GetFileMapFloat(int32_t map, uint32_t offset) {
  return host::RunFunction<uint32_t>([&]() -> uint32_t {
    return filemap::CheckMapIndex(map) ? filemap::ReadWord(map, offset) : 0;
  });
}

HostResult GetFileMapString(HostText previous, int32_t map, uint32_t offset) {
  return host::RunFunction<HostResult>([&]() -> HostResult {
    return filemap::CheckMapIndex(map) ? filemap::ReadText(previous, map, offset) : nullptr;
  });
}

void SetEventAndWait(int32_t map) {
  host::RunCommand([&] {
    if (filemap::CheckMapIndex(map)) filemap::WaitForEvent(map);
  });
}

void SetFileMapEvent(int32_t map) {
  host::RunCommand([&] {
    if (filemap::CheckMapIndex(map)) filemap::SignalEvent(map);
  });
}

int32_t FileMapEvent(int32_t map, int32_t milliseconds) {
  return host::RunFunction<int32_t>([&]() -> int32_t {
    return filemap::CheckMapIndex(map) ? filemap::TakeEvent(map, milliseconds) : 0;
  });
}

int32_t GetFileMapCreated(int32_t map) {
  return host::RunFunction<int32_t>(
      [&]() -> int32_t { return filemap::CheckMapIndex(map) ? filemap::Created(map) : 0; });
}

int32_t GetFileMapSize(int32_t map) {
  return host::RunFunction<int32_t>(
      [&]() -> int32_t { return filemap::CheckMapIndex(map) ? filemap::Size(map) : 0; });
}

// The two RESULT functions change no result and raise no error: a number
// outside 0 to 255 has no slot and answers as GET FILE BLOCK RESULT does.
int32_t GetFileMapResult(int32_t map) {
  return host::RunFunction<int32_t>([&] {
    const uint32_t number = static_cast<uint32_t>(map);
    if (number >= filemap::FileMapTable::kSize)
      return static_cast<int32_t>(filemap::MapResult::kBadNumber);
    return static_cast<int32_t>(filemap::FileMaps().slot(number).result);
  });
}

HostResult GetFileMapResultText(HostText previous, int32_t map) {
  return host::RunFunction<HostResult>([&] {
    const uint32_t number = static_cast<uint32_t>(map);
    if (number >= filemap::FileMapTable::kSize) {
      return host::MakeHostString(
          previous, filemap::MapResultLine(filemap::MapResult::kBadNumber, std::to_string(map)));
    }
    const filemap::FileMapSlot& slot = filemap::FileMaps().slot(number);
    return host::MakeHostString(previous, filemap::MapResultLine(slot.result, slot.name));
  });
}

}  // extern "C"
