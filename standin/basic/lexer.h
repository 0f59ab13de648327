// Splits a BASIC program into lines of tokens. Words are upper-cased, since
// keywords, command phrases and variable names ignore letter case; a word
// may end in "$" (string) or "#" (float). String literals have no escapes,
// so a path such as "C:\Games\data.pak" is written as it stands.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace basic {

struct Token {
  enum class Kind { kWord, kInteger, kFloat, kString, kSymbol };
  Kind kind;
  std::string text;  // the word, the symbol or the string's characters
  int32_t integer = 0;
  float real = 0;

  bool Is(Kind k, const char* t) const { return kind == k && text == t; }
  bool IsWord(const char* word) const { return Is(Kind::kWord, word); }
  bool IsSymbol(const char* symbol) const { return Is(Kind::kSymbol, symbol); }
};

struct Line {
  int number;  // 1-based, as in the source
  std::vector<Token> tokens;
};

// Every line that holds a statement; empty lines, REM lines and comments
// after "'" are left out. Throws ScriptError on a character the language
// does not know, an unterminated string or a number out of range.
std::vector<Line> Tokenize(const std::string& source);

}  // namespace basic
