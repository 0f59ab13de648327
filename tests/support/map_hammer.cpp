/*
 * Writes a file map and reads it back in a timed loop, looking for values that mix two writes. A
 * reader can recognise a whole value without knowing who wrote it: it has four equal bytes, or is
 * a string whose length and letter both come from one byte. HammerMap counts the reads that fail
 * Whole or IsWrittenString.
 */
#include "tests/support/map_hammer.h"

namespace testing_support {
namespace {

using standin::Value;

// Four equal bytes: a value torn between two writes has unequal ones.
bool Whole(uint32_t word) {
  // 0x05050505 passes; 0x05050607 is compared with 0x07070707 and fails. Zero passes too.
  return word == (word & 0xff) * 0x01010101u;
}

}  // namespace

std::string StringFor(uint8_t b) {
  // Lengths run from 10 to 209, less than the 300 bytes between fields. Bytes 200 apart share a
  // length but not a letter: 1 gives eleven B, 201 eleven T.
  return std::string(10 + b % 200, static_cast<char>('A' + b % 26));
}

bool IsWrittenString(const std::string& text) {
  if (text.empty()) return true;
  for (int b = 1; b <= 254; ++b)
    if (text == StringFor(static_cast<uint8_t>(b))) return true;
  return false;
}

HammerCounts HammerMap(standin::Plugin& plugin, int map, int writer, DWORD milliseconds) {
  const FARPROC setInteger = plugin.Resolve("?SetFileMapDWORD@@YAXHKK@Z");
  const FARPROC getInteger = plugin.Resolve("?GetFileMapDWORD@@YAKHK@Z");
  const FARPROC setFloat = plugin.Resolve("?SetFileMapFloat@@YAXHKM@Z");
  const FARPROC getFloat = plugin.Resolve("?GetFileMapFloat@@YAKHK@Z");
  const uint32_t number = static_cast<uint32_t>(map);
  HammerCounts counts;
  auto bad = [&](const std::string& what) {
    if (counts.bad++ == 0) counts.firstBad = what;
  };
  const DWORD start = GetTickCount();
  // The unsigned difference stays right when the tick count wraps. Time is checked once a round,
  // so a started round is finished.
  for (uint32_t k = 0; GetTickCount() - start < milliseconds; ++k) {
    // Value bytes 1 to 254: as a float's bits neither a NaN nor an
    // infinity, so they cross the float interface unchanged.
    const uint8_t b = static_cast<uint8_t>(1 + (writer * 97 + k) % 254);
    // In round 0 writer 1 has b = 98 and stores 0x62626262, writer 2 has 195 and stores
    // 0xC3C3C3C3.
    const uint32_t word = b * 0x01010101u;
    standin::Plugin::CallWords(setInteger, {number, kIntegerOffset, word});
    standin::Plugin::CallWords(setFloat, {number, kFloatOffset, word});
    plugin.Call("SET FILE MAP STRING$",
                {Value::Int(map), Value::Int(StringOffset(writer)), Value::Str(StringFor(b))});
    counts.writes += 3;

    // The other writer may have stored its value since, so the read is tested for being whole, not
    // for equalling word.
    const uint32_t integer = standin::Plugin::CallWords(getInteger, {number, kIntegerOffset});
    if (!Whole(integer)) bad("integer " + std::to_string(integer));
    const uint32_t real = standin::Plugin::CallWords(getFloat, {number, kFloatOffset});
    if (!Whole(real)) bad("float bits " + std::to_string(real));
    // One field is this writer's own; the other may still be empty, which IsWrittenString accepts.
    for (int field = 1; field <= 2; ++field) {
      const std::string text =
          plugin.Call("GET FILE MAP STRING$", {Value::Int(map), Value::Int(StringOffset(field))})
              .text;
      if (!IsWrittenString(text)) bad("string \"" + text + "\"");
    }
    counts.reads += 4;
  }
  return counts;
}

}  // namespace testing_support
