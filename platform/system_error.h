// A failed system call as a platform reports it: the system's own number
// and what that number means for the call, as far as a caller's choice of
// what to report turns on it. Each platform knows its own numbers (Win32
// error codes from the Win32 and in-memory platforms, errno values from the
// POSIX one), so each gives the cause of its own: a number that means one
// thing in one set and another in the other is read by the set it came
// from, and whoever reads the cause needs no system header.
#pragma once

#include <cstdint>

namespace zip {

// The path is not there, another program (or the system's rights) keeps
// the caller out, or the volume is full; anything else is Other.
enum class SystemCause { Other, Missing, Locked, DiskFull };

struct SystemError {
  uint32_t number = 0;  // as the system gave it; 0 where the platform gave none
  SystemCause cause = SystemCause::Other;
};

}  // namespace zip
