// The keyword phrases a program may use, and how a phrase is found at the
// start of a run of words: the longest phrase wins, so that "GET FILE BLOCK
// DATA EXISTS" is not taken for a shorter phrase that shares its start.
#pragma once

#include <string>
#include <vector>

#include "standin/basic/lexer.h"

namespace basic {

class Vocabulary {
 public:
  // A command (no result) or a function (used in expressions).
  void Add(const std::string& phrase, bool isFunction);

  // The phrase of that kind whose words the tokens from `at` begin with, or
  // an empty string; `*length` receives its number of words.
  std::string Match(const std::vector<Token>& tokens, size_t at, bool function,
                    size_t* length) const;

 private:
  struct Phrase {
    std::string text;
    std::vector<std::string> words;
    bool isFunction;
  };
  std::vector<Phrase> phrases_;  // longest first
};

}  // namespace basic
