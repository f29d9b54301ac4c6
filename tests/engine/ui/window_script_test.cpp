// The window script's message side: creating, posting and waiting for
// messages, and the delivery of unhandled messages and button commands.
#include "engine/ui/window_script.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "tests/engine/script/script_support.h"
#include "tests/support/log_capture.h"

using script_test::Global;

namespace {

// Zeroed by SetUp before each fixture test, because a file-level count would otherwise carry over
// from the test before.
int gDeleted = 0;

// Tells a message that was freed from one that leaked: each destruction raises gDeleted by one, so
// a count of exactly 1 rules out both a leak and a second delete.
struct CountedMessage : TMessage {
  CountedMessage(int kind, const char* name) : TMessage(kind, name, nullptr) {}
  ~CountedMessage() override { ++gDeleted; }
};

char gParentWindow;  // stands in for a window: only its address travels

// Takes ownership of every posted raw pointer, so messages still held at the end of a test go with
// the manager. A test that hands one on has to release() it from the vector first, or two owners
// would delete it.
struct FakeManager : IScriptMessagePoster {
  std::vector<std::unique_ptr<TMessage>> posted;
  TWindow* topModalParent = nullptr;
  void PostMessage(TMessage* message) override { posted.emplace_back(message); }
  TWindow* GetTopModalParent() override { return topModalParent; }
};

class WindowScriptMessages : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    gDeleted = 0;
    script.SetMessagePoster(&manager);
    // The tests index these tables directly, so both must exist before a message is delivered.
    script.DoLuaString("gMessageQueue = {} gCommandQueue = {}");
  }
  // The global function `name` as a command wrapper.
  std::unique_ptr<TLuaFunction> Command(const char* name) {
    // The raw lookup replaces the name on the stack with the function. TLuaFunction is given
    // nothing but the state, so the value it wraps has to be on top at that moment.
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    return std::make_unique<TLuaFunction>(L);
  }
  // One scheduler step by hand: false means the script was not due and nothing ran.
  bool Tick() {
    if (!script.Ready(0)) return false;
    script.Run();
    return true;
  }

  // The order of these members matters. The clock is built before the scope that holds its
  // address, and the manager before the script, so the script is destroyed while its poster still
  // exists. L comes last because it is read from the script.
  TManualTimeSource clock{5000};
  TScopedPlatformTimeSource time{&clock};
  FakeManager manager;
  TWindowScript script;
  lua_State* L = script.GetState();
};

TEST_F(WindowScriptMessages, NamedAndCloseMessagesReadBack) {
  // The write to m.name sits in a pcall because it is expected to raise an error: ok = false shows
  // that a script cannot change a message. The last call leaves out both arguments and gets kind 0
  // and an empty name.
  script.DoLuaString(
      "local m = CreateNamedMessage(1000, 'hello') t, n, o = m.type, m.name, m.other\n"
      "local c = CreateCloseMessage() ct, cn = c.type, c.name\n"
      "ok = pcall(function() m.name = 'x' end)\n"
      "local d = CreateNamedMessage() dt, dn = d.type, d.name\n");
  EXPECT_EQ(Global(L, "t"), "1000");
  EXPECT_EQ(Global(L, "n"), "hello");
  EXPECT_EQ(Global(L, "o"), "<nil>");
  EXPECT_EQ(Global(L, "ok"), "false");
  EXPECT_EQ(Global(L, "ct"), "1");
  EXPECT_EQ(Global(L, "cn"), "");
  EXPECT_EQ(Global(L, "dt"), "0");
  EXPECT_EQ(Global(L, "dn"), "");
}

TEST_F(WindowScriptMessages, UnhandledPostedMessageLandsInTheQueueAsTheSameObject) {
  // Keeping the message in the global `posted` lets the later text compare identity, not just
  // equal fields.
  script.DoLuaString("posted = CreateNamedMessage(1001, 'ping') PostMessage(posted)");
  ASSERT_EQ(manager.posted.size(), 1u);
  EXPECT_EQ(manager.posted[0]->GetKind(), 1001);
  EXPECT_STREQ(manager.posted[0]->GetName().CStr(), "ping");
  EXPECT_EQ(manager.posted[0]->GetTarget(), nullptr);
  // release() passes ownership on; with get() the manager's vector would delete a message that the
  // script now holds.
  script.DeliverToScript(manager.posted[0].release(), nullptr);
  script.DoLuaString("same = gMessageQueue[1] == posted and table.getn(gMessageQueue) == 1");
  EXPECT_EQ(Global(L, "same"), "true");
  // A reference left in this global would keep the message alive after the script has emptied its
  // queue.
  EXPECT_EQ(Global(L, "gMessageToQueue"), "<nil>");
  EXPECT_EQ(lua_gettop(L), 0);
}

TEST_F(WindowScriptMessages, NativeMessagesAndCommandsQueueWhileTheScriptRuns) {
  script.DoLuaString("function Cmd() end");
  auto command = Command("Cmd");
  // No coroutine is suspended here, so the message and the command each go into their own queue
  // instead of resuming anything.
  script.DeliverToScript(new CountedMessage(kButtonPress, "ok"), command.get());
  // Replacing the queue drops the last reference, and the explicit collection runs the finalizer
  // at once, so gDeleted can be checked without waiting for the collector.
  script.DoLuaString(
      "k, n = gMessageQueue[1].type, gMessageQueue[1].name\n"
      "isCmd = gCommandQueue[1] == Cmd\n"
      "gMessageQueue = {} collectgarbage()");
  EXPECT_EQ(Global(L, "k"), "3");
  EXPECT_EQ(Global(L, "n"), "ok");
  EXPECT_EQ(Global(L, "isCmd"), "true");
  EXPECT_EQ(gDeleted, 1);  // the script owned it, the collector freed it
}

TEST_F(WindowScriptMessages, NonMessagesPostNothing) {
  // The arguments that come closest to passing are the table with a `type` field and
  // newproxy(true), a userdata with a metatable of its own: testing for a field or for any
  // userdata would accept them. Each of the six calls must log its refusal once.
  const char* const cases[] = {"PostMessage(5)",           "PostMessage()",
                               "PostMessage(_SCRIPT)",     "PostMessage({type = 1})",
                               "PostMessageToParent('x')", "PostMessage(newproxy(true))"};
  for (const char* c : cases) script.DoLuaString(c);
  EXPECT_TRUE(manager.posted.empty());
  EXPECT_EQ(CountOf("not a message"), 6);
}

TEST_F(WindowScriptMessages, PostToParentTargetsTheTopModalsParent) {
  manager.topModalParent = reinterpret_cast<TWindow*>(&gParentWindow);
  script.DoLuaString("PostMessageToParent(CreateNamedMessage(1000, 'up'))");
  // Without a modal parent the message is still posted, with a null target.
  manager.topModalParent = nullptr;
  script.DoLuaString("PostMessageToParent(CreateNamedMessage(1000, 'none'))");
  ASSERT_EQ(manager.posted.size(), 2u);
  EXPECT_EQ(manager.posted[0]->GetTarget(), reinterpret_cast<TWindow*>(&gParentWindow));
  EXPECT_EQ(manager.posted[1]->GetTarget(), nullptr);
}

TEST_F(WindowScriptMessages, CommandResumesAWaitingScriptWithACommandOnlyMessage) {
  // The chunk returns a function, which runs as a coroutine up to HandleGetMessage and stays
  // suspended there. Pressed is called by the script itself through c, so `pressed` proves that
  // the command came out of the wait as its second result.
  script.DoLuaString(
      "function Pressed() pressed = true end\n"
      "return function() local m, c = HandleGetMessage() kind, name = m.type, m.name c() end");
  ASSERT_TRUE(script.IsSuspended());
  EXPECT_EQ(script.GetWaitFlag(), TWindowScript::kWaiting);
  auto command = Command("Pressed");
  // With no message to pass on, the script still receives a message object, of type 8 and with an
  // empty name, so reading m.type does not fail.
  script.DeliverToScript(nullptr, command.get());
  EXPECT_EQ(Global(L, "kind"), "8");
  EXPECT_EQ(Global(L, "name"), "");
  EXPECT_EQ(Global(L, "pressed"), "true");
  EXPECT_FALSE(script.IsSuspended());
}

TEST_F(WindowScriptMessages, WaitWithATimeoutResumesWithNothing) {
  // count returns the number of values the wait gave back. gYieldResult is filled beforehand to
  // show that it does not leak into a wait that timed out: the result must be 0 values, not one.
  script.DoLuaString(
      "local function count(...) return arg.n end\n"
      "return function() gYieldResult = 'y' results = count(HandleGetMessage(100)) end");
  ASSERT_TRUE(script.IsSuspended());
  // The wait began at 5000, so it is due at 5100: at 5099 the script is not ready, and one step
  // later it is.
  clock.Advance(99);
  EXPECT_FALSE(Tick());
  EXPECT_EQ(Global(L, "results"), "<nil>");
  clock.Advance(1);
  EXPECT_TRUE(Tick());
  EXPECT_EQ(Global(L, "results"), "0");
  EXPECT_FALSE(script.IsSuspended());
  EXPECT_FALSE(script.IsScheduled());
}

TEST_F(WindowScriptMessages, WaitWithoutTimeoutStopsTheTask) {
  script.DoLuaString("return function() HandleGetMessage() end");
  EXPECT_TRUE(script.IsSuspended());
  // With no timeout there is no time at which to wake it, so the script is suspended yet not
  // scheduled.
  EXPECT_FALSE(script.IsScheduled());
}

TEST_F(WindowScriptMessages, SuspendedButNotWaitingRunsTheCommandAndDropsTheMessage) {
  // A bare coroutine.yield suspends the script without setting the wait flag. Resuming it with a
  // message would feed a value to code that asked for none, so the command is called directly, the
  // message is deleted and the coroutine stays where it was.
  script.DoLuaString("function Cmd() direct = true end return function() coroutine.yield() end");
  ASSERT_TRUE(script.IsSuspended());
  ASSERT_NE(script.GetWaitFlag(), TWindowScript::kWaiting);
  auto command = Command("Cmd");
  script.DeliverToScript(new CountedMessage(kGeneric, "dropped"), command.get());
  EXPECT_EQ(Global(L, "direct"), "true");
  EXPECT_EQ(gDeleted, 1);
  EXPECT_TRUE(script.IsSuspended());
}

TEST_F(WindowScriptMessages, FailedDeliveryClearsTheWaitFlag) {
  script.DoLuaString("return function() HandleGetMessage() error('receiver broke') end");
  script.DeliverToScript(new CountedMessage(kGeneric, "x"), nullptr);
  // A flag left at kWaiting would send the next message to a coroutine that has already died. The
  // count of 1 below is "y" alone, since "x" was used up by the failed receiver.
  EXPECT_EQ(script.GetWaitFlag(), 0);
  EXPECT_TRUE(Contains("receiver broke"));
  script.DeliverToScript(new CountedMessage(kGeneric, "y"), nullptr);  // queued now
  script.DoLuaString("queued = table.getn(gMessageQueue)");
  EXPECT_EQ(Global(L, "queued"), "1");
}

TEST_F(WindowScriptMessages, WaitOutsideTheCoroutineIsAScriptError) {
  // This text runs outside a coroutine, so the yield inside the wait fails. The timeout of 50 must
  // not stay armed, and the state must still run later texts.
  script.DoLuaString("HandleGetMessage(50)");
  EXPECT_TRUE(Contains("Lua error: "));
  EXPECT_TRUE(Contains("yield"));
  EXPECT_EQ(script.GetWaitFlag(), 1);
  EXPECT_FALSE(script.IsScheduled());
  script.DoLuaString("still = 1");
  EXPECT_EQ(Global(L, "still"), "1");
}

TEST_F(WindowScriptMessages, RunWhileWaitingIsHandedToTheWaitingScript) {
  script.DoLuaString("return function() local m, c = HandleGetMessage() gotNil = m == nil c() end");
  ASSERT_TRUE(script.IsSuspended());
  script.DoLuaString("function Later(a, b) later = a .. b end");
  // The function goes below its two arguments, the layout that RunFunction(2, 0) works on.
  lua_pushliteral(L, "Later");
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_pushliteral(L, "x");
  lua_pushliteral(L, "y");
  EXPECT_EQ(script.RunFunction(2, 0), 0);
  // gotNil is assigned after the wait returns, so it shows that the script was resumed by a call
  // and not by a message.
  EXPECT_EQ(Global(L, "gotNil"), "true");
  EXPECT_EQ(Global(L, "later"), "xy");
}

// A window's handler that native code calls on the waiting script (a loader
// building the next screen from its update, say) runs the texts that the
// native code it reaches runs in turn at once; the script goes on waiting
// for its message, which still reaches it. (Handing such a text to the
// waiting script instead resumed a state that was running, failed and left
// it waiting for nothing: the front end stood still for good.)
TWindowScript* gNested = nullptr;
// A plain C function carries no captured state, so it reaches the script through gNested. The flag
// is checked here, in the middle of the handler, because the nested text must not disturb the wait
// even for a moment.
int RunNestedText(lua_State*) {
  gNested->DoLuaString("nested = 'ran'");
  EXPECT_EQ(gNested->GetWaitFlag(), TWindowScript::kWaiting);
  return 0;
}

TEST_F(WindowScriptMessages, ACallMadeOnTheWaitingScriptRunsItsTextsAndTheScriptStillWaits) {
  gNested = &script;
  lua_pushliteral(L, "RunNestedText");
  lua_pushcfunction(L, RunNestedText);
  lua_rawset(L, LUA_GLOBALSINDEX);
  script.DoLuaString(
      "function Handler() RunNestedText() handled = true end\n"
      "return function() local m = HandleGetMessage() received = m.name end");
  ASSERT_TRUE(script.IsSuspended());
  auto handler = Command("Handler");
  // Calls Handler from the native side while the coroutine is suspended, which is the nesting
  // under test: native call, script handler, native function, script text.
  EXPECT_TRUE(handler->Call());
  EXPECT_EQ(Global(L, "nested"), "ran");
  EXPECT_EQ(Global(L, "handled"), "true");
  EXPECT_FALSE(Contains("lua_resume"));
  EXPECT_TRUE(script.IsSuspended());
  EXPECT_EQ(script.GetWaitFlag(), TWindowScript::kWaiting);
  script.DeliverToScript(new CountedMessage(kGeneric, "later"), nullptr);
  EXPECT_EQ(Global(L, "received"), "later");
  EXPECT_FALSE(script.IsSuspended());
  // The pointer refers to a member of this fixture, which is destroyed after the test.
  gNested = nullptr;
}

TEST_F(WindowScriptMessages, ScriptsBreakingTheQueuesCrashNothing) {
  // Breaks both queues and removes the table library too, so delivery has to fail inside Lua.
  script.DoLuaString("gMessageQueue = 5 gCommandQueue = nil table = nil");
  script.DoLuaString("function Cmd() end");
  auto command = Command("Cmd");
  script.DeliverToScript(new CountedMessage(kGeneric, "lost"), command.get());
  EXPECT_TRUE(Contains("Lua error: "));
  // The failed delivery may leave the message referenced here; once that is cleared, the collector
  // must free it exactly once.
  script.DoLuaString("gMessageToQueue = nil collectgarbage()");
  EXPECT_EQ(gDeleted, 1);
}

TEST(WindowScriptAlone, PostWithoutAWindowManagerDropsTheMessage) {
  thornmere_test::LogCapture log;
  // No poster is ever set on this script, unlike in the fixture.
  TWindowScript script;
  script.DoLuaString("PostMessage(CreateNamedMessage(1, 'x'))");
  EXPECT_TRUE(log.Contains("no window manager"));
}

}  // namespace
