// The system's cryptography for the platforms: CNG (bcrypt.dll) in the
// Windows build, Nettle in the native one. Both give the same answers, which
// the tests check against each other and against published vectors.
#pragma once

#include <string>

#include "platform/crypto.h"

namespace zip {

// One object for the process, made at first use.
Crypto& SystemCrypto();

// Code page 1252 as UTF-8: the native platforms' stand-in for the ANSI code
// page of a Western Windows.
std::string Cp1252ToUtf8(const std::string& text);

}  // namespace zip
