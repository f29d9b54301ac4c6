// Syntax errors: every message of the parser, with the line and the token
// it is reported near.
#include <string>
#include <vector>

#include "tests/engine/lua/compiler_support.h"

namespace {

using compiler_test::CompilerTest;

// Feeds broken sources to the compiler and compares the whole error text, so a change in wording,
// line number or reported token fails a test. Most sources sit in one table whose entries each
// become a separately named test, and small builders generate the long ones that run into the
// parser's limits. The tests after the table cover the load status, how chunk names are shown, and
// the constructor item limit, which is checked from both sides.
struct SyntaxCase {
  // Becomes part of the test's name, so it must be unique in the table and hold just letters,
  // digits or underscores, as GoogleTest requires.
  const char* name;
  std::string source;
  std::string message;
};

// The separator goes between copies, not after the last one, so the result can be used directly as
// an argument list or a condition. With n at 0 or below the result is empty.
std::string Repeat(const std::string& s, int n, const std::string& sep = "") {
  std::string out;
  for (int i = 0; i < n; i++) {
    if (i > 0) out += sep;
    out += s;
  }
  return out;
}

// Numbers start at 1: Names("a", 3) gives "a1, a2, a3". The same list can serve as locals,
// parameters, returned values or assignment targets.
std::string Names(const char* prefix, int n) {
  std::string out;
  for (int i = 1; i <= n; i++) {
    if (i > 1) out += ", ";
    out += prefix + std::to_string(i);
  }
  return out;
}

const std::vector<SyntaxCase>& SyntaxCases() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The token in a message is where the parser noticed the problem, which can be well after
  // its cause. The "to close" part appears when the opening token is on an earlier line than the
  // error. Several limit cases go one past the limit, such as 201 locals for 200 and 33 upvalues
  // for 32. A break count of 101 inside one loop gets the range message, so the range is checked
  // before the enclosing loops are counted.
  static const std::vector<SyntaxCase> cases = {
      {"MissingEquals", "x", "test:1: `=' expected near `<eof>'"},
      {"MissingEndOnTheSameLine", "do x = 1", "test:1: `end' expected near `<eof>'"},
      {"MissingEndOnALaterLine", "function f()\n\n",
       "test:3: `end' expected (to close `function' at line 1) near `<eof>'"},
      {"MissingClosingParenthesis", "f(1,\n2", "test:2: `)' expected (to close `(' at line 1) near `<eof>'"},
      {"MissingThen", "if x y()", "test:1: `then' expected near `y'"},
      {"NameExpected", "local 1", "test:1: <name> expected near `1'"},
      {"ParameterExpected", "function f(a, 1) end", "test:1: <name> or `...' expected near `1'"},
      {"CallOnTheNextLineIsAmbiguous", "f\n(g)",
       "test:2: ambiguous syntax (function call x new statement) near `('"},
      {"MethodWithoutArguments", "a:b", "test:1: function arguments expected near `<eof>'"},
      {"UnexpectedSymbol", "x = }", "test:1: unexpected symbol near `}'"},
      {"UnexpectedNumberShowsItsText", "x = 1 2.50", "test:1: unexpected symbol near `2.50'"},
      {"UnexpectedStringShowsItsQuotes", "x = 1 'str'", "test:1: unexpected symbol near `'str''"},
      {"UnexpectedWideStringShowsItsTokenName", "x = L\"a\" L\"b\"",
       "test:1: unexpected symbol near `*wstring'"},
      {"UnexpectedHighByte", "x = \xC8", "test:1: unexpected symbol near `\xC8'"},
      {"ParenthesisedTargetIsNotAssignable", "(a) = 1", "test:1: syntax error near `='"},
      {"CallIsNotAssignable", "a, f() = 1, 2", "test:1: syntax error near `='"},
      {"ForNeedsEqualsOrIn", "for x do end", "test:1: `=' or `in' expected near `do'"},
      {"StatementAfterReturn", "return 1 x = 2", "test:1: <eof> expected near `x'"},
      {"StatementAfterBreak", "while 1 do break x() end", "test:1: `end' expected near `x'"},
      {"StatementAfterContinue", "while 1 do continue x() end", "test:1: `end' expected near `x'"},
      {"StatementAfterContinueOnALaterLine", "repeat\ncontinue\nx = 1 until y",
       "test:3: `until' expected (to close `repeat' at line 1) near `x'"},
      {"BreakOutsideALoop", "break", "test:1: no loop to break near `<eof>'"},
      {"BreakTwoInsideOneLoop", "while 1 do break 2 end", "test:1: no loop to break near `end'"},
      {"ContinueOutsideALoop", "if x then continue end", "test:1: no loop to continue near `end'"},
      {"ContinueDoesNotReachOutOfAFunction", "while 1 do local f = function() continue end end",
       "test:1: no loop to continue near `end'"},
      {"BreakCountZero", "while 1 do break 0 end", "test:1: loop block number out of range near `0'"},
      {"BreakCount101", "while 1 do break 101 end", "test:1: loop block number out of range near `101'"},
      {"ContinueCountHuge", "while 1 do continue 1e300 end",
       "test:1: loop block number out of range near `1e300'"},
      {"BreakCountFraction", "while 1 do break 1.5 end",
       "test:1: loop block number must be integer near `1.5'"},
      {"SizeHintNeedsANumeral", "t = {&x}", "test:1: size expected following & (line 1) near `x'"},
      {"SecondSizeHintNeedsANumeral", "t = {&1 &}", "test:1: size expected following & (line 1) near `}'"},
      {"SizeHintMessageNamesTheBraceLine", "t = {\n&\n'x'}",
       "test:3: size expected following & (line 1) near `'x''"},
      {"SizeHintsComeFirst", "t = {1, &2}", "test:1: unexpected symbol near `&'"},
      {"DeepNesting", "x = " + Repeat("(", 300) + "1" + Repeat(")", 300),
       "test:1: too many syntax levels near `('"},
      {"DeepBlocks", Repeat("do ", 250) + Repeat("end ", 250), "test:1: too many syntax levels near `do'"},
      {"WhileConditionTooComplex", "while " + Repeat("a", 40, " and ") + " do end",
       "test:1: `while' condition too complex near `do'"},
      {"TooManyLocals", "local " + Names("a", 201),
       "test:1: too many local variables (limit=200) near `<eof>'"},
      {"TooManyParameters", "function f(" + Names("p", 101) + ") end",
       "test:1: too many parameters (limit=100) near `)'"},
      {"TooManyUpvalues", "local " + Names("u", 33) + " function f() return " + Names("u", 33) + " end",
       "test:1: too many upvalues (limit=32) near `end'"},
      {"TooManyRegisters", "f(" + Repeat("1", 250, ",") + ")",
       "test:1: function or expression too complex near `1'"},
      {"TooManyAssignmentTargets", Names("a", 300) + " = 1",
       "test:1: function or expression too complex near `a251'"},
  };
  return cases;
}

// Joins the compiler fixture with a table entry. GoogleTest makes a new fixture object for each
// entry, so one failed compile does not affect the next.
class SyntaxErrors : public CompilerTest, public ::testing::WithParamInterface<SyntaxCase> {};

TEST_P(SyntaxErrors, Message) { EXPECT_EQ(CompileError(GetParam().source), GetParam().message); }

INSTANTIATE_TEST_SUITE_P(All, SyntaxErrors, ::testing::ValuesIn(SyntaxCases()),
                         [](const ::testing::TestParamInfo<SyntaxCase>& info) {
                           // Without this function the tests would be numbered by position, and
                           // adding an entry in the middle would rename those after it.
                           return std::string(info.param.name);
                         });

using SyntaxErrorDetails = CompilerTest;

TEST_F(SyntaxErrorDetails, StatusIsTheSyntaxErrorStatus) {
  // A failed load leaves its message on the stack, hence the pop after each check. The first
  // source lacks an expression and the second has an unfinished string, and both give the same
  // status.
  EXPECT_EQ(Load("x ="), LUA_ERRSYNTAX);
  lua_pop(L, 1);
  EXPECT_EQ(Load("x = \"abc"), LUA_ERRSYNTAX);
  lua_pop(L, 1);
}

TEST_F(SyntaxErrorDetails, ChunkNameIsShortenedToEightyCharacters) {
  // The @ marks the rest as a file name and is not shown. That file name has 109 characters, so
  // the kept tail is 63 d's followed by "/file.lua".
  std::string name = "@" + std::string(100, 'd') + "/file.lua";
  std::string message = CompileError("x =", name.c_str());
  // "..." plus the last 72 characters of the file name, then the position.
  EXPECT_EQ(message, "..." + name.substr(name.size() - 72) + ":1: unexpected symbol near `<eof>'");
}

TEST_F(SyntaxErrorDetails, TextChunkIsNamedByItsFirstLine) {
  // A chunk name without a leading @ or = is taken as source text and shown in the [string "..."]
  // form.
  EXPECT_EQ(CompileError("x =", "x ="), "[string \"x =\"]:1: unexpected symbol near `<eof>'");
}

// The list item count is checked against 262143 before each item is added,
// so 262144 items are the most one constructor holds.
TEST_F(SyntaxErrorDetails, TooManyListItems) {
  // Item 262145 finds a count of 262144, which is over the limit. The error is reported near the
  // closing brace because the parser has already read past the last item by then.
  std::string src = "t = {" + Repeat("1", 262145, ",") + "}";
  EXPECT_EQ(CompileError(src), "test:1: too many items in a constructor (limit=262143) near `}'");
  // One item fewer finds a count of exactly 262143 and passes. CompileError returns "OK" for a
  // source that compiles.
  src = "t = {" + Repeat("1", 262144, ",") + "}";
  EXPECT_EQ(CompileError(src), "OK");
}

}  // namespace
