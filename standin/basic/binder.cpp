/*
 * Walks a parsed program before it runs, giving expressions their kinds and calls their targets.
 * Statements recurse through nested blocks, and expressions are bound from the operands up, so a
 * call knows the kinds of its arguments before a form is picked for it. Results are written into
 * the program's own nodes. The first mismatch throws a ScriptError with its line, leaving the
 * nodes after it unbound.
 */
#include "standin/basic/binder.h"

#include "standin/basic/script_error.h"

namespace basic {

const char* KindName(Kind kind) {
  switch (kind) {
    case Kind::kInteger: return "integer";
    case Kind::kFloat: return "float";
    default: return "string";
  }
}

namespace {

bool IsNumber(Kind kind) {
  return kind != Kind::kString;
}

// Any letter other than 'S' and 'F' counts as an integer, so 'L' needs no case of its own.
Kind KindOfLetter(char letter) {
  return letter == 'S' ? Kind::kString : letter == 'F' ? Kind::kFloat : Kind::kInteger;
}

// A value that stands for an argument of that kind when the plug-in picks
// the form of a command.
standin::Value Sample(Kind kind) {
  switch (kind) {
    case Kind::kInteger: return standin::Value::Int(0);
    case Kind::kFloat: return standin::Value::Float(0);
    default: return standin::Value::Str("");
  }
}

// Used for both halves of the "no form of" message. An integer and a string give "(integer,
// string)", and no arguments give "()".
std::string KindList(const std::vector<Kind>& kinds) {
  std::string list = "(";
  for (size_t i = 0; i < kinds.size(); ++i)
    list += (i ? ", " : "") + std::string(KindName(kinds[i]));
  return list + ")";
}

std::string LetterList(const std::string& letters) {
  std::vector<Kind> kinds;
  for (char letter : letters) kinds.push_back(KindOfLetter(letter));
  return KindList(kinds);
}

// The rule of the host: a number of either kind may stand for the other.
bool Fits(const std::string& letters, const std::vector<Kind>& kinds) {
  // The counts must agree first, since the loop indexes both sequences with the same i.
  if (letters.size() != kinds.size()) return false;
  for (size_t i = 0; i < kinds.size(); ++i) {
    // Only string against non-string matters here: letters "LF" fit a float and an integer, but
    // "LS" does not fit two numbers.
    if ((letters[i] == 'S') != (kinds[i] == Kind::kString)) return false;
  }
  return true;
}

// Holds references only, so the plug-in and the host command list must outlive the binder. Call
// targets keep pointers into that list, so it must also stay alive and unmoved for as long as the
// bound program is used.
class Binder {
 public:
  Binder(const standin::Plugin& plugin, const std::vector<HostCommand>& hostCommands)
      : plugin_(plugin), hostCommands_(hostCommands) {}

  void BindBlock(Block& block) {
    for (StatementPtr& statement : block) BindStatement(*statement);
  }

 private:
  void BindStatement(Statement& statement) {
    const int line = statement.line;
    switch (statement.type) {
      case Statement::Type::kPrint:
        for (PrintItem& item : statement.items) BindExpression(*item.value);
        break;
      case Statement::Type::kAssign: {
        // A variable's kind comes from its name alone, so no table of declarations is kept. A
        // float assigned to an integer variable passes, because only a mix of string and number is
        // refused.
        const Kind want = KindOfName(statement.variable);
        const Kind have = BindExpression(*statement.value);
        if (IsNumber(want) != IsNumber(have))
          throw ScriptError(line, statement.variable + " takes " +
                                      (IsNumber(want) ? "a number" : "a string") + ", not " +
                                      (IsNumber(have) ? "a number" : "a string"));
        break;
      }
      case Statement::Type::kIf:
        if (!IsNumber(BindExpression(*statement.value)))
          throw ScriptError(line, "IF needs a number or a comparison, not a string");
        BindBlock(statement.body);
        BindBlock(statement.otherwise);
        break;
      case Statement::Type::kFor:
        if (!IsNumber(KindOfName(statement.variable)))
          throw ScriptError(line, "FOR counts with a number variable, not " + statement.variable);
        for (Expression* bound :
             {statement.value.get(), statement.limit.get(), statement.step.get()}) {
          // A bound may be null, as when a loop has no step, and is then skipped.
          if (bound && !IsNumber(BindExpression(*bound)))
            throw ScriptError(line, "FOR needs numbers, not a string");
        }
        BindBlock(statement.body);
        break;
      case Statement::Type::kCall: {
        std::vector<Kind> kinds;
        for (ExpressionPtr& argument : statement.arguments)
          kinds.push_back(BindExpression(*argument));
        // The false asks for a form without a result, as nothing in a statement would receive one.
        statement.target = Resolve(line, statement.keyword, kinds, false);
        break;
      }
      case Statement::Type::kEnd: break;
    }
  }

  // Stores the kind in the node as well as returning it. Operands are to be bound through here,
  // not through KindOf, or their own kind field stays unset.
  Kind BindExpression(Expression& expression) {
    expression.kind = KindOf(expression);
    return expression.kind;
  }

  Kind KindOf(Expression& expression) {
    const int line = expression.line;
    switch (expression.type) {
      case Expression::Type::kInteger: return Kind::kInteger;
      case Expression::Type::kFloat: return Kind::kFloat;
      case Expression::Type::kString: return Kind::kString;
      case Expression::Type::kVariable: return KindOfName(expression.text);
      case Expression::Type::kNegate: {
        const Kind kind = BindExpression(*expression.operands[0]);
        if (!IsNumber(kind)) throw ScriptError(line, "a string cannot be negated");
        return kind;
      }
      case Expression::Type::kBinary: {
        const Kind left = BindExpression(*expression.operands[0]);
        const Kind right = BindExpression(*expression.operands[1]);
        const std::string& op = expression.text;
        if (IsNumber(left) != IsNumber(right))
          throw ScriptError(line, "'" + op + "' cannot join a string and a number");
        // Any operator outside these four is taken as a comparison, so a new arithmetic operator
        // must be added here or its result is typed as an integer.
        const bool comparison = op != "+" && op != "-" && op != "*" && op != "/";
        // Comes before the string check, so two strings may be compared, and the result is an
        // integer even then.
        if (comparison) return Kind::kInteger;
        if (left == Kind::kString) {
          if (op != "+") throw ScriptError(line, "strings can be joined with '+' only");
          return Kind::kString;
        }
        // One float operand makes the result float: 1 + 2.5 is float, while 7 / 2 keeps the
        // integer kind.
        return left == Kind::kFloat || right == Kind::kFloat ? Kind::kFloat : Kind::kInteger;
      }
      case Expression::Type::kCall: {
        std::vector<Kind> kinds;
        for (ExpressionPtr& argument : expression.operands)
          kinds.push_back(BindExpression(*argument));
        expression.target = Resolve(line, expression.text, kinds, true);
        // Resolve either throws or sets one of the two pointers, so a null row means hostCommand
        // is valid.
        const char result = expression.target.row ? expression.target.row->resultType()
                                                  : expression.target.hostCommand->result;
        return KindOfLetter(result);
      }
    }
    return Kind::kInteger;
  }

  // Picks the form of a command that fits the argument kinds, or throws with the forms it
  // collected on the way. The function flag tells a call inside an expression, which needs a
  // result, from a call as a statement.
  CallTarget Resolve(int line, const std::string& keyword, const std::vector<Kind>& kinds,
                     bool function) {
    CallTarget target;
    std::vector<std::string> forms;
    // One plug-in row with this keyword is enough to hide the host commands of the same name, even
    // if no plug-in form fits.
    if (!plugin_.RowsNamed(keyword).empty()) {
      std::vector<standin::Value> samples;
      for (Kind kind : kinds) samples.push_back(Sample(kind));
      // The plug-in makes the choice itself from sample values, since the real arguments are not
      // computed until the program runs.
      target.row = plugin_.Choose(keyword, samples);
      // A form of the wrong sort is dropped here, so the call ends in the "no form of" error
      // below.
      if (target.row && target.row->isFunction() != function) target.row = nullptr;
      // Looking the export up now reports a missing one with the script's line before any
      // statement has run.
      if (target.row && !plugin_.Resolve(target.row->exportName))
        throw ScriptError(line, "the plug-in does not export " + target.row->exportName);
      for (const standin::CommandRow* row : plugin_.RowsNamed(keyword))
        forms.push_back(LetterList(row->parameterTypes()));
    } else {
      for (const HostCommand& command : hostCommands_) {
        // A result letter of 0 marks a host command that returns nothing, so it is matched only
        // for statement calls.
        if (command.keyword != keyword || (command.result != 0) != function) continue;
        // The search goes on after a match so a later fitting form replaces an earlier one: with
        // forms "L" and then "F", an integer argument ends up with "F".
        if (Fits(command.parameters, kinds)) target.hostCommand = &command;
        forms.push_back(LetterList(command.parameters));
      }
    }
    if (target.row || target.hostCommand) return target;
    std::string message = "no form of " + keyword + " takes " + KindList(kinds) + "; it takes ";
    for (size_t i = 0; i < forms.size(); ++i) message += (i ? " or " : "") + forms[i];
    throw ScriptError(line, message);
  }

  const standin::Plugin& plugin_;
  const std::vector<HostCommand>& hostCommands_;
};

}  // namespace

void Bind(Program& program, const standin::Plugin& plugin,
          const std::vector<HostCommand>& hostCommands) {
  Binder(plugin, hostCommands).BindBlock(program.body);
}

}  // namespace basic
