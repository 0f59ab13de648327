/*
 * Walks the bound tree: blocks run their statements in order, statements evaluate expressions
 * recursively, and both reach the plug-in or a host command through Call. Variables live in one
 * map for the whole program and appear at first use. After a plug-in call returns, new error boxes
 * are printed, and a quit request is thrown as Stop, as END is, to leave nested blocks and loops
 * at once for Run. Call targets and matching kinds must have been settled by binding.
 */
#include "standin/basic/interpreter.h"

#include <cmath>
#include <cstdint>

#include "standin/basic/host_commands.h"
#include "standin/basic/script_error.h"
#include "standin/system_watch.h"

namespace basic {

using standin::Value;

// The counts at construction are the baseline: boxes and quit requests from before are not
// reported.
BoxWatch::BoxWatch(Console& console)
    : console_(console),
      boxesShown_(standin::SystemWatch::errorBoxes().size()),
      quitRequestsBefore_(standin::SystemWatch::quitRequests()) {}

bool BoxWatch::ShowNewBoxes() {
  const std::vector<standin::ErrorBox>& boxes = standin::SystemWatch::errorBoxes();
  // boxesShown_ outlives the call, so a box is printed once. This relies on the list of boxes only
  // growing.
  for (; boxesShown_ < boxes.size(); ++boxesShown_) {
    console_.FreshLine();
    console_.Write("[" + boxes[boxesShown_].caption + "] " + boxes[boxesShown_].text);
    console_.EndLine();
  }
  return standin::SystemWatch::quitRequests() > quitRequestsBefore_;
}

namespace {

// How a program stops before its last statement: END, or the plug-in's
// quit request.
struct Stop {
  Ending ending;
  int line;
};

// A double holds every 32-bit integer and every float exactly, so mixed comparisons lose nothing.
double AsNumber(const Value& value) {
  return value.kind == Value::kFloat ? value.real : value.integer;
}

// Float to integer as the host converts it, towards zero; out of range
// saturates, where a plain cast would be undefined.
int32_t ToInteger(double number) {
  // NaN fails both range tests below and would otherwise reach the cast.
  if (std::isnan(number)) return 0;
  if (number >= 2147483647.0) return INT32_MAX;
  if (number <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(number);
}

int32_t Wrap(int64_t number) {
  // Keeps the low 32 bits, so 2147483647 + 1 becomes -2147483648. The unsigned steps make the cut
  // a plain modulo 2^32.
  return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(number)));
}

// A value in the kind a variable's name or a parameter's letter asks for.
Value Convert(Kind kind, const Value& value) {
  // A value that already has the kind passes unchanged. Strings and numbers are not converted into
  // each other, so such a mix must have been refused before.
  switch (kind) {
    case Kind::kInteger:
      return value.kind == Value::kFloat ? Value::Int(ToInteger(value.real)) : value;
    case Kind::kFloat:
      return value.kind == Value::kInteger ? Value::Float(static_cast<float>(value.integer))
                                           : value;
    default: return value;
  }
}

Value DefaultValue(Kind kind) {
  return kind == Kind::kString  ? Value::Str("")
         : kind == Kind::kFloat ? Value::Float(0)
                                : Value::Int(0);
}

}  // namespace

Ending Interpreter::Run(const Program& program) {
  try {
    RunBlock(program.body);
  } catch (const Stop& stop) {
    // END returns kFinished just as running past the last statement does; the recorded line tells
    // the two apart.
    stoppedAt_ = stop.line;
    return stop.ending;
  }
  return Ending::kFinished;
}

void Interpreter::RunBlock(const Block& block) {
  for (const StatementPtr& statement : block) RunStatement(*statement);
}

void Interpreter::RunStatement(const Statement& statement) {
  switch (statement.type) {
    case Statement::Type::kPrint: RunPrint(statement); break;
    case Statement::Type::kAssign: {
      const Value value = Evaluate(*statement.value);
      // The variable's own kind wins over the value's: assigning 2.7 to an integer variable stores
      // 2.
      Variable(statement.variable) = Convert(KindOfName(statement.variable), value);
      break;
    }
    case Statement::Type::kIf:
      // Any number other than zero is true. An IF without ELSE has an empty otherwise block, which
      // runs nothing.
      RunBlock(AsNumber(Evaluate(*statement.value)) != 0 ? statement.body : statement.otherwise);
      break;
    case Statement::Type::kFor: RunFor(statement); break;
    case Statement::Type::kCall: {
      std::vector<Value> arguments;
      for (const ExpressionPtr& argument : statement.arguments)
        arguments.push_back(Evaluate(*argument));
      Call(statement.line, statement.target, std::move(arguments));
      break;
    }
    case Statement::Type::kEnd: throw Stop{Ending::kFinished, statement.line};
  }
}

void Interpreter::RunPrint(const Statement& statement) {
  char last = 0;
  for (const PrintItem& item : statement.items) {
    console_.Write(FormatValue(Evaluate(*item.value)));
    if (item.separator == ',') console_.NextZone();
    last = item.separator;
  }
  // last is 0 when there are no items or the final one has no separator. A bare PRINT therefore
  // ends the line, while a trailing ";" or "," keeps it open for the next PRINT.
  if (last == 0) console_.EndLine();
}

void Interpreter::RunFor(const Statement& statement) {
  const Kind kind = KindOfName(statement.variable);
  // The reference stays valid while the body creates variables, because std::map does not move its
  // elements. The body may assign to the counter, and the loop goes on from the new value.
  Value& counter = Variable(statement.variable);
  counter = Convert(kind, Evaluate(*statement.value));
  // Limit and step are evaluated once, after the counter has its start value: FOR I = 1 TO I + 3
  // runs up to 4.
  const double limit = AsNumber(Evaluate(*statement.limit));
  const double step = statement.step ? AsNumber(Evaluate(*statement.step)) : 1;
  if (step == 0) throw ScriptError(statement.line, "a FOR loop with STEP 0 never ends");
  for (;;) {
    const double now = AsNumber(counter);
    // Tested before the body, so FOR I = 5 TO 1 runs no round. After FOR I = 1 TO 3 the counter is
    // left at 4.
    if (step > 0 ? now > limit : now < limit) break;
    RunBlock(statement.body);
    const double next = AsNumber(counter) + step;
    // Without this test a loop TO 2147483647 would not end: ToInteger would hold the counter at
    // the limit, which is never greater than itself.
    if (kind == Kind::kInteger && (next > INT32_MAX || next < INT32_MIN)) break;
    counter = Convert(kind, kind == Kind::kInteger ? Value::Int(ToInteger(next))
                                                   : Value::Float(static_cast<float>(next)));
  }
}

Value& Interpreter::Variable(const std::string& name) {
  auto found = variables_.find(name);
  if (found == variables_.end())
    found = variables_.emplace(name, DefaultValue(KindOfName(name))).first;
  return found->second;
}

Value Interpreter::Evaluate(const Expression& expression) {
  switch (expression.type) {
    case Expression::Type::kInteger: return Value::Int(expression.integer);
    case Expression::Type::kFloat: return Value::Float(expression.real);
    case Expression::Type::kString: return Value::Str(expression.text);
    case Expression::Type::kVariable: return Variable(expression.text);
    case Expression::Type::kNegate: {
      const Value value = Evaluate(*expression.operands[0]);
      // Negating in 64 bits avoids overflow for -2147483648, which Wrap then turns back into
      // -2147483648.
      return value.kind == Value::kFloat ? Value::Float(-value.real)
                                         : Value::Int(Wrap(-static_cast<int64_t>(value.integer)));
    }
    case Expression::Type::kBinary: {
      const Value left = Evaluate(*expression.operands[0]);
      const Value right = Evaluate(*expression.operands[1]);
      return Arithmetic(expression, left, right);
    }
    case Expression::Type::kCall: {
      std::vector<Value> arguments;
      for (const ExpressionPtr& argument : expression.operands)
        arguments.push_back(Evaluate(*argument));
      return Call(expression.line, expression.target, std::move(arguments));
    }
  }
  return Value::Int(0);
}

Value Interpreter::Arithmetic(const Expression& expression, const Value& left, const Value& right) {
  const std::string& op = expression.text;
  // Testing the left side is enough, since binding refuses a string beside a number. Strings
  // compare by character code, so "B" comes before "a".
  if (left.kind == Value::kString) {
    if (op == "+") return Value::Str(left.text + right.text);
    const int order = left.text.compare(right.text);
    const bool result = op == "="    ? order == 0
                        : op == "<>" ? order != 0
                        : op == "<"  ? order < 0
                        : op == ">"  ? order > 0
                        : op == "<=" ? order <= 0
                                     : order >= 0;
    return Value::Int(result ? 1 : 0);
  }
  // Comparisons are done in double: as floats, 16777217 and 16777216 would be equal.
  if (op != "+" && op != "-" && op != "*" && op != "/") {
    const double a = AsNumber(left), b = AsNumber(right);
    const bool result = op == "="    ? a == b
                        : op == "<>" ? a != b
                        : op == "<"  ? a < b
                        : op == ">"  ? a > b
                        : op == "<=" ? a <= b
                                     : a >= b;
    return Value::Int(result ? 1 : 0);
  }
  // Covers floats too, so a division by 0.0 stops the program instead of giving infinity.
  if (op == "/" && AsNumber(right) == 0) throw ScriptError(expression.line, "division by zero");
  if (left.kind == Value::kInteger && right.kind == Value::kInteger) {
    // 64 bits hold any product of two 32-bit integers, and also -2147483648 / -1, which Wrap
    // brings back to -2147483648. Integer division cuts towards zero: -7 / 2 is -3.
    const int64_t a = left.integer, b = right.integer;
    const int64_t result = op == "+" ? a + b : op == "-" ? a - b : op == "*" ? a * b : a / b;
    return Value::Int(Wrap(result));
  }
  // One float operand is enough to come here: 1 / 2.0 is 0.5, where 1 / 2 is 0.
  const float a = static_cast<float>(AsNumber(left)), b = static_cast<float>(AsNumber(right));
  return Value::Float(op == "+" ? a + b : op == "-" ? a - b : op == "*" ? a * b : a / b);
}

Value Interpreter::Call(int line, const CallTarget& target, std::vector<Value> arguments) {
  // The host converts each argument to its parameter's kind; doing it here
  // keeps a float that is out of an integer's range well defined.
  const std::string letters =
      target.row ? target.row->parameterTypes() : target.hostCommand->parameters;
  for (size_t i = 0; i < arguments.size() && i < letters.size(); ++i) {
    const char letter = letters[i];
    arguments[i] = Convert(letter == 'F'   ? Kind::kFloat
                           : letter == 'L' ? Kind::kInteger
                                           : Kind::kString,
                           arguments[i]);
  }
  if (target.hostCommand) {
    try {
      return target.hostCommand->run(arguments);
    } catch (const std::exception& error) {
      throw ScriptError(line, error.what());
    }
  }
  Value result;
  try {
    result = plugin_.Call(*target.row, arguments);
  } catch (const standin::CallError& error) {
    throw ScriptError(line, error.what());
  }
  // Boxes are printed before the result is used, so they appear ahead of what the calling
  // statement prints. On a quit request the result is dropped.
  if (boxes_.ShowNewBoxes()) throw Stop{Ending::kQuitRequested, line};
  return result;
}

}  // namespace basic
