#include "blocks/entry_names.h"

#include <cctype>
#include <vector>

#include "zip/plain_names.h"

namespace blocks {
namespace {

bool IsSeparator(char c) {
  return c == '\\' || c == '/';
}

std::vector<std::string> SplitParts(const std::string& path) {
  std::vector<std::string> parts;
  std::string part;
  for (char c : path) {
    if (IsSeparator(c)) {
      parts.push_back(part);
      part.clear();
    } else {
      part += c;
    }
  }
  parts.push_back(part);
  return parts;
}

std::string Upper(const std::string& text) {
  std::string out = text;
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

// Names the system takes for devices, whatever the folder and extension.
bool IsDeviceName(const std::string& part) {
  std::string base = part.substr(0, part.find('.'));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  base = Upper(base);
  static const char* const kDevices[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
  for (const char* device : kDevices) {
    if (base == device) return true;
  }
  if (base.size() == 4 && (base.compare(0, 3, "COM") == 0 || base.compare(0, 3, "LPT") == 0) &&
      base[3] >= '0' && base[3] <= '9') {
    return true;
  }
  return false;
}

bool HasForbiddenCharacter(const std::string& part) {
  for (unsigned char c : part) {
    if (c < 0x20 || c == ':' || c == '*' || c == '?' || c == '"' || c == '<' || c == '>' ||
        c == '|') {
      return true;
    }
  }
  return false;
}

// The parts of a relative path with "." and ".." resolved; false when a
// part is not a plain name or ".." climbs above the start.
bool ResolveBelow(const std::string& relative, std::vector<std::string>* resolved) {
  resolved->clear();
  for (const std::string& part : SplitParts(relative)) {
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      if (resolved->empty()) return false;
      resolved->pop_back();
      continue;
    }
    // The system drops trailing dots and blanks, so "..." or ". ." would
    // not name what they seem to.
    if (part.find_first_not_of(". ") == std::string::npos) return false;
    if (HasForbiddenCharacter(part) || IsDeviceName(part)) return false;
    resolved->push_back(part);
  }
  return true;
}

}  // namespace

std::string MakeEntryName(const std::string& path) {
  std::string name = zip::PlainName(path);
  if (!name.empty() && name.back() == '\\') name.pop_back();
  return name;
}

std::string LookUpName(const std::string& name) {
  return zip::PlainName(name);
}

bool ExtractionDestination(const std::string& folder, const std::string& entryName,
                           bool isDirectory, std::string* destination) {
  // Names read from a file are plain already; one made otherwise is made
  // plain here too, so that nothing climbs out of the folder.
  std::vector<std::string> parts;
  if (!ResolveBelow(zip::PlainName(entryName), &parts)) return false;
  if (parts.empty() && !isDirectory) return false;
  std::string path = folder;
  while (!path.empty() && path.back() == '\\') path.pop_back();
  for (const std::string& part : parts) path += "\\" + part;
  if (parts.empty()) path += "\\";
  *destination = path;
  return true;
}

bool ChosenEntryName(const std::string& name, std::string* entryName, bool* trailing) {
  if (name.find(':') != std::string::npos) return false;
  entryName->clear();
  for (const std::string& part : SplitParts(name)) {
    if (part.empty()) continue;
    if (part == "." || part == ".." || part.back() == '.' || part.back() == ' ') return false;
    if (!entryName->empty()) *entryName += '\\';
    *entryName += part;
  }
  *trailing = !name.empty() && IsSeparator(name.back());
  return !entryName->empty();
}

bool StaysBelowFolder(const std::string& path) {
  if (path.empty() || IsSeparator(path[0])) return false;
  std::vector<std::string> parts;
  return ResolveBelow(path, &parts) && !parts.empty();
}

}  // namespace blocks
