// Where PRINT writes: an output stream that knows its column, for PRINT's
// "," (next zone of 14 columns) and for starting the plug-in's error boxes
// on a line of their own.
#pragma once

#include <ostream>
#include <string>

#include "standin/plugin.h"

namespace basic {

class Console {
 public:
  explicit Console(std::ostream& out) : out_(out) {}

  void Write(const std::string& text);
  void NextZone();
  void EndLine();
  void FreshLine();  // ends the line only when something stands on it
  void Flush() { out_.flush(); }

 private:
  static constexpr size_t kZoneWidth = 14;
  std::ostream& out_;
  size_t column_ = 0;
};

// How PRINT shows a value: integers in decimal, floats with up to seven
// significant digits and always a decimal point or exponent (2.0, 0.1, 1e+10),
// strings as they are.
std::string FormatValue(const standin::Value& value);

}  // namespace basic
