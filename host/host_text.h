// String arguments from the host, and names on their way across.
#pragma once

#include <string>

#include "host/exports.h"

namespace host {

// A string argument as text; a null address reads as the empty string, so
// nothing is ever read through it.
inline std::string TextOf(HostText text) {
  return text ? std::string(text) : std::string();
}

// The host's strings are in the system's ANSI code page; names and paths
// are held in UTF-8 inside the plug-in, so that no letter a file's name
// has is lost on its way to the file system or into a block. They are
// converted where they cross.
//
// A name or path from the host, in UTF-8.
std::string NameOf(HostText text);
// A name for the host, in its ANSI code page: "?" stands for each letter it
// cannot spell.
std::string HostName(const std::string& name);

}  // namespace host
