// Completes a parsed program before it runs, as a compiler would: gives
// every expression its kind, finds the row (or host command) behind every
// call by its keyword phrase and the kinds of its arguments, and refuses
// mixed kinds, so that a wrong argument list stops the program before its
// first statement runs.
#pragma once

#include <vector>

#include "standin/basic/host_commands.h"
#include "standin/basic/syntax.h"
#include "standin/plugin.h"

namespace basic {

// Throws ScriptError at the first fault.
void Bind(Program& program, const standin::Plugin& plugin,
          const std::vector<HostCommand>& hostCommands);

// "integer", "float" or "string".
const char* KindName(Kind kind);

}  // namespace basic
