// Reads a BASIC program into its statement tree. The parser knows the
// language's own keywords and the phrases of a vocabulary, nothing of what a
// command does or which arguments it takes: that is the binder's business.
//
// Statements, one to a line:
//   PRINT [item {; | , item} [; | ,]]
//   variable = expression
//   IF condition THEN                 (block form, closed by ENDIF or END IF,
//     ... [ELSE ...] ENDIF             with an optional ELSE line)
//   IF condition THEN statement [ELSE statement]
//   FOR variable = first TO last [STEP step] ... NEXT [variable]
//   END
//   COMMAND PHRASE [argument {, argument}]
// Expressions: literals, variables, function phrases with their arguments in
// parentheses, unary -, * /, + -, and the comparisons = <> < > <= >=.
#pragma once

#include <string>

#include "standin/basic/syntax.h"
#include "standin/basic/vocabulary.h"

namespace basic {

// Throws ScriptError at the first fault.
Program Parse(const std::string& source, const Vocabulary& vocabulary);

}  // namespace basic
