// Another process that holds a file open, for the tests of blocks and
// sources that someone else has in use:
//   file_holder MODE PATH READY_EVENT RELEASE_EVENT
// MODE: exclusive (read and write, shared with nobody), writer (write,
// others may read and write), reader (read, others may read and write),
// reader-only (read, others may only read). It opens the file, sets the
// ready event, and closes the file once the release event is set (or after
// two minutes). Exit code 0, or 1 when the file could not be opened (the
// ready event is not set then).
#include <windows.h>

#include <cstring>

int main(int argc, char** argv) {
  if (argc != 5) return 2;
  const char* mode = argv[1];
  DWORD access = GENERIC_READ;
  DWORD share = FILE_SHARE_READ | FILE_SHARE_WRITE;
  if (std::strcmp(mode, "exclusive") == 0) {
    access = GENERIC_READ | GENERIC_WRITE;
    share = 0;
  } else if (std::strcmp(mode, "writer") == 0) {
    access = GENERIC_WRITE;
  } else if (std::strcmp(mode, "reader-only") == 0) {
    share = FILE_SHARE_READ;
  } else if (std::strcmp(mode, "reader") != 0) {
    return 2;
  }
  HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, argv[3]);
  HANDLE release = OpenEventA(SYNCHRONIZE, FALSE, argv[4]);
  if (!ready || !release) return 2;
  HANDLE file = CreateFileA(argv[2], access, share, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return 1;
  SetEvent(ready);
  WaitForSingleObject(release, 120000);
  CloseHandle(file);
  return 0;
}
