// Two processes hammering one file map: both write one integer and one
// float whose every byte tells a writer's value apart from a mix, each
// writes a string field of its own (a string is written in two guarded
// copies, so two writers of one field could interleave them), and both
// check every value they read back, of both string fields. Shared by the
// long-run test and the helper program it starts as the second process.
#pragma once

#include <windows.h>

#include <cstdint>
#include <string>

#include "standin/plugin.h"

namespace testing_support {

// Where the fields lie in the map's data area; offsets not aligned on
// purpose. The map needs kMapDataSize bytes.
constexpr uint32_t kIntegerOffset = 1;
constexpr uint32_t kFloatOffset = 7;
// Writer w's string field.
constexpr uint32_t StringOffset(int writer) {
  return 300 * static_cast<uint32_t>(writer);
}
constexpr uint32_t kMarkerOffset = 1000;  // the second process's sign that it is there
constexpr uint32_t kMapDataSize = 4096;

struct HammerCounts {
  uint64_t writes = 0;
  uint64_t reads = 0;
  uint64_t bad = 0;
  std::string firstBad;  // what the first bad read gave
};

// Writes and reads map `map` of the plug-in for `milliseconds`, as writer 1
// or 2.
HammerCounts HammerMap(standin::Plugin& plugin, int map, int writer, DWORD milliseconds);

// The string a writer stores for the value byte b, and whether a string is
// one that some writer stores (the empty one included: a reader may come
// between the two copies of a string write).
std::string StringFor(uint8_t b);
bool IsWrittenString(const std::string& text);

}  // namespace testing_support
