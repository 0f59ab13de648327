// The causes of the Win32 error codes. The Win32 platform and the in-memory
// one, which models Windows, both report these numbers; the numbers are
// written out, so no system header is needed and both builds have them.
#pragma once

#include <cstdint>

#include "platform/system_error.h"

namespace zip {

SystemError FromWin32Number(uint32_t number);

}  // namespace zip
