// Build-time generator: turns the command table into the module-definition
// file, the string-table resource script and the command reference, after
// checking that each row's type letters agree with its export's decoration.
//
// usage: generate_tables DEF_FILE RC_FILE MARKDOWN_FILE

#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "command_table.h"

namespace {

struct Row {
  int id;
  std::string name, types, exportName, parameterText, function, summary, errors, example;
};

struct Entry {
  std::string exportName, function, summary;
};

#define VANTREL_AS_ROW(id, name, types, exportName, parameterText, function, summary, errors, \
                       example)                                                               \
  Row{id, name, types, exportName, parameterText, #function, summary, errors, example},
const std::vector<Row> kRows = {VANTREL_COMMAND_ROWS(VANTREL_AS_ROW)};
#undef VANTREL_AS_ROW

#define VANTREL_AS_ENTRY(exportName, function, summary) Entry{exportName, #function, summary},
const std::vector<Entry> kEntries = {VANTREL_ENTRY_POINTS(VANTREL_AS_ENTRY)};
#undef VANTREL_AS_ENTRY

// The decoration letters a row's types call for: "YA", the result, the
// parameters, "@Z" (or "XZ" without parameters). An "L" may be signed (H) or
// unsigned (K); the export name decides, so this returns a pattern in which
// '?' stands for either.
std::string ExpectedDecoration(const Row& row) {
  const bool isFunction = !row.name.empty() && row.name.back() == '[';
  std::string result = "X";
  std::string parameters;
  std::string letters = row.types;
  if (isFunction) {
    if (letters.empty()) return "";
    const char r = letters[0];
    letters.erase(0, 1);
    result = r == 'L' ? "?" : "K";    // float and string results travel as unsigned integers
    if (r == 'S') parameters += "K";  // the host's previous result string
  }
  for (char c : letters) {
    if (c == 'L')
      parameters += "?";
    else if (c == 'F')
      parameters += "M";
    else if (c == 'S')
      parameters += "K";
    else
      return "";
  }
  return "YA" + result + (parameters.empty() ? "XZ" : parameters + "@Z");
}

bool MatchesPattern(const std::string& pattern, const std::string& text) {
  if (pattern.size() != text.size()) return false;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '?' ? (text[i] != 'H' && text[i] != 'K') : pattern[i] != text[i])
      return false;
  }
  return true;
}

std::string RcString(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"')
      out += "\"\"";
    else if (c == '\\')
      out += "\\\\";
    else
      out += c;
  }
  return out + "\"";
}

std::string TypeWord(char letter) {
  return letter == 'L' ? "integer" : letter == 'F' ? "float" : "string";
}

void WriteReference(std::ostream& out) {
  out << "# Command reference\n\n"
         "Generated from `resources/command_table.h` at build time; do not edit by hand.\n\n"
         "Runtime errors: 1 no core data record, 2 no memory for a result string, 7 block or map "
         "number outside 0 to 255, 11 block number not in use, 133 block file cannot be opened or "
         "created. Each shows a message box and asks the host to end the program.\n\n";
  for (const Row& row : kRows) {
    const bool isFunction = row.name.back() == '[';
    const std::string keyword = isFunction ? row.name.substr(0, row.name.size() - 1) : row.name;
    out << "## " << keyword;
    if (row.exportName == "?OpenFileBlock@@YAXKHK@Z") out << " (with key)";
    out << "\n\n";
    std::string letters = isFunction ? row.types.substr(1) : row.types;
    std::vector<std::string> names;
    for (size_t start = 0; !row.parameterText.empty();) {
      const size_t comma = row.parameterText.find(", ", start);
      names.push_back(row.parameterText.substr(start, comma - start));
      if (comma == std::string::npos) break;
      start = comma + 2;
    }
    std::string form = keyword;
    std::string params;
    for (size_t i = 0; i < letters.size(); ++i) {
      const std::string name = i < names.size() ? names[i] : "value" + std::to_string(i + 1);
      params += (i ? ", " : "") + name + " (" + TypeWord(letters[i]) + ")";
    }
    out << "- Form: `" << form
        << (isFunction        ? "("
            : letters.empty() ? ""
                              : " ")
        << params << (isFunction ? ")" : "") << "`\n";
    out << "- Result: " << (isFunction ? TypeWord(row.types[0]) : std::string("none")) << "\n";
    out << "- " << row.summary << "\n";
    out << "- Runtime errors: " << (row.errors.empty() ? std::string("none") : row.errors) << "\n";
    out << "- Example: `" << row.example << "`\n";
    out << "- Export: `" << row.exportName << "` (row " << row.id << ")\n\n";
  }
  out << "## Entry points\n\n";
  for (const Entry& entry : kEntries) {
    out << "- `" << entry.exportName << "`: " << entry.summary << "\n";
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::cerr << "usage: generate_tables DEF_FILE RC_FILE MARKDOWN_FILE\n";
    return 2;
  }
  bool ok = true;
  for (const Row& row : kRows) {
    const std::string decoration = row.exportName.substr(row.exportName.find("@@") + 2);
    if (!MatchesPattern(ExpectedDecoration(row), decoration)) {
      std::cerr << "row " << row.id << ": types \"" << row.types << "\" do not fit export "
                << row.exportName << "\n";
      ok = false;
    }
  }
  if (!ok) return 1;

  std::ofstream def(argv[1]);
  def << "; Generated from resources/command_table.h.\nEXPORTS\n";
  for (const Row& row : kRows) def << "  \"" << row.exportName << "\" = " << row.function << "\n";
  for (const Entry& entry : kEntries) {
    def << "  \"" << entry.exportName << "\" = " << entry.function << "\n";
  }

  std::ofstream rc(argv[2]);
  rc << "// Generated from resources/command_table.h.\nLANGUAGE 9, 1\nSTRINGTABLE\nBEGIN\n";
  for (const Row& row : kRows) {
    rc << "  " << row.id << ", "
       << RcString(row.name + "%" + row.types + "%" + row.exportName + "%" + row.parameterText)
       << "\n";
  }
  rc << "END\n";

  std::ofstream md(argv[3], std::ios::binary);
  WriteReference(md);
  return def && rc && md ? 0 : 1;
}
