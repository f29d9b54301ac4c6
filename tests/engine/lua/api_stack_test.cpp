// Native interface: stack indices, pseudo-indices and stack growth.
#include <gtest/gtest.h>

#include <string>

#include "engine/lua/lua.h"

namespace {

// These tests pin down how the native interface addresses and grows the Lua stack: ordinary
// indices from either end, the pseudo-indices for registry, globals and upvalues, and a further
// range that reads integer registry keys directly. Each test gets its own state, so registry
// entries and replaced globals don't carry over. Values are pushed, moved or replaced, and then
// the type, the content and the stack height are checked. Work that needs a running native
// function goes through PCallNative.
class ApiStack : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override { lua_close(L); }

  // Runs fn as a native function under a protected call; returns the status.
  int PCallNative(lua_CFunction fn, int nargs = 0, int nresults = LUA_MULTRET) {
    lua_pushcfunction(L, fn);
    // Moves the function below its arguments, where lua_pcall expects it: with two arguments the
    // new place is -3.
    if (nargs > 0) lua_insert(L, -(nargs + 1));
    return lua_pcall(L, nargs, nresults, 0);
  }

  lua_State* L = nullptr;
};

TEST_F(ApiStack, PositiveAndNegativeIndicesAddressTheSameSlots) {
  lua_pushnumber(L, 10);
  lua_pushnumber(L, 20);
  lua_pushnumber(L, 30);
  ASSERT_EQ(lua_gettop(L), 3);
  struct Case {
    int idx;
    int type;
    double value;
  } cases[] = {
      {1, LUA_TNUMBER, 10},  {2, LUA_TNUMBER, 20},  {3, LUA_TNUMBER, 30}, {-1, LUA_TNUMBER, 30},
      {-2, LUA_TNUMBER, 20}, {-3, LUA_TNUMBER, 10}, {4, LUA_TNONE, 0},  // beyond the top: no value
      {-4, LUA_TNONE, 0},                                               // below the base: no value
      {0, LUA_TNONE, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.idx);
    // Unused positions, 0 included, must report "no value" rather than nil, and convert to the
    // number 0.
    EXPECT_EQ(lua_type(L, c.idx), c.type);
    EXPECT_EQ(lua_tonumber(L, c.idx), c.value);
  }
  EXPECT_STREQ(lua_typename(L, lua_type(L, 4)), "no value");
}

TEST_F(ApiStack, PseudoIndicesReachRegistryAndGlobals) {
  EXPECT_EQ(lua_type(L, LUA_REGISTRYINDEX), LUA_TTABLE);
  EXPECT_EQ(lua_type(L, LUA_GLOBALSINDEX), LUA_TTABLE);
  // Both are tables, but they must not be the same one.
  EXPECT_FALSE(lua_rawequal(L, LUA_REGISTRYINDEX, LUA_GLOBALSINDEX));
  // Outside a native function there are no upvalues.
  EXPECT_EQ(lua_type(L, lua_upvalueindex(1)), LUA_TNONE);
}

TEST_F(ApiStack, RegistryIntegerRangeReadsRegistryKeys) {
  lua_pushstring(L, "one");
  // Storing removes the value from the stack, which is why the height is 0 at the end of the test.
  lua_rawseti(L, LUA_REGISTRYINDEX, 1);
  lua_pushnumber(L, 77);
  lua_rawseti(L, LUA_REGISTRYINDEX, 9);

  // Key n sits at index -40000 - n, so key 9 is read at -40009.
  EXPECT_EQ(lua_registryintindex(1), -40001);
  EXPECT_STREQ(lua_tostring(L, -40001), "one");
  EXPECT_EQ(lua_tonumber(L, lua_registryintindex(9)), 77);
  // An absent key reads as nil (a value, not "no value").
  EXPECT_EQ(lua_type(L, -40003), LUA_TNIL);
  // -40000 itself is in the upvalue range and addresses nothing here.
  EXPECT_EQ(lua_type(L, -40000), LUA_TNONE);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ApiStack, ReplaceThroughRegistryIntegerRangeCreatesTheKey) {
  lua_pushstring(L, "stored");
  // A write through this range creates a missing key and takes the value off the stack.
  lua_replace(L, lua_registryintindex(5));
  EXPECT_EQ(lua_gettop(L), 0);
  lua_rawgeti(L, LUA_REGISTRYINDEX, 5);
  EXPECT_STREQ(lua_tostring(L, -1), "stored");
  lua_pop(L, 1);

  // Other absent keys (and every absent table lookup) still read nil: the
  // write did not land in a shared "absent" value.
  EXPECT_EQ(lua_type(L, lua_registryintindex(6)), LUA_TNIL);
  lua_newtable(L);
  lua_rawgeti(L, -1, 1);
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 2);

  // Storing nil under an absent key changes nothing and does not crash.
  lua_pushnil(L);
  lua_replace(L, lua_registryintindex(7));
  EXPECT_EQ(lua_type(L, lua_registryintindex(7)), LUA_TNIL);

  // Overwriting a present key.
  lua_pushnumber(L, 3);
  lua_replace(L, lua_registryintindex(5));
  // The entry that began as a string now holds the number, so a replace isn't tied to the old
  // type.
  EXPECT_EQ(lua_tonumber(L, lua_registryintindex(5)), 3);
}

TEST_F(ApiStack, InPlaceConversionThroughRegistryIntegerIndex) {
  lua_pushnumber(L, 42);
  lua_rawseti(L, LUA_REGISTRYINDEX, 3);
  // lua_tostring converts the value where it is stored, so the registry entry itself turns from a
  // number into a string. The raw read below confirms that.
  EXPECT_STREQ(lua_tostring(L, lua_registryintindex(3)), "42");
  lua_rawgeti(L, LUA_REGISTRYINDEX, 3);
  EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
  lua_pop(L, 1);
  // Absent keys convert nothing.
  EXPECT_EQ(lua_tostring(L, lua_registryintindex(4)), nullptr);
  EXPECT_EQ(lua_towstring(L, lua_registryintindex(4)), nullptr);
  EXPECT_EQ(lua_strlen(L, lua_registryintindex(4)), 0u);
}

int UpvalueProbe(lua_State* L) {
  // Two upvalues: index 1 and 2 valid, 3 addresses nothing.
  lua_pushnumber(L, lua_type(L, lua_upvalueindex(1)));
  lua_pushnumber(L, lua_type(L, lua_upvalueindex(2)));
  lua_pushnumber(L, lua_type(L, lua_upvalueindex(3)));
  // A valid upvalue index can also be copied like a normal slot; the copy becomes the fourth
  // result.
  lua_pushvalue(L, lua_upvalueindex(2));
  return 4;
}

TEST_F(ApiStack, UpvalueIndicesBeyondTheCountAreInvalid) {
  lua_pushstring(L, "a");
  lua_pushboolean(L, 1);
  lua_pushcclosure(L, UpvalueProbe, 2);
  // Creating the closure removed both upvalues from the stack and left only the function.
  EXPECT_EQ(lua_gettop(L), 1);
  ASSERT_EQ(lua_pcall(L, 0, LUA_MULTRET, 0), 0);
  ASSERT_EQ(lua_gettop(L), 4);
  EXPECT_EQ(lua_tonumber(L, 1), LUA_TSTRING);
  EXPECT_EQ(lua_tonumber(L, 2), LUA_TBOOLEAN);
  EXPECT_EQ(lua_tonumber(L, 3), LUA_TNONE);
  EXPECT_TRUE(lua_toboolean(L, 4));
}

// Pushes without calling lua_checkstack first, so the pushes themselves have to make room.
int PushThousand(lua_State* L) {
  for (int i = 0; i < 1000; i++) lua_pushnumber(L, i);
  return 1000;
}

TEST_F(ApiStack, NativeFunctionPushesThousandValuesWithoutReserving) {
  ASSERT_EQ(PCallNative(PushThousand), 0);
  ASSERT_EQ(lua_gettop(L), 1000);
  EXPECT_EQ(lua_tonumber(L, 1), 0);
  // Counting starts at 0 but positions start at 1, so slot 500 holds 499.
  EXPECT_EQ(lua_tonumber(L, 500), 499);
  EXPECT_EQ(lua_tonumber(L, -1), 999);
}

int PushStringsAndTables(lua_State* L) {
  // Pushes of every kind grow the stack on demand.
  for (int i = 0; i < 300; i++) {
    lua_pushfstring(L, "s%d", i);
    lua_newtable(L);
    lua_pushlwstring(L, u"w", 1);
    // At -3 is the string pushed first in this round, so each round leaves four values: string,
    // table, wide string and the string again.
    lua_pushvalue(L, -3);
  }
  // 300 rounds give 1200 values; the other 300 slots are filled with nil.
  lua_settop(L, 1500);
  return lua_gettop(L);
}

TEST_F(ApiStack, EveryPushGrowsTheStack) {
  ASSERT_EQ(PCallNative(PushStringsAndTables), 0);
  ASSERT_EQ(lua_gettop(L), 1500);
  EXPECT_STREQ(lua_tostring(L, 1), "s0");
  // The last round starts at 299 * 4 + 1 = 1197 and ends with the copy at 1200.
  EXPECT_STREQ(lua_tostring(L, 1197), "s299");
  EXPECT_STREQ(lua_tostring(L, 1200), "s299");
  EXPECT_TRUE(lua_isnil(L, 1500));
}

TEST_F(ApiStack, CheckstackRefusesMoreThan2048SlotsInUse) {
  EXPECT_TRUE(lua_checkstack(L, 2048));
  EXPECT_FALSE(lua_checkstack(L, 2049));
  for (int i = 0; i < 48; i++) lua_pushnil(L);
  // The limit includes the slots in use: 48 + 2000 is exactly 2048, and one more is refused.
  EXPECT_TRUE(lua_checkstack(L, 2000));
  EXPECT_FALSE(lua_checkstack(L, 2001));
  EXPECT_TRUE(lua_checkstack(L, 0));
}

TEST_F(ApiStack, SettopInsertRemoveReplace) {
  for (int i = 1; i <= 5; i++) lua_pushnumber(L, i);
  lua_insert(L, 2);   // 1 5 2 3 4
  lua_remove(L, -2);  // 1 5 2 4
  lua_pushnumber(L, 9);
  lua_replace(L, 1);    // 9 5 2 4
  lua_pushvalue(L, 2);  // 9 5 2 4 5
  std::string got;
  for (int i = 1; i <= lua_gettop(L); i++) got += std::to_string(static_cast<int>(lua_tonumber(L, i)));
  EXPECT_EQ(got, "95245");

  lua_settop(L, 2);
  EXPECT_EQ(lua_gettop(L), 2);
  lua_settop(L, 400);  // fills with nil, growing the stack
  EXPECT_EQ(lua_gettop(L), 400);
  EXPECT_TRUE(lua_isnil(L, 400));
  EXPECT_TRUE(lua_isnil(L, 3));
  // A negative argument counts from the top, and -1 would change nothing: 400 - 399 + 1 leaves 2.
  lua_settop(L, -399);
  EXPECT_EQ(lua_gettop(L), 2);
  lua_pop(L, 2);
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(ApiStack, ReplacingTheGlobalsAcceptsOnlyATable) {
  lua_pushnumber(L, 5);
  lua_replace(L, LUA_GLOBALSINDEX);
  // The number is not accepted, so the globals are still a table afterwards.
  EXPECT_EQ(lua_type(L, LUA_GLOBALSINDEX), LUA_TTABLE);
  lua_newtable(L);
  // lua_replace uses up one reference; the other stays for the identity check.
  lua_pushvalue(L, -1);
  lua_replace(L, LUA_GLOBALSINDEX);
  EXPECT_TRUE(lua_rawequal(L, -1, LUA_GLOBALSINDEX));
}

TEST_F(ApiStack, XmoveCarriesValuesBetweenThreads) {
  lua_State* T = lua_newthread(L);
  lua_pushstring(L, "x");
  lua_pushnumber(L, 2);
  // Moves both values off L and keeps their order, so the string is at the bottom of T. The thread
  // stays on L, where it is protected from collection.
  lua_xmove(L, T, 2);
  EXPECT_EQ(lua_gettop(L), 1);  // the thread itself
  ASSERT_EQ(lua_gettop(T), 2);
  EXPECT_STREQ(lua_tostring(T, 1), "x");
  EXPECT_EQ(lua_tonumber(T, 2), 2);
  EXPECT_EQ(lua_tothread(L, 1), T);
}

}  // namespace
