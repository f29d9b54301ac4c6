// Costs of the script runtime that the frame-rate programs in bench/lua do
// not show: opening states (every animated sprite owns one), compiling and
// loading chunks (every script file is compiled on load) and the longest
// stall the collector causes on a large heap.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
#include <vector>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"

namespace {

lua_State* open_with_libraries() {
  lua_State* L = lua_open();
  luaopen_base(L);
  luaopen_table(L);
  luaopen_math(L);
  luaopen_string(L);
  lua_settop(L, 0);
  return L;
}

// Opening 1,000 states with the four libraries; closing them is outside the
// timed part.
void BM_OpenStatesWithLibraries(benchmark::State& state) {
  constexpr int kStates = 1000;
  std::vector<lua_State*> states(kStates);
  int kilobytes = 0;
  for (auto _ : state) {
    for (int i = 0; i < kStates; i++) states[i] = open_with_libraries();
    state.PauseTiming();
    kilobytes = lua_getgccount(states[0]);
    for (lua_State* L : states) lua_close(L);
    state.ResumeTiming();
  }
  // Milliseconds per iteration are microseconds per state.
  state.counters["states_per_s"] = benchmark::Counter(kStates, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["kb_per_state"] = kilobytes;
}
BENCHMARK(BM_OpenStatesWithLibraries)->Unit(benchmark::kMillisecond);

// A state's whole life for a sprite: open, run a small script, close.
void BM_SpriteStateLifetime(benchmark::State& state) {
  static const char kScript[] =
      "local frame, t = 0, 0\n"
      "function step(dt) t = t + dt; if t > 0.1 then t = 0; frame = frame + 1 end return frame end\n"
      "for i = 1, 10 do step(0.05) end\n";
  for (auto _ : state) {
    lua_State* L = open_with_libraries();
    if (luaL_loadbuffer(L, kScript, sizeof(kScript) - 1, "=sprite") != 0 || lua_pcall(L, 0, 0, 0) != 0)
      state.SkipWithError("sprite script failed");
    lua_close(L);
  }
}
BENCHMARK(BM_SpriteStateLifetime)->Unit(benchmark::kMicrosecond);

// A mid-size script in the style of the game's own: a class table with
// methods, constructors, loops over arrays, string building, closures.
std::string mid_size_script() {
  std::string s;
  s += "local Garden = {}\nGarden.__index = Garden\n";
  s += "local function clamp(v, lo, hi) if v < lo then return lo elseif v > hi then return hi end return v "
       "end\n";
  for (int i = 0; i < 40; i++) {
    char buf[1024];
    std::snprintf(
        buf, sizeof(buf),
        "function Garden:plant%d(x, y, kind)\n"
        "  local bed = self.beds[%d] or {}\n"
        "  self.beds[%d] = bed\n"
        "  local sprite = {name = \"plant%d_\" .. kind, x = clamp(x, 0, 640), y = clamp(y, 0, 480),\n"
        "                  frames = {1, 2, 3, 4, 5, 6}, speed = %d.5, alpha = 255}\n"
        "  for i = 1, table.getn(sprite.frames) do\n"
        "    if sprite.frames[i] == %d then sprite.alpha = sprite.alpha - 10 end\n"
        "  end\n"
        "  local grow = function(dt) sprite.speed = sprite.speed + dt * %d; return sprite.speed end\n"
        "  table.insert(bed, sprite)\n"
        "  while sprite.alpha > 128 and not self.paused do sprite.alpha = sprite.alpha - %d end\n"
        "  return grow, string.format(\"%%s at %%d,%%d\", sprite.name, sprite.x, sprite.y)\n"
        "end\n",
        i, i % 7 + 1, i % 7 + 1, i, i, i % 6 + 1, i + 1, i % 5 + 3);
    s += buf;
  }
  s += "return Garden\n";
  return s;
}

int write_to_string(lua_State*, const void* p, size_t size, void* data) {
  static_cast<std::string*>(data)->append(static_cast<const char*>(p), size);
  return 0;
}

void BM_CompileMidSizeScript(benchmark::State& state) {
  const std::string source = mid_size_script();
  lua_State* L = open_with_libraries();
  for (auto _ : state) {
    if (luaL_loadbuffer(L, source.data(), source.size(), "=garden") != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_settop(L, 0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(source.size()));
  lua_close(L);
}
BENCHMARK(BM_CompileMidSizeScript)->Unit(benchmark::kMicrosecond);

void BM_LoadPrecompiledMidSizeScript(benchmark::State& state) {
  const std::string source = mid_size_script();
  lua_State* L = open_with_libraries();
  std::string chunk;
  if (luaL_loadbuffer(L, source.data(), source.size(), "=garden") != 0 ||
      lua_dump(L, write_to_string, &chunk) == 0) {
    state.SkipWithError("cannot precompile the script");
    lua_close(L);
    return;
  }
  lua_settop(L, 0);
  for (auto _ : state) {
    if (luaL_loadbuffer(L, chunk.data(), chunk.size(), "=garden") != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    lua_settop(L, 0);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(chunk.size()));
  lua_close(L);
}
BENCHMARK(BM_LoadPrecompiledMidSizeScript)->Unit(benchmark::kMicrosecond);

// The longest stall a script sees while the collector works, on heaps of
// 2, 10 and 50 MB of what game scripts keep: objects with a name, a
// position, frames and flags, and a closure over each. The script keeps the
// heap alive, then churns short-lived tables, strings and closures and
// calls tick() after each small piece of work; tick() records the longest
// gap between two calls, which is the longest pause (a collection, or a
// step of a spread sweep, plus 64 turns of the loop). The time of an
// explicit collection with everything live is reported as well.
// Times are the thread's own CPU time: on a busy machine the gaps would
// otherwise include the times the thread waited for a processor.
double thread_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}
double g_last_tick = 0;
double g_longest_gap = 0;

int tick(lua_State*) {
  const double now = thread_ms();
  g_longest_gap = std::max(g_longest_gap, now - g_last_tick);
  g_last_tick = now;
  return 0;
}

void BM_CollectionPause(benchmark::State& state) {
  const int heap_mb = static_cast<int>(state.range(0));
  static const char kBuild[] =
      "local target = heap_kb\n"
      "live = {}\n"
      "local n = 0\n"
      "while gcinfo() < target do\n"
      "  n = n + 1\n"
      "  local obj = {name = 'sprite' .. n, x = n, y = -n, frames = {n, n + 1, n + 2},\n"
      "               flags = {hidden = false, layer = n}}\n"
      "  obj.update = function(dt) obj.x = obj.x + dt return obj.x end\n"
      "  live[n] = obj\n"
      "end\n";
  static const char kChurn[] =
      "local turns = churn_turns\n"
      "local sink, c, k = nil, 0, 0\n"
      "for i = 1, turns do\n"
      "  sink = {i, {x = i}}\n"
      "  k = k + 1\n"
      "  if k == 3 then k = 0; sink = 'event ' .. i end\n"
      "  if k == 2 then sink = function() return i end end\n"
      "  c = c + 1\n"
      "  if c == 64 then c = 0; tick() end\n"
      "end\n";
  lua_State* L = open_with_libraries();
  lua_register(L, "tick", tick);
  if (luaL_loadbuffer(L, kBuild, sizeof(kBuild) - 1, "=build") != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  lua_pushstring(L, "heap_kb");
  lua_pushnumber(L, heap_mb * 1024);
  lua_settable(L, LUA_GLOBALSINDEX);
  if (lua_pcall(L, 0, 0, 0) != 0) {
    state.SkipWithError(lua_tostring(L, -1));
    lua_close(L);
    return;
  }
  const int heap_kb = lua_getgccount(L);
  // Enough garbage for several collections on every heap size.
  const int turns = std::max(400000, heap_mb * 40000);
  lua_pushstring(L, "churn_turns");
  lua_pushnumber(L, turns);
  lua_settable(L, LUA_GLOBALSINDEX);
  double longest = 0;
  double full = 0;
  for (auto _ : state) {
    g_longest_gap = 0;
    g_last_tick = thread_ms();
    if (luaL_loadbuffer(L, kChurn, sizeof(kChurn) - 1, "=churn") != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    if (lua_pcall(L, 0, 0, 0) != 0) {
      state.SkipWithError(lua_tostring(L, -1));
      break;
    }
    longest = std::max(longest, g_longest_gap);
    const double start = thread_ms();
    lua_setgcthreshold(L, 0);  // one explicit full collection
    full = thread_ms() - start;
  }
  state.counters["heap_mb"] = heap_kb / 1024.0;
  state.counters["longest_pause_ms"] = longest;
  state.counters["full_collection_ms"] = full;
  lua_close(L);
}
BENCHMARK(BM_CollectionPause)->Arg(2)->Arg(10)->Arg(50)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
