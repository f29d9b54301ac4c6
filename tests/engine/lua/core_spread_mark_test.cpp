// The mark of a large heap spread over the program's allocations: scripts
// that change what a step has already traversed keep everything they can
// reach, every step's count stays exact, and explicit collections and gcinfo
// see what a mark in one go gives.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/lua/gc.h"
#include "engine/lua/lauxlib.h"
#include "engine/lua/lualib.h"
#include "tests/engine/lua/core_support.h"

namespace {

#if defined(THORNMERE_GC_STRESS) && THORNMERE_GC_STRESS
// Every allocation point collects: a smaller run.
constexpr int kRecords = 40;
constexpr int kRounds = 3;
constexpr double kChurnSum = 107764;  // printed by lua5.1 for the same script
#else
constexpr int kRecords = 400;
constexpr int kRounds = 60;
constexpr double kChurnSum = 31934787;  // printed by lua5.1 for the same script
#endif

// Records kept for the whole run are changed in every way a script can
// change what the collector has already traversed (new values and keys in
// old tables, metatables, upvalues, a weak cache, a coroutine's locals,
// inserts at the front, sorting), while garbage keeps collections coming.
// The script checks what it reached and returns a sum of it.
const char kChurn[] = R"lua(-- Records kept for the whole run and changed in every way a script can
-- change what a collector has already looked at, while short-lived garbage
-- keeps collections coming.
local probe = probe or function() end
local ROUNDS = ROUNDS or 60
local N = N or 400
local records, cache, counters, keep = {}, setmetatable({}, {__mode = "v"}), {}, {}
local metas = {{kind = "a"}, {kind = "b"}, {kind = "c"}}
local function make_holder()
  local held
  return function(x) held = x end, function() return held end
end
local set_held, get_held = make_holder()
local function counter(start)
  local v = start
  return function(d) v = v + d return v end
end
for i = 1, N do
  local r = {id = i, name = "rec" .. i, list = {i, 0}}
  records[i] = r
  cache[i] = r.list
  counters[i] = counter(i)
end
-- A coroutine whose locals hold fresh tables across its yields.
local worker = coroutine.wrap(function(seed)
  local mine = {seed, "w" .. seed}
  while true do
    local got = coroutine.yield(mine[1] + string.len(mine[2]))
    if mine[2] ~= "w" .. mine[1] then error("worker lost its table") end
    mine = {got, "w" .. got}
  end
end)
worker(1)
local queue = {}
local step = 0
for round = 1, ROUNDS do
  for k = 1, N do
    step = step + 1
    local r = records[k]
    -- What the last round stored must still be there.
    if r.list[1] ~= k or cache[k] ~= r.list then error("record " .. k .. " damaged") end
    local held = get_held()
    if held and held[2] ~= tostring(held[1]) then error("upvalue damaged") end
    local fresh = {k, step}
    r.list = fresh
    cache[k] = fresh
    r.name = "rec" .. k .. "_" .. step
    if math.mod(step, 7) == 0 then setmetatable(r, metas[math.mod(step, 3) + 1]) end
    if math.mod(step, 5) == 0 then r["key" .. math.mod(step, 11)] = {step} end
    table.insert(queue, 1, {step, "q" .. step})
    if table.getn(queue) > 50 then table.remove(queue) end
    counters[k](1)
    set_held({step, tostring(step)})
    if math.mod(step, 3) == 0 then worker(step) end
    -- garbage
    local g = {step, {step}, "g" .. step}
    g = nil
    probe()
  end
  local sorted = {}
  for j = 1, 30 do sorted[j] = {v = math.mod(j * 7919 + round, 101), s = "s" .. j} end
  table.sort(sorted, function(a, b) if a.v ~= b.v then return a.v < b.v end return a.s < b.s end)
  keep[round] = sorted
  probe()
end
-- Everything reached must be intact.
local sum = 0
for i = 1, N do
  local r = records[i]
  if r.id ~= i or r.list[1] ~= i or cache[i] ~= r.list then error("record " .. i .. " damaged") end
  if string.sub(r.name, 1, string.len("rec" .. i .. "_")) ~= "rec" .. i .. "_" then error("name " .. i) end
  sum = sum + r.list[2] + counters[i](0) + string.len(r.name)
  local m = getmetatable(r)
  if m and m.kind then sum = sum + string.byte(m.kind) end
  for j = 0, 10 do
    local t = r["key" .. j]
    if t then sum = sum + t[1] end
  end
end
for j = 1, table.getn(queue) do
  local q = queue[j]
  if q[2] ~= "q" .. q[1] then error("queue damaged") end
  sum = sum + q[1]
end
for round = 1, ROUNDS do
  local s = keep[round]
  for j = 1, 30 do
    sum = sum + s[j].v * j
    if j > 1 and s[j - 1].v > s[j].v then error("unsorted") end
  end
end
local h = get_held()
if h[2] ~= tostring(h[1]) then error("upvalue damaged") end
sum = sum + h[1] + worker(7)
return sum
)lua";

struct SpreadProbe {
  bool was_marking = false;
  int marks_seen = 0;  // marks that ended between two probes
  int steps_while_marking = 0;
  int miscounted = 0;  // sweeps that freed other bytes than counted
};
SpreadProbe g_probe;

// Called by the script after each change: notes marks in progress and,
// once one has ended, sweeps what it left and checks that the count does
// not move (the mark took off what the sweep frees).
int ProbeSpreadMark(lua_State* L) {
  global_State* g = G(L);
  if (g->marking) {
    g_probe.steps_while_marking++;
  } else if (g_probe.was_marking) {
    g_probe.marks_seen++;
    const lu_mem counted = g->nblocks;
    luaC_finishsweep(L);
    if (g->nblocks != counted) g_probe.miscounted++;
  }
  g_probe.was_marking = g->marking;
  return 0;
}

class SpreadMarkTest : public core_test::StateTest {
 protected:
  void SetUp() override {
    StateTest::SetUp();
    luaopen_base(L);
    luaopen_table(L);
    luaopen_string(L);
    luaopen_math(L);
    lua_settop(L, 0);
    // Every automatic collection marks a step at a time, in small steps.
    G(L)->spreadfrom = 0;
    G(L)->markstep = 8192;
    G(L)->tablepiece = 16;  // tables of more entries are traversed in pieces
    g_probe = SpreadProbe{};
  }

  void SetNumber(const char* name, double value) {
    lua_pushstring(L, name);
    lua_pushnumber(L, value);
    lua_settable(L, LUA_GLOBALSINDEX);
  }

  // Runs a chunk, leaving its results; false (and the message) on an error.
  ::testing::AssertionResult Run(const char* code, int results = 0) {
    if (luaL_loadbuffer(L, code, std::strlen(code), "=test") != 0 || lua_pcall(L, 0, results, 0) != 0)
      return ::testing::AssertionFailure() << lua_tostring(L, -1);
    return ::testing::AssertionSuccess();
  }

  // Allocates until an automatic collection has started a mark.
  void StartAMark() {
    for (int i = 0; i < 100000 && !G(L)->marking; i++) {
      lua_newtable(L);
      lua_pop(L, 1);
    }
    ASSERT_TRUE(G(L)->marking);
  }
};

TEST_F(SpreadMarkTest, ScriptsChangingWhatAStepTraversedKeepAllTheyReach) {
  lua_register(L, "probe", ProbeSpreadMark);
  SetNumber("N", kRecords);
  SetNumber("ROUNDS", kRounds);
  ASSERT_EQ(luaL_loadbuffer(L, kChurn, sizeof(kChurn) - 1, "=churn"), 0) << lua_tostring(L, -1);
  ASSERT_EQ(lua_pcall(L, 0, 1, 0), 0) << lua_tostring(L, -1);
  EXPECT_EQ(lua_tonumber(L, -1), kChurnSum);
  EXPECT_GT(g_probe.steps_while_marking, 0);
  EXPECT_GT(g_probe.marks_seen, 2);
  EXPECT_EQ(g_probe.miscounted, 0);
}

TEST_F(SpreadMarkTest, ExplicitCollectionsAndGcinfoCountAsAMarkInOneGo) {
  // A heap with garbage that a spread mark reaches before it is dropped.
  ASSERT_TRUE(
      Run("keep = {}\n"
          "for i = 1, 2000 do keep[i] = {i, 'k' .. i} end\n"
          "doomed = {}\n"
          "for i = 1, 2000 do doomed[i] = {i} end\n"));
  StartAMark();
  // Let steps reach the doomed tables, then drop them.
  for (int i = 0; i < 20 && G(L)->marking; i++) luaC_step(L);
  lua_pushstring(L, "doomed");
  lua_pushnil(L);
  lua_settable(L, LUA_GLOBALSINDEX);
  if (!G(L)->marking) StartAMark();
  lua_setgcthreshold(L, 0);
  EXPECT_FALSE(G(L)->marking);
  const int after_first = lua_getgccount(L);
  lua_setgcthreshold(L, 0);  // nothing left to free
  EXPECT_EQ(lua_getgccount(L), after_first);

  // gcinfo in the middle of a mark: the count and threshold a collection
  // leaves (the threshold twice the count), never a count above it.
  StartAMark();
  ASSERT_TRUE(Run("local count, limit = gcinfo() return count, limit", 2));
  EXPECT_FALSE(G(L)->marking);
  const double count = lua_tonumber(L, -2);
  const double limit = lua_tonumber(L, -1);
  EXPECT_LT(count, limit);
  EXPECT_NEAR(limit, 2 * count, 2);
}

}  // namespace
