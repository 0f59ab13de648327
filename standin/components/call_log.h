// What a stand-in component was asked, one line per call, for the tests.
// Each component DLL keeps its own log.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

namespace standin_components {

class CallLog {
 public:
  // Records "Name(arg,arg,...)" and, for a call that takes a file name, the
  // current directory it ran in.
  void Record(const std::string& call);
  void RecordFileCall(const std::string& call);
  // Calls of one query with consecutive numbers fold into one line
  // "Name(first..last)", so that a search over millions of numbers stays
  // one line.
  void RecordCounted(const char* name, int32_t number);

  void Clear();
  // The lines joined by "\n", valid until the next call of Text.
  const char* Text();
  const char* LastFileFolder() const { return lastFileFolder_.c_str(); }

 private:
  struct Line {
    std::string text;
    const char* countedName = nullptr;
    int32_t first = 0;
    int32_t last = 0;
  };
  std::vector<Line> lines_;
  std::string text_;
  std::string lastFileFolder_;
};

// The log of the component DLL this is built into (log_exports.cpp, which
// also exports it to the tests).
CallLog& ComponentLog();

std::string Args(const std::string& name, std::initializer_list<std::string> args);
std::string Args(const std::string& name, std::initializer_list<int32_t> args);

}  // namespace standin_components
