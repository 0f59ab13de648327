#include "blocks/zip/error.h"

#ifndef _WIN32
#include <cerrno>
#endif

#include <algorithm>
#include <iterator>

namespace zip {
namespace {

// The platforms report their own numbers (OpenFile's systemError, a file's
// LastSystemError): the Win32 platform and the in-memory one Win32 error
// codes, the POSIX one errno values. The layer classifies them here, in the
// one place that knows both sets, rather than having each platform report a
// classified code: the number then reaches the caller as the system gave
// it, and the layer needs no system header. The Win32 numbers are written
// out; errno's come from <cerrno>, in the builds that have the POSIX
// platform only, and are read after the Win32 ones. Where a Win32 number
// means something else as errno, that errno never comes from a file call
// (ESRCH 3, ENOTBLK 15, EPIPE 32, EDOM 33, ENOTEMPTY 39 from removing a
// folder only, EBADR 53, EHOSTDOWN 112), except EIO 5: natively, a source
// on a failing disk is then called locked rather than unreadable.
struct Classified {
  uint32_t number;
  SystemCause cause;
};

constexpr Classified kWin32[] = {
    {2, SystemCause::Missing},     // ERROR_FILE_NOT_FOUND
    {3, SystemCause::Missing},     // ERROR_PATH_NOT_FOUND
    {15, SystemCause::Missing},    // ERROR_INVALID_DRIVE
    {53, SystemCause::Missing},    // ERROR_BAD_NETPATH
    {5, SystemCause::Locked},      // ERROR_ACCESS_DENIED
    {32, SystemCause::Locked},     // ERROR_SHARING_VIOLATION
    {33, SystemCause::Locked},     // ERROR_LOCK_VIOLATION
    {39, SystemCause::DiskFull},   // ERROR_HANDLE_DISK_FULL
    {112, SystemCause::DiskFull},  // ERROR_DISK_FULL
};

#ifndef _WIN32
const Classified kErrno[] = {
    {ENOENT, SystemCause::Missing},
    {ENOTDIR, SystemCause::Missing},  // a file where a folder of the path should be
    {EACCES, SystemCause::Locked},
    {EPERM, SystemCause::Locked},
    {EWOULDBLOCK, SystemCause::Locked},  // the lock that stands in for sharing
    {ENOSPC, SystemCause::DiskFull},
    {EDQUOT, SystemCause::DiskFull},
};
#endif

bool Find(const Classified* begin, const Classified* end, uint32_t number, SystemCause* cause) {
  const Classified* it =
      std::find_if(begin, end, [number](const Classified& c) { return c.number == number; });
  if (it == end) return false;
  *cause = it->cause;
  return true;
}

}  // namespace

SystemCause CauseOf(uint32_t systemError) {
  SystemCause cause = SystemCause::Other;
  if (systemError == 0) return cause;
  if (Find(std::begin(kWin32), std::end(kWin32), systemError, &cause)) return cause;
#ifndef _WIN32
  Find(std::begin(kErrno), std::end(kErrno), systemError, &cause);
#endif
  return cause;
}

bool Error::SetFromArchiveOpen(uint32_t system) {
  const bool missing = CauseOf(system) == SystemCause::Missing;
  return Set(missing ? ErrorCode::ArchiveMissing : ErrorCode::CannotOpenArchive, system);
}

bool Error::SetFromSource(uint32_t system) {
  switch (CauseOf(system)) {
    case SystemCause::Missing: return Set(ErrorCode::SourceMissing, system);
    case SystemCause::Locked: return Set(ErrorCode::SourceLocked, system);
    default: return Set(ErrorCode::SourceUnreadable, system);
  }
}

bool Error::SetFromWrite(uint32_t system) {
  const bool full = CauseOf(system) == SystemCause::DiskFull;
  return Set(full ? ErrorCode::DiskFull : ErrorCode::WriteFailed, system);
}

bool Error::SetFromDestination(uint32_t system) {
  const bool full = CauseOf(system) == SystemCause::DiskFull;
  return Set(full ? ErrorCode::DiskFull : ErrorCode::CannotMakeDestination, system);
}

}  // namespace zip
