#include "command_reference.h"

#include <cctype>
#include <map>
#include <string>
#include <vector>

#include "blocks/block_result.h"
#include "table_rows.h"

namespace tables {
namespace {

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

std::string ErrorMeaning(const std::string& code, const Row& row) {
  if (code == "1") return "no core data record";
  if (code == "2") return "no memory for the result string";
  if (code == "7")
    return GroupOf(row) == kGroups[1] ? "map number outside 0 to 255"
                                      : "block number outside 0 to 255";
  if (code == "11") return "block number not in use";
  if (code == "133") return "block file cannot be opened or created";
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

// The reasons GET FILE BLOCK RESULT gives, from the block core's own list.
void WriteResults(std::ostream& out) {
  out << "## What a block command came to\n\n"
         "Apart from its runtime errors, a block command that cannot do its work does nothing "
         "and says why only through GET FILE BLOCK RESULT, which gives the number below, and "
         "GET FILE BLOCK RESULT$, which gives its text followed by \": \" and the file or entry "
         "name it concerns. Each number keeps its meaning in later versions. A wrong key is known "
         "by the one-byte check in a keyed entry's header, which one wrong key in 256 passes: "
         "that entry then reads as damaged (9) instead of as a wrong key (8).\n\n"
         "| Result | Text |\n"
         "|---|---|\n";
  for (int32_t i = 0; i <= static_cast<int32_t>(blocks::kLastResult); ++i) {
    if (!blocks::IsResult(i)) continue;
    out << "| " << i << " | " << blocks::ResultText(static_cast<blocks::BlockResult>(i)) << " |\n";
  }
  out << "\n";
}

void WriteIntroduction(std::ostream& out) {
  out << "# Command reference\n\n"
         "Generated from `resources/command_table.h` at build time; do not edit by hand "
         "(`./run docs` refreshes this copy).\n\n"
         "A command is a statement: its keyword phrase, then its arguments separated by commas "
         "(`CREATE FILE BLOCK 1, \"data.pak\"`). A function gives a value and takes its arguments "
         "in parentheses, also when it has none (`w = GET DISPLAY WIDTH()`). A `$` in a phrase "
         "belongs to it. Values are 32-bit integers, floats and strings; an integer may stand "
         "for a float and a float for an integer. The host hands every string function its "
         "previous result string, which the plug-in releases.\n\n"
         "The plug-in needs Windows Vista or later: it imports functions of the system that "
         "Windows XP lacks (`GetTickCount64` and `SetFileInformationByHandle` among them), so "
         "the host cannot load it there.\n\n"
         "## Runtime errors\n\n"
         "Each shows a message box, worded by the message file `Vantrels.loc` when one is "
         "installed beside the plug-in (otherwise the box shows the number under \"Vantrel "
         "Runtime Error\"), and asks the host to end the program. The release package ships one "
         "that says for each error what to check. The command stops at once; a function gives "
         "0.\n\n"
         "| Code | Meaning |\n"
         "|---|---|\n"
         "| 1 | the plug-in has no core data record from the host |\n"
         "| 2 | the host's allocator gave no memory for a result string; at start-up: the sound "
         "component has no `GetSoundInterface` |\n"
         "| 3 | at start-up: the sound component gives no interface or no `GetSoundBuffer` |\n"
         "| 7 | block or file map number outside 0 to 255 |\n"
         "| 11 | block number not in use |\n"
         "| 133 | block file cannot be opened or created |\n\n";
  WriteResults(out);
  out << "## What happens to a block file\n\n"
         "A block's changes are kept by SAVE FILE BLOCK, CLOSE FILE BLOCK, COMMIT FILE BLOCK "
         "(which keeps the block open) and GET FILE BLOCK SIZE (which saves), and by nothing "
         "else. Until then the file keeps what it held when "
         "the block was last saved, created or opened, whatever ends the block or the game: "
         "DELETE FILE BLOCK, CREATE or OPEN FILE BLOCK on the same number, the end of the "
         "program, a runtime error, a crash, the process being killed, or a power cut.\n\n"
         "While a block has unsaved changes, a journal file stands beside it: the block file's "
         "full name followed by `-journal` (`save1.pak-journal`). It holds what the changes "
         "overwrote, and goes once the block is saved or its changes are dropped. If the game "
         "ended without that, the next OPEN FILE BLOCK puts the saved state back from it, "
         "byte for byte.\n\n"
         "What you do with the files afterwards:\n\n"
         "- Moving or copying the block and its journal together, to another folder or "
         "another disk: the next OPEN of the copy puts its saved state back. The original is "
         "not touched.\n"
         "- Copying or moving the block without its journal: the copy opens as it is, "
         "half-changed, which may mean not at all; the unsaved changes cannot be undone "
         "there.\n"
         "- Restoring the block from a backup, or putting another block under its name, while "
         "its journal is there: a journal is played back only into the file it was made for "
         "(the saved entries below the first change are in the file, and the file is not a "
         "complete block other than the saved one). A complete block it does not fit opens "
         "as it is; the journal is renamed to the same name followed by `-set-aside` "
         "(`save1.pak-journal-set-aside`, then `-set-aside-2`...) and the OPEN's result is "
         "25, naming that file, which you may delete. Beside a file that is not a block by "
         "itself and that the journal does not fit, the journal is left alone and OPEN gives "
         "error 133 (result 18). When the change under way removed or replaced the first "
         "entry of the file, or was the first one after CREATE, nothing saved is left to "
         "compare: then only a complete block other than the saved one is taken for another "
         "file, and anything else for the crashed block.\n"
         "- Deleting the journal throws the unsaved changes away and may leave the block "
         "unreadable.\n"
         "- Another program holding the journal open (a backup or sync tool), or a journal "
         "that cannot be read for want of rights or because a later version of the plug-in "
         "wrote it: OPEN FILE BLOCK gives error 133 with result 24 naming the journal, CHECK "
         "FILE BLOCK FILE gives 24, and nothing is changed; the next OPEN once the journal "
         "can be read restores the block.\n"
         "- A file at the journal's name that is not a journal (your own notes, say) is never "
         "deleted or overwritten. The block opens, but ADD, REMOVE and the other changes are "
         "refused with result 26 naming the journal's path, as they are where no journal can "
         "be made at all (a folder of that name, a folder that takes no new file).\n"
         "- A block reached through a symbolic link or a junction: the journal stands beside "
         "the file the link leads to, whichever name the game uses. A hard link is a second "
         "name of equal standing, and each name gets its own journal: open a block with hard "
         "links by one name only.\n"
         "- Paths: the journal's name may pass MAX_PATH (260 characters) when the block's own "
         "full path nearly fills it; it is then reached in the system's long form.\n\n"
         "CREATE FILE BLOCK over an existing file keeps the old file whole until the new "
         "block's first save (SAVE, CLOSE, COMMIT or GET FILE BLOCK SIZE): the new block grows "
         "in a file beside it (the file's name followed by `-new`, `save1.pak-new`) that "
         "takes the old file's place in one rename at that save. A crash before it leaves the "
         "old block, and that file, which the next CREATE over the block takes up again; one "
         "after it leaves the new block. Until then the disk holds both. A program that holds the "
         "old file open without "
         "letting it be deleted makes that save fail (result 15); the block stays open and a "
         "later save tries again. A hard link to the old file keeps the old block. A power cut "
         "just after the save may still find the old file under the name, never a mix of the "
         "two.\n\n"
         "EXTRACT FILE FROM BLOCK writes to a scratch file beside the destination and moves it "
         "to the destination's name only once it is whole: a game killed during an "
         "extraction leaves the old file, or none, never a part of the new one. Extracted "
         "files are not flushed, so a power cut may still cut one short.\n\n"
         "A block in a folder where no new file can be made can be opened and read, but not "
         "changed: ADD and REMOVE do nothing. Removing or replacing an entry early in a large "
         "block first copies the bytes behind it into the journal, so it costs time and free "
         "disk space of that size; a change refused for want of room gives that room "
         "back.\n\n"
         "## Entry names and times\n\n"
         "Names are the host's 8-bit strings in the system's ANSI code page. A name is stored "
         "in the OEM code page, as ZIP tools expect, unless that code page lacks one of its "
         "letters (the euro sign, say): then it is stored as UTF-8 and flagged so, as other "
         "tools do. Letters outside the ANSI code page cannot reach a block: the host's "
         "strings cannot hold them, and names from other tools that have them read with a "
         "\"?\" in their place.\n\n"
         "Look-ups ignore letter case. A folder entry is listed with a trailing \"\\\" once "
         "the block is saved and opened again (`saves\\`), and is found with or without it; "
         "a file only by its name as it is.\n\n"
         "An entry's time is the local time of the file's last change, in the time zone's "
         "rules for that date: a file changed in July is stored in summer time even when it is "
         "added in winter, and extracted files get their moment back. The hour that autumn "
         "repeats is taken as its first occurrence, a time in the hour spring skips as "
         "standard time. Entries stored by earlier versions of the plug-in took the offset in "
         "force when they were added, so for half the year they extract an hour off.\n\n";
}

// Headings that come to the same anchor (GET FILE BLOCK RESULT and RESULT$)
// are told apart as the renderer does: "-1", "-2"... from the second one on,
// in the order the headings stand in the file.
void WriteContents(std::ostream& out) {
  out << "## Contents\n\n";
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
  out << "- [Entry points](#entry-points)\n\n";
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

}  // namespace

void WriteReference(std::ostream& out) {
  WriteIntroduction(out);
  WriteContents(out);
  for (const char* group : kGroups) {
    out << "## " << group << "\n\n";
    for (const Row& row : kRows) {
      if (GroupOf(row) == group) WriteRow(out, row);
    }
  }
  out << "## Entry points\n\n"
         "Called by the host outside any program statement.\n\n";
  for (const Entry& entry : kEntries) {
    out << "- `" << entry.exportName << "`: " << entry.summary << "\n";
  }
}

}  // namespace tables
