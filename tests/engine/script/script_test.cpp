// TScript and TScriptCode: running strings, files and functions, the
// coroutine a run returns, error reporting, and the shared globals.
#include "engine/script/script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/timesource.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/script/binding.h"
#include "engine/script/script_code.h"
#include "tests/engine/script/script_support.h"
#include "tests/support/log_capture.h"

using script_test::Global;
using script_test::RunLua;

namespace {

// Member order matters: the time source must exist before the scope that points to it, both before
// the script is built, and L is read from the finished script. Destruction goes the other way, so
// the script ends while the manual clock is still in place.
class Script : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  // One tick of the task, as a task list runs it.
  bool Tick(TScript& s) {
    // False means there was nothing to run, which lets a test tell a finished task from one that
    // ran a step.
    if (!s.Ready(0)) return false;
    s.Run();
    return true;
  }

  TManualTimeSource clock{1000};
  TScopedPlatformTimeSource time{&clock};
  TScript script;
  lua_State* L = script.GetState();
};

// Without a result count, what the chunk returns is dropped and the stack keeps its height of 1.
// With a length of -1, meaning the whole text, and 2 results, the height becomes 1 + 2 = 3 and the
// third value is cut off.
TEST_F(Script, DoLuaStringKeepsTheStackOrLeavesTheAskedResults) {
  lua_pushliteral(L, "below");
  script.DoLuaString("return 5");
  EXPECT_EQ(lua_gettop(L), 1);
  script.DoLuaString("return 1, 2, 3", -1, 2);
  ASSERT_EQ(lua_gettop(L), 3);
  EXPECT_EQ(lua_tonumber(L, -2), 1);
  EXPECT_EQ(lua_tonumber(L, -1), 2);
  lua_settop(L, 0);
  script.DoLuaString("x = 1 y = 2", 5);  // only "x = 1"
  script.DoLuaString("z = 3", 1000);     // a length beyond the text means the text
  EXPECT_EQ(Global(L, "x"), "1");
  EXPECT_EQ(Global(L, "y"), "<nil>");
  EXPECT_EQ(Global(L, "z"), "3");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(Script, SearchPathIsSetAsTextWhateverItHolds) {
  // The search path is set without naming a state, so it outlives this test's script. It is saved
  // here and put back before the checks, so that a failing check can't leave the odd path to later
  // tests.
  const TString saved = GetLuaSearchPath();
  // The quote in the path would end a string literal if the path were pasted into code, and the
  // assignment after it would run; "injected" staying nil shows that the path arrives as a value.
  SetLuaSearchPath("it's/?;x' ; injected = true; y='");
  script.DoLuaString("seen = LUA_PATH");
  SetLuaSearchPath(saved);
  EXPECT_EQ(Global(L, "seen"), "it's/?;x' ; injected = true; y='");
  EXPECT_EQ(Global(L, "injected"), "<nil>");
}

// Follows both kinds of failure along their two routes, the log and the script's own
// LuaErrorMessage. The log prefixes differ by a capital: "Lua Error: " for the parse error that
// DoLuaString logs, "Lua error: " for the run-time error. The counts further down rely on that
// difference.
TEST_F(Script, ParseAndRunTimeErrorsAreLoggedAndPassedToLuaErrorMessage) {
  script.DoLuaString("function LuaErrorMessage(text) reported = text end");
  script.DoLuaString("this is not code");
  EXPECT_TRUE(Contains("DoLuaString Lua Error: "));
  EXPECT_TRUE(Contains("\twhen parsing this is not code"));
  std::string reported = Global(L, "reported");
  // rfind with position 0 can match at the start alone, so this tests for a prefix.
  EXPECT_EQ(reported.rfind("Lua Error: ", 0), 0u) << reported;
  EXPECT_NE(reported.find("\n\twhen parsing"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 1);  // the error value stays
  lua_settop(L, 0);
  // A run-time error is logged once, by _ALERT, which leaves nil as the
  // error value; the script's handler hears of it all the same.
  script.DoLuaString("error('late failure')");
  EXPECT_EQ(CountOf("Lua error: "), 1);
  EXPECT_EQ(CountOf("DoLuaString"), 1);  // only the parse error's line
  EXPECT_TRUE(Contains("late failure"));
  reported = Global(L, "reported");
  EXPECT_EQ(reported.rfind("Lua Error: ", 0), 0u) << reported;
  EXPECT_NE(reported.find("late failure\n\twhen running"), std::string::npos) << reported;
  // Each failed run is heard once.
  lua_settop(L, 0);
  // Replaces the handler with one that counts its calls, since the text alone could not show a
  // failure reported twice.
  script.DoLuaString("heard = 0 function LuaErrorMessage(text) heard = heard + 1 reported = text end");
  script.DoLuaString("local t = nil; t.field = 1");
  EXPECT_EQ(Global(L, "heard"), "1");
  EXPECT_NE(Global(L, "reported").find("\twhen running"), std::string::npos);
  // A run that succeeds tells the handler nothing.
  script.DoLuaString("ok = true");
  EXPECT_EQ(Global(L, "heard"), "1");
}

// Compiles once and runs many times. Each run must behave like DoLuaString on the same text: it
// refreshes LUA_PATH, leaves the stack as it was and reports failures to the handler.
TEST_F(Script, AKeptChunkRunsAgainAndAgainAsDoLuaStringRunsItsText) {
  script.DoLuaString("heard = 0 function LuaErrorMessage(text) heard = heard + 1 reported = text end");
  // One text serves the whole test: it counts its runs, records the path it sees and fails on
  // demand. The count goes up before the error, so a failing run is counted too.
  const TString code("runs = (runs or 0) + 1 seen = LUA_PATH if fail then error('asked to fail') end");
  std::unique_ptr<TLuaFunction> chunk = script.CompileLuaString(code);
  ASSERT_TRUE(chunk);
  EXPECT_EQ(Global(L, "runs"), "<nil>");  // compiling runs nothing
  const TString saved = GetLuaSearchPath();
  // A value below the runs shows that they neither consume nor add to what the caller has on the
  // stack: the height is still 1 after three of them.
  lua_pushliteral(L, "below");
  for (const char* path : {"a/?", "b/?", "c/?"}) {
    SetLuaSearchPath(path);
    script.RunLuaChunk(*chunk, code);
    EXPECT_EQ(Global(L, "seen"), path);  // the search path of each run
  }
  SetLuaSearchPath(saved);
  EXPECT_EQ(Global(L, "runs"), "3");
  EXPECT_EQ(lua_gettop(L), 1);
  lua_settop(L, 0);
  // Failures are reported as DoLuaString reports them.
  script.DoLuaString("fail = true");
  script.RunLuaChunk(*chunk, code);
  EXPECT_EQ(Global(L, "heard"), "1");
  EXPECT_NE(Global(L, "reported").find("asked to fail\n\twhen running"), std::string::npos);
  // Three good runs and the failing one, whose increment came before error was called.
  EXPECT_EQ(Global(L, "runs"), "4");
  lua_settop(L, 0);
  EXPECT_FALSE(script.CompileLuaString("this is not code"));
  EXPECT_TRUE(Contains("\twhen parsing this is not code"));
  // One report from the failing run and one from the text that does not parse; a failed compile
  // returns null and tells the handler as well.
  EXPECT_EQ(Global(L, "heard"), "2");
  lua_settop(L, 0);
  // A chunk of another state runs nothing here.
  TScript other;
  std::unique_ptr<TLuaFunction> foreign = other.CompileLuaString("runs = 100");
  ASSERT_TRUE(foreign);
  // The chunk belongs to the other script's state, so running it here must do nothing: runs stays
  // 4 rather than becoming 100, and the stack stays empty.
  script.RunLuaChunk(*foreign, "runs = 100");
  EXPECT_EQ(Global(L, "runs"), "4");
  EXPECT_EQ(lua_gettop(L), 0);
}

// An error inside the error handler must not spread. First the handler itself fails, then the
// global is not a function at all, and after both the script still runs new code.
TEST_F(Script, FailingLuaErrorMessageIsContained) {
  script.DoLuaString("function LuaErrorMessage(text) error('handler broke') end");
  script.DoLuaString("@@@");
  EXPECT_TRUE(Contains("handler broke"));
  script.DoLuaString("LuaErrorMessage = 12");  // not even a function
  script.DoLuaString("@@@");
  script.DoLuaString("after = true");
  EXPECT_EQ(Global(L, "after"), "true");
}

// DoLuaString starts the returned function at once, up to its first yield, so ticks is 1 before
// any Tick. The three ticks then make it 2, 3 and 4; at 4 the loop ends and the function finishes
// in that same step, so no further tick is wanted.
TEST_F(Script, ReturnedFunctionRunsAsACoroutineOnePerTick) {
  script.DoLuaString(
      "return function() ticks = 1 while ticks < 4 do coroutine.yield() ticks = ticks + 1 end done = true "
      "end");
  EXPECT_EQ(Global(L, "ticks"), "1");
  EXPECT_TRUE(script.IsSuspended());
  EXPECT_TRUE(script.IsScheduled());
  for (int expected = 2; expected <= 4; ++expected) {
    ASSERT_TRUE(Tick(script)) << expected;
    EXPECT_EQ(Global(L, "ticks"), std::to_string(expected));
  }
  EXPECT_EQ(Global(L, "done"), "true");
  EXPECT_FALSE(script.IsSuspended());
  EXPECT_FALSE(script.IsScheduled());
  EXPECT_FALSE(Tick(script));
}

// The first part runs up to the yield, the Tick reaches the error. That must take the task off the
// schedule, yet leave the script able to run new strings.
TEST_F(Script, FailingCoroutineStopsTheTask) {
  script.DoLuaString("return function() coroutine.yield() error('second step fails') end");
  ASSERT_TRUE(script.IsSuspended());
  ASSERT_TRUE(Tick(script));
  EXPECT_TRUE(Contains("lua_resume ERROR: "));
  EXPECT_TRUE(Contains("second step fails"));
  EXPECT_FALSE(script.IsScheduled());
  script.DoLuaString("afterwards = 1");
  EXPECT_EQ(Global(L, "afterwards"), "1");
}

// While a coroutine is parked, other code still has to run on the same state without losing it.
// The test runs strings and a function with arguments in between, and the last Tick shows that the
// parked coroutine could still be resumed to its end.
TEST_F(Script, SuspendedScriptRunsAFunctionDirectlyWhenStartClosureRefuses) {
  script.DoLuaString("return function() coroutine.yield() end");
  ASSERT_TRUE(script.IsSuspended());
  script.DoLuaString("nope = 1");  // runs directly on the parked state
  EXPECT_EQ(Global(L, "nope"), "1");
  lua_pushliteral(L, "Add");
  // Add is not defined yet, so this pushes nil. It lies on the stack while the next string runs
  // and is popped afterwards, leaving the parked stack as it was.
  lua_rawget(L, LUA_GLOBALSINDEX);
  script.DoLuaString("function Add(a, b, c, d, e, f, g) sum = a + b + c + d + e + f + g end");
  lua_pop(L, 1);
  lua_pushliteral(L, "Add");
  lua_rawget(L, LUA_GLOBALSINDEX);
  // Pushes 1 to 7 above the function, in the order in which RunFunction hands them over; 1 + 2 +
  // ... + 7 = 28, so a lost argument would change the sum or make it fail on nil.
  for (int i = 1; i <= 7; ++i) lua_pushnumber(L, i);
  EXPECT_EQ(script.RunFunction(7, 0), 0);
  EXPECT_EQ(Global(L, "sum"), "28");  // all seven arguments reach it
  ASSERT_TRUE(Tick(script));
  EXPECT_FALSE(script.IsSuspended());
}

// Uses arg.n to count what toparams returns, because trailing or inner nils can't be seen from
// assigned variables. The table has a hole at 2 but counts as size 3, so nil fills the second
// place and 'c' stays third. An empty table and a value that is no table give no results.
TEST_F(Script, ToparamsReturnsExactlyTheTableSize) {
  script.DoLuaString(
      "local function count(...) return arg.n end\n"
      "local t = {} t[1] = 'a' t[3] = 'c'\n"
      "n = count(toparams(t))\n"
      "a, b, c = toparams(t)\n"
      "n0 = count(toparams({}))\n"
      "nx = count(toparams(5))\n");
  EXPECT_EQ(Global(L, "n"), "3");
  EXPECT_EQ(Global(L, "a"), "a");
  EXPECT_EQ(Global(L, "b"), "<nil>");
  EXPECT_EQ(Global(L, "c"), "c");
  EXPECT_EQ(Global(L, "n0"), "0");
  EXPECT_EQ(Global(L, "nx"), "0");
}

TEST_F(Script, OversizeToparamsIsAScriptError) {
  // The field n claims a size the table does not hold. The size must be refused before that many
  // values are pushed, and as an ordinary error that pcall can catch.
  script.DoLuaString("ok, message = pcall(toparams, {n = 1e9})");
  EXPECT_EQ(Global(L, "ok"), "false");
  EXPECT_NE(Global(L, "message").find("toparams: too many values"), std::string::npos);
  // The same refusal without pcall ends the run and is logged, with the asked size of 3000 in its
  // text.
  script.DoLuaString("toparams({n = 3000})");
  EXPECT_TRUE(Contains("Lua error: "));
  EXPECT_TRUE(Contains("too many values (3000)"));
}

// DumpTable hands its text to the global DebugOut, which the script replaces here to catch it. The
// accumulator global must be empty again afterwards, or the next dump would begin with this one's
// text.
TEST_F(Script, DumpTableWritesNestedTablesToDebugOut) {
  script.DoLuaString(
      "function DebugOut(text) dumped = text end\n"
      "DumpTable({a = {b = 1}})\n");
  EXPECT_EQ(Global(L, "dumped"), "Dump Table: \n  a -> {\n    b -> 1\n  }\n");
  EXPECT_EQ(Global(L, "_accumulated_table_data"), "");
  // Six tables deep inside the dumped one, which is past the depth that is written out; the rest
  // is shown as "...".
  script.DoLuaString("DumpTable({x = {y = {z = {w = {v = {u = 1}}}}}})");
  EXPECT_NE(Global(L, "dumped").find("...\n"), std::string::npos);
}

// Script code can overwrite its globals, so the lookup from a state to its TScript must not depend
// on _SCRIPT, nor error logging on _ALERT.
TEST_F(Script, MainScriptIsFoundWithoutTheScriptWritableGlobal) {
  script.DoLuaString("_SCRIPT = 'forged'; _ALERT = 7");
  EXPECT_EQ(TScript::GetMainScript(L), &script);
  lua_pushnumber(L, 1);
  // A number on the stack still gives a table handle, not null. It has no elements, so reading
  // index 1 returns the default, 9.
  TLuaTable* t = TLuaTable::FromStack(L, -1);
  lua_pop(L, 1);
  EXPECT_EQ(t->GetNumberAt(1, 9), 9);
  script.DoLuaString("error('still reported')");  // _ALERT is no function: the built-in handler logs
  EXPECT_TRUE(Contains("still reported"));
}

// The new script has a lua_State of its own but the same globals, so what either assigns the other
// sees. Being suspended belongs to each one separately: the thread is parked while the main script
// is not, and the thread is the one that must be ticked.
TEST_F(Script, NewThreadSharesTheGlobalsAndTheMainScript) {
  std::unique_ptr<TScript> thread = script.NewThread();
  ASSERT_NE(thread->GetState(), nullptr);
  EXPECT_NE(thread->GetState(), L);
  thread->DoLuaString("fromThread = 1");
  EXPECT_EQ(Global(L, "fromThread"), "1");
  EXPECT_EQ(TScript::GetMainScript(thread->GetState()), &script);
  thread->DoLuaString("return function() coroutine.yield() threadDone = true end");
  EXPECT_TRUE(thread->IsSuspended());
  EXPECT_FALSE(script.IsSuspended());
  ASSERT_TRUE(Tick(*thread));
  EXPECT_EQ(Global(L, "threadDone"), "true");
}

// A binding that runs script code itself while it holds a table argument.
struct Nester {
  // Visit runs two strings before it reads its argument. The end of such an inner run must not
  // release the tables handed to the outer binding, and the collection must not take the script
  // value behind t; either would make the read give "gone" or touch a deleted handle.
  TScript* script;
  std::string seen;
  void Visit(TLuaTable* t) {
    script->DoLuaString("inner = 1");
    script->DoLuaString("collectgarbage()");
    seen = t->GetString("k", "gone").CStr();
  }
};

TEST_F(Script, NestedRunKeepsTheOuterBindingsTable) {
  Nester nester{&script, ""};
  // The nester is declared before the scope, so the binding that points to it is removed first.
  TLuaBindingScope scope(L);
  scope.Bind("Visit", &nester, &Nester::Visit);
  script.DoLuaString("Visit({k = 'kept'})");
  EXPECT_EQ(nester.seen, "kept");
}

// Makes two handles outside any run, so no run's end has released them; deleting the script is
// what must free them. Both wrap the same table, so each call makes a handle of its own.
TEST(ScriptLifetime, DeletingTheScriptReleasesPendingTables) {
  auto script = std::make_unique<TScript>();
  lua_State* L = script->GetState();
  lua_newtable(L);
  TLuaTable::FromStack(L, -1);
  TLuaTable::FromStack(L, -1);
  lua_pop(L, 1);
  script.reset();  // LeakSanitizer reports the two tables if they stay
}

class ScriptFiles : public Script {
 protected:
  // The file system is given a pointer and a size, so the bytes have to stay put while the file is
  // registered. Each string has its own allocation for that reason: growing the vector moves the
  // pointers, not the strings, whereas a short string stored directly would move with its
  // characters.
  void Add(const char* name, const std::string& text) {
    texts.push_back(std::make_unique<std::string>(text));
    AddMemoryFile(name, texts.back()->data(), texts.back()->size());
  }
  // Replaces each registered file by a null one while the texts still exist, since the table of
  // memory files outlives the fixture. A test that adds a file under a new name must add the name
  // here too.
  void TearDown() override {
    for (const char* n : {"good.lua", "broken.lua", "failing.lua"}) AddMemoryFile(n, nullptr, 0);
  }
  TAssetManager assets;
  std::vector<std::unique_ptr<std::string>> texts;
};

// Separates three outcomes: no such file is false without a log line, a file that fails to compile
// or run is false with a log line and a call of the handler, and a good file is true. A good file
// runs anew on each call, hence ran = 2.
TEST_F(ScriptFiles, RunScriptReportsMissingBrokenAndGoodFiles) {
  Add("good.lua", "ran = (ran or 0) + 1");
  Add("broken.lua", "local = 1");
  EXPECT_FALSE(script.RunScript(""));
  EXPECT_FALSE(script.RunScript("absent.lua"));
  EXPECT_EQ(LogText(), "");  // a missing file is silent
  EXPECT_FALSE(script.RunScript("broken.lua"));
  EXPECT_EQ(CountOf("Lua error: "), 1);
  EXPECT_TRUE(Contains("broken.lua"));
  EXPECT_TRUE(script.RunScript("good.lua"));
  EXPECT_TRUE(script.RunScript("good.lua"));
  EXPECT_EQ(Global(L, "ran"), "2");
  EXPECT_EQ(lua_gettop(L), 0);
  // The script's handler hears of a file that does not compile or fails.
  script.DoLuaString("heard = {} function LuaErrorMessage(text) table.insert(heard, text) end");
  Add("failing.lua", "error('file failed')");
  EXPECT_FALSE(script.RunScript("failing.lua"));
  EXPECT_TRUE(Contains("Failed to run script failing.lua"));
  EXPECT_FALSE(script.RunScript("broken.lua"));
  EXPECT_TRUE(script.RunScript("good.lua"));
  script.DoLuaString("count = table.getn(heard) first = heard[1] second = heard[2]");
  // Two entries, one from failing.lua and one from broken.lua; the good file between them and the
  // count adds none.
  EXPECT_EQ(Global(L, "count"), "2");
  EXPECT_NE(Global(L, "first").find("file failed\n\twhen running failing.lua"), std::string::npos);
  EXPECT_NE(Global(L, "second").find("\twhen parsing broken.lua"), std::string::npos);
  EXPECT_EQ(lua_gettop(L), 0);
}

// The cache finds compiled code while someone holds it but does not keep it alive. A second Get
// returns the very same object, and after the last holder lets go FindAsset gives null and the
// next Get compiles again.
TEST_F(ScriptFiles, CompiledCodeIsSharedWhileHeld) {
  Add("good.lua", "x = 1");
  TString error;
  auto first = TScriptCode::Get("good.lua", "", &error);
  ASSERT_NE(first, nullptr) << error.CStr();
  EXPECT_GT(first->GetSize(), 0);
  // Escape is the first byte of Lua's precompiled chunks, so this proves that the code is compiled
  // and not the source text "x = 1".
  EXPECT_EQ(first->GetCode()[0], '\x1b');
  EXPECT_NE(first->GetCode().find('\0'), std::string::npos);  // a real chunk, zero bytes and all
  EXPECT_EQ(TScriptCode::Get("good.lua", ""), first);
  // This is the last reference: the result of the Get in the comparison above was a temporary and
  // is gone already.
  first.reset();
  EXPECT_EQ(assets.FindAsset("good.lua"), nullptr);  // the cache holds it weakly only
  auto again = TScriptCode::Get("good.lua", "");
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(assets.FindAsset("good.lua"), again);
  EXPECT_TRUE(again->IsKindOf(&TAsset::ClassId));
  EXPECT_EQ(TScriptCode::FromAsset(again), again);
  EXPECT_EQ(TScriptCode::Get("absent.lua", "", &error), nullptr);
  EXPECT_FALSE(error.IsEmpty());
}

TEST_F(ScriptFiles, BrokenPrecompiledChunkFailsWithTheLoadersMessage) {
  // The text starts with the signature of a precompiled chunk, so the loader takes it as binary
  // code and not as source, then fails on what follows. The length is passed because the data is
  // bytes, not a C string.
  Add("broken.lua", std::string("\x1bLua\x50\x01\x04garbage", 13));
  TString error;
  EXPECT_EQ(TScriptCode::Get("broken.lua", "", &error), nullptr);
  EXPECT_FALSE(error.IsEmpty());
  EXPECT_FALSE(script.RunScript("broken.lua"));
  // One line in all for both attempts: Get gives its message to the caller through error, and
  // RunScript logs.
  EXPECT_EQ(CountOf("Lua error: "), 1);
  EXPECT_EQ(lua_gettop(L), 0);
}

}  // namespace
