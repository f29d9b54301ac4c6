// The cursor button, the slider with a test sound and the text visual, made
// from dialog tables by their registered types, with input arriving through
// the event pump and the hand the cursor button gives noted.
#include "game/framework/ui/widgets_ext.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/files/xml.h"
#include "engine/script/message.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/ui/message_listener.h"
#include "game/framework/ui/window_hand.h"
#include "tests/game/framework/framework_window_support.h"

namespace {

// Untargeted posted messages, as "kind:text".
struct WidgetRecorder : cMessageListener {
  std::vector<std::string> seen;
  bool OnMessage(TMessage* message) override {
    seen.push_back(std::to_string(message->GetKind()) + ":" + message->GetName().CStr());
    return false;
  }
};

// The act functions of the hand test reach the fixture through a Widgets reference from inside a
// derived test class, where C++ refuses protected members, so what they use has to be public.
class Widgets : public fwtest::PumpedWindowTest {
 public:
  // Notes whether a window button has the hand now.
  void Hand() { hands.push_back(WindowButtonHasTheHand() ? "hand" : "arrow"); }
  std::vector<std::string> hands;

 protected:
  void SetUp() override {
    fwtest::PumpedWindowTest::SetUp();
    RegisterFrameworkWindows(manager.get());
  }
  // The singletons go before the base's own teardown. One test has already destroyed the store by
  // then, so its Destroy has to accept a second call.
  void TearDown() override {
    cControlCommands::Destroy();
    cContextManager::Destroy();
    fwtest::PumpedWindowTest::TearDown();
  }
};

TEST_F(Widgets, TypesAreRegisteredWithTheirIdentities) {
  struct Case {
    const char* type;
    // The creator function is both the class's identity, compared by IsKindOf and by the type
    // lookup, and the factory the loop calls to make a window.
    TWindowClassId creator;
    const char* className;
    TWindowClassId base;
  } cases[] = {
      {"Button_cr", cButtonCursor::GetCreator(), "cButtonCursor", TButton::GetCreator()},
      {"SliderExt", cSliderExt::GetCreator(), "cSliderExt", TSlider::GetCreator()},
      {"TextVisual", cTextVisual::GetCreator(), "cTextVisual", TText::GetCreator()},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(script->FindWindowType(TString(c.type)), c.creator) << c.type;
    std::unique_ptr<TWindow> w(c.creator());
    EXPECT_STREQ(w->ClassName(), c.className);
    EXPECT_TRUE(w->IsKindOf(c.creator));
    EXPECT_TRUE(w->IsKindOf(c.base));
    EXPECT_TRUE(w->IsKindOf(TWindow::GetCreator()));
  }
  std::unique_ptr<TWindow> button(cButtonCursor::Creator());
  EXPECT_TRUE(button->IsKindOf(TLayeredWindow::ClassId));
  EXPECT_FALSE(button->IsKindOf(cSliderExt::GetCreator()));
}

TEST_F(Widgets, CursorButtonHandThroughThePump) {
  // A button at (100, 100) 80 x 40 inside a probe that records what passes to it.
  struct Case {
    const char* what;
    // Gets the fixture and the button under test. It may destroy the button, so the loop doesn't
    // use that pointer after the call.
    std::function<void(Widgets&, TWindow*)> act;
    std::vector<std::string> hands;
    bool parentSawPress;
  };
  const Case cases[] = {
      {"over, then away",
       [](Widgets& t, TWindow*) {
         t.MoveTo(120, 120);
         t.Hand();
         t.MoveTo(400, 400);
         t.Hand();
       },
       {"hand", "arrow"},
       false},
      {"a press and release inside are the button's, the hand kept throughout",
       [](Widgets& t, TWindow*) {
         t.MoveTo(120, 120);
         t.Press(120, 120);
         t.Hand();
         t.Release(120, 120);
         t.Hand();
       },
       {"hand", "hand"},
       false},
      {"a hovered button that goes takes its hand",
       [](Widgets& t, TWindow* b) {
         t.MoveTo(120, 120);
         // No mouse move follows the destroy, so the hand has to go with the window itself and not
         // wait for the next pointer event.
         TWindow::Destroy(b);
         t.Hand();
       },
       {"arrow"},
       false},
      {"a hovered button hidden gives no hand",
       [](Widgets& t, TWindow* b) {
         t.MoveTo(120, 120);
         // Only the visible bit is cleared and the pointer stays where it was, over the hidden
         // button; the answer must still turn to the arrow.
         b->SetFlags(b->GetFlags() & ~kWindowVisible);
         t.Hand();
       },
       {"arrow"},
       false},
  };
  ASSERT_EQ(Lua("clicks = 0"), "");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    hands.clear();
    wtest::Journal().clear();
    auto* parent = new wtest::Probe("parent", TRect(0, 0, 800, 600));
    manager->GetTopModal()->AddChild(parent, false);
    ASSERT_EQ(Lua("MakeDialog{ Button_cr{ name = 'b', x = 100, y = 100, w = 80, h = 40,"
                  " command = function() clicks = clicks + 1 end } }"),
              "");
    TWindow* button = Find("b");
    ASSERT_NE(button, nullptr);
    // MakeDialog puts the button on the modal. Moving it into the probe, which also starts at (0,
    // 0), makes the probe the next to receive what the button lets pass and keeps the button at
    // (100, 100) on the screen.
    parent->AddChild(button, false);
    c.act(*this, button);
    EXPECT_EQ(hands, c.hands);
    EXPECT_EQ(wtest::Saw("parent:down@20,20") || wtest::Saw("parent:up@20,20"), c.parentSawPress);
    // The pointer leaves before the windows go and then moves once more to a new spot, so the next
    // case doesn't begin with the pointer over its button.
    MoveTo(700, 500);
    TWindow::Destroy(parent);
    Feed(sys::MessageType::kMouseMove, 710, 510);
  }
  // The one click queued its command for the script's loop.
  ASSERT_EQ(Lua("while table.getn(gCommandQueue) > 0 do table.remove(gCommandQueue, 1)() end"), "");
  // Only the second case presses and releases, so one run of the command is expected over all
  // four; hiding, destroying or just leaving the button must queue none.
  EXPECT_EQ(Global("clicks"), "1");
}

TEST_F(Widgets, CursorButtonKnowsWhetherItHasThePointer) {
  ASSERT_EQ(Lua("MakeDialog{ Button_cr{ name = 'b', x = 100, y = 100, w = 80, h = 40 } }"), "");
  MoveTo(120, 120);
  auto* b = FindAs<cButtonCursor>("b");
  ASSERT_NE(b, nullptr);
  EXPECT_TRUE(b->IsHovered());
  MoveTo(400, 400);
  EXPECT_FALSE(b->IsHovered());
}

class TextVisuals : public Widgets {
 protected:
  void SetUp() override {
    Widgets::SetUp();
    TXmlNode config;
    store = cContextManager::CreateFrom(config, L);
    ASSERT_NE(store, nullptr);
    store->SetNotify(true);
    cControlCommands::Create();
  }
  cContextManager* store = nullptr;
};

TEST_F(TextVisuals, WatchesTheNamesUpToTheFirstEmptyOne) {
  ASSERT_EQ(Lua("calls = '' MakeDialog{ TextVisual{ name = 'count', w = 200, h = 30, label = '#0',"
                " context = { 'a', '', 'b' },"
                " context_change = function(n, o, v)"
                "   calls = calls .. type(n) .. ':' .. n .. ':' .. type(o) .. o .. ':' .. type(v) .. v .. ';'"
                "   count_SetText('#' .. v) end } }"),
            "");
  auto* visual = FindAs<cTextVisual>("count");
  ASSERT_NE(visual, nullptr);
  EXPECT_EQ(visual->GetContextNames(), std::vector<TString>{TString("a")});
  store->SupplyItem(TString("b"), 5);
  // The empty second name ends the list, so 'b' after it is not watched and its change runs
  // nothing.
  EXPECT_EQ(Global("calls"), "");
  store->SupplyItem(TString("a"), 2);
  store->SetItemCount(TString("a"), -7);
  // A watched name starts at 0, so supplying 2 reads 0 to 2 and setting -7 reads 2 to -7; both
  // values arrive as Lua numbers, the name as a string.
  EXPECT_EQ(Global("calls"), "string:a:number0:number2;string:a:number2:number-7;");
  EXPECT_EQ(visual->GetText(), TString("#-7"));
}

TEST_F(TextVisuals, SetTextFromScriptAndControlCommandsKeepsQuotes) {
  ASSERT_EQ(Lua("MakeDialog{ TextVisual{ name = 'label', w = 300, h = 30, label = '#start' } }"), "");
  auto* visual = FindAs<cTextVisual>("label");
  ASSERT_NE(visual, nullptr);
  ASSERT_EQ(Lua("label_SetText('plain')"), "");
  EXPECT_EQ(visual->GetText(), TString("plain"));
  // The quotes, the closing long bracket and the backslash would each spoil the text if it were
  // pasted into Lua source in one of the usual literals, so it must come through unchanged.
  const TString tricky("it's \"quoted\" ]] \\ end");
  cControlCommands::Invoke_SetText(TString("label"), tricky);
  EXPECT_EQ(visual->GetText(), tricky);
}

TEST_F(TextVisuals, AnErrorGoesToAlertAndTheVariableKeepsItsValue) {
  ASSERT_EQ(Lua("alerts = 0 function _ALERT(m) alerts = alerts + 1 last = m end"
                " MakeDialog{ TextVisual{ name = 'bad', w = 10, h = 10, context = { 'x' },"
                " context_change = function() error('broken handler') end } }"),
            "");
  store->SetItemCount(TString("x"), 4);
  EXPECT_EQ(Global("alerts"), "1");
  EXPECT_NE(Global("last").find("broken handler"), std::string::npos);
  EXPECT_EQ(store->GetCount(TString("x")), 4);
}

TEST_F(TextVisuals, DestroyClearsOnlyItsOwnGlobalAndListens) {
  ASSERT_EQ(Lua("hits = 0 MakeDialog{ TextVisual{ name = 'twin', w = 10, h = 10, context = { 'v' },"
                " context_change = function() hits = hits + 1 end } }"),
            "");
  TWindow* first = Find("twin");
  // Keeps the first window's function before the second window of the same name overwrites the
  // global.
  ASSERT_EQ(Lua("kept = twin_SetText"), "");
  ASSERT_EQ(Lua("MakeDialog{ TextVisual{ name = 'twin', w = 10, h = 10, label = '#second' } }"), "");
  TWindow* second = nullptr;
  for (TWindow* w : manager->GetTopModal()->GetChildren())
    if (w != first && w->GetName() == TString("twin")) second = w;
  ASSERT_NE(second, nullptr);
  TWindow::Destroy(first);
  // The survivor keeps its own function; the first no longer listens.
  ASSERT_EQ(Lua("twin_SetText('still here')"), "");
  EXPECT_EQ(second->CastToText()->GetText(), TString("still here"));
  store->SupplyItem(TString("v"), 1);
  EXPECT_EQ(Global("hits"), "0");
  // The function kept from the destroyed window must end in a script error, not reach a window
  // that is gone.
  EXPECT_NE(Lua("kept('gone')"), "");
  TWindow::Destroy(second);
  EXPECT_EQ(Global("twin_SetText"), "<nil>");
}

TEST_F(TextVisuals, VisualThatOutlivesTheStoreGoesQuietly) {
  ASSERT_EQ(Lua("MakeDialog{ TextVisual{ name = 'late', w = 10, h = 10, context = { 'v' },"
                " context_change = function() DestroyWindow('late') end } }"),
            "");
  // The handler destroys its own window while it is being told.
  store->SupplyItem(TString("v"), 1);
  // One more event passes before the window is looked for, so a destroy put off until the handler
  // has returned is accepted too.
  Feed(sys::MessageType::kMouseMove, 1, 1);
  EXPECT_EQ(Find("late"), nullptr);
  ASSERT_EQ(Lua("MakeDialog{ TextVisual{ name = 'last', w = 10, h = 10, context = { 'w' } } }"), "");
  // The reverse order: the store dies while 'last' still watches it, and the window's own end must
  // then not reach for the store.
  cContextManager::Destroy();
  TWindow::Destroy(Find("last"));
}

}  // namespace
