// Runtime core: the shortcuts taken for speed keep the observable results.
// Integer texts match "%.14g"; the cache of interned C strings never serves
// stale or freed text; tables built by constructors keep their first parts
// in the header's block and account for them exactly while they grow,
// shrink, fail to grow and die; the collector's side-by-side sweep frees
// exactly the unreachable objects.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "engine/lua/func.h"
#include "engine/lua/lualib.h"
#include "engine/lua/numbers.h"
#include "tests/engine/lua/core_support.h"

namespace {

using core_test::StateTest;

std::string NumberText(double v) {
  char buf[LUAI_MAXNUMBER2STR];
  int len = luaO_num2str(v, buf);
  EXPECT_EQ(buf[len], '\0');
  return std::string(buf, static_cast<std::size_t>(len));
}

std::string PrintfText(double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.14g", v);
  return buf;
}

TEST(NumberFormat, IntegersAroundTheFourteenDigitLimitMatchPrintf) {
  std::vector<double> values = {0,
                                -0.0,
                                1,
                                -1,
                                9,
                                10,
                                99999999999999.0,
                                -99999999999999.0,
                                100000000000000.0,
                                -100000000000000.0,
                                100000000000001.0,
                                99999999999999.5,
                                4294967295.0,
                                4294967296.0,
                                -2147483648.0,
                                9007199254740992.0,
                                0.5,
                                -0.5,
                                1e-300};
  std::mt19937_64 rng(7);
  for (int i = 0; i < 2000; i++) {
    double magnitude = std::pow(10.0, static_cast<double>(rng() % 16));
    double v = std::floor(static_cast<double>(rng() % 1000000007) / 1000000007.0 * magnitude);
    values.push_back(i % 2 ? v : -v);
  }
  for (double v : values) EXPECT_EQ(NumberText(v), PrintfText(v)) << v;
}

class MainPositionTest : public StateTest {};

// Number keys land at (sum of the two 32-bit halves of key + 1) modulo
// ((2^k - 1) OR 1), computed here with the division itself.
TEST_F(MainPositionTest, NumberKeysFollowTheModuloOfTheHalvesForEveryNodeCount) {
  std::mt19937_64 rng(11);
  std::vector<double> keys = {0, -0.0, 1, -1, 0.5, 1e300, -1e-300, 4294967295.0, 2147483648.0};
  for (int i = 0; i < 400; i++) {
    keys.push_back(static_cast<double>(static_cast<std::int64_t>(rng() % 2000001) - 1000000));
    double bits = std::bit_cast<double>(rng());
    if (!std::isnan(bits)) keys.push_back(bits);
  }
  for (int lsize = 0; lsize <= 12; lsize++) {
    Table* t = AnchoredTable(1, 0, lsize);
    const std::uint64_t divisor = ((std::uint64_t{1} << t->lsizenode) - 1) | 1;
    for (double key : keys) {
      double shifted = key + 1.0;
      std::uint64_t raw = std::bit_cast<std::uint64_t>(shifted);
      std::uint32_t sum = static_cast<std::uint32_t>(raw) + static_cast<std::uint32_t>(raw >> 32);
      TObject k;
      setnvalue(&k, key);
      EXPECT_EQ(luaH_mainposition(t, &k) - t->node, static_cast<std::ptrdiff_t>(sum % divisor))
          << "key " << key << " nodes " << sizenode(t);
    }
  }
  // Large node counts, with the sums spread over all 32 bits.
  for (int lsize : {16, 18}) {
    Table* t = AnchoredTable(1, 0, lsize);
    const std::uint64_t divisor = ((std::uint64_t{1} << lsize) - 1) | 1;
    for (int i = 0; i < 2000; i++) {
      double key = std::bit_cast<double>(rng() & 0x7FEFFFFFFFFFFFFFull);  // finite, positive
      std::uint64_t raw = std::bit_cast<std::uint64_t>(key + 1.0);
      std::uint32_t sum = static_cast<std::uint32_t>(raw) + static_cast<std::uint32_t>(raw >> 32);
      TObject k;
      setnvalue(&k, key);
      EXPECT_EQ(luaH_mainposition(t, &k) - t->node, static_cast<std::ptrdiff_t>(sum % divisor));
    }
  }
}

class InternCacheTest : public StateTest {};

TEST_F(InternCacheTest, SameAddressWithNewTextGivesTheNewString) {
  char text[16];
  std::strcpy(text, "alpha");
  lua_pushstring(L, text);
  std::strcpy(text, "omega");
  lua_pushstring(L, text);
  std::strcpy(text, "al");  // a prefix of the older text
  lua_pushstring(L, text);
  EXPECT_STREQ(lua_tostring(L, 1), "alpha");
  EXPECT_STREQ(lua_tostring(L, 2), "omega");
  EXPECT_STREQ(lua_tostring(L, 3), "al");
  lua_pushlstring(L, "omega", 5);
  EXPECT_TRUE(lua_rawequal(L, 2, 4)) << "cached strings are still the interned ones";
  lua_settop(L, 0);
}

TEST_F(InternCacheTest, ForgetsStringsTheCollectorFrees) {
  char text[32];
  std::strcpy(text, "short-lived text 1");
  lua_pushstring(L, text);
  lua_settop(L, 0);
  lu_int32 before = G(L)->strt.nuse;
  lua_setgcthreshold(L, 0);  // the string is unreachable: freed here
  EXPECT_EQ(G(L)->strt.nuse, before - 1);
  lua_pushstring(L, text);  // must not hand out the freed object
  EXPECT_STREQ(lua_tostring(L, -1), "short-lived text 1");
  EXPECT_EQ(G(L)->strt.nuse, before);
  lua_settop(L, 0);
}

class TablePartsTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    luaopen_base(L);
    luaopen_table(L);
    luaopen_string(L);
    lua_settop(L, 0);
  }
};

TEST_F(TablePartsTest, ConstructorPartsLeaveTheBlockAsTheTableGrowsAndShrinks) {
  ASSERT_EQ(Run("local t = {1, 2, 3, a = 'x', b = 'y'}\n"
                "for i = 4, 200 do t[i] = i end\n"
                "for i = 1, 60 do t['k' .. i] = i end\n"
                "for i = 1, 200 do t[i] = nil end\n"
                "for i = 1, 60, 2 do t['k' .. i] = nil end\n"
                "for i = 1, 40 do t['m' .. i] = i end\n"
                "local n, sum = 0, 0\n"
                "for k, v in pairs(t) do n = n + 1 if type(v) == 'number' then sum = sum + v end end\n"
                "return n, sum, t.a, t.b, t.k2, t.k1",
                6),
            0)
      << TopString();
  EXPECT_EQ(lua_tonumber(L, 1), 2 + 30 + 40);
  EXPECT_EQ(lua_tonumber(L, 2), 930 + 820);
  EXPECT_STREQ(lua_tostring(L, 3), "x");
  EXPECT_STREQ(lua_tostring(L, 4), "y");
  EXPECT_EQ(lua_tonumber(L, 5), 2);
  EXPECT_TRUE(lua_isnil(L, 6));
  lua_settop(L, 0);
  // Every block, inline room included, goes back with its own size (checked
  // by the fixture when the state closes).
  lua_setgcthreshold(L, 0);
  FinishSweep();
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc_.outstanding);
}

TEST_F(TablePartsTest, SmallAndLargeConstructorsHoldTheSameEntries) {
  // Sizes on both sides of the room kept in the header's block.
  for (int n : {1, 2, 31, 32, 33, 100}) {
    std::string code = "local t = {";
    for (int i = 1; i <= n; i++) code += std::to_string(i) + ", ";
    for (int i = 1; i <= n; i++) code += "f" + std::to_string(i) + " = " + std::to_string(i) + ", ";
    code += "} local s = 0 for k, v in pairs(t) do s = s + v end return s, table.getn(t)";
    ASSERT_EQ(Run(code, 2), 0) << TopString();
    EXPECT_EQ(lua_tonumber(L, 1), n * (n + 1)) << n;
    EXPECT_EQ(lua_tonumber(L, 2), n) << n;
    lua_settop(L, 0);
  }
}

TEST_F(TablePartsTest, RefusedGrowthLeavesTheTableAsItWas) {
  // One table whose array part lives in the header's block, one with an
  // array part of its own: growing either must not lose or move entries
  // when the hook refuses the new block.
  for (int narray : {4, 64}) {
    Table* t = AnchoredTable(1, narray, 0);
    for (int i = 1; i <= narray; i++) setnvalue(luaH_setnum(L, t, i), i * 10);
    TObject* array_before = t->array;
    FinishSweep();  // else the refused request would be tried again once the sweep freed its objects
    alloc_.fail_at = alloc_.requests + 1;
    int status = Protected([&](lua_State* LL) { setnvalue(luaH_setnum(LL, t, narray + 1), 1); });
    alloc_.fail_at = 0;
    EXPECT_EQ(status, LUA_ERRMEM) << narray;
    lua_settop(L, 0);
    EXPECT_EQ(t->sizearray, narray);
    EXPECT_EQ(t->array, array_before);
    for (int i = 1; i <= narray; i++) EXPECT_EQ(nvalue(luaH_getnum(t, i)), i * 10) << narray;
    EXPECT_TRUE(ttisnil(luaH_getnum(t, narray + 1)));
    // Once memory is back the same insertion works.
    setnvalue(luaH_setnum(L, t, narray + 1), 1);
    EXPECT_EQ(nvalue(luaH_getnum(t, narray + 1)), 1);
    EXPECT_GT(t->sizearray, narray);
  }
  lua_setgcthreshold(L, 0);
  FinishSweep();
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc_.outstanding);
}

class SweepTest : public StateTest {};

TEST_F(SweepTest, ExactlyTheUnreachableObjectsOfEveryKindAreFreed) {
  CollectAll();
  const long long blocks_before = alloc_.blocks;
  Table* keep = AnchoredTable(1);
  const long long blocks_anchor = alloc_.blocks;
  constexpr int kObjects = 1001;  // not a multiple of the number of lists
  for (int i = 0; i < kObjects; i++) {
    GCObject* o;
    switch (i % 3) {
      case 0: o = luaH_new(L, 0, 0); break;
      case 1: o = luaF_newCclosure(L, 0, gt(L)); break;
      default: o = luaF_newproto(L); break;
    }
    if (i % 2 == 0) setgcovalue(luaH_setnum(L, keep, i / 2 + 1), o, o->tt);
  }
  const long long kept_blocks_of_keep = alloc_.blocks;  // includes keep's grown array
  CollectAll();
  // Every odd-numbered object (one block each) is gone, the rest stay.
  EXPECT_EQ(kept_blocks_of_keep - alloc_.blocks, kObjects / 2);
  for (int i = 0; i < kObjects; i += 2) {
    const TObject* v = luaH_getnum(keep, i / 2 + 1);
    ASSERT_TRUE(iscollectable(v)) << i;
  }
  setnilvalue(luaH_setnum(L, hvalue(registry(L)), 1));
  CollectAll();
  EXPECT_EQ(alloc_.blocks, blocks_before);
  EXPECT_GT(blocks_anchor, blocks_before);
}

}  // namespace
