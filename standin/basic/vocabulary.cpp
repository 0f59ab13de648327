/*
 * Splits phrases into upper-case words and finds the one that a run of tokens starts with. Add
 * keeps phrases_ ordered by falling word count, and Match relies on that order to return its first
 * hit as the longest.
 */
#include "standin/basic/vocabulary.h"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace basic {

void Vocabulary::Add(const std::string& phrase, bool isFunction) {
  Phrase entry{phrase, {}, isFunction};
  std::istringstream words(phrase);
  for (std::string word; words >> word;) {
    // Words are matched as the lexer leaves them: upper case.
    for (char& c : word) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    entry.words.push_back(word);
  }
  // A phrase without words would match at every position with length 0.
  if (entry.words.empty()) return;
  for (const Phrase& known : phrases_) {
    if (known.text == phrase && known.isFunction == isFunction) return;  // another form
  }
  // A two-word entry goes before the first one-word phrase, behind the two-word phrases already
  // there.
  const auto place = std::find_if(phrases_.begin(), phrases_.end(), [&](const Phrase& p) {
    return p.words.size() < entry.words.size();
  });
  phrases_.insert(place, std::move(entry));
}

std::string Vocabulary::Match(const std::vector<Token>& tokens, size_t at, bool function,
                              size_t* length) const {
  for (const Phrase& phrase : phrases_) {
    // The length test keeps tokens[at + i] within the vector.
    if (phrase.isFunction != function || at + phrase.words.size() > tokens.size()) continue;
    bool same = true;
    for (size_t i = 0; same && i < phrase.words.size(); ++i)
      same = tokens[at + i].kind == Token::Kind::kWord && tokens[at + i].text == phrase.words[i];
    if (same) {
      *length = phrase.words.size();
      return phrase.text;
    }
  }
  *length = 0;
  return "";
}

}  // namespace basic
