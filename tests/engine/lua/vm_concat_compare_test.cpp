// Interpreter: narrow and wide concatenation, equality and ordering.
#include "tests/engine/lua/vm_support.h"

namespace {

using vmtest::Case;
using vmtest::VmTest;

class VmConcat : public VmTest, public ::testing::WithParamInterface<Case> {};
TEST_P(VmConcat, Evaluates) { EXPECT_EQ(Run(GetParam().code), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, VmConcat,
    ::testing::Values(
        Case{"return 'a' .. 1 .. 'b'", "'a1b'"}, Case{"return 1 .. 2", "'12'"},
        Case{"return 1.5 .. ''", "'1.5'"}, Case{"return '' .. 3", "'3'"},
        Case{"return 'x' .. 0.1 .. -2", "'x0.1-2'"}, Case{"return L\"a\" .. 1 .. L\"b\"", "L'a1b'"},
        Case{"return L\"a\" .. 1", "L'a1'"}, Case{"return 2 .. L\"\"", "L'2'"},
        Case{"return L\"\\x263A\" .. L\"!\"", "L'\\u{263a}!'"}, Case{"return L\"\" .. L\"\"", "L''"},
        // the last string-like operand decides the mode
        Case{"return 'a' .. L\"b\"", "error: t:1: attempt to concatenate a wstring value"},
        Case{"return L\"a\" .. 'b'", "error: t:1: attempt to concatenate a wstring value"},
        Case{"return L\"a\" .. 1 .. 'b'", "error: t:1: attempt to concatenate a wstring value"},
        Case{"local a = 'x' local w = L\"y\" return a .. w",
             "error: t:1: attempt to concatenate local `w' (a wstring value)"},
        Case{"return 'a' .. nothing", "error: t:1: attempt to concatenate global `nothing' (a nil value)"},
        Case{"local t = {} return t .. 'x'", "error: t:1: attempt to concatenate local `t' (a table value)"},
        Case{"return true .. 'x'", "error: t:1: attempt to concatenate a boolean value"},
        // a long chain is joined in one pass
        Case{"local a, b, c, d, e = 'a', 'b', 1, 'd', 2 return a .. b .. c .. d .. e", "'ab1d2'"}));

TEST_F(VmTest, ConcatMetamethod) {
  const char* setup =
      "local mt = {__concat = function(a, b)\n"
      "  local x = type(a) == 'table' and 'T' or a\n"
      "  local y = type(b) == 'table' and 'T' or b\n"
      "  return x .. '+' .. y end}\n"
      "local t = setmetatable({}, mt)\n";
  EXPECT_EQ(Run(std::string(setup) + "return t .. 'x'"), "'T+x'");
  // 'b' .. t is the first pair: the string on the left fails it.
  EXPECT_EQ(Run(std::string(setup) + "return 'a' .. 'b' .. t"),
            "error: t:6: attempt to concatenate local `t' (a table value)");
  EXPECT_EQ(Run(std::string(setup) + "return t .. 'b' .. 'c'"), "'T+bc'");
  // The string's per-type table (the string library) answers first and is
  // not a function, so a string on the left cannot reach the table's
  // metamethod.
  EXPECT_EQ(Run(std::string(setup) + "return 'x' .. t"),
            "error: t:6: attempt to concatenate local `t' (a table value)");
}

TEST_F(VmTest, ConcatConvertsNumbersInPlace) {
  // Numbers join as their "%.14g" text, narrow or wide.
  EXPECT_EQ(Run("local a, b = 1, 2 local c = a .. b return type(c), c"), "'string', '12'");
  EXPECT_EQ(Run("local a, b = L\"x\", 3 local c = a .. b return c"), "L'x3'");
}

class VmCompare : public VmTest, public ::testing::WithParamInterface<Case> {};
TEST_P(VmCompare, Evaluates) { EXPECT_EQ(Run(GetParam().code), GetParam().expected); }

INSTANTIATE_TEST_SUITE_P(
    Cases, VmCompare,
    ::testing::Values(Case{"return 1 < 2, 2 <= 2, 3 > 4, 3 >= 3", "true, true, false, true"},
                      Case{"return 'a' < 'b', 'b' <= 'a', 'abc' < 'abd', '' < 'a'",
                           "true, false, true, true"},
                      // strings compare piecewise across embedded zero bytes
                      Case{"return 'a\\0b' < 'a\\0c', 'a' < 'a\\0', 'a\\0' < 'a', 'a\\0' == 'a'",
                           "true, true, false, false"},
                      Case{"return 1 == 1, 1 == '1', L\"a\" == L\"a\", L\"a\" == 'a', nil == false",
                           "true, false, true, false, false"},
                      Case{"local t = {} return t == t, t == {}, t ~= {}", "true, false, true"},
                      Case{"return (0/0) == (0/0), (0/0) ~= (0/0)", "false, true"},
                      // ordering across types
                      Case{"return 1 < '2'", "error: t:1: attempt to compare number with string"},
                      Case{"return {} < {}", "error: t:1: attempt to compare two table values"},
                      Case{"return 'x' < L\"y\"", "error: t:1: attempt to compare string with wstring"},
                      Case{"return nil < 1", "error: t:1: attempt to compare nil with number"},
                      // "thread" and "string" share their third letter
                      Case{"return coroutine.create(function() end) < 'x'",
                           "error: t:1: attempt to compare two thread values"},
                      // values without a metatable of their own call their per-type table
                      Case{"return L\"a\" < L\"b\"", "error: t:1: attempt to call a table value"},
                      Case{"return true <= false", "error: t:1: attempt to call a table value"},
                      Case{"return print < print", "error: t:1: attempt to call a table value"}));

TEST_F(VmTest, OrderingOfValuesWithCallablePerTypeTable) {
  // Making the wide-string per-type table callable gives wide strings an
  // order: the call receives (table, a, b), for <= as well as for <.
  EXPECT_EQ(Run("local wt = getmetatable(L\"\")\n"
                "setmetatable(wt, {__call = function(self, a, b) return tostring(a) < tostring(b) end})\n"
                "return L\"a\" < L\"b\", L\"b\" < L\"a\", L\"a\" <= L\"a\""),
            "true, false, false");
}

TEST_F(VmTest, EqualityMetamethodNeedsTheSameFunctionInBoth) {
  const char* setup =
      "local eq = function(a, b) return true end\n"
      "local a = setmetatable({}, {__eq = eq})\n"
      "local b = setmetatable({}, {__eq = eq})\n"
      "local c = setmetatable({}, {__eq = function() return true end})\n";
  EXPECT_EQ(Run(std::string(setup) + "return a == b, a ~= b, a == c, a == {}"), "true, false, false, false");
}

TEST_F(VmTest, OrderingMetamethods) {
  const char* setup =
      "local mt = {}\n"
      "mt.__lt = function(a, b) return a.v < b.v end\n"
      "local function new(v) return setmetatable({v = v}, mt) end\n";
  // <= falls back to not (b < a) when there is no __le
  EXPECT_EQ(
      Run(std::string(setup) + "return new(1) < new(2), new(2) <= new(2), new(3) <= new(2), new(3) > new(2)"),
      "true, true, false, true");
  EXPECT_EQ(Run(std::string(setup) + "mt.__le = function(a, b) return 'le' end\n"
                                     "return new(3) <= new(2)"),
            "true");
  // different metamethods: no order
  EXPECT_EQ(
      Run(std::string(setup) + "local other = setmetatable({v = 1}, {__lt = function() return true end})\n"
                               "return new(1) < other"),
      "error: t:5: attempt to compare two table values");
}

}  // namespace
