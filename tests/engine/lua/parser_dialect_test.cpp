// The dialect's constructs compiled and run: continue, loop counts after
// break/continue, table size hints, wide literals and the bit operators'
// priorities.
#include <string>

#include "tests/engine/lua/compiler_support.h"

namespace {

// Compiles and runs small chunks that use the dialect's own syntax, then checks the values they
// leave behind. A chunk puts its results in globals because its locals are gone once Run returns,
// and an empty string from Run means that it compiled and ran without error. Number and Type then
// fetch a global by name and leave the stack as they found it.
class Dialect : public compiler_test::CompilerTest {
 protected:
  // A missing global reads as 0, since lua_tonumber gives 0 for nil, and a numeric string is
  // converted, so "12" reads as 12.
  double Number(const char* global) {
    lua_pushstring(L, global);
    lua_gettable(L, LUA_GLOBALSINDEX);
    double n = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return n;
  }
  int Type(const char* global) {
    lua_pushstring(L, global);
    lua_gettable(L, LUA_GLOBALSINDEX);
    int t = lua_type(L, -1);
    lua_pop(L, 1);
    return t;
  }
};

TEST_F(Dialect, ContinueSkipsTheRestOfAWhileBody) {
  // The bit operator has to bind tighter than ==, or i & (1 == 1) would try arithmetic on a
  // boolean. Odd i skip the addition.
  ASSERT_EQ(Run("i, s = 0, 0 while i < 10 do i = i + 1 if i & 1 == 1 then continue end s = s + i end"), "");
  EXPECT_EQ(Number("s"), 2 + 4 + 6 + 8 + 10);
}

TEST_F(Dialect, ContinueInRepeatStillTestsTheCondition) {
  // The jump goes to the until test, not past it: i = 3 misses the addition, yet i >= 5 still ends
  // the loop.
  ASSERT_EQ(Run("i, s = 0, 0 repeat i = i + 1 if i == 3 then continue end s = s + i until i >= 5"), "");
  EXPECT_EQ(Number("s"), 1 + 2 + 4 + 5);
  EXPECT_EQ(Number("i"), 5);
}

TEST_F(Dialect, ContinueInNumericFor) {
  // The values 4 to 7 are skipped, and the loop variable must still advance after each continue.
  ASSERT_EQ(Run("s = 0 for i = 1, 10 do if i > 3 and i < 8 then continue end s = s + i end"), "");
  EXPECT_EQ(Number("s"), 1 + 2 + 3 + 8 + 9 + 10);
}

TEST_F(Dialect, ContinueInGenericFor) {
  // gen counts 1 to 6 and then returns nothing, which ends the loop.
  ASSERT_EQ(Run("local function gen(_, i) if i < 6 then return i + 1 end end\n"
                "s = 0 for i in gen, nil, 0 do if i == 2 then continue end s = s + i end"),
            "");
  EXPECT_EQ(Number("s"), 1 + 3 + 4 + 5 + 6);
}

TEST_F(Dialect, ContinueTwoContinuesTheEnclosingFor) {
  // The inner while has no other exit, so each of the three outer passes adds 2 to n.
  ASSERT_EQ(Run("n = 0 for i = 1, 3 do local j = 0 while true do j = j + 1 n = n + 1 "
                "if j == 2 then continue 2 end end end"),
            "");
  EXPECT_EQ(Number("n"), 6);
}

TEST_F(Dialect, BreakTwoLeavesBothLoops) {
  // The pass i = 1 counts 5 and i = 2 counts 2. Leaving just the inner loop would give 22.
  ASSERT_EQ(Run("n = 0 for i = 1, 5 do for j = 1, 5 do n = n + 1 if j == 2 and i == 2 then break 2 end "
                "end end"),
            "");
  EXPECT_EQ(Number("n"), 7);
}

TEST_F(Dialect, BreakThreeCrossesARepeatAndAWhile) {
  // The count covers for, repeat and while. One level fewer would leave the endless while running.
  ASSERT_EQ(Run("n = 0 while true do repeat for i = 1, 10 do n = n + i if i == 4 then break 3 end end "
                "until false end"),
            "");
  EXPECT_EQ(Number("n"), 10);
}

// The closure made in each iteration keeps its own local, even when the
// iteration ends with continue (the jump closes the captured local first).
TEST_F(Dialect, ClosureInALoopEndingWithContinueCapturesAFreshLocal) {
  ASSERT_EQ(Run("fs = {} for i = 1, 3 do local j = i * 10 fs[i] = function() return j end continue end\n"
                "a, b, c = fs[1](), fs[2](), fs[3]()"),
            "");
  EXPECT_EQ(Number("a"), 10);
  EXPECT_EQ(Number("b"), 20);
  EXPECT_EQ(Number("c"), 30);
}

TEST_F(Dialect, BreakTwoClosesCapturedLocalsOfTheLoopsItLeaves) {
  // The first pass leaves both loops, so fs[1] alone exists. Its m starts at 2 and lives on after
  // the break, giving 3, then 4.
  ASSERT_EQ(Run("fs = {} for i = 1, 2 do local k = i while true do local m = k * 2 "
                "fs[i] = function() m = m + 1 return m end break 2 end end\n"
                "a = fs[1]() b = fs[1]()"),
            "");
  EXPECT_EQ(Number("a"), 3);
  EXPECT_EQ(Number("b"), 4);
  EXPECT_EQ(Type("fs"), LUA_TTABLE);
}

// The local after a loop that was left by break reuses the register of a
// local inside the loop; its nil load must not be merged away.
TEST_F(Dialect, LocalAfterABreakIsNil) {
  ASSERT_EQ(Run("repeat local t = 5 if t then break end local u until true local c r = c == nil"), "");
  EXPECT_EQ(Type("r"), LUA_TBOOLEAN);
  lua_pushstring(L, "r");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pop(L, 1);
}

TEST_F(Dialect, OperatorPriorities) {
  // Other groupings would show: b as -(1 << 2) is -4, d as 6 | (1 & 3) is 7, e as (2 * 3) & 1 is
  // 0, and f as 256 >> (4 >> 2) is 128.
  ASSERT_EQ(Run("a = 1 + 2 & 3  b = -1 << 2  c = 6 & 3 ^ 1  d = 6 | 1 & 3  e = 2 * 3 & 1\n"
                "f = 256 >> 4 >> 2  g = 1 .. 2 & 3  h = 2 ^ 3 ^ 1"),
            "");
  EXPECT_EQ(Number("a"), 3);           // 1 + (2 & 3)
  EXPECT_EQ(Number("b"), 4294967292);  // (-1) << 2 on 32 bits
  EXPECT_EQ(Number("c"), 2);           // 6 & (3 ^ 1) = 6 & 2
  EXPECT_EQ(Number("d"), 3);           // (6 | 1) & 3
  EXPECT_EQ(Number("e"), 2);           // 2 * (3 & 1)
  EXPECT_EQ(Number("f"), 4);           // (256 >> 4) >> 2
  EXPECT_EQ(Number("g"), 12);          // "1" .. (2 & 3)
  EXPECT_EQ(Number("h"), 0);           // 2 ^ (3 ^ 1): exclusive or, right-associative
}

TEST_F(Dialect, HexNumeralsAreNumbers) {
  ASSERT_EQ(Run("a = 0xff + 1  b = 0xffffffff  c = 0x10 & 0x1f"), "");
  EXPECT_EQ(Number("a"), 256);
  EXPECT_EQ(Number("b"), 4294967295.0);
  EXPECT_EQ(Number("c"), 16);
}

TEST_F(Dialect, SizeHintsDoNotChangeTheContents) {
  ASSERT_EQ(Run("t = {&4 &2; 1, 2, 3} u = {&8} v = {&0 &16; x = 1} n = t[3] m = v.x"), "");
  EXPECT_EQ(Number("n"), 3);
  EXPECT_EQ(Number("m"), 1);
  EXPECT_EQ(Type("u"), LUA_TTABLE);
}

TEST_F(Dialect, HugeSizeHintFailsAtRunTimeWithTableOverflow) {
  std::string message = Run("t = {&0 &1e12}");
  EXPECT_NE(message.find("table overflow"), std::string::npos) << message;
}

int CountArgs(lua_State* L) {
  // The argument count is taken before the first push changes the top. Index 1 counts from the
  // bottom, so it still names the argument afterwards.
  lua_pushnumber(L, lua_gettop(L));
  lua_pushnumber(L, lua_type(L, 1));
  lua_pushnumber(L, static_cast<lua_Number>(lua_strlen(L, 1)));
  return 3;
}

TEST_F(Dialect, WideLiteralCallArgumentIsOneWideString) {
  lua_register(L, "count", CountArgs);
  // The escape takes the four hex digits and stops at i, so the length is 3 wide characters, not
  // bytes.
  ASSERT_EQ(Run("n, t, len = count L\"h\\x263Ai\""), "");
  EXPECT_EQ(Number("n"), 1);
  EXPECT_EQ(Number("t"), LUA_TWSTRING);
  EXPECT_EQ(Number("len"), 3);
}

TEST_F(Dialect, WideLiteralsWithTheSameTextAreOneValue) {
  // The two L"x" literals sit in different functions and still compare equal, while the narrow "x"
  // is a different value.
  ASSERT_EQ(Run("local a = L\"x\" local function f() return L\"x\" end r = (a == f()) s = (a == \"x\")"), "");
  lua_pushstring(L, "r");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_toboolean(L, -1));
  lua_pushstring(L, "s");
  lua_gettable(L, LUA_GLOBALSINDEX);
  EXPECT_FALSE(lua_toboolean(L, -1));
  lua_pop(L, 2);
}

TEST_F(Dialect, MultipleAssignmentUsesOldValuesOfLocalsInTargets) {
  // The key must be the old i, 1. If i were updated first, 20 would land in t[2] and a would read
  // as 0.
  ASSERT_EQ(Run("local t, i = {}, 1  t[i], i = 20, i + 1  a, b = t[1], i"), "");
  EXPECT_EQ(Number("a"), 20);
  EXPECT_EQ(Number("b"), 2);
}

TEST_F(Dialect, ManyLoopVariablesGetTheirValues) {
  // Two passes run, with a = 1 and then a = 2. The other nine variables add 2 + ... + 10 = 54 each
  // time.
  ASSERT_EQ(
      Run("local function gen(_, i) if i < 2 then return i + 1, 2, 3, 4, 5, 6, 7, 8, 9, 10 end end\n"
          "s = 0 for a, b, c, d, e, f, g, h, i, j in gen, nil, 0 do s = s + a + b + c + d + e + f + g + "
          "h + i + j end"),
      "");
  EXPECT_EQ(Number("s"), (1 + 54) + (2 + 54));
}

}  // namespace
