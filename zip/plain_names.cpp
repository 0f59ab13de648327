/*
 * Turns an entry name into its plain form in two steps: PlainNameParts scans it into cleaned
 * parts, and PlainName joins what is left.
 */
#include "zip/plain_names.h"

namespace zip {

std::vector<std::string> PlainNameParts(const std::string& name, bool* trailing) {
  std::vector<std::string> parts;
  const size_t start = name.size() >= 2 && name[1] == ':' ? 2 : 0;
  std::string part;
  const auto take = [&] {
    // Tested before the trimming below, so "..." does not climb: it is trimmed to nothing and
    // dropped.
    if (part == "..") {
      if (!parts.empty()) parts.pop_back();
    } else if (part != ".") {
      while (!part.empty() && (part.back() == '.' || part.back() == ' ')) part.pop_back();
      if (!part.empty()) parts.push_back(part);
    }
    part.clear();
  };
  for (size_t i = start; i < name.size(); ++i) {
    if (name[i] == '\\' || name[i] == '/') {
      take();
    } else {
      part += name[i];
    }
  }
  // The last part has no separator behind it to trigger this.
  take();
  if (trailing) *trailing = name.size() > start && (name.back() == '\\' || name.back() == '/');
  return parts;
}

std::string PlainName(const std::string& name) {
  bool trailing = false;
  const std::vector<std::string> parts = PlainNameParts(name, &trailing);
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty()) out += '\\';
    out += part;
  }
  if (trailing && !out.empty()) out += '\\';
  return out;
}

}  // namespace zip
