// A fault of the BASIC program itself, found while it is read or while it
// runs: the runner stops and shows "line N: message".
#pragma once

#include <stdexcept>
#include <string>

namespace basic {

class ScriptError : public std::runtime_error {
 public:
  ScriptError(int line, const std::string& message) : std::runtime_error(message), line_(line) {}
  int line() const { return line_; }

 private:
  int line_;
};

}  // namespace basic
