// The BASIC runner: how it reads statements against the plug-in's own
// command table and picks a row among same-name forms, what the small
// language computes, how a plug-in runtime error ends a program, and the
// example programs run as the qbrun program.

#include <windows.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "platform/win32_handles.h"
#include "resources/command_table.h"
#include "standin/basic/lexer.h"
#include "standin/basic/runner.h"
#include "standin/basic/vocabulary.h"
#include "tests/support/block_fixture.h"
#include "tests/support/child_process.h"
#include "tests/support/plugin_fixture.h"
#include "tests/support/scratch.h"

namespace {

using basic::Outcome;
using testing_support::ChildProcess;
using testing_support::PluginTest;

// Runs BASIC source inside the test process, against the plug-in that the base fixture provides,
// and captures what the program prints in out_ and the runner's messages in err_. Text gathers in
// both streams from one run to the next, so a test that loops over cases calls Forget before each
// one; otherwise its exact comparisons would see the text of earlier cases too.
class BasicRunnerTest : public PluginTest {
 protected:
  void SetUp() override {
    PluginTest::SetUp();
    Start();
  }

  // Built at the first call and then kept, so that Compile and Execute of one case go through the
  // same runner. After Forget the next call builds a fresh one over the same plug-in.
  basic::Runner& runner() {
    if (!runner_) runner_ = std::make_unique<basic::Runner>(plugin(), record(), out_, err_);
    return *runner_;
  }
  Outcome Run(const std::string& source) { return runner().Run(source); }
  // The calls of a program that compiles, as CollectCalls lists them.
  std::vector<std::string> CallsOf(const std::string& source);
  std::string out() const { return out_.str(); }
  std::string err() const { return err_.str(); }
  // Clears the captured text and drops the runner, but leaves the plug-in alone. Blocks and file
  // maps that a program left open are still there for the next program: the map test below relies
  // on this when it asks map 1 for its event after a Forget.
  void Forget() {
    out_.str("");
    err_.str("");
    runner_.reset();
  }

  // The streams are declared before the runner, so they are destroyed after it. The runner is
  // handed both and must not outlive them.
  std::ostringstream out_, err_;
  std::unique_ptr<basic::Runner> runner_;
};

// What each call of a program runs, in the order of the source: a row of the
// plug-in by its string identifier, a host command by its phrase.
void CollectCalls(const basic::Expression& expression, std::vector<std::string>* calls) {
  // Operands come before the call that takes them, which gives the order in which nested calls
  // run. For GET FILE BLOCK SIZE(GET FILE BLOCK COUNT(2)) the inner COUNT is listed first as 166,
  // then SIZE as 165.
  for (const auto& operand : expression.operands) CollectCalls(*operand, calls);
  if (expression.type == basic::Expression::Type::kCall) {
    // A call in an expression is bound either to a row of the plug-in or to a command of the host.
    // A null row means the host, and then the phrase itself is listed, as with CHECKLIST QUANTITY.
    calls->push_back(expression.target.row ? std::to_string(expression.target.row->id)
                                           : expression.target.hostCommand->keyword);
  }
}

// Within a statement the expressions come first, then the statement's own call, then the nested
// blocks. An IF with a call in its condition therefore lists that call before those of its
// branches: IF FILE MAP EVENT(1, 0) = 0 THEN WAIT FOR FILE MAP EVENT 1 gives 191, then 188. A loop
// body is listed once, however often it would run.
void CollectCalls(const basic::Block& block, std::vector<std::string>* calls) {
  for (const auto& statement : block) {
    // These parts are optional and null where a statement has none, so each is tested before the
    // walk goes into it.
    for (const auto* expression :
         {statement->value.get(), statement->limit.get(), statement->step.get()}) {
      if (expression) CollectCalls(*expression, calls);
    }
    for (const auto& item : statement->items) CollectCalls(*item.value, calls);
    for (const auto& argument : statement->arguments) CollectCalls(*argument, calls);
    // Added after the arguments, since these are computed before the statement makes its call.
    if (statement->type == basic::Statement::Type::kCall)
      calls->push_back(std::to_string(statement->target.row->id));
    CollectCalls(statement->body, calls);
    CollectCalls(statement->otherwise, calls);
  }
}

// Compiles without running. It calls Forget first, so out() and err() of an earlier run are lost,
// and it leaves its own runner behind; a caller that wants to run the same source calls Forget
// again. A source that does not compile fails the test without stopping it, and the caller still
// gets a list back.
std::vector<std::string> BasicRunnerTest::CallsOf(const std::string& source) {
  Forget();
  basic::Program program;
  EXPECT_TRUE(runner().Compile(source, &program)) << err();
  std::vector<std::string> calls;
  CollectCalls(program.body, &calls);
  return calls;
}

// Compiles each source and never runs it. A case names either the calls expected in the compiled
// program or the exact message of the refusal, and a non-null error decides which of the two is
// checked. The text of the messages, with the list of forms a phrase takes, is therefore part of
// what is fixed here.
TEST_F(BasicRunnerTest, StatementsAreReadAgainstThePluginsTableAndFormsChosenByArguments) {
  // Some cases rest on a detail. GET begins many phrases yet still works as a variable name, so
  // that program compiles with no calls. A quote inside a REM opens no string, so only the PRINT
  // on the second line is faulted. An unclosed FOR or IF is reported at the line that opened it,
  // whereas a NEXT with the wrong variable is reported at the NEXT.
  const struct {
    const char* source;
    std::vector<std::string> calls;  // when it compiles
    const char* error;               // when it does not
  } cases[] = {
      // Same-name rows: the form whose count and kinds fit.
      {"OPEN FILE BLOCK \"a.pak\", 1", {"153"}, nullptr},
      {"OPEN FILE BLOCK \"a.pak\", 1, \"key\"", {"154"}, nullptr},
      {"OPEN FILE BLOCK 1, \"a.pak\"",
       {},
       "line 1: no form of OPEN FILE BLOCK takes (integer, "
       "string); it takes (string, integer) or (string, "
       "integer, string)\n"},
      {"SET FILE BLOCK KEY 1",
       {},
       "line 1: no form of SET FILE BLOCK KEY takes (integer); it "
       "takes (integer, string)\n"},
      {"DELETE FILE BLOCK \"1\"",
       {},
       "line 1: no form of DELETE FILE BLOCK takes (string); it "
       "takes (integer)\n"},
      // A number of either kind stands for the other; a "$" belongs to the phrase.
      {"SET FILE MAP FLOAT 1, 4, 2", {"176"}, nullptr},
      {"SET FILE MAP DWORD 1, 0.5, 7.9", {"174"}, nullptr},
      {"SET FILE MAP STRING$ 1, 8, \"x\"", {"175"}, nullptr},
      {"name$ = GET FILE MAP STRING$(1, 8)", {"178"}, nullptr},
      {"speed# = GET FILE MAP FLOAT(1, 4) * 2", {"179"}, nullptr},
      // Three phrases end in FILE MAP EVENT; each keeps its own row.
      {"SET FILE MAP EVENT 1", {"190"}, nullptr},
      {"IF FILE MAP EVENT(1, 0) = 0 THEN WAIT FOR FILE MAP EVENT 1", {"191", "188"}, nullptr},
      {"PRINT GET FILE MAP CREATED(1) + GET FILE MAP SIZE(1)", {"192", "193"}, nullptr},
      {"x = FILE MAP EVENT(1)",
       {},
       "line 1: no form of FILE MAP EVENT takes (integer); it takes (integer, integer)\n"},
      // The longest phrase wins; calls run inside out, left to right.
      {"PERFORM CHECKLIST FOR FILE BLOCK DATA 1", {"155"}, nullptr},
      {"IF GET FILE BLOCK DATA EXISTS(1, \"a\") = GET FILE BLOCK EXISTS(1) THEN CLOSE FILE BLOCK "
       "1",
       {"167", "164", "189"},
       nullptr},
      {"x = GET FILE BLOCK SIZE(GET FILE BLOCK COUNT(2))", {"166", "165"}, nullptr},
      {"create file block 1, \"a.pak\"", {"144"}, nullptr},
      {"get = 1\nx = get + 1", {}, nullptr},
      {"PRINT CHECKLIST TEXT$(CHECKLIST QUANTITY() - 1)",
       {"CHECKLIST QUANTITY", "CHECKLIST TEXT$"},
       nullptr},
      // Phrases used the wrong way.
      {"CREATE FILE BLOK 1, \"a.pak\"", {}, "line 1: unknown command CREATE FILE BLOK\n"},
      {"x = GET FILE BLOCK SIZ(1)", {}, "line 1: unknown function GET FILE BLOCK SIZ\n"},
      {"GET DISPLAY WIDTH()",
       {},
       "line 1: GET DISPLAY WIDTH gives a value: use it in an "
       "expression, as in x = GET DISPLAY WIDTH(...)\n"},
      {"x = CREATE FILE BLOCK(1, \"a\")",
       {},
       "line 1: CREATE FILE BLOCK is a command and gives "
       "no value\n"},
      {"x = GET DISPLAY WIDTH",
       {},
       "line 1: GET DISPLAY WIDTH takes its arguments in "
       "parentheses: GET DISPLAY WIDTH(...)\n"},
      {"x$ = GET DISPLAY WIDTH()", {}, "line 1: X$ takes a string, not a number\n"},
      {"PRINT \"a\" + 1", {}, "line 1: '+' cannot join a string and a number\n"},
      // Blocks.
      {"IF 1 THEN\n  PRINT 1\nELSE\n  PRINT 2\nEND IF", {}, nullptr},
      {"PRINT 1\nFOR i = 1 TO 2\n  PRINT i", {}, "line 2: FOR without NEXT\n"},
      {"FOR i = 1 TO 2\nNEXT j", {}, "line 2: NEXT J does not close FOR I of line 1\n"},
      {"IF 1 THEN\nNEXT\nENDIF", {}, "line 2: NEXT without FOR\n"},
      {"IF 1 THEN\n  PRINT 1", {}, "line 1: IF without ENDIF\n"},
      {"IF 1 THEN PRINT 1 ELSE",
       {},
       "line 1: expected a statement but found the end of the line\n"},
      {"IF 1 THEN FOR i = 1 TO 2",
       {},
       "line 1: FOR needs lines of its own, not a place after THEN\n"},
      {"FOR a$ = 1 TO 2\nNEXT", {}, "line 1: FOR counts with a number variable, not A$\n"},
      {"REM \"\nPRINT \"open", {}, "line 2: a string has no closing quote\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Forget();
    basic::Program program;
    const bool compiled = runner().Compile(c.source, &program);
    if (c.error) {
      EXPECT_FALSE(compiled);
      EXPECT_EQ(err(), c.error);
      continue;
    }
    // Stops the whole test, since the calls of a program that failed to compile would say nothing.
    ASSERT_TRUE(compiled) << err();
    std::vector<std::string> calls;
    CollectCalls(program.body, &calls);
    EXPECT_EQ(calls, c.calls);
  }
  EXPECT_TRUE(standin::SystemWatch::errorBoxes().empty()) << "compiling called the plug-in";
}

// No phrase of today's table starts another, so a small vocabulary shows the
// rule: the longest phrase that the words begin with is taken, whatever the
// order in which the phrases came.
TEST(Vocabulary, TheLongestPhraseWins) {
  // Both orders of adding are tried, because a search that took the first phrase to fit would pass
  // with one order and fail with the other.
  for (bool shortFirst : {true, false}) {
    SCOPED_TRACE(shortFirst ? "short phrase added first" : "long phrase added first");
    basic::Vocabulary vocabulary;
    const char* phrases[] = {"SAVE GAME", "SAVE GAME SLOT"};
    if (!shortFirst) std::swap(phrases[0], phrases[1]);
    for (const char* phrase : phrases) vocabulary.Add(phrase, false);
    // Its four words fit the third line better than any command does. The match must still be the
    // three words of SAVE GAME SLOT, because the lookup below asks for commands only.
    vocabulary.Add("SAVE GAME SLOT NAME$", true);  // a function: not a command's match

    const struct {
      const char* line;
      const char* match;
      size_t words;
    } cases[] = {{"SAVE GAME SLOT 2", "SAVE GAME SLOT", 3},
                 {"save game 2", "SAVE GAME", 2},
                 {"SAVE GAME SLOT NAME$(1)", "SAVE GAME SLOT", 3},
                 {"SAVE GAMES", "", 0}};
    for (const auto& c : cases) {
      SCOPED_TRACE(c.line);
      // Words are compared whole and without regard to case: "save game 2" finds SAVE GAME, while
      // SAVE GAMES finds nothing because GAMES is a different word.
      const std::vector<basic::Line> lines = basic::Tokenize(c.line);
      ASSERT_EQ(lines.size(), 1u);
      // Starts at a value that no case expects, so the SAVE GAMES case shows that Match sets the
      // count to 0 when nothing fits and does not merely leave it as it was.
      size_t words = 99;
      EXPECT_EQ(vocabulary.Match(lines[0].tokens, 0, false, &words), c.match);
      EXPECT_EQ(words, c.words);
    }
  }
}

// Two whole numbers divide to a whole number, cut towards zero: 2 + 3 * 4 - 10 / 4 is 2 + 12 - 2 =
// 12, and -7 / 2 is -3. One fractional operand makes the result fractional, so 7 / 2.0 is 3.5.
// Whole numbers wrap at 32 bits, and storing 2.9 in x keeps 2. Comparisons give 1 or 0, and
// strings compare with regard to case.
TEST_F(BasicRunnerTest, TheLanguageComputesAsBasicDoes) {
  // A FOR variable ends one step past the last round, so 1 TO 3 leaves 4. The limit is tested
  // before the first round, so 2 TO 1 prints nothing and leaves 2. Variables that were never set
  // read as 0, an empty string or 0.0, according to the mark after the name.
  const struct {
    const char* source;
    // The complete output. A comma in PRINT moves to the next column of 14: "a" is followed by 13
    // spaces, and a text of exactly 14 characters by a whole empty column. A line left open by a
    // last semicolon is closed when the program ends, which is why the loop over f# ends in a
    // newline.
    const char* output;
  } cases[] = {
      {"PRINT 2 + 3 * 4 - 10 / 4", "12\n"},
      {"PRINT 7 / 2; \" \"; -7 / 2; \" \"; 7 / 2.0", "3 -3 3.5\n"},
      {"PRINT 2147483647 + 1", "-2147483648\n"},
      {"x = 2.9\ny# = 3\nPRINT x; \" \"; y#; \" \"; 0.1; \" \"; 1.5 * 2", "2 3.0 0.1 3.0\n"},
      {"a$ = \"Hi\"\nPRINT a$ + \", \" + \"there\"; \" \"; a$ < \"Ho\"; a$ = \"hi\"",
       "Hi, there 10\n"},
      {"PRINT n; \"|\"; n$; \"|\"; n#", "0||0.0\n"},
      {"PRINT 1 < 2; 2 <= 1; 3 >= 3; 1 <> 1; 2.5 > 2", "10101\n"},
      {"PRINT \"a\", \"b\"\nPRINT \"abcdefghijklmn\", \"c\";\nPRINT",
       "a             b\nabcdefghijklmn              c\n"},
      {"FOR i = 1 TO 3\n  PRINT i;\nNEXT\nPRINT \" after: \"; i", "123 after: 4\n"},
      {"FOR i = 6 TO 1 STEP -2\n  PRINT i;\nNEXT i\nPRINT", "642\n"},
      {"FOR i = 2 TO 1\n  PRINT \"never\"\nNEXT\nPRINT i", "2\n"},
      {"FOR f# = 0 TO 1 STEP 0.5\n  PRINT f#; \" \";\nNEXT", "0.0 0.5 1.0 \n"},
      {"FOR i = 1 TO 3\n  IF i = 2 THEN\n    PRINT \"two\"\n  ELSE\n    IF i > 2 THEN PRINT "
       "\"big\" ELSE PRINT \"small\"\n  ENDIF\nNEXT",
       "small\ntwo\nbig\n"},
      {"REM nothing to see\nPRINT 1 ' one\n' a whole line\nPRINT \"it's\"", "1\nit's\n"},
      {"PRINT 1\nEND\nPRINT 2", "1\n"},
      {"PRINT GET FILE BLOCK EXISTS(0) + 1", "1\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Forget();
    const Outcome outcome = Run(c.source);
    EXPECT_EQ(outcome.ending, Outcome::Ending::kFinished) << err();
    EXPECT_EQ(outcome.exitCode, 0);
    EXPECT_EQ(out(), c.output);
    EXPECT_EQ(err(), "");
  }
}

// These programs compile, and the fault shows only when the line runs, so everything printed
// before it stays. In the second case "x: " is already out when the division fails, and the open
// line is closed. The message names the line of the failing statement, and the exit code is 1.
TEST_F(BasicRunnerTest, AFaultWhileRunningStopsWithItsLine) {
  const struct {
    const char* source;
    const char* output;
    const char* error;
  } cases[] = {
      {"PRINT 1\nx = 1 / 0\nPRINT 2", "1\n", "line 2: division by zero\n"},
      {"PRINT \"x: \"; 1.5 / 0", "x: \n", "line 1: division by zero\n"},
      {"FOR i = 1 TO 2 STEP 0\nNEXT", "", "line 1: a FOR loop with STEP 0 never ends\n"},
      {"PRINT CHECKLIST TEXT$(0)", "", "line 1: the checklist holds no entry 0 (0 entries)\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Forget();
    const Outcome outcome = Run(c.source);
    EXPECT_EQ(outcome.ending, Outcome::Ending::kScriptError);
    EXPECT_EQ(outcome.exitCode, 1);
    EXPECT_EQ(out(), c.output);
    EXPECT_EQ(err(), c.error);
  }
}

// A plug-in error is not a script error: the error text goes to the program's output, the line
// where it happened goes to err(), and the outcome is a quit request. No later statement runs, so
// "after" is never printed. A line that is still open, such as "woken: ", is closed before the
// error text.
TEST_F(BasicRunnerTest, APluginRuntimeErrorIsPrintedAndEndsTheProgram) {
  // Numbers run up to 255: the loop from 254 prints 0 for 254 and for 255 and stops at 256.
  // Numbers outside the range, such as 300 or -1, give error 7. Number 3 is within the range but
  // holds no block, and asking for its count gives error 11.
  const struct {
    const char* source;
    const char* output;
    const char* error;
  } cases[] = {
      {"PRINT \"before\"\nPRINT \"exists: \"; GET FILE BLOCK EXISTS(300)\nPRINT \"after\"",
       "before\nexists: \n[Vantrel Runtime Error] 7\n",
       "line 2: the plug-in asked the host to quit; the program ends here\n"},
      {"FOR i = 254 TO 257\n  PRINT GET FILE BLOCK EXISTS(i)\nNEXT\nPRINT \"after\"",
       "0\n0\n[Vantrel Runtime Error] 7\n",
       "line 2: the plug-in asked the host to quit; the program ends here\n"},
      {"n = GET FILE BLOCK COUNT(3)\nPRINT \"after\"", "[Vantrel Runtime Error] 11\n",
       "line 1: the plug-in asked the host to quit; the program ends here\n"},
      {"SET FILE MAP EVENT 256\nPRINT \"after\"", "[Vantrel Runtime Error] 7\n",
       "line 1: the plug-in asked the host to quit; the program ends here\n"},
      {"PRINT \"woken: \"; FILE MAP EVENT(-1, 0)\nPRINT \"after\"",
       "woken: \n[Vantrel Runtime Error] 7\n",
       "line 1: the plug-in asked the host to quit; the program ends here\n"},
      {"PRINT GET FILE MAP CREATED(256)\nPRINT \"after\"", "[Vantrel Runtime Error] 7\n",
       "line 1: the plug-in asked the host to quit; the program ends here\n"},
      {"PRINT GET FILE MAP SIZE(-1)\nPRINT \"after\"", "[Vantrel Runtime Error] 7\n",
       "line 1: the plug-in asked the host to quit; the program ends here\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.source);
    Forget();
    const Outcome outcome = Run(c.source);
    // The exit code below is 0, the same as after a normal end, so only the ending tells the two
    // apart.
    EXPECT_EQ(outcome.ending, Outcome::Ending::kQuitRequested);
    EXPECT_EQ(outcome.exitCode, 0) << "the quit request's exit code";
    EXPECT_EQ(out(), c.output);
    EXPECT_EQ(err(), c.error);
  }
}

// Splits output into lines and drops the carriage return that a Windows program's text may have
// before each newline. Empty lines in between are kept, and a final newline adds no extra one:
// "a\r\n\r\nb\r\n" gives "a", "" and "b".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  return lines;
}

// Two programs on one map, each through the plug-in's own table: this
// process runs the first and the last, qbrun.exe the one between, which
// finds the map made and sets its event for the last one to see.
TEST_F(BasicRunnerTest, ProgramsOnOneMapSeeWhoMadeItItsSizeAndEachOthersSignal) {
  // Other processes can see the name of a map, so the process id keeps two test runs at the same
  // time from sharing one.
  const std::string name = "vantrel-basic-map-" + std::to_string(GetCurrentProcessId());
  // The plug-in in this process still holds map 1 when the program is over. That keeps the shared
  // memory alive for qbrun.exe to open, and for the last program, which uses map 1 without
  // creating or opening it.
  ASSERT_EQ(Run("CREATE FILE MAP 1, \"" + name + "\", 4088\n" +
                "PRINT GET FILE MAP CREATED(1); \" \"; GET FILE MAP SIZE(1); \" \"; " +
                "FILE MAP EVENT(1, 0)\n")
                .ending,
            Outcome::Ending::kFinished)
      << err();
  EXPECT_EQ(out(), "1 4088 0\n");

  const testing_support::ScratchFolder folder;
  testing_support::WriteFile(folder / "signal.qb",
                             "OPEN FILE MAP 1, \"" + name + "\"\n" +
                                 "PRINT GET FILE MAP CREATED(1); \" \"; GET FILE MAP SIZE(1)\n" +
                                 "SET FILE MAP EVENT 1\n");
  // The slash binds more tightly than the plus, so the path is joined first and the program name
  // is put before it.
  ChildProcess qbrun("qbrun.exe " + folder / "signal.qb");
  ASSERT_TRUE(qbrun.started());
  // Waits for the other process to end, so its signal has been given before the last program looks
  // for it.
  EXPECT_EQ(qbrun.Finish(60000), 0) << qbrun.output();
  EXPECT_EQ(Lines(qbrun.output()), std::vector<std::string>{"0 4088"});

  Forget();
  // The first query may wait up to 30 seconds but finds the signal already set and gives 1. Seeing
  // the signal also uses it up, so the second query, which does not wait, gives 0.
  ASSERT_EQ(Run("PRINT FILE MAP EVENT(1, 30000); \" \"; FILE MAP EVENT(1, 0)\n").ending,
            Outcome::Ending::kFinished)
      << err();
  EXPECT_EQ(out(), "1 0\n") << "the other program's signal was not seen, or seen twice";
  EXPECT_TRUE(standin::SystemWatch::errorBoxes().empty());
}

// A map that did not attach (its name is longer than 73 characters) and an
// empty number take the signal without effect and answer 0, with no error.
TEST_F(BasicRunnerTest, AMapThatDidNotAttachAnswersZeroToTheEventAndItsQueries) {
  const std::string tooLong(80, 'n');
  // Map 2 was asked for with a name of 80 characters, and map 9 was never mentioned before. The
  // wait of -1 must return at once on both; if it waited for a signal, the test would hang here.
  const Outcome outcome = Run(
      "CREATE FILE MAP 2, \"" + tooLong + "\", 64\nSET FILE MAP EVENT 2\nSET FILE MAP EVENT 9\n" +
      "PRINT FILE MAP EVENT(2, -1); GET FILE MAP CREATED(2); GET FILE MAP SIZE(2)\n" +
      "PRINT FILE MAP EVENT(9, -1); GET FILE MAP CREATED(9); GET FILE MAP SIZE(9)\n");
  EXPECT_EQ(outcome.ending, Outcome::Ending::kFinished) << err();
  EXPECT_EQ(out(), "000\n000\n");
  EXPECT_EQ(err(), "");
  EXPECT_TRUE(standin::SystemWatch::errorBoxes().empty());
}

// However a program leaves a block with unsaved changes (dropping it,
// reusing its number, ending, or stopping at a runtime error, after which
// the host unloads the plug-in), the block file keeps its saved entries.
TEST_F(BasicRunnerTest, ABlockLeftUnsavedKeepsItsSavedEntries) {
  testing_support::ScratchFolder scratch;
  const std::string block = scratch / "slot.pak";
  const std::string other = scratch / "other.pak";
  testing_support::WriteFile(scratch / "a.txt", "alpha");
  testing_support::WriteFile(scratch / "b.txt", "beta");
  // Saves other.pak for the ending that opens it, then saves slot.pak with a.txt as its only
  // entry. The block is opened again, b.txt is added and a.txt removed, and neither change is
  // saved, so a leak in either direction would show. An entry added by its full path is named
  // without the drive, hence substr(3), which cuts "C:\" off.
  const std::string start = "CREATE FILE BLOCK 1, \"" + other + "\"\nSAVE FILE BLOCK 1\n" +
                            "CREATE FILE BLOCK 1, \"" + block + "\"\nADD FILE TO BLOCK 1, \"" +
                            scratch / "a.txt" + "\"\nSAVE FILE BLOCK 1\nOPEN FILE BLOCK \"" +
                            block + "\", 1\nADD FILE TO BLOCK 1, \"" + scratch / "b.txt" +
                            "\"\nREMOVE FILE FROM BLOCK 1, \"" + (scratch / "a.txt").substr(3) +
                            "\"\n";
  const struct {
    const char* what;
    std::string end;
  } endings[] = {
      {"DELETE", "DELETE FILE BLOCK 1\n"},
      {"CREATE over it", "CREATE FILE BLOCK 1, \"" + scratch / "new.pak" + "\"\n"},
      {"OPEN over it", "OPEN FILE BLOCK \"" + other + "\", 1\n"},
      {"the program's end", "END\n"},
      {"a runtime error", "n = GET FILE BLOCK COUNT(300)\n"},
  };
  std::string saved;
  for (const auto& ending : endings) {
    SCOPED_TRACE(ending.what);
    Forget();
    // The outcome is not checked, because it differs: four endings finish normally, while
    // COUNT(300) ends in a plug-in error. The PRINT after each ending has its output discarded by
    // the Forget below.
    Run(start + ending.end + "PRINT \"not reached by the error\"\n");
    // The export is found by its decorated name, which Visual C++ gives to a function void
    // Destructor(void).
    CallExport("?Destructor@@YAXXZ");  // the host unloads the plug-in
    // The first round supplies the bytes that later rounds must match. Each round builds slot.pak
    // anew from the same a.txt, so the files must come out identical. What the file holds is
    // checked in every round by the program below.
    if (saved.empty()) saved = testing_support::FileBytes(block);
    EXPECT_EQ(testing_support::FileBytes(block), saved);
    // Looked for only after the unloading, when the plug-in has had its last chance to clear up
    // beside the block.
    EXPECT_FALSE(testing_support::FileExists(block + "-journal"));
    Forget();
    // Reads the file back under number 2: one entry, and a.txt among them, so the removal did not
    // reach the file and neither did b.txt. The DELETE frees the number for the next round.
    Run("OPEN FILE BLOCK \"" + block + "\", 2\nPRINT GET FILE BLOCK COUNT(2)\nPRINT " +
        "GET FILE BLOCK DATA EXISTS(2, \"" + (scratch / "a.txt").substr(3) +
        "\")\nDELETE FILE BLOCK 2");
    EXPECT_EQ(out(), "1\n1\n");
  }
}

// Makes a folder the current directory while it lives, so that a program's
// relative names resolve there.
class InFolder {
 public:
  // The current directory belongs to the whole process, so the test's own relative names resolve
  // in the folder as well as those of the plug-in and of child processes started meanwhile.
  explicit InFolder(const std::string& folder) {
    GetCurrentDirectoryA(sizeof previous_, previous_);
    SetCurrentDirectoryA(folder.c_str());
  }
  ~InFolder() { SetCurrentDirectoryA(previous_); }
  // A copy would switch the directory back a second time when it is destroyed, so copying is ruled
  // out.
  InFolder(const InFolder&) = delete;
  InFolder& operator=(const InFolder&) = delete;

 private:
  char previous_[MAX_PATH];
};

// Each row of the commands that list, check and commit a block, and of the
// two RESULT functions, as one small program: the statement binds to its
// row of the plug-in's table and runs through the DLL to an answer. What
// the commands come to in each case is the block core's to test
// (tests/blocks), and the DLL's guards of the number the lifecycle test's.
TEST_F(BasicRunnerTest, TheEntryResultAndCheckRowsBindAndRunThroughTheTable) {
  const testing_support::ScratchFolder scratch;
  // Declared after the scratch folder and so destroyed before it. The process has then left the
  // folder by the time the folder's own destructor runs; Windows does not remove a directory that
  // is some process's current one.
  const InFolder here(scratch.path());
  // The text is 13 characters long, the size expected below. The start program sets compression 0,
  // so the packed size is 13 as well.
  testing_support::WriteFile("one.txt", "the one entry");
  CreateDirectoryA("media", nullptr);
  testing_support::WriteFile("media\\hero.txt", "hero");
  // Runs before every case, so one.txt is always entry 0 of a new block. Adding the folder media
  // then brings the count to 3: one.txt, the folder itself and hero.txt.
  const std::string start =
      "CREATE FILE BLOCK 1, \"rows.pak\"\nSET FILE BLOCK COMPRESSION 1, 0\n"
      "ADD FILE TO BLOCK 1, \"one.txt\"\n";
  const struct {
    const char* statement;
    const char* row;
    // Matched against the whole output including its newline, so a literal dot must be escaped, as
    // in one\.txt. The two checks of absent files differ on purpose: a missing file in an existing
    // folder gives 14, a path through a missing folder 22.
    const char* output;  // a pattern
  } cases[] = {
      {"PRINT GET FILE BLOCK RESULT(1)", "194", "0\n"},
      {"PRINT GET FILE BLOCK RESULT$(1)", "195", "done\n"},
      {"PRINT GET FILE BLOCK ENTRY NAME$(1, 0)", "196", "one\\.txt\n"},
      {"PRINT GET FILE BLOCK ENTRY SIZE(1, 0)", "197", "13\n"},
      {"PRINT GET FILE BLOCK ENTRY PACKED SIZE(1, 0)", "198", "13\n"},
      {"PRINT GET FILE BLOCK ENTRY FOLDER(1, 0)", "199", "0\n"},
      {"PRINT GET FILE BLOCK ENTRY KEYED(1, 0)", "200", "0\n"},
      {"PRINT GET FILE BLOCK ENTRY TIME$(1, 0)", "201",
       "[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\n"},
      {"PRINT GET FILE BLOCK ENTRY INDEX(1, \"ONE.TXT\")", "202", "0\n"},
      {"ADD FILE TO BLOCK 1, \"one.txt\", \"two.txt\"\nPRINT GET FILE BLOCK COUNT(1)", "203",
       "2\n"},
      {"ADD FOLDER TO BLOCK 1, \"media\"\nPRINT GET FILE BLOCK COUNT(1)", "204", "3\n"},
      {"EXTRACT ALL FROM BLOCK 1, \"out\"\nPRINT GET FILE BLOCK RESULT(1)", "205", "0\n"},
      {"COMMIT FILE BLOCK 1\nPRINT GET FILE BLOCK RESULT(1)", "206", "0\n"},
      {"PRINT CHECK FILE BLOCK(1)", "207", "1\n"},
      {"PRINT CHECK FILE BLOCK FILE(\"missing.pak\")", "208", "14\n"},
      {"PRINT CHECK FILE BLOCK FILE(\"no such folder\\none.pak\")", "208", "22\n"},
      {"PRINT GET FILE BLOCK SKIPPED(1)", "215", "0\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.statement);
    Forget();
    const std::string source = start + c.statement + "\nDELETE FILE BLOCK 1\n";
    basic::Program program;
    ASSERT_TRUE(runner().Compile(source, &program)) << err();
    std::vector<std::string> calls;
    CollectCalls(program.body, &calls);
    // Searched for and not compared as a list, since the calls of the start program and the
    // closing DELETE are among them.
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.row), calls.end())
        << "the statement does not bind to row " << c.row;
    EXPECT_EQ(runner().Execute(program).ending, Outcome::Ending::kFinished) << err();
    EXPECT_TRUE(std::regex_match(out(), std::regex(c.output))) << out();
  }
  // The extracted file stays in the scratch folder after its case, so it can be looked for once
  // the loop is over.
  EXPECT_TRUE(testing_support::FileExists("out\\one.txt")) << "EXTRACT ALL wrote nothing";
  EXPECT_TRUE(standin::SystemWatch::errorBoxes().empty());
}

// The rows for strings, folders that go on and comments, one program each,
// through the DLL: what each prints, and for the writing ones what a later
// session reads back.
TEST_F(BasicRunnerTest, StringsFoldersThatGoOnAndCommentsRunThroughTheDll) {
  const testing_support::ScratchFolder scratch;
  const InFolder here(scratch.path());
  CreateDirectoryA("media", nullptr);
  CreateDirectoryA("media\\sub", nullptr);
  testing_support::WriteFile("media\\hero.txt", "hero");
  testing_support::WriteFile("media\\locked.txt", "locked");
  testing_support::WriteFile("media\\sub\\deep.txt", "deep");
  // The length is given because a string built from the literal alone would end at its zero byte.
  // That byte is what makes GET FILE BLOCK STRING$ refuse the entry later.
  testing_support::WriteFile("zero.bin", std::string("a\0b", 3));
  // Opened with no sharing, so any other attempt to open locked.txt fails while this handle lives,
  // which is through all the cases. It is declared after the scratch folder, so it is closed
  // before that folder's destructor runs.
  const win32::OwnedHandle locker(
      CreateFileA("media\\locked.txt", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(locker);
  const std::string start = "CREATE FILE BLOCK 1, \"rows.pak\"\n";
  // Puts the changes on disk, gives up the block and opens the file again, so that what is printed
  // next comes from the file and not from memory. The cases that set no key use the same lines and
  // open their block with a key all the same.
  const std::string reopen =
      "COMMIT FILE BLOCK 1\nDELETE FILE BLOCK 1\nOPEN FILE BLOCK \"rows.pak\", 1, \"key\"\n";
  // Adding media with 1 passes over locked.txt and gives 4 entries: media, hero.txt, sub and
  // deep.txt. With 0 it stops at the locked file, and the count stays at 4. Removing MEDIA/SUB
  // takes the folder and deep.txt, which leaves 2; either slash and any letter case will do.
  const struct {
    const char* row;
    // In the case for row 212 the second string replaces the first, because names match whatever
    // their case and a leading backslash is dropped. That leaves 1 entry under the newer spelling.
    // The "71" in its output is two numbers side by side: size 7 for "4 lives" and keyed 1. In the
    // case for row 221 the reader in block 2 gets "3 lives", the committed text, and not the later
    // change.
    std::string lines;  // after the start
    // The exact output, in which one star may stand for a time. The comparison below replaces only
    // the first, so a case can print one time at most.
    const char* output;
  } cases[] = {
      {"212",
       "SET FILE BLOCK KEY 1, \"key\"\n"
       "ADD STRING TO BLOCK 1, \"3 lives, level 7\", \"\\saves\\slot1.sav\"\n"
       "ADD STRING TO BLOCK 1, \"4 lives\", \"SAVES\\SLOT1.SAV\"\n"
       "PRINT GET FILE BLOCK RESULT(1); \" \"; GET FILE BLOCK COUNT(1); \" \"; GET FILE BLOCK "
       "ENTRY NAME$(1, 0); \" \"; GET FILE BLOCK ENTRY SIZE(1, 0); GET FILE BLOCK ENTRY KEYED(1, "
       "0)\n"
       "ADD STRING TO BLOCK 1, \"x\", \"..\\outside.sav\"\n"
       "PRINT GET FILE BLOCK RESULT$(1)\n" +
           reopen + "PRINT GET FILE BLOCK COUNT(1); \" \"; GET FILE BLOCK ENTRY TIME$(1, 0)\n",
       "0 1 SAVES\\SLOT1.SAV 71\nthe name is refused: ..\\outside.sav\n1 *\n"},
      {"213",
       "SET FILE BLOCK KEY 1, \"key\"\n"
       "ADD STRING TO BLOCK 1, \"3 lives\", \"slot.sav\"\n"
       "ADD FILE TO BLOCK 1, \"zero.bin\", \"zero.bin\"\n" +
           reopen +
           "PRINT \"[\"; GET FILE BLOCK STRING$(1, \"SLOT.SAV\"); \"] \"; GET FILE BLOCK "
           "RESULT(1)\n"
           "PRINT \"[\"; GET FILE BLOCK STRING$(1, \"zero.bin\"); \"] \"; GET FILE BLOCK "
           "RESULT$(1)\n"
           "PRINT \"[\"; GET FILE BLOCK STRING$(1, \"none\"); \"] \"; GET FILE BLOCK RESULT$(1)\n"
           "SET FILE BLOCK KEY 1, \"\"\n"
           "PRINT \"[\"; GET FILE BLOCK STRING$(1, \"slot.sav\"); \"] \"; GET FILE BLOCK "
           "RESULT$(1)\n",
       "[3 lives] 0\n[] the entry holds a zero byte: zero.bin\n[] no such entry: none\n"
       "[] wrong key or no key: slot.sav\n"},
      {"214",
       "ADD FOLDER TO BLOCK 1, \"media\", 1\n"
       "PRINT GET FILE BLOCK RESULT$(1); \" \"; GET FILE BLOCK COUNT(1)\n"
       "ADD FOLDER TO BLOCK 1, \"media\", 0\n"
       "PRINT GET FILE BLOCK RESULT$(1); \" \"; GET FILE BLOCK COUNT(1)\n",
       "the file is locked or cannot be read: media\\locked.txt 4\n"
       "the file is locked or cannot be read: media\\locked.txt 4\n"},
      {"215",
       "ADD FOLDER TO BLOCK 1, \"media\", 1\n"
       "PRINT GET FILE BLOCK SKIPPED(1); \" \"; GET FILE BLOCK RESULT$(1)\n"
       "ADD FOLDER TO BLOCK 1, \"media\"\n"
       "PRINT GET FILE BLOCK SKIPPED(1)\n"
       "EXTRACT ALL FROM BLOCK 1, \"out\"\n"
       "PRINT GET FILE BLOCK SKIPPED(1); \" \"; GET FILE BLOCK RESULT(1)\n",
       "1 the file is locked or cannot be read: media\\locked.txt\n0\n0 0\n"},
      {"216",
       "ADD STRING TO BLOCK 1, \"x\", \"slot.sav\"\n"
       "SET FILE BLOCK ENTRY COMMENT 1, \"SLOT.SAV\", \"Chapter 3\"\n"
       "PRINT GET FILE BLOCK RESULT(1)\n"
       "SET FILE BLOCK ENTRY COMMENT 1, \"none.sav\", \"x\"\n"
       "PRINT GET FILE BLOCK RESULT$(1)\n" +
           reopen + "PRINT GET FILE BLOCK ENTRY COMMENT$(1, \"slot.sav\")\n",
       "0\nno such entry: none.sav\nChapter 3\n"},
      {"217",
       "ADD STRING TO BLOCK 1, \"x\", \"slot.sav\"\n"
       "PRINT \"[\"; GET FILE BLOCK ENTRY COMMENT$(1, \"slot.sav\"); \"] \"; GET FILE BLOCK "
       "RESULT(1)\n"
       "SET FILE BLOCK ENTRY COMMENT 1, \"slot.sav\", \"5 \x80 and caf\xe9\"\n" +
           reopen +
           "PRINT \"[\"; GET FILE BLOCK ENTRY COMMENT$(1, \"slot.sav\"); \"]\"\n"
           "PRINT \"[\"; GET FILE BLOCK ENTRY COMMENT$(1, \"none\"); \"] \"; GET FILE BLOCK "
           "RESULT$(1)\n",
       "[] 0\n[5 \x80 and caf\xe9]\n[] no such entry: none\n"},
      {"218",
       "SET FILE BLOCK COMMENT 1, \"Saves of The Lighthouse\"\n"
       "PRINT GET FILE BLOCK RESULT(1)\n"
       "SET FILE BLOCK COMMENT 1, \"5 \x80\"\n"
       "PRINT GET FILE BLOCK RESULT$(1)\n" +
           reopen + "PRINT GET FILE BLOCK COMMENT$(1)\n",
       "0\nthe comment is refused: rows.pak\nSaves of The Lighthouse\n"},
      {"219",
       "PRINT \"[\"; GET FILE BLOCK COMMENT$(1); \"]\"\n"
       "SET FILE BLOCK COMMENT 1, \"caf\xe9\"\n"
       "PRINT GET FILE BLOCK COMMENT$(1)\n"
       "SAVE FILE BLOCK 1\n"
       "PRINT \"[\"; GET FILE BLOCK COMMENT$(1); \"] \"; GET FILE BLOCK RESULT$(1)\n",
       "[]\ncaf\xe9\n[] the block is saved: rows.pak\n"},
      {"220",
       "ADD FOLDER TO BLOCK 1, \"media\", 1\n"
       "REMOVE FOLDER FROM BLOCK 1, \"MEDIA/SUB\"\n"
       "PRINT GET FILE BLOCK RESULT(1); \" \"; GET FILE BLOCK COUNT(1)\n"
       "REMOVE FOLDER FROM BLOCK 1, \"media\\sub\"\n"
       "PRINT GET FILE BLOCK RESULT$(1)\n"
       "REMOVE FOLDER FROM BLOCK 1, \"media\"\n"
       "PRINT GET FILE BLOCK RESULT(1); \" \"; GET FILE BLOCK COUNT(1)\n",
       "0 2\nno such entry: media\\sub\n0 0\n"},
      // Block 1 is the game, in the middle of a change; block 2 a launcher.
      {"221",
       "ADD STRING TO BLOCK 1, \"3 lives\", \"slot.sav\"\n"
       "COMMIT FILE BLOCK 1\n"
       "ADD STRING TO BLOCK 1, \"never committed\", \"slot.sav\"\n"
       "OPEN FILE BLOCK TO READ \"rows.pak\", 2\n"
       "PRINT GET FILE BLOCK RESULT(2); \" \"; GET FILE BLOCK COUNT(2); \" \"; GET FILE BLOCK "
       "STRING$(2, \"slot.sav\")\n"
       "REMOVE FILE FROM BLOCK 2, \"slot.sav\"\n"
       "PRINT GET FILE BLOCK RESULT$(2)\n"
       "CLOSE FILE BLOCK 2\n"
       "PRINT GET FILE BLOCK RESULT(2); \" \"; GET FILE BLOCK EXISTS(2)\n"
       "OPEN FILE BLOCK TO READ \"none.pak\", 2\n"
       "PRINT GET FILE BLOCK RESULT(2)\n",
       "0 1 3 lives\nthe block is open to read only: slot.sav\n0 0\n14\n"},
      {"222",
       "COMMIT FILE BLOCK 1\n"
       "PRINT CHECK FILE BLOCK TO READ(\"rows.pak\"); \" \"; CHECK FILE BLOCK FILE(\"rows.pak\"); "
       "\" \"; CHECK FILE BLOCK TO READ(\"none.pak\")\n",
       "0 15 14\n"},
  };
  for (const auto& c : cases) {
    const std::string source = start + c.lines + "CLOSE FILE BLOCK 1\n";
    SCOPED_TRACE(source);
    // Compiles with a runner of its own, so the Forget below is needed before the source is run
    // for its output.
    const std::vector<std::string> calls = CallsOf(source);
    EXPECT_NE(std::find(calls.begin(), calls.end(), c.row), calls.end()) << "row " << c.row;
    Forget();
    // Clears what an earlier case extracted, so each case starts without a folder out.
    testing_support::RemoveTree("out");
    EXPECT_EQ(Run(source).ending, Outcome::Ending::kFinished) << err();
    std::string output = out();
    // An entry's time is now: only its shape is known.
    const size_t star = std::string(c.output).find('*');
    // The star's place in the expected text is also the place of the time in the output, as long
    // as the text before it agrees. A time such as "2024-05-06 07:08:10" has 19 characters, and
    // the character four places in is the dash after the year. The size is asserted first, so that
    // substr and replace stay within the output.
    if (star != std::string::npos) {
      ASSERT_GT(output.size(), star + 19);
      EXPECT_EQ(output.substr(star + 4, 1), "-");
      output.replace(star, 19, "*");
    }
    EXPECT_EQ(output, c.output);
  }
  EXPECT_TRUE(standin::SystemWatch::errorBoxes().empty());
}

// The programs a newcomer reads first must keep fitting the table: the
// example programs, and the one-line example of every command in the
// reference.
TEST_F(BasicRunnerTest, EveryExampleCompilesAgainstTheTable) {
  // Only compiled here. The tests further down run these programs through qbrun.exe.
  for (const char* name : {"hello.qb", "tour.qb", "savegame.qb", "packer.qb", "launcher.qb"}) {
    SCOPED_TRACE(name);
    std::string source;
    ASSERT_TRUE(testing_support::ReadFile(std::string(VANTREL_EXAMPLES_DIR "/") + name, &source));
    Forget();
    basic::Program program;
    EXPECT_TRUE(runner().Compile(source, &program)) << err();
  }
// The command table is a macro that applies another macro to each of its rows. This one takes all
// nine columns and keeps the name and the example, so a column added to the table needs a
// parameter here. A new command is checked with no change to the test.
#define VANTREL_AS_EXAMPLE(id, name, types, exportName, parameters, function, summary, errors, \
                           example)                                                            \
  {name, example},
  const struct {
    const char* name;
    const char* example;
  } rows[] = {VANTREL_COMMAND_ROWS(VANTREL_AS_EXAMPLE)};
#undef VANTREL_AS_EXAMPLE
  for (const auto& row : rows) {
    SCOPED_TRACE(row.example);
    Forget();
    basic::Program program;
    EXPECT_TRUE(runner().Compile(row.example, &program)) << row.name << ": " << err();
  }
}

// Runs the real program in its own process and checks every line, with printed text and runner
// messages in one output. The final message names a line of hello.qb, so adding or removing lines
// above that place in the example means changing the number here.
TEST(ExamplePrograms, HelloRunsToItsRuntimeErrorAndEnds) {
  ChildProcess qbrun("qbrun.exe " VANTREL_EXAMPLES_DIR "/hello.qb");
  ASSERT_TRUE(qbrun.started());
  EXPECT_EQ(qbrun.Finish(60000), 0);
  const std::vector<std::string> lines = Lines(qbrun.output());
  // Display and memory figures depend on the machine: only their start counts.
  const struct {
    const char* text;
    bool whole;
  } expected[] = {
      {"Hello from a BASIC program, with the Vantrel plug-in loaded.", true},
      {"", true},
      {"Counting: 1 2 3 4 5", true},
      {"Their average: 3.0", true},
      {"Display: ", false},
      {"Memory in use: ", false},
      {"Block 1 is free.", true},
      {"Asking whether block 300 exists...", true},
      {"[Vantrel Runtime Error] 7", true},
      {"line 30: the plug-in asked the host to quit; the program ends here", true},
  };
  // Must hold before the loop, which uses one index for both lists.
  ASSERT_EQ(lines.size(), std::size(expected)) << qbrun.output();
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    // With start position 0, rfind can only find the text at the very beginning, so the other
    // branch is a test for how the line starts.
    if (expected[i].whole)
      EXPECT_EQ(lines[i], expected[i].text);
    else
      EXPECT_EQ(lines[i].rfind(expected[i].text, 0), 0u) << lines[i];
  }
}

// Copies a folder's files and folders below another folder.
void CopyTree(const std::string& from, const std::string& to) {
  // Makes one level only, so the folder above the target must exist already. The result is
  // ignored: a target that is already there is simply filled.
  CreateDirectoryA(to.c_str(), nullptr);
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA((from + "\\*").c_str(), &found);
  if (search == INVALID_HANDLE_VALUE) return;
  do {
    const std::string name = found.cFileName;
    // Every listing contains these two names, and following them would recurse without end. The
    // continue jumps to the loop's condition, so the search still moves on.
    if (name == "." || name == "..") continue;
    if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
      CopyTree(from + "\\" + name, to + "\\" + name);
    } else {
      // FALSE lets the copy replace a file of the same name.
      CopyFileA((from + "\\" + name).c_str(), (to + "\\" + name).c_str(), FALSE);
    }
  } while (FindNextFileA(search, &found));
  FindClose(search);
}

TEST(ExamplePrograms, TheTourRunsToItsEnd) {
  const testing_support::ScratchFolder folder;
  // The tour writes files such as tour.pak beside itself, so it runs in a copy and leaves the
  // examples as they are.
  CopyTree(VANTREL_EXAMPLES_DIR, folder / "tour");
  char previous[MAX_PATH];
  GetCurrentDirectoryA(sizeof previous, previous);
  SetCurrentDirectoryA((folder / "tour").c_str());
  // A child process takes over the current directory at the moment it is started, so this process
  // can switch back right after.
  ChildProcess qbrun("qbrun.exe tour.qb");  // relative paths of the tour resolve here
  SetCurrentDirectoryA(previous);
  ASSERT_TRUE(qbrun.started());
  EXPECT_EQ(qbrun.Finish(120000), 0);
  const std::vector<std::string> lines = Lines(qbrun.output());
  // Display and memory figures depend on the machine: only their start counts.
  const struct {
    const char* text;
    bool whole;
  } expected[] = {
      {"Vantrel tour", true},
      {"============", true},
      {"", true},
      {"Packing the folder data\\ into block 1, the file tour.pak:", true},
      {"  3 files at level 9, the smallest", true},
      {"  1 file at level 0, stored, encrypted with a key", true},
      {"  entries in the block: 4", true},
      {"", true},
      {"PERFORM CHECKLIST FOR FILE BLOCK DATA lists them in the host's checklist:", true},
      {"  1. data\\levels\\level1.map", true},
      {"  2. data\\levels\\level2.map", true},
      {"  3. data\\text\\intro.txt", true},
      {"  4. data\\saves\\slot1.sav", true},
      {"", true},
      {"Entries are found whatever their letter case:", true},
      {"  DATA\\TEXT\\INTRO.TXT    1", true},
      {"  data\\text\\credits.txt  0", true},
      {"  extracted data\\text\\intro.txt below out\\", true},
      {"  data\\text\\credits.txt: no such entry: data\\text\\credits.txt", true},
      {"", true},
      {"Saved: tour.pak holds 889 bytes.", true},
      {"Opened again with its key: 4 entries", true},
      {"  every entry decodes and checks with it: 1", true},
      {"  extracted the encrypted data\\saves\\slot1.sav below out\\", true},
      {"  removed data\\levels\\level2.map: 3 entries left", true},
      {"", true},
      {"The host's images and 3D objects travel through the block as files:", true},
      {"  image 1 stored as hero.bmp   1", true},
      {"  object 1 stored as ship.x    1", true},
      {"  loaded back as image 2 and object 2, the same content: 1 and 1", true},
      {"Block 1 closed; in use: 0", true},
      {"", true},
      {"File map 1 is shared memory; the peer program attaches to it by name:", true},
      {"  the game wrote 21, 1.25 and hello, peer", true},
      {"  the peer set its event and wrote 42, 2.5 and HELLO-FROM-THE-PEER", true},
      {"", true},
      {"Display: ", false},
      {"Memory: ", false},
      {"", true},
      {"Block 300 does not exist: the plug-in shows a runtime error, and the host", true},
      {"ends the program.", true},
      {"[Vantrel Runtime Error] 7", true},
      {"line 94: the plug-in asked the host to quit; the program ends here", true},
  };
  ASSERT_EQ(lines.size(), std::size(expected)) << qbrun.output();
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(expected[i].text);
    if (expected[i].whole)
      EXPECT_EQ(lines[i], expected[i].text);
    else
      EXPECT_EQ(lines[i].rfind(expected[i].text, 0), 0u) << lines[i];
  }
}

// Starts qbrun.exe on an example program in a copy of examples/ below the
// folder, where the program's relative names resolve and what it writes
// stays.
std::unique_ptr<ChildProcess> StartExample(const std::string& copy, const char* program) {
  // Lasts only until the function returns. That is enough, since the child takes over the
  // directory when it is started, and the caller's own directory is back before the program has
  // finished.
  const InFolder here(copy);
  return std::make_unique<ChildProcess>(std::string("qbrun.exe ") + program);
}

// The lines of a program's output that tell the most, in their order.
void ExpectLinesInOrder(const std::vector<std::string>& lines,
                        const std::vector<std::string>& expected) {
  // Each search begins after the last line found, so other lines may stand between the expected
  // ones but the order must hold: in a, b, c the list a, c passes and c, a fails at a.
  auto at = lines.begin();
  for (const std::string& line : expected) {
    const auto found = std::find(at, lines.end(), line);
    EXPECT_NE(found, lines.end()) << "missing, or out of order: " << line;
    // A missing line leaves the position where it was, so one absence is reported once and the
    // lines after it are still looked for.
    if (found != lines.end()) at = found + 1;
  }
}

// Runs the example twice in the same copy. The first session must make saves.pak and the second
// must find it; apart from that one line and the times, both must print the same.
TEST(ExamplePrograms, TheSaveGameKeepsItsCommittedSlotsAcrossSessions) {
  const testing_support::ScratchFolder folder;
  const std::string copy = folder / "savegame";
  CopyTree(VANTREL_EXAMPLES_DIR, copy);
  std::vector<std::string> sessions[2];
  for (auto& lines : sessions) {
    const auto qbrun = StartExample(copy, "savegame.qb");
    ASSERT_TRUE(qbrun->started());
    EXPECT_EQ(qbrun->Finish(120000), 0) << qbrun->output();
    lines = Lines(qbrun->output());
  }
  const std::string first =
      "No saves.pak to open (CHECK FILE BLOCK FILE gives 14): a new one is made.";
  const std::string again = "saves.pak opened: 5 entries from an earlier session";
  // The listing shows the 5 committed entries with indexes 0 to 4. Slot 3 brings the count to 6
  // for a moment and is gone after the block is dropped and opened again, because it was never
  // committed.
  ExpectLinesInOrder(
      sessions[0], {"data\\text\\intro.txt is no block file: CHECK FILE BLOCK FILE gives 16",
                    first,
                    "  slot 1 committed: done",
                    "  slot 2 committed: done",
                    "  a slot named ..\\..\\outside.sav: the name is refused: ..\\..\\outside.sav",
                    "  slot 3 written, not committed: 6 entries",
                    "  dropped, opened again: 5 entries, slot 3 there: 0",
                    "The entries of saves.pak, by index (Save games of The Lighthouse):",
                    "  0. slot1\\  a folder",
                    "  1. slot1\\progress.sav  36 bytes, 50 packed, keyed 1",
                    "     comment: Chapter 2, the harbour",
                    "  2. slot1\\level.map  159 bytes, 111 packed, keyed 1",
                    "  3. slot2\\  a folder",
                    "  4. slot2\\progress.sav  36 bytes, 50 packed, keyed 1",
                    "     comment: Chapter 3, the lighthouse",
                    "Loading slot 2, entry 4, slot2\\progress.sav",
                    "  read back: player=Mara;level=3;health=64;keys=2, done",
                    "  with the game's key 1, done",
                    "  without a key       0, wrong key or no key: slot1\\progress.sav",
                    "Block 1 closed; in use: 0"});
  ASSERT_FALSE(sessions[0].empty());
  EXPECT_EQ(sessions[0].back(), "CHECK FILE BLOCK FILE on saves.pak now gives 0");
  // Each entry's time as "YYYY-MM-DD hh:mm:ss", the seconds even. A slot
  // written from a string is of the moment it was written, so each session
  // has its own: the sessions are compared without the times.
  int times = 0;
  const std::string label = "     last written ";
  for (const std::string& line : sessions[0]) {
    if (line.rfind(label, 0) != 0) continue;
    ++times;
    const std::string time = line.substr(label.size());
    SCOPED_TRACE(time);
    ASSERT_EQ(time.size(), 19u);
    for (size_t i = 0; i < time.size(); ++i) {
      // A "d" in the shape stands for any digit; any other character must appear as it is. The
      // length was asserted before, so the index fits both texts.
      const char shape = "dddd-dd-dd dd:dd:dd"[i];
      if (shape == 'd')
        EXPECT_TRUE(time[i] >= '0' && time[i] <= '9');
      else
        EXPECT_EQ(time[i], shape);
    }
    // The last digit is enough to tell: 58 seconds ends in 8, and 8 % 2 is 0.
    EXPECT_EQ((time[18] - '0') % 2, 0);
  }
  // One for each entry listed, the two folders included. Without this count the loop would also
  // pass if no time were printed at all.
  EXPECT_EQ(times, 5);
  // The second session opens what the first committed and comes to the same.
  for (auto& lines : sessions) {
    // Cuts the line down to its label, so both sessions still have to print it at the same places.
    for (std::string& line : lines) {
      if (line.rfind(label, 0) == 0) line = label;
    }
  }
  // Built from the first session's own output, so the second is compared line for line and not
  // only on the lines listed above.
  std::vector<std::string> expected = sessions[0];
  std::replace(expected.begin(), expected.end(), first, again);
  EXPECT_EQ(sessions[1], expected);
  EXPECT_FALSE(testing_support::FileExists(copy + "\\loaded")) << "a slot is read as a string";
}

// The launcher lists the saves the save game made while the game holds the
// block open for writing, as a running game does.
TEST(ExamplePrograms, TheLauncherListsTheSavesWhileTheGameHoldsThem) {
  const testing_support::ScratchFolder folder;
  const std::string copy = folder / "launcher";
  CopyTree(VANTREL_EXAMPLES_DIR, copy);
  // Runs to its end first, so that saves.pak exists before the test takes the game's place in
  // holding it.
  const auto game = StartExample(copy, "savegame.qb");
  ASSERT_TRUE(game->started());
  ASSERT_EQ(game->Finish(120000), 0) << game->output();
  const std::string saves = copy + "\\saves.pak";
  const std::string before = testing_support::FileBytes(saves);
  // Shares reading only, so an attempt to open the file for writing fails while this handle lives.
  // That is why the ordinary check gives 15 while the check for reading gives 0.
  const win32::OwnedHandle held(CreateFileA(saves.c_str(), GENERIC_READ | GENERIC_WRITE,
                                            FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr));
  ASSERT_TRUE(held);
  const auto launcher = StartExample(copy, "launcher.qb");
  ASSERT_TRUE(launcher->started());
  EXPECT_EQ(launcher->Finish(120000), 0) << launcher->output();
  // The line for level.map ends in two spaces because that entry has no comment to follow them.
  ExpectLinesInOrder(
      Lines(launcher->output()),
      {"CHECK FILE BLOCK FILE gives 15 (15 while the game holds it)",
       "CHECK FILE BLOCK TO READ gives 0", "Saves (Save games of The Lighthouse):",
       "  slot1\\progress.sav  Chapter 2, the harbour", "     player=Mara;level=2;health=87;keys=1",
       "  slot1\\level.map  ", "  slot2\\progress.sav  Chapter 3, the lighthouse",
       "     player=Mara;level=3;health=64;keys=2",
       "Removing a slot: the block is open to read only: slot1\\progress.sav"});
  // The launcher tried to remove a slot and was refused; not one byte of the file may have
  // changed.
  EXPECT_EQ(testing_support::FileBytes(saves), before);
}

TEST(ExamplePrograms, ThePackerUnpacksTheFolderItPacked) {
  const testing_support::ScratchFolder folder;
  const std::string copy = folder / "packer";
  CopyTree(VANTREL_EXAMPLES_DIR, copy);
  // Taken before the packer starts, to show afterwards that it changed nothing it was given.
  const auto before = testing_support::StateOfTree(copy);
  const auto qbrun = StartExample(copy, "packer.qb");
  ASSERT_TRUE(qbrun->started());
  EXPECT_EQ(qbrun->Finish(120000), 0) << qbrun->output();
  const std::vector<std::string> lines = Lines(qbrun->output());
  ExpectLinesInOrder(lines, {"  done, 8 entries", "  data\\", "  data\\levels\\",
                             "  data\\levels\\level1.map", "  data\\levels\\level2.map",
                             "  data\\saves\\", "  data\\saves\\slot1.sav", "  data\\text\\",
                             "  data\\text\\intro.txt", "  the folder mods\\: no such file: mods",
                             "  done", "  to an empty folder name: the destination cannot be made",
                             "  packed again, the copy matches entry for entry: 1"});
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back().rfind("data.pak holds ", 0), 0u) << lines.back();
  // What it wrote: the two blocks, and the unpacked folder, which holds
  // the files of the folder data as they are.
  auto after = testing_support::StateOfTree(copy);
  // Removing each name also proves that it was there, since erase gives 1 only for an entry it
  // found. What remains, less the unpacked folder, must equal the state before.
  for (const char* file : {"data.pak", "copy.pak"}) EXPECT_EQ(after.erase(file), 1u) << file;
  const auto unpacked = testing_support::StateOfTree(copy + "\\unpacked\\data");
  EXPECT_EQ(testing_support::Without(after, "unpacked"), before);
  // One less than the 8 entries packed, because the state is taken inside data and does not list
  // that folder itself: three folders and four files.
  ASSERT_EQ(unpacked.size(), 7u);
  for (const auto& [path, state] : unpacked) {
    SCOPED_TRACE(path);
    // A folder has no content to read; that it is there was shown by its place in the list.
    if (state == "folder") continue;
    std::string original, copied;
    ASSERT_TRUE(testing_support::ReadFile(copy + "\\data\\" + path, &original));
    ASSERT_TRUE(testing_support::ReadFile(copy + "\\unpacked\\data\\" + path, &copied));
    EXPECT_EQ(copied, original);
  }
}

// The PRINT on the first line is sound, yet its text must not appear: the whole program is
// compiled before any of it runs. The message of the refusal is the only output, and the exit code
// is 1.
TEST(ExamplePrograms, QbrunRefusesAProgramWithAFaultBeforeItRuns) {
  const testing_support::ScratchFolder folder;
  testing_support::WriteFile(folder / "fault.qb", "PRINT \"first\"\nOPEN FILE BLOCK 1, 2\n");
  ChildProcess qbrun("qbrun.exe " + folder / "fault.qb");
  ASSERT_TRUE(qbrun.started());
  EXPECT_EQ(qbrun.Finish(60000), 1);
  EXPECT_EQ(Lines(qbrun.output()),
            std::vector<std::string>{"line 2: no form of OPEN FILE BLOCK takes (integer, "
                                     "integer); it takes (string, integer) or (string, integer, "
                                     "string)"});
}

}  // namespace
