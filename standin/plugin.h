// The stand-in host's view of the plug-in: it loads the DLL, reads the
// command table from the DLL's own string-table resource as the host's
// compiler does, finds each row's export by its decorated name and calls it
// with values converted by the row's type letters.
#pragma once

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace standin {

struct CommandRow {
  int id = 0;
  std::string name;  // with the trailing "[" of a function
  std::string types;
  std::string exportName;
  std::string parameterText;

  bool isFunction() const { return !name.empty() && name.back() == '['; }
  std::string keyword() const { return isFunction() ? name.substr(0, name.size() - 1) : name; }
  char resultType() const { return isFunction() ? types[0] : 0; }
  std::string parameterTypes() const { return isFunction() ? types.substr(1) : types; }
};

// A BASIC value: integer, float or string.
struct Value {
  enum Kind { kInteger, kFloat, kString };
  Kind kind = kInteger;
  int32_t integer = 0;
  float real = 0;
  std::string text;

  static Value Int(int32_t v) {
    Value x;
    x.kind = kInteger;
    x.integer = v;
    return x;
  }
  static Value Float(float v) {
    Value x;
    x.kind = kFloat;
    x.real = v;
    return x;
  }
  static Value Str(std::string v) {
    Value x;
    x.kind = kString;
    x.text = std::move(v);
    return x;
  }
  char letter() const { return kind == kInteger ? 'L' : kind == kFloat ? 'F' : 'S'; }
};

class CallError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Plugin {
 public:
  Plugin() = default;
  ~Plugin();
  Plugin(const Plugin&) = delete;
  Plugin& operator=(const Plugin&) = delete;

  // Loads the DLL and reads its command table; false with error() set.
  bool Load(const std::string& path);
  HMODULE module() const { return module_; }
  const std::string& error() const { return error_; }

  const std::vector<CommandRow>& rows() const { return rows_; }
  // Every name of the DLL's export directory, in its order.
  std::vector<std::string> ExportNames() const;
  FARPROC Resolve(const std::string& exportName) const;

  // The rows of that keyword phrase (without "["), and the one whose
  // parameter letters fit the arguments' kinds; an integer may stand for a
  // float. Null when none fits.
  std::vector<const CommandRow*> RowsNamed(const std::string& keyword) const;
  const CommandRow* Choose(const std::string& keyword, const std::vector<Value>& args) const;

  // Calls a row as the host does. A string function is handed the previous
  // result string first and its result becomes the next previous one. A
  // result of type "S" that is null comes back as an empty string with
  // nullResult() set. Throws CallError when the arguments do not fit.
  Value Call(const CommandRow& row, const std::vector<Value>& args);
  Value Call(const std::string& keyword, const std::vector<Value>& args);
  bool nullResult() const { return nullResult_; }
  uint32_t previousResult() const { return previousResult_; }

  // A cdecl call with 32-bit words; the result is EAX.
  static uint32_t CallWords(FARPROC function, const std::vector<uint32_t>& words);

 private:
  bool ReadCommandTable();

  HMODULE module_ = nullptr;
  std::string error_;
  std::vector<CommandRow> rows_;
  uint32_t previousResult_ = 0;
  bool nullResult_ = false;
};

// Splits "NAME%TYPES%EXPORT%PARAMETERS" into a row; false when it has not
// four fields.
bool ParseCommandRow(int id, const std::string& text, CommandRow* row);

}  // namespace standin
