/*
 * Cuts the source at newlines and gives each line to a fresh LineLexer, so no string or comment
 * can run past the end of its line. The first character of a token picks the method that reads it,
 * and that method moves at_ past what it took. Lines without tokens are dropped but still counted,
 * which keeps the numbers in messages equal to those of the source.
 */
#include "standin/basic/lexer.h"

#include <cctype>
#include <cstdlib>

#include "standin/basic/script_error.h"

namespace basic {
namespace {

bool IsWordStart(char c) {
  // The cast matters: the <cctype> functions are undefined for negative values, which a plain char
  // can hold for characters beyond ASCII.
  return std::isalpha(static_cast<unsigned char>(c)) || c == '_';
}
bool IsWordPart(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_';
}
bool IsDigit(char c) {
  return std::isdigit(static_cast<unsigned char>(c)) != 0;
}

class LineLexer {
 public:
  // Only a reference to the text is kept, so the string must outlive the lexer.
  LineLexer(const std::string& text, int number) : text_(text), number_(number) {}

  std::vector<Token> Run() {
    std::vector<Token> tokens;
    while (SkipBlanks()) {
      const char c = text_[at_];
      if (c == '\'') break;  // a comment runs to the end of the line
      if (IsWordStart(c)) {
        tokens.push_back(Word());
        // REM opens a comment only where a statement starts.
        if (tokens.size() == 1 && tokens[0].text == "REM") return {};
      } else if (IsDigit(c) || (c == '.' && IsDigit(Next()))) {
        tokens.push_back(Number());
      } else if (c == '"') {
        tokens.push_back(String());
      } else {
        tokens.push_back(Symbol());
      }
    }
    return tokens;
  }

 private:
  // The '\0' past the end is no digit, so a lone "." at the end of a line goes to Symbol and is
  // refused.
  char Next() const { return at_ + 1 < text_.size() ? text_[at_ + 1] : '\0'; }

  bool SkipBlanks() {
    // Taking '\r' as a blank lets files with Windows line ends through.
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r'))
      ++at_;
    return at_ < text_.size();
  }

  Token Word() {
    Token token{Token::Kind::kWord, ""};
    while (at_ < text_.size() && IsWordPart(text_[at_]))
      token.text += static_cast<char>(std::toupper(static_cast<unsigned char>(text_[at_++])));
    // At most one suffix belongs to the word; in A$$ the second "$" goes to Symbol, which refuses
    // it.
    if (at_ < text_.size() && (text_[at_] == '$' || text_[at_] == '#')) token.text += text_[at_++];
    return token;
  }

  Token Number() {
    const size_t start = at_;
    bool isFloat = false;
    // A second point ends the number, so 1.2.3 becomes 1.2 and .3.
    while (at_ < text_.size() && (IsDigit(text_[at_]) || (text_[at_] == '.' && !isFloat))) {
      if (text_[at_] == '.') isFloat = true;
      ++at_;
    }
    const std::string digits = text_.substr(start, at_ - start);
    if (isFloat) {
      Token token{Token::Kind::kFloat, digits};
      token.real = std::strtof(digits.c_str(), nullptr);
      return token;
    }
    // The largest literal is 2147483647; a negative number is a minus sign
    // and a literal.
    if (digits.size() > 10 || std::strtoll(digits.c_str(), nullptr, 10) > INT32_MAX)
      throw ScriptError(number_, "the number " + digits + " does not fit 32 bits");
    Token token{Token::Kind::kInteger, digits};
    token.integer = static_cast<int32_t>(std::strtol(digits.c_str(), nullptr, 10));
    return token;
  }

  Token String() {
    const size_t close = text_.find('"', at_ + 1);
    if (close == std::string::npos) throw ScriptError(number_, "a string has no closing quote");
    // With the quotes of "ab" at 4 and 7, the length is 7 - 4 - 1 = 2; two quotes side by side
    // give an empty string.
    Token token{Token::Kind::kString, text_.substr(at_ + 1, close - at_ - 1)};
    at_ = close + 1;
    return token;
  }

  Token Symbol() {
    static const char* const kTwoCharacter[] = {"<>", "<=", ">="};
    // Tried before the single characters, or "<=" would come out as "<" and "=".
    for (const char* symbol : kTwoCharacter) {
      if (text_.compare(at_, 2, symbol) == 0) {
        at_ += 2;
        return Token{Token::Kind::kSymbol, symbol};
      }
    }
    const char c = text_[at_];
    if (std::string("+-*/=<>(),;").find(c) == std::string::npos)
      throw ScriptError(number_, std::string("unexpected character '") + c + "'");
    ++at_;
    return Token{Token::Kind::kSymbol, std::string(1, c)};
  }

  const std::string& text_;
  const int number_;
  size_t at_ = 0;
};

}  // namespace

std::vector<Line> Tokenize(const std::string& source) {
  std::vector<Line> lines;
  size_t start = 0;
  // Source that ends in a newline gives one more empty line, which is dropped; start then passes
  // size() and the loop ends.
  for (int number = 1; start <= source.size(); ++number) {
    size_t end = source.find('\n', start);
    if (end == std::string::npos) end = source.size();
    const std::string text = source.substr(start, end - start);
    std::vector<Token> tokens = LineLexer(text, number).Run();
    if (!tokens.empty()) lines.push_back(Line{number, std::move(tokens)});
    start = end + 1;
  }
  return lines;
}

}  // namespace basic
