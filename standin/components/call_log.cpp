/*
 * Keeps a component's calls as lines and joins them into one text on request. Record stores
 * finished text, while RecordCounted stores a name and a number range that Text words later. A
 * line recorded in between ends the range.
 */
#include "standin/components/call_log.h"

#include <windows.h>

namespace standin_components {

void CallLog::Record(const std::string& call) {
  lines_.push_back({call});
}

void CallLog::RecordFileCall(const std::string& call) {
  Record(call);
  char folder[MAX_PATH + 1] = {};
  GetCurrentDirectoryA(sizeof folder, folder);
  lastFileFolder_ = folder;
}

void CallLog::RecordCounted(const char* name, int32_t number) {
  // Names are compared by address, so a caller passes the same pointer each time. After 5, 6 and 7
  // the line holds 5..7; another 7 or a jump to 9 starts a new one.
  if (!lines_.empty() && lines_.back().countedName == name && lines_.back().last + 1 == number) {
    lines_.back().last = number;
    return;
  }
  // Only the pointer is kept, so the name must outlive the line; a string literal does.
  lines_.push_back({"", name, number, number});
}

void CallLog::Clear() {
  lines_.clear();
  lastFileFolder_.clear();
}

const char* CallLog::Text() {
  text_.clear();
  for (const Line& line : lines_) {
    if (!text_.empty()) text_ += '\n';
    if (!line.countedName) {
      text_ += line.text;
    } else if (line.first == line.last) {
      // A range of one reads as a plain call, Name(5).
      text_ += Args(line.countedName, {line.first});
    } else {
      text_ += std::string(line.countedName) + "(" + std::to_string(line.first) + ".." +
               std::to_string(line.last) + ")";
    }
  }
  return text_.c_str();
}

std::string Args(const std::string& name, std::initializer_list<std::string> args) {
  std::string text = name + "(";
  bool first = true;
  for (const std::string& arg : args) {
    if (!first) text += ',';
    text += arg;
    first = false;
  }
  return text + ")";
}

std::string Args(const std::string& name, std::initializer_list<int32_t> args) {
  std::string text = name + "(";
  bool first = true;
  for (int32_t arg : args) {
    if (!first) text += ',';
    text += std::to_string(arg);
    first = false;
  }
  return text + ")";
}

}  // namespace standin_components
