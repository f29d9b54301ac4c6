// Tables: randomized operations against a model map (inserts, overwrites,
// deletes while traversing with next, collections in between), the
// array/hash split on rehash, key identity rules and size hints.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "engine/lua/numbers.h"
#include "tests/engine/lua/core_support.h"

namespace {

using core_test::StateTest;

// A key of the model: a number, a narrow string, a wide string, a boolean
// or one of a few anchored tables (by index).
struct ModelKey {
  int kind;  // 0 number, 1 string, 2 wide string, 3 boolean, 4 table
  double num = 0;
  std::string text;
  int index = 0;
  bool operator<(const ModelKey& o) const {
    if (kind != o.kind) return kind < o.kind;
    if (num != o.num) return num < o.num;
    if (text != o.text) return text < o.text;
    return index < o.index;
  }
};

class TableModelTest : public StateTest {
 protected:
  static constexpr int kTableSlot = 1;
  static constexpr int kKeyTablesSlot = 2;
  static constexpr int kKeyTables = 8;

  void SetUp() override {
    StateTest::SetUp();
    t_ = AnchoredTable(kTableSlot);
    Table* holder = AnchoredTable(kKeyTablesSlot);
    for (int i = 0; i < kKeyTables; i++) sethvalue(luaH_setnum(L, holder, i + 1), luaH_new(L, 0, 0));
  }

  Table* KeyTable(int i) {
    Table* holder = hvalue(luaH_getnum(hvalue(registry(L)), kKeyTablesSlot));
    return hvalue(luaH_getnum(holder, i + 1));
  }

  TObject ToValue(const ModelKey& k) {
    TObject o;
    switch (k.kind) {
      case 0: setnvalue(&o, k.num); break;
      case 1: setsvalue(&o, luaS_newlstr(L, k.text.data(), k.text.size())); break;
      case 2: {
        std::u16string w(k.text.begin(), k.text.end());
        setwsvalue(&o, luaS_newlwstr(L, w.data(), w.size()));
        break;
      }
      case 3: setbvalue(&o, k.index); break;
      default: sethvalue(&o, KeyTable(k.index)); break;
    }
    return o;
  }

  ModelKey FromValue(const TObject* o) {
    ModelKey k{};
    switch (ttype(o)) {
      case LUA_TNUMBER:
        k.kind = 0;
        k.num = nvalue(o);
        break;
      case LUA_TSTRING:
        k.kind = 1;
        k.text.assign(svalue(o), tsvalue(o)->len);
        break;
      case LUA_TWSTRING: {
        k.kind = 2;
        const char16_t* w = wsvalue(o);
        for (lu_int32 i = 0; i < tsvalue(o)->len; i++) k.text.push_back(static_cast<char>(w[i]));
        break;
      }
      case LUA_TBOOLEAN:
        k.kind = 3;
        k.index = bvalue(o);
        break;
      case LUA_TTABLE:
        k.kind = 4;
        for (int i = 0; i < kKeyTables; i++)
          if (KeyTable(i) == hvalue(o)) k.index = i;
        break;
      default: ADD_FAILURE() << "unexpected key tag " << ttype(o);
    }
    return k;
  }

  ModelKey RandomKey(std::mt19937& rng) {
    ModelKey k{};
    switch (rng() % 10) {
      case 0:
      case 1:
      case 2:
      case 3:  // integers, dense near the front
        k.kind = 0;
        k.num = static_cast<double>(1 + rng() % 64);
        break;
      case 4:  // other numbers: negative, zero, fractional, huge
        k.kind = 0;
        switch (rng() % 5) {
          case 0: k.num = -static_cast<double>(rng() % 20); break;
          case 1: k.num = 0.5 + (rng() % 30); break;
          case 2: k.num = 1e15 + (rng() % 7); break;
          case 3: k.num = static_cast<double>(1 + rng() % 5000); break;
          default: k.num = -0.0; break;
        }
        break;
      case 5:
      case 6:
        k.kind = 1;
        k.text = "k" + std::to_string(rng() % 40);
        break;
      case 7:
        k.kind = 2;
        k.text = "k" + std::to_string(rng() % 40);  // same characters as narrow keys
        break;
      case 8:
        k.kind = 3;
        k.index = static_cast<int>(rng() % 2);
        break;
      default:
        k.kind = 4;
        k.index = static_cast<int>(rng() % kKeyTables);
        break;
    }
    if (k.kind == 0 && k.num == 0) k.num = 0.0;  // -0 and 0 are one key; the model keeps +0
    return k;
  }

  void Set(const ModelKey& k, double v) {
    int status = Protected([&](lua_State* LL) {
      TObject key = ToValue(k);
      setobj(LL->top, &key);  // keep the key reachable while the table may grow
      incr_top(LL);
      TObject* slot = luaH_set(LL, t_, LL->top - 1);
      if (std::isnan(v)) {
        setnilvalue(slot);
      } else {
        setnvalue(slot, v);
      }
      LL->top--;
    });
    ASSERT_EQ(status, 0);
  }

  void CheckAgainst(const std::map<ModelKey, double>& model) {
    for (const auto& [k, v] : model) {
      TObject key = ToValue(k);
      const TObject* got = luaH_get(t_, &key);
      ASSERT_TRUE(ttisnumber(got)) << "missing key of kind " << k.kind << " " << k.num << k.text;
      EXPECT_EQ(nvalue(got), v);
    }
    // A full traversal sees every live key exactly once and nothing else.
    std::set<ModelKey> seen;
    setnilvalue(L->top);
    incr_top(L);
    incr_top(L);
    StkId slot = L->top - 2;
    setnilvalue(slot);
    int guard = 0;
    while (luaH_next(L, t_, slot)) {
      ModelKey k = FromValue(slot);
      EXPECT_TRUE(seen.insert(k).second) << "key visited twice";
      EXPECT_TRUE(model.count(k)) << "traversal returned a key the model lacks";
      ASSERT_LT(++guard, 100000);
    }
    L->top -= 2;
    EXPECT_EQ(seen.size(), model.size());
  }

  Table* t_ = nullptr;
};

TEST_F(TableModelTest, RandomOperationsMatchAModelMap) {
  std::mt19937 rng(4242);
  std::map<ModelKey, double> model;
  for (int round = 0; round < 40; round++) {
    for (int op = 0; op < 150; op++) {
      ModelKey k = RandomKey(rng);
      if (rng() % 4 == 0) {
        Set(k, std::nan(""));
        model.erase(k);
      } else {
        double v = static_cast<double>(rng() % 1000);
        Set(k, v);
        model[k] = v;
      }
    }
    CheckAgainst(model);
    if (round % 3 == 0) CollectAll();  // dead keys must not confuse anything
    CheckAgainst(model);
  }
}

TEST_F(TableModelTest, DeletingDuringTraversalVisitsEveryOtherKeyOnce) {
  std::mt19937 rng(7);
  std::map<ModelKey, double> model;
  for (int i = 0; i < 400; i++) {
    ModelKey k = RandomKey(rng);
    double v = static_cast<double>(i);
    Set(k, v);
    model[k] = v;
  }
  for (int pass = 0; pass < 3; pass++) {
    std::set<ModelKey> visited;
    incr_top(L);
    incr_top(L);
    StkId slot = L->top - 2;
    setnilvalue(slot);
    while (luaH_next(L, t_, slot)) {
      ModelKey k = FromValue(slot);
      EXPECT_TRUE(visited.insert(k).second);
      if (rng() % 2) {
        // Removing the current key (and collecting) must not break next().
        setnilvalue(luaH_set(L, t_, slot));
        model.erase(k);
        if (rng() % 8 == 0) CollectAll();
        slot = L->top - 2;
      } else {
        double v = model[k] + 1;
        setnvalue(luaH_set(L, t_, slot), v);  // overwriting is allowed too
        model[k] = v;
      }
    }
    L->top -= 2;
    CheckAgainst(model);
  }
}

TEST_F(TableModelTest, ResumingTraversalFromAnAbsentKeyIsAnError) {
  Set(ModelKey{1, 0, "present", 0}, 1);
  int status = Protected([&](lua_State* LL) {
    setsvalue(LL->top, luaS_new(LL, "absent"));
    incr_top(LL);
    incr_top(LL);
    luaH_next(LL, t_, LL->top - 2);
  });
  ASSERT_EQ(status, LUA_ERRRUN);
  EXPECT_NE(std::string(svalue(L->top - 1)).find("invalid key for `next'"), std::string::npos);
}

TEST_F(TableModelTest, IntegerKeysMigrateBetweenHashAndArrayOnRehash) {
  // Keys 64..1 inserted backwards start in the hash part and end in the
  // array part once a rehash sees that they fill it densely.
  for (int k = 64; k >= 1; k--) Set(ModelKey{0, static_cast<double>(k), "", 0}, k * 10.0);
  EXPECT_EQ(t_->sizearray, 64);
  for (int k = 1; k <= 64; k++) {
    const TObject* v = luaH_getnum(t_, k);
    ASSERT_TRUE(ttisnumber(v));
    EXPECT_EQ(nvalue(v), k * 10.0);
    EXPECT_EQ(v, &t_->array[k - 1]) << "key " << k << " should live in the array part";
  }
  // Emptying most of the array and adding many string keys: the next rehash
  // moves the survivors back to the hash part.
  for (int k = 3; k <= 64; k++) Set(ModelKey{0, static_cast<double>(k), "", 0}, std::nan(""));
  for (int i = 0; i < 200; i++) Set(ModelKey{1, 0, "s" + std::to_string(i), 0}, i);
  EXPECT_LE(t_->sizearray, 4);
  EXPECT_EQ(nvalue(luaH_getnum(t_, 1)), 10.0);
  EXPECT_EQ(nvalue(luaH_getnum(t_, 2)), 20.0);
  for (int i = 0; i < 200; i++) {
    TObject key = ToValue(ModelKey{1, 0, "s" + std::to_string(i), 0});
    EXPECT_EQ(nvalue(luaH_get(t_, &key)), i);
  }
}

TEST_F(TableModelTest, ArrayPartIsTheLargestPowerOfTwoAtLeastHalfUsed) {
  // Keys 1..5 and 100: 1..8 is 5/8 used, 1..128 only 6/128.
  for (int k : {1, 2, 3, 4, 5, 100}) Set(ModelKey{0, static_cast<double>(k), "", 0}, k);
  Set(ModelKey{1, 0, "force", 0}, 0);
  for (int i = 0; i < 40; i++) Set(ModelKey{1, 0, "x" + std::to_string(i), 0}, i);
  EXPECT_EQ(t_->sizearray, 8);
  EXPECT_EQ(nvalue(luaH_getnum(t_, 100)), 100.0);
}

TEST_F(StateTest, AppendingToAListGrowsItsArrayPartToThePowerOfTwoThatHoldsIt) {
  // A list filled in order: every key lands in the array part, which is
  // always the smallest power of two holding 1 .. n, and no hash part is
  // ever made.
  Table* t = AnchoredTable(1);
  for (int k = 1; k <= 1000; k++) {
    setnvalue(luaH_setnum(L, t, k), k);
    int expected = 1;
    while (expected < k) expected *= 2;
    ASSERT_EQ(t->sizearray, expected) << "after key " << k;
    ASSERT_EQ(t->lsizenode, 0);
    ASSERT_EQ(luaH_getnum(t, k), &t->array[k - 1]);
  }
  // A constructor's odd size grows the same way.
  Table* c = AnchoredTable(2, 3);
  for (int k = 1; k <= 9; k++) {
    setnvalue(luaH_setnum(L, c, k), k);
    const int expected[] = {3, 3, 3, 4, 8, 8, 8, 8, 16};
    ASSERT_EQ(c->sizearray, expected[k - 1]) << "after key " << k;
  }
  // With holes, the count decides: 1 and 4 of 1 .. 4 remain, so 5 goes to
  // the hash part (1 .. 8 would be 3/8 used) and the array part stays 4.
  Table* h = AnchoredTable(3);
  for (int k = 1; k <= 4; k++) setnvalue(luaH_setnum(L, h, k), k);
  setnilvalue(luaH_setnum(L, h, 2));
  setnilvalue(luaH_setnum(L, h, 3));
  setnvalue(luaH_setnum(L, h, 5), 5);
  EXPECT_EQ(h->sizearray, 4);
  ASSERT_TRUE(ttisnumber(luaH_getnum(h, 5)));
  EXPECT_EQ(nvalue(luaH_getnum(h, 5)), 5);
  EXPECT_GT(sizenode(h), 0);
  EXPECT_NE(h->node, G(L)->dummynode);
  EXPECT_EQ(nvalue(luaH_getnum(h, 4)), 4);
  EXPECT_TRUE(ttisnil(luaH_getnum(h, 3)));
}

TEST_F(StateTest, NumberKeysAgreeAcrossRepresentations) {
  Table* t = AnchoredTable(1);
  setnvalue(luaH_setnum(L, t, 1), 11);
  TObject k;
  setnvalue(&k, 1.0);
  EXPECT_EQ(nvalue(luaH_get(t, &k)), 11);
  setnvalue(&k, 0.0);
  setnvalue(luaH_set(L, t, &k), 5);
  setnvalue(&k, -0.0);
  EXPECT_EQ(nvalue(luaH_get(t, &k)), 5);  // -0 and 0 are one key
  setnvalue(&k, 1e300);
  setnvalue(luaH_set(L, t, &k), 7);
  EXPECT_EQ(nvalue(luaH_get(t, &k)), 7);
  setnvalue(&k, 2.5);
  EXPECT_TRUE(ttisnil(luaH_get(t, &k)));
}

TEST_F(StateTest, NarrowAndWideStringsAreDistinctKeys) {
  Table* t = AnchoredTable(1);
  TLuaString* narrow = luaS_new(L, "abc");
  TLuaString* wide = luaS_newlwstr(L, u"abc", 3);
  setnvalue(luaH_setstr(L, t, narrow), 1);
  TObject wk;
  setwsvalue(&wk, wide);
  setnvalue(luaH_set(L, t, &wk), 2);
  EXPECT_EQ(nvalue(luaH_getstr(t, narrow)), 1);
  EXPECT_EQ(nvalue(luaH_getwstr(t, wide)), 2);
  EXPECT_EQ(nvalue(luaH_get(t, &wk)), 2);
  EXPECT_TRUE(ttisnil(luaH_getwstr(t, narrow)));
}

TEST_F(StateTest, NilAndNaNKeysRaiseOnInsertAndReadAsNil) {
  Table* t = AnchoredTable(1);
  TObject nilkey;
  setnilvalue(&nilkey);
  TObject nankey;
  setnvalue(&nankey, std::nan(""));
  EXPECT_TRUE(ttisnil(luaH_get(t, &nilkey)));
  EXPECT_TRUE(ttisnil(luaH_get(t, &nankey)));
  const std::vector<std::pair<TObject, std::string>> cases = {{nilkey, "table index is nil"},
                                                              {nankey, "table index is NaN"}};
  for (const auto& [bound_key, message] : cases) {
    const TObject* key = &bound_key;  // lambdas capture variables, not bindings
    int status = Protected([&](lua_State* LL) { luaH_set(LL, t, key); });
    ASSERT_EQ(status, LUA_ERRRUN);
    EXPECT_NE(std::string(svalue(L->top - 1)).find(message), std::string::npos);
    L->top--;
  }
}

TEST_F(StateTest, AbsentKeysGiveTheSharedNilAndAreNeverCreatedByReads) {
  Table* t = AnchoredTable(1);
  TObject key;
  setsvalue(&key, luaS_new(L, "nothing"));
  EXPECT_EQ(luaH_get(t, &key), &luaO_nilobject);
  EXPECT_EQ(luaH_getnum(t, 12), &luaO_nilobject);
  incr_top(L);
  incr_top(L);
  setnilvalue(L->top - 2);
  EXPECT_EQ(luaH_next(L, t, L->top - 2), 0);
  L->top -= 2;
}

TEST_F(StateTest, AbsurdSizeHintsRaiseTableOverflow) {
  const std::vector<std::pair<int, int>> hints = {{MAXASIZE + 1, 0}, {0, MAXBITS + 1}, {-1, 0}, {0, -3}};
  for (const auto& hint : hints) {
    const int narray = hint.first, lnhash = hint.second;
    int status = Protected([&](lua_State* LL) { luaH_new(LL, narray, lnhash); });
    ASSERT_EQ(status, LUA_ERRRUN);
    EXPECT_NE(std::string(svalue(L->top - 1)).find("table overflow"), std::string::npos);
    L->top--;
  }
  EXPECT_LT(alloc_.outstanding, 1 << 20) << "an absurd hint must not allocate";
}

TEST_F(StateTest, TableSizeCountsArrayAndNumericHashKeys) {
  struct Case {
    std::vector<std::pair<double, double>> entries;  // key, value (NaN value: nil)
    double n;                                        // value of field "n", NaN for none
    int expected;
  };
  const double none = std::nan("");
  const std::vector<Case> cases = {
      {{{1, 10}, {2, 20}, {3, 30}}, none, 3},
      {{{1, 10}, {3, 30}}, none, 3},
      {{{1, 10}, {2, 20}, {3, 30}}, 2, 2},
      {{{5, 1}}, none, 5},
      {{}, none, 0},
      {{{7.5, 1}}, none, 7},
      {{{1, 1}}, 1e20, INT_MAX},  // saturates instead of overflowing
      {{{1, 1}}, -1e20, INT_MIN},
      {{{-4, 1}}, none, 0},
  };
  for (const auto& c : cases) {
    Table* t = AnchoredTable(1);
    for (const auto& [k, v] : c.entries) {
      TObject key;
      setnvalue(&key, k);
      setnvalue(luaH_set(L, t, &key), v);
    }
    if (!std::isnan(c.n)) setnvalue(luaH_setstr(L, t, luaS_new(L, "n")), c.n);
    EXPECT_EQ(luaH_tablesize(L, t), c.expected);
  }
}

TEST_F(StateTest, NewTablesGetThePerTypeTableOfTablesAsMetatable) {
  Table* t = luaH_new(L, 0, 0);
  EXPECT_EQ(t->metatable, hvalue(typetable(L, LUA_TTABLE)));
}

}  // namespace
