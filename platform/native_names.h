// What the native platforms share: entry names compared letter case aside by
// the rules of code page 1252 for its Latin letters (A-Z and À-Þ but ×), the
// part of the Windows look-up that the native tests rely on, and paths
// resolved lexically.
#pragma once

#include <string>

namespace zip {

inline char FoldLatin1Case(char c) {
  const unsigned char u = static_cast<unsigned char>(c);
  if ((u >= 'A' && u <= 'Z') || (u >= 0xC0 && u <= 0xDE && u != 0xD7))
    return static_cast<char>(u + 0x20);
  return c;
}

inline std::string Latin1NameKey(const std::string& name) {
  std::string key = name;
  for (char& c : key) c = FoldLatin1Case(c);
  return key;
}

inline bool SameLatin1Name(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldLatin1Case(a[i]) != FoldLatin1Case(b[i])) return false;
  return true;
}

// "." and ".." parts resolved and repeated separators dropped, "/" as the
// separator; a ".." at the top stays at the top.
std::string LexicalPath(const std::string& path);

}  // namespace zip
