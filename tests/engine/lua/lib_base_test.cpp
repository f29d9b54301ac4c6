// Base, table and math libraries: conversions, output, coroutines,
// environments and the random generator.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tests/engine/lua/lib_support.h"

namespace {

using lib_test::LibState;

// Checks the base, table and math libraries mostly with tables of cases, each pairing a Lua chunk
// with the text that run must return for it. Results arrive joined by tabs and script errors after
// "error: ", so one string comparison covers both outcomes. Output written by print bypasses those
// results and is captured from standard output by a separate helper. The resume limits and the
// per-type tables are checked through the C API, because a script cannot build or see those
// situations by itself.
struct BaseCase {
  const char* code;
  std::string expected;
};

class BaseLibrary : public LibState {
 protected:
  // The cases of one list run in order in the same state, so a global set by one is visible to the
  // next. A mismatch is reported with its source and does not stop the rest.
  void check_cases(const std::vector<BaseCase>& cases) {
    for (const BaseCase& c : cases) EXPECT_EQ(run(c.code), c.expected) << c.code;
  }
  // Returns what the chunk printed, followed by the result of run in square brackets if there was
  // one. Output "v" and an error thus come back as "v[error: ...]", which shows how far printing
  // got.
  std::string printed(const char* code) {
    // Text still waiting in the stdio buffer would otherwise be flushed into the capture. The
    // second flush pushes out the chunk's own text before the capture is read.
    std::fflush(stdout);
    testing::internal::CaptureStdout();
    std::string result = run(code);
    std::fflush(stdout);
    std::string out = testing::internal::GetCapturedStdout();
    return result.empty() ? out : out + "[" + result + "]";
  }
};

TEST_F(BaseLibrary, PrintWritesWideTextAsUtf8) {
  EXPECT_EQ(printed("print(L\"hi\")"), "hi\n");
  EXPECT_EQ(printed("print(1, 'two', L\"\\x263A\", nil, true)"), "1\ttwo\t\xE2\x98\xBA\tnil\ttrue\n");
  // D834 and DD1E are the two halves of one character: 0x34 shifted left by 10, plus 0x11E, plus
  // 0x10000 gives 0x1D11E, four bytes in UTF-8. The next case has a half without its partner,
  // which prints as U+FFFD while the x after it survives.
  EXPECT_EQ(printed("print(L\"caf\\xE9 \\xD834\\xDD1E\")"), "caf\xC3\xA9 \xF0\x9D\x84\x9E\n");
  EXPECT_EQ(printed("print(L\"\\xD800x\")"), "\xEF\xBF\xBDx\n");  // an unpaired half
  EXPECT_EQ(printed("print()"), "\n");
}

TEST_F(BaseLibrary, PrintStopsAtAValueWithoutText) {
  // Value 1 is already written when value 2 fails, but no tab follows it, so a value is converted
  // before its separator goes out. In the next case a wide value goes through towstring, and a
  // narrow result is refused with the same message.
  EXPECT_EQ(printed("tostring = function(v) if v == 2 then return {} end return 'v' end print(1, 2, 3)"),
            "v[error: `tostring' must return a string to `print']");
  EXPECT_EQ(printed("towstring = function(v) return 'narrow' end print(L\"x\")"),
            "[error: `tostring' must return a string to `print']");
}

TEST_F(BaseLibrary, ToWideStringConvertsEachKindOfValue) {
  // Byte 233 is 0xE9 and widens to 0xFFE9, because bytes above 127 are extended with their sign.
  // Booleans are refused, unlike in tostring. The last case shows that towstring ignores
  // __tostring and gives the plain "table:" text.
  check_cases({
      {"return towstring(42) == L\"42\", towstring(nil) == L\"nil\", towstring(L\"w\") == L\"w\"",
       "true\ttrue\ttrue"},
      {"return towstring('A\\233') == L\"A\\xFFE9\"", "true"},
      {"return towstring(true)", "error: bad argument #1 to `towstring' (value expected)"},
      {"return towstring()", "error: bad argument #1 to `towstring' (value expected)"},
      {"local t = {} return tostring(towstring(t)) == tostring(t)", "true"},
      {"local t = setmetatable({}, {__tostring = function() return 'x' end}) "
       "return tostring(t), string.sub(tostring(towstring(t)), 1, 6)",
       "x\ttable:"},
  });
}

TEST_F(BaseLibrary, ToStringAndToNumberHandleWideStrings) {
  // Narrowing keeps the low byte of each unit, so 0x263A becomes 0x3A, a colon. Without a base,
  // wide text accepts 0x1F but not a leading space. With a base, 99 digits still convert and stop
  // at 4294967295, while 100 digits give nil.
  check_cases({
      {"return tostring(L\"ab\"), tostring(L\"\\x263A\") == ':', tostring(L\"\") == ''", "ab\ttrue\ttrue"},
      {"return tonumber(L\"ff\", 16), tonumber(L\"12\"), tonumber(L\"0x1F\"), tonumber(L\" 1\")",
       "255\t12\t31\tnil"},
      {"return tonumber(L\"12\", 40)", "error: bad argument #2 to `tonumber' (base out of range)"},
      {"return tonumber(towstring(string.rep('1', 100)), 2)", "nil"},
      {"return tonumber(towstring(string.rep('1', 99)), 2)", "4294967295"},
  });
}

TEST_F(BaseLibrary, ToNumberWithABaseReadsUnsigned32BitValues) {
  // 100000000 in base 16 is 2^32, one more than fits, and is held at 4294967295. The text -1 wraps
  // to the same number. Narrow text reads '0x10' only when base 16 is given, and without a base it
  // gives nil, the reverse of the wide strings tested above.
  check_cases({
      {"return tonumber('ff', 16), tonumber(' 11 ', 2), tonumber('z', 36)", "255\t3\t35"},
      {"return tonumber('100000000', 16), tonumber('-1', 16)", "4294967295\t4294967295"},
      {"return tonumber('0x10', 16), tonumber('8', 8), tonumber('', 10)", "16\tnil\tnil"},
      {"return tonumber('1', 1)", "error: bad argument #2 to `tonumber' (base out of range)"},
      {"return tonumber({}, 16)", "error: bad argument #1 to `tonumber' (string expected, got table)"},
      {"return tonumber('0x10'), tonumber(' 5 '), tonumber('5x')", "nil\t5\tnil"},
  });
}

TEST_F(BaseLibrary, GetMetatableSeesPerTypeTables) {
  // A __metatable field replaces the real metatable in what getmetatable returns and also blocks
  // setmetatable. Nil has no per-type table, and for strings the answer is the string library
  // itself.
  check_cases({
      {"return type(getmetatable(1)), getmetatable(nil), getmetatable('') == string", "table\tnil\ttrue"},
      {"return getmetatable(setmetatable({}, {__metatable = 'guarded'}))", "guarded"},
      {"return setmetatable({}, 5)", "error: bad argument #2 to `setmetatable' (nil or table expected)"},
      {"local t = setmetatable({}, {__metatable = 1}) return setmetatable(t, {})",
       "error: cannot change a protected metatable"},
  });
  // The order follows the type tags from 1 to 9, so the name for a tag is at tag - 1. A new or
  // moved type tag needs the same change here.
  const char* names[] = {"_boolean",  "_lightuserdata", "_number", "_string", "_table",
                         "_function", "_userdata",      "_thread", "_wstring"};
  // The registry names the per-type tables as the base library found them;
  // the string library replaced the one of strings after that.
  for (int tag = 1; tag <= 9; tag++) {
    // The table in use goes on the stack first and the one stored under the registry name above
    // it. Both are popped at the end of the round, so the stack stays level.
    lua_pushtypetable(L, tag);
    lua_pushstring(L, names[tag - 1]);
    lua_rawget(L, LUA_REGISTRYINDEX);
    EXPECT_TRUE(lua_istable(L, -1)) << names[tag - 1];
    if (tag != LUA_TSTRING) {
      EXPECT_TRUE(lua_rawequal(L, -1, -2)) << names[tag - 1];
    }
    lua_pop(L, 2);
  }
}

TEST_F(BaseLibrary, ErrorAddsPositionsOnlyToTextMessages) {
  // Called directly by pcall, error finds no Lua line to name and leaves the text alone. Inside a
  // function it adds "test:1: ", also to the number 7. A wide message cannot be joined to that
  // narrow prefix, so the attempt raises a different error, and level 0 avoids this by adding
  // nothing.
  check_cases({
      {"return pcall(error, 'x')", "false\tx"},
      {"return pcall(function() error('m') end)", "false\ttest:1: m"},
      {"return pcall(function() error('m', 0) end)", "false\tm"},
      {"return pcall(function() error(7) end)", "false\ttest:1: 7"},
      {"return pcall(function() error(L\"wide\") end)", "false\tattempt to concatenate a wstring value"},
      {"return pcall(function() error(L\"wide\", 0) end)", "false\tL\"wide\""},
  });
}

TEST_F(BaseLibrary, EnvironmentsCanBeReadChangedAndProtected) {
  // A __fenv field works for environments as __metatable does for metatables: getfenv returns the
  // field, and setfenv refuses to replace the environment. Native functions such as print are
  // refused as well.
  check_cases({
      {"local function f() return marker end setfenv(f, {marker = 'env'}) return f(), getfenv(f).marker",
       "env\tenv"},
      {"local env = {__fenv = 'locked'} local function f() end setfenv(f, env) return getfenv(f)", "locked"},
      {"local function f() end setfenv(f, {__fenv = 1}) return setfenv(f, {})",
       "error: `setfenv' cannot change a protected environment"},
      {"return getfenv(-1)", "error: bad argument #1 to `getfenv' (level must be non-negative)"},
      {"return getfenv(50)", "error: bad argument #1 to `getfenv' (invalid level)"},
      {"return setfenv(print, {})", "error: `setfenv' cannot change environment of given function"},
      {"return getfenv(0) == _G, getfenv(1) == _G", "true\ttrue"},
  });
}

TEST_F(BaseLibrary, CoroutinesReportStatusAndErrors) {
  // In "local co co = ..." the variable is declared before the function is built, so the body
  // refers to the local and not to a global. The last case yields inside an __index function,
  // where the native code between the two Lua calls cannot be suspended.
  check_cases({
      {"local co = coroutine.create(function() return coroutine.status(me) end) me = co "
       "return coroutine.resume(co)",
       "true\trunning"},
      {"local co = coroutine.create(function() coroutine.yield() end) coroutine.resume(co) "
       "local a = coroutine.status(co) coroutine.resume(co) return a, coroutine.status(co)",
       "suspended\tdead"},
      {"return coroutine.resume(coroutine.create(function() end), 1, 2)", "true"},
      {"return coroutine.create(print)", "error: bad argument #1 to `create' (Lua function expected)"},
      {"return coroutine.status(5)", "error: bad argument #1 to `status' (coroutine expected)"},
      {"local w = coroutine.wrap(function() error('inside') end) return pcall(w)", "false\ttest:1: inside"},
      {"local co co = coroutine.create(function() return coroutine.resume(co) end) return "
       "coroutine.resume(co)",
       "true\tfalse\tcannot resume non-suspended coroutine"},
      {"local t = {} setmetatable(t, {__index = function() return coroutine.yield(1) end}) "
       "local co = coroutine.create(function() return t.x end) return coroutine.resume(co)",
       "false\tattempt to yield across metamethod/C-call boundary"},
  });
}

// A resume moves at most LUA_MAXCSTACK values into or out of a frame at
// once. Only native code can push that many arguments; a native function
// called by the body can return that many results. At the limit the values
// arrive whole and in order; one more is refused with the resume's error.
int push_count(lua_State* L) {
  // The count stays at index 1 beneath the pushed numbers. Returning n hands over only the top n
  // values, so the count itself is not among the results.
  const int n = static_cast<int>(lua_tonumber(L, 1));
  for (int i = 1; i <= n; i++) lua_pushnumber(L, i);
  return n;
}

TEST_F(BaseLibrary, ResumeMovesValuesUpToWhatAFrameMayHold) {
  lua_register(L, "push_count", push_count);
  // The chunk returns three values: resume, a coroutine for the argument test and one for the
  // result test. The first body passes its arguments on to total, which reports how many arrived
  // and their sum.
  const char* kCoroutines =
      "local function total(...) local s = 0 for i = 1, arg.n do s = s + arg[i] end return arg.n, s end\n"
      "return coroutine.resume, coroutine.create(function(...) return total(unpack(arg)) end),\n"
      "  coroutine.create(function(n) return push_count(n) end)";
  // One slot of the frame is already taken, so LUA_MAXCSTACK - 1 values are the most that pass and
  // LUA_MAXCSTACK must be refused. The chunk is loaded again for each count, because a finished or
  // failed coroutine cannot be resumed.
  for (int count : {LUA_MAXCSTACK - 1, LUA_MAXCSTACK}) {
    SCOPED_TRACE(count);
    lua_settop(L, 0);
    ASSERT_EQ(luaL_loadbuffer(L, kCoroutines, std::strlen(kCoroutines), "=t"), 0);
    ASSERT_EQ(lua_pcall(L, 0, 3, 0), 0) << lua_tostring(L, -1);
    // Arguments: the body's own function takes one slot of its frame.
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 2);
    for (int i = 1; i <= count; i++) lua_pushnumber(L, i);
    // This is the stack height below the pushed resume function. With the three values from the
    // chunk it is 3, and the results start at index 4.
    int base = lua_gettop(L) - count - 2;
    int status = lua_pcall(L, count + 1, LUA_MULTRET, 0);
    if (count < LUA_MAXCSTACK) {
      ASSERT_EQ(status, 0) << lua_tostring(L, -1);
      ASSERT_EQ(lua_gettop(L) - base, 3);
      EXPECT_TRUE(lua_toboolean(L, base + 1));
      EXPECT_EQ(lua_tonumber(L, base + 2), count);
      // The arguments were 1 to count, so their sum is count * (count + 1) / 2: four arguments
      // would give 10. A lost or changed value would alter it even if the number of arguments were
      // right.
      EXPECT_EQ(lua_tonumber(L, base + 3), static_cast<double>(count) * (count + 1) / 2);
    } else {
      ASSERT_NE(status, 0);
      EXPECT_STREQ(lua_tostring(L, -1), "too many arguments to resume");
    }
    // Results: the resume's own frame holds the coroutine.
    lua_settop(L, 3);
    lua_pushvalue(L, 1);
    lua_pushvalue(L, 3);
    lua_pushnumber(L, count);
    status = lua_pcall(L, 2, LUA_MULTRET, 0);
    if (count < LUA_MAXCSTACK) {
      ASSERT_EQ(status, 0) << lua_tostring(L, -1);
      // The three values from the chunk stay below, then comes the true from resume, then the
      // count results. The first result is therefore at index 5 and the last one on top.
      ASSERT_EQ(lua_gettop(L), 3 + 1 + count);
      EXPECT_TRUE(lua_toboolean(L, 4));
      EXPECT_EQ(lua_tonumber(L, 5), 1);
      EXPECT_EQ(lua_tonumber(L, -1), count);
    } else {
      ASSERT_NE(status, 0);
      EXPECT_STREQ(lua_tostring(L, -1), "too many results to resume");
    }
  }
}

TEST_F(BaseLibrary, NewProxyMakesUserdataWithSharedMetatables) {
  // newproxy(true) creates a proxy with a metatable of its own, and newproxy(p) makes another that
  // shares it. That is why an __index set through p answers for q.
  check_cases({
      {"return type(newproxy()), getmetatable(newproxy()) ~= nil", "userdata\ttrue"},
      {"local p = newproxy(true) getmetatable(p).__index = {v = 3} local q = newproxy(p) return q.v", "3"},
      {"return newproxy({})", "error: bad argument #1 to `newproxy' (boolean or proxy expected)"},
  });
}

TEST_F(BaseLibrary, SmallerBaseFunctions) {
  // In the first case n = 3 makes unpack return a third value, nil. The second table is empty, and
  // its recorded size alone is enough for the refusal. ipairs stops at the first nil and counts 2,
  // although index 4 holds a value.
  check_cases({
      {"return unpack({1, 2, n = 3})", "1\t2\tnil"},
      {"local t = {} table.setn(t, 100000) return unpack(t)",
       "error: stack overflow (table too big to unpack)"},
      {"return rawequal('a', 'a'), rawget(setmetatable({}, {__index = function() return 1 end}), 'x')",
       "true\tnil"},
      {"return xpcall(function() error('e', 0) end, function(m) return m .. '!' end)", "false\te!"},
      {"return type(gcinfo()), _VERSION, _G == getfenv(0)", "number\tLua 5.0.2\ttrue"},
      {"local k, v = next({}) return k, next({}, nil)", "nil\tnil"},
      {"return next({}, 'nokey')", "error: invalid key for `next'"},
      {"local n = 0 for i, v in ipairs({1, 2, nil, 4}) do n = n + 1 end return n", "2"},
      {"return assert(1, 2), pcall(assert, false, 'why')", "1\tfalse\twhy"},
      {"return loadstring('return 1 +')", "nil\t[string \"return 1 +\"]:1: unexpected symbol near `<eof>'"},
      {"return loadstring('return ...', '=named')", "nil\tnamed:1: unexpected symbol near `...'"},
  });
}

TEST_F(BaseLibrary, TableLibraryKeepsSizesAndSorts) {
  // Inserting at position 5 in a list of size 2 raises the size to 5 and leaves a gap at 3 and 4.
  // The comparison that always answers true breaks the ordering rules, and sort reports this as an
  // error. foreachi ends early once its function returns a value.
  check_cases({
      {"local t = {} table.insert(t, 'a') table.insert(t, 1, 'b') table.insert(t, 5, 'c') "
       "return table.getn(t), t[1], t[2], t[5]",
       "5\tb\ta\tc"},
      {"local t = {1, 2, 3} return table.remove(t, 1), table.getn(t), t[1], t[3]", "1\t2\t2\tnil"},
      {"return table.insert({})", "error: bad argument #2 to `insert' (number expected, got no value)"},
      {"local t = {5, 3, 8, 1} table.sort(t) return table.concat(t, ' ')", "1 3 5 8"},
      {"local t = {3, 1, 2, 5, 4} table.sort(t, function(a, b) return true end) return 'no error'",
       "error: invalid order function for sorting"},
      {"return table.sort({3, 1}, 5)", "error: bad argument #2 to `sort' (function expected, got number)"},
      {"return table.concat({1, 2, 3}, ', ', 2), table.concat({}, 'x')", "2, 3\t"},
      {"return table.foreachi({10, 20}, function(i, v) if v == 20 then return i end end)", "2"},
  });
}

TEST_F(BaseLibrary, MathLibraryFollowsItsDefinitions) {
  // math.mod keeps the sign of the dividend, so -7 gives -1, and 12 splits into 0.75 * 2^4.
  // Between two numbers the ^ operator is exclusive or, where binary 10 and 11 give 01. The string
  // operand '2' leads to __pow instead and gives 8.
  check_cases({
      {"return math.pi, math.deg(math.pi), math.rad(180) == math.pi", "3.1415926535898\t180\ttrue"},
      {"return math.mod(7, 3), math.mod(-7, 3), math.floor(-0.5), math.frexp(12)", "1\t-1\t-1\t0.75\t4"},
      {"return math.random(0)", "error: bad argument #1 to `random' (interval is empty)"},
      {"return math.random(3, 1)", "error: bad argument #2 to `random' (interval is empty)"},
      {"return math.random(1, 2, 3)", "error: wrong number of arguments"},
      {"return math.min()", "error: bad argument #1 to `min' (number expected, got no value)"},
      {"return type(__pow), '2' ^ 3, 2 ^ 3", "function\t8\t1"},
  });
}

TEST_F(BaseLibrary, RandomNumbersRepeatForTheSameSeedAndStayInRange) {
  std::string first =
      run("math.randomseed(17) local t = {} for i = 1, 20 do t[i] = math.random(100) end "
          "return table.concat(t, ',')");
  std::string second =
      run("math.randomseed(17) local t = {} for i = 1, 20 do t[i] = math.random(100) end "
          "return table.concat(t, ',')");
  EXPECT_EQ(first, second);
  // The loop checks both forms of the call on 5000 rounds: fractions must lie in [0, 1), and draws
  // from 5 to 7 must be whole numbers with both ends allowed. The first bad value ends the chunk
  // and becomes the result.
  EXPECT_EQ(run("math.randomseed(3) for i = 1, 5000 do local r = math.random() "
                "if r < 0 or r >= 1 then return 'out of range' end "
                "local k = math.random(5, 7) if k < 5 or k > 7 or k ~= math.floor(k) then return k end end "
                "return 'ok'"),
            "ok");
  // The generator is the classic 15-bit one: seed 1 starts 41, 18467, 6334.
  EXPECT_EQ(run("math.randomseed(1) return math.floor(math.random() * 32767 + 0.5), "
                "math.floor(math.random() * 32767 + 0.5), math.floor(math.random() * 32767 + 0.5)"),
            "41\t18467\t6334");
}

}  // namespace
