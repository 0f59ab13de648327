// Build-time generator: turns the command table into the module-definition
// file, the string-table resource script and the command reference (from
// its Markdown template), after checking that each row's type letters agree
// with its export's decoration.
//
// usage: generate_tables TEMPLATE DEF_FILE RC_FILE MARKDOWN_FILE

#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "command_reference.h"
#include "table_rows.h"

namespace {

using tables::Entry;
using tables::kEntries;
using tables::kRows;
using tables::Row;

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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::cerr << "usage: generate_tables TEMPLATE DEF_FILE RC_FILE MARKDOWN_FILE\n";
    return 2;
  }
  std::ifstream reference(argv[1], std::ios::binary);
  if (!reference) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 1;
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
  std::ostringstream markdown;
  std::string problem;
  if (!tables::WriteReference(reference, markdown, problem)) {
    std::cerr << argv[1] << ": " << problem << "\n";
    return 1;
  }

  std::ofstream def(argv[2]);
  def << "; Generated from resources/command_table.h.\nEXPORTS\n";
  for (const Row& row : kRows) def << "  \"" << row.exportName << "\" = " << row.function << "\n";
  for (const Entry& entry : kEntries) {
    def << "  \"" << entry.exportName << "\" = " << entry.function << "\n";
  }

  std::ofstream rc(argv[3]);
  rc << "// Generated from resources/command_table.h.\nLANGUAGE 9, 1\nSTRINGTABLE\nBEGIN\n";
  for (const Row& row : kRows) {
    rc << "  " << row.id << ", "
       << RcString(row.name + "%" + row.types + "%" + row.exportName + "%" + row.parameterText)
       << "\n";
  }
  rc << "END\n";

  std::ofstream md(argv[4], std::ios::binary);
  md << markdown.str();
  return def && rc && md ? 0 : 1;
}
