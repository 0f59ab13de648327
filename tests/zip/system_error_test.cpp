// The system numbers that decide an error code, from both sets the
// platforms report: Win32 error codes (the Win32 and in-memory platforms)
// and errno values (the POSIX one).
#include <gtest/gtest.h>

#include <cerrno>

#include "blocks/zip/error.h"

namespace {

using zip::SystemCause;

TEST(SystemErrors, NumbersOfBothSetsAreClassified) {
  const struct {
    const char* what;
    uint32_t number;
    SystemCause cause;
  } cases[] = {
      {"none given", 0, SystemCause::Other},
      {"ERROR_FILE_NOT_FOUND", 2, SystemCause::Missing},
      {"ERROR_PATH_NOT_FOUND", 3, SystemCause::Missing},
      {"ERROR_ACCESS_DENIED", 5, SystemCause::Locked},
      {"ERROR_SHARING_VIOLATION", 32, SystemCause::Locked},
      {"ERROR_LOCK_VIOLATION", 33, SystemCause::Locked},
      {"ERROR_HANDLE_DISK_FULL", 39, SystemCause::DiskFull},
      {"ERROR_DISK_FULL", 112, SystemCause::DiskFull},
      {"ERROR_TOO_MANY_OPEN_FILES", 4, SystemCause::Other},
      {"ERROR_WRITE_FAULT", 29, SystemCause::Other},
      {"ERROR_READ_FAULT", 30, SystemCause::Other},
      {"ENOENT", ENOENT, SystemCause::Missing},
      {"ENOTDIR", ENOTDIR, SystemCause::Missing},
      {"EACCES", EACCES, SystemCause::Locked},
      {"EWOULDBLOCK", EWOULDBLOCK, SystemCause::Locked},
      {"ENOSPC", ENOSPC, SystemCause::DiskFull},
      {"EDQUOT", EDQUOT, SystemCause::DiskFull},
      {"EISDIR", EISDIR, SystemCause::Other},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(zip::CauseOf(c.number), c.cause) << c.what;
  }
}

TEST(SystemErrors, TheCauseDecidesTheCodeForEachKindOfCall) {
  using zip::ErrorCode;
  const struct {
    const char* what;
    bool (zip::Error::*set)(uint32_t);
    uint32_t number;
    ErrorCode expected;
  } cases[] = {
      {"archive missing", &zip::Error::SetFromArchiveOpen, ENOENT, ErrorCode::ArchiveMissing},
      {"archive held", &zip::Error::SetFromArchiveOpen, 32, ErrorCode::CannotOpenArchive},
      {"archive refused", &zip::Error::SetFromArchiveOpen, 0, ErrorCode::CannotOpenArchive},
      {"source missing", &zip::Error::SetFromSource, 3, ErrorCode::SourceMissing},
      {"source held", &zip::Error::SetFromSource, EACCES, ErrorCode::SourceLocked},
      {"source failing", &zip::Error::SetFromSource, 30, ErrorCode::SourceUnreadable},
      {"write on a full disk", &zip::Error::SetFromWrite, ENOSPC, ErrorCode::DiskFull},
      {"write failing", &zip::Error::SetFromWrite, 29, ErrorCode::WriteFailed},
      {"destination on a full disk", &zip::Error::SetFromDestination, 112, ErrorCode::DiskFull},
      {"destination refused", &zip::Error::SetFromDestination, 5, ErrorCode::CannotMakeDestination},
  };
  for (const auto& c : cases) {
    zip::Error error;
    EXPECT_FALSE((error.*c.set)(c.number)) << c.what;
    EXPECT_EQ(error.code, c.expected) << c.what;
    EXPECT_EQ(error.systemError, c.number) << c.what;
  }
}

TEST(SystemErrors, TheFirstFailureStands) {
  zip::Error error;
  error.Set(zip::ErrorCode::ReadFailed, 30);
  error.SetFromWrite(112);
  EXPECT_EQ(error.code, zip::ErrorCode::ReadFailed);
  EXPECT_EQ(error.systemError, 30u);
}

}  // namespace
