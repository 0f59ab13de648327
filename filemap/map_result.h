// What the last command on a file map number came to: done, or the one
// reason it did nothing. The numbers are the ones a program sees in GET FILE
// MAP RESULT; they never change meaning, and new reasons take new numbers.
// Platform-free, so that the command reference's generator lists them too.
#pragma once

#include <cstdint>
#include <string>

namespace filemap {

enum class MapResult : int32_t {
  kDone = 0,
  kBadNumber = 1,     // the map number lies outside 0 to 255
  kNoMap = 2,         // no map has this number (never created, or destroyed)
  kNotAttached = 3,   // the number's map did not attach; its CREATE or OPEN said why
  kNameRefused = 4,   // longer than 73 characters, or a name the system refuses
  kTooLarge = 5,      // the data size passes 4,294,967,287, or no view of it fits in memory
  kAccessDenied = 6,  // the system denies access to an object of the name
  kOutOfMemory = 7,   // memory ran out
  kOutsideMap = 8,    // the offset lies outside the map's data area
  kRefused = 9,       // the system refused the map for another reason
};
// The highest number in use; every number from kDone to it is a reason.
constexpr MapResult kLastMapResult = MapResult::kRefused;

// The short English text of a reason: "done", "the name is refused"...
inline const char* MapResultText(MapResult result) {
  switch (result) {
    case MapResult::kDone: return "done";
    case MapResult::kBadNumber: return "no such map number";
    case MapResult::kNoMap: return "no map has this number";
    case MapResult::kNotAttached: return "the map is not attached";
    case MapResult::kNameRefused: return "the name is refused";
    case MapResult::kTooLarge: return "the map is too large";
    case MapResult::kAccessDenied: return "access is denied";
    case MapResult::kOutOfMemory: return "out of memory";
    case MapResult::kOutsideMap: return "outside the map";
    case MapResult::kRefused: return "the system refused the map";
  }
  return "unknown";
}

// What GET FILE MAP RESULT$ shows: the reason's text, then ": " and the
// map's name (or the number, for one out of range) when there is one.
inline std::string MapResultLine(MapResult result, const std::string& subject) {
  std::string line = MapResultText(result);
  if (result != MapResult::kDone && !subject.empty()) line += ": " + subject;
  return line;
}

}  // namespace filemap
