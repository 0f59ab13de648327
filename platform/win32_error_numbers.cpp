/*
 * Gives a Win32 error code its cause by searching a short table; the number itself is passed on
 * unchanged.
 */
#include "platform/win32_error_numbers.h"

#include <algorithm>
#include <iterator>

namespace zip {
namespace {

struct Classified {
  uint32_t number;
  SystemCause cause;
};

// The first match wins, so a number belongs here once. Codes with no entry come out as Other.
constexpr Classified kCauses[] = {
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

}  // namespace

SystemError FromWin32Number(uint32_t number) {
  const auto it = std::find_if(std::begin(kCauses), std::end(kCauses),
                               [number](const Classified& c) { return c.number == number; });
  // The end test must come before it->cause is read: 32 gives Locked, while 87, not in the table,
  // gives Other.
  return {number, it == std::end(kCauses) ? SystemCause::Other : it->cause};
}

}  // namespace zip
