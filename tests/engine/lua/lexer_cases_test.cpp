// The lexer on its own: tokens, numerals, escapes, 16-bit source and every
// lexical error message with its line.
#include <string>
#include <vector>

#include "tests/engine/lua/compiler_support.h"

namespace {

using compiler_test::CompilerTest;
using compiler_test::LexedToken;

// Expected token: code plus, where it matters, its value ("" = not checked).
struct Tok {
  // Single-character tokens are given by their character code, such as '<' or 128; longer ones use
  // the TK_ constants.
  int token;
  std::string value = "";  // name/string text, or number as printed by %.17g
  int line = 0;            // 0 = not checked
};

// Seventeen significant digits tell any two doubles apart, so comparing this text is as strict as
// comparing the numbers. Whole numbers stay short (255), while 3.1416 prints as
// 3.1415999999999999.
std::string Printed(double d) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.17g", d);
  return buf;
}

struct LexCase {
  // Becomes the gtest parameter name, so it must be unique in the table and use only letters,
  // digits and underscores.
  const char* name;
  std::string source;
  std::vector<Tok> tokens;  // without the final TK_EOS
  bool wide = false;        // source is 16-bit little-endian text
};

// Passing false leaves out the FF FE signature, since these cases tell Lex the width through the
// wide flag instead.
std::string W(const std::u16string& text) { return compiler_test::Wide(text, false); }

// Builds source text from byte codes, so it can hold zero bytes, which would end a plain C
// literal, and bytes above 127 without depending on the encoding of this file.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string s;
  for (int b : bytes) s += static_cast<char>(b);
  return s;
}

// The source strings are escaped twice, once for C++ and once for the lexer: "\\x41" in a row
// reaches the lexer as \x41, while "\n" reaches it as a real line feed. A line number in an
// expected token is the line on which that token ends, so a long string spanning three lines
// expects 3.
const std::vector<LexCase>& Cases() {
  // Some rows rest on digit limits. 0x123456789 takes eight hex digits, 12345678, which is
  // 305419896, and leaves 9 as a new numeral. \0659 takes three decimal digits, 065, which is 'A',
  // and leaves '9' as text. 1.2.3 ends its first numeral at the second point, and .3 follows as
  // its own number.
  static const std::vector<LexCase> cases = {
      {"HexNumeral", "0xff", {{TK_NUMBER, "255"}}},
      {"HexNumeralUpperCaseDigits", "0xFf", {{TK_NUMBER, "255"}}},
      {"EightHexDigitsGiveTheFullUnsignedRange", "0xffffffff", {{TK_NUMBER, "4294967295"}}},
      {"CapitalXIsNotAHexPrefix", "0X10", {{TK_NUMBER, "0"}, {TK_NAME, "X10"}}},
      {"NinthHexDigitStartsANewNumeral", "0x123456789", {{TK_NUMBER, "305419896"}, {TK_NUMBER, "9"}}},
      {"NinthHexLetterStartsAName", "0xffffffffab", {{TK_NUMBER, "4294967295"}, {TK_NAME, "ab"}}},
      {"HexNumeralStopsAtANonDigit", "0x1g", {{TK_NUMBER, "1"}, {TK_NAME, "g"}}},
      {"DecimalForms",
       "3 3.0 3.1416 314.16e-2 0.31416E1 .5 5. 1e+2",
       {{TK_NUMBER, "3"},
        {TK_NUMBER, "3"},
        {TK_NUMBER, "3.1415999999999999"},
        {TK_NUMBER, "3.1415999999999999"},
        {TK_NUMBER, "3.1415999999999999"},
        {TK_NUMBER, "0.5"},
        {TK_NUMBER, "5"},
        {TK_NUMBER, "100"}}},
      {"SecondPointStartsAFraction", "1.2.3", {{TK_NUMBER, "1.2"}, {TK_NUMBER, "0.29999999999999999"}}},
      {"HexEscapeTakesAtMostTwoDigits", "\"\\x41\\x4\"", {{TK_STRING, "A\x04"}}},
      {"HexEscapeWithoutDigitIsTheLetterX", "\"\\xg\"", {{TK_STRING, "xg"}}},
      {"HexEscapeThirdDigitIsText", "\"\\x414\"", {{TK_STRING, "A4"}}},
      {"ControlEscapes", "'\\a\\b\\f\\n\\r\\t\\v'", {{TK_STRING, "\a\b\f\n\r\t\v"}}},
      {"OtherEscapesStandForThemselves", "\"\\\\\\\"\\'\\q\"", {{TK_STRING, "\\\"'q"}}},
      {"DecimalEscapes", "\"\\65\\0\\255x\\0659\"", {{TK_STRING, Bytes({65, 0, 255, 'x', 65, '9'})}}},
      {"EscapedLineFeedIsStoredAndCounted", "\"a\\\nb\" x", {{TK_STRING, "a\nb", 2}, {TK_NAME, "x", 2}}},
      {"ShiftTokens", "a<<b>>c", {{TK_NAME, "a"}, {TK_SHL}, {TK_NAME, "b"}, {TK_SHR}, {TK_NAME, "c"}}},
      {"SeparatedAnglesAreTwoTokens", "a< <b", {{TK_NAME, "a"}, {'<'}, {'<'}, {TK_NAME, "b"}}},
      {"ComparisonAndDotTokens",
       "== ~= <= >= < > = ~ .. ... .",
       {{TK_EQ}, {TK_NE}, {TK_LE}, {TK_GE}, {'<'}, {'>'}, {'='}, {'~'}, {TK_CONCAT}, {TK_DOTS}, {'.'}}},
      {"SingleCharacterTokens",
       "&|^+-*/%#@$!?;:,()[]{}",
       {{'&'}, {'|'}, {'^'}, {'+'}, {'-'}, {'*'}, {'/'}, {'%'}, {'#'}, {'@'}, {'$'},
        {'!'}, {'?'}, {';'}, {':'}, {','}, {'('}, {')'}, {'['}, {']'}, {'{'}, {'}'}}},
      {"HighBytesAreSingleCharacterTokens", Bytes({128, ' ', 200, ' ', 254}), {{128}, {200}, {254}}},
      {"ReservedWords",
       "and break continue do else elseif end false for function if in local nil not or "
       "repeat return then true until while",
       {{TK_AND},    {TK_BREAK},    {TK_CONTINUE}, {TK_DO},   {TK_ELSE},  {TK_ELSEIF}, {TK_END}, {TK_FALSE},
        {TK_FOR},    {TK_FUNCTION}, {TK_IF},       {TK_IN},   {TK_LOCAL}, {TK_NIL},    {TK_NOT}, {TK_OR},
        {TK_REPEAT}, {TK_RETURN},   {TK_THEN},     {TK_TRUE}, {TK_UNTIL}, {TK_WHILE}}},
      {"ContinueIsReservedWordNumber259", "continue", {{259}}},
      {"NamesAreAsciiLettersDigitsAndUnderscores",
       "_a1 Continue L Lx",
       {{TK_NAME, "_a1"}, {TK_NAME, "Continue"}, {TK_NAME, "L"}, {TK_NAME, "Lx"}}},
      {"NameStopsAtAHighByte", "ab" + Bytes({233}) + "c", {{TK_NAME, "ab"}, {233}, {TK_NAME, "c"}}},
      {"LFollowedBySingleQuoteIsANameAndAString", "L'x'", {{TK_NAME, "L"}, {TK_STRING, "x"}}},
      {"LongString", "[[\nab\n[[c]]]] x", {{TK_STRING, "ab\n[[c]]", 3}, {TK_NAME, "x", 3}}},
      {"Comments",
       "a -- comment\nb --[[ long\ncomment ]] c --[ not long\nd",
       {{TK_NAME, "a", 1}, {TK_NAME, "b", 2}, {TK_NAME, "c", 3}, {TK_NAME, "d", 4}}},
      {"CarriageReturnIsWhiteSpace",
       "a\r\n\tb\v\fc",
       {{TK_NAME, "a", 1}, {TK_NAME, "b", 2}, {TK_NAME, "c", 2}}},
      {"FirstLineStartingWithHashIsSkipped", "#!/usr/bin/x y\nz", {{TK_NAME, "z", 2}}},
      {"HashLaterIsAToken", "x #", {{TK_NAME, "x"}, {'#'}}},
      {"SixteenBitNamesAndNumbers",
       W(u"abc 0x1F 2.5\nfor"),
       {{TK_NAME, "abc"}, {TK_NUMBER, "31"}, {TK_NUMBER, "2.5"}, {TK_FOR, "", 2}},
       true},
      {"SixteenBitPlainStringKeepsLowBytes",
       W(u"'\u00E9\u263A' \"\u4E2Dx\""),
       {{TK_STRING, Bytes({0xE9, 0x3A})}, {TK_STRING, Bytes({0x2D, 'x'})}},
       true},
      {"SixteenBitEscapes", W(u"'\\x41\\66\\\u263A'"), {{TK_STRING, Bytes({'A', 'B', 0x3A})}}, true},
      {"SixteenBitLongString", W(u"[[\u263A]]"), {{TK_STRING, Bytes({0x3A})}}, true},
      {"SixteenBitQuoteLowByteDoesNotCloseAString", W(u"'a\u0127b'"), {{TK_STRING, "a'b"}}, true},
      {"SixteenBitOddTrailingByteEndsTheStream", W(u"ab") + "c", {{TK_NAME, "ab"}}, true},
  };
  // In the 16-bit rows plain strings keep the low byte of each unit: U+263A becomes 3A. Delimiters
  // are compared as whole units, however, so U+0127, whose low byte 27 is a single quote, does not
  // close the string but is stored as one.
  return cases;
}

// CompilerTest is already a gtest fixture, so the parameter comes through WithParamInterface;
// TestWithParam would bring in a second testing::Test base.
class LexerCases : public CompilerTest, public ::testing::WithParamInterface<LexCase> {};

void ExpectTokens(const std::vector<LexedToken>& got, const std::vector<Tok>& want) {
  // The lexer's list has one entry more than the table, the closing TK_EOS. This has to be an
  // ASSERT, because the loop indexes got by the size of want. It returns from this helper only,
  // not from the calling test.
  ASSERT_EQ(got.size(), want.size() + 1);
  for (size_t i = 0; i < want.size(); i++) {
    // Adds the token's index to any failure below, which otherwise would show only the two values.
    SCOPED_TRACE("token " + std::to_string(i));
    EXPECT_EQ(got[i].token, want[i].token);
    if (!want[i].value.empty()) {
      // Numbers are held in a separate field and have to be printed before comparison; other
      // tokens compare their text. The units of a wide string are not looked at here, so wide
      // literals are checked in the LexerWide tests.
      std::string value = got[i].token == TK_NUMBER ? Printed(got[i].number) : got[i].text;
      EXPECT_EQ(value, want[i].value);
    }
    if (want[i].line != 0) {
      EXPECT_EQ(got[i].line, want[i].line);
    }
  }
  EXPECT_EQ(got.back().token, TK_EOS);
}

TEST_P(LexerCases, Tokens) {
  std::string error;
  auto tokens = Lex(GetParam().source, &error, GetParam().wide);
  EXPECT_EQ(error, "");
  ExpectTokens(tokens, GetParam().tokens);
}

INSTANTIATE_TEST_SUITE_P(All, LexerCases, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<LexCase>& info) {
                           // Names each test after its row, so a single case can be picked with a
                           // filter such as All/LexerCases.Tokens/HexNumeral.
                           return std::string(info.param.name);
                         });

// ---- errors ----------------------------------------------------------------------

struct ErrorCase {
  const char* name;
  std::string source;
  // The complete message, including the chunk name lex, the line and the text after "near"; any
  // change of wording in the lexer has to be repeated here.
  const char* message;
  bool wide = false;
};

// The text after "near" takes three forms: char(N) for a character that can't start a token, <eof>
// when the stream ran out, and otherwise what had been collected of the token so far. "a\256"
// therefore reports only the opening quote and the a, not the escape itself.
const std::vector<ErrorCase>& ErrorCases() {
  static const std::vector<ErrorCase> cases = {
      {"ByteFFIsAnInvalidWideChar", "x " + Bytes({255}), "lex:1: invalid wide char near `char(255)'"},
      {"ControlCharacter", "x\n" + Bytes({1}), "lex:2: invalid control char near `char(1)'"},
      {"ZeroByte", Bytes({'a', 0}), "lex:1: invalid control char near `char(0)'"},
      {"DeleteCharacter", Bytes({127}), "lex:1: invalid control char near `char(127)'"},
      {"StringEndingAtEndOfStream", "x = \"abc", "lex:1: unfinished string near `<eof>'"},
      {"StringEndingAtLineFeed", "\n\"abc\nx\"", "lex:2: unfinished string near `\"abc'"},
      {"StringEndingInABackslash", "'ab\\", "lex:1: unfinished string near `<eof>'"},
      {"DecimalEscapeAbove255", "\"a\\256\"", "lex:1: escape sequence too large near `\"a'"},
      {"LongStringEndingAtEndOfStream", "[[abc\n", "lex:2: unfinished long string near `<eof>'"},
      {"LongCommentEndingAtEndOfStream", "--[[abc\n\n", "lex:3: unfinished long comment near `<eof>'"},
      {"HexPrefixWithoutDigit", "x = 0x", "lex:1: malformed number near `0x'"},
      {"HexPrefixFollowedByNonDigit", "0xg", "lex:1: malformed number near `0x'"},
      {"ExponentWithoutDigits", "3e", "lex:1: malformed number near `3e'"},
      {"ExponentSignWithoutDigits", "3e+", "lex:1: malformed number near `3e+'"},
      {"PointThenPoint", "1..2", "lex:1: ambiguous syntax (decimal point x string concatenation) near `1..'"},
      {"FractionThenTwoPoints", ".5..",
       "lex:1: ambiguous syntax (decimal point x string concatenation) near `.5..'"},
      {"TwoFractions", ".5.3", "lex:1: malformed number near `.5.3'"},
      {"WideStringEndingAtLineFeed", "L\"ab\ncd\"", "lex:1: unfinished string near `\"ab'"},
      {"WideStringEndingAtEndOfStream", "L\"ab", "lex:1: unfinished string near `<eof>'"},
      {"WideStringClosedOnlyByDoubleQuote", "L\"ab'", "lex:1: unfinished string near `<eof>'"},
      {"WideDecimalEscapeAbove255", "L\"\\300\"", "lex:1: escape sequence too large near `\"'"},
      {"SixteenBitUnitAbove255", W(u"x \u0100"), "lex:1: invalid wide char near `char(256)'", true},
      {"SixteenBitUnit255", W(u"\n\u00FF"), "lex:2: invalid wide char near `char(255)'", true},
      {"SixteenBitControlUnit", W(u"\n\n\u0007"), "lex:3: invalid control char near `char(7)'", true},
      {"SixteenBitUnfinishedString", W(u"'\u263Aab\n'"), "lex:1: unfinished string near `':ab'", true},
  };
  // The highest single character accepted is 254, as the table of good tokens shows; 255 is
  // refused in both source widths, and 256 in 16-bit source. In the last row U+263A appears in the
  // message as ':', because the collected text holds only its low byte 3A.
  return cases;
}

class LexerErrors : public CompilerTest, public ::testing::WithParamInterface<ErrorCase> {};

TEST_P(LexerErrors, Message) {
  std::string error;
  // The returned tokens are ignored on purpose: what was read before the error doesn't matter
  // here, only the message.
  Lex(GetParam().source, &error, GetParam().wide);
  EXPECT_EQ(error, GetParam().message);
}

INSTANTIATE_TEST_SUITE_P(All, LexerErrors, ::testing::ValuesIn(ErrorCases()),
                         [](const ::testing::TestParamInfo<ErrorCase>& info) {
                           return std::string(info.param.name);
                         });

// ---- wide strings and 16-bit source ----------------------------------------------------

using LexerWide = CompilerTest;

TEST_F(LexerWide, WideLiteralKeepsFullUnits) {
  auto t = Lex("L\"a\\x263A\\x41z\\xq\\65\"");
  // Two entries: the literal and the closing TK_EOS.
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].token, TK_WSTRING);
  // \x263A takes four hex digits and gives one unit, \x41 stops at z and gives A, \xq has no digit
  // and leaves the letters x and q, and \65 is decimal for A.
  EXPECT_EQ(t[0].wide, std::u16string(u"a\u263AAzxqA"));
}

TEST_F(LexerWide, WideLiteralHexEscapeTakesAtMostFourDigits) {
  auto t = Lex("L\"\\x12345\"");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].wide, std::u16string(u"\u12345"));
}

TEST_F(LexerWide, WideLiteralInNarrowSourceWidensEachByte) {
  auto t = Lex("L\"" + Bytes({233}) + "'\"");
  ASSERT_EQ(t.size(), 2u);
  // Byte 233 becomes the unit U+00E9. The single quote is ordinary content, since a literal opened
  // with L and a double quote is closed only by a double quote.
  EXPECT_EQ(t[0].wide, std::u16string(u"\u00E9'"));
}

TEST_F(LexerWide, EmptyWideLiteral) {
  auto t = Lex("L\"\"");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[0].token, TK_WSTRING);
  EXPECT_EQ(t[0].wide, u"");
}

TEST_F(LexerWide, SixteenBitSourceNarrowsPlainStringsAndKeepsWideOnes) {
  std::u16string text = u"x = \"\u00E9\u263A\" .. L\"\u263A\" -- \u4E2D\nlocal";
  std::string error;
  auto t = Lex(compiler_test::Wide(text, false), &error, true);
  EXPECT_EQ(error, "");
  // Six tokens and TK_EOS. The comment yields no token, even though it holds a character outside
  // the 8-bit range.
  ASSERT_EQ(t.size(), 7u);
  EXPECT_EQ(t[0].token, TK_NAME);
  EXPECT_EQ(t[0].text, "x");
  EXPECT_EQ(t[1].token, '=');
  EXPECT_EQ(t[2].token, TK_STRING);
  // The plain string is narrowed to low bytes, E9 and 3A, while the wide literal below keeps
  // U+263A whole.
  EXPECT_EQ(t[2].text, Bytes({0xE9, 0x3A}));
  EXPECT_EQ(t[3].token, TK_CONCAT);
  EXPECT_EQ(t[4].token, TK_WSTRING);
  EXPECT_EQ(t[4].wide, u"\u263A");
  EXPECT_EQ(t[5].token, TK_LOCAL);
  EXPECT_EQ(t[5].line, 2);
}

// Through lua_load: FF FE selects 16-bit text, read across reader blocks of
// one byte each.
TEST_F(LexerWide, LoadRecognisesTheSixteenBitSignature) {
  std::string chunk = compiler_test::Wide(u"return L\"\u263A\" .. \"\u00E9\"");
  // The reader keeps a pointer to chunk, so the string must outlive the load. Blocks of one byte
  // split both the signature and every 16-bit unit, so the loader has to join them across calls.
  compiler_test::ByteByByte reader{&chunk};
  ASSERT_EQ(lua_load(L, compiler_test::ByteByByte::Read, &reader, "=w"), 0);
  // lua_load leaves the compiled function on top of the stack, and TopProto takes the prototype
  // from there, so nothing may be pushed in between.
  const Proto* p = TopProto();
  ASSERT_NE(p, nullptr);
  // Two constants in source order, the wide string and then the plain one, which shows that the
  // concatenation is not folded at compile time.
  ASSERT_EQ(p->sizek, 2);
  EXPECT_EQ(luaU_constanttext(&p->k[0]), "L\"\\x263A\"");
  // The plain string keeps one byte for U+00E9, shown as a decimal escape: E9 is 233.
  EXPECT_EQ(luaU_constanttext(&p->k[1]), "\"\\233\"");
}

TEST_F(LexerWide, SameTextWithoutTheSignatureIsEightBit) {
  // Read as 8-bit text, the letter forms a name that ends at the zero byte, and that byte is then
  // refused as a control character.
  std::string chunk = compiler_test::Wide(u"l", false);  // 'l' then a zero byte
  EXPECT_EQ(CompileError(chunk), "test:1: invalid control char near `char(0)'");
}

}  // namespace
