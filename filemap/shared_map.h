// One named area of shared memory that several processes use at once: a
// file mapping backed by the paging file, the named mutex that guards every
// access to its data, and the named manual-reset event through which another
// process wakes a program that waits.
//
// The object names and the memory's layout are a format that other programs
// keep to as well:
//   mapping N, mutex "MUTEX_" + N, event "EVENT_" + N; a name that starts
//   with the system's namespace "Local\" or "Global\" (in any letter case,
//   spelt so in all three names) keeps its objects in that namespace: for
//   "Local\GameLink" the mutex "Local\MUTEX_GameLink" and the event
//   "Local\EVENT_GameLink";
//   bytes 0..7 of the mapping a reserved header, the data area from byte 8;
//   whoever touches the data area holds the mutex while doing so.
#pragma once

#include <windows.h>

#include <cstdint>

#include "filemap/map_result.h"
#include "platform/win32_handles.h"

namespace filemap {

class SharedMap {
 public:
  // Each object name is a 6-character prefix, the map name and a zero in an
  // 80-byte buffer; the mapping's size, data size + 8, is a 32-bit count.
  static constexpr uint32_t kMaxNameLength = 73;
  static constexpr uint32_t kHeaderSize = 8;
  static constexpr uint32_t kMaxDataSize = 0xFFFFFFFFu - kHeaderSize;

  // Attaches to the map of that name: opens each object, or creates it when
  // no process has it yet. A step that fails releases what came before and
  // leaves the map detached, with result() saying why. A longer name or a
  // larger data size than the limits above leaves it detached without a try.
  SharedMap(const char* name, uint32_t dataSize, BOOL inherit);
  ~SharedMap();
  SharedMap(const SharedMap&) = delete;
  SharedMap& operator=(const SharedMap&) = delete;

  bool attached() const { return data_ != nullptr; }
  // kDone when attached, else the reason the attach failed.
  MapResult result() const { return attached() ? MapResult::kDone : failure_; }

  // True when this map's attach made the mapping, false when it found one
  // that another map (of this process or another) had made; false on a
  // detached map.
  bool created() const { return data_ != nullptr && created_; }

  // Bytes of the data area that the view holds from offset to its end: 0 at
  // or past the end and on a detached map. The view is counted in the whole
  // pages the system maps, which may be more than the creator asked for.
  uint32_t BytesFrom(uint32_t offset) const;

  // One copy between a caller's buffer and data area + offset, holding the
  // mutex for it. A range that does not lie whole inside the view
  // (kOutsideMap), or a detached map (kNotAttached), copies nothing.
  MapResult Read(void* destination, uint32_t offset, uint32_t length);
  MapResult Write(const void* source, uint32_t offset, uint32_t length);

  // The event, on an attached map (a detached one has none: each does
  // nothing and gives kNotAttached).
  // Clears it, then waits for another program to set it, at most that
  // long: a signal given before the wait is not seen, and the event stays
  // set afterwards.
  MapResult ClearAndWait(DWORD milliseconds);
  // Sets it; it stays set until a TakeSignal takes it or ClearAndWait
  // clears it.
  MapResult Signal();
  // Waits at most that long (a negative time without end) for it, a signal
  // given earlier included; *signalled tells whether it came, and it is
  // then cleared, so that one signal answers one wait.
  MapResult TakeSignal(int32_t milliseconds, bool* signalled);

 private:
  void Attach(uint32_t dataSize);
  // Records why a step of the attach failed, from the system's code, and
  // releases what came before.
  void Fail(DWORD systemError, bool view);
  void Detach();
  bool Fits(uint32_t offset, uint32_t length) const;

  win32::OwnedHandle event_;
  win32::OwnedHandle mapping_;
  win32::OwnedHandle mutex_;
  uint8_t* data_ = nullptr;  // view base + 8
  win32::MappedView view_;
  char mappingName_[80] = {};
  char mutexName_[80] = {};
  char eventName_[80] = {};
  BOOL inherit_ = FALSE;   // for opening an existing mapping or mutex
  bool created_ = false;   // the attach made the mapping
  uint32_t viewSize_ = 0;  // bytes from the view base, as the system reports them
  MapResult failure_ = MapResult::kNotAttached;
};

}  // namespace filemap
