// The hints' rules with the real game-variable store, overlay and
// scripts/hint.lua: one table of cases, each a few steps that set the scene
// and one step whose outcome is checked (sounds, commands, the panel, the
// arrows, the hint's state); then reading the file, the order of
// notifications and the nesting limit.
#include <gtest/gtest.h>

#include <sstream>

#include "engine/core/settings.h"
#include "engine/script/binding.h"
#include "engine/ui/text_window.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/garden/actions/object_manager.h"
#include "tests/game/garden/hints/hint_test_support.h"

namespace {

const char* const kHints = R"xml(<hints>
  <tutorials>
    <!-- The first tutorial. -->
    <first cmd_on_skip_tutorial="Log('skip first')">
      <!-- Its first hint. -->
      <h_a close_hint="1" skip_tutorial="1" position="300,200">
        <activation a="1"/>
        <deactivation a="2"/>
        <arrows><arr_1 position="10,20" rotation="90"/></arrows>
        <scripted_responce cmd_on_activate="Log('act a')" cmd_on_close_hint="Log('close a')"
                           cmd_on_deactivate="Log('deact a')"/>
      </h_a>
      <h_empty position="3">
        <activation/>
        <deactivation e="1"/>
        <scripted_responce cmd_on_activate="Log('act empty')"/>
      </h_empty>
      <h_both close_hint="true" skip_tutorial="yes" position="500,400">
        <activation b="1"/>
        <deactivation b="1"/>
        <scripted_responce cmd_on_activate="Log('act both')" cmd_on_deactivate="Log('deact both')"/>
      </h_both>
      <h_mirror close_hint="1" position="512,384">
        <activation m="1" pnl_mirror_state="0"/>
        <deactivation m="2"/>
        <scripted_responce cmd_on_close_hint="Log('close mirror')" cmd_on_deactivate="Log('deact mirror')"/>
      </h_mirror>
    </first>
    <second cmd_on_skip_tutorial="Log('skip second')">
      <h_c1 position="100,100">
        <activation c="1"/>
        <deactivation c="2"/>
        <arrows><arr_2 position="1,2" rotation="-90"/></arrows>
        <scripted_responce cmd_on_activate="Log('act c1')"/>
      </h_c1>
      <h_c2 position="900,700">
        <activation c="1"/>
        <deactivation c="2"/>
        <arrows><arr_1 position="3,4"/></arrows>
        <scripted_responce cmd_on_activate="Log('act c2')"/>
      </h_c2>
      <h_failing>
        <activation f="1"/>
        <deactivation f="2"/>
        <scripted_responce cmd_on_activate="error('broken on purpose')" cmd_on_deactivate="Log('deact failing')"/>
      </h_failing>
      <h_no_activation><deactivation x="1"/><scripted_responce/></h_no_activation>
      <h_no_deactivation><activation x="1"/><scripted_responce/></h_no_deactivation>
      <h_no_response><activation x="1"/><deactivation x="2"/></h_no_response>
      <h_loop>
        <activation r="1"/>
        <deactivation r="9"/>
        <scripted_responce cmd_on_activate="Log('act loop') SetItemCount('r', 1)"/>
      </h_loop>
    </second>
    <bound garden="2">
      <h_g close_hint="1">
        <activation g="1"/>
        <deactivation g="2"/>
        <scripted_responce cmd_on_activate="Log('act g')" cmd_on_close_hint="SetItemCount('g', 2)"/>
      </h_g>
    </bound>
  </tutorials>
  <arrows>
    <arrow_click tex_name="interface/game/pnl_tutorial/arrow" anim="DoAnim"/>
    <arr_1 tex_name="interface/game/pnl_tutorial/arrow" anim="DoAnim"/>
    <arr_2 tex_name="interface/game/pnl_tutorial/arrow" anim="DoAnim"/>
    <arr_3 tex_name="interface/game/pnl_tutorial/arrow" anim="DoAnim"/>
    <arr_1 tex_name="not/this/one" anim="DoAnim"/>
  </arrows>
</hints>)xml";

class Hints : public hint_test::HintFixture {
 protected:
  std::string Document() const override { return kHints; }
  void SetUp() override {
    HintFixture::SetUp();
    if (HasFatalFailure()) return;
    hints->AttachHints();
  }

  // One step: "set V N" (a notified change), "quiet V N" (a change with the
  // store's notifications off), "force H X Y", "arrow A X Y DEG", "ok",
  // "skip", "hide", "restore", "attach", "detach".
  void Do(const std::string& step) {
    std::istringstream in(step);
    std::string op, a;
    int x = 0, y = 0;
    float deg = 0;
    in >> op;
    if (op == "set" || op == "quiet") {
      in >> a >> x;
      store->SetNotify(op == "set");
      store->SetItemCount(TString(a.c_str()), x);
      store->SetNotify(true);
    } else if (op == "force") {
      in >> a >> x >> y;
      Run("HM_ForceHint('" + a + "', " + std::to_string(x) + ", " + std::to_string(y) + ")");
    } else if (op == "arrow") {
      in >> a >> x >> y >> deg;
      Run("HM_ShowArrow('" + a + "', " + std::to_string(x) + ", " + std::to_string(y) + ", " +
          std::to_string(deg) + ")");
    } else if (op == "ok") {
      Run("HM_HintOkPress()");
    } else if (op == "skip") {
      Run("HM_HintSkipPress()");
    } else if (op == "hide") {
      Run("HM_HideHint()");
    } else if (op == "restore") {
      Run("HM_RestoreHint()");
    } else if (op == "attach") {
      hints->AttachHints();
    } else if (op == "detach") {
      hints->DetachHints();
    } else {
      ADD_FAILURE() << "unknown step " << step;
    }
  }
  std::string Current() {
    cHintWrapper* hint = overlay->GetCurrentHint();
    return hint ? hint->GetName().CStr() : "-";
  }
  int State(const char* name) {
    cHintWrapper* hint = hints->FindHint(TString(name));
    return hint ? hint->GetState() : -1;
  }
  int Count(const std::string& part) {
    const std::string text = LogText();
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  TPoint PanelCorner() {
    TWindow* panel = Part("hint");
    const TRect r = panel->GetScreenRect();
    return TPoint(r.left, r.top);
  }
};

struct Case {
  const char* name;
  std::vector<std::string> scene;  // steps before the one checked
  std::string step;
  const char* sounds;   // A appear, D disappear
  const char* log;      // the commands that ran, in order
  const char* current;  // the overlay's current hint ("-" none)
  bool panel;           // the panel shown
  const char* arrows;   // the arrows that draw
  const char* shown;    // the overlay's shown list
  const char* hint;     // a hint whose state is checked
  int state;
};

// The panel is 360 x 170: its corner lies 180 left of and 85 above the
// hint's position.
TEST_F(Hints, StateMachineAndOverlayCases) {
  const Case cases[] = {
      {"activation shows with its arrows",
       {},
       "set a 1",
       "A",
       "act a",
       "h_a",
       true,
       "arr_1",
       "arr_1",
       "h_a",
       1},
      {"a failing activation does nothing", {}, "set a 5", "", "", "-", false, "", "", "h_a", 0},
      {"deactivation closes", {"set a 1"}, "set a 2", "D", "deact a", "-", false, "", "", "h_a", 2},
      {"a change while the activation holds shows again",
       {"set a 1"},
       "set a 1",
       "A",
       "act a",
       "h_a",
       true,
       "arr_1",
       "arr_1,arr_1",
       "h_a",
       1},
      {"closed, then shown again",
       {"set a 1", "set a 2"},
       "set a 1",
       "A",
       "act a",
       "h_a",
       true,
       "arr_1",
       "arr_1",
       "h_a",
       1},
      {"both conditions: closed and shown in one notification",
       {"set b 1"},
       "set b 1",
       "DA",
       "deact both|act both",
       "h_both",
       true,
       "",
       "",
       "h_both",
       1},
      {"an empty activation holds on the first change",
       {},
       "set e 0",
       "A",
       "act empty",
       "h_empty",
       true,
       "",
       "",
       "h_empty",
       1},
      {"one change, two hints: the first shows with its arrow, the other waits",
       {},
       "set c 1",
       "A",
       "act c1",
       "h_c1",
       true,
       "arr_2",
       "arr_2",
       "h_c2",
       0},
      {"the card waiting comes with its own arrows when the one up closes",
       {"set c 1", "set a 1"},
       "set c 2",
       "DA",
       "act a",
       "h_a",
       true,
       "arr_1",
       "arr_1",
       "h_c1",
       2},
      {"a forced card waits while another is up",
       {"set a 1"},
       "force h_c2 10 20",
       "",
       "",
       "h_a",
       true,
       "arr_1",
       "arr_1",
       "h_c2",
       0},
      {"an arrow shown for a card waiting goes with it",
       {"set a 1", "force h_c2 10 20"},
       "arrow arr_3 5 6 0",
       "",
       "",
       "h_a",
       true,
       "arr_1",
       "arr_1",
       "h_c2",
       0},
      {"the forced card comes with the arrow shown for it once the card up is answered",
       {"set a 1", "force h_c2 10 20", "arrow arr_3 5 6 0"},
       "skip",
       "A",
       "skip first|act c2",
       "h_c2",
       true,
       "arr_3",
       "arr_3",
       "h_c2",
       1},
      {"a forced card whose lesson is done does not show",
       {"set c 2"},
       "force h_c2 10 20",
       "",
       "",
       "-",
       false,
       "",
       "",
       "h_c2",
       0},
      {"a failing command: the state change stands",
       {},
       "set f 1",
       "A",
       "",
       "h_failing",
       true,
       "",
       "",
       "h_failing",
       1},
      {"forced: placed, shown, activated, no arrows",
       {},
       "force h_a 10 20",
       "A",
       "act a",
       "h_a",
       true,
       "",
       "",
       "h_a",
       1},
      {"forced twice: the appear sound twice",
       {"force h_a 10 20"},
       "force h_a 50 60",
       "A",
       "act a",
       "h_a",
       true,
       "",
       "",
       "h_a",
       1},
      {"forcing an unknown name does nothing", {}, "force h_none 1 2", "", "", "-", false, "", "", "h_a", 0},
      {"OK runs the close command and leaves the panel",
       {"set a 1"},
       "ok",
       "",
       "close a",
       "h_a",
       true,
       "arr_1",
       "arr_1",
       "h_a",
       1},
      {"OK re-tests the card answered",
       {"set m 1", "quiet m 2"},
       "ok",
       "D",
       "close mirror|deact mirror",
       "-",
       false,
       "",
       "",
       "h_mirror",
       2},
      {"OK with no current hint does nothing", {}, "ok", "", "", "-", false, "", "", "h_a", 0},
      {"skip runs the tutorial's command and clears",
       {"set a 1"},
       "skip",
       "",
       "skip first",
       "-",
       false,
       "",
       "",
       "h_a",
       1},
      {"skip with no current hint does nothing", {}, "skip", "", "", "-", false, "", "", "h_a", 0},
      {"hide hides the panel and every arrow",
       {"set a 1", "arrow arr_2 5 6 0"},
       "hide",
       "",
       "",
       "h_a",
       false,
       "",
       "arr_1,arr_2",
       "h_a",
       1},
      {"restore brings back the panel and only the shown arrows",
       {"set a 1", "arrow arr_2 5 6 0", "hide"},
       "restore",
       "A",
       "act a",
       "h_a",
       true,
       "arr_1,arr_2",
       "arr_1,arr_2",
       "h_a",
       1},
      {"hide and restore with no current hint",
       {"arrow arr_3 1 1 0"},
       "hide",
       "",
       "",
       "-",
       false,
       "arr_3",
       "arr_3",
       "h_a",
       0},
      {"the same arrow twice is listed twice",
       {"arrow arr_3 1 1 0"},
       "arrow arr_3 2 2 0",
       "",
       "",
       "-",
       false,
       "arr_3",
       "arr_3,arr_3",
       "h_a",
       0},
      {"an undeclared arrow is ignored", {}, "arrow arr_9 1 1 0", "", "", "-", false, "", "", "h_a", 0},
      {"detached hints no longer react",
       {"set a 1", "detach"},
       "set a 2",
       "",
       "",
       "-",
       false,
       "",
       "",
       "h_a",
       1},
      {"attaching again resets the state",
       {"set a 1", "detach"},
       "attach",
       "",
       "",
       "-",
       false,
       "",
       "",
       "h_a",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Do("attach");
    for (const char* name : {"a", "b", "c", "e", "f", "m", "r", "g"}) Do(std::string("quiet ") + name + " 0");
    Do("quiet pnl_mirror_state 0");
    for (const std::string& step : c.scene) Do(step);
    TakeSounds();
    TakeLog();
    Do(c.step);
    EXPECT_EQ(TakeSounds(), c.sounds);
    EXPECT_EQ(TakeLog(), c.log);
    EXPECT_EQ(Current(), c.current);
    EXPECT_EQ(PartVisible("hint"), c.panel);
    EXPECT_EQ(VisibleArrows(), c.arrows);
    EXPECT_EQ(ShownList(), c.shown);
    EXPECT_EQ(State(c.hint), c.state);
    Do("skip");  // leaves the overlay clear for the next case
  }
}

// The panel is centred on the hint's place, takes its text, and shows the
// skip controls and the close frame by the hint's flags ("1" only).
TEST_F(Hints, PanelFollowsTheCurrentHint) {
  const struct {
    std::string step;
    TPoint corner;
    bool skip, close;
    const char* label;
  } cases[] = {
      {"set a 1", TPoint(120, 115), true, true, "h_a"},
      {"set b 1", TPoint(320, 315), false, false, "h_both"},
      // A panel placed across an edge is moved onto the screen whole.
      {"set e 0", TPoint(0, 0), false, false, "h_empty"},
      {"force h_a 1000 760", TPoint(1024 - 360, 768 - 170), true, true, "h_a"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    Do(c.step);
    EXPECT_TRUE(PartVisible("hint"));
    EXPECT_EQ(PanelCorner().x, c.corner.x);
    EXPECT_EQ(PanelCorner().y, c.corner.y);
    EXPECT_EQ(PartVisible("skip_tutorial"), c.skip);
    EXPECT_EQ(PartVisible("txt_skip_tutorial"), c.skip);
    EXPECT_EQ(PartVisible("skip_frame"), c.close);
    TText* text = Part("text")->CastToText();
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(std::string(text->GetText().CStr()), table.GetString(TString(c.label)).CStr());
    Do("skip");
  }
  // The arrows take the place and the turn they are shown with.
  Do("arrow arr_2 40 50 -90");
  const auto& arrow = *overlay->GetArrows().at(TString("arr_2"));
  EXPECT_FLOAT_EQ(arrow.GetPosition().x, 40.0f);
  EXPECT_FLOAT_EQ(arrow.GetPosition().y, 50.0f);
  EXPECT_NEAR(arrow.GetRotation(), -1.5707963f, 1e-6);
}

// What covers a hint, in turn: a dialog pushed over the screen it was shown
// on, then the garden's quest board or welcome panel (only while the garden
// is the screen on top). While covered, the
// panel and the arrows stand aside; they come back when the cover goes, with
// the hint's state and commands untouched. A hint shown on a dialog stays
// covered by nothing once that dialog closes.
TEST_F(Hints, PanelAndArrowsStandAsideWhileCovered) {
  auto frame = [&] {
    clock.Advance(100);
    manager->Invalidate();
    Idle();
  };
  Do("set a 1");
  ASSERT_EQ(Current(), "h_a");
  frame();  // the hint belongs to the screen it is first drawn on
  TakeLog();
  TakeSounds();
  struct Cover {
    const char* what;
    std::string open;
    const char* panel;  // a panel of the garden, hidden to uncover; or a dialog popped
  };
  const Cover covers[] = {
      {"question", "PushModal('question') MakeDialog{ Window{ name = 'q', w = 10, h = 10 } }", nullptr},
      {"quest board", "MakeDialog{ Window{ name = 'quest_mirror_dlg', w = 10, h = 10 } }",
       "quest_mirror_dlg"},
      {"welcome", "MakeDialog{ Window{ name = 'blight_mirror_dlg', w = 10, h = 10 } }", "blight_mirror_dlg"},
  };
  for (const Cover& c : covers) {
    SCOPED_TRACE(c.what);
    Run(c.open);
    frame();
    EXPECT_TRUE(overlay->IsCovered());
    EXPECT_FALSE(PartVisible("hint"));
    if (!c.panel) {
      Run("DoPopModal('question')");
    } else if (TWindow* panel = root->FindChild(TString(c.panel), -1)) {
      panel->SetFlags(panel->GetFlags() & ~kWindowVisible);
    } else {
      ADD_FAILURE() << "no " << c.panel;
    }
    frame();
    EXPECT_FALSE(overlay->IsCovered());
    EXPECT_TRUE(PartVisible("hint"));
    EXPECT_EQ(Current(), "h_a");
    EXPECT_EQ(State("h_a"), cHintWrapper::kShown);
  }
  EXPECT_EQ(TakeLog(), "") << "covering runs no command";
  EXPECT_EQ(TakeSounds(), "");
  // Shown on a dialog, a hint whose activation still holds stays when the
  // dialog goes; one whose activation does not (forced there, or about the
  // dialog) goes with it.
  Do("skip");
  Run("PushModal('question') MakeDialog{ Window{ name = 'q', w = 10, h = 10 } }");
  Do("set b 1");
  frame();
  EXPECT_TRUE(PartVisible("hint"));
  Run("DoPopModal('question')");
  frame();
  EXPECT_TRUE(PartVisible("hint"));
  EXPECT_EQ(Current(), "h_both");
  Do("skip");
  Run("PushModal('question') MakeDialog{ Window{ name = 'q', w = 10, h = 10 } }");
  Do("force h_c1 100 100");
  frame();
  EXPECT_TRUE(PartVisible("hint"));
  Run("DoPopModal('question')");
  frame();
  EXPECT_FALSE(PartVisible("hint"));
  EXPECT_EQ(Current(), "-");
  // The garden's board beneath a dialog pushed over the garden (the
  // laboratory) covers none of that dialog's hints.
  TWindow* board = root->FindChild(TString("quest_mirror_dlg"), -1);
  ASSERT_NE(board, nullptr);
  board->SetFlags(board->GetFlags() | kWindowVisible);
  Run("PushModal('question') MakeDialog{ Window{ name = 'q', w = 10, h = 10 } }");
  Do("force h_c1 100 100");
  frame();
  EXPECT_FALSE(overlay->IsCovered());
  EXPECT_TRUE(PartVisible("hint"));
  Run("DoPopModal('question')");
  frame();
  EXPECT_FALSE(PartVisible("hint"));
}

// A card belongs to the screen on top when it is shown, whenever the next
// frame comes: shown on a dialog (the laboratory, say) just before the
// dialog's close is handled, with no frame between, it is that dialog's.
// One that no longer stands (forced there) goes with the dialog; one whose
// activation still holds stays, uncovered, on the screen below.
TEST_F(Hints, ACardShownOnADialogJustBeforeItClosesIsThatDialogs) {
  auto frame = [&] {
    clock.Advance(100);
    manager->Invalidate();
    Idle();
  };
  struct Case {
    const char* what;
    const char* show;
    const char* after;  // the card up after the dialog closed and a frame
  };
  const Case cases[] = {
      {"forced on the dialog: goes with it", "force h_c1 100 100", "-"},
      {"its activation holding: stays below", "set a 1", "h_a"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Run("PushModal('question') MakeDialog{ Window{ name = 'q', w = 10, h = 10 } }");
    frame();
    Do(c.show);
    Run("DoPopModal('question')");
    frame();
    EXPECT_EQ(Current(), c.after) << "the card up once the dialog it was shown on has closed";
    EXPECT_FALSE(overlay->IsCovered());
    EXPECT_EQ(PartVisible("hint"), std::string(c.after) != "-");
    Do("skip");
    Do("set a 0");
    frame();
  }
}

// A thing of the garden a card can be about: it stands where it is put and
// is "there" while its flag says so.
class Thing : public cGameObject {
 public:
  explicit Thing(TPoint at) { SetPosition(at); }
  void OnAction(const TString&, int) override {}
  bool there = true;
};

// One card at a time, as the frames show it. A card that closes by itself
// stays until it has been in sight for the least time, then the card
// waiting comes (with its own arrows only); the player's answer closes a
// card at once; a card with nothing to answer makes way when its activation
// no longer holds; a card about a thing follows it with its arrow, stays
// with it while it is there (forcing it about another thing changes
// nothing), loses its arrow the moment the thing goes and closes once read;
// a card of a tutorial bound to another garden never shows.
TEST_F(Hints, OneCardAtATimeEachInSightForItsLeastTime) {
  auto frame = [&](uint32_t ms) {
    clock.Advance(ms);
    manager->Invalidate();
    Idle();
  };
  auto waiting = [&] {
    std::string out;
    for (const TString& name : hints->GetWaiting()) out += std::string(out.empty() ? "" : " ") + name.CStr();
    return out;
  };
  const uint32_t least = cHintManager::kLeastShowMs;

  Do("set a 1");
  Do("set c 1");
  EXPECT_EQ(Current(), "h_a");
  EXPECT_EQ(waiting(), "h_c1 h_c2");
  frame(100);  // h_a comes into sight
  Do("set a 2");
  EXPECT_EQ(Current(), "h_a") << "closed before it was read";
  EXPECT_TRUE(hints->IsClosing());
  frame(least - 300);
  EXPECT_EQ(Current(), "h_a");
  EXPECT_TRUE(PartVisible("hint"));
  frame(400);
  EXPECT_EQ(Current(), "h_c1");
  EXPECT_EQ(VisibleArrows(), "arr_2") << "the card before left its arrow";
  EXPECT_EQ(waiting(), "h_c2");

  // Nothing to answer, and its activation gone: h_c1 makes way once read
  // (h_c2, on the same condition, no longer stands either).
  frame(100);
  TakeLog();
  Do("set c 0");
  EXPECT_EQ(Current(), "h_c1");
  frame(least);
  EXPECT_EQ(Current(), "-");
  EXPECT_EQ(waiting(), "");
  EXPECT_EQ(TakeLog(), "") << "making way is no deactivation";

  // The player's answer goes at once, however short the card was up.
  Do("set a 1");
  frame(100);
  Do("set c 1");
  Do("ok");  // its close command logs only: the card stays
  EXPECT_EQ(Current(), "h_a");
  Do("quiet a 2");
  Do("ok");
  EXPECT_EQ(Current(), "h_c1") << "the answered card went and the waiting one came";

  // A card about a thing.
  Do("skip");
  Do("quiet c 0");
  Thing first(TPoint(300, 400)), second(TPoint(700, 420));
  auto about = [](Thing& thing) {
    return cHintSubject::Of(
        thing, [&thing] { return thing.there; }, TPoint(5, 0), 90.0f);
  };
  hints->ForceGardenHint(TString("h_c2"), about(first));
  ASSERT_EQ(Current(), "h_c2");
  EXPECT_EQ(VisibleArrows(), "arrow_click");
  const auto& arrow = *overlay->GetArrows().at(TString("arrow_click"));
  EXPECT_FLOAT_EQ(arrow.GetPosition().x, 305.0f);
  frame(100);
  hints->ForceGardenHint(TString("h_c2"), about(second));
  frame(100);
  EXPECT_FLOAT_EQ(arrow.GetPosition().x, 305.0f) << "it left the thing still there";
  first.SetPosition(TPoint(320, 380));
  frame(100);
  EXPECT_FLOAT_EQ(arrow.GetPosition().x, 325.0f);
  EXPECT_FLOAT_EQ(arrow.GetPosition().y, 380.0f);
  first.there = false;
  frame(100);
  EXPECT_EQ(VisibleArrows(), "") << "an arrow where the thing was";
  EXPECT_EQ(Current(), "h_c2");
  frame(least);
  EXPECT_EQ(Current(), "-");
  // Its lesson done, it is forced no more.
  Do("quiet c 2");
  hints->ForceGardenHint(TString("h_c2"), about(second));
  EXPECT_EQ(Current(), "-");
  // Waiting behind another card while its thing goes: it does not come.
  Do("quiet c 0");
  Do("set a 1");
  hints->ForceGardenHint(TString("h_c2"), about(second));
  EXPECT_EQ(waiting(), "h_c2");
  second.there = false;
  Do("quiet a 2");
  Do("ok");
  EXPECT_EQ(Current(), "-");
  EXPECT_EQ(waiting(), "");

  // Bound to the second garden: nothing in the first, the card in the second.
  Do("quiet curr_garden 1");
  Do("set g 1");
  EXPECT_EQ(Current(), "-");
  Do("quiet g 0");
  Do("quiet curr_garden 2");
  Do("set g 1");
  EXPECT_EQ(Current(), "h_g");
}

// A card of the screen below steps back for a card of a dialog opened over
// it (the laboratory's over the garden's), and comes back once that dialog
// and its card have gone; while the dialog is up it does not come back.
TEST_F(Hints, ACoveredCardStepsBackForTheDialogOnTopAndComesBack) {
  auto frame = [&](uint32_t ms) {
    clock.Advance(ms);
    manager->Invalidate();
    Idle();
  };
  Do("set a 1");
  frame(100);
  Run("PushModal('question') MakeDialog{ Window{ name = 'q', w = 10, h = 10 } }");
  Do("set c 1");
  frame(100);
  ASSERT_EQ(Current(), "h_c1") << "the dialog's card waits behind one it covers";
  EXPECT_FALSE(overlay->IsCovered());
  EXPECT_EQ(VisibleArrows(), "arr_2");
  Do("set c 2");  // the dialog's cards close, once read
  frame(cHintManager::kLeastShowMs + 100);
  frame(100);
  EXPECT_EQ(Current(), "-") << "the garden's card came back over the dialog";
  Run("DoPopModal('question')");
  frame(100);
  EXPECT_EQ(Current(), "h_a");
  EXPECT_EQ(VisibleArrows(), "arr_1");
}

// The cards' turns run on the game's update, not in drawing: over a screen
// that asks for no redraw (no frame is drawn), a card whose lesson is done
// still goes once it has been in sight its least time, the card waiting
// comes with its arrows, and a card that makes way goes in turn.
TEST_F(Hints, TheCardsMoveOnWithNoFrameDrawn) {
  auto frame = [&](uint32_t ms) {
    clock.Advance(ms);
    manager->Invalidate();
    Idle();
  };
  auto framesDrawn = [&] { return renderer->GetDisplayHandler()->Data().framesBegun; };
  const uint32_t least = cHintManager::kLeastShowMs;

  Do("set a 1");
  Do("set c 1");
  frame(100);  // h_a comes into sight; h_c1 and h_c2 wait
  Do("set a 2");
  ASSERT_TRUE(hints->IsClosing());
  const int drawn = framesDrawn();
  Tick(least - 200);
  EXPECT_EQ(Current(), "h_a") << "gone before it was read";
  Tick(300);
  EXPECT_EQ(framesDrawn(), drawn) << "the test drew a frame";
  EXPECT_EQ(Current(), "h_c1") << "the closing card stayed and the waiting one did not come";
  EXPECT_TRUE(PartVisible("hint"));
  EXPECT_EQ(VisibleArrows(), "arr_2");

  // In sight now, it makes way when its activation goes, again undrawn.
  frame(100);
  Do("set c 0");
  Tick(least + 100);
  EXPECT_EQ(Current(), "-") << "the card that made way stayed";
  EXPECT_FALSE(PartVisible("hint"));
  EXPECT_TRUE(hints->GetWaiting().empty()) << "cards still waiting";
}

// An arrow's tip is read from its thing only while the thing lives: a card
// whose own activation takes its thing away comes with no arrow and goes,
// and a subject whose thing is gone has no tip.
Thing* gDoomed = nullptr;
void DropTheThing() {
  delete gDoomed;
  gDoomed = nullptr;
}

TEST_F(Hints, AnArrowWhoseThingIsGoneGoesWithIt) {
  auto* thing = new Thing(TPoint(300, 400));
  const cHintSubject subject = cHintSubject::Of(*thing, nullptr, TPoint(5, 0), 90.0f);
  ASSERT_TRUE(subject.ArrowTip().has_value());
  EXPECT_EQ(subject.ArrowTip()->x, 305);
  // h_c2's activation command logs "act c2": here it takes the thing away.
  gDoomed = thing;
  TLuaBindingScope binding(L);
  binding.Bind("DropTheThing", &DropTheThing);
  Run("local log = Log function Log(s) log(s) if s == 'act c2' then DropTheThing() end end");
  hints->ForceGardenHint(TString("h_c2"), subject);
  EXPECT_EQ(gDoomed, nullptr) << "the activation command did not run";
  EXPECT_FALSE(subject.ArrowTip().has_value()) << "a tip read from a thing that is gone";
  EXPECT_EQ(Current(), "h_c2");
  EXPECT_EQ(VisibleArrows(), "") << "an arrow at a thing that is gone";
  EXPECT_EQ(ShownList(), "");
  auto frame = [&](uint32_t ms) {
    clock.Advance(ms);
    manager->Invalidate();
    Idle();
  };
  // Never drawn, it goes at the next update.
  frame(100);
  EXPECT_EQ(Current(), "-") << "the card about a thing gone stayed";
}

// A garden's day: its start puts the shop's hint aside (panel and arrows go),
// the next shop shows it again while it still stands; the day's end clears
// the day's hint; a hint whose subject went is closed by name only when it
// is the one showing.
TEST_F(Hints, HintsFollowTheDaysOfAGarden) {
  Do("set a 1");
  ASSERT_EQ(Current(), "h_a");
  ASSERT_EQ(VisibleArrows(), "arr_1");
  hints->SetAsideForDay();
  EXPECT_EQ(Current(), "-");
  EXPECT_FALSE(PartVisible("hint"));
  EXPECT_EQ(VisibleArrows(), "");
  Do("force h_c1 100 100");
  hints->EndOfDay();
  EXPECT_EQ(Current(), "-");
  EXPECT_FALSE(PartVisible("hint"));
  hints->ResumeAfterDay();
  EXPECT_EQ(Current(), "h_a");
  EXPECT_TRUE(PartVisible("hint"));
  EXPECT_EQ(VisibleArrows(), "arr_1");
  // Put aside, then done during the day: it does not come back.
  hints->SetAsideForDay();
  Do("quiet a 2");
  hints->ResumeAfterDay();
  EXPECT_EQ(Current(), "-");
  // Closing by name.
  Do("force h_c1 100 100");
  hints->CloseIfShowing(TString("h_c2"));
  EXPECT_EQ(Current(), "h_c1");
  hints->CloseIfShowing(TString("h_c1"));
  EXPECT_EQ(Current(), "-");
  EXPECT_FALSE(PartVisible("hint"));
}

// The file: hints in document order across tutorials, each with its
// tutorial's skip command; a hint lacking a required child is skipped and
// logged; comments are skipped unlogged; a later arrow of a name already declared is dropped.
TEST_F(Hints, ReadsHintsInDocumentOrder) {
  std::string names;
  for (const auto& hint : hints->GetHints())
    names += std::string(names.empty() ? "" : " ") + hint->GetName().CStr();
  EXPECT_EQ(names, "h_a h_empty h_both h_mirror h_c1 h_c2 h_failing h_loop h_g");
  EXPECT_EQ(std::string(hints->FindHint(TString("h_a"))->GetSkipCommand().CStr()), "Log('skip first')");
  EXPECT_EQ(std::string(hints->FindHint(TString("h_c1"))->GetSkipCommand().CStr()), "Log('skip second')");
  for (const char* missing :
       {"h_no_activation\" has no \"activation", "h_no_deactivation\" has no \"deactivation",
        "h_no_response\" has no \"scripted_responce"})
    EXPECT_TRUE(Contains(missing)) << missing;
  // Comments are neither tutorials nor hints.
  EXPECT_FALSE(Contains("!--")) << LogText();
  EXPECT_EQ(overlay->GetArrows().size(), 4u);
  const cHintArrow& arrow = hints->FindHint(TString("h_a"))->GetArrows().at(0);
  EXPECT_EQ(arrow.x, 10);
  EXPECT_EQ(arrow.y, 20);
  EXPECT_FLOAT_EQ(arrow.rotation, 90.0f);
}

// A command that changes what its own hint listens to while its activation
// holds re-enters the hint; past eight levels the hint lets the change pass
// (logged once) and every level unwinds.
TEST_F(Hints, SelfFeedingCommandStopsAtEightLevels) {
  Do("set r 1");
  EXPECT_EQ(TakeSounds(), std::string(cHintWrapper::kMaxDepth, 'A'));
  std::string expected;
  for (int i = 0; i < cHintWrapper::kMaxDepth; ++i) expected += i ? "|act loop" : "act loop";
  EXPECT_EQ(TakeLog(), expected);
  EXPECT_EQ(Count("nested calls past 8 ignored"), 1);
  // The hint works on afterwards; the limit is logged only once.
  Do("set r 1");
  EXPECT_EQ(TakeSounds().size(), static_cast<size_t>(cHintWrapper::kMaxDepth));
  EXPECT_EQ(Count("nested calls past 8 ignored"), 1);
  EXPECT_EQ(Current(), "h_loop");
}

// The hint manager's and the overlay's script functions go with them.
TEST_F(Hints, GlobalsLiveWithTheirOwners) {
  for (const char* name : {"HM_ForceHint", "HM_ShowArrow", "HM_HintOkPress", "HM_HintSkipPress",
                           "HM_HideHint", "HM_RestoreHint", "HM_SetMouseProcessing"})
    EXPECT_EQ(Global(name), "<function>") << name;
  Do("set a 1");
  cHintManager::Destroy();
  EXPECT_EQ(overlay->GetCurrentHint(), nullptr);
  for (const char* name : {"HM_ForceHint", "HM_ShowArrow"}) EXPECT_EQ(Global(name), "<nil>") << name;
  Run("HM_HintOkPress() HM_RestoreHint()");  // no current hint: nothing
  manager->RemoveOverlay(overlay);
  delete overlay;
  overlay = nullptr;
  for (const char* name :
       {"HM_HintOkPress", "HM_HintSkipPress", "HM_HideHint", "HM_RestoreHint", "HM_SetMouseProcessing"})
    EXPECT_EQ(Global(name), "<nil>") << name;
}

// A garden object under the pointer that writes the events it hears.
class RecordingObject : public cGameObject {
 public:
  RecordingObject(std::string* journal, TPoint at) : journal_(journal) {
    cHitPolygon square;
    square.points = {{0, 0}, {40, 0}, {40, 40}, {0, 40}};
    square.left = square.top = 0;
    square.right = square.bottom = 40;
    SetHitPolygon(square);
    SetPosition(at);
    AddActionTag(TString("GameClick"));
  }
  ~RecordingObject() override { Unregister(); }
  void OnAction(const TString& name, int event) override {
    *journal_ += std::string(name.CStr()) + ":" + std::to_string(event) + " ";
  }

 private:
  std::string* journal_;
};

// A window below the overlay that takes every press and release.
class RecordingWindow : public TWindow {
 public:
  explicit RecordingWindow(std::string* journal) : journal_(journal) { SetSize(1024, 768); }
  bool OnMouseDown(const TPoint* p) override {
    *journal_ += "down@" + std::to_string(p->x) + "," + std::to_string(p->y) + " ";
    return true;
  }
  bool OnMouseUp(const TPoint* p) override {
    *journal_ += "up@" + std::to_string(p->x) + "," + std::to_string(p->y) + " ";
    return true;
  }

 private:
  std::string* journal_;
};

// With mouse processing on, the overlay hands the pointer to the garden's
// object manager (which routes it to the hovered object of the click mode);
// either way the window below gets the click too.
TEST_F(Hints, ClicksReachTheObjectManagerOnlyWhileProcessingIsOn) {
  SetConfig(kSettingOverlayMouse, "1");
  cGameObjectManager* objects = cGameObjectManager::Create();
  std::string heard, below;
  auto* window = new RecordingWindow(&below);
  root->AddChild(window, true);
  {
    RecordingObject object(&heard, TPoint(200, 300));
    object.Register();
    Run("GM_StartPersistentAction('GameClick')");
    objects->GM_ProcessGOActions();
    heard.clear();

    Click(220, 320);
    EXPECT_EQ(heard, "");
    EXPECT_EQ(below, "down@220,320 up@220,320 ");

    Run("HM_SetMouseProcessing(true)");
    below.clear();
    Click(220, 320);
    EXPECT_EQ(heard, "GameClick:4 GameClick:3 GameClick:2 ");
    EXPECT_EQ(below, "down@220,320 up@220,320 ");

    // Off again: the object no longer hears (not even the pointer leaving).
    Run("HM_SetMouseProcessing(nil)");
    heard.clear();
    Click(600, 100);
    EXPECT_EQ(heard, "");
    EXPECT_FALSE(overlay->GetMouseProcessing());
  }
  cGameObjectManager::Destroy();
}

// Hiding the hint hides the cursor's might aura; restoring shows it again
// only while the might has time left. The cursor draws after the arrows.
TEST_F(Hints, HideAndRestoreTakeTheMightAuraAlong) {
  cCursorManager* cursor = cCursorManager::Create();
  ASSERT_NE(cursor->GetAuraSprite(), nullptr);
  cursor->StartMight(TString("cursor/might_aura"), 2.0f);
  ASSERT_TRUE(cursor->GetAuraSprite()->IsVisible());
  Do("hide");
  EXPECT_FALSE(cursor->GetAuraSprite()->IsVisible());
  Do("restore");
  EXPECT_TRUE(cursor->GetAuraSprite()->IsVisible());
  Do("hide");
  cursor->Update(3.0f);  // the might runs out
  Do("restore");
  EXPECT_FALSE(cursor->GetAuraSprite()->IsVisible());
  cCursorManager::Destroy();
}

}  // namespace
