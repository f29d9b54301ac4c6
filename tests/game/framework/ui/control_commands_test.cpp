/*
 * Exercises the control commands against a window manager whose script holds a real Lua state. The
 * posters, called from Lua or C++, queue a numbered message with a control name, which the
 * listeners and then the script receive once the current event is over. The Invoke_ functions
 * queue nothing: they look up the Lua global made of the control's name and a suffix, such as
 * btn_SetLocked, and call it at once. The last tests send posted commands through the event pump
 * and check who frees a listener's translator.
 */
#include "game/framework/ui/control_commands.h"

#include <string>
#include <vector>

#include "engine/platform/event_pump.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_script.h"
#include "game/framework/ui/control_kinds.h"
#include "game/framework/ui/message_listener.h"
#include "tests/engine/script/script_support.h"
#include "tests/engine/ui/window_test_support.h"
#include "tests/support/log_capture.h"

namespace {

// A game object that records the untargeted messages offered to it.
struct CommandRecorder : cMessageListener {
  std::vector<std::string> seen;
  // Returned from OnMessage: true ends the delivery, so later listeners are not offered the
  // message.
  bool consume = false;
  bool OnMessage(TMessage* message) override {
    seen.push_back(std::to_string(message->GetKind()) + ":" + message->GetName().CStr());
    return consume;
  }
};

class Commands : public wtest::ManagerTest, protected thornmere_test::LogCapture {
 protected:
  // Keeps the fake's recording of received messages but hands out a real window script, so Run and
  // the manager share one Lua state.
  struct RealScript : wtest::FakeScript {
    TWindowScript window;
    TWindowScript* GetWindowScript() override { return &window; }
  };
  void SetUp() override {
    wtest::ManagerTest::SetUp();
    // Comes before Create so that the manager already has the Lua state in which the tests call
    // the commands.
    manager->SetScript(&real);
    cControlCommands::Create();
  }
  void TearDown() override {
    cControlCommands::Destroy();
    // The manager outlives this fixture's own members, so it goes back to the base fixture's
    // script before "real" is destroyed. It is null here when a test has already reset it.
    if (manager) manager->SetScript(&script);
    wtest::ManagerTest::TearDown();
  }
  lua_State* L() { return real.window.GetState(); }
  std::string Run(const std::string& code) { return script_test::RunLua(L(), code); }
  std::string Global(const char* name) { return script_test::Global(L(), name); }

  RealScript real;
};

TEST_F(Commands, EachPosterQueuesItsKindAndNameForAfterTheCurrentEvent) {
  CommandRecorder first, second;
  ASSERT_EQ(Run("ActivateControl('a') DeactivateControl('b') ShowControl('c') HideControl('d')\n"
                "EnableControl('e') DisableControl('f')"),
            "");
  cControlCommands::ForceShowControl(TString("g"));
  cControlCommands::ForceHideControl(TString("h"));
  EXPECT_TRUE(first.seen.empty()) << "nothing is delivered before the event ends";
  Send(wtest::Event(kEventIdle));
  // The order is that of posting, not of the kinds: the forced pair 1005 and 1006 was posted last
  // and so follows 1007 and 1008.
  const std::vector<std::string> expected = {"1001:a", "1002:b", "1003:c", "1004:d",
                                             "1007:e", "1008:f", "1005:g", "1006:h"};
  EXPECT_EQ(first.seen, expected);
  EXPECT_EQ(second.seen, expected) << "listeners are offered in the order they were made";
  // Nobody consumed them: they went on to the script.
  EXPECT_EQ(real.received.size(), expected.size());
  // The first listener that consumes one ends its delivery.
  first.consume = true;
  cControlCommands::ShowControl(TString("x"));
  Send(wtest::Event(kEventIdle));
  EXPECT_EQ(first.seen.back(), "1003:x");
  // Still eight: the ninth message stopped at the first listener.
  EXPECT_EQ(second.seen.size(), expected.size());
  // Game code alone reaches the forced commands.
  EXPECT_EQ(Global("ForceShowControl"), "<nil>");
  EXPECT_EQ(Global("ForceHideControl"), "<nil>");
}

TEST_F(Commands, PerControlFunctionsReceiveTheirArgumentsAsValues) {
  // rec joins the arguments it gets with '|', so a case shows their number as well as their
  // values. All the btn_ names share one function, which leaves its result in "got".
  ASSERT_EQ(Run("function rec(...) local s = '' for i = 1, arg.n do s = s .. '|' .. tostring(arg[i]) end "
                "return s end\n"
                "function btn_SetClickable(...) got = rec(unpack(arg)) end\n"
                "btn_SetLocked = btn_SetClickable btn_SetVisible = btn_SetClickable\n"
                "btn_SetPosition = btn_SetClickable btn_SetText = btn_SetClickable\n"
                "btn_StartCurveCallBack = btn_SetClickable btn_StartCurveInfinite = btn_SetClickable\n"),
            "");
  struct Case {
    const char* call;
    const char* got;
  };
  // Flags follow Lua truth, so 0 is true while nil or a missing argument is false. Fractions are
  // cut toward zero: -3.7 gives -3, not -4. The long text holds quotes, a backslash, ]] and a line
  // break, which would break a call pasted together as Lua source.
  const Case cases[] = {
      {"Invoke_SetClickable('btn', nil)", "|false"},
      {"Invoke_SetClickable('btn', 0)", "|true"},
      {"Invoke_SetLocked('btn', true)", "|true"},
      {"Invoke_SetVisible('btn')", "|false"},
      {"Invoke_SetPosition('btn', 10.9, -3.7)", "|10|-3"},
      {"Invoke_SetText('btn', 'say \"hi\" \\\\ ]] \\n end')", "|say \"hi\" \\ ]] \n end"},
      {"Invoke_SetText('btn', 42)", "|42"},
      {"Invoke_StartCurveCallBack('btn', 'curves/a.xml', \"it's\", 'Done')", "|curves/a.xml|it's|Done"},
      {"Invoke_StartCurveInfinite('btn', 'c', 's', 12.7)", "|c|s|12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    // Clearing "got" keeps the previous case's result from passing for a call that never arrived.
    ASSERT_EQ(Run(std::string("got = nil ") + c.call), "");
    EXPECT_EQ(Global("got"), c.got);
  }
}

TEST_F(Commands, ANameIsNeverRunAsCode) {
  // Stores a function under a key that is no identifier. Compiled as source, 'gHit=1 x_SetText'
  // would set gHit and then name x_SetText; looked up as a key, it finds this function and gHit
  // stays nil.
  ASSERT_EQ(Run("setglobal = function(k, v) local t = getfenv(0) rawset(t, k, v) end\n"
                "setglobal('gHit=1 x_SetText', function(t) own = t end)"),
            "");
  ASSERT_EQ(Run("Invoke_SetText('gHit=1 x', 'v')"), "");
  EXPECT_EQ(Global("own"), "v");
  EXPECT_EQ(Global("gHit"), "<nil>");
  // No functions exist under these names, so the one thing checked is that no part of them runs.
  for (const char* name : {"x']) gHit = 1 --", "a\ngHit = 1", "(function() gHit = 1 end)()"}) {
    cControlCommands::Invoke_SetVisible(TString(name), true);
    EXPECT_EQ(Global("gHit"), "<nil>") << name;
  }
}

TEST_F(Commands, MissingOrFailingFunctionsAreLoggedAndReported) {
  ASSERT_EQ(Run("reports = 0 function LuaErrorMessage(t) reports = reports + 1 last = t end\n"
                "broken_SetLocked = function() error('boom') end\n"
                "notfn_SetLocked = 5"),
            "");
  cControlCommands::Invoke_SetLocked(TString("nobody"), true);
  EXPECT_TRUE(Contains("nobody_SetLocked"));
  cControlCommands::Invoke_SetLocked(TString("notfn"), true);
  cControlCommands::Invoke_SetLocked(TString("broken"), true);
  EXPECT_TRUE(Contains("boom"));
  // One report for each call: a global that is missing, one that holds the number 5, and one that
  // raises an error.
  EXPECT_EQ(Global("reports"), "3");
  EXPECT_EQ(lua_gettop(L()), 0) << "the stack is left as it was";
}

TEST_F(Commands, BoundFunctionsKeepWorkingAfterDestroy) {
  CommandRecorder listener;
  cControlCommands::Destroy();
  EXPECT_EQ(cControlCommands::GetInstance(), nullptr);
  // Destroying with no instance must be harmless; TearDown does it once more after this test.
  cControlCommands::Destroy();
  ASSERT_EQ(Run("HideControl('late')"), "");
  Send(wtest::Event(kEventIdle));
  EXPECT_EQ(listener.seen, std::vector<std::string>{"1004:late"});
}

// Commands posted by a script while a platform event is handled, through the
// real event pump fed by a scripted message source on a manual clock.
class CommandsThroughThePump : public Commands {
 protected:
  // Waiting moves the manual clock forward instead of sleeping.
  CommandsThroughThePump() : pump(source, clock, [this](uint32_t ms) { clock.Advance(ms); }) {}
  void SetUp() override {
    Commands::SetUp();
    source.SetWaitCallback([this](uint32_t ms) { clock.Advance(ms); });
    pump.SetWindowManager(manager.get());
    TPlatformEvent e;
    pump.GetEvent(&e);  // the start-up announcements
  }
  // Pumps until the source is empty, with 64 rounds as a limit so that a message left unread
  // cannot hang the test. Idle events are not passed on, so delivery cannot depend on one sent
  // from here.
  void Feed(const sys::NativeMessage& m) {
    source.Post(m);
    for (int guard = 0; guard < 64 && source.Pending() > 0; ++guard) {
      TPlatformEvent e;
      pump.GetEvent(&e);
      if (e.type != kEventIdle) manager->HandleEvent(e);
    }
  }
  // Declared before the pump, which refers to it, so it is built first and destroyed last.
  sys::ScriptedMessageSource source;
  TEventPump pump;
};

TEST_F(CommandsThroughThePump, CommandsArriveAfterTheEventThatPostedThem) {
  CommandRecorder listener;
  auto* button = new wtest::Probe("button", TRect(10, 10, 60, 40));
  root->AddChild(button, false);
  std::vector<std::string> seenDuringEvent;
  button->actions["down"] = [&] {
    ASSERT_EQ(Run("ShowControl('panel') DisableControl('panel') HideControl('other')"), "");
    // A copy taken while the button's handler still runs; it must be empty although three commands
    // are already posted.
    seenDuringEvent = listener.seen;
  };
  sys::NativeMessage down;
  down.type = sys::MessageType::kLButtonDown;
  down.x = 20;
  down.y = 20;
  Feed(down);
  // The press at 20,20 is 10,10 inside the window. Without this check the next one would also pass
  // if the handler had never run.
  ASSERT_TRUE(wtest::Saw("button:down@10,10"));
  EXPECT_TRUE(seenDuringEvent.empty());
  EXPECT_EQ(listener.seen, (std::vector<std::string>{"1003:panel", "1008:panel", "1004:other"}));
}

// The translator is freed once whichever goes first.
TEST_F(Commands, ListenerAndManagerMayGoInEitherOrder) {
  auto* early = new CommandRecorder();
  delete early;  // leaves the manager's list
  // Would reach the deleted listener if it were still in the list.
  Send(wtest::Event(kEventIdle));
  auto late = std::make_unique<CommandRecorder>();
  ASSERT_NE(late->GetTranslator(), nullptr);
  cControlCommands::Destroy();
  manager->SetScript(&script);
  manager.reset();  // frees the translator
  // The listener's pointer is cleared along with the translator, so deleting the listener next
  // does not free it twice.
  EXPECT_EQ(late->GetTranslator(), nullptr);
  late.reset();
  // Made without a manager: it owns its translator alone.
  CommandRecorder alone;
  EXPECT_NE(alone.GetTranslator(), nullptr);
}

}  // namespace
