// The window manager: routing of platform events (through the real event
// pump fed by a scripted message source), the modal stack, messages and
// deferred deletion.
#include "engine/ui/window_manager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/event_pump.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_script.h"
#include "tests/engine/script/script_support.h"
#include "tests/engine/ui/window_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"

using sys::MessageType;
using wtest::Count;
using wtest::Event;
using wtest::Journal;
using wtest::ManagerTest;
using wtest::ModalProbe;
using wtest::Probe;
using wtest::Saw;

namespace {

// Native messages through the event pump into the manager.
class Routing : public ManagerTest {
 protected:
  Routing() : pump(source, clock, [this](uint32_t ms) { clock.Advance(ms); }) {}
  void SetUp() override {
    ManagerTest::SetUp();
    source.SetWaitCallback([this](uint32_t ms) { clock.Advance(ms); });
    pump.SetWindowManager(manager.get());
    TPlatformEvent e;
    pump.GetEvent(&e);  // the start-up announcements
    dialog = PushDialog("dialog", TRect(100, 100, 500, 400));
    Journal().clear();
  }
  // Queues the messages and pumps every event into the manager.
  void Feed(std::initializer_list<sys::NativeMessage> messages) {
    for (const auto& m : messages) source.Post(m);
    for (int guard = 0; guard < 64 && source.Pending() > 0; ++guard) {
      TPlatformEvent e;
      pump.GetEvent(&e);
      if (e.type != kEventIdle) manager->HandleEvent(e);
    }
  }
  static sys::NativeMessage At(MessageType type, int x, int y) {
    sys::NativeMessage m;
    m.type = type;
    m.x = x;
    m.y = y;
    return m;
  }
  static sys::NativeMessage Key(MessageType type, int code, uint32_t mods = 0) {
    sys::NativeMessage m;
    m.type = type;
    m.code = code;
    m.mods = mods;
    return m;
  }
  // kPressAnyKey "mouse:up" messages that reached the script.
  int MouseUpMessages() const {
    int n = 0;
    for (const auto& m : script.received) {
      n += m->GetKind() == kPressAnyKey && std::string(m->GetName().CStr()) == "mouse:up";
    }
    return n;
  }

  sys::ScriptedMessageSource source;
  TEventPump pump;
  ModalProbe* dialog = nullptr;
};

TEST_F(Routing, HoveredWindowsAloneHearTheMouseAndReleaseOutsideStillArrives) {
  auto* button = new Probe("button", TRect(10, 10, 60, 40));
  auto* other = new Probe("other", TRect(200, 10, 260, 40));
  dialog->AddChild(button, false);
  dialog->AddChild(other, false);
  // Pressed: the button follows the mouse until released.
  button->handles = {"down", "up"};
  button->actions["down"] = [&] { manager->AddHover(button); };
  button->actions["up"] = [&] { manager->RemoveHover(button); };
  Feed({At(MessageType::kLButtonDown, 120, 120)});
  EXPECT_TRUE(Saw("button:down@10,10"));
  // Moving over the other window: the button hears the leave and the move
  // (in its own coordinates); the other window nothing.
  Feed({At(MessageType::kMouseMove, 310, 120)});
  EXPECT_TRUE(Saw("button:leave"));
  EXPECT_TRUE(Saw("button:move@200,10"));
  EXPECT_EQ(Count("other:move@10,10"), 0);
  // Released outside: the button gets it; then nobody is hovered.
  Feed({At(MessageType::kLButtonUp, 310, 120)});
  EXPECT_TRUE(Saw("button:up@200,10"));
  EXPECT_TRUE(manager->GetHoverList().empty());
  Feed({At(MessageType::kMouseMove, 311, 121)});
  EXPECT_TRUE(Saw("other:move@11,11"));
}

// The first move off a hovered window is not spent on the leave alone: once
// no hovered window is left to hear it, the window under the pointer gets
// it (a garden under a button just clicked learns where the pointer went).
// A hovered window that stays hovered still hears the event alone.
TEST_F(Routing, MoveOffEveryHoveredWindowTellsThemTheMouseLeftAndReachesTheWindowBeneath) {
  auto* hovered = new Probe("hovered", TRect(10, 10, 60, 40));
  auto* below = new Probe("below", TRect(200, 10, 260, 40));
  dialog->AddChild(hovered, false);
  dialog->AddChild(below, false);
  manager->AddHover(hovered);
  hovered->actions["leave"] = [&] { manager->RemoveHover(hovered); };
  Feed({At(MessageType::kMouseMove, 310, 120)});
  EXPECT_TRUE(Saw("hovered:leave"));
  EXPECT_FALSE(Saw("hovered:move@200,10"));
  EXPECT_EQ(Count("below:move@10,10"), 1);
  // A press off the hovered window likewise reaches the window beneath.
  manager->AddHover(hovered);
  Journal().clear();
  Feed({At(MessageType::kLButtonDown, 311, 121)});
  EXPECT_TRUE(Saw("hovered:leave"));
  EXPECT_EQ(Count("below:down@11,11"), 1);
  // One that will not leave keeps the event to itself.
  auto* sticky = new Probe("sticky", TRect(10, 10, 60, 40));
  sticky->handles = {"move"};
  dialog->AddChild(sticky, false);
  manager->AddHover(sticky);
  Journal().clear();
  Feed({At(MessageType::kMouseMove, 312, 122)});
  EXPECT_TRUE(Saw("sticky:leave"));
  EXPECT_TRUE(Saw("sticky:move@202,12"));
  EXPECT_EQ(Count("below:move@12,12"), 0);
}

// A button hidden under the resting pointer while it is hovered (a board's
// Next that gives way to Accept at the same place) takes no more clicks:
// it hears that the mouse left, and the click goes to the window shown
// there now.
TEST_F(Routing, HoveredWindowHiddenUnderThePointerLeavesAndTheClickGoesBeneath) {
  auto* shown = new Probe("shown", TRect(10, 10, 60, 40));
  auto* gone = new Probe("gone", TRect(10, 10, 60, 40));
  dialog->AddChild(shown, false);
  dialog->AddChild(gone, false);
  manager->AddHover(gone);
  gone->actions["leave"] = [&] { manager->RemoveHover(gone); };
  gone->SetVisible(false);
  Feed({At(MessageType::kLButtonDown, 120, 120), At(MessageType::kLButtonUp, 120, 120)});
  EXPECT_TRUE(Saw("gone:leave"));
  EXPECT_EQ(Count("gone:down@10,10"), 0);
  EXPECT_TRUE(Saw("shown:down@10,10"));
  EXPECT_TRUE(Saw("shown:up@10,10"));
  // A hovered window still shown keeps hearing the mouse alone.
  manager->AddHover(shown);
  Journal().clear();
  gone->SetVisible(true);
  Feed({At(MessageType::kMouseMove, 121, 121)});
  EXPECT_TRUE(Saw("shown:move@11,11"));
  EXPECT_EQ(Count("gone:move@11,11"), 0);
}

// A panel that lets the pointer through (one on its way out) is drawn but
// is no target: a press on its button, hovered or not, goes to the window
// beneath it, and hit tests pass over the panel and all it holds. Once it
// takes the pointer again its button does too.
TEST_F(Routing, APanelThatLetsThePointerThroughPassesPressesToTheWindowBeneath) {
  auto* beneath = new Probe("beneath", TRect(0, 0, 400, 300));
  auto* panel = new Probe("panel", TRect(50, 50, 250, 200));
  auto* button = new Probe("button", TRect(20, 20, 120, 60));
  dialog->AddChild(beneath, false);
  dialog->AddChild(panel, false);
  panel->AddChild(button, false);
  button->handles = {"down", "up"};
  button->actions["leave"] = [&] { manager->RemoveHover(button); };
  // The point (80, 80) of the panel's button: the dialog's (170, 170).
  EXPECT_EQ(dialog->DeepestWindowAt(TPoint(80, 80), -1), button);
  EXPECT_TRUE(button->TakesPointer());

  panel->SetPointerThrough(true);
  EXPECT_TRUE(panel->IsShown()) << "a panel that lets the pointer through is still drawn";
  EXPECT_FALSE(panel->TakesPointer());
  EXPECT_FALSE(button->TakesPointer()) << "nothing inside such a panel takes the pointer";
  EXPECT_EQ(dialog->DeepestWindowAt(TPoint(80, 80), -1), beneath);
  // The button had the pointer before: it hears that the pointer left, and
  // the press and its release go beneath.
  manager->AddHover(button);
  Feed({At(MessageType::kLButtonDown, 180, 180), At(MessageType::kLButtonUp, 180, 180)});
  EXPECT_TRUE(Saw("button:leave"));
  EXPECT_EQ(Count("button:down@10,10"), 0) << "a button of a panel the pointer passes through took a press";
  EXPECT_EQ(Count("button:up@10,10"), 0);
  EXPECT_TRUE(Saw("beneath:down@80,80"));
  EXPECT_TRUE(Saw("beneath:up@80,80"));

  panel->SetPointerThrough(false);
  Journal().clear();
  Feed({At(MessageType::kLButtonDown, 180, 180), At(MessageType::kLButtonUp, 180, 180)});
  EXPECT_TRUE(Saw("button:down@10,10"));
  EXPECT_EQ(Count("beneath:down@80,80"), 0);
}

TEST_F(Routing, OneMouseUpMessageWhetherOverlayMouseIsOnOrOff) {
  auto* plain = new Probe("plain", TRect(10, 10, 60, 40));
  dialog->AddChild(plain, false);
  for (const char* setting : {"0", "1"}) {
    SetConfig(TString("overlaymouse"), TString(setting));
    script.received.clear();
    Feed({At(MessageType::kLButtonDown, 120, 120), At(MessageType::kLButtonUp, 120, 120)});
    EXPECT_EQ(MouseUpMessages(), 1) << "overlaymouse " << setting;
  }
  // A handled release posts nothing.
  plain->handles = {"up"};
  script.received.clear();
  Feed({At(MessageType::kLButtonDown, 120, 120), At(MessageType::kLButtonUp, 120, 120)});
  EXPECT_EQ(MouseUpMessages(), 0);
}

TEST_F(Routing, OverlaysHearTheMouseFirstWithOverlayMouse) {
  SetConfig(TString("overlaymouse"), TString("1"));
  auto* overlay = new Probe("overlay", TRect(0, 0, 800, 600));
  manager->AddOverlay(overlay);
  overlay->handles = {"down"};
  auto* under = new Probe("under", TRect(10, 10, 60, 40));
  dialog->AddChild(under, false);
  Feed({At(MessageType::kLButtonDown, 120, 120)});
  EXPECT_TRUE(Saw("overlay:down@120,120"));
  EXPECT_FALSE(Saw("under:down@10,10"));
  EXPECT_EQ(manager->GetWindowUnderMouse(), overlay);
  overlay->handles.clear();
  Feed({At(MessageType::kLButtonDown, 120, 120)});
  EXPECT_TRUE(Saw("under:down@10,10"));
}

TEST_F(Routing, KeysGoToTheFocusWindowElseTheTopModal) {
  auto* field = new Probe("field", TRect(10, 10, 60, 40));
  dialog->AddChild(field, false);
  manager->SetFocus(nullptr);
  // The top modal window did not handle it: "raw:" and the key, whatever
  // "overlaymouse" says (it only moves where an unhandled release is posted).
  for (const char* setting : {"0", "1"}) {
    SetConfig(TString("overlaymouse"), TString(setting));
    script.received.clear();
    Feed({Key(MessageType::kKeyDown, 'A')});
    ASSERT_EQ(script.received.size(), 1u) << "overlaymouse " << setting;
    EXPECT_EQ(std::string(script.received.back()->GetName().CStr()), "raw:A");
  }
  manager->SetFocus(field);
  field->handles = {"key"};
  Feed({Key(MessageType::kKeyDown, 'B')});
  EXPECT_TRUE(Saw("field:key66/0"));
}

TEST_F(Routing, FocusIsGivenOncePerClickToTheNearestFocusWindow) {
  auto* outer = new Probe("outer", TRect(10, 10, 210, 210));
  auto* inner = new Probe("inner", TRect(5, 5, 50, 50));
  outer->MakeFocusOnClick();
  dialog->AddChild(outer, false);
  outer->AddChild(inner, false);
  Feed({At(MessageType::kLButtonDown, 120, 120)});
  EXPECT_TRUE(Saw("inner:down@5,5"));
  EXPECT_TRUE(Saw("outer:down@10,10"));
  EXPECT_EQ(Count("outer:focus"), 1);
  EXPECT_EQ(manager->GetFocus(), outer);
}

TEST_F(Routing, UnhandledClickReachesTheSiblingBeneath) {
  auto* back = new Probe("back", TRect(10, 10, 110, 110));
  auto* front = new Probe("front", TRect(50, 50, 150, 150));
  auto* backChild = new Probe("backChild", TRect(40, 40, 90, 90));
  dialog->AddChild(back, false);
  dialog->AddChild(front, false);
  back->AddChild(backChild, false);
  backChild->handles = {"down"};
  Feed({At(MessageType::kLButtonDown, 170, 170)});
  EXPECT_TRUE(Saw("front:down@20,20"));
  // The deepest window beneath, in its own coordinates.
  EXPECT_TRUE(Saw("backChild:down@20,20"));
  EXPECT_FALSE(Saw("back:down@60,60"));
}

TEST_F(Routing, CharacterEventsReachOnTextAndOneByteOnesOnChar) {
  auto* field = new Probe("field", TRect(10, 10, 60, 40));
  dialog->AddChild(field, false);
  manager->SetFocus(field);
  Feed({Key(MessageType::kChar, 'x'), Key(MessageType::kChar, 0xE9)});
  EXPECT_TRUE(Saw("field:text:x"));
  EXPECT_TRUE(Saw("field:char120"));
  EXPECT_TRUE(Saw("field:text:\xC3\xA9"));
  EXPECT_FALSE(Saw("field:char233"));
}

// What comes on the screen by itself (the test stands for the game's update
// that brings it) takes no press that begins within a person's reaction
// time: neither the button's going down nor its coming up reaches a window,
// wherever it is, and the press is logged with what came. From the reaction
// time on, a press is taken; the right button's press likewise.
TEST_F(Routing, APressBegunWithinAReactionTimeOfWhatCameByItselfIsNotTakenWhole) {
  thornmere_test::LogCapture log;
  auto* badge = new Probe("badge", TRect(10, 10, 60, 40));
  dialog->AddChild(badge, false);
  struct Case {
    MessageType down, up;
    uint32_t after;
    bool taken;
  };
  const uint32_t reaction = TPressGuard::kReactionMs;
  const Case cases[] = {
      {MessageType::kLButtonDown, MessageType::kLButtonUp, 0, false},
      {MessageType::kLButtonDown, MessageType::kLButtonUp, 40, false},
      {MessageType::kLButtonDown, MessageType::kLButtonUp, reaction - 1, false},
      {MessageType::kLButtonDown, MessageType::kLButtonUp, reaction, true},
      {MessageType::kLButtonDown, MessageType::kLButtonUp, 2000, true},
      {MessageType::kRButtonDown, MessageType::kRButtonUp, 40, false},
      {MessageType::kRButtonDown, MessageType::kRButtonUp, reaction, true},
  };
  int refused = 0;
  for (const Case& c : cases) {
    const bool left = c.down == MessageType::kLButtonDown;
    SCOPED_TRACE(std::string(left ? "left" : "right") + " press " + std::to_string(c.after) + " ms after");
    Journal().clear();
    manager->CameByItself(TString("the shop"));
    clock.Advance(c.after);
    Feed({At(c.down, 120, 120), At(c.up, 120, 120)});
    const std::string pressed = left ? "badge:down@10,10" : "badge:button1@10,10";
    const std::string released = left ? "badge:up@10,10" : "badge:button0@10,10";
    EXPECT_EQ(Saw(pressed), c.taken);
    EXPECT_EQ(Saw(released), c.taken);
    refused += c.taken ? 0 : 1;
    EXPECT_EQ(manager->GetPressGuard().GetRefused(), refused);
    clock.Advance(5000);
  }
  EXPECT_EQ(log.CountOf("input: a press at 120,120, 40 ms after the shop came by itself, is not taken"), 2);
  EXPECT_TRUE(log.Contains("input: the shop came by itself"));
}

// A card that comes by itself over part of the screen takes no press on it
// within the reaction time; beside it, presses reach what lies there.
TEST_F(Routing, WhatCameOverARectangleRefusesThePressesOnItAlone) {
  auto* card = new Probe("card", TRect(10, 10, 110, 60));
  auto* beside = new Probe("beside", TRect(200, 10, 260, 40));
  dialog->AddChild(card, false);
  dialog->AddChild(beside, false);
  const TRect area = card->GetScreenRect();
  manager->CameByItself(TString("a card"), &area);
  clock.Advance(40);
  Feed({At(MessageType::kLButtonDown, 120, 120), At(MessageType::kLButtonUp, 120, 120),
        At(MessageType::kLButtonDown, 310, 120), At(MessageType::kLButtonUp, 310, 120)});
  EXPECT_FALSE(Saw("card:down@10,10"));
  EXPECT_FALSE(Saw("card:up@10,10"));
  EXPECT_TRUE(Saw("beside:down@10,10"));
  EXPECT_TRUE(Saw("beside:up@10,10"));
  // The screen's arrival covers the card's rectangle and the rest.
  manager->CameByItself(TString("the shop"));
  clock.Advance(40);
  Feed({At(MessageType::kLButtonDown, 310, 120), At(MessageType::kLButtonUp, 310, 120)});
  EXPECT_EQ(Count("beside:down@10,10"), 1);
  EXPECT_EQ(manager->GetPressGuard().GetRefused(), 2);
}

// Once a reaction time has passed since the latest arrival, the game's next
// tick says that presses are taken again, once (a test of the game in
// another process waits for that line before it presses what came).
TEST_F(Routing, TheTickAfterTheReactionTimeSaysPressesAreTakenAgain) {
  thornmere_test::LogCapture log;
  const std::string again = "input: presses are taken again (after the card \"b\" came by itself)";
  manager->CameByItself(TString("the card \"a\""));
  clock.Advance(200);
  manager->CameByItself(TString("the card \"b\""));
  for (const uint32_t step : {0u, 200u, TPressGuard::kReactionMs - 200 - 1}) {
    clock.Advance(step);
    Send(Event(kEventIdle));
    EXPECT_EQ(log.CountOf("presses are taken again"), 0) << clock.GetMilliseconds();
  }
  clock.Advance(1);
  Send(Event(kEventIdle));
  Send(Event(kEventIdle));
  EXPECT_EQ(log.CountOf("presses are taken again"), 1);
  EXPECT_TRUE(log.Contains(again));
}

// A press not taken stays not taken to its end, however late its button
// comes up; a press whose button went down before something came is taken
// to its end. The next press after a refused one is judged on its own.
TEST_F(Routing, APressIsJudgedByWhenItsButtonWentDown) {
  auto* badge = new Probe("badge", TRect(10, 10, 60, 40));
  dialog->AddChild(badge, false);
  manager->CameByItself(TString("a medal"));
  clock.Advance(10);
  Feed({At(MessageType::kLButtonDown, 120, 120)});
  clock.Advance(1000);
  Feed({At(MessageType::kLButtonUp, 120, 120)});
  EXPECT_FALSE(Saw("badge:down@10,10"));
  EXPECT_FALSE(Saw("badge:up@10,10"));
  Feed({At(MessageType::kLButtonDown, 120, 120)});
  manager->CameByItself(TString("a card"));
  clock.Advance(10);
  Feed({At(MessageType::kLButtonUp, 120, 120)});
  EXPECT_TRUE(Saw("badge:down@10,10"));
  EXPECT_TRUE(Saw("badge:up@10,10"));
}

// What the player's own input brings (the window a press opens, the next
// card its OK brings, what a key shows) is no arrival: the quickest next
// press is taken. What the game's own tick brings, also a tick run from
// inside that input, comes by itself.
TEST_F(Routing, WhatThePlayersOwnInputBringsTakesTheNextPress) {
  class Tick : public TTask {
   public:
    bool Run() override {
      if (work) work();
      return true;
    }
    std::function<void()> work;
  };
  auto* button = new Probe("button", TRect(10, 10, 60, 40));
  auto* field = new Probe("field", TRect(100, 10, 160, 40));
  dialog->AddChild(button, false);
  dialog->AddChild(field, false);
  manager->SetFocus(field);
  button->actions["up"] = [&] { manager->CameByItself(TString("the next card")); };
  field->actions["key"] = [&] { manager->CameByItself(TString("the pause")); };
  const std::vector<sys::NativeMessage> press = {At(MessageType::kLButtonDown, 120, 120),
                                                 At(MessageType::kLButtonUp, 120, 120)};
  for (const bool key : {false, true}) {
    SCOPED_TRACE(key ? "after a key" : "after a press");
    if (key)
      Feed({Key(MessageType::kKeyDown, 27)});
    else
      Feed({press[0], press[1]});
    Journal().clear();
    clock.Advance(1);
    Feed({press[0], press[1]});
    EXPECT_TRUE(Saw("button:down@10,10"));
    EXPECT_TRUE(Saw("button:up@10,10"));
  }
  EXPECT_EQ(manager->GetPressGuard().GetRefused(), 0);
  auto* tick = new Tick();
  dialog->AddTask(tick);
  button->actions["up"] = [&] {
    tick->work = [&] { manager->CameByItself(TString("a medal")); };
    Send(Event(kEventIdle));
  };
  Feed({press[0], press[1]});
  Journal().clear();
  clock.Advance(1);
  Feed({press[0], press[1]});
  EXPECT_FALSE(Saw("button:down@10,10"));
  EXPECT_EQ(manager->GetPressGuard().GetRefused(), 1);
}

TEST_F(ManagerTest, EventsWithAnEmptyStackAreDropped) {
  manager->PopModal();
  Send(Event(kEventIdle));  // deletes the root
  ASSERT_EQ(manager->GetTopModal(), nullptr);
  manager->PostMessage(new TMessage(kGeneric, TString("later"), nullptr));
  Send(Event(kEventMouseDown, 1, 1));
  Send(Event(kEventKeyDown, 0, 0, 'A'));
  // Nothing was delivered: the message waits (behind the root's closing notice).
  EXPECT_TRUE(script.received.empty());
  ASSERT_FALSE(manager->GetMessageQueue().empty());
  EXPECT_EQ(std::string(manager->GetMessageQueue().back()->GetName().CStr()), "later");
}

TEST_F(ManagerTest, CloseEventResumesTheScriptOnlyWhileItIsSuspended) {
  Send(Event(kEventClose));
  EXPECT_EQ(script.resumes, 0);
  script.suspended = true;
  Send(Event(kEventClose));
  EXPECT_EQ(script.resumes, 1);
}

TEST_F(ManagerTest, QuitNowAsksThePlatformToQuitAndReachesNoWindow) {
  manager->PostMessage(new TMessage(kQuitNow, TString(), nullptr));
  Send(Event(kEventIdle));
  EXPECT_EQ(host.quits, 1);
  EXPECT_EQ(host.lastQuit, 0);
  EXPECT_TRUE(script.received.empty());
}

TEST_F(ManagerTest, UntargetedMessagesGoToListenersThenTheFocusWindow) {
  struct Listener : TMessageListener {
    int seen = 0;
    bool consume = false;
    bool OnMessage(TMessage*) override {
      ++seen;
      return consume;
    }
  };
  auto* listener = new Listener();
  manager->AddMessageListener(listener);  // the manager deletes it
  auto* field = new Probe("field", TRect(0, 0, 10, 10));
  root->AddChild(field, false);
  manager->SetFocus(field);
  manager->PostMessage(new TMessage(kGeneric, TString("one"), nullptr));
  Send(Event(kEventIdle));
  EXPECT_EQ(listener->seen, 1);
  EXPECT_TRUE(Saw("field:msg0:one"));
  listener->consume = true;
  manager->PostMessage(new TMessage(kGeneric, TString("two"), nullptr));
  Send(Event(kEventIdle));
  EXPECT_FALSE(Saw("field:msg0:two"));
  EXPECT_TRUE(manager->RemoveMessageListener(listener));
  EXPECT_FALSE(manager->RemoveMessageListener(listener));
  delete listener;
}

TEST_F(ManagerTest, MessageToAQueuedWindowArrivesUntargeted) {
  auto* target = new Probe("target", TRect(0, 0, 10, 10));
  auto* child = new Probe("child", TRect(0, 0, 5, 5));
  auto* focus = new Probe("focus", TRect(20, 0, 30, 10));
  root->AddChild(target, false);
  target->AddChild(child, false);
  root->AddChild(focus, false);
  manager->PostMessage(new TMessage(kGeneric, TString("m"), child));
  manager->SetFocus(focus);
  manager->DeleteWindowLater(target);
  EXPECT_EQ(manager->GetMessageQueue().front()->GetTarget(), nullptr);
  Send(Event(kEventIdle));
  EXPECT_TRUE(Saw("focus:msg0:m"));
  EXPECT_TRUE(Saw("child:deleted"));
}

TEST_F(ManagerTest, OverlayInsideAnotherOverlayIsDeletedOnceWithTheManager) {
  // Either overlay may be the first one the manager's destructor reaches.
  for (const bool outerFirst : {false, true}) {
    if (!manager) {
      manager = std::make_unique<TWindowManager>();
      manager->SetScript(&script);
    }
    Journal().clear();
    auto* outer = new Probe("outer", TRect(0, 0, 50, 50));
    auto* inner = new Probe("inner", TRect(0, 0, 10, 10));
    outer->AddChild(inner, false);
    manager->AddOverlay(outerFirst ? inner : outer);
    manager->AddOverlay(outerFirst ? outer : inner);
    manager.reset();
    EXPECT_EQ(Count("outer:deleted"), 1) << outerFirst;
    EXPECT_EQ(Count("inner:deleted"), 1) << outerFirst;
  }
}

TEST_F(ManagerTest, QueueingAWindowForgetsItsWholeSubtreeAtOnce) {
  ModalProbe* dialog = PushDialog("dialog", TRect(0, 0, 100, 100));
  auto* panel = new Probe("panel", TRect(0, 0, 50, 50));
  auto* field = new Probe("field", TRect(0, 0, 10, 10));
  dialog->AddChild(panel, false);
  panel->AddChild(field, false);
  dialog->SetFocus(field);
  manager->SetFocus(field);
  manager->AddHover(field);
  manager->AddOverlay(panel);  // odd, but it must not be deleted twice
  script.PushParentWindow(field);
  manager->DeleteWindowLater(panel);
  manager->DeleteWindowLater(panel);  // already queued: ignored
  EXPECT_EQ(manager->GetDeleteListSize(), 1u);
  EXPECT_EQ(manager->GetFocus(), nullptr);
  EXPECT_EQ(dialog->GetFocusChild(), nullptr);
  EXPECT_TRUE(manager->GetHoverList().empty());
  EXPECT_TRUE(manager->GetOverlays().empty());
  EXPECT_EQ(script.parents.back(), dialog);
  EXPECT_TRUE(dialog->GetChildren().empty());
  Send(Event(kEventIdle));
  EXPECT_EQ(Count("panel:deleted"), 1);
  EXPECT_EQ(Count("field:deleted"), 1);
}

TEST_F(ManagerTest, DeletingAWindowWithStackedModalsPopsThemFirst) {
  auto* host = new Probe("host", TRect(0, 0, 100, 100));
  root->AddChild(host, false);
  ModalProbe* first = PushDialog("first", TRect(0, 0, 50, 50));
  // A dialog pushed from a window inside the root: it becomes a child of
  // the top (the root), then is moved into the host.
  host->AddChild(first, false);
  ModalProbe* second = PushDialog("second", TRect(0, 0, 20, 20));
  manager->DeleteWindowLater(host);
  EXPECT_EQ(manager->GetTopModal(), root);
  EXPECT_EQ(script.parents.back(), root);
  Send(Event(kEventIdle));
  EXPECT_EQ(Count("first:deleted"), 1);
  EXPECT_EQ(Count("second:deleted"), 1);
  EXPECT_EQ(Count("host:deleted"), 1);
  (void)second;
}

TEST_F(ManagerTest, DeletingAStackedModalDirectlyLeavesNoStackEntry) {
  ModalProbe* dialog = PushDialog("dialog", TRect(0, 0, 50, 50));
  ModalProbe* top = PushDialog("top", TRect(0, 0, 20, 20));
  TWindow::Destroy(dialog);
  EXPECT_EQ(manager->GetTopModal(), root);
  Send(Event(kEventIdle));
  EXPECT_EQ(Count("dialog:deleted"), 1);
  EXPECT_EQ(Count("top:deleted"), 1);
  (void)top;
}

TEST_F(ManagerTest, NestedHandleEventFreesNothingInUse) {
  auto* outer = new Probe("outer", TRect(0, 0, 100, 100));
  root->AddChild(outer, false);
  outer->handles = {"down"};
  outer->actions["down"] = [&] {
    manager->DeleteWindowLater(outer);
    // A handler running a nested loop: nothing may be freed under it.
    manager->HandleEvent(Event(kEventIdle));
    manager->HandleEvent(Event(kEventMouseMove, 5, 5));
    outer->Note("still-alive");
  };
  Send(Event(kEventMouseDown, 5, 5));
  EXPECT_TRUE(Saw("outer:still-alive"));
  EXPECT_EQ(Count("outer:deleted"), 0);
  Send(Event(kEventIdle));
  EXPECT_EQ(Count("outer:deleted"), 1);
}

TEST_F(ManagerTest, EventsRunByAHandlerDuringAPopFreeNothing) {
  ModalProbe* below = PushDialog("below", TRect(0, 0, 100, 100));
  ModalProbe* top = PushDialog("top", TRect(0, 0, 50, 50));
  auto* child = new Probe("child", TRect(0, 0, 10, 10));
  top->AddChild(child, false);
  // The window beneath runs an event loop when it gets the focus back.
  below->onFocus = [&] { manager->HandleEvent(Event(kEventIdle)); };
  manager->PopModal();  // from outside any event
  EXPECT_TRUE(Saw("child:popped"));
  EXPECT_EQ(Count("top:deleted"), 0);
  below->onFocus = nullptr;
  Send(Event(kEventIdle));
  EXPECT_EQ(Count("top:deleted"), 1);
  EXPECT_EQ(Count("child:deleted"), 1);
}

TEST_F(ManagerTest, RealWindowScriptGetsTheManagersFunctionsAndPostsThroughIt) {
  struct RealScript : wtest::FakeScript {
    TWindowScript window;
    TWindowScript* GetWindowScript() override { return &window; }
  } real;
  manager->SetScript(&real);
  EXPECT_EQ(manager->GetScript(), &real.window);
  real.window.DoLuaString(TString("SetTopModalOnly(true)"));
  EXPECT_TRUE(manager->IsTopModalOnly());
  PushDialog("named", TRect(0, 0, 10, 10));
  real.window.DoLuaString(TString("DoPopModal('named')"));
  EXPECT_EQ(manager->GetTopModal(), root);
  real.window.DoLuaString(TString("PostMessage(CreateNamedMessage(1001, 'hi'))"));
  ASSERT_FALSE(manager->GetMessageQueue().empty());
  EXPECT_EQ(manager->GetMessageQueue().back()->GetKind(), 1001);
  manager->SetScript(&script);
}

TEST_F(ManagerTest, PushModalRefusesNoneAndStackedWindows) {
  thornmere_test::LogCapture log;
  EXPECT_FALSE(manager->PushModal(nullptr));
  ModalProbe* dialog = PushDialog("dialog", TRect(0, 0, 50, 50));
  EXPECT_FALSE(manager->PushModal(dialog));
  EXPECT_FALSE(manager->PushModal(root));
  EXPECT_EQ(manager->GetModalStack().size(), 2u);
  EXPECT_TRUE(log.Contains("ERROR: PushModal"));
}

TEST_F(ManagerTest, PushedModalTakesTheSizeBeneathAndPausesTheClockBelow) {
  auto* dialog = new ModalProbe("dialog");
  manager->PushModal(dialog);
  EXPECT_EQ(dialog->GetWidth(), 800);
  EXPECT_EQ(dialog->GetHeight(), 600);
  EXPECT_TRUE(root->GetClock().IsPaused());
  EXPECT_FALSE(dialog->GetClock().IsPaused());
  EXPECT_EQ(manager->GetFocus(), dialog);
  manager->PopModal();
  EXPECT_TRUE(root->GetClock().IsPaused());  // PopModal does not restart it
  manager->DoPopModal(TString("nothing"));
  EXPECT_FALSE(root->GetClock().IsPaused());
}

TEST_F(ManagerTest, DoPopModalPopsUpToTheNamedWindow) {
  PushDialog("a", TRect(0, 0, 50, 50));
  PushDialog("b", TRect(0, 0, 40, 40));
  PushDialog("c", TRect(0, 0, 30, 30));
  manager->DoPopModal(TString("nothing"));
  EXPECT_EQ(manager->GetModalStack().size(), 4u);
  manager->DoPopModal(TString("b"));
  EXPECT_EQ(manager->GetModalStack().size(), 2u);
  ModalProbe* d = PushDialog("", TRect(0, 0, 30, 30));
  manager->DoPopModal(d->GetIdString());
  EXPECT_EQ(manager->GetModalStack().size(), 2u);
}

TEST_F(ManagerTest, NameOfAWindowBetweenModalsPopsTheModalHoldingIt) {
  auto* panel = new Probe("panel", TRect(0, 0, 100, 100));
  ModalProbe* a = PushDialog("a", TRect(0, 0, 200, 200));
  a->AddChild(panel, false);
  auto* b = new ModalProbe("b", TRect(0, 0, 50, 50));
  manager->PushModal(b);
  panel->AddChild(b, false);  // b now lies inside the panel
  manager->DoPopModal(TString("panel"));
  EXPECT_EQ(manager->GetTopModal(), root);
}

TEST_F(ManagerTest, ScriptParentFollowsTheTopModal) {
  EXPECT_EQ(script.parents.back(), root);
  ModalProbe* d = PushDialog("d", TRect(0, 0, 10, 10));
  EXPECT_EQ(script.parents.back(), d);
  manager->RunScriptInWindow(d, TString("x.lua"));
  EXPECT_EQ(script.ran.back(), "file:x.lua");
  EXPECT_EQ(script.parents.size(), 1u);
  manager->PopModal();
  EXPECT_EQ(script.parents.back(), root);
}

}  // namespace

namespace {

// The window script's task rides on the platform's task list: a coroutine
// waiting for time is resumed by the platform's idle passes, and the entry
// goes away cleanly whichever of the manager, the script and the platform
// ends first.
TEST(ManagerScriptTask, PlatformTasksResumeTheScriptWhicheverSideEndsFirst) {
  for (int order = 0; order < 3; ++order) {
    TManualTimeSource clock(1000);
    TScopedPlatformTimeSource time(&clock);
    thornmere_test::TEngineScope scope;
    TPlatformOptions options;
    options.time = &clock;
    scope.UsePlatform(options);
    TTaskList& tasks = scope.Platform()->GetTaskList();
    auto manager = std::make_unique<TWindowManager>();
    auto script = std::make_unique<TWindowScript>();
    manager->SetScript(script.get());
    ASSERT_EQ(tasks.Size(), 1u);
    script->DoLuaString(TString("return function() HandleGetMessage(100) resumed = true end"));
    tasks.DoAll(0);
    EXPECT_EQ(script_test::Global(script->GetState(), "resumed"), "<nil>");
    clock.Advance(100);
    tasks.DoAll(0);
    EXPECT_EQ(script_test::Global(script->GetState(), "resumed"), "true") << order;
    if (order == 0) {
      manager->SetScript(nullptr);  // the entry leaves at the next pass
      tasks.DoAll(0);
      EXPECT_EQ(tasks.Size(), 0u);
      manager.reset();
    } else if (order == 1) {
      manager.reset();  // the manager first, then the platform's list
      script.reset();
      tasks.DoAll(0);
      EXPECT_EQ(tasks.Size(), 0u);
    } else {
      tasks.DeleteAll();  // the list first: the manager is told
      EXPECT_EQ(tasks.Size(), 0u);
      manager.reset();
    }
  }
}

}  // namespace
