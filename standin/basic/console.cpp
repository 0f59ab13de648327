/*
 * Keeps the output column by counting the characters written since the last newline, so zones and
 * fresh lines need no question to the stream.
 */
#include "standin/basic/console.h"

#include <cstdio>

namespace basic {

void Console::Write(const std::string& text) {
  out_ << text;
  const size_t newline = text.rfind('\n');
  column_ = newline == std::string::npos ? column_ + text.size() : text.size() - newline - 1;
}

void Console::NextZone() {
  // Writes between 1 and 14 spaces: 9 from column 5, and a full 14 from column 14, where a zone
  // has just begun.
  Write(std::string(kZoneWidth - column_ % kZoneWidth, ' '));
}

void Console::EndLine() {
  out_ << '\n';
  column_ = 0;
}

void Console::FreshLine() {
  if (column_ != 0) EndLine();
}

std::string FormatValue(const standin::Value& value) {
  switch (value.kind) {
    case standin::Value::kInteger: return std::to_string(value.integer);
    case standin::Value::kFloat: {
      char text[32];
      std::snprintf(text, sizeof text, "%.7g", static_cast<double>(value.real));
      std::string shown = text;
      // A float that holds a whole number still reads as a float.
      if (shown.find_first_of(".eni") == std::string::npos) shown += ".0";
      return shown;
    }
    default: return value.text;
  }
}

}  // namespace basic
