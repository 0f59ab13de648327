// map-peer: another process on a file map, as any program that knows the
// map's name would be. It opens the mapping, "MUTEX_" + name and
// "EVENT_" + name (it never creates them; a name in the "Local\" or
// "Global\" namespace keeps the prefixes behind the namespace), and runs the
// actions of its command line in order; every access to the data area holds
// the mutex.
//
// usage: map-peer NAME ACTION...
//   set-dword OFFSET VALUE     get-dword OFFSET     (prints the value)
//   set-float OFFSET VALUE     get-float OFFSET     (prints the float)
//   set-string OFFSET TEXT     get-string OFFSET    (prints the text)
//   set-event                  wait-ms MILLISECONDS
//   wait-event MILLISECONDS    waits that long at most for the event, leaving
//                              it as it is; prints 1 when it was set, 0 when
//                              the time ran out
//   hold-mutex-and-exit        takes the mutex and ends without releasing it
//   hammer SECONDS OFFSET      rewrites a string field for that long, each
//                              time 200 copies of one letter, the next
//                              letter each time; prints the count
// Offsets count from the data area (byte 8 of the mapping); numbers may be
// decimal or 0x hexadecimal.
//
// Exit status: 0 done, 2 bad command line, 3 the map's objects cannot be
// opened, 4 an access past the end of the view.

#include <windows.h>

#include <fcntl.h>
#include <io.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t kHeaderSize = 8;
constexpr uint32_t kStringField = 256;
constexpr uint32_t kStringClear = 255;

// The name of a map's object: the prefix before the name, or behind its
// namespace when it starts with one (in any letter case, spelt "Local\" or
// "Global\").
std::string ObjectName(const std::string& prefix, const std::string& name) {
  for (const std::string space : {"Local\\", "Global\\"}) {
    if (name.size() >= space.size() &&
        CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, name.data(),
                       static_cast<int>(space.size()), space.data(),
                       static_cast<int>(space.size())) == CSTR_EQUAL)
      return space + prefix + name.substr(space.size());
  }
  return prefix + name;
}

[[noreturn]] void Fail(int status, const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "map-peer: %s%s%s\n", what, detail.empty() ? "" : " ", detail.c_str());
  std::exit(status);
}

class PeerMap {
 public:
  explicit PeerMap(const std::string& name) {
    mapping_ = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, ObjectName("", name).c_str());
    if (!mapping_) Fail(3, "no mapping named", name);
    base_ = static_cast<uint8_t*>(MapViewOfFile(mapping_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    if (!base_) Fail(3, "cannot map a view of", name);
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(base_, &region, sizeof region) == sizeof region) viewSize_ = region.RegionSize;
    mutex_ = OpenMutexA(MUTEX_ALL_ACCESS, FALSE, ObjectName("MUTEX_", name).c_str());
    if (!mutex_) Fail(3, "no mutex for", name);
    event_ = OpenEventA(EVENT_ALL_ACCESS, FALSE, ObjectName("EVENT_", name).c_str());
    if (!event_) Fail(3, "no event for", name);
  }
  // The process ends with the map; the system closes what it holds.

  // The data area's bytes at offset, after checking that length of them lie
  // inside the view.
  uint8_t* At(uint32_t offset, uint32_t length) const {
    const uint64_t dataBytes = viewSize_ > kHeaderSize ? viewSize_ - kHeaderSize : 0;
    if (uint64_t{offset} + length > dataBytes) Fail(4, "past the end of the view");
    return base_ + kHeaderSize + offset;
  }

  void Lock() const {
    const DWORD result = WaitForSingleObject(mutex_, INFINITE);
    if (result != WAIT_OBJECT_0 && result != WAIT_ABANDONED) Fail(3, "cannot take the mutex");
  }
  void Unlock() const { ReleaseMutex(mutex_); }
  HANDLE event() const { return event_; }

  void WriteString(uint32_t offset, const std::string& text) const {
    uint8_t* field = At(offset, std::max<uint32_t>(kStringClear, text.size()));
    std::memset(field, 0, kStringClear);
    std::memcpy(field, text.data(), text.size());
  }

 private:
  HANDLE mapping_ = nullptr;
  HANDLE mutex_ = nullptr;
  HANDLE event_ = nullptr;
  uint8_t* base_ = nullptr;
  size_t viewSize_ = 0;
};

uint32_t Number(const char* text) {
  char* end = nullptr;
  const unsigned long value = std::strtoul(text, &end, 0);
  if (end == text || *end != '\0') Fail(2, "not a number:", text);
  return static_cast<uint32_t>(value);
}

float Real(const char* text) {
  char* end = nullptr;
  const float value = std::strtof(text, &end);
  if (end == text || *end != '\0') Fail(2, "not a number:", text);
  return value;
}

void Hammer(const PeerMap& map, uint32_t seconds, uint32_t offset) {
  const ULONGLONG end = GetTickCount64() + ULONGLONG{seconds} * 1000;
  unsigned long count = 0;
  while (GetTickCount64() < end) {
    map.Lock();
    map.WriteString(offset, std::string(200, static_cast<char>('a' + count % 26)));
    map.Unlock();
    ++count;
  }
  std::printf("%lu\n", count);
}

}  // namespace

int main(int argc, char** argv) {
  _setmode(_fileno(stdout), _O_BINARY);  // lines end in a bare line feed
  if (argc < 3) Fail(2, "usage: map-peer NAME ACTION...");
  const PeerMap map(argv[1]);
  int i = 2;
  // The argument after the action, or a usage failure.
  const auto next = [&](const char* action) -> const char* {
    if (i >= argc) Fail(2, "missing argument of", action);
    return argv[i++];
  };
  while (i < argc) {
    const std::string action = argv[i++];
    if (action == "set-dword" || action == "set-float") {
      const uint32_t offset = Number(next(action.c_str()));
      const char* text = next(action.c_str());
      uint32_t bits = 0;
      if (action == "set-dword") {
        bits = Number(text);
      } else {
        const float value = Real(text);
        std::memcpy(&bits, &value, sizeof bits);
      }
      map.Lock();
      std::memcpy(map.At(offset, 4), &bits, 4);
      map.Unlock();
    } else if (action == "get-dword" || action == "get-float") {
      const uint32_t offset = Number(next(action.c_str()));
      uint32_t bits;
      map.Lock();
      std::memcpy(&bits, map.At(offset, 4), 4);
      map.Unlock();
      if (action == "get-dword") {
        std::printf("%lu\n", static_cast<unsigned long>(bits));
      } else {
        float value;
        std::memcpy(&value, &bits, sizeof value);
        std::printf("%.9g\n", value);
      }
    } else if (action == "set-string") {
      const uint32_t offset = Number(next("set-string"));
      const std::string text = next("set-string");
      map.Lock();
      map.WriteString(offset, text);
      map.Unlock();
    } else if (action == "get-string") {
      const uint32_t offset = Number(next("get-string"));
      char field[kStringField + 1] = {};
      map.Lock();
      std::memcpy(field, map.At(offset, kStringField), kStringField);
      map.Unlock();
      std::printf("%s\n", field);
    } else if (action == "set-event") {
      SetEvent(map.event());
    } else if (action == "wait-event") {
      const DWORD result = WaitForSingleObject(map.event(), Number(next("wait-event")));
      std::printf("%d\n", result == WAIT_OBJECT_0 ? 1 : 0);
    } else if (action == "wait-ms") {
      Sleep(Number(next("wait-ms")));
    } else if (action == "hold-mutex-and-exit") {
      map.Lock();
      std::fflush(stdout);
      ExitProcess(0);
    } else if (action == "hammer") {
      const uint32_t seconds = Number(next("hammer"));
      Hammer(map, seconds, Number(next("hammer")));
    } else {
      Fail(2, "unknown action", action);
    }
    std::fflush(stdout);
  }
  return 0;
}
