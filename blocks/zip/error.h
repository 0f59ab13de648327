// How the layer reports a failure. The lowest layer that finds it sets the
// archive's one Error, once; every caller above returns false and passes it
// up untouched.
#pragma once

#include <cstdint>

namespace zip {

enum class ErrorCode {
  None,
  Io,              // a read, write, seek, open or folder operation failed
  NotAnArchive,    // no end record where one must be
  Damaged,         // the records contradict each other or the file
  Unsupported,     // multi-disk, Zip64, a method or encryption the layer does not read
  TooLarge,        // past what 32-bit sizes and offsets describe
  NotFound,        // no such entry, or no source at the path
  BadPassword,     // an encrypted entry and no password, or one that fails the key check
  BadCrc,          // the data decoded but their CRC-32 differs from the entry's
  Closed,          // the archive is not open
  TooManyEntries,  // the directory already holds 65,535 entries
  UnsafeName,      // an entry name that cannot be stored
};

struct Error {
  ErrorCode code = ErrorCode::None;
  uint32_t systemError = 0;  // the platform's own code where one was given, else 0

  // Records a failure where it is found and returns false, so that the
  // finder writes `return error->Set(...)`. The first failure stands: a
  // clean-up that fails on the way back up does not overwrite it.
  bool Set(ErrorCode failure, uint32_t system = 0) {
    if (code == ErrorCode::None) {
      code = failure;
      systemError = system;
    }
    return false;
  }
};

}  // namespace zip
