// The command table as data, for the build-time generator: one Row per
// command and one Entry per entry point of the plug-in protocol.
#pragma once

#include <string>
#include <vector>

#include "command_table.h"

namespace tables {

struct Row {
  int id;
  std::string name, types, exportName, parameterText, function, summary, errors, example;

  bool isFunction() const { return !name.empty() && name.back() == '['; }
  std::string keyword() const { return isFunction() ? name.substr(0, name.size() - 1) : name; }
  std::string parameterTypes() const { return isFunction() ? types.substr(1) : types; }
};

struct Entry {
  std::string exportName, function, summary;
};

#define VANTREL_AS_ROW(id, name, types, exportName, parameterText, function, summary, errors, \
                       example)                                                               \
  Row{id, name, types, exportName, parameterText, #function, summary, errors, example},
inline const std::vector<Row> kRows = {VANTREL_COMMAND_ROWS(VANTREL_AS_ROW)};
#undef VANTREL_AS_ROW

#define VANTREL_AS_ENTRY(exportName, function, summary) Entry{exportName, #function, summary},
inline const std::vector<Entry> kEntries = {VANTREL_ENTRY_POINTS(VANTREL_AS_ENTRY)};
#undef VANTREL_AS_ENTRY

}  // namespace tables
