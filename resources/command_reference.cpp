#include "command_reference.h"

#include <cctype>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "blocks/block_result.h"
#include "filemap/map_result.h"
#include "host/runtime_error.h"
#include "table_rows.h"

namespace tables {
namespace {

struct RuntimeErrorText {
  int32_t number;
  const char* shortText;
  const char* text;
};
#define VANTREL_AS_ERROR_TEXT(name, number, shortText, text) {number, shortText, text},
constexpr RuntimeErrorText kRuntimeErrors[] = {VANTREL_RUNTIME_ERRORS(VANTREL_AS_ERROR_TEXT)};
#undef VANTREL_AS_ERROR_TEXT

std::string TypeWord(char letter) {
  return letter == 'L' ? "integer" : letter == 'F' ? "float" : "string";
}

// The groups of the reference, in their order, and the group of a row by
// the words of its phrase.
const char* const kGroups[] = {"File blocks", "File maps", "Display and memory", "File dialogs"};

std::string GroupOf(const Row& row) {
  const std::string keyword = row.keyword();
  if (keyword.find("FILE MAP") != std::string::npos) return kGroups[1];
  if (keyword.find("DIALOG") != std::string::npos) return kGroups[3];
  if (keyword.find("DISPLAY") != std::string::npos || keyword.find("MEMORY") != std::string::npos)
    return kGroups[2];
  return kGroups[0];
}

std::vector<std::string> ParameterNames(const Row& row) {
  std::vector<std::string> names;
  for (size_t start = 0; !row.parameterText.empty();) {
    const size_t comma = row.parameterText.find(", ", start);
    names.push_back(row.parameterText.substr(start, comma - start));
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  return names;
}

// The form as a program writes it: names where the table gives them, the
// type of the value where it does not.
std::string Form(const Row& row) {
  const std::string letters = row.parameterTypes();
  const std::vector<std::string> names = ParameterNames(row);
  std::string list;
  for (size_t i = 0; i < letters.size(); ++i)
    list += (i ? ", " : "") + (i < names.size() ? names[i] : TypeWord(letters[i]));
  if (row.isFunction()) return row.keyword() + "(" + list + ")";
  return list.empty() ? row.keyword() : row.keyword() + " " + list;
}

std::string Parameters(const Row& row) {
  const std::string letters = row.parameterTypes();
  if (letters.empty()) return "none";
  const std::vector<std::string> names = ParameterNames(row);
  std::string text;
  for (size_t i = 0; i < letters.size(); ++i) {
    text += i ? ", " : "";
    text += i < names.size() ? "`" + names[i] + "` " + TypeWord(letters[i]) : TypeWord(letters[i]);
  }
  return text;
}

// What a command's line says of an error it raises: the first short text
// of the number, about a map's number in the file map commands.
std::string ErrorMeaning(const std::string& code, const Row& row) {
  for (const RuntimeErrorText& error : kRuntimeErrors) {
    if (std::to_string(error.number) != code || error.shortText[0] == '\0') continue;
    const std::string text = error.shortText;
    if (text.rfind("number", 0) != 0) return text;
    return (GroupOf(row) == kGroups[1] ? "map " : "block ") + text;
  }
  return "";
}

std::string Errors(const Row& row) {
  if (row.errors.empty()) return "none";
  std::string text;
  for (size_t start = 0;;) {
    const size_t comma = row.errors.find(", ", start);
    const std::string code = row.errors.substr(start, comma - start);
    const std::string meaning = ErrorMeaning(code, row);
    text += (start ? ", " : "") + code + (meaning.empty() ? "" : " (" + meaning + ")");
    if (comma == std::string::npos) break;
    start = comma + 2;
  }
  return text;
}

// A heading names the command; where several rows share a name, their forms
// tell them apart.
std::string Heading(const Row& row) {
  int sameName = 0;
  for (const Row& other : kRows) sameName += other.keyword() == row.keyword() ? 1 : 0;
  return sameName > 1 ? Form(row) : row.keyword();
}

// The anchor a Markdown renderer gives a heading: lower case, blanks as
// hyphens, other punctuation dropped.
std::string Anchor(const std::string& heading) {
  std::string anchor;
  for (char c : heading) {
    const unsigned char u = static_cast<unsigned char>(c);
    if (std::isalnum(u) || c == '-' || c == '_')
      anchor += static_cast<char>(std::tolower(u));
    else if (c == ' ')
      anchor += '-';
  }
  return anchor;
}

// The runtime errors, a line per number.
void WriteRuntimeErrors(std::ostream& out) {
  out << "| Code | Meaning |\n"
         "|---|---|\n";
  std::set<int32_t> written;
  for (const RuntimeErrorText& error : kRuntimeErrors) {
    if (!written.insert(error.number).second) continue;
    out << "| " << error.number << " |";
    const char* separator = " ";
    for (const RuntimeErrorText& cause : kRuntimeErrors) {
      if (cause.number != error.number) continue;
      out << separator << cause.text;
      separator = "; ";
    }
    out << " |\n";
  }
}

// The reasons GET FILE BLOCK RESULT gives, from the block core's own list.
void WriteResults(std::ostream& out) {
  out << "| Result | Text |\n"
         "|---|---|\n";
  for (int32_t i = 0; i <= static_cast<int32_t>(blocks::kLastResult); ++i) {
    out << "| " << i << " | " << blocks::ResultText(static_cast<blocks::BlockResult>(i)) << " |\n";
  }
}

// The reasons GET FILE MAP RESULT gives, from the file maps' own list.
void WriteMapResults(std::ostream& out) {
  out << "| Result | Text |\n"
         "|---|---|\n";
  for (int32_t i = 0; i <= static_cast<int32_t>(filemap::kLastMapResult); ++i) {
    out << "| " << i << " | " << filemap::MapResultText(static_cast<filemap::MapResult>(i))
        << " |\n";
  }
}

// Headings that come to the same anchor (GET FILE BLOCK RESULT and RESULT$)
// are told apart as the renderer does: "-1", "-2"... from the second one on,
// in the order the headings stand in the file.
void WriteContents(std::ostream& out) {
  std::map<std::string, int> seen;
  for (const char* group : kGroups) ++seen[Anchor(group)];
  for (const char* group : kGroups) {
    out << "- [" << group << "](#" << Anchor(group) << "):";
    const char* separator = " ";
    for (const Row& row : kRows) {
      if (GroupOf(row) != group) continue;
      const std::string anchor = Anchor(Heading(row));
      const int before = seen[anchor]++;
      out << separator << "[" << Heading(row) << "](#" << anchor
          << (before ? "-" + std::to_string(before) : "") << ")";
      separator = ", ";
    }
    out << "\n";
  }
}

void WriteRow(std::ostream& out, const Row& row) {
  out << "### " << Heading(row) << "\n\n" << row.summary << "\n\n";
  out << "- Form: `" << Form(row) << "`\n";
  out << "- Parameters: " << Parameters(row) << "\n";
  out << "- Result: " << (row.isFunction() ? TypeWord(row.types[0]) : "none") << "\n";
  out << "- Runtime errors: " << Errors(row) << "\n";
  out << "- Example: `" << row.example << "`\n";
  out << "- Export: `" << row.exportName << "`, string " << row.id << "\n\n";
}

void WriteCommands(std::ostream& out) {
  for (const char* group : kGroups) {
    out << "## " << group << "\n\n";
    for (const Row& row : kRows) {
      if (GroupOf(row) == group) WriteRow(out, row);
    }
  }
}

void WriteEntryPoints(std::ostream& out) {
  for (const Entry& entry : kEntries) {
    out << "- `" << entry.exportName << "`: " << entry.summary << "\n";
  }
}

struct Part {
  const char* name;
  void (*write)(std::ostream&);
};
constexpr Part kParts[] = {{"runtime errors", WriteRuntimeErrors},
                           {"block results", WriteResults},
                           {"map results", WriteMapResults},
                           {"contents", WriteContents},
                           {"commands", WriteCommands},
                           {"entry points", WriteEntryPoints}};

// A part's text without its closing blank lines: the template's own lines
// space it from what follows.
std::string PartText(const Part& part) {
  std::ostringstream text;
  part.write(text);
  std::string s = text.str();
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

}  // namespace

bool WriteReference(std::istream& reference, std::ostream& out, std::string& problem) {
  std::set<std::string> filled;
  std::string line;
  while (std::getline(reference, line)) {
    if (line.rfind("{{#", 0) == 0) continue;
    if (line.rfind("{{", 0) != 0) {
      out << line << "\n";
      continue;
    }
    const Part* part = nullptr;
    for (const Part& candidate : kParts) {
      if (line == std::string("{{") + candidate.name + "}}") part = &candidate;
    }
    if (part == nullptr || !filled.insert(part->name).second) {
      problem = "the template's line " + line + " names no part, or one already filled";
      return false;
    }
    out << PartText(*part) << "\n";
  }
  for (const Part& part : kParts) {
    if (filled.count(part.name) == 0) {
      problem = std::string("the template has no line {{") + part.name + "}}";
      return false;
    }
  }
  return true;
}

}  // namespace tables
