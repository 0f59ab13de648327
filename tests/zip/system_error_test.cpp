// The system numbers that decide an error code. Each platform classifies
// its own set: Win32 error codes (the Win32 and in-memory platforms) and
// errno values (the POSIX one), so a number that means one thing in one set
// and another in the other is read by the set it came from.
#include <gtest/gtest.h>

#include <cerrno>

#include "blocks/zip/error.h"
#include "platform/posix_platform.h"
#include "platform/win32_error_numbers.h"

namespace {

using zip::SystemCause;

zip::SystemError Errno(uint32_t number) {
  return zip::FromErrno(static_cast<int>(number));
}

TEST(SystemErrors, EachPlatformClassifiesItsOwnNumbers) {
  const struct {
    const char* what;
    zip::SystemError (*classify)(uint32_t);
    uint32_t number;
    SystemCause cause;
  } cases[] = {
      {"none given", zip::FromWin32Number, 0, SystemCause::Other},
      {"ERROR_FILE_NOT_FOUND", zip::FromWin32Number, 2, SystemCause::Missing},
      {"ERROR_PATH_NOT_FOUND", zip::FromWin32Number, 3, SystemCause::Missing},
      {"ERROR_ACCESS_DENIED", zip::FromWin32Number, 5, SystemCause::Locked},
      {"ERROR_SHARING_VIOLATION", zip::FromWin32Number, 32, SystemCause::Locked},
      {"ERROR_LOCK_VIOLATION", zip::FromWin32Number, 33, SystemCause::Locked},
      {"ERROR_HANDLE_DISK_FULL", zip::FromWin32Number, 39, SystemCause::DiskFull},
      {"ERROR_DISK_FULL", zip::FromWin32Number, 112, SystemCause::DiskFull},
      {"ERROR_TOO_MANY_OPEN_FILES", zip::FromWin32Number, 4, SystemCause::Other},
      {"ERROR_WRITE_FAULT", zip::FromWin32Number, 29, SystemCause::Other},
      {"ERROR_READ_FAULT", zip::FromWin32Number, 30, SystemCause::Other},
      {"ENOENT", Errno, ENOENT, SystemCause::Missing},
      {"ENOTDIR", Errno, ENOTDIR, SystemCause::Missing},
      {"EACCES", Errno, EACCES, SystemCause::Locked},
      {"EWOULDBLOCK", Errno, EWOULDBLOCK, SystemCause::Locked},
      {"ENOSPC", Errno, ENOSPC, SystemCause::DiskFull},
      {"EDQUOT", Errno, EDQUOT, SystemCause::DiskFull},
      {"EISDIR", Errno, EISDIR, SystemCause::Other},
      // 5 is ERROR_ACCESS_DENIED, but as errno a failing disk: unreadable,
      // not locked.
      {"EIO", Errno, EIO, SystemCause::Other},
  };
  for (const auto& c : cases) {
    const zip::SystemError error = c.classify(c.number);
    EXPECT_EQ(error.cause, c.cause) << c.what;
    EXPECT_EQ(error.number, c.number) << c.what << ": the number as the system gave it";
  }
}

TEST(SystemErrors, TheCauseDecidesTheCodeForEachKindOfCall) {
  using zip::ErrorCode;
  const struct {
    const char* what;
    bool (zip::Error::*set)(zip::SystemError);
    zip::SystemError system;
    ErrorCode expected;
  } cases[] = {
      {"archive missing", &zip::Error::SetFromArchiveOpen, zip::FromErrno(ENOENT),
       ErrorCode::ArchiveMissing},
      {"archive held", &zip::Error::SetFromArchiveOpen, zip::FromWin32Number(32),
       ErrorCode::CannotOpenArchive},
      {"archive refused", &zip::Error::SetFromArchiveOpen, {}, ErrorCode::CannotOpenArchive},
      {"source missing", &zip::Error::SetFromSource, zip::FromWin32Number(3),
       ErrorCode::SourceMissing},
      {"source held", &zip::Error::SetFromSource, zip::FromErrno(EACCES), ErrorCode::SourceLocked},
      {"source failing", &zip::Error::SetFromSource, zip::FromWin32Number(30),
       ErrorCode::SourceUnreadable},
      {"source on a failing disk", &zip::Error::SetFromSource, zip::FromErrno(EIO),
       ErrorCode::SourceUnreadable},
      {"write on a full disk", &zip::Error::SetFromWrite, zip::FromErrno(ENOSPC),
       ErrorCode::DiskFull},
      {"write failing", &zip::Error::SetFromWrite, zip::FromWin32Number(29),
       ErrorCode::WriteFailed},
      {"destination on a full disk", &zip::Error::SetFromDestination, zip::FromWin32Number(112),
       ErrorCode::DiskFull},
      {"destination refused", &zip::Error::SetFromDestination, zip::FromWin32Number(5),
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
