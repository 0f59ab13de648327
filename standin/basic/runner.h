// The BASIC runner: reads a program, binds it to the plug-in's command table
// and runs it, in the way the host compiles and runs a game. The runner
// itself knows no command of the plug-in: its vocabulary is the rows that
// the plug-in's string-table resource lists, plus a few commands of the host.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "standin/basic/console.h"
#include "standin/basic/host_commands.h"
#include "standin/basic/syntax.h"
#include "standin/host_record.h"
#include "standin/plugin.h"

namespace basic {

struct Outcome {
  enum class Ending { kFinished, kQuitRequested, kScriptError };
  Ending ending;
  int exitCode;  // 0, the exit code of the quit request, or 1 after a fault of the program
};

class Runner {
 public:
  // Program output and the plug-in's error boxes go to `out`; faults of the
  // program ("line N: message") to `err`.
  Runner(standin::Plugin& plugin, standin::HostRecord& record, std::ostream& out,
         std::ostream& err);

  // Reads and binds a program. On a fault: prints it, returns false.
  bool Compile(const std::string& source, Program* program);
  // Hands the host record to the plug-in. False when the plug-in's start-up
  // asked the host to quit (its boxes are printed).
  bool Start();
  Outcome Execute(const Program& program);
  // Compile and Execute.
  Outcome Run(const std::string& source);

 private:
  void Report(int line, const std::string& message);

  standin::Plugin& plugin_;
  standin::HostRecord& record_;
  Console console_;
  std::ostream& err_;
  std::vector<HostCommand> hostCommands_;
};

}  // namespace basic
