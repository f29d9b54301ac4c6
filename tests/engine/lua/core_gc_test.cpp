// The collector: freeing, thresholds, weak tables, finalizers (also at
// close), dead coroutines with open upvalues and the thread-traversal hook.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/lua/func.h"
#include "engine/lua/metamethods.h"
#include "tests/engine/lua/core_support.h"

namespace {

// In the stress build every allocation point collects, so finalizer calls
// themselves run further collections: checks that count single collections
// only hold in the ordinary build.
#if defined(THORNMERE_GC_STRESS) && THORNMERE_GC_STRESS
constexpr bool kGcStress = true;
#else
constexpr bool kGcStress = false;
#endif

using core_test::CountingAllocator;
using core_test::ScopedAllocator;
using core_test::StateTest;

// Finalizer log shared by the tests (ids of finalized userdata).
std::vector<int> g_finalized;
int g_fail_id = -1;

int RecordFinalizer(lua_State* L) {
  int id = *static_cast<int*>(lua_touserdata(L, 1));
  g_finalized.push_back(id);
  if (id == g_fail_id) {
    lua_pushstring(L, "finalizer failed");
    lua_error(L);
  }
  return 0;
}

class CollectorTest : public StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    g_finalized.clear();
    g_fail_id = -1;
  }

  // A metatable whose __gc records the userdata's id; anchored in the registry.
  Table* FinalizerMetatable() {
    Table* mt = AnchoredTable(100);
    lua_pushcfunction(L, RecordFinalizer);
    setobj(luaH_setstr(L, mt, G(L)->tmname[TM_GC]), L->top - 1);
    lua_pop(L, 1);
    return mt;
  }

  Udata* NewTracked(Table* mt, int id) {
    Udata* u = luaS_newudata(L, sizeof(int));
    *static_cast<int*>(udata_area(u)) = id;
    u->metatable = mt;
    return u;
  }

  // One sweep step, as the allocations that follow a collection run them.
  void sweep_a_little() {
    G(L)->GCnext = 0;
    luaC_checkGC(L);
  }

  // A table with the given weak mode, anchored in the registry.
  Table* WeakTable(int slot, const char* mode) {
    Table* t = AnchoredTable(slot);
    Table* mt = luaH_new(L, 0, 0);
    t->metatable = mt;
    setsvalue(luaH_setstr(L, mt, G(L)->tmname[TM_MODE]), luaS_new(L, mode));
    return t;
  }
};

// Bytes in use apart from the string table's buckets (which shrink by halves
// over several collections).
lu_mem BytesBesideBuckets(lua_State* L) {
  return G(L)->nblocks - static_cast<lu_mem>(G(L)->strt.size) * sizeof(GCObject*);
}

TEST_F(CollectorTest, UnreachableObjectsAreFreedAndTheThresholdDoubles) {
  CollectAll();
  lu_mem baseline = BytesBesideBuckets(L);
  EXPECT_EQ(G(L)->GCthreshold, 2 * G(L)->nblocks);
  for (int i = 0; i < 200; i++) {
    Table* t = luaH_new(L, 4, 2);
    std::string s = "garbage" + std::to_string(i);
    setsvalue(luaH_setnum(L, t, 1), luaS_newlstr(L, s.data(), s.size()));
    luaF_newCclosure(L, 2, gt(L));
    luaS_newlwstr(L, u"wide garbage", 12);
  }
  EXPECT_GT(BytesBesideBuckets(L), baseline);
  CollectAll();
  EXPECT_EQ(BytesBesideBuckets(L), baseline);
  EXPECT_EQ(G(L)->GCthreshold, 2 * G(L)->nblocks);
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc_.outstanding);
}

// The sweep of the objects a collection did not reach comes after it, a
// step at a time; the bytes they hold are off the count at once, and a
// request the hook refuses meanwhile is tried again once they are freed.
TEST_F(CollectorTest, ARequestRefusedWhileTheSweepIsDueWaitsForIt) {
  CollectAll();
  const lu_mem baseline = G(L)->nblocks;
  for (int i = 0; i < 2000; i++) luaH_new(L, 8, 0);  // garbage of about 400 KB
  luaC_collectgarbage(L);
  ASSERT_TRUE(G(L)->sweeping);
  EXPECT_EQ(G(L)->nblocks, baseline);
  EXPECT_GT(alloc_.outstanding, static_cast<long long>(baseline) + 200000);
  // Room for 8 KB more than the heap will hold once swept.
  alloc_.budget = static_cast<long long>(G(L)->nblocks) + 8192;
  EXPECT_EQ(Protected([](lua_State* LL) { luaH_new(LL, 256, 0); }), 0);
  EXPECT_FALSE(G(L)->sweeping);
  // With nothing left to free, a request beyond the budget is refused.
  EXPECT_EQ(Protected([](lua_State* LL) { luaH_new(LL, 1024, 0); }), LUA_ERRMEM);
  lua_settop(L, 0);
  alloc_.budget = 0;
  EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc_.outstanding);
}

// Strings are swept after the collection too. Interning a string that the
// collection did not reach, before the sweep frees it, keeps it; strings
// made meanwhile stay; the table may grow (and rehash) halfway; the count
// of strings and of bytes is what a complete sweep leaves. When the strings
// that stay fill more than half the buckets, the sweep moves them into
// twice as many, and lookups find each string on either side of it.
TEST_F(CollectorTest, StringsWantedAgainBeforeTheSweepStay) {
  auto text = [](const char* what, int i) { return std::string(what) + std::to_string(i); };
  auto intern = [&](const std::string& s) { return luaS_newlstr(L, s.data(), s.size()); };
  auto strings_in_table = [&] {
    lu_int32 n = 0;
    for (int b = 0; b < G(L)->strt.size; b++) {
      for (GCObject* o = G(L)->strt.hash[b]; o != nullptr; o = o->next) n++;
    }
    return n;
  };
  constexpr int kOld = 3300;  // two thirds of them fill more than half of 4096 buckets
  for (const bool keep_most : {false, true}) {
    SCOPED_TRACE(keep_most ? "two of three kept: the buckets double" : "one of three kept");
    CollectAll();
    const lu_int32 before = G(L)->strt.nuse;
    for (int i = 0; i < kOld; i++) intern(text("old ", i));
    const int buckets = G(L)->strt.size;
    // (The stress build frees the unanchored strings as they are made.)
    if (!kGcStress) {
      ASSERT_EQ(buckets, 4096);
    }
    Table* keep = AnchoredTable(1);
    std::vector<std::pair<std::string, TLuaString*>> kept_strings;
    for (int i = 0; i < kOld; i++) {
      if (keep_most ? i % 3 == 1 : i % 3 != 0) continue;
      kept_strings.emplace_back(text("old ", i), intern(text("old ", i)));
      setsvalue(luaH_setnum(L, keep, static_cast<int>(kept_strings.size())), kept_strings.back().second);
    }
    const auto kept = static_cast<lu_int32>(kept_strings.size());
    luaC_collectgarbage(L);
    ASSERT_EQ(G(L)->sweepstr, 0);
    EXPECT_EQ(G(L)->strt.nuse, before + kept);
    if (!kGcStress) {
      EXPECT_EQ(G(L)->strt.size, keep_most ? 2 * buckets : buckets);
      EXPECT_EQ(G(L)->strt.oldhash != nullptr, keep_most);
    }
    luaC_setthreshold(G(L), static_cast<lu_mem>(-1));  // no further collection
    // The unreached strings i = 1, 4, 7, ... are wanted again, in every bucket.
    std::vector<TLuaString*> again;
    for (int i = 1; i < kOld; i += 3) {
      again.push_back(intern(text("old ", i)));
      setsvalue(luaH_setnum(L, keep, 10000 + i), again.back());
    }
    EXPECT_EQ(G(L)->strt.nuse, before + kept + static_cast<lu_int32>(again.size()));
    for (int k = 0; k < 3; k++) {
      sweep_a_little();
      for (int i = 0; i < 4000; i++) setsvalue(luaH_setnum(L, keep, 5000 + i), intern(text("new ", i)));
      // Halfway, every kept string is found as the same object.
      for (const auto& [t, ts] : kept_strings) EXPECT_EQ(intern(t), ts);
    }
    FinishSweep();
    EXPECT_EQ(G(L)->strt.oldhash, nullptr);
    EXPECT_EQ(G(L)->strt.nuse, strings_in_table());
    EXPECT_EQ(G(L)->strt.nuse, before + kept + static_cast<lu_int32>(again.size()) + 4000);
    for (size_t j = 0; j < again.size(); j++) {
      const std::string want = text("old ", static_cast<int>(3 * j + 1));
      EXPECT_EQ(intern(want), again[j]);
      EXPECT_EQ(std::string(getstr(again[j]), again[j]->len), want);
    }
    for (int i = 0; i < 4000; i++) EXPECT_TRUE(ttisstring(luaH_getnum(keep, 5000 + i)));
    setnilvalue(luaH_setnum(L, hvalue(registry(L)), 1));
    lua_settop(L, 0);
    EXPECT_EQ(static_cast<long long>(G(L)->nblocks), alloc_.outstanding);
  }
}

TEST_F(CollectorTest, WeakEntriesVanishButStringsAndNumbersStay) {
  struct Case {
    const char* mode;
    bool keys_weak;
    bool values_weak;
  };
  const std::vector<Case> cases = {
      {"k", true, false}, {"v", false, true}, {"kv", true, true}, {"x", false, false}};
  int slot = 10;
  for (const auto& c : cases) {
    Table* w = WeakTable(slot++, c.mode);
    Table* anchored = AnchoredTable(slot++);
    TObject key;
    // dead table key -> number
    sethvalue(&key, luaH_new(L, 0, 0));
    setnvalue(luaH_set(L, w, &key), 1);
    // number key -> dead table value
    sethvalue(luaH_setnum(L, w, 2), luaH_new(L, 0, 0));
    // string key -> string value
    setsvalue(luaH_setstr(L, w, luaS_new(L, "skey")), luaS_new(L, "svalue"));
    // live table key -> live table value
    TObject live;
    sethvalue(&live, anchored);
    sethvalue(luaH_set(L, w, &live), anchored);
    CollectAll();
    int count = 0;
    incr_top(L);
    incr_top(L);
    setnilvalue(L->top - 2);
    bool has_dead_key = false, has_dead_value = false;
    while (luaH_next(L, w, L->top - 2)) {
      count++;
      if (ttistable(L->top - 2) && hvalue(L->top - 2) != anchored) has_dead_key = true;
      if (ttisnumber(L->top - 2) && nvalue(L->top - 2) == 2) has_dead_value = true;
    }
    L->top -= 2;
    EXPECT_EQ(has_dead_key, !c.keys_weak) << c.mode;
    EXPECT_EQ(has_dead_value, !c.values_weak) << c.mode;
    EXPECT_EQ(count, 2 + (c.keys_weak ? 0 : 1) + (c.values_weak ? 0 : 1)) << c.mode;
    EXPECT_STREQ(svalue(luaH_getstr(w, luaS_new(L, "skey"))), "svalue") << c.mode;
    EXPECT_EQ(hvalue(luaH_get(w, &live)), anchored) << c.mode;
  }
}

TEST_F(CollectorTest, FinalizersRunOnceInListOrderAndTheBlockIsFreedNextTime) {
  Table* mt = FinalizerMetatable();
  CollectAll();
  lu_mem baseline = G(L)->nblocks;
  for (int id = 1; id <= 3; id++) NewTracked(mt, id);
  CollectAll();
  EXPECT_EQ(g_finalized, (std::vector<int>{3, 2, 1}));  // newest first
  if (!kGcStress) {
    EXPECT_GT(G(L)->nblocks, baseline) << "finalized userdata live until the next collection";
  }
  CollectAll();
  EXPECT_EQ(g_finalized.size(), 3u);
  EXPECT_EQ(G(L)->nblocks, baseline);
}

TEST_F(CollectorTest, ThresholdDiscountsMemoryAwaitingFinalization) {
  if (kGcStress) GTEST_SKIP() << "finalizers collect again in the stress build";
  Table* mt = FinalizerMetatable();
  CollectAll();
  for (int id = 1; id <= 50; id++) NewTracked(mt, id);
  // Run the collection by hand to see the threshold before the finalizers.
  CollectAll();
  lu_mem inuse = G(L)->nblocks;
  lu_mem dead = 50 * sizeudata(sizeof(int));
  EXPECT_EQ(G(L)->GCthreshold, 2 * inuse - dead);
}

TEST_F(CollectorTest, AFinalizerCanResurrectItsObject) {
  Table* mt = FinalizerMetatable();
  // The finalizer of the second one stores its object in the registry.
  Table* mt2 = AnchoredTable(101);
  lua_pushcfunction(L, [](lua_State* LL) -> int {
    g_finalized.push_back(70);
    lua_pushvalue(LL, 1);
    lua_rawseti(LL, LUA_REGISTRYINDEX, 102);
    return 0;
  });
  setobj(luaH_setstr(L, mt2, G(L)->tmname[TM_GC]), L->top - 1);
  lua_pop(L, 1);
  NewTracked(mt, 7);
  Udata* r = NewTracked(mt2, 70);
  CollectAll();
  EXPECT_EQ(g_finalized, (std::vector<int>{70, 7}));
  CollectAll();
  const TObject* back = luaH_getnum(hvalue(registry(L)), 102);
  ASSERT_TRUE(ttisuserdata(back));
  EXPECT_EQ(uvalue(back), r);
  EXPECT_EQ(*static_cast<int*>(udata_area(r)), 70);
  setnilvalue(luaH_setnum(L, hvalue(registry(L)), 102));
  CollectAll();
  EXPECT_EQ(g_finalized.size(), 2u) << "a finalizer runs only once";
}

TEST_F(CollectorTest, WeakValuesLoseObjectsBeingFinalizedWhileWeakKeysKeepThemOneCycle) {
  Table* mt = FinalizerMetatable();
  Table* wv = WeakTable(20, "v");
  Table* wk = WeakTable(21, "k");
  Udata* u = NewTracked(mt, 5);
  setuvalue(luaH_setnum(L, wv, 1), u);
  TObject key;
  setuvalue(&key, u);
  setnvalue(luaH_set(L, wk, &key), 1);
  CollectAll();
  EXPECT_EQ(g_finalized, std::vector<int>{5});
  EXPECT_TRUE(ttisnil(luaH_getnum(wv, 1)));
  if (!kGcStress) {
    EXPECT_TRUE(ttisnumber(luaH_get(wk, &key)));
  }
  CollectAll();
  EXPECT_TRUE(ttisnil(luaH_get(wk, &key)));
}

TEST(CollectorClose, CloseRunsEveryPendingFinalizerEvenWhenOneFails) {
  CountingAllocator alloc;
  ScopedAllocator scope(&alloc);
  lua_State* L = lua_open();
  ASSERT_NE(L, nullptr);
  g_finalized.clear();
  g_fail_id = 2;
  Table* mt = luaH_new(L, 0, 0);
  sethvalue(luaH_setnum(L, hvalue(registry(L)), 1), mt);
  lua_pushcfunction(L, RecordFinalizer);
  setobj(luaH_setstr(L, mt, G(L)->tmname[TM_GC]), L->top - 1);
  lua_pop(L, 1);
  Table* keep = luaH_new(L, 0, 0);
  sethvalue(luaH_setnum(L, hvalue(registry(L)), 2), keep);
  for (int id = 1; id <= 4; id++) {
    Udata* u = luaS_newudata(L, sizeof(int));
    *static_cast<int*>(udata_area(u)) = id;
    u->metatable = mt;
    setuvalue(luaH_setnum(L, keep, id), u);  // all still reachable at close
  }
  lua_close(L);
  std::vector<int> sorted = g_finalized;
  std::sort(sorted.begin(), sorted.end());
  EXPECT_EQ(sorted, (std::vector<int>{1, 2, 3, 4}));
  EXPECT_EQ(alloc.outstanding, 0);
  EXPECT_EQ(alloc.blocks, 0);
  g_fail_id = -1;
}

// ---- coroutines and the collector ------------------------------------------------------------

int CoCreate(lua_State* L) {
  lua_State* co = lua_newthread(L);
  lua_pushvalue(L, 1);
  lua_xmove(L, co, 1);
  return 1;
}

int CoResume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  int nargs = lua_gettop(L) - 1;
  lua_xmove(L, co, nargs);
  int status = lua_resume(co, nargs);
  int n = lua_gettop(co);
  if (status != 0) n = 1;
  lua_pushboolean(L, status == 0);
  lua_xmove(co, L, n);
  return n + 1;
}

int CoYield(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

int Collect(lua_State* L) {
  luaC_collectgarbage(L);
  return 0;
}

class CoroutineCollectorTest : public CollectorTest {
 protected:
  void SetUp() override {
    CollectorTest::SetUp();
    lua_register(L, "cocreate", CoCreate);
    lua_register(L, "coresume", CoResume);
    lua_register(L, "coyield", CoYield);
    lua_register(L, "collect", Collect);
  }
};

TEST_F(CoroutineCollectorTest, UpvaluesOfAnAbandonedCoroutineOutliveIt) {
  ASSERT_EQ(Run(R"(
    local co = cocreate(function()
      local x = 41
      local function bump() x = x + 1 return x end
      coyield(bump)
      return x
    end)
    local ok, bump = coresume(co)
    co = nil
    collect()
    collect()
    local t = {}
    for i = 1, 100 do t[i] = {i} end
    collect()
    return ok, bump(), bump()
  )",
                3),
            0)
      << TopString();
  EXPECT_TRUE(lua_toboolean(L, -3));
  EXPECT_EQ(lua_tonumber(L, -2), 42);
  EXPECT_EQ(lua_tonumber(L, -1), 43);
  lua_pop(L, 3);
}

TEST_F(CoroutineCollectorTest, SuspendedCoroutinesKeepTheirStackValues) {
  ASSERT_EQ(Run(R"(
    local co = cocreate(function(a)
      local keep = {a, "kept"}
      local got = coyield(1)
      collect()
      return keep[1] + got, keep[2]
    end)
    coresume(co, 10)
    collect()
    local junk = {}
    for i = 1, 200 do junk[i] = {i} end
    collect()
    return coresume(co, 5)
  )",
                3),
            0)
      << TopString();
  EXPECT_TRUE(lua_toboolean(L, -3));
  EXPECT_EQ(lua_tonumber(L, -2), 15);
  EXPECT_STREQ(lua_tostring(L, -1), "kept");
  lua_pop(L, 3);
}

std::vector<lua_State*> g_traversed;
Table* g_hook_keeps = nullptr;

void TraverseHook(GCState* st) {
  g_traversed.push_back(luaC_traversedthread(st));
  if (g_hook_keeps != nullptr) {
    TObject o;
    sethvalue(&o, g_hook_keeps);
    luaC_markvalue(st, &o);
  }
}

TEST_F(CollectorTest, TheTraversalHookSeesEachThreadAndCanKeepObjects) {
  lua_State* co = lua_newthread(L);  // stays on the stack: reachable
  g_traversed.clear();
  g_hook_keeps = luaH_new(L, 0, 0);
  setnvalue(luaH_setnum(L, g_hook_keeps, 1), 99);
  G(L)->traversehook = TraverseHook;
  CollectAll();
  CollectAll();
  G(L)->traversehook = nullptr;
  EXPECT_NE(std::find(g_traversed.begin(), g_traversed.end(), L), g_traversed.end());
  EXPECT_NE(std::find(g_traversed.begin(), g_traversed.end(), co), g_traversed.end());
  EXPECT_EQ(nvalue(luaH_getnum(g_hook_keeps, 1)), 99);  // still alive and intact
  g_hook_keeps = nullptr;
  lua_pop(L, 1);
}

}  // namespace
