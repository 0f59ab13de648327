// Runs a bound program. Plug-in calls go through standin::Plugin, which
// converts the arguments by the row's letters and hands string functions the
// previous result string; the plug-in's error boxes, which the stand-in host
// catches, are printed as caption and text, and once the plug-in has asked
// the host to quit the program ends there, as the host's message loop would
// end it.
#pragma once

#include <map>
#include <string>

#include "standin/basic/console.h"
#include "standin/basic/syntax.h"
#include "standin/plugin.h"

namespace basic {

enum class Ending { kFinished, kQuitRequested };

// Prints the error boxes that the plug-in has shown since the last look.
class BoxWatch {
 public:
  explicit BoxWatch(Console& console);
  // True when the plug-in has asked the host to quit since the watch began.
  bool ShowNewBoxes();

 private:
  Console& console_;
  size_t boxesShown_;
  int quitRequestsBefore_;
};

class Interpreter {
 public:
  Interpreter(standin::Plugin& plugin, Console& console)
      : plugin_(plugin), console_(console), boxes_(console) {}

  // Throws ScriptError when the program does what the language cannot (a
  // division by zero, a call the plug-in refuses).
  Ending Run(const Program& program);
  // The line of the END or of the call that ended the program early.
  int stoppedAt() const { return stoppedAt_; }

 private:
  void RunBlock(const Block& block);
  void RunStatement(const Statement& statement);
  void RunPrint(const Statement& statement);
  void RunFor(const Statement& statement);
  standin::Value Evaluate(const Expression& expression);
  standin::Value Arithmetic(const Expression& expression, const standin::Value& left,
                            const standin::Value& right);
  standin::Value Call(int line, const CallTarget& target, std::vector<standin::Value> arguments);
  standin::Value& Variable(const std::string& name);

  standin::Plugin& plugin_;
  Console& console_;
  std::map<std::string, standin::Value> variables_;
  BoxWatch boxes_;
  int stoppedAt_ = 0;
};

}  // namespace basic
