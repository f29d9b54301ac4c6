// The button visual over a recording display, with recording fakes for the
// object manager and the sound effects: its settings and placement, the
// state machine as one table (the hand it shows among it), its script handlers and
// globals, curves, and handlers that take the button away.
#include "game/framework/ui/button_visual.h"

#include <gtest/gtest.h>

#include <functional>

#include <string>

#include "engine/render/texture.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "tests/game/framework/ui/visual_test_support.h"

namespace {

const char* const kStateNames[5] = {"normal", "over", "push", "disabled", "locked"};

class ButtonVisual : public vtest::VisualTest {
 protected:
  void SetUp() override {
    VisualTest::SetUp();
    const uint32_t colours[5] = {0xFF3060C0u, 0xFF40A040u, 0xFFC04030u, 0xFF808080u, 0xFF602080u};
    for (int i = 0; i < 5; ++i) Picture(std::string("art/b_") + kStateNames[i] + ".png", 100, 40, colours[i]);
    Picture("art/other.png", 30, 30, 0xFFFFFFFFu);
    WriteFile(
        "config/buttons.ini",
        "[default]\nsnd_click = audio/click.ogg\nsnd_over = audio/over.ogg\nposition = 120,80\n"
        "[play]\ndefault = default\ntex_normal = art/b_normal.png\ntex_over = art/b_over.png\n"
        "tex_push = art/b_push.png\ntex_disabled = art/b_disabled.png\ntex_locked = art/b_locked.png\n");
    WriteFile("curves/line.xml",
              R"(<Curves><Folder name="slide">
                   <Curve name="x" point_count="2">
                     <Point1 position="0,0" left_anchor="0,0" right_anchor="0.1,10"/>
                     <Point2 position="0.3,30" left_anchor="-0.1,-10" right_anchor="0,0"/></Curve>
                   <Curve name="y" point_count="2">
                     <Point1 position="0,0" left_anchor="0,0" right_anchor="0.1,0"/>
                     <Point2 position="0.3,0" left_anchor="-0.1,0" right_anchor="0,0"/></Curve>
                 </Folder></Curves>)");
  }
  // A button "b" of the INI section "play" with handlers that log.
  cButtonVisual* MakeButton(const std::string& extra = "") {
    Open(
        "ButtonVisual{ name = 'b', ini_file = 'config/buttons.ini', ini_tag = 'play',"
        " on_enter = function() log = log .. 'enter;' end,"
        " on_exit = function() log = log .. 'exit;' end,"
        " on_click = function() log = log .. 'click;' end,"
        " on_create = function() log = log .. 'create;' end," +
        extra + " }");
    return Get<cButtonVisual>("b");
  }
  std::string Log() {
    std::string out = Global("log");
    Run("log = ''");
    return out;
  }
  int ShownState(cButtonVisual* b) {
    for (int i = 0; i < 5; ++i)
      if (b->GetSprite()->GetTexture() == b->GetStateTexture(i)) return i;
    return -1;
  }
};

TEST_F(ButtonVisual, SettingsComeFromTheIniSectionTheFallbackAndTheStyle) {
  cButtonVisual* b = MakeButton();
  ASSERT_NE(b, nullptr);
  // Textures from the section, sounds and position from its "default" section.
  for (int i = 0; i < 5; ++i) {
    ASSERT_NE(b->GetStateTexture(i), nullptr) << kStateNames[i];
    EXPECT_EQ(b->GetStateTexture(i), cResourceManager::GetInstance()->GetTexture(
                                         TString((std::string("art/b_") + kStateNames[i] + ".png").c_str())));
  }
  // 100 x 40 without "w", "h" or "rect": the size and the polygon around
  // the reference point.
  EXPECT_EQ(b->GetSize(), TPoint(100, 40));
  std::string corners;
  for (const TPoint& p : b->GetHitPolygon().points)
    corners += std::to_string(p.x) + "," + std::to_string(p.y) + ";";
  EXPECT_EQ(corners, "-50,-20;50,-20;50,20;-50,20;");
  const TPoint origin = vtest::ScreenOrigin(b);
  EXPECT_EQ(b->GetReferencePoint(), TPoint(origin.x + 120, origin.y + 80));
  EXPECT_EQ(b->GetRect().left, 70);
  EXPECT_EQ(b->GetRect().top, 60);
  EXPECT_EQ(b->GetWidth(), 100);
  EXPECT_EQ(b->GetSprite()->GetPosition().x, 50.0f);
  EXPECT_EQ(b->GetPriority(), 1000);
  EXPECT_TRUE(b->HasActionTag(TString("NullAction")));
  EXPECT_TRUE(objects.Holds(b));
  Run("PopModal('visuals')");
  Idle();

  // The style's "x" alone: (200, 0) whatever the INI says; its "w" and "h"
  // and its sound override the INI's.
  b = MakeButton("x = 200, w = 60, h = 20, snd_over = 'audio/mine.ogg', actions = { 'GameClick' }");
  EXPECT_EQ(b->GetReferencePoint(), TPoint(vtest::ScreenOrigin(b).x + 200, vtest::ScreenOrigin(b).y));
  EXPECT_EQ(b->GetSize(), TPoint(60, 20));
  EXPECT_EQ(b->GetHitPolygon().right, 30);
  EXPECT_TRUE(b->HasActionTag(TString("GameClick")));
  b->OnAction(TString("GameClick"), cButtonVisual::kEnter);
  EXPECT_EQ(sounds, "audio/mine.ogg;");
  Run("PopModal('visuals')");
  Idle();

  // Without INI file, position or textures: the reference point (500, 300)
  // and the size (0, 0).
  Open("ButtonVisual{ name = 'bare' }");
  cButtonVisual* bare = Get<cButtonVisual>("bare");
  ASSERT_NE(bare, nullptr);
  EXPECT_EQ(bare->GetReferencePoint(),
            TPoint(vtest::ScreenOrigin(bare).x + 500, vtest::ScreenOrigin(bare).y + 300));
  EXPECT_EQ(bare->GetSize(), TPoint(0, 0));
  EXPECT_EQ(bare->GetSprite()->GetTexture(), nullptr);
}

TEST_F(ButtonVisual, StateMachineTable) {
  struct Row {
    int from;  // reached by the set-up below
    int event;
    int texture;
    int state;
    const char* handlers;
    const char* sounds;
    bool hand;  // it shows the hand after the event
  };
  using B = cButtonVisual;
  const Row rows[] = {
      {B::kNormal, B::kEnter, B::kOver, B::kOver, "enter;", "audio/over.ogg;", true},
      {B::kNormal, B::kLeave, B::kNormal, B::kNormal, "exit;", "", false},
      {B::kNormal, B::kMouseDown, B::kPushed, B::kPushed, "", "", false},
      {B::kNormal, B::kMouseUp, B::kNormal, B::kNormal, "", "", false},
      {B::kNormal, B::kActionStarted, B::kNormal, B::kNormal, "", "", false},
      {B::kOver, B::kEnter, B::kOver, B::kOver, "enter;", "audio/over.ogg;", true},
      {B::kOver, B::kLeave, B::kNormal, B::kNormal, "exit;", "", false},
      {B::kOver, B::kMouseDown, B::kPushed, B::kPushed, "", "", true},
      {B::kOver, B::kMouseUp, B::kNormal, B::kNormal, "", "", true},
      // A release of a pushed button clicks: outside a waiting script the
      // handler does not run, the sound plays.
      {B::kPushed, B::kMouseUp, B::kNormal, B::kNormal, "", "audio/click.ogg;", false},
      {B::kPushed, B::kLeave, B::kNormal, B::kNormal, "exit;", "", false},
      {B::kPushed, B::kEnter, B::kOver, B::kOver, "enter;", "audio/over.ogg;", true},
      {B::kPushed, B::kMouseDown, B::kPushed, B::kPushed, "", "", false},
      // Disabled keeps its look, shows no hand and runs the handlers.
      {B::kDisabled, B::kEnter, B::kDisabled, B::kDisabled, "enter;", "audio/over.ogg;", false},
      {B::kDisabled, B::kLeave, B::kDisabled, B::kDisabled, "exit;", "", false},
      {B::kDisabled, B::kMouseDown, B::kDisabled, B::kDisabled, "", "", false},
      {B::kDisabled, B::kMouseUp, B::kDisabled, B::kDisabled, "", "", false},
      // Locked ignores everything.
      {B::kLocked, B::kEnter, B::kLocked, B::kLocked, "", "", false},
      {B::kLocked, B::kLeave, B::kLocked, B::kLocked, "", "", false},
      {B::kLocked, B::kMouseDown, B::kLocked, B::kLocked, "", "", false},
      {B::kLocked, B::kMouseUp, B::kLocked, B::kLocked, "", "", false},
  };
  cButtonVisual* b = MakeButton("on_click = function() log = log .. 'click;' end");
  ASSERT_NE(b, nullptr);
  const TString game("GameClick");
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(kStateNames[row.from]) + " event " + std::to_string(row.event));
    // As the object manager leaves it before each hover.
    b->ShowHand(false);
    b->SetClickable(true);
    if (row.from == B::kOver) b->OnAction(game, B::kEnter);
    if (row.from == B::kPushed) b->OnAction(game, B::kMouseDown);
    if (row.from == B::kDisabled) b->SetClickable(false);
    if (row.from == B::kLocked) b->SetLocked(true);
    ASSERT_EQ(b->GetState(), row.from);
    Log();
    sounds.clear();
    b->OnAction(game, row.event);
    EXPECT_EQ(ShownState(b), row.texture);
    EXPECT_EQ(b->GetState(), row.state);
    EXPECT_EQ(Log(), row.handlers);
    EXPECT_EQ(sounds, row.sounds);
    EXPECT_EQ(b->ShowsHand(), row.hand);
  }
  // "NullAction" runs the exit handler in every state, locked included, and
  // changes nothing else.
  for (int from : {B::kNormal, B::kPushed, B::kDisabled, B::kLocked}) {
    SCOPED_TRACE(kStateNames[from]);
    b->SetClickable(true);
    if (from == B::kPushed) b->OnAction(game, B::kMouseDown);
    if (from == B::kDisabled) b->SetClickable(false);
    if (from == B::kLocked) b->SetLocked(true);
    Log();
    const bool hand = b->ShowsHand();
    b->OnAction(TString("NullAction"), B::kLeave);
    EXPECT_EQ(Log(), "exit;");
    EXPECT_EQ(b->GetState(), from);
    EXPECT_EQ(b->ShowsHand(), hand);
  }
}

TEST_F(ButtonVisual, LockAndClickableOverrideEachOtherAndShowTheirTextures) {
  cButtonVisual* b = MakeButton();
  EXPECT_TRUE(b->IsClickable());
  Run("b_SetLocked(true) locked = b_IsLocked() clickable = b_IsClickable()");
  EXPECT_EQ(Global("locked"), "true");
  EXPECT_EQ(Global("clickable"), "false");
  EXPECT_EQ(ShownState(b), cButtonVisual::kLocked);
  Run("b_SetClickable(false) locked = b_IsLocked() clickable = b_IsClickable()");
  EXPECT_EQ(Global("locked"), "false");
  EXPECT_EQ(ShownState(b), cButtonVisual::kDisabled);
  Run("b_SetLocked(false)");
  EXPECT_EQ(b->GetState(), cButtonVisual::kNormal);
  EXPECT_EQ(ShownState(b), cButtonVisual::kNormal);

  // A new normal texture while over shows only once the button is normal.
  b->OnAction(TString("GameClick"), cButtonVisual::kEnter);
  const auto over = b->GetSprite()->GetTexture();
  b->SetNormalTexture(TString("art/other.png"));
  EXPECT_EQ(b->GetSprite()->GetTexture(), over);
  b->OnAction(TString("GameClick"), cButtonVisual::kLeave);
  EXPECT_EQ(b->GetSprite()->GetTexture(),
            cResourceManager::GetInstance()->GetTexture(TString("art/other.png")));
}

// A button given only its normal picture (or states whose pictures do not
// load) shows the normal picture in every state: it never vanishes under
// the pointer, while pressed or when switched off. A state with a picture
// of its own shows that one; a new normal picture reaches the states that
// borrow it at once.
TEST_F(ButtonVisual, AStateWithoutAPictureOfItsOwnShowsTheNormalOne) {
  WriteFile("config/plain.ini",
            "[plain]\ntex_normal = art/b_normal.png\ntex_push = art/no_such.png\n"
            "tex_locked = art/b_locked.png\n");
  Open("ButtonVisual{ name = 'p', ini_file = 'config/plain.ini', ini_tag = 'plain' }");
  cButtonVisual* b = Get<cButtonVisual>("p");
  ASSERT_NE(b, nullptr);
  const auto normal = cResourceManager::GetInstance()->GetTexture(TString("art/b_normal.png"));
  const auto locked = cResourceManager::GetInstance()->GetTexture(TString("art/b_locked.png"));
  ASSERT_NE(normal, nullptr);
  struct Step {
    const char* what;
    std::function<void()> act;
    std::shared_ptr<TTexture> shown;
  } const steps[] = {
      {"over", [&] { b->OnAction(TString("GameClick"), cButtonVisual::kEnter); }, normal},
      {"pushed", [&] { b->OnAction(TString("GameClick"), cButtonVisual::kMouseDown); }, normal},
      {"disabled", [&] { b->SetClickable(false); }, normal},
      {"locked", [&] { b->SetLocked(true); }, locked},
      {"normal", [&] { b->SetLocked(false); }, normal},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(b->GetSprite()->GetTexture(), step.shown) << step.what;
  }
  b->OnAction(TString("GameClick"), cButtonVisual::kEnter);
  b->SetNormalTexture(TString("art/other.png"));
  EXPECT_EQ(b->GetSprite()->GetTexture(),
            cResourceManager::GetInstance()->GetTexture(TString("art/other.png")))
      << "the over state borrows the new normal picture";
}

// The object manager finds the button under the pointer by its hit test: a
// hidden button, or one whose parent is hidden, is not there to be hovered
// or pressed, and showing it again brings it back.
TEST_F(ButtonVisual, AHiddenButtonIsNotUnderThePointer) {
  cButtonVisual* b = MakeButton();
  const TRect r = b->GetScreenRect();
  const TPoint inside((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  const TPoint outside(r.right + 5, r.bottom + 5);
  ASSERT_TRUE(b->HitTest(inside));
  EXPECT_FALSE(b->HitTest(outside));
  b->SetVisible(false);
  EXPECT_FALSE(b->HitTest(inside));
  b->SetVisible(true);
  ASSERT_NE(b->GetParent(), nullptr);
  b->GetParent()->SetVisible(false);
  EXPECT_FALSE(b->HitTest(inside));
  b->GetParent()->SetVisible(true);
  EXPECT_TRUE(b->HitTest(inside));
}

TEST_F(ButtonVisual, PressLeaveReleaseDoesNotClick) {
  cButtonVisual* b = MakeButton();
  const TString game("GameClick");
  b->OnAction(game, cButtonVisual::kEnter);
  b->OnAction(game, cButtonVisual::kMouseDown);
  b->OnAction(game, cButtonVisual::kLeave);
  sounds.clear();
  b->OnAction(game, cButtonVisual::kMouseUp);
  EXPECT_EQ(b->GetState(), cButtonVisual::kNormal);
  EXPECT_EQ(sounds, "");
  EXPECT_EQ(Log(), "enter;exit;");
}

TEST_F(ButtonVisual, ClickRunsOnlyInsideAWaitingScriptAndTheReleaseKeepsAStateItSet) {
  cButtonVisual* b = MakeButton("on_click = function() log = log .. 'click;' b_SetClickable(false) end");
  const TString game("GameClick");
  // Outside a waiting script: no handler, the sound still plays.
  b->OnAction(game, cButtonVisual::kMouseDown);
  b->OnAction(game, cButtonVisual::kMouseUp);
  EXPECT_EQ(Log(), "");
  EXPECT_EQ(sounds, "audio/click.ogg;");
  EXPECT_EQ(b->GetState(), cButtonVisual::kNormal);

  // A script waiting for a message receives the handler as a command and
  // runs it in its coroutine; the handler disables the button, and the
  // release leaves it so.
  Run("return function() while true do WaitForMessage() end end");
  ASSERT_TRUE(script->IsSuspended());
  sounds.clear();
  b->OnAction(game, cButtonVisual::kMouseDown);
  b->OnAction(game, cButtonVisual::kMouseUp);
  EXPECT_EQ(Log(), "click;");
  EXPECT_EQ(sounds, "audio/click.ogg;");
  EXPECT_EQ(b->GetState(), cButtonVisual::kDisabled);
  EXPECT_EQ(ShownState(b), cButtonVisual::kDisabled);
}

TEST_F(ButtonVisual, FirstTickRunsExitThenCreateOnce) {
  MakeButton();
  EXPECT_EQ(Log(), "");
  Advance(10);
  EXPECT_EQ(Log(), "exit;create;");
  Advance(50);
  EXPECT_EQ(Log(), "");
}

TEST_F(ButtonVisual, ContextChangesReachTheHandlerWithNameAndValues) {
  WriteFile("config/contexts.xml", "<contexts/>");
  cContextManager::Create();
  ASSERT_NE(cContextManager::GetInstance(), nullptr);
  cContextManager::GetInstance()->SetNotify(true);
  cButtonVisual* b = MakeButton(
      "context = { 'coins', 'seeds' }, context_change = function(n, old, new) "
      "log = log .. n .. ':' .. type(old) .. old .. '>' .. new .. ';' end");
  EXPECT_EQ(b->GetContextNames().size(), 2u);
  cContextManager::GetInstance()->SupplyItem(TString("coins"), 5);
  cContextManager::GetInstance()->SetItemCount(TString("seeds"), -2);
  cContextManager::GetInstance()->SupplyItem(TString("other"), 1);
  EXPECT_EQ(Log(), "coins:number0>5;seeds:number0>-2;");
  // A failing handler goes to _ALERT.
  Run("function _ALERT(m) alerts = (alerts or 0) + 1 end");
  b->OnContextChanged(TString("x"), 1, 2);
  Run("PopModal('visuals')");
  Idle();
  cContextManager::GetInstance()->SupplyItem(TString("coins"), 1);
  EXPECT_EQ(Log(), "x:number1>2;") << "a destroyed button is no longer told";
  cContextManager::Destroy();
}

TEST_F(ButtonVisual, ScriptGlobalsBelongToTheLiveButtonOfTheirName) {
  Open("ButtonVisual{ name = 'twin', x = 10 }");
  cButtonVisual* first = Get<cButtonVisual>("twin");
  for (const char* suffix : {"_IsLocked", "_IsClickable", "_SetLocked", "_SetClickable",
                             "_StartCurveInfinite", "_StartCurveCallBack"}) {
    Run(std::string("kind = type(twin") + suffix + ")");
    EXPECT_EQ(Global("kind"), "function") << suffix;
  }
  // A second window of the same name takes the globals over; destroying
  // the first one leaves them with the second.
  Run("MakeDialog{ ButtonVisual{ name = 'twin', x = 20 } }");
  cButtonVisual* second = nullptr;
  for (TWindow* w : manager->GetTopModal()->GetChildren())
    if (w != first && w->GetName() == TString("twin")) second = dynamic_cast<cButtonVisual*>(w);
  ASSERT_NE(second, nullptr);
  TWindow::Destroy(first);
  Run("twin_SetLocked(true)");
  EXPECT_TRUE(second->IsLocked());
  TWindow::Destroy(second);
  Run("kind = type(twin_SetLocked)");
  EXPECT_EQ(Global("kind"), "nil");
}

TEST_F(ButtonVisual, CurveMovesTheWindowAndRunsItsStatementOnceOnTheEndingTick) {
  cButtonVisual* b = MakeButton("x = 100, y = 100");
  Advance(10);
  Log();
  const TRect start = b->GetRect();
  const TPoint object = b->cGameObject::GetPosition();
  Run("ends = 0 b_StartCurveCallBack('curves/line.xml', 'slide', 'ends = ends + 1')");
  Advance(150);
  EXPECT_GT(b->GetRect().left, start.left);
  EXPECT_LT(b->GetRect().left, start.left + 30);
  EXPECT_EQ(Global("ends"), "0");
  EXPECT_EQ(b->cGameObject::GetPosition().x - object.x, b->GetRect().left - start.left)
      << "the object follows the curve";
  // The curve ends at 0.3 s: its statement runs on that tick, once.
  int endedAt = -1;
  for (int t = 160; t <= 400; t += 10) {
    Advance(10);
    if (endedAt < 0 && Global("ends") == "1") endedAt = t;
  }
  EXPECT_EQ(Global("ends"), "1");
  EXPECT_GE(endedAt, 300);
  EXPECT_LE(endedAt, 310);
  EXPECT_EQ(b->GetRect().left, start.left + 30);
  EXPECT_EQ(b->GetCurveStatement(), TString());
}

TEST_F(ButtonVisual, ACurveEndStatementThatStartsTheNextCurveKeepsItsOwnStatement) {
  MakeButton("x = 100, y = 100");
  Advance(10);
  Run("ends = '' b_StartCurveCallBack('curves/line.xml', 'slide',"
      " \"ends = ends .. 'a;' b_StartCurveCallBack('curves/line.xml', 'slide', 'ends = ends .. [[b;]]')\")");
  Advance(700);
  EXPECT_EQ(Global("ends"), "a;b;");
}

TEST_F(ButtonVisual, HandlersThatTakeTheButtonAwayLeaveItAlone) {
  // on_click closing its dialog.
  MakeButton("on_click = function() PopModal('visuals') end");
  cButtonVisual* b = Get<cButtonVisual>("b");
  Run("return function() while true do WaitForMessage() end end");
  b->OnAction(TString("GameClick"), cButtonVisual::kMouseDown);
  b->OnAction(TString("GameClick"), cButtonVisual::kMouseUp);
  Idle();
  EXPECT_EQ(Get<cButtonVisual>("b"), nullptr);
  EXPECT_FALSE(objects.Holds(b));

  // A curve-end statement destroying its window.
  b = MakeButton("x = 100");
  Run("b_StartCurveCallBack('curves/line.xml', 'slide', 'PopModal(\"visuals\")')");
  Advance(400);
  EXPECT_EQ(Get<cButtonVisual>("b"), nullptr);

  // on_create popping its modal.
  MakeButton("on_create = function() PopModal('visuals') end");
  Advance(30);
  EXPECT_EQ(Get<cButtonVisual>("b"), nullptr);
  EXPECT_TRUE(objects.objects.empty());
}

TEST_F(ButtonVisual, HandlerErrorsGoToAlertAndAFailingStatementIsStillCleared) {
  Run("alerts = 0 function _ALERT(m) alerts = alerts + 1 end");
  cButtonVisual* b = MakeButton("x = 100, on_enter = function() error('enter fails') end");
  b->OnAction(TString("GameClick"), cButtonVisual::kEnter);
  EXPECT_EQ(Global("alerts"), "1");
  EXPECT_EQ(b->GetState(), cButtonVisual::kOver) << "the failing handler changes nothing else";
  EXPECT_EQ(sounds, "audio/over.ogg;");

  Advance(10);
  Run("b_StartCurveCallBack('curves/line.xml', 'slide', 'error([[statement fails]])')");
  Advance(400);
  EXPECT_EQ(b->GetCurveStatement(), TString());
  EXPECT_EQ(Global("alerts"), "2") << "the failing statement went to _ALERT";
  // A curve file that does not exist starts nothing; the statement waits.
  Run("b_StartCurveCallBack('curves/none.xml', 'slide', 'late = 1')");
  Advance(100);
  EXPECT_FALSE(b->IsCurveRunning());
  EXPECT_EQ(b->GetCurveStatement(), TString("late = 1"));
}

}  // namespace

// A screen opened over the button's (the laboratory over the garden) hides
// it from the pointer: while its modal window is not the top one, no point
// hits it, so the object manager neither hovers nor presses it. It takes
// the pointer again once the screen above is gone.
TEST_F(ButtonVisual, OnlyAButtonOfTheTopModalWindowTakesThePointer) {
  cButtonVisual* b = MakeButton();
  TPoint inside(-1, -1);
  for (int y = 0; y < 300 && inside.x < 0; y += 4)
    for (int x = 0; x < 400 && inside.x < 0; x += 4)
      if (b->HitTest(TPoint(x, y))) inside = TPoint(x, y);
  ASSERT_GE(inside.x, 0) << "the button hits nowhere";
  Run("PushModal('over') MakeDialog{ Window{ name = 'cover', x = 0, y = 0, w = 10, h = 10 } }");
  ASSERT_NE(manager->GetTopModal(), b->GetModalParent());
  EXPECT_FALSE(b->HitTest(inside));
  Run("DoPopModal('over')");
  ASSERT_EQ(manager->GetTopModal(), b->GetModalParent());
  EXPECT_TRUE(b->HitTest(inside));
}
