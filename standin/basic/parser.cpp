/*
 * Builds the program tree by recursive descent, with a method for each level of the grammar. line_
 * counts whole lines and is shared by all nested blocks, while a Cursor walks the tokens of one
 * line. A statement is first looked up as a command phrase, so phrases win over reserved words and
 * variable names. ParseBlock stops in front of a closing line, and the IF or FOR that called it
 * checks that line and moves past it. The first fault throws ScriptError, so no partial tree is
 * returned.
 */
#include "standin/basic/parser.h"

#include <set>

#include "standin/basic/lexer.h"
#include "standin/basic/script_error.h"

namespace basic {
namespace {

// Words that cannot name a variable. They also end the run of words quoted in messages about
// unknown phrases.
const std::set<std::string> kReserved = {"PRINT", "IF", "THEN", "ELSE", "ENDIF", "END",
                                         "FOR",   "TO", "STEP", "NEXT", "REM"};

std::string Describe(const Token& token) {
  switch (token.kind) {
    case Token::Kind::kString: return "\"" + token.text + "\"";
    case Token::Kind::kSymbol: return "'" + token.text + "'";
    default: return token.text;
  }
}

// A position in the tokens of one line.
struct Cursor {
  // Refers to a line inside the parser's vector, which must therefore stay unchanged while a
  // cursor is in use.
  const Line& line;
  size_t at = 0;

  bool AtEnd() const { return at >= line.tokens.size(); }
  // Must not be called at the end of the line; PeekWord, PeekSymbol and Here test AtEnd first.
  const Token& Peek() const { return line.tokens[at]; }
  bool PeekWord(const char* word) const { return !AtEnd() && Peek().IsWord(word); }
  bool PeekSymbol(const char* symbol) const { return !AtEnd() && Peek().IsSymbol(symbol); }
  std::string Here() const { return AtEnd() ? "the end of the line" : Describe(Peek()); }
  // Being noreturn, it can stand as the last statement of a method that returns a value, as in
  // ParseStatement.
  [[noreturn]] void Fail(const std::string& message) const {
    throw ScriptError(line.number, message);
  }
  void Expect(const char* symbol) {
    if (!PeekSymbol(symbol)) Fail(std::string("expected '") + symbol + "' but found " + Here());
    ++at;
  }
  void ExpectWord(const char* word) {
    if (!PeekWord(word)) Fail(std::string("expected ") + word + " but found " + Here());
    ++at;
  }
};

class Parser {
 public:
  Parser(std::vector<Line> lines, const Vocabulary& vocabulary)
      : lines_(std::move(lines)), vocabulary_(vocabulary) {}

  Program Run() {
    Program program;
    // With no closers the block takes all lines, and an ELSE, ENDIF or NEXT outside its own block
    // is an error.
    program.body = ParseBlock({});
    return program;
  }

 private:
  // A line that closes a block: "ELSE", "ENDIF" (also written END IF),
  // "NEXT", or empty.
  static std::string Closer(const Line& line) {
    // The first token exists because Tokenize leaves out empty lines. END alone closes nothing: it
    // is the statement that ends the program.
    const Token& first = line.tokens[0];
    if (first.IsWord("ELSE") || first.IsWord("ENDIF") || first.IsWord("NEXT")) return first.text;
    if (first.IsWord("END") && line.tokens.size() > 1 && line.tokens[1].IsWord("IF"))
      return "ENDIF";
    return "";
  }

  // Statements up to a line that closes the block with one of `closers`;
  // that line is left for the caller. Without closers, up to the end.
  Block ParseBlock(const std::set<std::string>& closers) {
    Block block;
    while (line_ < lines_.size()) {
      const Line& line = lines_[line_];
      const std::string closer = Closer(line);
      if (!closer.empty()) {
        // line_ is not moved, so the caller can see which closer stopped the block. Only the
        // closers of the innermost open block count, so IF and FOR blocks cannot overlap.
        if (closers.count(closer)) return block;
        throw ScriptError(line.number,
                          closer + (closer == "NEXT" ? " without FOR" : " without IF"));
      }
      // Moved before the statement is parsed, because a block IF or FOR reads its body from line_
      // onwards through a nested ParseBlock.
      ++line_;
      Cursor cursor{line};
      block.push_back(ParseStatement(cursor, false));
      // Catches what a complete statement leaves behind, such as the 2 in PRINT 1 2.
      if (!cursor.AtEnd()) cursor.Fail("unexpected " + cursor.Here());
    }
    return block;
  }

  // Ends a statement: the end of the line, or the ELSE of a one-line IF.
  static bool AtStatementEnd(const Cursor& cursor, bool inLineIf) {
    return cursor.AtEnd() || (inLineIf && cursor.PeekWord("ELSE"));
  }

  StatementPtr NewStatement(Statement::Type type, const Cursor& cursor) {
    auto statement = std::make_unique<Statement>();
    statement->type = type;
    // The line number goes into the tree because faults found while the program runs are reported
    // with it.
    statement->line = cursor.line.number;
    return statement;
  }

  StatementPtr ParseStatement(Cursor& cursor, bool inLineIf) {
    // Reached when nothing follows the ELSE of a one-line IF.
    if (cursor.AtEnd()) cursor.Fail("expected a statement but found the end of the line");
    const Token& first = cursor.Peek();
    if (first.kind != Token::Kind::kWord)
      cursor.Fail("a statement cannot begin with " + Describe(first));

    size_t length = 0;
    // The false asks for phrases that give no value; length receives the number of tokens the
    // phrase takes.
    const std::string command = vocabulary_.Match(cursor.line.tokens, cursor.at, false, &length);
    if (!command.empty()) {
      auto statement = NewStatement(Statement::Type::kCall, cursor);
      cursor.at += length;
      statement->keyword = command;
      // A command may stand without arguments. After each comma an expression must follow, so a
      // trailing comma is an error.
      if (!AtStatementEnd(cursor, inLineIf)) {
        statement->arguments.push_back(ParseExpression(cursor));
        while (cursor.PeekSymbol(",")) {
          ++cursor.at;
          statement->arguments.push_back(ParseExpression(cursor));
        }
      }
      return statement;
    }
    // Comes before the test for "=", so a function phrase cannot be assigned to like a variable.
    const std::string function = vocabulary_.Match(cursor.line.tokens, cursor.at, true, &length);
    if (!function.empty())
      cursor.Fail(function + " gives a value: use it in an expression, as in x = " + function +
                  "(...)");

    if (first.IsWord("PRINT")) return ParsePrint(cursor, inLineIf);
    if (first.IsWord("IF")) return ParseIf(cursor, inLineIf);
    if (first.IsWord("FOR")) {
      if (inLineIf) cursor.Fail("FOR needs lines of its own, not a place after THEN");
      return ParseFor(cursor);
    }
    // END IF at the start of a line does not get here, as Closer takes it for ENDIF. After THEN,
    // only END is taken and the IF is reported as unexpected.
    if (first.IsWord("END")) {
      auto statement = NewStatement(Statement::Type::kEnd, cursor);
      ++cursor.at;
      return statement;
    }
    if (cursor.at + 1 < cursor.line.tokens.size() &&
        cursor.line.tokens[cursor.at + 1].IsSymbol("=")) {
      // PRINT, IF, FOR and END have been handled above, so this meets lines such as STEP = 2.
      if (kReserved.count(first.text)) cursor.Fail(first.text + " cannot be a variable's name");
      auto statement = NewStatement(Statement::Type::kAssign, cursor);
      statement->variable = first.text;
      cursor.at += 2;
      statement->value = ParseExpression(cursor);
      return statement;
    }
    if (kReserved.count(first.text)) cursor.Fail(first.text + " cannot stand here");
    cursor.Fail("unknown command " + Words(cursor));
  }

  // The run of words from the cursor, for a message about an unknown phrase.
  static std::string Words(const Cursor& cursor) {
    std::string words;
    for (size_t i = cursor.at; i < cursor.line.tokens.size(); ++i) {
      const Token& token = cursor.line.tokens[i];
      // The first word is taken even if reserved, so the message is not left without a name.
      if (token.kind != Token::Kind::kWord || (i > cursor.at && kReserved.count(token.text))) break;
      words += (words.empty() ? "" : " ") + token.text;
    }
    return words;
  }

  StatementPtr ParsePrint(Cursor& cursor, bool inLineIf) {
    auto statement = NewStatement(Statement::Type::kPrint, cursor);
    ++cursor.at;
    // Tested again after each separator, which allows PRINT A; with nothing behind the semicolon.
    // PRINT alone leaves items empty.
    while (!AtStatementEnd(cursor, inLineIf)) {
      PrintItem item{ParseExpression(cursor), 0};
      const bool separated = cursor.PeekSymbol(";") || cursor.PeekSymbol(",");
      // The separator is kept as a character and passed in one step; 0 marks an item without one,
      // which must be the last.
      if (separated) item.separator = cursor.line.tokens[cursor.at++].text[0];
      statement->items.push_back(std::move(item));
      if (!separated) break;
    }
    return statement;
  }

  StatementPtr ParseIf(Cursor& cursor, bool inLineIf) {
    auto statement = NewStatement(Statement::Type::kIf, cursor);
    ++cursor.at;
    statement->value = ParseExpression(cursor);
    cursor.ExpectWord("THEN");
    // Anything after THEN makes this a one-line IF, which needs no ENDIF; THEN at the end of the
    // line opens a block.
    if (!cursor.AtEnd()) {
      // One line: IF condition THEN statement [ELSE statement].
      statement->body.push_back(ParseStatement(cursor, true));
      // An ELSE belongs to the nearest IF: in IF A THEN IF B THEN PRINT 1 ELSE PRINT 2 the inner
      // call meets the ELSE first and takes it.
      if (cursor.PeekWord("ELSE")) {
        ++cursor.at;
        statement->otherwise.push_back(ParseStatement(cursor, true));
      }
      return statement;
    }
    if (inLineIf) cursor.Fail("an IF after THEN must have its statement on the same line");
    statement->body = ParseBlock({"ELSE", "ENDIF"});
    // ParseBlock has stopped at ELSE, at ENDIF or at the end of the program. The second part
    // accepts only ENDIF, so a second ELSE is refused.
    if (line_ < lines_.size() && Closer(lines_[line_]) == "ELSE") {
      // ELSE must stand alone on its line; ELSE IF on one line is refused.
      CloseWith(1);
      statement->otherwise = ParseBlock({"ENDIF"});
    }
    // ParseBlock also returns when the lines run out. The message names the line of the IF, where
    // the open block began.
    if (line_ >= lines_.size()) throw ScriptError(statement->line, "IF without ENDIF");
    // END IF is two tokens and ENDIF one, so the number of words to allow depends on the spelling.
    CloseWith(lines_[line_].tokens[0].IsWord("END") ? 2 : 1);
    return statement;
  }

  StatementPtr ParseFor(Cursor& cursor) {
    auto statement = NewStatement(Statement::Type::kFor, cursor);
    ++cursor.at;
    if (cursor.AtEnd() || cursor.Peek().kind != Token::Kind::kWord ||
        kReserved.count(cursor.Peek().text))
      cursor.Fail("FOR needs a variable, not " + cursor.Here());
    statement->variable = cursor.Peek().text;
    ++cursor.at;
    cursor.Expect("=");
    statement->value = ParseExpression(cursor);
    cursor.ExpectWord("TO");
    statement->limit = ParseExpression(cursor);
    // Without STEP the pointer stays null, which the interpreter reads as a step of 1.
    if (cursor.PeekWord("STEP")) {
      ++cursor.at;
      statement->step = ParseExpression(cursor);
    }
    // Checked here rather than left to ParseBlock, whose own check would come only after the whole
    // body had been parsed.
    if (!cursor.AtEnd()) cursor.Fail("unexpected " + cursor.Here());

    statement->body = ParseBlock({"NEXT"});
    if (line_ >= lines_.size()) throw ScriptError(statement->line, "FOR without NEXT");
    const Line& next = lines_[line_];
    // The name after NEXT is optional, but if given it must be that of the innermost open FOR, so
    // NEXT J cannot close FOR I.
    if (next.tokens.size() > 1 && next.tokens[1].text != statement->variable)
      throw ScriptError(next.number, "NEXT " + next.tokens[1].text + " does not close FOR " +
                                         statement->variable + " of line " +
                                         std::to_string(statement->line));
    CloseWith(next.tokens.size() > 1 ? 2 : 1);
    return statement;
  }

  // Checks that the closing line holds only its `words` words, and moves past it.
  void CloseWith(size_t words) {
    const Line& line = lines_[line_];
    if (line.tokens.size() > words)
      throw ScriptError(line.number, "unexpected " + Describe(line.tokens[words]));
    ++line_;
  }

  // ---- expressions, from the loosest binding to the tightest ----

  ExpressionPtr NewExpression(Expression::Type type, const Cursor& cursor) {
    auto expression = std::make_unique<Expression>();
    expression->type = type;
    expression->line = cursor.line.number;
    return expression;
  }

  ExpressionPtr Binary(const Cursor& cursor, const std::string& op, ExpressionPtr left,
                       ExpressionPtr right) {
    auto expression = NewExpression(Expression::Type::kBinary, cursor);
    expression->text = op;
    // The order matters: operands[0] is the left side and operands[1] the right, and the
    // interpreter evaluates them in that order.
    expression->operands.push_back(std::move(left));
    expression->operands.push_back(std::move(right));
    return expression;
  }

  ExpressionPtr ParseExpression(Cursor& cursor) {
    // Symbols are compared as whole tokens, so "<" does not match "<=" and the order of this list
    // is free.
    static const char* const kComparisons[] = {"=", "<>", "<", ">", "<=", ">="};
    ExpressionPtr left = ParseSum(cursor);
    for (;;) {
      const char* found = nullptr;
      for (const char* op : kComparisons)
        if (cursor.PeekSymbol(op)) found = op;
      if (!found) return left;
      ++cursor.at;
      // Comparisons chain from the left: 3 > 2 > 1 is (3 > 2) > 1, which becomes 1 > 1 and gives
      // 0.
      left = Binary(cursor, found, std::move(left), ParseSum(cursor));
    }
  }

  ExpressionPtr ParseSum(Cursor& cursor) {
    ExpressionPtr left = ParseProduct(cursor);
    while (cursor.PeekSymbol("+") || cursor.PeekSymbol("-")) {
      const std::string op = cursor.line.tokens[cursor.at++].text;
      // The tree so far becomes the left operand, so 10 - 4 - 3 is (10 - 4) - 3 = 3; grouping from
      // the right would give 9.
      left = Binary(cursor, op, std::move(left), ParseProduct(cursor));
    }
    return left;
  }

  ExpressionPtr ParseProduct(Cursor& cursor) {
    ExpressionPtr left = ParseUnary(cursor);
    // Takes the whole product before ParseSum sees the next "+", so 2 + 3 * 4 is 14.
    while (cursor.PeekSymbol("*") || cursor.PeekSymbol("/")) {
      const std::string op = cursor.line.tokens[cursor.at++].text;
      left = Binary(cursor, op, std::move(left), ParseUnary(cursor));
    }
    return left;
  }

  ExpressionPtr ParseUnary(Cursor& cursor) {
    if (!cursor.PeekSymbol("-")) return ParsePrimary(cursor);
    auto expression = NewExpression(Expression::Type::kNegate, cursor);
    ++cursor.at;
    // Calling itself allows several signs in a row, as in - -5. The minus binds tighter than "*",
    // so -2 * 3 is (-2) * 3.
    expression->operands.push_back(ParseUnary(cursor));
    return expression;
  }

  ExpressionPtr ParsePrimary(Cursor& cursor) {
    if (cursor.AtEnd()) cursor.Fail("expected a value but found the end of the line");
    const Token& token = cursor.Peek();
    switch (token.kind) {
      case Token::Kind::kInteger: {
        auto expression = NewExpression(Expression::Type::kInteger, cursor);
        expression->integer = token.integer;
        ++cursor.at;
        return expression;
      }
      case Token::Kind::kFloat: {
        auto expression = NewExpression(Expression::Type::kFloat, cursor);
        expression->real = token.real;
        ++cursor.at;
        return expression;
      }
      case Token::Kind::kString: {
        auto expression = NewExpression(Expression::Type::kString, cursor);
        expression->text = token.text;
        ++cursor.at;
        return expression;
      }
      case Token::Kind::kSymbol: {
        if (!token.IsSymbol("(")) cursor.Fail("expected a value but found " + Describe(token));
        ++cursor.at;
        // Starts again at the loosest level, so a comparison may stand inside parentheses. They
        // get no node of their own; the shape of the tree keeps the grouping.
        ExpressionPtr inner = ParseExpression(cursor);
        cursor.Expect(")");
        return inner;
      }
      case Token::Kind::kWord: break;
    }
    return ParseWord(cursor);
  }

  // A word in an expression: a function phrase with its arguments, or a
  // variable.
  ExpressionPtr ParseWord(Cursor& cursor) {
    size_t length = 0;
    // Function phrases come before variables, so a word that is such a phrase by itself cannot be
    // read as a variable.
    const std::string function = vocabulary_.Match(cursor.line.tokens, cursor.at, true, &length);
    if (!function.empty()) {
      auto call = NewExpression(Expression::Type::kCall, cursor);
      call->text = function;
      cursor.at += length;
      // The parentheses are needed even without arguments, as in CHECKLIST QUANTITY().
      if (!cursor.PeekSymbol("("))
        cursor.Fail(function + " takes its arguments in parentheses: " + function + "(...)");
      ++cursor.at;
      if (!cursor.PeekSymbol(")")) {
        call->operands.push_back(ParseExpression(cursor));
        while (cursor.PeekSymbol(",")) {
          ++cursor.at;
          call->operands.push_back(ParseExpression(cursor));
        }
      }
      cursor.Expect(")");
      return call;
    }
    const std::string command = vocabulary_.Match(cursor.line.tokens, cursor.at, false, &length);
    if (!command.empty()) cursor.Fail(command + " is a command and gives no value");

    const Token& word = cursor.Peek();
    if (kReserved.count(word.text)) cursor.Fail("expected a value but found " + word.text);
    // Words followed by "(" were meant as a function.
    size_t end = cursor.at;
    while (end < cursor.line.tokens.size() && cursor.line.tokens[end].kind == Token::Kind::kWord &&
           !kReserved.count(cursor.line.tokens[end].text))
      ++end;
    // The look ahead does not move the cursor. In FOO BAR(1) the run of words ends at "(", so FOO
    // BAR is reported as a function; in A + B it ends at "+", and A is a variable.
    if (end < cursor.line.tokens.size() && cursor.line.tokens[end].IsSymbol("("))
      cursor.Fail("unknown function " + Words(cursor));
    auto variable = NewExpression(Expression::Type::kVariable, cursor);
    variable->text = word.text;
    // Only one word is taken as the name; a second word right behind it is left for the caller to
    // report.
    ++cursor.at;
    return variable;
  }

  // Filled once by the constructor and not changed afterwards, since cursors and references point
  // into it.
  std::vector<Line> lines_;
  const Vocabulary& vocabulary_;
  size_t line_ = 0;
};

}  // namespace

Program Parse(const std::string& source, const Vocabulary& vocabulary) {
  // The whole source is split into tokens first, so a bad character on the last line is reported
  // before a misplaced word on the first.
  return Parser(Tokenize(source), vocabulary).Run();
}

}  // namespace basic
