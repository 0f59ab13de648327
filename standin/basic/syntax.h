// The program as the parser leaves it and the binder completes it: a tree
// of statements whose blocks (IF, FOR) hold their own statement lists.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace standin {
struct CommandRow;
}

namespace basic {

struct HostCommand;

// Every value has one of three kinds, fixed by how it is written: a
// variable by its name's suffix, a call by its row's result letter.
enum class Kind { kInteger, kFloat, kString };

// What a call runs: a row of the plug-in's table or a command of the host.
// Filled in by the binder.
struct CallTarget {
  const standin::CommandRow* row = nullptr;
  const HostCommand* hostCommand = nullptr;
};

struct Expression {
  enum class Type { kInteger, kFloat, kString, kVariable, kNegate, kBinary, kCall };
  Type type;
  int line;
  int32_t integer = 0;
  float real = 0;
  std::string text;  // string literal, variable name, operator or keyword phrase
  std::vector<std::unique_ptr<Expression>> operands;  // of an operator, or a call's arguments
  Kind kind = Kind::kInteger;                         // set by the binder
  CallTarget target;                                  // of a call
};
using ExpressionPtr = std::unique_ptr<Expression>;

struct Statement;
using StatementPtr = std::unique_ptr<Statement>;
using Block = std::vector<StatementPtr>;

struct PrintItem {
  ExpressionPtr value;
  char separator;  // ';', ',' or 0 when the item ends the statement
};

struct Statement {
  enum class Type { kPrint, kAssign, kIf, kFor, kCall, kEnd };
  Type type;
  int line;
  std::vector<PrintItem> items;  // PRINT; ends the line unless the last item has a separator
  std::string variable;          // assignment and FOR
  ExpressionPtr value;           // assignment value, FOR start, IF condition
  ExpressionPtr limit, step;     // FOR; no step means 1
  Block body, otherwise;         // IF (THEN and ELSE parts), FOR
  std::string keyword;           // command call
  std::vector<ExpressionPtr> arguments;
  CallTarget target;
};

struct Program {
  Block body;
};

// The kind a variable's name gives it.
inline Kind KindOfName(const std::string& name) {
  if (!name.empty() && name.back() == '$') return Kind::kString;
  if (!name.empty() && name.back() == '#') return Kind::kFloat;
  return Kind::kInteger;
}

}  // namespace basic
