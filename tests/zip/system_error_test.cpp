// The system numbers that decide an error code. Each platform classifies
// its own set: Win32 error codes (the Win32 and in-memory platforms) and
// errno values (the POSIX one), so a number that means one thing in one set
// and another in the other is read by the set it came from.
#include <gtest/gtest.h>

#include <cerrno>

#include "platform/posix_platform.h"
#include "platform/win32_error_numbers.h"
#include "zip/error.h"

namespace {

using zip::SystemCause;

zip::SystemError Errno(uint32_t number) {
  return zip::FromErrno(static_cast<int>(number));
}

TEST(SystemErrors, EachPlatformClassifiesItsOwnNumbers) {
  const auto win32 = zip::FromWin32Number;
  const struct {
    const char* what;
    zip::SystemError (*classify)(uint32_t);
    uint32_t number;
    SystemCause cause;
  } cases[] = {
      {"no Win32 code given", win32, 0, SystemCause::Other},
      {"ERROR_FILE_NOT_FOUND", win32, 2, SystemCause::Missing},
      {"ERROR_PATH_NOT_FOUND", win32, 3, SystemCause::Missing},
      {"ERROR_INVALID_DRIVE", win32, 15, SystemCause::Missing},
      {"ERROR_BAD_NETPATH", win32, 53, SystemCause::Missing},
      {"ERROR_ACCESS_DENIED", win32, 5, SystemCause::Locked},
      {"ERROR_SHARING_VIOLATION", win32, 32, SystemCause::Locked},
      {"ERROR_LOCK_VIOLATION", win32, 33, SystemCause::Locked},
      {"ERROR_HANDLE_DISK_FULL", win32, 39, SystemCause::DiskFull},
      {"ERROR_DISK_FULL", win32, 112, SystemCause::DiskFull},
      {"ERROR_TOO_MANY_OPEN_FILES", win32, 4, SystemCause::Other},
      {"ERROR_WRITE_FAULT", win32, 29, SystemCause::Other},
      {"ERROR_READ_FAULT", win32, 30, SystemCause::Other},
      {"no errno given", Errno, 0, SystemCause::Other},
      {"ENOENT", Errno, ENOENT, SystemCause::Missing},
      {"ENOTDIR", Errno, ENOTDIR, SystemCause::Missing},
      {"EACCES", Errno, EACCES, SystemCause::Locked},
      {"EPERM", Errno, EPERM, SystemCause::Locked},
      {"EWOULDBLOCK", Errno, EWOULDBLOCK, SystemCause::Locked},
      {"ENOSPC", Errno, ENOSPC, SystemCause::DiskFull},
      {"EDQUOT", Errno, EDQUOT, SystemCause::DiskFull},
      {"EISDIR", Errno, EISDIR, SystemCause::Other},
      // Numbers both sets use, read by the set they came from: as errno, 5
      // is a failing disk (not ERROR_ACCESS_DENIED), 32 a broken pipe (not
      // a sharing violation), 112 a host that is down (not a full disk).
      {"EIO", Errno, EIO, SystemCause::Other},
      {"EPIPE", Errno, EPIPE, SystemCause::Other},
      {"EHOSTDOWN", Errno, EHOSTDOWN, SystemCause::Other},
      // And the other way round: as Win32 codes, EACCES's 13 is
      // ERROR_INVALID_DATA and ENOSPC's 28 ERROR_OUT_OF_PAPER.
      {"ERROR_INVALID_DATA", win32, 13, SystemCause::Other},
      {"ERROR_OUT_OF_PAPER", win32, 28, SystemCause::Other},
  };
  for (const auto& c : cases) {
    const zip::SystemError error = c.classify(c.number);
    EXPECT_EQ(error.cause, c.cause) << c.what;
    EXPECT_EQ(error.number, c.number) << c.what << ": the number as the system gave it";
  }
}

TEST(SystemErrors, TheCauseDecidesTheCodeForEachKindOfCall) {
  using zip::ErrorCode;
  using zip::FromErrno;
  using zip::FromWin32Number;
  const struct {
    const char* what;
    bool (zip::Error::*set)(zip::SystemError);
    zip::SystemError system;
    ErrorCode expected;
  } cases[] = {
      {"archive missing", &zip::Error::SetFromArchiveOpen, FromErrno(ENOENT),
       ErrorCode::ArchiveMissing},
      {"archive held", &zip::Error::SetFromArchiveOpen, FromWin32Number(32),
       ErrorCode::CannotOpenArchive},
      {"archive refused", &zip::Error::SetFromArchiveOpen, {}, ErrorCode::CannotOpenArchive},
      {"source missing", &zip::Error::SetFromSource, FromWin32Number(3), ErrorCode::SourceMissing},
      {"source held", &zip::Error::SetFromSource, FromErrno(EACCES), ErrorCode::SourceLocked},
      {"source denied", &zip::Error::SetFromSource, FromWin32Number(5), ErrorCode::SourceLocked},
      {"source failing", &zip::Error::SetFromSource, FromWin32Number(30),
       ErrorCode::SourceUnreadable},
      {"source on a failing disk", &zip::Error::SetFromSource, FromErrno(EIO),
       ErrorCode::SourceUnreadable},
      {"write on a full disk", &zip::Error::SetFromWrite, FromErrno(ENOSPC), ErrorCode::DiskFull},
      {"write failing", &zip::Error::SetFromWrite, FromWin32Number(29), ErrorCode::WriteFailed},
      {"write to a broken pipe", &zip::Error::SetFromWrite, FromErrno(EPIPE),
       ErrorCode::WriteFailed},
      {"destination on a full disk", &zip::Error::SetFromDestination, FromWin32Number(112),
       ErrorCode::DiskFull},
      {"destination refused", &zip::Error::SetFromDestination, FromWin32Number(5),
       ErrorCode::CannotMakeDestination},
      {"file to replace held", &zip::Error::SetFromReplace, FromWin32Number(32),
       ErrorCode::DestinationLocked},
      {"file to replace denied", &zip::Error::SetFromReplace, FromWin32Number(5),
       ErrorCode::DestinationLocked},
      {"no room to replace", &zip::Error::SetFromReplace, FromWin32Number(112),
       ErrorCode::DiskFull},
      {"replace failed otherwise",
       &zip::Error::SetFromReplace,
       {},
       ErrorCode::CannotMakeDestination},
  };
  for (const auto& c : cases) {
    zip::Error error;
    EXPECT_FALSE((error.*c.set)(c.system)) << c.what;
    EXPECT_EQ(error.code, c.expected) << c.what;
    EXPECT_EQ(error.systemError, c.system.number) << c.what;
  }
}

TEST(SystemErrors, TheFirstFailureStands) {
  zip::Error error;
  error.Set(zip::ErrorCode::ReadFailed, zip::FromWin32Number(30));
  error.SetFromWrite(zip::FromWin32Number(112));
  EXPECT_EQ(error.code, zip::ErrorCode::ReadFailed);
  EXPECT_EQ(error.systemError, 30u);
}

}  // namespace
