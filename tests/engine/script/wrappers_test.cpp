// Handles on script values: typed table reads, traversal, calls, the
// release list, and wrappers that outlive their coroutine or state.
#include "engine/script/lua_wrappers.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/script/binding.h"
#include "engine/script/state_record.h"
#include "tests/engine/script/script_support.h"
#include "tests/support/log_capture.h"

using script_test::BareState;
using script_test::Global;
using script_test::RunLua;

namespace {

// Wraps the global table `name`.
std::unique_ptr<TLuaTable> WrapGlobal(lua_State* L, const char* name) {
  // The TLuaTable constructor takes the value from the top of the stack and pops it, so the
  // caller's stack ends at its old height. A raw read is used, so no metamethod of the globals can
  // run or fail.
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  return std::make_unique<TLuaTable>(L);
}

class Wrappers : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  BareState state;
};

// The default stands for an absent value, not for one of the wrong type: a string that is no
// number reads as 0 and a table as an empty string. Bools follow Lua's truth, where 0 is true.
// Table and function reads have no default and give null on a mismatch.
TEST_F(Wrappers, TypedReadsTakeTheDefaultOnlyForNil) {
  ASSERT_EQ(RunLua(state.L,
                   "t = {s = 'abc', n = 12.5, ns = '7', f = false, z = 0, tab = {1}, fn = print,"
                   "     [1] = 'one', [2] = 2, [3] = {0.5, 0.25}, [4] = {1}}"),
            "");
  auto t = WrapGlobal(state.L, "t");
  const int top = lua_gettop(state.L);
  EXPECT_STREQ(t->GetString("s", "d").CStr(), "abc");
  EXPECT_STREQ(t->GetString("n", "d").CStr(), "12.5");
  EXPECT_STREQ(t->GetString("tab", "d").CStr(), "");  // no text form: empty, not the default
  EXPECT_STREQ(t->GetString("absent", "d").CStr(), "d");
  EXPECT_EQ(t->GetNumber("s", 9), 0);  // "abc" is not a number: 0, not the default
  EXPECT_EQ(t->GetNumber("ns", 9), 7);
  EXPECT_EQ(t->GetNumber("absent", 9), 9);
  EXPECT_FALSE(t->GetBool("f", true));
  EXPECT_TRUE(t->GetBool("z", false));
  EXPECT_TRUE(t->GetBool("absent", true));
  EXPECT_STREQ(t->GetStringAt(1, "d").CStr(), "one");
  EXPECT_EQ(t->GetNumberAt(2, 0), 2);
  EXPECT_EQ(t->GetNumberAt(9, -1), -1);
  EXPECT_NE(t->GetTable("tab"), nullptr);
  EXPECT_EQ(t->GetTable("s"), nullptr);
  EXPECT_NE(t->GetFunction("fn"), nullptr);
  EXPECT_EQ(t->GetFunction("tab"), nullptr);
  EXPECT_EQ(t->GetTableAt(1), nullptr);
  // Components missing from the table keep the default's values one by one: {0.5, 0.25} replaces
  // the first two and leaves 7 and 6. Element 1 is a string, so there the default comes back
  // whole.
  EXPECT_EQ(t->GetColorAt(3, TColor(9, 8, 7, 6)), TColor(0.5f, 0.25f, 7, 6));
  EXPECT_EQ(t->GetColorAt(4, TColor(9, 8, 7, 6)), TColor(1, 8, 7, 6));
  EXPECT_EQ(t->GetColorAt(1, TColor(9, 8, 7, 6)), TColor(9, 8, 7, 6));
  EXPECT_EQ(lua_gettop(state.L), top);
  EXPECT_TRUE(t->PushField("s"));
  EXPECT_FALSE(t->PushField("absent"));
  EXPECT_TRUE(t->PushElement(1));
  EXPECT_FALSE(t->PushElement(7));
  // Of the four pushes the two that found a value left it on the stack; the two that returned
  // false left nothing, so a caller must pop after true alone.
  EXPECT_EQ(lua_gettop(state.L), top + 2);
}

// The __index function raises an error for each absent key. The reads must catch it themselves,
// log its text and then go on as if the value were nil.
TEST_F(Wrappers, FailingIndexMetamethodGivesTheDefaultAndALogLine) {
  ASSERT_EQ(RunLua(state.L, "t = setmetatable({}, {__index = function(t, k) error('no field ' .. k) end})"),
            "");
  auto t = WrapGlobal(state.L, "t");
  // No script is running: a raw read error here would end the process.
  EXPECT_EQ(t->GetNumber("speed", 3), 3);
  EXPECT_STREQ(t->GetString("name", "x").CStr(), "x");
  EXPECT_TRUE(Contains("no field speed"));
  EXPECT_EQ(lua_gettop(state.L), 0);
}

TEST_F(Wrappers, NextVisitsEveryPairAndSurvivesARemovedKey) {
  ASSERT_EQ(RunLua(state.L, "t = {a = 1, b = 2, c = 3}"), "");
  auto t = WrapGlobal(state.L, "t");
  // A null key starts the traversal. Each Next replaces it by the key it moved to, and at the end
  // sets it back to null, so the same variable can start another round.
  std::unique_ptr<TLuaObjectWrapper> key;
  std::string seen;
  int sum = 0;
  while (auto value = t->Next(key)) {
    seen += key->ToString().CStr();
    sum += value->ToString().ToInt();
  }
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(sum, 6);
  EXPECT_EQ(seen.size(), 3u);
  // Remove the key a traversal stands on and collect: lua_next then fails;
  // that must be a logged end, not a panic.
  key.reset();
  auto value = t->Next(key);
  ASSERT_NE(value, nullptr);
  std::string k = key->ToString().CStr();
  // Clears the entry under the current key, then adds and clears another so the table may be
  // rearranged, and collects. The old key may then be unknown to lua_next.
  ASSERT_EQ(RunLua(state.L, "t." + k + " = nil; t.zz = {}; t.zz = nil; collectgarbage()"), "");
  // The limit of 10 is far above what the table holds, so a traversal that restarted by mistake
  // ends here and fails the check on key instead of looping forever.
  int steps = 0;
  while (t->Next(key) && steps < 10) ++steps;
  EXPECT_EQ(key, nullptr);
  EXPECT_EQ(lua_gettop(state.L), 0);
}

// The function returns two values, so a Call that left them on the stack would have grown it by
// 200 after a hundred calls. A failing function and a wrapped number both give false, without an
// error reaching the caller.
TEST_F(Wrappers, FunctionCallLeavesTheStackBalancedAndReportsErrors) {
  ASSERT_EQ(
      RunLua(state.L,
             "count = 0; function ok() count = count + 1 return 1, 2 end; function bad() error('boom') end"),
      "");
  lua_pushstring(state.L, "ok");
  lua_rawget(state.L, LUA_GLOBALSINDEX);
  TLuaFunction ok(state.L);
  lua_pushstring(state.L, "bad");
  lua_rawget(state.L, LUA_GLOBALSINDEX);
  TLuaFunction bad(state.L);
  lua_pushnumber(state.L, 5);
  TLuaFunction notAFunction(state.L);
  for (int i = 0; i < 100; ++i) EXPECT_TRUE(ok.Call());
  EXPECT_FALSE(bad.Call());
  EXPECT_FALSE(notAFunction.Call());
  EXPECT_EQ(lua_gettop(state.L), 0);
  EXPECT_EQ(Global(state.L, "count"), "100");
  EXPECT_TRUE(Contains("Lua error: "));
  EXPECT_TRUE(Contains("boom"));
}

// The weak table is the witness: its entry does not keep the value alive and is cleared by a
// collection once nothing else holds it. After holder is set to nil the wrapper alone holds the
// table, so the entry survives one collection and goes with the next, after reset.
TEST_F(Wrappers, ValueStaysReachableExactlyAsLongAsTheWrapper) {
  ASSERT_EQ(RunLua(state.L, "weak = setmetatable({}, {__mode = 'v'}); weak[1] = {}"), "");
  ASSERT_EQ(RunLua(state.L, "holder = weak[1]"), "");
  lua_pushstring(state.L, "holder");
  lua_rawget(state.L, LUA_GLOBALSINDEX);
  auto wrapper = std::make_unique<TLuaObjectWrapper>(state.L);
  ASSERT_EQ(RunLua(state.L, "holder = nil; collectgarbage()"), "");
  EXPECT_EQ(RunLua(state.L, "alive = weak[1] ~= nil"), "");
  EXPECT_EQ(Global(state.L, "alive"), "true");
  wrapper.reset();
  ASSERT_EQ(RunLua(state.L, "collectgarbage(); alive = weak[1] ~= nil"), "");
  EXPECT_EQ(Global(state.L, "alive"), "false");
}

// The wrapper is built from the coroutine's state, which may be collected while the wrapper lives.
// It therefore has to work through the main state later on: Push puts the value on state.L, not on
// the coroutine's stack.
TEST_F(Wrappers, WrapperMadeOnACoroutineOutlivesIt) {
  lua_State* co = lua_newthread(state.L);
  lua_pushstring(co, "kept");
  auto wrapper = std::make_unique<TLuaObjectWrapper>(co);
  lua_pop(state.L, 1);  // drop the thread: nothing holds the coroutine now
  ASSERT_EQ(RunLua(state.L, "collectgarbage()"), "");
  EXPECT_STREQ(wrapper->ToString().CStr(), "kept");
  EXPECT_TRUE(wrapper->Push());
  EXPECT_STREQ(lua_tostring(state.L, -1), "kept");
  lua_pop(state.L, 1);
  TLuaThread thread(state.L);
  ASSERT_NE(thread.GetState(), nullptr);
  EXPECT_EQ(lua_mainthread(thread.GetState()), state.L);
}

// After lua_close a handle may still exist in engine code. Each operation must then answer with
// false, null, the default or empty text without touching the freed state, and destroying the
// handle must be harmless too.
TEST_F(Wrappers, WrappersAfterLuaCloseAreInert) {
  ASSERT_EQ(RunLua(state.L, "t = {x = 1}; function f() end"), "");
  auto table = WrapGlobal(state.L, "t");
  lua_pushstring(state.L, "f");
  lua_rawget(state.L, LUA_GLOBALSINDEX);
  auto function = std::make_unique<TLuaFunction>(state.L);
  TLuaThread thread(state.L);
  TLuaTable* pending = TLuaTable::FromStack(state.L, 1);  // index above the top: nil
  (void)pending;
  state.Close();
  EXPECT_FALSE(table->IsAlive());
  EXPECT_FALSE(table->Push());
  EXPECT_EQ(table->GetNumber("x", 5), 5);
  EXPECT_STREQ(table->ToString().CStr(), "");
  std::unique_ptr<TLuaObjectWrapper> key;
  EXPECT_EQ(table->Next(key), nullptr);
  EXPECT_FALSE(function->Call());
  EXPECT_EQ(thread.GetState(), nullptr);
  BareState other;
  // Pushing to a live state from a dead handle reports false but still pushes nil, so the stack
  // height is the same as after a success.
  EXPECT_FALSE(table->PushTo(other.L));
  EXPECT_TRUE(lua_isnil(other.L, -1));
  table.reset();
  function.reset();
}

// Adds 100 for a live table and 1 for an inert one, so the sum of 101 can come from one of each
// and not from two of the same.
int gFinalised = 0;
void TakeTable(TLuaTable* t) { gFinalised += t->IsAlive() ? 100 : 1; }

// A finaliser calling a binding while lua_close runs: before the state's own
// close finaliser the table is live (and freed with the state), after it the
// table is inert. Which of the two runs first depends on creation order, so
// both orders are made.
TEST(WrappersAtClose, BindingCalledByAFinaliserDuringClose) {
  // TakeTable is looked up when the finaliser runs, not when this text is compiled, so the proxy
  // can be made before the function is bound.
  const char* const kProxy = "p = newproxy(true) getmetatable(p).__gc = function() TakeTable({}) end";
  gFinalised = 0;
  {
    // Lua calls finalisers in the reverse order of creation. Here the proxy is older than the
    // state's record, so the record closes first and the table arrives inert, adding 1; in the
    // second block the proxy is newer, runs first and adds 100.
    BareState proxyFirst;
    ASSERT_EQ(RunLua(proxyFirst.L, kProxy), "");
    LuaBindFunction(proxyFirst.L, "TakeTable", &TakeTable);
  }
  {
    BareState recordFirst;
    LuaBindFunction(recordFirst.L, "TakeTable", &TakeTable);
    ASSERT_EQ(RunLua(recordFirst.L, kProxy), "");
  }
  EXPECT_EQ(gFinalised, 101);
}

TEST_F(Wrappers, ReleaseListWaitsForTheOutermostRun) {
  auto record = GetLuaStateRecord(state.L);
  lua_pushnumber(state.L, 1);
  TLuaTable::FromStack(state.L, -1);
  lua_pop(state.L, 1);
  EXPECT_EQ(record->GetPendingCount(), 1u);
  {
    // Stands for a binding that is being called from a run. Until the scope ends the record counts
    // as busy, so the release call inside must leave the pending table alone.
    TLuaRunScope run(record.get());
    record->ReleasePendingIfIdle();  // nested: the binding's table must stay
    EXPECT_EQ(record->GetPendingCount(), 1u);
  }
  record->ReleasePendingIfIdle();
  EXPECT_EQ(record->GetPendingCount(), 0u);
}

}  // namespace
