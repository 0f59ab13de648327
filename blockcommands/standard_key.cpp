/*
 * Settles the key on the first call, from the environment or else the build's value, and keeps it
 * for later calls.
 */
#include "blockcommands/standard_key.h"

#include <windows.h>

#ifndef VANTREL_STANDARD_BLOCK_KEY
#define VANTREL_STANDARD_BLOCK_KEY "nominal"
#endif

namespace blocks {

const std::string& StandardBlockKey() {
  static const std::string key = [] {
    char value[256];
    const DWORD length = GetEnvironmentVariableA("VANTREL_STANDARD_BLOCK_KEY", value, sizeof value);
    // 0 means unset or empty. A value of 256 characters or more does not fit and returns the size
    // it needs, so the build's value is used, not a cut key.
    if (length > 0 && length < sizeof value) return std::string(value, length);
    return std::string(VANTREL_STANDARD_BLOCK_KEY);
  }();
  return key;
}

}  // namespace blocks
