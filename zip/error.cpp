/*
 * Turns the cause of a failed system call into the code for the step that failed, so one cause can
 * give different codes: Locked is SourceLocked for a source but DestinationLocked for a
 * replacement. Each result goes through Set, which keeps an earlier failure.
 */
#include "zip/error.h"

namespace zip {

bool Error::SetFromArchiveOpen(SystemError system) {
  const bool missing = system.cause == SystemCause::Missing;
  return Set(missing ? ErrorCode::ArchiveMissing : ErrorCode::CannotOpenArchive, system);
}

bool Error::SetFromSource(SystemError system) {
  switch (system.cause) {
    case SystemCause::Missing: return Set(ErrorCode::SourceMissing, system);
    case SystemCause::Locked: return Set(ErrorCode::SourceLocked, system);
    default: return Set(ErrorCode::SourceUnreadable, system);
  }
}

bool Error::SetFromWrite(SystemError system) {
  const bool full = system.cause == SystemCause::DiskFull;
  return Set(full ? ErrorCode::DiskFull : ErrorCode::WriteFailed, system);
}

bool Error::SetFromReplace(SystemError system) {
  switch (system.cause) {
    case SystemCause::Locked: return Set(ErrorCode::DestinationLocked, system);
    case SystemCause::DiskFull: return Set(ErrorCode::DiskFull, system);
    default: return Set(ErrorCode::CannotMakeDestination, system);
  }
}

// Locked has no case of its own here, unlike in SetFromReplace, and gives CannotMakeDestination.
bool Error::SetFromDestination(SystemError system) {
  const bool full = system.cause == SystemCause::DiskFull;
  return Set(full ? ErrorCode::DiskFull : ErrorCode::CannotMakeDestination, system);
}

}  // namespace zip
