// The entry point of every test program that runs under Wine.
//
// The tests run on a thread of their own, and the program ends only once
// every other thread of the process has ended. GoogleTest's Windows build
// starts a watcher thread for each thread that touches its thread-local
// data, the first time it does: for the thread that runs the tests that is
// often while a run ends, when the last result is recorded. Wine kills the
// threads of an ending process with a signal, and one still starting up
// cannot take it yet: the process then dies of a segmentation fault after
// its tests have passed. A watcher ends once the thread it watches has
// ended, so with the tests off the main thread the main thread can wait for
// the last of them and exit alone.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h first: the snapshot header needs its types.
#include <tlhelp32.h>

#include <cstdint>

namespace {

struct Run {
  int argc;
  char** argv;
  int result = 1;
};

DWORD WINAPI RunTests(void* parameter) {
  Run& run = *static_cast<Run*>(parameter);
  testing::InitGoogleTest(&run.argc, run.argv);
  run.result = RUN_ALL_TESTS();
  return 0;
}

// Whether a thread of this process other than the caller started in this
// program's own image, as the watchers do (the test framework is linked
// in). Threads the system's libraries start for themselves (COM's, a thread
// pool's) start elsewhere and may live as long as the process; they are
// not waited for.
bool AProgramThreadIsLeft() {
  using QueryThread = LONG(WINAPI*)(HANDLE, int, void*, ULONG, ULONG*);
  constexpr int kThreadStartAddress = 9;  // ThreadQuerySetWin32StartAddress
  static const auto query = reinterpret_cast<QueryThread>(reinterpret_cast<void*>(
      GetProcAddress(GetModuleHandleA("ntdll.dll"), "NtQueryInformationThread")));
  const auto base = reinterpret_cast<const uint8_t*>(GetModuleHandleA(nullptr));
  const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
  const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
  const uint8_t* end = base + nt->OptionalHeader.SizeOfImage;
  if (!query) return false;

  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return false;
  bool left = false;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more && !left;
       more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId() ||
        entry.th32ThreadID == GetCurrentThreadId())
      continue;
    HANDLE thread = OpenThread(THREAD_QUERY_INFORMATION, FALSE, entry.th32ThreadID);
    if (!thread) continue;  // ended meanwhile
    const uint8_t* start = nullptr;
    if (query(thread, kThreadStartAddress, &start, sizeof start, nullptr) == 0)
      left = start >= base && start < end;
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return left;
}

}  // namespace

int main(int argc, char** argv) {
  Run run{argc, argv};
  HANDLE tests = CreateThread(nullptr, 0, RunTests, &run, 0, nullptr);
  if (!tests) {
    RunTests(&run);
    return run.result;
  }
  WaitForSingleObject(tests, INFINITE);
  CloseHandle(tests);
  // The watchers end within moments of the thread they watch. A thread
  // that never ends (one a test left blocked) does not keep the program
  // from ending: after a minute it ends beside it.
  for (int waited = 0; AProgramThreadIsLeft() && waited < 60000; ++waited) Sleep(1);
  return run.result;
}
