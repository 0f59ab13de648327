// The command reference, docs/commands.md: the prose of a Markdown template
// with the command table's parts in its lines in double braces.
#pragma once

#include <istream>
#include <ostream>
#include <string>

namespace tables {

// Copies the template to out, dropping its "{{#" comment lines and putting
// each part in place of its line ("{{commands}}"). False, with the problem,
// when a line names no part or a part has no line.
bool WriteReference(std::istream& reference, std::ostream& out, std::string& problem);

}  // namespace tables
