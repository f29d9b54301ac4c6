// Interpreter: arithmetic, the bit and shift operators, ^ as exclusive or,
// and number conversions of strings and wide strings.
#include "tests/engine/lua/vm_support.h"

namespace {

using vmtest::Case;
using vmtest::VmTest;

class VmArith : public VmTest, public ::testing::WithParamInterface<Case> {};

TEST_P(VmArith, Evaluates) { EXPECT_EQ(Eval(GetParam().code), GetParam().expected); }

// Operands go through locals as well as constants: constants reach the
// instruction as RK operands, locals as registers.
INSTANTIATE_TEST_SUITE_P(
    BitOperators, VmArith,
    ::testing::Values(
        Case{"6 & 3", "2"}, Case{"6 | 3", "7"}, Case{"6 ^ 3", "5"}, Case{"1 << 4", "16"},
        Case{"256 >> 4", "16"},
        // negative operands are read as their low 32 bits, results unsigned
        Case{"-1 & 255", "255"}, Case{"-1 >> 28", "15"}, Case{"-1 | 0", "4294967295"},
        Case{"(-1) ^ 0", "4294967295"},
        // fractions truncate toward zero first
        Case{"2.9 & 3", "2"}, Case{"-2.9 | 0", "4294967294"}, Case{"-0.5 | 0", "0"},
        // shift counts are taken modulo 32
        Case{"1 << 31", "2147483648"}, Case{"1 << 32", "1"}, Case{"1 << 33", "2"}, Case{"2 << -1", "0"},
        Case{"-1 >> -1", "1"}, Case{"-1 >> 32", "4294967295"}, Case{"3 << 31", "2147483648"},
        // beyond 32 bits only the low bits count; beyond 64 bits nothing
        Case{"4294967301 | 0", "5"}, Case{"-4294967296 | 1", "1"},
        Case{"9007199254740993 & 1", "0"},  // not representable: ...992
        Case{"-9223372036854775808 | 1", "1"}, Case{"9223372036854775808 | 1", "1"}, Case{"1e30 | 0", "0"},
        Case{"(1/0) | 0", "0"}, Case{"(-1/0) & 7", "0"}, Case{"(0/0) | 0", "0"},
        // ^ between numbers is exclusive or
        Case{"2 ^ 3", "1"}, Case{"3 ^ 3", "0"}, Case{"(-1) ^ 1", "4294967294"},
        Case{"-1 ^ 1", "-0"},  // ^ binds tighter than unary minus
        Case{"255 ^ -1", "4294967040"},
        // registers rather than constants
        Case{"(function() local a, b = 12, 10 return a & b, a | b, a ^ b, a << b, a >> 2 end)()",
             "8, 14, 6, 12288, 3"}),
    [](const auto& info) { return std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Arithmetic, VmArith,
    ::testing::Values(Case{"1 + 2", "3"}, Case{"7 - 10", "-3"}, Case{"6 * 7", "42"}, Case{"1 / 4", "0.25"},
                      Case{"-(3)", "-3"}, Case{"1 / 0", "inf"}, Case{"'10' / '4'", "2.5"},
                      Case{"' 7' + 0", "7"}, Case{"'7 ' + 0", "7"}, Case{"'1e2' * 1", "100"},
                      Case{"-'2'", "-2"},
                      // wide strings convert through the wide number reader
                      Case{"L\"5\" + 1", "6"}, Case{"L\"0x10\" + 0", "16"}, Case{"L\"7 \" * 2", "14"},
                      Case{"L\"0x1.8p1\" - 1", "2"}, Case{"L\"-2.5\" * 2", "-5"}, Case{"-L\"3\"", "-3"},
                      // power through the math library's __pow when an operand is not a number
                      Case{"'2' ^ 3", "8"}, Case{"2 ^ '3'", "8"}, Case{"L\"2\" ^ 3", "8"},
                      Case{"'2' ^ '10'", "1024"}),
    [](const auto& info) { return std::to_string(info.index); });

INSTANTIATE_TEST_SUITE_P(
    Errors, VmArith,
    ::testing::Values(
        // bit operators never convert strings; the culprit is the first
        // operand unless it would convert to a number
        Case{"'6' & 3", "error: t:1: attempt to perform arithmetic on a number value"},
        Case{"3 & 'x'", "error: t:1: attempt to perform arithmetic on a string value"},
        Case{"'x' & 3", "error: t:1: attempt to perform arithmetic on a string value"},
        Case{"1 << {}", "error: t:1: attempt to perform arithmetic on a table value"},
        Case{"L\"1\" | 1", "error: t:1: attempt to perform arithmetic on a number value"},
        Case{"true >> 1", "error: t:1: attempt to perform arithmetic on a boolean value"},
        Case{"x & 1", "error: t:1: attempt to perform arithmetic on global `x' (a nil value)"},
        // leading blanks are not skipped in wide text, hexadecimal narrow
        // text is not a number
        Case{"L\" 7\" + 0", "error: t:1: attempt to perform arithmetic on a wstring value"},
        Case{"'0x10' + 0", "error: t:1: attempt to perform arithmetic on a string value"},
        Case{"'2' ^ 'x'", "error: t:1: attempt to perform arithmetic on a string value"},
        Case{"nil + 1", "error: t:1: attempt to perform arithmetic on a nil value"}),
    [](const auto& info) { return std::to_string(info.index); });

TEST_F(VmTest, ArithmeticErrorsNameLocalsFieldsAndGlobals) {
  const Case cases[] = {
      {"local t = {} return t + 1", "error: t:1: attempt to perform arithmetic on local `t' (a table value)"},
      {"local t = {a = {}} return t.a.b * 2",
       "error: t:1: attempt to perform arithmetic on field `b' (a nil value)"},
      {"local s = 'x'\nlocal n = 3\nreturn n - s",
       "error: t:3: attempt to perform arithmetic on local `s' (a string value)"},
      {"return -undefinedname",
       "error: t:1: attempt to perform arithmetic on global `undefinedname' (a nil value)"},
      {"local s = '6' return s & 3", "error: t:1: attempt to perform arithmetic on a number value"},
  };
  for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

TEST_F(VmTest, ArithmeticMetamethodComesFromTheFirstOperandFirst) {
  const char* setup =
      "local mt = {__add = function(a, b) return 'added' end,"
      "            __unm = function(a) return 'negated' end,"
      "            __pow = function(a, b) return 'powered' end}\n"
      "local t = setmetatable({}, mt)\n";
  EXPECT_EQ(Run(std::string(setup) + "return t + 1, -t, t ^ 2"), "'added', 'negated', 'powered'");
  // A number's per-type table answers for it: it is not a function, so the
  // operation fails even though the second operand has the metamethod.
  EXPECT_EQ(Run(std::string(setup) + "return 1 + t"),
            "error: t:3: attempt to perform arithmetic on local `t' (a table value)");
  // A table lacking the event lets the second operand's metamethod run.
  EXPECT_EQ(Run(std::string(setup) + "return {} + t"), "'added'");
  // nil has no per-type table, so the second operand is consulted.
  EXPECT_EQ(Run(std::string(setup) + "local n return n + t"), "'added'");
}

class VmNoMath : public VmTest {
 protected:
  void OpenLibraries() override {
    lua_pushcfunction(L, [](lua_State* S) { return luaopen_base(S); });
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  }
};

TEST_F(VmNoMath, PowerWithoutMathLibraryReportsMissingPow) {
  EXPECT_EQ(Eval("'2' ^ 3"), "error: t:1: `__pow' (`^' operator) is not a function");
  EXPECT_EQ(Eval("2 ^ 3"), "1");  // exclusive or needs no library
}

TEST_F(VmTest, PowerCallsWhateverGlobalPowIs) {
  EXPECT_EQ(Run("__pow = function(a, b) return a * 100 + b end return '2' ^ 3"), "203");
  EXPECT_EQ(Run("__pow = 5 return '2' ^ 3"), "error: t:1: `__pow' (`^' operator) is not a function");
}

TEST_F(VmTest, ConversionsDoNotChangeTheOperands) {
  EXPECT_EQ(Run("local s = '10' local w = L\"4\" local r = s + w return r, s, w"), "14, '10', L'4'");
}

}  // namespace
