#include "filemap/shared_map.h"

#include <cctype>
#include <cstring>

namespace filemap {
namespace {

// The access rights and protection the map's format fixes.
constexpr DWORD kMappingAccess = 0xF001F;
constexpr DWORD kMutexAccess = 0x1F0001;
constexpr DWORD kEventAccess = 0x1F0003;
constexpr DWORD kProtection = 0x18000004;
static_assert(kMappingAccess == FILE_MAP_ALL_ACCESS, "FILE_MAP_ALL_ACCESS");
static_assert(kMutexAccess == MUTEX_ALL_ACCESS, "MUTEX_ALL_ACCESS");
static_assert(kEventAccess == EVENT_ALL_ACCESS, "EVENT_ALL_ACCESS");
static_assert(kProtection == (PAGE_READWRITE | SEC_COMMIT | SEC_NOCACHE), "protection");

bool ReadableAndWritable(const MEMORY_BASIC_INFORMATION& region) {
  if (region.State != MEM_COMMIT || (region.Protect & (PAGE_GUARD | PAGE_NOACCESS))) return false;
  switch (region.Protect & 0xFF) {
    case PAGE_READWRITE:
    case PAGE_WRITECOPY:
    case PAGE_EXECUTE_READWRITE:
    case PAGE_EXECUTE_WRITECOPY: return true;
    default: return false;
  }
}

// The bytes from the view's base that can be read and written: the view's
// consecutive usable regions, in whole pages. A mapping that another
// process created may be larger than this process asked for, or smaller.
uint32_t UsableViewBytes(void* base) {
  uint64_t total = 0;
  const auto* cursor = static_cast<const uint8_t*>(base);
  MEMORY_BASIC_INFORMATION region;
  while (VirtualQuery(cursor, &region, sizeof region) == sizeof region &&
         region.AllocationBase == base && ReadableAndWritable(region)) {
    total += region.RegionSize;
    cursor += region.RegionSize;
  }
  return total > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
}

// Holds a map's mutex for one copy. A mutex that its owner abandoned by
// ending is handed to the next waiter, who then holds it like any other.
class MutexHold {
 public:
  explicit MutexHold(HANDLE mutex) : mutex_(mutex) {
    const DWORD result = WaitForSingleObject(mutex_, INFINITE);
    held_ = result == WAIT_OBJECT_0 || result == WAIT_ABANDONED;
  }
  ~MutexHold() {
    if (held_) ReleaseMutex(mutex_);
  }
  MutexHold(const MutexHold&) = delete;
  MutexHold& operator=(const MutexHold&) = delete;
  bool held() const { return held_; }

 private:
  HANDLE mutex_;
  bool held_ = false;
};

// The system namespace a name starts with, "Local\" or "Global\" in any
// letter case, spelt as the system knows it; null when it starts with none.
// The system takes a namespace only at the start of an object's name, so a
// prefix put before it would make a name it refuses; and it knows the
// namespaces in that spelling only (Wine refuses "LOCAL\"), so that is the
// one all three objects get.
const char* NamespaceOf(const char* name) {
  for (const char* space : {"Local\\", "Global\\"}) {
    size_t i = 0;
    while (space[i] != '\0' && name[i] != '\0' &&
           std::tolower(static_cast<unsigned char>(name[i])) ==
               std::tolower(static_cast<unsigned char>(space[i])))
      ++i;
    if (space[i] == '\0') return space;
  }
  return nullptr;
}

// The reason a failed system call of an attach comes to. A view that the
// system has no room for is a map too large for this program's memory.
MapResult ResultOfAttach(DWORD systemError, bool view) {
  switch (systemError) {
    case ERROR_INVALID_NAME:
    case ERROR_PATH_NOT_FOUND:
    case ERROR_BAD_PATHNAME:
    case ERROR_FILENAME_EXCED_RANGE:
    case ERROR_INVALID_HANDLE:  // the name belongs to another kind of object
      return MapResult::kNameRefused;
    case ERROR_ACCESS_DENIED:
    case ERROR_PRIVILEGE_NOT_HELD: return MapResult::kAccessDenied;
    case ERROR_NOT_ENOUGH_MEMORY:
    case ERROR_OUTOFMEMORY:
    case ERROR_COMMITMENT_LIMIT:
    case ERROR_NO_SYSTEM_RESOURCES:
    case ERROR_DISK_FULL:  // the paging file
      return view ? MapResult::kTooLarge : MapResult::kOutOfMemory;
    case ERROR_INVALID_PARAMETER: return view ? MapResult::kTooLarge : MapResult::kRefused;
    default: return MapResult::kRefused;
  }
}

}  // namespace

SharedMap::SharedMap(const char* name, uint32_t dataSize, BOOL inherit) : inherit_(inherit) {
  if (!name) name = "";
  // Either limit passed would overrun a name buffer or wrap the mapping's
  // size; the map stays detached instead. A namespace and its prefix make a
  // name no longer than the prefix and the name.
  if (std::strlen(name) > kMaxNameLength) {
    failure_ = MapResult::kNameRefused;
    return;
  }
  if (dataSize > kMaxDataSize) {
    failure_ = MapResult::kTooLarge;
    return;
  }
  const char* space = NamespaceOf(name);
  const char* rest = space ? name + std::strlen(space) : name;
  if (!space) space = "";
  wsprintfA(mappingName_, "%s%s", space, rest);
  wsprintfA(mutexName_, "%sMUTEX_%s", space, rest);
  wsprintfA(eventName_, "%sEVENT_%s", space, rest);
  Attach(dataSize);
}

void SharedMap::Fail(DWORD systemError, bool view) {
  failure_ = ResultOfAttach(systemError, view);
  Detach();
}

void SharedMap::Attach(uint32_t dataSize) {
  // Open first, create only when nobody has it: the first process to use a
  // name creates its objects and every later one shares them.
  // A mapping that another process made between the open and the create is
  // handed back by the create with ERROR_ALREADY_EXISTS: found, not made.
  mapping_.reset(OpenFileMappingA(kMappingAccess, inherit_, mappingName_));
  if (!mapping_) {
    HANDLE made = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, kProtection, 0,
                                     dataSize + kHeaderSize, mappingName_);
    const DWORD error = GetLastError();
    created_ = made != nullptr && error != ERROR_ALREADY_EXISTS;
    mapping_.reset(made);
    if (!mapping_) return Fail(error, false);
  }

  view_.reset(MapViewOfFile(mapping_.get(), kMappingAccess, 0, 0, 0));
  if (!view_) return Fail(GetLastError(), true);
  data_ = static_cast<uint8_t*>(view_.get()) + kHeaderSize;
  viewSize_ = UsableViewBytes(view_.get());

  mutex_.reset(OpenMutexA(kMutexAccess, inherit_, mutexName_));
  if (!mutex_) mutex_.reset(CreateMutexA(nullptr, FALSE, mutexName_));
  if (!mutex_) return Fail(GetLastError(), false);

  event_.reset(OpenEventA(kEventAccess, FALSE, eventName_));
  if (!event_) event_.reset(CreateEventA(nullptr, TRUE, FALSE, eventName_));
  if (!event_) {
    const DWORD error = GetLastError();
    mutex_.reset();  // this failure releases the mutex first
    Fail(error, false);
  }
}

SharedMap::~SharedMap() {
  Detach();
}

// The release order: view, mapping, mutex, event.
void SharedMap::Detach() {
  data_ = nullptr;
  viewSize_ = 0;
  created_ = false;
  view_.reset();
  mapping_.reset();
  mutex_.reset();
  event_.reset();
}

uint32_t SharedMap::BytesFrom(uint32_t offset) const {
  if (!data_ || viewSize_ < kHeaderSize) return 0;
  const uint32_t dataBytes = viewSize_ - kHeaderSize;
  return offset < dataBytes ? dataBytes - offset : 0;
}

// Compared without adding, so that offset + length cannot wrap.
bool SharedMap::Fits(uint32_t offset, uint32_t length) const {
  if (!data_ || viewSize_ < kHeaderSize) return false;
  const uint32_t dataBytes = viewSize_ - kHeaderSize;
  return offset <= dataBytes && length <= dataBytes - offset;
}

MapResult SharedMap::Read(void* destination, uint32_t offset, uint32_t length) {
  if (!attached()) return MapResult::kNotAttached;
  if (!Fits(offset, length)) return MapResult::kOutsideMap;
  MutexHold hold(mutex_.get());
  if (!hold.held()) return MapResult::kRefused;
  std::memcpy(destination, data_ + offset, length);
  return MapResult::kDone;
}

MapResult SharedMap::Write(const void* source, uint32_t offset, uint32_t length) {
  if (!attached()) return MapResult::kNotAttached;
  if (!Fits(offset, length)) return MapResult::kOutsideMap;
  MutexHold hold(mutex_.get());
  if (!hold.held()) return MapResult::kRefused;
  std::memcpy(data_ + offset, source, length);
  return MapResult::kDone;
}

MapResult SharedMap::ClearAndWait(DWORD milliseconds) {
  if (!attached()) return MapResult::kNotAttached;
  ResetEvent(event_.get());
  WaitForSingleObject(event_.get(), milliseconds);
  return MapResult::kDone;
}

MapResult SharedMap::Signal() {
  if (!attached()) return MapResult::kNotAttached;
  SetEvent(event_.get());
  return MapResult::kDone;
}

// No reset before the wait, so a signal given earlier is seen at once; the
// reset after a wake makes one signal answer one wait (a second signal given
// between the wake and the reset merges with the first).
MapResult SharedMap::TakeSignal(int32_t milliseconds, bool* signalled) {
  *signalled = false;
  if (!attached()) return MapResult::kNotAttached;
  const DWORD timeout = milliseconds < 0 ? INFINITE : static_cast<DWORD>(milliseconds);
  if (WaitForSingleObject(event_.get(), timeout) == WAIT_OBJECT_0) {
    ResetEvent(event_.get());
    *signalled = true;
  }
  return MapResult::kDone;
}

}  // namespace filemap
