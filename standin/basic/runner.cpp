/*
 * Takes BASIC source through parsing, binding and interpretation, and turns a ScriptError from any
 * of these stages into one message and an outcome. Compile fills the caller's Program, which
 * Execute then interprets. Run joins those two without calling Start, so a caller whose plug-in
 * needs the host record calls Start before it.
 */
#include "standin/basic/runner.h"

#include "standin/basic/binder.h"
#include "standin/basic/interpreter.h"
#include "standin/basic/parser.h"
#include "standin/basic/script_error.h"
#include "standin/system_watch.h"

namespace basic {

Runner::Runner(standin::Plugin& plugin, standin::HostRecord& record, std::ostream& out,
               std::ostream& err)
    : plugin_(plugin),
      record_(record),
      console_(out),
      err_(err),
      hostCommands_(MakeHostCommands(record)) {}

void Runner::Report(int line, const std::string& message) {
  // Flushing the console first keeps the message behind earlier program output when both streams
  // share a terminal.
  console_.FreshLine();
  console_.Flush();
  err_ << "line " << line << ": " << message << std::endl;
}

bool Runner::Compile(const std::string& source, Program* program) {
  Vocabulary vocabulary;
  for (const standin::CommandRow& row : plugin_.rows())
    vocabulary.Add(row.keyword(), row.isFunction());
  for (const HostCommand& command : hostCommands_)
    vocabulary.Add(command.keyword, command.result != 0);
  try {
    *program = Parse(source, vocabulary);
    // Bind completes the tree in place, so after a fault here *program can be left partly bound
    // and must not be executed.
    Bind(*program, plugin_, hostCommands_);
    return true;
  } catch (const ScriptError& error) {
    Report(error.line(), error.what());
    return false;
  }
}

bool Runner::Start() {
  // The decorated name stands for void __cdecl ReceiveCoreDataPtr(void*), and the cast has to
  // agree with it.
  const auto receive = reinterpret_cast<void (*)(void*)>(
      reinterpret_cast<void*>(plugin_.Resolve("?ReceiveCoreDataPtr@@YAXPAX@Z")));
  if (!receive) {
    console_.Flush();
    err_ << "the plug-in has no ReceiveCoreDataPtr" << std::endl;
    return false;
  }
  BoxWatch boxes(console_);
  receive(record_.data());
  const bool quit = boxes.ShowNewBoxes();
  console_.Flush();
  return !quit;
}

Outcome Runner::Execute(const Program& program) {
  Interpreter interpreter(plugin_, console_);
  Outcome outcome{Outcome::Ending::kFinished, 0};
  try {
    // This Ending is the interpreter's own enum, distinct from Outcome::Ending, hence the
    // translation.
    if (interpreter.Run(program) == Ending::kQuitRequested) {
      outcome = {Outcome::Ending::kQuitRequested, standin::SystemWatch::lastExitCode()};
      Report(interpreter.stoppedAt(), "the plug-in asked the host to quit; the program ends here");
    }
  } catch (const ScriptError& error) {
    Report(error.line(), error.what());
    outcome = {Outcome::Ending::kScriptError, 1};
  }
  console_.FreshLine();
  console_.Flush();
  return outcome;
}

Outcome Runner::Run(const std::string& source) {
  Program program;
  if (!Compile(source, &program)) return {Outcome::Ending::kScriptError, 1};
  return Execute(program);
}

}  // namespace basic
