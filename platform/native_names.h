// What the native platforms share: names in UTF-8, compared letter case
// aside by the rules of code page 1252 for its Latin letters (A-Z and
// À-Þ but ×), the part of the Windows look-up that the native tests rely
// on, and paths resolved lexically.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zip {

// The code points of UTF-8 text; false (and what came before) at the first
// byte that does not belong to a well-formed sequence.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>* codePoints);
void AppendUtf8(uint32_t codePoint, std::string* out);

// Text that is not UTF-8 is folded byte by byte, as ASCII.
std::string Latin1NameKey(const std::string& name);

inline bool SameLatin1Name(const std::string& a, const std::string& b) {
  return Latin1NameKey(a) == Latin1NameKey(b);
}

// "." and ".." parts resolved and repeated separators dropped, "/" as the
// separator; a ".." at the top stays at the top.
std::string LexicalPath(const std::string& path);

}  // namespace zip
