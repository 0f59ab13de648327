// String arguments from the host.
#pragma once

#include <string>

#include "host/exports.h"

namespace host {

// A string argument as text; a null address reads as the empty string, so
// nothing is ever read through it.
inline std::string TextOf(HostText text) {
  return text ? std::string(text) : std::string();
}

}  // namespace host
