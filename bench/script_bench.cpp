// Costs of the script layer, each as a ratio against the plainest way of
// doing the same thing measured in the same run:
//  - a bound member call from a script loop against a raw lua_CFunction;
//  - a message created, posted and delivered to the script queue, against a
//    raw call;
//  - native code calling a script function through TLuaFunction::Call (as
//    every message, animation step and button command does) against a bare
//    lua_pcall of the same function.
#include <benchmark/benchmark.h>

#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "engine/lua/lauxlib.h"
#include "engine/script/binding.h"
#include "engine/script/script.h"
#include "engine/ui/window_script.h"

namespace {

constexpr int kCalls = 20000;

// Processor time of the process (one thread here): steadier than wall time on
// a shared machine.
struct Clock {
  using time_point = std::clock_t;
  static time_point now() { return std::clock(); }
};

double Seconds(Clock::time_point start) { return static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC; }

int RawAdd(lua_State* L) {
  lua_pushnumber(L, lua_tonumber(L, 1) + static_cast<double>(lua_strlen(L, 2)));
  return 1;
}

struct Target {
  int Add(int a, TString s) { return a + static_cast<int>(s.Length()); }
};

struct Poster : IScriptMessagePoster {
  std::vector<TMessage*> queue;
  void PostMessage(TMessage* m) override { queue.push_back(m); }
  TWindow* GetTopModalParent() override { return nullptr; }
};

double RunChunk(TScript& script, const std::string& code) {
  auto start = Clock::now();
  script.DoLuaString(TString(code.c_str()));
  return Seconds(start);
}

void BM_BoundMemberVsRawFunction(benchmark::State& state) {
  TScript script;
  lua_State* L = script.GetState();
  Target target;
  TLuaBindingScope scope(L);
  scope.Bind("Bound", &target, &Target::Add);
  lua_register(L, "Raw", RawAdd);
  const std::string loop =
      "local s = 0 for i = 1, " + std::to_string(kCalls) + " do s = s + %s(i, 'abc') end";
  auto make = [&](const char* name) {
    std::string code = loop;
    code.replace(code.find("%s"), 2, name);
    return code;
  };
  const std::string raw = make("Raw"), bound = make("Bound");
  double rawTime = 0, boundTime = 0;
  for (auto _ : state) {
    rawTime += RunChunk(script, raw);
    boundTime += RunChunk(script, bound);
  }
  const double calls = static_cast<double>(state.iterations()) * kCalls;
  state.counters["raw_ns_per_call"] = rawTime / calls * 1e9;
  state.counters["bound_ns_per_call"] = boundTime / calls * 1e9;
  state.counters["bound_over_raw"] = rawTime > 0 ? boundTime / rawTime : 0;
}
BENCHMARK(BM_BoundMemberVsRawFunction)->Unit(benchmark::kMillisecond);

void BM_MessagePostAndDeliverVsRawCall(benchmark::State& state) {
  Poster poster;
  TWindowScript script;
  script.SetMessagePoster(&poster);
  lua_State* L = script.GetState();
  lua_register(L, "Raw", RawAdd);
  const std::string n = std::to_string(kCalls);
  const std::string post = "for i = 1, " + n + " do PostMessage(CreateNamedMessage(1000, 'tick')) end";
  const std::string raw = "local s = 0 for i = 1, " + n + " do s = s + Raw(i, 'tick') end";
  double rawTime = 0, messageTime = 0;
  for (auto _ : state) {
    script.DoLuaString("gMessageQueue = {} gCommandQueue = {}");
    rawTime += RunChunk(script, raw);
    auto start = Clock::now();
    script.DoLuaString(TString(post.c_str()));
    for (TMessage* m : poster.queue) script.DeliverToScript(m, nullptr);
    messageTime += Seconds(start);
    poster.queue.clear();
  }
  const double calls = static_cast<double>(state.iterations()) * kCalls;
  state.counters["raw_ns_per_call"] = rawTime / calls * 1e9;
  state.counters["message_ns"] = messageTime / calls * 1e9;
  state.counters["message_over_raw_call"] = rawTime > 0 ? messageTime / rawTime : 0;
}
BENCHMARK(BM_MessagePostAndDeliverVsRawCall)->Unit(benchmark::kMillisecond);

void BM_NativeCallsScriptFunction(benchmark::State& state) {
  TScript script;
  lua_State* L = script.GetState();
  script.DoLuaString("count = 0 function Step() count = count + 1 end");
  lua_pushliteral(L, "Step");
  lua_rawget(L, LUA_GLOBALSINDEX);
  TLuaFunction step(L);
  double rawTime = 0, wrappedTime = 0;
  for (auto _ : state) {
    auto start = Clock::now();
    for (int i = 0; i < kCalls; ++i) {
      lua_pushliteral(L, "Step");
      lua_rawget(L, LUA_GLOBALSINDEX);
      lua_pcall(L, 0, 0, 0);
    }
    rawTime += Seconds(start);
    start = Clock::now();
    for (int i = 0; i < kCalls; ++i) step.Call();
    wrappedTime += Seconds(start);
  }
  const double calls = static_cast<double>(state.iterations()) * kCalls;
  state.counters["pcall_ns"] = rawTime / calls * 1e9;
  state.counters["wrapper_call_ns"] = wrappedTime / calls * 1e9;
  state.counters["wrapper_over_pcall"] = rawTime > 0 ? wrappedTime / rawTime : 0;
}
BENCHMARK(BM_NativeCallsScriptFunction)->Unit(benchmark::kMillisecond);

}  // namespace
