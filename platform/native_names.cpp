/*
 * Strict UTF-8 decoding and encoding, a case-folding key for names and path resolution by text
 * alone. The key decodes a name, lowers its letters and encodes it again, so names that differ
 * only in ASCII or Latin-1 case get equal keys. Nothing here touches a file system or keeps state
 * between calls.
 */
#include "platform/native_names.h"

#include <vector>

namespace zip {

// On failure the vector still holds the code points decoded before the bad byte.
bool DecodeUtf8(const std::string& text, std::vector<uint32_t>* codePoints) {
  codePoints->clear();
  for (size_t i = 0; i < text.size();) {
    const uint8_t b = static_cast<uint8_t>(text[i]);
    const size_t length = b < 0x80         ? 1
                          : (b >> 5) == 6  ? 2
                          : (b >> 4) == 14 ? 3
                          : (b >> 3) == 30 ? 4
                                           : 0;
    if (length == 0 || i + length > text.size()) return false;
    // The mask drops the length bits of the first byte: 0x1f for two bytes, 0x0f for three, 0x07
    // for four.
    uint32_t cp = length == 1 ? b : b & (0x7fu >> length);
    for (size_t k = 1; k < length; ++k) {
      const uint8_t next = static_cast<uint8_t>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      cp = (cp << 6) | (next & 0x3fu);
    }
    // Least code point for each length, which refuses overlong forms: 0xC0 0xAF decodes to 0x2F,
    // below the 0x80 that two bytes need.
    static const uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (cp < kLeast[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp < 0xE000)) return false;
    codePoints->push_back(cp);
    i += length;
  }
  return true;
}

void AppendUtf8(uint32_t cp, std::string* out) {
  if (cp < 0x80) {
    out->push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::string Latin1NameKey(const std::string& name) {
  std::vector<uint32_t> codePoints;
  std::string key;
  // Undecodable names still get a key, with only ASCII letters lowered and other bytes kept.
  if (!DecodeUtf8(name, &codePoints)) {
    key = name;
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 0x20);
    }
    return key;
  }
  for (uint32_t cp : codePoints) {
    // Latin-1 capitals also lie 0x20 below their small letters, so 0xC0 becomes 0xE0. 0xD7 is the
    // multiplication sign and has no case.
    if ((cp >= 'A' && cp <= 'Z') || (cp >= 0xC0 && cp <= 0xDE && cp != 0xD7)) cp += 0x20;
    AppendUtf8(cp, &key);
  }
  return key;
}

std::string LexicalPath(const std::string& path) {
  const bool rooted = !path.empty() && (path[0] == '/' || path[0] == '\\');
  std::vector<std::string> parts;
  std::string part;
  auto take = [&] {
    if (part.empty() || part == ".") {
    } else if (part == "..") {
      // ".." removes the part before it, unless that is itself a kept "..": "a/../../b" gives
      // "../b". A rooted path cannot climb above its root, so "/../b" gives "/b".
      if (!parts.empty() && parts.back() != "..")
        parts.pop_back();
      else if (!rooted)
        parts.push_back(part);
    } else {
      parts.push_back(part);
    }
    part.clear();
  };
  for (char c : path) {
    if (c == '/' || c == '\\')
      take();
    else
      part.push_back(c);
  }
  // The last part has no separator after it and is taken here.
  take();
  std::string out = rooted ? "/" : "";
  for (size_t i = 0; i < parts.size(); ++i) out += (i ? "/" : "") + parts[i];
  return out;
}

}  // namespace zip
