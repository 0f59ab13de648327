// The command reference, docs/commands.md, written from the command table.
#pragma once

#include <ostream>

namespace tables {

void WriteReference(std::ostream& out);

}  // namespace tables
