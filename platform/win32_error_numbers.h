// The causes of the Win32 error codes that decide an error code of the
// archive layer. The Win32 platform and the in-memory one, which models
// Windows, both report these numbers; the numbers are written out, so no
// system header is needed.
#pragma once

#include <cstdint>

#include "blocks/zip/error.h"

namespace zip {

SystemError FromWin32Number(uint32_t number);

}  // namespace zip
