// The file map commands: shared memory between the game and other
// processes, read and written as integers, floats and strings at byte
// offsets of a map's data area.
//
// An access that does not lie inside the map's view is cut off there, never
// made: an integer or float that does not fit whole is neither read (the
// result is 0) nor written; a string is read up to the view's end and
// written as far as it fits. A map that could not attach reads as zero and
// empty, and takes no writes. None of this is a runtime error.

#include <algorithm>
#include <cstring>
#include <string_view>

#include "filemap/file_map_exports.h"
#include "filemap/file_map_table.h"
#include "filemap/shared_map.h"
#include "host/export_guard.h"
#include "host/host_string.h"

namespace {

using filemap::FileMaps;
using filemap::SharedMap;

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

SharedMap* MapAt(int32_t map) {
  return FileMaps().MapOf(static_cast<uint32_t>(map));
}

uint32_t ReadWord(int32_t map, uint32_t offset) {
  uint32_t word = 0;
  if (SharedMap* shared = MapAt(map)) shared->Read(&word, offset, sizeof word);
  return word;
}

void WriteWord(int32_t map, uint32_t offset, uint32_t word) {
  if (SharedMap* shared = MapAt(map)) shared->Write(&word, offset, sizeof word);
}

// The field's first 255 bytes cleared, then the characters without their
// zero: two separate holds of the mutex, so that a reader in between finds
// an empty string.
void WriteText(SharedMap& shared, uint32_t offset, std::string_view text) {
  static const char zeros[kStringClear] = {};
  const uint32_t room = shared.BytesFrom(offset);
  shared.Write(zeros, offset, std::min(kStringClear, room));
  shared.Write(text.data(), offset, static_cast<uint32_t>(std::min<size_t>(text.size(), room)));
}

// The characters before the field's first zero byte, at most 255 of them.
HostResult ReadText(HostText previous, SharedMap& shared, uint32_t offset) {
  char field[kStringField] = {};
  shared.Read(field, offset, std::min(kStringField, shared.BytesFrom(offset)));
  return host::MakeHostString(previous, std::string_view(field, strnlen(field, kStringField - 1)));
}

}  // namespace

extern "C" {

void CreateFileMap(int32_t map, HostText name, uint32_t dataSize) {
  host::RunCommand([&] {
    if (!filemap::CheckMapIndex(map)) return;
    FileMaps().Attach(map, name, dataSize);
  });
}

// A name that nobody has created yet gets a mapping of the header alone.
void OpenFileMap(int32_t map, HostText name) {
  host::RunCommand([&] {
    if (!filemap::CheckMapIndex(map)) return;
    FileMaps().Attach(map, name, 0);
  });
}

// Only the number check: the map stays attached; DESTROY FILE MAP lets go.
void CloseFileMap(int32_t map) {
  host::RunCommand([&] { filemap::CheckMapIndex(map); });
}

void DestroyFileMap(int32_t map) {
  host::RunCommand([&] {
    if (!filemap::CheckMapIndex(map)) return;
    FileMaps().Destroy(map);
  });
}

void SetFileMapDWORD(int32_t map, uint32_t offset, uint32_t value) {
  host::RunCommand([&] {
    if (!filemap::CheckMapIndex(map)) return;
    WriteWord(map, offset, value);
  });
}

// The float's four bytes go in as they came, never through a conversion.
void SetFileMapFloat(int32_t map, uint32_t offset, float value) {
  const uint32_t bits = PassedBits(value);
  host::RunCommand([&] {
    if (!filemap::CheckMapIndex(map)) return;
    WriteWord(map, offset, bits);
  });
}

void SetFileMapString(int32_t map, uint32_t offset, HostText text) {
  host::RunCommand([&] {
    if (!filemap::CheckMapIndex(map)) return;
    if (SharedMap* shared = MapAt(map)) WriteText(*shared, offset, text ? text : "");
  });
}

uint32_t GetFileMapDWORD(int32_t map, uint32_t offset) {
  return host::RunFunction<uint32_t>([&]() -> uint32_t {
    if (!filemap::CheckMapIndex(map)) return 0;
    return ReadWord(map, offset);
  });
}

// The host takes the word as the float's bit pattern.
uint32_t GetFileMapFloat(int32_t map, uint32_t offset) {
  return host::RunFunction<uint32_t>([&]() -> uint32_t {
    if (!filemap::CheckMapIndex(map)) return 0;
    return ReadWord(map, offset);
  });
}

// On an empty slot no string comes back and the previous one is left alone.
HostResult GetFileMapString(HostText previous, int32_t map, uint32_t offset) {
  return host::RunFunction<HostResult>([&]() -> HostResult {
    if (!filemap::CheckMapIndex(map)) return nullptr;
    SharedMap* shared = MapAt(map);
    if (!shared) return nullptr;
    return ReadText(previous, *shared, offset);
  });
}

// WAIT FOR FILE MAP EVENT. Resetting first means only a signal given while
// the program waits ends the wait; the event stays set afterwards.
void SetEventAndWait(int32_t map) {
  host::RunCommand([&] {
    if (!filemap::CheckMapIndex(map)) return;
    SharedMap* shared = MapAt(map);
    if (!shared || !shared->event()) return;
    ResetEvent(shared->event());
    WaitForSingleObject(shared->event(), kEventWaitMs);
  });
}

// SET FILE MAP EVENT. The event stays set until a wait of FILE MAP EVENT
// (of any program on the map) takes it, or WAIT FOR FILE MAP EVENT resets it.
void SetFileMapEvent(int32_t map) {
  host::RunCommand([&] {
    if (!filemap::CheckMapIndex(map)) return;
    SharedMap* shared = MapAt(map);
    if (shared && shared->event()) SetEvent(shared->event());
  });
}

// FILE MAP EVENT. No reset before the wait, so a signal given earlier is
// seen at once; the reset after a wake makes one signal answer one wait (a
// second signal given between the wake and the reset merges with the first).
// A map without an event answers 0 at once, whatever the time-out.
int32_t FileMapEvent(int32_t map, int32_t milliseconds) {
  return host::RunFunction<int32_t>([&]() -> int32_t {
    if (!filemap::CheckMapIndex(map)) return 0;
    SharedMap* shared = MapAt(map);
    if (!shared || !shared->event()) return 0;
    const DWORD timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
    if (WaitForSingleObject(shared->event(), timeout) != WAIT_OBJECT_0) return 0;
    ResetEvent(shared->event());
    return 1;
  });
}

int32_t GetFileMapCreated(int32_t map) {
  return host::RunFunction<int32_t>([&]() -> int32_t {
    if (!filemap::CheckMapIndex(map)) return 0;
    SharedMap* shared = MapAt(map);
    return shared && shared->created() ? 1 : 0;
  });
}

// The bytes the bounds check of every read and write allows from offset 0.
int32_t GetFileMapSize(int32_t map) {
  return host::RunFunction<int32_t>([&]() -> int32_t {
    if (!filemap::CheckMapIndex(map)) return 0;
    SharedMap* shared = MapAt(map);
    return shared ? static_cast<int32_t>(std::min<uint32_t>(shared->BytesFrom(0), INT32_MAX)) : 0;
  });
}

}  // extern "C"
