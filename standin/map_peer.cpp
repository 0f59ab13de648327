// map-peer: the other process of a file map, for the tour. It attaches to
// the shared memory, mutex and event that a program made with CREATE FILE
// MAP, waits for a request, answers it and signals the event until the
// program has read the answer.
//
// usage: map-peer NAME
//
// The exchange, at offsets of the map's data area:
//   0   request flag: 1 the program has written its values, 2 the peer has
//       answered, 3 the program has read the answer
//   4   integer: the peer doubles it
//   8   float: the peer doubles it
//   12  string field (256 bytes): the peer answers with the text in upper case

#include <windows.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

constexpr DWORD kPatience = 10000;  // ms for each step before the peer gives up
constexpr DWORD kPoll = 10;
constexpr size_t kHeader = 8;  // the mapping's reserved bytes before the data area
constexpr size_t kFlag = 0, kInteger = 4, kFloat = 8, kString = 12, kStringField = 256;

class Handle {
 public:
  explicit Handle(HANDLE handle = nullptr) : handle_(handle) {}
  ~Handle() {
    if (handle_) CloseHandle(handle_);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  HANDLE get() const { return handle_; }

 private:
  HANDLE handle_;
};

class View {
 public:
  explicit View(void* base) : base_(static_cast<uint8_t*>(base)) {}
  ~View() {
    if (base_) UnmapViewOfFile(base_);
  }
  View(const View&) = delete;
  View& operator=(const View&) = delete;
  uint8_t* data() const { return base_ + kHeader; }
  bool Holds(size_t dataBytes) const {
    MEMORY_BASIC_INFORMATION region;
    return base_ && VirtualQuery(base_, &region, sizeof region) == sizeof region &&
           region.RegionSize >= kHeader + dataBytes;
  }

 private:
  uint8_t* base_;
};

// The data area under its mutex, as every process that shares the map uses it.
class SharedData {
 public:
  SharedData(const View& view, HANDLE mutex) : view_(view), mutex_(mutex) {}
  void Read(size_t offset, void* to, size_t length) const {
    Lock lock(mutex_);
    std::memcpy(to, view_.data() + offset, length);
  }
  void Write(size_t offset, const void* from, size_t length) const {
    Lock lock(mutex_);
    std::memcpy(view_.data() + offset, from, length);
  }
  uint32_t Flag() const {
    uint32_t flag;
    Read(kFlag, &flag, sizeof flag);
    return flag;
  }

 private:
  struct Lock {
    explicit Lock(HANDLE mutex) : mutex(mutex) { WaitForSingleObject(mutex, INFINITE); }
    ~Lock() { ReleaseMutex(mutex); }
    HANDLE mutex;
  };
  const View& view_;
  HANDLE mutex_;
};

template <class Condition>
bool WaitFor(Condition condition) {
  for (DWORD waited = 0; waited < kPatience; waited += kPoll) {
    if (condition()) return true;
    Sleep(kPoll);
  }
  return condition();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) return 2;
  const std::string name = argv[1];

  HANDLE found = nullptr;
  WaitFor([&] {
    return (found = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, name.c_str())) != nullptr;
  });
  const Handle mapping(found);
  const Handle mutex(OpenMutexA(MUTEX_ALL_ACCESS, FALSE, ("MUTEX_" + name).c_str()));
  const Handle event(OpenEventA(EVENT_ALL_ACCESS, FALSE, ("EVENT_" + name).c_str()));
  if (!mapping.get() || !mutex.get() || !event.get()) return 1;
  const View view(MapViewOfFile(mapping.get(), FILE_MAP_ALL_ACCESS, 0, 0, 0));
  if (!view.Holds(kString + kStringField)) return 1;
  const SharedData data(view, mutex.get());

  if (!WaitFor([&] { return data.Flag() == 1; })) return 1;
  uint32_t integer;
  float real;
  char text[kStringField] = {};
  data.Read(kInteger, &integer, sizeof integer);
  data.Read(kFloat, &real, sizeof real);
  data.Read(kString, text, sizeof text - 1);
  for (char* c = text; *c; ++c)
    *c = static_cast<char>(std::toupper(static_cast<unsigned char>(*c)));
  integer *= 2;
  real *= 2;
  data.Write(kInteger, &integer, sizeof integer);
  data.Write(kFloat, &real, sizeof real);
  data.Write(kString, text, sizeof text);
  const uint32_t answered = 2;
  data.Write(kFlag, &answered, sizeof answered);

  // WAIT FOR FILE MAP EVENT resets the event before it waits, so a single
  // signal could come too early; the peer repeats it until it is seen.
  WaitFor([&] {
    SetEvent(event.get());
    return data.Flag() == 3;
  });
  return 0;
}
