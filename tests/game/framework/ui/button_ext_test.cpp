// The extended button through the event pump: activation by command,
// whether it has the pointer (the hand the game's cursor shows over it) as
// the pointer goes from button to button or its panel lets the pointer
// through, the messages 1010 and 1012 (the
// latter reaching the window manager's script), and a hovered button
// destroyed alone or with the whole manager.
#include "game/framework/ui/button_ext.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/control_kinds.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/ui/message_listener.h"
#include "game/framework/ui/window_hand.h"
#include "tests/game/framework/framework_window_support.h"

namespace {

// Posted messages of the button kinds, in the same journal as the hand.
struct Recorder : cMessageListener {
  std::vector<std::string>* journal = nullptr;
  bool OnMessage(TMessage* message) override {
    const int kind = message->GetKind();
    if (kind == kButtonHoverLost || kind == kButtonMouseMove) journal->push_back(std::to_string(kind));
    return false;
  }
};

class ButtonExt : public fwtest::PumpedWindowTest {
 public:
  // For the steps of the case table.
  using fwtest::WindowTest::Lua;
  using wlib::LibraryTest::Find;
  using wlib::LibraryTest::Idle;
  // Notes in the journal whether a window button has the hand now.
  void Hand() { journal.push_back(WindowButtonHasTheHand() ? "hand" : "arrow"); }
  // Notes whether a press at the screen point would be a window button's.
  void ButtonAt(int x, int y) { journal.push_back(WindowButtonAt(TPoint(x, y)) ? "button" : "none"); }

 protected:
  void SetUp() override {
    fwtest::PumpedWindowTest::SetUp();
    recorder = std::make_unique<Recorder>();
    recorder->journal = &journal;
    RegisterFrameworkWindows(manager.get());
    cControlCommands::Create();
  }
  void TearDown() override {
    cControlCommands::Destroy();
    recorder.reset();
    fwtest::PumpedWindowTest::TearDown();
  }
  // Two buttons 80 x 40 centred on (140, 120) and (240, 120), inside a
  // probe that records what reaches it.
  void MakeButtons() {
    parent = new wtest::Probe("parent", TRect(0, 0, 800, 600));
    manager->GetTopModal()->AddChild(parent, false);
    ASSERT_EQ(Lua("MakeDialog{ ButtonExt{ name = 'a', x = 140, y = 120, w = 80, h = 40,"
                  "  command = function() clicks = clicks + 1 end },"
                  " ButtonExt{ name = 'b', x = 240, y = 120, w = 80, h = 40 } }"),
              "");
    for (const char* name : {"a", "b"}) {
      TWindow* w = Find(name);
      ASSERT_NE(w, nullptr);
      parent->AddChild(w, false);
    }
    // The first update of the buttons' timers centres them.
    Tick(20);
    Idle();
  }
  int QueuedForScript(int kind) {
    Lua("n = 0 for i = 1, table.getn(gMessageQueue) do if gMessageQueue[i].type == " + std::to_string(kind) +
        " then n = n + 1 end end");
    return std::stoi(Global("n"));
  }

  std::vector<std::string> journal;
  std::unique_ptr<Recorder> recorder;
  wtest::Probe* parent = nullptr;
};

TEST_F(ButtonExt, KindAndPlacement) {
  MakeButtons();
  auto* a = FindAs<cButtonExt>("a");
  ASSERT_NE(a, nullptr);
  EXPECT_STREQ(a->ClassName(), "cButtonExt");
  EXPECT_TRUE(a->IsKindOf(cButtonExt::GetCreator()));
  EXPECT_TRUE(a->IsKindOf(TButton::GetCreator()));
  EXPECT_TRUE(a->IsKindOf(TLayeredWindow::ClassId));
  EXPECT_TRUE(a->IsKindOf(TWindow::GetCreator()));
  EXPECT_EQ(script->FindWindowType(TString("ButtonExt")), cButtonExt::GetCreator());
  // Centred on the control position after an update.
  EXPECT_EQ(a->GetRect(), TRect(100, 100, 180, 140));
  EXPECT_FALSE(a->IsActive()) << "inactive until a command names it";
  // The control's SetPosition moves by the whole size; the next update centres again.
  a->SetPosition(300, 300);
  EXPECT_EQ(a->GetRect(), TRect(220, 260, 300, 300));
  a->Update();
  EXPECT_EQ(a->GetRect(), TRect(100, 100, 180, 140));
}

TEST_F(ButtonExt, HandAndMessagesThroughThePump) {
  struct Case {
    const char* what;
    const char* activate;  // script run first
    std::function<void(ButtonExt&)> act;
    std::vector<std::string> journal;
    int clicks;
  };
  const Case cases[] = {
      {"inactive: a press and release neither click nor reach the parent, moves do nothing",
       "",
       [](ButtonExt& t) {
         t.MoveTo(120, 120);
         t.Hand();
         t.Press(120, 120);
         t.Release(120, 120);
       },
       {"arrow"},
       0},
      {"active: moves post 1012, the hand on entry, 1010 and the arrow on leaving",
       "ActivateControl('a')",
       [](ButtonExt& t) {
         t.MoveTo(120, 120);
         t.Hand();
         t.MoveTo(400, 400);
         t.Hand();
       },
       {"1012", "hand", "1010", "arrow"},
       0},
      {"active: a press and release click, the hand held throughout",
       "ActivateControl('a')",
       [](ButtonExt& t) {
         t.MoveTo(120, 120);
         t.Press(120, 120);
         t.Hand();
         t.Release(120, 120);
         t.Hand();
       },
       {"1012", "hand", "hand"},
       1},
      {"deactivating a hovered button takes its hand and posts 1010",
       "ActivateControl('a')",
       [](ButtonExt& t) {
         t.MoveTo(120, 120);
         t.Lua("DeactivateControl('a')");
         t.Idle();
         t.Hand();
       },
       {"1012", "1010", "arrow"},
       0},
      {"from one hovered button to another the hand stays",
       "ActivateControl('a') ActivateControl('b')",
       [](ButtonExt& t) {
         t.MoveTo(120, 120);
         t.MoveTo(220, 120);  // leaves a and enters b in the same move
         t.Hand();
         t.MoveTo(224, 120);  // stays on b
         t.Hand();
       },
       {"1012", "1010", "1012", "hand", "1012", "hand"},
       0},
      {"a hovered button in a window that comes to let the pointer through (a panel on its way out) loses "
       "its hand and its point, and the press there is not its own",
       "ActivateControl('a')",
       [](ButtonExt& t) {
         t.MoveTo(120, 120);
         t.ButtonAt(120, 120);
         t.Find("a")->GetParent()->SetPointerThrough(true);
         t.Hand();
         t.ButtonAt(120, 120);
         t.Press(120, 120);
         t.Release(120, 120);
       },
       {"1012", "button", "arrow", "none", "1010"},
       0},
      {"a hovered button destroyed takes its hand and posts 1010",
       "ActivateControl('a')",
       [](ButtonExt& t) {
         t.MoveTo(120, 120);
         TWindow::Destroy(t.Find("a"));
         t.Idle();
         t.Hand();
       },
       {"1012", "1010", "arrow"},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_EQ(Lua("clicks = 0 gMessageQueue = {}"), "");
    MakeButtons();
    ASSERT_EQ(Lua(c.activate), "");
    Idle();
    journal.clear();
    wtest::Journal().clear();
    c.act(*this);
    EXPECT_EQ(journal, c.journal);
    EXPECT_FALSE(wtest::Saw("parent:down@20,20") || wtest::Saw("parent:up@20,20"));
    ASSERT_EQ(Lua("while table.getn(gCommandQueue) > 0 do table.remove(gCommandQueue, 1)() end"), "");
    EXPECT_EQ(Global("clicks"), std::to_string(c.clicks));
    // 1012 is nobody's: it reaches the window manager's script.
    int moves = 0;
    for (const std::string& e : c.journal) moves += e == "1012";
    EXPECT_EQ(QueuedForScript(kButtonMouseMove), moves);
    MoveTo(700, 500);
    TWindow::Destroy(parent);
    Idle();
  }
}

// A button that loses the pointer while another still has it leaves the
// hand to that one.
TEST_F(ButtonExt, ButtonLeftWhileAnotherHasThePointerLeavesItTheHand) {
  MakeButtons();
  ASSERT_EQ(Lua("ActivateControl('a') ActivateControl('b')"), "");
  Idle();
  MoveTo(224, 120);
  auto* a = FindAs<cButtonExt>("a");
  ASSERT_TRUE(FindAs<cButtonExt>("b")->IsHovered());
  a->OnStateChanged(kButtonHover, kButtonNormal);  // as a press-and-drag would leave it
  journal.clear();
  a->OnMouseLeave();
  Idle();
  Hand();
  EXPECT_EQ(journal, (std::vector<std::string>{"1010", "hand"}));
  EXPECT_FALSE(a->IsHovered());
}

TEST_F(ButtonExt, ManagerTornDownWithAHoveredButton) {
  MakeButtons();
  ASSERT_EQ(Lua("ActivateControl('a')"), "");
  Idle();
  MoveTo(120, 120);
  ASSERT_TRUE(FindAs<cButtonExt>("a")->IsHovered());
  journal.clear();
  recorder.reset();
  manager.reset();
  // Gone with the manager; no window manager, no hand.
  Hand();
  EXPECT_EQ(journal, std::vector<std::string>{"arrow"});
}

}  // namespace
