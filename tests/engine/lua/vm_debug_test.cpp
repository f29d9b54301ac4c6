// Interpreter and debug interface together: call-site names, lost tail
// calls, nested-call limits and error handlers.
#include "tests/engine/lua/vm_support.h"

namespace {

using vmtest::Case;
using vmtest::VmTest;

// where(level) -> "what namewhat name short_src:line" of that level, or
// "none".
int Where(lua_State* L) {
  lua_Debug ar;
  int level = static_cast<int>(lua_tonumber(L, 1));
  // Levels past the outermost call make lua_getstack return 0 and leave ar unfilled, so
  // lua_getinfo must not be reached with it.
  if (!lua_getstack(L, level, &ar)) {
    lua_pushstring(L, "none");
    return 1;
  }
  lua_getinfo(L, "Snl", &ar);
  // A level without a call-site name has a null name, printed as "-", and an empty namewhat. That
  // is why such results show two spaces, as in 'main  - t:1'.
  lua_pushfstring(L, "%s %s %s %s:%d", ar.what, ar.namewhat, ar.name != nullptr ? ar.name : "-", ar.short_src,
                  ar.currentline);
  return 1;
}

class VmDebug : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    lua_register(L, "where", Where);
  }
};

TEST_F(VmDebug, LevelsNameTheirCallSites) {
  // The parentheses around where(1) cut it to one result, so it is not a tail call. As a tail call
  // it would replace m's frame, and level 1 would no longer be m.
  EXPECT_EQ(Run("local obj = {}\n"
                "function obj:m() return (where(1)) end\n"
                "local a = obj:m()\n"
                "return a"),
            "'Lua method m t:2'");
  EXPECT_EQ(Run("local function loc() return (where(1)) end\n"
                "local r = loc()\n"
                "return r, where(2)"),
            "'Lua local loc t:1', 'none'");
  EXPECT_EQ(Run("g = function() return (where(1)) end\n"
                "return (g())"),
            "'Lua global g t:1'");
}

TEST_F(VmDebug, TailCallsLeaveAnUnnamedLevel) {
  // inner replaced outer's frame: it has no trustworthy call site, and the
  // lost frame shows as a tail-call level below it.
  EXPECT_EQ(Run("local function inner() return where(1), where(2), where(3) end\n"
                "local function outer() return inner() end\n"
                "local a, b, c = outer()\n"
                "return a, b, c"),
            "'Lua  - t:1', 'tail   (tail call):-1', 'main  - t:3'");
}

TEST_F(VmDebug, MainChunkAndNativeLevels) {
  // Level 0 is the running native function itself, which has no source line and so reports -1.
  EXPECT_EQ(Run("return where(0), where(1)"), "'C global where [C]:-1', 'main  - t:1'");
}

TEST_F(VmDebug, ArgumentErrorsUseCallSiteNames) {
  const Case cases[] = {
      {"string.rep()", "error: t:1: bad argument #1 to `rep' (string expected, got no value)"},
      // as a method, argument numbers skip the receiver
      {"local s = 'x' return s:rep()",
       "error: t:1: bad argument #1 to `rep' (number expected, got no value)"},
      {"local r = string.rep r()", "error: t:1: bad argument #1 to `r' (string expected, got no value)"},
  };
  // In s:rep() the receiver is the real argument 1 and the missing count argument 2, reported as
  // #1.
  for (const Case& c : cases) EXPECT_EQ(Run(c.code), c.expected) << c.code;
}

TEST_F(VmDebug, RecursiveMetamethodsHitTheNativeCallLimit) {
  // The handler indexes the same table again, so each lookup nests another metamethod call until
  // the native limit stops it.
  std::string r =
      Run("local t = setmetatable({}, {})\n"
          "getmetatable(t).__index = function(t, k) return t[k] end\n"
          "return t.x");
  EXPECT_NE(r.find("C stack overflow"), std::string::npos) << r;
  EXPECT_EQ(Eval("2 + 2"), "4");
}

int FailingHandler(lua_State* L) {
  lua_pushstring(L, "handler failed too");
  return lua_error(L);
}

TEST_F(VmDebug, ErrorInsideTheErrorHandlerGivesStatusFive) {
  lua_pushcfunction(L, FailingHandler);
  ASSERT_EQ(Load("error('first')"), 0);
  // The last argument is the handler's stack index: it was pushed first, so it sits at 1, below
  // the loaded chunk.
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRERR);
  EXPECT_STREQ(lua_tostring(L, -1), "error in error handling");
  // lua_pcall replaces the chunk with the message but leaves the handler in place, so both are
  // dropped here.
  lua_settop(L, 0);
  EXPECT_EQ(Eval("'still' .. 'usable'"), "'stillusable'");
}

int TracebackHandler(lua_State* L) {
  // Runs where the error happened: level 1 is the failing function.
  lua_Debug ar;
  lua_getstack(L, 1, &ar);
  lua_getinfo(L, "Sl", &ar);
  lua_pushfstring(L, "%s [at %s:%d]", lua_tostring(L, 1), ar.short_src, ar.currentline);
  return 1;
}

TEST_F(VmDebug, ErrorHandlerRunsBeforeTheStackUnwinds) {
  lua_pushcfunction(L, TracebackHandler);
  ASSERT_EQ(Load("local function f()\n"
                 "  local x = nil\n"
                 "  return x.y\n"
                 "end\n"
                 "f()"),
            0);
  EXPECT_EQ(lua_pcall(L, 0, 0, 1), LUA_ERRRUN);
  EXPECT_STREQ(lua_tostring(L, -1), "t:3: attempt to index local `x' (a nil value) [at t:3]");
}

}  // namespace
