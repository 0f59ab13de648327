// The types of the exported functions' parameters and results. Each
// command layer declares its own exports (blockcommands/block_exports.h,
// filemap/file_map_exports.h, sysinfo/system_exports.h, and the protocol's
// entry points in plugin/entry_points.h); the host calls them by the
// decorated names of resources/command_table.h, and
// plugin/export_signatures.cpp checks each signature against its decoration
// at compile time.
//
// Integers are 32 bits ("H" signed, "K" unsigned), a float parameter is a
// 32-bit float ("M"), a string parameter or result is the address of a
// NUL-terminated 8-bit string ("K"). A string function takes the host's
// previous result string first.
#pragma once

#include <cstdint>

using HostText = const char*;  // a string argument: owned by the host
using HostResult = char*;      // a string result: a new host string
