// Native interface: values, conversions, wide strings, userdata, per-type
// tables and table sizes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdarg>
#include <limits>
#include <string>
#include <vector>

#include "engine/lua/lua.h"
#include "engine/lua/state.h"
#include "engine/lua/value.h"

namespace {

// Exercises the C interface that moves values between native code and the Lua stack: conversions,
// wide strings, userdata, metatables, table sizes, formatting, concatenation and the collector's
// counters. The fixture opens a new state for each test and closes it afterwards, so absolute
// indices count from an empty stack. Tests push values, call the function under test, then read
// back type, content and often the stack height. Reads can convert a slot in place, so their order
// matters. The table-size tests share the fixture and take their data from a parameter list.
class ApiValues : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so tests use L without checking it.
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override { lua_close(L); }

  // Takes the text before the length because lua_towstring turns a number into a wide string in
  // place. Asking for the length first would make it a narrow string, which has no wide form. The
  // length comes from lua_strlen, so zero units inside the text are kept.
  std::u16string WideAt(int idx) {
    const lua_WChar* w = lua_towstring(L, idx);
    if (w == nullptr) return u"<null>";
    return std::u16string(w, lua_strlen(L, idx));
  }

  lua_State* L = nullptr;
};

// ---- wide strings -------------------------------------------------------------

TEST_F(ApiValues, WideStringIsAStringWithoutNarrowForm) {
  lua_pushwstring(L, u"abc");
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
  EXPECT_STREQ(lua_typename(L, LUA_TWSTRING), "wstring");
  EXPECT_TRUE(lua_isstring(L, -1));
  EXPECT_EQ(lua_tostring(L, -1), nullptr);
  EXPECT_EQ(lua_strlen(L, -1), 3u);
  EXPECT_FALSE(lua_isnumber(L, -1));
  EXPECT_EQ(WideAt(-1), u"abc");
  // Asking for narrow text left the value alone.
  EXPECT_EQ(lua_type(L, -1), LUA_TWSTRING);
}

TEST_F(ApiValues, WideUnitsAreStoredUnchanged) {
  // The zero unit would end a zero-terminated copy, and 0xFFFF keeps the surrogates 0xD800 and
  // 0xDC00 from forming a pair. The data is not well-formed UTF-16 and must pass as plain units.
  const lua_WChar units[] = {0x0041, 0x0000, 0xD800, 0xFFFF, 0xDC00};
  lua_pushlwstring(L, units, 5);
  ASSERT_EQ(lua_strlen(L, -1), 5u);
  const lua_WChar* w = lua_towstring(L, -1);
  ASSERT_NE(w, nullptr);
  for (int i = 0; i < 5; i++) EXPECT_EQ(w[i], units[i]) << i;
  EXPECT_EQ(w[5], 0) << "zero-terminated";
}

TEST_F(ApiValues, WideStringsAreInternedAndDistinctFromStrings) {
  lua_pushwstring(L, u"key");
  lua_pushlwstring(L, u"key!", 3);
  lua_pushstring(L, "key");
  EXPECT_TRUE(lua_rawequal(L, 1, 2));
  EXPECT_EQ(lua_topointer(L, 1), nullptr);
  EXPECT_FALSE(lua_rawequal(L, 1, 3));
  EXPECT_FALSE(lua_equal(L, 1, 3));
}

TEST_F(ApiValues, NullTextPushesNil) {
  lua_pushwstring(L, nullptr);
  lua_pushstring(L, nullptr);
  EXPECT_TRUE(lua_isnil(L, 1));
  EXPECT_TRUE(lua_isnil(L, 2));
  // With an explicit length of zero a null pointer is accepted and gives an empty string, not nil.
  lua_pushlwstring(L, nullptr, 0);
  EXPECT_EQ(lua_type(L, 3), LUA_TWSTRING);
  EXPECT_EQ(lua_strlen(L, 3), 0u);
  lua_pushlstring(L, nullptr, 0);
  EXPECT_STREQ(lua_tostring(L, 4), "");
}

TEST_F(ApiValues, TowstringConvertsNumbersInPlace) {
  lua_pushnumber(L, 12.5);
  EXPECT_EQ(WideAt(1), u"12.5");
  EXPECT_EQ(lua_type(L, 1), LUA_TWSTRING);
  EXPECT_EQ(lua_strlen(L, 1), 4u);

  lua_pushstring(L, "12");
  // Text is not widened even when it reads as a number, and the slot stays a narrow string.
  EXPECT_EQ(lua_towstring(L, 2), nullptr);
  EXPECT_EQ(lua_type(L, 2), LUA_TSTRING);
  lua_newtable(L);
  EXPECT_EQ(lua_towstring(L, 3), nullptr);
  EXPECT_EQ(lua_towstring(L, 9), nullptr);  // invalid index
  EXPECT_EQ(lua_towstring(L, 0), nullptr);
}

TEST_F(ApiValues, NumbersBecomeTextWithFourteenSignificantDigits) {
  // Digits beyond the fourteenth are rounded away: 123456789012345678 becomes 1.2345678901235e+17,
  // where the last 4 went up to 5 because 5678 follows. 2147483648 has ten digits and prints in
  // full, while 1e15 would need sixteen and switches to an exponent.
  struct Case {
    double n;
    const char* text;
  } cases[] = {
      {42, "42"},
      {12.5, "12.5"},
      {-0.0, "-0"},
      {0.1, "0.1"},
      {1e15, "1e+15"},
      {1.0 / 3, "0.33333333333333"},
      {123456789012345678.0, "1.2345678901235e+17"},
      {-7, "-7"},
      {2147483648.0, "2147483648"},
  };
  for (const Case& c : cases) {
    lua_pushnumber(L, c.n);
    EXPECT_STREQ(lua_tostring(L, -1), c.text);
    EXPECT_EQ(lua_type(L, -1), LUA_TSTRING);
    // Pushed again because the first copy is now a narrow string, which lua_towstring refuses.
    lua_pushnumber(L, c.n);
    std::string narrow;
    for (char16_t u : WideAt(-1)) narrow.push_back(static_cast<char>(u));
    EXPECT_EQ(narrow, c.text);
    lua_settop(L, 0);
  }
}

TEST_F(ApiValues, StrlenCountsBytesUnitsOrConvertsNumbers) {
  // The length must be given, as the zero byte would otherwise end the text after "a".
  lua_pushlstring(L, "a\0b", 3);
  lua_pushwstring(L, u"\u263A\u263A");
  lua_pushnumber(L, 12.5);
  lua_newtable(L);
  lua_pushboolean(L, 1);
  EXPECT_EQ(lua_strlen(L, 1), 3u);
  EXPECT_EQ(lua_strlen(L, 2), 2u);
  EXPECT_EQ(lua_strlen(L, 3), 4u);
  EXPECT_EQ(lua_type(L, 3), LUA_TSTRING);  // converted in place
  EXPECT_EQ(lua_strlen(L, 4), 0u);
  EXPECT_EQ(lua_strlen(L, 5), 0u);
  EXPECT_EQ(lua_strlen(L, 6), 0u);
}

TEST_F(ApiValues, TextToNumberConversions) {
  // The two kinds of string follow different rules. A leading space is refused in wide text but
  // skipped in narrow text, and hexadecimal works only in wide text. "0x1.8p1" is 1.5 times 2, so
  // 3, yet "0x1p1" without a fraction is refused.
  struct Case {
    const char16_t* wide;  // pushed as a wide string when set
    const char* narrow;    // otherwise as a string
    bool isnumber;
    double value;
  } cases[] = {
      {u"12", nullptr, true, 12},     {u"0x10", nullptr, true, 16},   {u"7 ", nullptr, true, 7},
      {u" 7", nullptr, false, 0},     {u"-2.5", nullptr, true, -2.5}, {u"1e2", nullptr, true, 100},
      {u"0x1.8p1", nullptr, true, 3}, {u"0x1p1", nullptr, false, 0},  {u"abc", nullptr, false, 0},
      {u"", nullptr, false, 0},       {nullptr, "12", true, 12},      {nullptr, " 7", true, 7},
      {nullptr, "7 ", true, 7},       {nullptr, "0x10", false, 0},    {nullptr, "1e2", true, 100},
      {nullptr, "x", false, 0},
  };
  for (const Case& c : cases) {
    if (c.wide != nullptr)
      lua_pushwstring(L, c.wide);
    else
      lua_pushstring(L, c.narrow);
    SCOPED_TRACE(c.narrow != nullptr ? c.narrow : "(wide)");
    EXPECT_EQ(lua_isnumber(L, -1) != 0, c.isnumber);
    // Text that does not convert reads as 0, so only lua_isnumber can tell it from a real zero.
    EXPECT_EQ(lua_tonumber(L, -1), c.value);
    lua_pop(L, 1);
  }
}

TEST_F(ApiValues, IsstringAcceptsNumbersStringsAndWideStrings) {
  lua_pushnumber(L, 1);
  lua_pushstring(L, "s");
  lua_pushwstring(L, u"w");
  lua_pushboolean(L, 1);
  lua_newtable(L);
  lua_pushnil(L);
  int expected[] = {1, 1, 1, 0, 0, 0, 0};
  for (int i = 1; i <= 7; i++) EXPECT_EQ(lua_isstring(L, i) != 0, expected[i - 1] != 0) << i;
}

// ---- userdata ------------------------------------------------------------------

TEST_F(ApiValues, NewUserdataRoundsItsLengthUpToEven) {
  struct Case {
    size_t asked;
    unsigned stored;
  } cases[] = {{0, 0}, {3, 4}, {5, 6}, {6, 6}, {1, 2}, {1001, 1002}};
  for (const Case& c : cases) {
    void* p = lua_newuserdata(L, c.asked);
    ASSERT_NE(p, nullptr);
    // L->top is the first free slot, so top - 1 is the userdata just pushed. The length is read
    // from the object: 3 bytes asked are stored as 4, while 6 stay 6.
    EXPECT_EQ(uvalue(L->top - 1)->len, c.stored) << c.asked;
    EXPECT_EQ(lua_touserdata(L, -1), p);
    EXPECT_EQ(lua_topointer(L, -1), p);
    lua_pop(L, 1);
  }
}

TEST_F(ApiValues, BoxedPointerHandsBackTheStoredPointer) {
  int target = 0;
  lua_pushboxedpointer(L, &target);
  EXPECT_EQ(lua_type(L, -1), LUA_TUSERDATA);
  EXPECT_TRUE(lua_isuserdata(L, -1));
  EXPECT_EQ(lua_touserdata(L, -1), &target);
  EXPECT_EQ(lua_topointer(L, -1), &target);
  // A block of one byte is stored with length 2, so a length of 1 tells a box from an ordinary
  // userdata.
  EXPECT_EQ(uvalue(L->top - 1)->len, 1u);
  // Two boxes of the same pointer are two objects.
  lua_pushboxedpointer(L, &target);
  EXPECT_FALSE(lua_rawequal(L, -1, -2));
  lua_pushboxedpointer(L, nullptr);
  EXPECT_EQ(lua_touserdata(L, -1), nullptr);
}

TEST_F(ApiValues, NewUserdataAndBoxesStartWithTheUserdataTypeTable) {
  lua_newuserdata(L, 8);
  lua_pushboxedpointer(L, &L);
  lua_pushtypetable(L, LUA_TUSERDATA);
  ASSERT_TRUE(lua_getmetatable(L, 1));
  EXPECT_TRUE(lua_rawequal(L, -1, 3));
  lua_pop(L, 1);
  ASSERT_TRUE(lua_getmetatable(L, 2));
  EXPECT_TRUE(lua_rawequal(L, -1, 3));
}

TEST_F(ApiValues, LightUserdataAndPointers) {
  int x = 0;
  lua_pushlightuserdata(L, &x);
  EXPECT_EQ(lua_type(L, -1), LUA_TLIGHTUSERDATA);
  EXPECT_EQ(lua_touserdata(L, -1), &x);
  EXPECT_EQ(lua_topointer(L, -1), &x);
  lua_newtable(L);
  EXPECT_NE(lua_topointer(L, -1), nullptr);
  EXPECT_EQ(lua_touserdata(L, -1), nullptr);
  lua_pushnumber(L, 1);
  EXPECT_EQ(lua_topointer(L, -1), nullptr);
}

// ---- metatables and per-type tables -----------------------------------------------

TEST_F(ApiValues, GetmetatableAnswersWithPerTypeTables) {
  // Tables and full userdata are absent because they carry a metatable of their own; the types
  // listed share one table per type.
  struct Case {
    const char* what;
    int tag;
  } cases[] = {{"number", LUA_TNUMBER},   {"string", LUA_TSTRING},       {"boolean", LUA_TBOOLEAN},
               {"wstring", LUA_TWSTRING}, {"light", LUA_TLIGHTUSERDATA}, {"function", LUA_TFUNCTION},
               {"thread", LUA_TTHREAD}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    switch (c.tag) {
      case LUA_TNUMBER: lua_pushnumber(L, 1); break;
      case LUA_TSTRING: lua_pushstring(L, "s"); break;
      case LUA_TBOOLEAN: lua_pushboolean(L, 0); break;
      case LUA_TWSTRING: lua_pushwstring(L, u"w"); break;
      case LUA_TLIGHTUSERDATA: lua_pushlightuserdata(L, nullptr); break;
      case LUA_TFUNCTION: lua_pushcfunction(L, [](lua_State*) { return 0; }); break;
      case LUA_TTHREAD: lua_newthread(L); break;
    }
    // On success the metatable is pushed, so the type table pushed next lies just above it for the
    // comparison.
    ASSERT_EQ(lua_getmetatable(L, -1), 1);
    EXPECT_EQ(lua_type(L, -1), LUA_TTABLE);
    lua_pushtypetable(L, c.tag);
    EXPECT_TRUE(lua_rawequal(L, -1, -2));
    lua_settop(L, 0);
  }
  lua_pushnil(L);
  EXPECT_EQ(lua_getmetatable(L, -1), 0);
  EXPECT_EQ(lua_gettop(L), 1);
  EXPECT_EQ(lua_getmetatable(L, 5), 0);  // invalid index
  EXPECT_EQ(lua_gettop(L), 1);
}

TEST_F(ApiValues, NewTableCarriesTheTableTypeTable) {
  lua_newtable(L);
  ASSERT_TRUE(lua_getmetatable(L, 1));
  lua_pushtypetable(L, LUA_TTABLE);
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
}

TEST_F(ApiValues, SettingNilStoresTheDefaultMetatable) {
  lua_newtable(L);
  lua_pushnil(L);
  EXPECT_EQ(lua_setmetatable(L, 1), 1);
  EXPECT_EQ(lua_gettop(L), 1);
  // Stack from here: the table at 1, the default metatable at 2 and that table's own metatable at
  // 3.
  ASSERT_TRUE(lua_getmetatable(L, 1));
  // The default metatable is its own metatable.
  ASSERT_TRUE(lua_getmetatable(L, 2));
  EXPECT_TRUE(lua_rawequal(L, 2, 3));
  // It is also the metatable of every per-type table.
  lua_pushtypetable(L, LUA_TNUMBER);
  ASSERT_TRUE(lua_getmetatable(L, -1));
  EXPECT_TRUE(lua_rawequal(L, -1, 2));
}

TEST_F(ApiValues, OnlyTablesAndUserdataAcceptAMetatable) {
  lua_pushnumber(L, 3);
  lua_newtable(L);
  // The refusal is reported by the return value alone; the table is consumed either way, so
  // callers keep the same stack height.
  EXPECT_EQ(lua_setmetatable(L, 1), 0);
  EXPECT_EQ(lua_gettop(L), 1);  // popped anyway
  lua_newuserdata(L, 4);
  lua_newtable(L);
  // lua_setmetatable consumes the top copy, and the other stays at index 3 for the comparison.
  lua_pushvalue(L, -1);
  EXPECT_EQ(lua_setmetatable(L, 2), 1);
  ASSERT_TRUE(lua_getmetatable(L, 2));
  EXPECT_TRUE(lua_rawequal(L, -1, -2));
}

TEST_F(ApiValues, SettypetableReplacesOnlyWithATable) {
  lua_newtable(L);
  lua_pushvalue(L, 1);
  lua_settypetable(L, LUA_TBOOLEAN);
  EXPECT_EQ(lua_gettop(L), 1);
  lua_pushboolean(L, 1);
  ASSERT_TRUE(lua_getmetatable(L, -1));
  EXPECT_TRUE(lua_rawequal(L, -1, 1));
  lua_settop(L, 1);

  lua_pushnumber(L, 5);
  lua_settypetable(L, LUA_TBOOLEAN);  // not a table: popped, ignored
  EXPECT_EQ(lua_gettop(L), 1);
  // Still the table set earlier, so the number did not clear it. This one stays on the stack,
  // which is why the final height is 2.
  lua_pushtypetable(L, LUA_TBOOLEAN);
  EXPECT_TRUE(lua_rawequal(L, -1, 1));

  lua_pushnumber(L, 5);
  lua_settypetable(L, 42);  // no such tag: popped
  EXPECT_EQ(lua_gettop(L), 2);
}

TEST_F(ApiValues, TypeTablesExistForTagsOneToTen) {
  for (int tag = 1; tag <= 10; tag++) {
    // The stack starts empty, so the table for tag n lands at index n and the tag doubles as the
    // index below.
    lua_pushtypetable(L, tag);
    EXPECT_EQ(lua_type(L, -1), LUA_TTABLE) << tag;
    for (int other = 1; other < tag; other++)
      EXPECT_FALSE(lua_rawequal(L, other, tag)) << other << " vs " << tag;
  }
  lua_pushtypetable(L, 0);
  EXPECT_TRUE(lua_isnil(L, -1));
}

// ---- table sizes ------------------------------------------------------------------

struct SizeCase {
  // Becomes part of the test name, so it must be unique in the list and use letters, digits or
  // underscores.
  const char* name;
  std::vector<std::pair<double, double>> numeric;  // key, value (NaN value: nil)
  bool has_n;
  double n;
  int expected;
};

class ApiTableSize : public ApiValues, public ::testing::WithParamInterface<SizeCase> {};

TEST_P(ApiTableSize, CountsElements) {
  const SizeCase& c = GetParam();
  lua_newtable(L);
  for (auto [key, value] : c.numeric) {
    lua_pushnumber(L, key);
    if (std::isnan(value))
      lua_pushnil(L);
    else
      lua_pushnumber(L, value);
    lua_rawset(L, 1);
  }
  if (c.has_n) {
    lua_pushstring(L, "n");
    // No NaN test here: a NaN in n is stored as a real number and must count as 0.
    lua_pushnumber(L, c.n);
    lua_rawset(L, 1);
  }
  // A numeric "n" decides the size by itself. Without it the largest positive numeric key counts,
  // holes included, truncated to an int: keys 1 and 3 give 3, 7.5 gives 7, and 1e12 saturates at
  // INT_MAX.
  EXPECT_EQ(lua_tablesize(L, 1), c.expected);
}

const double kNil = std::numeric_limits<double>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, ApiTableSize,
    ::testing::Values(SizeCase{"Sequence", {{1, 10}, {2, 20}, {3, 30}}, false, 0, 3},
                      SizeCase{"HoleInside", {{1, 10}, {3, 30}}, false, 0, 3},
                      SizeCase{"FieldNWins", {{1, 10}, {2, 20}, {3, 30}}, true, 2, 2},
                      SizeCase{"OnlyKeyFive", {{5, 1}}, false, 0, 5}, SizeCase{"Empty", {}, false, 0, 0},
                      SizeCase{"FractionalKeyTruncates", {{7.5, 1}}, false, 0, 7},
                      SizeCase{"NegativeKeyIgnored", {{-5, 1}}, false, 0, 0},
                      SizeCase{
                          "RemovedTail", {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {3, kNil}, {4, kNil}}, false, 0, 2},
                      SizeCase{"FieldNTruncatesTowardZero", {}, true, -3.7, -3},
                      SizeCase{"HugeFieldNSaturates", {}, true, 1e300, INT_MAX},
                      SizeCase{"HugeNegativeFieldNSaturates", {}, true, -1e300, INT_MIN},
                      SizeCase{"NaNFieldNIsZero", {{1, 1}}, true, kNil, 0},
                      SizeCase{"HugeKeySaturates", {{1e12, 1}}, false, 0, INT_MAX},
                      SizeCase{"LargerHashKeyWins", {{1, 1}, {2, 2}, {100, 1}}, false, 0, 100}),
    [](const ::testing::TestParamInfo<SizeCase>& info) { return std::string(info.param.name); });

TEST_F(ApiValues, TablesizeIgnoresANonNumericFieldN) {
  lua_newtable(L);
  lua_pushstring(L, "n");
  // "7" would convert to a number, but only a true number in this field counts, so the size comes
  // from key 1.
  lua_pushstring(L, "7");
  lua_rawset(L, 1);
  lua_pushnumber(L, 1);
  lua_rawseti(L, 1, 1);
  EXPECT_EQ(lua_tablesize(L, 1), 1);
  lua_pushnumber(L, 1);
  EXPECT_EQ(lua_tablesize(L, 2), 0);  // not a table
}

// ---- formatting, concatenation ------------------------------------------------------

// lua_pushvfstring without the compile-time format check, so that a null
// %s argument can be passed.
const char* PushUnchecked(lua_State* L, const char* fmt, ...) {
  va_list ap;
  va_start(ap, fmt);
  // The text belongs to the string pushed on the stack, so the pointer stays usable while that
  // string does.
  const char* s = lua_pushvfstring(L, fmt, ap);
  va_end(ap);
  return s;
}

TEST_F(ApiValues, PushfstringDirectives) {
  const char* s = PushUnchecked(L, "%d|%s|%f|%c|%%|%s", 42, "x", 2.5, 'A', static_cast<const char*>(nullptr));
  EXPECT_STREQ(s, "42|x|2.5|A|%|(null)");
  EXPECT_STREQ(lua_tostring(L, -1), s);
  // %f uses the ordinary number text with its exponent, not the fixed notation of C.
  EXPECT_STREQ(lua_pushfstring(L, "%f", 1e100), "1e+100");
}

TEST_F(ApiValues, ConcatOfZeroAndOneValue) {
  // Joining nothing still pushes a result, the empty string, while joining one value leaves it as
  // it is, number type included.
  lua_concat(L, 0);
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_STREQ(lua_tostring(L, 1), "");
  lua_pushnumber(L, 5);
  lua_concat(L, 1);
  EXPECT_EQ(lua_gettop(L), 2);
  EXPECT_EQ(lua_type(L, 2), LUA_TNUMBER);
}

TEST_F(ApiValues, ConcatNarrowAndWide) {
  lua_pushstring(L, "a");
  lua_pushnumber(L, 1);
  lua_pushstring(L, "b");
  lua_concat(L, 3);
  ASSERT_EQ(lua_gettop(L), 1);
  EXPECT_STREQ(lua_tostring(L, 1), "a1b");

  lua_pushwstring(L, u"a");
  lua_pushnumber(L, 1.5);
  lua_pushwstring(L, u"b");
  lua_concat(L, 3);
  ASSERT_EQ(lua_gettop(L), 2);
  EXPECT_EQ(lua_type(L, 2), LUA_TWSTRING);
  EXPECT_EQ(WideAt(2), u"a1.5b");

  lua_pushnumber(L, 1);
  lua_pushnumber(L, 2);
  lua_concat(L, 2);
  EXPECT_STREQ(lua_tostring(L, -1), "12");
}

// Joins all its arguments. It runs under lua_pcall so that the error comes back as a status
// instead of leaving the test.
int ConcatMixed(lua_State* L) {
  lua_concat(L, lua_gettop(L));
  return 1;
}

TEST_F(ApiValues, ConcatOfStringAndWideStringFails) {
  struct Case {
    bool first_wide;
    const char* message;
  } cases[] = {
      // the last operand decides the mode; the error names the operand
      // that cannot join (a string is never named)
      {false, "attempt to concatenate a wstring value"},
      {true, "attempt to concatenate a wstring value"},
  };
  for (const Case& c : cases) {
    lua_settop(L, 0);
    lua_pushcfunction(L, ConcatMixed);
    if (c.first_wide) {
      lua_pushwstring(L, u"a");
      lua_pushstring(L, "b");
    } else {
      lua_pushstring(L, "a");
      lua_pushwstring(L, u"b");
    }
    ASSERT_EQ(lua_pcall(L, 2, 1, 0), LUA_ERRRUN);
    EXPECT_STREQ(lua_tostring(L, -1), c.message);
  }
}

// ---- collector accounting ------------------------------------------------------------

TEST_F(ApiValues, GcCountIsKilobytesRoundedDown) {
  // Shifting by 10 divides by 1024 and drops the rest, so 2047 bytes count as 1.
  EXPECT_EQ(static_cast<unsigned long>(lua_getgccount(L)), static_cast<unsigned long>(G(L)->nblocks >> 10));
  EXPECT_EQ(static_cast<unsigned long>(lua_getgcthreshold(L)),
            static_cast<unsigned long>(G(L)->GCthreshold >> 10));
}

TEST_F(ApiValues, HugeThresholdNeverCollects) {
#if defined(THORNMERE_GC_STRESS) && THORNMERE_GC_STRESS
  GTEST_SKIP() << "the stress build collects at every safe point";
#endif
  // The unit is kilobytes: 4194304 times 1024 is 2^32 bytes, which would wrap to 0 in 32 bits, and
  // a threshold of 0 collects at once.
  lua_setgcthreshold(L, 4194304);
  int before = lua_getgccount(L);
  for (int i = 0; i < 2000; i++) {
    lua_newtable(L);
    // The number makes each string new; equal strings could be shared and would not add garbage.
    lua_pushfstring(L, "garbage %d", i);
    lua_pop(L, 2);
  }
  int grown = lua_getgccount(L);
  EXPECT_GT(grown, before);
  lua_newtable(L);  // a safe point with a collection check
  lua_pop(L, 1);
  EXPECT_GE(lua_getgccount(L), grown);
  // A threshold already reached collects at once.
  lua_setgcthreshold(L, 0);
  EXPECT_LT(lua_getgccount(L), grown);
}

}  // namespace
