#include "filemap/shared_map.h"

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

}  // namespace

SharedMap::SharedMap(const char* name, uint32_t dataSize, BOOL inherit) : inherit_(inherit) {
  if (!name) name = "";
  // Either limit passed would overrun a name buffer or wrap the mapping's
  // size; the map stays detached instead.
  if (std::strlen(name) > kMaxNameLength || dataSize > kMaxDataSize) return;
  wsprintfA(mappingName_, "%s", name);
  wsprintfA(mutexName_, "MUTEX_%s", name);
  wsprintfA(eventName_, "EVENT_%s", name);
  Attach(dataSize);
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
    created_ = made != nullptr && GetLastError() != ERROR_ALREADY_EXISTS;
    mapping_.reset(made);
  }
  if (!mapping_) return;

  view_.reset(MapViewOfFile(mapping_.get(), kMappingAccess, 0, 0, 0));
  if (!view_) {
    mapping_.reset();
    return;
  }
  data_ = static_cast<uint8_t*>(view_.get()) + kHeaderSize;
  viewSize_ = UsableViewBytes(view_.get());

  mutex_.reset(OpenMutexA(kMutexAccess, inherit_, mutexName_));
  if (!mutex_) mutex_.reset(CreateMutexA(nullptr, FALSE, mutexName_));
  if (!mutex_) {
    Detach();
    return;
  }

  event_.reset(OpenEventA(kEventAccess, FALSE, eventName_));
  if (!event_) event_.reset(CreateEventA(nullptr, TRUE, FALSE, eventName_));
  if (!event_) {
    mutex_.reset();  // this failure releases the mutex first
    Detach();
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

bool SharedMap::Read(void* destination, uint32_t offset, uint32_t length) {
  if (!Fits(offset, length)) return false;
  MutexHold hold(mutex_.get());
  if (!hold.held()) return false;
  std::memcpy(destination, data_ + offset, length);
  return true;
}

bool SharedMap::Write(const void* source, uint32_t offset, uint32_t length) {
  if (!Fits(offset, length)) return false;
  MutexHold hold(mutex_.get());
  if (!hold.held()) return false;
  std::memcpy(data_ + offset, source, length);
  return true;
}

}  // namespace filemap
