// The random pool: cycles over its values in an order shuffled by the
// game's generator, checked against a Python model on Python's own MT19937;
// single values, pushed values, clearing and drawing from nothing.
#include "game/framework/data/random_pool.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"
#include "engine/script/lua_wrappers.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"

namespace {

void SeedGame(uint32_t seed) { GetGameRandom().SeedArray(&seed, 1); }

}  // namespace

TEST(ElapsedTimer, ExpiresOnceElapsedReachesTheDuration) {
  cRandomPool pool;
  EXPECT_EQ(pool.GetElapsed(), 0.0f);
  EXPECT_EQ(pool.GetDuration(), 0.0f);
  EXPECT_TRUE(pool.IsExpired());  // a new pool: 0 <= 0
  pool.SetSingle(1.5f);
  EXPECT_FALSE(pool.IsExpired());
  pool.Advance(1.0f);
  EXPECT_FALSE(pool.IsExpired());
  pool.Advance(0.5f);
  EXPECT_TRUE(pool.IsExpired());
  EXPECT_EQ(pool.GetElapsed(), 1.5f);
}

TEST(RandomPool, EveryValueOncePerCycle) {
  SeedGame(7);
  cRandomPool pool;
  pool.SetValues({1.0f, 2.0f, 3.0f});
  std::vector<float> drawn = {pool.GetDuration()};
  for (int i = 1; i < 30; ++i) {
    pool.Advance(5.0f);
    pool.Draw();
    EXPECT_EQ(pool.GetElapsed(), 0.0f);
    drawn.push_back(pool.GetDuration());
  }
  bool shuffled = false;
  for (int cycle = 0; cycle < 10; ++cycle) {
    std::vector<float> part(drawn.begin() + cycle * 3, drawn.begin() + cycle * 3 + 3);
    shuffled |= part != std::vector<float>{1.0f, 2.0f, 3.0f};
    std::sort(part.begin(), part.end());
    EXPECT_EQ(part, (std::vector<float>{1.0f, 2.0f, 3.0f})) << "cycle " << cycle;
  }
  EXPECT_TRUE(shuffled);
}

TEST(RandomPool, SingleValuesPushedValuesAndClearing) {
  cRandomPool pool;
  pool.SetSingle(4.0f);
  EXPECT_EQ(pool.GetDuration(), 4.0f);
  EXPECT_TRUE(pool.GetQueue().empty());
  pool.Draw();  // the queue refills from the single value
  EXPECT_EQ(pool.GetDuration(), 4.0f);

  pool.SetValues({1.0f, 2.0f});
  pool.PushNext(9.0f);
  pool.Draw();
  EXPECT_EQ(pool.GetDuration(), 9.0f);

  pool.Clear();
  EXPECT_TRUE(pool.GetValues().empty());
  EXPECT_TRUE(pool.GetQueue().empty());
}

TEST(RandomPool, DrawWithoutValuesKeepsTheDurationAndLogs) {
  thornmere_test::LogCapture log;
  cRandomPool empty;
  empty.Draw();
  EXPECT_EQ(empty.GetDuration(), 0.0f);
  EXPECT_EQ(empty.GetElapsed(), 0.0f);

  cRandomPool pool;
  pool.SetSingle(3.0f);
  pool.Clear();
  pool.Advance(2.0f);
  pool.Draw();
  EXPECT_EQ(pool.GetDuration(), 3.0f);
  EXPECT_EQ(pool.GetElapsed(), 0.0f);
  EXPECT_EQ(log.CountOf("Random pool: drawn without values"), 2);
}

// The same draws modelled in Python: random.seed(n) seeds like SeedArray of
// the one word n, getrandbits(32) is the next output, and the coin is that
// output times 2.3283063671497593e-10 rounded to float32.
TEST(RandomPool, CyclesMatchAPythonModel) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no python3";
  const char* const script = R"PY(
import collections, random, struct
def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]
cases = [(1, [1, 2, 3]), (2, [0.5, 0.5, 7, 8, 9, 10]), (99, [5]), (123456, [1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11]),
         (0, [2.5, 1.25])]
for seed, values in cases:
    random.seed(seed)
    queue = collections.deque()
    drawn = []
    for _ in range(40):
        if not queue:
            for v in values:
                if f32(random.getrandbits(32) * 2.3283063671497593e-10) > 0.5:
                    queue.append(v)
                else:
                    queue.appendleft(v)
        drawn.append(queue.popleft())
    print(seed, ' '.join(repr(float(v)) for v in values), '|', ' '.join(repr(float(v)) for v in drawn))
)PY";
  const auto out = thornmere_test::RunPython(script);
  ASSERT_TRUE(out.has_value()) << "the pool model failed";
  std::istringstream lines(*out);
  std::string line;
  int cases = 0;
  while (std::getline(lines, line)) {
    std::istringstream in(line);
    uint32_t seed;
    in >> seed;
    std::vector<float> values;
    std::string word;
    while (in >> word && word != "|") values.push_back(std::stof(word));
    std::vector<float> expected;
    while (in >> word) expected.push_back(std::stof(word));
    ASSERT_EQ(expected.size(), 40u);

    SeedGame(seed);
    cRandomPool pool;
    pool.SetValues(values);
    std::vector<float> drawn = {pool.GetDuration()};
    while (drawn.size() < expected.size()) {
      pool.Draw();
      drawn.push_back(pool.GetDuration());
    }
    EXPECT_EQ(drawn, expected) << "seed " << seed;
    ++cases;
  }
  EXPECT_EQ(cases, 5);
}

namespace {

// A bare script state holding the global table "t" from a chunk.
class ScriptTable {
 public:
  explicit ScriptTable(const std::string& chunk) : L(lua_open()) {
    luaopen_base(L);
    lua_settop(L, 0);
    ok = luaL_loadbuffer(L, chunk.data(), chunk.size(), "pool") == 0 && lua_pcall(L, 0, 0, 0) == 0;
    lua_settop(L, 0);
    lua_pushstring(L, "t");
    lua_rawget(L, LUA_GLOBALSINDEX);
    table = std::make_unique<TLuaTable>(L);
  }
  ~ScriptTable() {
    table.reset();
    lua_close(L);
  }
  lua_State* L;
  bool ok = false;
  std::unique_ptr<TLuaTable> table;
};

}  // namespace

TEST(RandomPool, FillReadsALiveScriptTable) {
  thornmere_test::LogCapture log;
  ScriptTable script(
      "t = { list = {3, 1, 2}, single = 4.5, text = '2.5', mixed = {'7', 'x', true, {}, 2}, empty = {} }");
  ASSERT_TRUE(script.ok);
  struct Case {
    const char* field;
    std::vector<float> values;
  } cases[] = {
      {"list", {3, 1, 2}},         // traversal order
      {"single", {4.5f}},          // a single number
      {"text", {2.5f}},            // a numeric string reads as its number
      {"missing", {0.0f}},         // no field: one value 0
      {"mixed", {7, 0, 0, 0, 2}},  // values that are not numbers read 0
      {"empty", {}},               // an empty list: nothing to draw
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    cRandomPool pool;
    pool.SetSingle(9.0f);
    pool.Advance(1.0f);
    pool.Fill(*script.table, c.field);
    EXPECT_EQ(pool.GetValues(), c.values);
    EXPECT_EQ(pool.GetElapsed(), 0.0f);
    if (c.values.empty()) {
      EXPECT_EQ(pool.GetDuration(), 9.0f);  // kept, and logged
    } else {
      EXPECT_NE(std::find(c.values.begin(), c.values.end(), pool.GetDuration()), c.values.end());
      EXPECT_EQ(pool.GetQueue().size(), c.values.size() - 1);
    }
  }
  EXPECT_EQ(log.CountOf("Random pool: drawn without values"), 1);
  // Every value of a filled list comes once per cycle.
  cRandomPool pool;
  pool.Fill(*script.table, "list");
  std::vector<float> cycle = {pool.GetDuration()};
  pool.Draw();
  cycle.push_back(pool.GetDuration());
  pool.Draw();
  cycle.push_back(pool.GetDuration());
  std::sort(cycle.begin(), cycle.end());
  EXPECT_EQ(cycle, (std::vector<float>{1, 2, 3}));
}
