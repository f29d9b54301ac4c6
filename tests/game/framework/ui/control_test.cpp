// Controls and the extended window on a manual timer: the life cycle, the
// curves of the sample dialog drop, message routing by name, handlers that
// fail or tear things down while they run.
#include "game/framework/ui/control.h"

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/xml.h"
#include "engine/script/message.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/control_kinds.h"
#include "game/framework/ui/framework_windows.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

// Curve files: texts a test registers first, then the sample assets.
std::map<std::string, std::string>& CurveTexts() {
  static std::map<std::string, std::string> texts;
  return texts;
}

std::shared_ptr<const cBezierFunctionSet> LoadCurves(const TString& file) {
  std::string text;
  if (auto it = CurveTexts().find(file.CStr()); it != CurveTexts().end()) {
    text = it->second;
  } else {
    std::ifstream in(fs::path(thornmere_test::SourceDir()) / "assets" / file.CStr(), std::ios::binary);
    if (!in) return nullptr;
    std::ostringstream s;
    s << in.rdbuf();
    text = s.str();
  }
  TXmlNode document;
  document.ParseString(text.c_str());
  return std::make_shared<cBezierFunctionSet>(document);
}

// An extended window whose callbacks can run native code (a game subclass's
// own reactions) after the defaults.
class HookedWindow : public cWindowExt {
 public:
  static TWindow* Make() { return new HookedWindow(); }
  // The hooks run from copies: they may delete this window.
  void OnShowing() override {
    cWindowExt::OnShowing();
    if (auto hook = onShowing) hook();
  }
  void OnHidden() override {
    cWindowExt::OnHidden();
    if (auto hook = onHidden) hook();
  }
  std::function<void()> onShowing;
  std::function<void()> onHidden;
};

class Controls : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    wlib::LibraryTest::SetUp();
    CurveTexts().clear();
    previousSource_ = GetCurveSetSource();
    SetCurveSetSource(&LoadCurves);
    timers = cTimerManager::Create();
    timers->SetTimeSource(&clock);
    RegisterFrameworkWindows(manager.get());
    script->AddWindowType(TString("HookedWindow"), &HookedWindow::Make);
    Run("trace = '' alerts = '' _ALERT = function(m) alerts = alerts .. tostring(m) .. ';' end\n"
        "function Handlers(tag) return {\n"
        "  justcreated = function() trace = trace .. tag .. 'J' end,\n"
        "  showing = function() trace = trace .. tag .. 'S' end,\n"
        "  showed = function() trace = trace .. tag .. 'D' end,\n"
        "  hiding = function() trace = trace .. tag .. 'H' end,\n"
        "  hidden = function() trace = trace .. tag .. 'X' end } end\n"
        "PushModal('dlg')");
  }
  void TearDown() override {
    cTimerManager::Destroy();
    SetCurveSetSource(previousSource_);
    CurveTexts().clear();
    wlib::LibraryTest::TearDown();
  }

  // Makes a 200 x 100 window of the type in the dialog; extra: more style keys.
  template <typename T = cWindowExt>
  T* Make(const char* name, const std::string& extra, const char* type = "WindowExt") {
    Run(std::string("MakeDialog{ ") + type + "{ name = '" + name + "', x = 400, y = 300, w = 200, h = 100, " +
        extra + " } }");
    TWindow* w = Find(name);
    EXPECT_NE(w, nullptr) << name;
    return dynamic_cast<T*>(w);
  }
  // A control of the sample drop: the show and hide sets, relative to the base.
  template <typename T = cWindowExt>
  T* MakeDrop(const char* name, const char* type = "WindowExt") {
    return Make<T>(name,
                   "state_curves = { container = 'curves/dlg_drop_down.xml',"
                   "  showing = { set = 'show', offset = true }, hiding = { set = 'hide', offset = true } },"
                   "state_handlers = Handlers('')",
                   type);
  }
  // Advances the game time and runs one control tick of the window.
  void Tick(cWindowExt* w, uint32_t ms) {
    clock.Advance(ms);
    timers->Step();
    w->Update();
  }
  std::string Trace() { return Global("trace"); }
  void ClearTrace() { Run("trace = ''"); }
  void Post(int kind, const char* name) { manager->PostMessage(new TMessage(kind, TString(name), nullptr)); }

  cTimerManager* timers = nullptr;

 private:
  cCurveSetSource previousSource_ = nullptr;
};

}  // namespace

// Every row of the life-cycle table, on a control without curves: the state
// reached before the event, the event, the state after, the handlers run.
TEST_F(Controls, LifeCycleTable) {
  struct Case {
    int from;
    const char* event;  // show, hide, force_show, force_hide, tick, activate
    int to;
    const char* handlers;
    bool pending;
  };
  using C = cControl;
  const Case cases[] = {
      {C::kJustCreated, "show", C::kShowing, "S", true},
      {C::kHidden, "show", C::kShowing, "S", true},
      {C::kShowing, "show", C::kShowing, "", true},
      {C::kShowed, "show", C::kShowed, "", false},
      {C::kJustCreated, "hide", C::kHiding, "H", true},
      {C::kShowed, "hide", C::kHiding, "H", true},
      {C::kShowing, "hide", C::kShowing, "", true},
      {C::kHiding, "hide", C::kHiding, "", true},
      {C::kHidden, "hide", C::kHidden, "", false},
      {C::kShowed, "force_show", C::kShowing, "S", true},
      {C::kHiding, "force_show", C::kShowing, "S", true},
      {C::kShowing, "force_hide", C::kHiding, "H", true},
      {C::kHidden, "force_hide", C::kHiding, "H", true},
      {C::kShowing, "tick", C::kShowed, "D", false},
      {C::kHiding, "tick", C::kHidden, "X", false},
      {C::kShowed, "tick", C::kShowed, "", false},
      {C::kHidden, "tick", C::kHidden, "", false},
      {C::kJustCreated, "tick", C::kJustCreated, "", false},
      {C::kShowing, "activate", C::kShowing, "", true},
  };
  const std::map<std::string, int> kinds = {{"show", kControlShow},
                                            {"hide", kControlHide},
                                            {"force_show", kControlForceShow},
                                            {"force_hide", kControlForceHide},
                                            {"activate", kControlActivate}};
  int n = 0;
  for (const Case& c : cases) {
    const std::string name = "c" + std::to_string(n++);
    SCOPED_TRACE(name + " from " + cControl::kStateNames[c.from] + " on " + c.event);
    ClearTrace();
    cWindowExt* w = Make(name.c_str(), "state_handlers = Handlers('')");
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(Trace(), "JJ") << "Init and PostCreate each read the settings";
    // Bring the control to the starting state.
    const std::vector<std::vector<std::string>> roads = {
        {}, {"show"}, {"show", "tick"}, {"show", "tick", "hide"}, {"show", "tick", "hide", "tick"}};
    for (const std::string& step : roads[static_cast<size_t>(c.from)]) {
      if (step == "tick") {
        Tick(w, 10);
      } else {
        TMessage m(kinds.at(step), TString(name.c_str()), nullptr);
        ASSERT_TRUE(w->HandleMessage(&m));
      }
    }
    ASSERT_EQ(w->GetState(), c.from);
    ClearTrace();
    if (std::string(c.event) == "tick") {
      Tick(w, 10);
    } else {
      TMessage m(kinds.at(c.event), TString(name.c_str()), nullptr);
      EXPECT_TRUE(w->HandleMessage(&m));
    }
    EXPECT_EQ(w->GetState(), c.to);
    EXPECT_EQ(Trace(), c.handlers);
    EXPECT_EQ(w->IsTransitionPending(), c.pending);
    // Entering justcreated or showing shows the window, entering hidden
    // hides it; a forced hide from hidden leaves it hidden.
    EXPECT_EQ(w->IsVisible(),
              c.to != cControl::kHidden && !(c.from == cControl::kHidden && c.to == cControl::kHiding));
  }
}

TEST_F(Controls, ActivateAndDeactivateOnlyTouchTheFlag) {
  cWindowExt* w = Make("a", "state_handlers = Handlers('')");
  ClearTrace();
  Post(kControlActivate, "a");
  Idle();
  EXPECT_TRUE(w->IsActive());
  Post(kControlDeactivate, "a");
  Idle();
  EXPECT_FALSE(w->IsActive());
  EXPECT_EQ(w->GetState(), cControl::kJustCreated);
  EXPECT_EQ(Trace(), "");
}

// Without curves a control shows in two ticks; with the sample drop the
// transition completes on the first tick after the curve has ended.
TEST_F(Controls, SampleDropShowsAndHidesOnTheTimersClock) {
  cWindowExt* w = MakeDrop("panel");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->GetRect(), TRect(300, 250, 500, 350)) << "centred on x, y";
  EXPECT_EQ(w->GetStateCurve(cControl::kShowing).container, TString("curves/dlg_drop_down.xml"));
  EXPECT_EQ(w->GetStateCurve(cControl::kShowed).container, TString("curves/dlg_drop_down.xml"))
      << "the container is shared by all five entries";
  EXPECT_EQ(w->GetStateCurve(cControl::kShowed).set, TString());
  ClearTrace();

  cControlCommands::ShowControl(TString("panel"));
  Idle();
  EXPECT_EQ(w->GetState(), cControl::kShowing);
  EXPECT_TRUE(w->IsCurveRunning());
  Tick(w, 0);
  EXPECT_EQ(w->GetPosition(), TPoint(400, 300 - 600)) << "the drop starts 600 above its place";
  EXPECT_EQ(w->GetRect().top, 300 - 600 - 50);
  // 0.65 s of curve: still running at 0.64 s, ended at 0.66 s, and the
  // next tick completes the transition.
  Tick(w, 640);
  EXPECT_TRUE(w->IsCurveRunning());
  EXPECT_EQ(w->GetState(), cControl::kShowing);
  Tick(w, 20);
  EXPECT_FALSE(w->IsCurveRunning());
  EXPECT_EQ(w->GetState(), cControl::kShowing);
  EXPECT_EQ(w->GetPosition(), TPoint(400, 300));
  EXPECT_EQ(w->GetRect(), TRect(300, 250, 500, 350));
  Tick(w, 10);
  EXPECT_EQ(w->GetState(), cControl::kShowed);
  EXPECT_EQ(Trace(), "SD");

  // Paused timer: the curve stands still.
  cControlCommands::HideControl(TString("panel"));
  Idle();
  EXPECT_EQ(w->GetState(), cControl::kHiding);
  timers->PauseTimerCategory(TString());
  for (int i = 0; i < 100; ++i) Tick(w, 10);
  EXPECT_EQ(w->GetState(), cControl::kHiding);
  timers->StartTimerCategory(TString());
  Tick(w, 490);
  EXPECT_EQ(w->GetState(), cControl::kHiding);
  Tick(w, 20);
  Tick(w, 10);
  EXPECT_EQ(w->GetState(), cControl::kHidden);
  EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(Trace(), "SDHX");

  // 1005 on a showed control replays the showing curve from justcreated.
  cControlCommands::ShowControl(TString("panel"));
  Idle();
  Tick(w, 700);
  Tick(w, 10);
  ASSERT_EQ(w->GetState(), cControl::kShowed);
  cControlCommands::ForceShowControl(TString("panel"));
  Idle();
  EXPECT_EQ(w->GetState(), cControl::kShowing);
  Tick(w, 0);
  EXPECT_EQ(w->GetPosition(), TPoint(400, -300));
}

// An extended window asked to let the pointer through while it leaves does
// so from the moment its hiding begins until it has gone (and not while it
// comes in or stands); one not asked keeps taking the pointer on its way out.
TEST_F(Controls, AWindowAskedLetsThePointerThroughOnlyWhileItLeaves) {
  for (const bool asked : {true, false}) {
    SCOPED_TRACE(asked ? "asked" : "not asked");
    cWindowExt* w = MakeDrop(asked ? "asked" : "plain");
    ASSERT_NE(w, nullptr);
    w->SetPointerThroughWhileLeaving(asked);
    std::vector<std::string> seen;
    auto note = [&](const char* when) {
      seen.push_back(std::string(when) + (w->LetsPointerThrough() ? ": through" : ": takes"));
    };
    w->Show();
    note("showing");
    Tick(w, 0);
    Tick(w, 700);
    Tick(w, 10);
    ASSERT_EQ(w->GetState(), cControl::kShowed);
    note("showed");
    w->Hide();
    note("hiding begun");
    Tick(w, 200);
    ASSERT_EQ(w->GetState(), cControl::kHiding);
    note("hiding");
    Tick(w, 700);
    Tick(w, 10);
    ASSERT_EQ(w->GetState(), cControl::kHidden);
    note("hidden");
    w->Show();
    note("showing again");
    const char* leaving = asked ? "through" : "takes";
    EXPECT_EQ(seen, (std::vector<std::string>{
                        "showing: takes", "showed: takes", std::string("hiding begun: ") + leaving,
                        std::string("hiding: ") + leaving, "hidden: takes", "showing again: takes"}));
  }
}

TEST_F(Controls, OffsetFlagAddsTheBasePositionToTheCurve) {
  for (const bool offset : {true, false}) {
    SCOPED_TRACE(offset ? "offset" : "absolute");
    const std::string name = offset ? "rel" : "abs";
    cWindowExt* w = Make(name.c_str(), std::string("state_curves = { container = 'curves/dlg_drop_down.xml', "
                                                   "showing = { set = 'show', offset = ") +
                                           (offset ? "true" : "false") + " } }");
    w->Show();
    EXPECT_EQ(w->GetApplyOffset(), offset);
    Tick(w, 0);
    Tick(w, 700);
    EXPECT_EQ(w->GetPosition(), offset ? TPoint(400, 300) : TPoint(0, 0));
  }
}

// Hiding curve still running, showing entry without a container: 1005 enters
// showing at once and completes only once the hiding curve has finished.
TEST_F(Controls, ForcedShowWaitsForTheRunningCurve) {
  cWindowExt* w = MakeDrop("panel");
  w->Hide();
  Tick(w, 100);
  ASSERT_TRUE(w->IsCurveRunning());
  cStateCurve none = w->GetStateCurve(cControl::kShowing);
  none.container = TString();
  w->SetStateCurve(cControl::kShowing, none);
  ClearTrace();
  TMessage force(kControlForceShow, TString("panel"), nullptr);
  EXPECT_TRUE(w->HandleMessage(&force));
  EXPECT_EQ(w->GetState(), cControl::kShowing);
  EXPECT_EQ(Trace(), "S");
  Tick(w, 390);
  EXPECT_EQ(w->GetState(), cControl::kShowing) << "0.49 s of the 0.5 s hide";
  Tick(w, 20);
  EXPECT_FALSE(w->IsCurveRunning());
  Tick(w, 10);
  EXPECT_EQ(w->GetState(), cControl::kShowed);
}

// Routing: a name nobody has goes to the focus window; a window outside the
// top modal hears nothing; the close request waits for the control to hide;
// 1007 and 1008 touch only the visible flag; an unknown kind is passed on.
TEST_F(Controls, MessagesByName) {
  cWindowExt* w = Make("panel", "state_handlers = Handlers('')");
  auto* focus = new wtest::Probe("focus", TRect(0, 0, 10, 10));
  manager->GetTopModal()->AddChild(focus, false);
  manager->SetFocus(focus);
  wtest::Journal().clear();

  Post(kControlShow, "nobody");
  Idle();
  EXPECT_TRUE(wtest::Saw("focus:msg1003:nobody"));
  EXPECT_EQ(w->GetState(), cControl::kJustCreated);

  Post(kControlDisable, "panel");
  Idle();
  EXPECT_FALSE(w->IsVisible());
  EXPECT_EQ(w->GetState(), cControl::kJustCreated);
  Post(kControlEnable, "panel");
  Idle();
  EXPECT_TRUE(w->IsVisible());

  TMessage other(kButtonMouseMove, TString("panel"), nullptr);
  EXPECT_FALSE(w->OnMessage(&other)) << "matching name, kind it does not handle";
  wtest::Journal().clear();
  Post(kButtonMouseMove, "panel");
  Idle();
  EXPECT_TRUE(wtest::Saw("focus:msg1012:panel")) << "delivery goes on";

  // A close request is swallowed whatever its text until the control is hidden.
  TMessage close(kCloseWindow, TString("anything"), nullptr);
  EXPECT_TRUE(w->OnMessage(&close));
  w->Show();
  EXPECT_TRUE(w->OnMessage(&close));
  Tick(w, 10);
  w->Hide();
  Tick(w, 10);
  ASSERT_EQ(w->GetState(), cControl::kHidden);
  EXPECT_FALSE(w->OnMessage(&close));

  // Another dialog on top: the control is no longer in the top modal's tree.
  Run("PushModal('over')");
  w->Show();
  ASSERT_EQ(w->GetState(), cControl::kShowing);
  for (int kind : std::vector<int>{kControlHide, kControlDisable, kControlForceHide, kCloseWindow}) {
    TMessage m(kind, TString("panel"), nullptr);
    EXPECT_FALSE(w->OnMessage(&m)) << kind;
  }
  EXPECT_EQ(w->GetState(), cControl::kShowing);
  EXPECT_TRUE(w->IsVisible());
}

TEST_F(Controls, FirstOfTwoNamesakesTakesTheCommand) {
  cWindowExt* a = Make("twin", "");
  Run("MakeDialog{ WindowExt{ name = 'twin', w = 10, h = 10 } }");
  cWindowExt* b = dynamic_cast<cWindowExt*>(manager->GetTopModal()->GetChildren().front());
  ASSERT_NE(a, b);
  cControlCommands::ShowControl(TString("twin"));
  Idle();
  EXPECT_EQ(a->GetState(), cControl::kShowing);
  EXPECT_EQ(b->GetState(), cControl::kJustCreated);
}

TEST_F(Controls, SettingsAreReadWithDefaults) {
  cWindowExt* w =
      Make("s",
           "x = 12.9, y = -7.9, state_curves = { container = 'c.xml', hiding = { set = 'h', inverse = 1 } },"
           "state_handlers = { showing = 5, hidden = function() end },"
           "timer_settings = { name = 'ui' }");
  EXPECT_EQ(w->GetBasePosition(), TPoint(12, -7));
  EXPECT_EQ(w->GetStateCurve(cControl::kHiding).set, TString("h"));
  EXPECT_TRUE(w->GetStateCurve(cControl::kHiding).inverse);
  EXPECT_FALSE(w->GetStateCurve(cControl::kHiding).offset);
  EXPECT_FALSE(w->HasStateHandler(cControl::kShowing)) << "not a function";
  EXPECT_TRUE(w->HasStateHandler(cControl::kHidden));
  EXPECT_EQ(w->GetTimerName(), TString("ui"));
  EXPECT_EQ(w->GetTimerCategory(), TString("control"));
  EXPECT_NE(timers->GetTimer(TString("ui"), TString("control")), nullptr);

  cWindowExt* plain = Make("p", "");
  EXPECT_EQ(plain->GetTimerName(), TString());
  EXPECT_EQ(plain->GetTimerCategory(), TString());
  EXPECT_EQ(plain->FindTimer(), timers->GetTimer(TString(), TString()));
  EXPECT_NE(plain->FindTimer(), nullptr);
}

// Positions far outside int's range (curves reach 1e10) are held at its ends,
// as are their sums with the base position and the centring.
TEST_F(Controls, FarPositionsSaturate) {
  auto curve = [](const char* axis, const char* value) {
    return std::string("<Curve name=\"") + axis + "\" point_count=\"2\"><Point1 position=\"0," + value +
           "\" left_anchor=\"0,0\" right_anchor=\"0,0\"/><Point2 position=\"0.1," + value +
           "\" left_anchor=\"0,0\" right_anchor=\"0,0\"/></Curve>";
  };
  CurveTexts()["far.xml"] = "<Curves><Folder name=\"s\">" + curve("x", "10000000000") +
                            curve("y", "-10000000000") + "</Folder></Curves>";
  cWindowExt* w =
      Make("far", "state_curves = { container = 'far.xml', showing = { set = 's', offset = true } }");
  w->Show();
  Tick(w, 10);
  Tick(w, 10);
  EXPECT_EQ(w->GetPosition(), TPoint(INT_MAX, INT_MIN + 300));
  EXPECT_EQ(w->GetRect(), TRect(INT_MAX - 200, INT_MIN + 250, INT_MAX, INT_MIN + 350))
      << "the far edge is held inside int's range";
  w->SetControlPosition(INT_MIN, INT_MAX);
  EXPECT_EQ(w->GetPosition(), TPoint(INT_MIN + 400, INT_MAX));
}

// The timer is looked up at every tick: after the manager is destroyed the
// curves stand still (nothing dangling), and a new manager is followed.
TEST_F(Controls, TimerIsFollowedAcrossManagers) {
  cWindowExt* w = MakeDrop("panel");
  w->Show();
  Tick(w, 100);
  cTimerManager::Destroy();
  timers = nullptr;
  EXPECT_EQ(w->FindTimer(), nullptr);
  for (int i = 0; i < 100; ++i) w->Update();
  EXPECT_EQ(cTimerManager::FindInstance(), nullptr) << "a tick makes no manager";
  EXPECT_EQ(w->GetState(), cControl::kShowing);
  EXPECT_TRUE(w->IsCurveRunning());
  timers = cTimerManager::Create();
  timers->SetTimeSource(&clock);
  timers->AddTimer(TString(), TString());
  Tick(w, 600);
  Tick(w, 10);
  EXPECT_EQ(w->GetState(), cControl::kShowed);
}

// The window's own 10 ms timer drives it from PostCreate on.
TEST_F(Controls, WindowTimerDrivesTheControl) {
  cWindowExt* w = Make("t", "state_handlers = Handlers('')");
  w->Show();
  ClearTrace();
  clock.Advance(10);
  Idle();
  EXPECT_EQ(w->GetState(), cControl::kShowed);
  EXPECT_EQ(Trace(), "D");
}

TEST_F(Controls, HandlerErrorsGoToAlertAfterTheStateChanged) {
  cWindowExt* w = Make("e",
                       "state_handlers = { showing = function() error('boom') end, hidden = function() "
                       "local x = nil; x.y = 1 end }");
  w->Show();
  EXPECT_EQ(w->GetState(), cControl::kShowing);
  EXPECT_TRUE(w->IsTransitionPending());
  EXPECT_NE(Global("alerts").find("boom"), std::string::npos) << Global("alerts");
  Tick(w, 10);
  w->Hide();
  Tick(w, 10);
  EXPECT_EQ(w->GetState(), cControl::kHidden);
  EXPECT_FALSE(w->IsVisible());
  const std::string alerts = Global("alerts");
  EXPECT_EQ(std::count(alerts.begin(), alerts.end(), ';'), 2) << alerts;
  EXPECT_EQ(lua_gettop(L), 0);
}

// Handlers that take their own window away: a script deleting it, a script
// popping its dialog from the window's own timer, native code deleting it
// synchronously. Nothing is touched afterwards (checked under ASan).
TEST_F(Controls, HandlerTakesItsWindowAway) {
  cWindowExt* w = Make("gone", "state_handlers = { hidden = function() DestroyWindow('gone') end }");
  w->Hide();
  Tick(w, 10);
  EXPECT_EQ(Find("gone"), nullptr);
  Idle();
  cControlCommands::ShowControl(TString("gone"));
  Idle();

  Run("PushModal('popper')");
  cWindowExt* p = Make("p", "state_handlers = { showed = function() DoPopModal('popper') end }");
  p->Show();
  clock.Advance(10);
  Idle();
  EXPECT_EQ(manager->GetTopModal()->GetName(), TString("dlg"));
  clock.Advance(10);
  Idle();
  Idle();

  auto* h = MakeDrop<HookedWindow>("native", "HookedWindow");
  ASSERT_NE(h, nullptr);
  h->onHidden = [h] { TWindow::Destroy(h); };
  h->Hide();
  for (int i = 0; i < 60 && Find("native"); ++i) Tick(h, 10);
  EXPECT_EQ(Find("native"), nullptr);
  auto* s = Make<HookedWindow>("selfshow", "", "HookedWindow");
  s->onShowing = [s] { TWindow::Destroy(s); };
  cControlCommands::ForceShowControl(TString("selfshow"));
  Idle();
  EXPECT_EQ(Find("selfshow"), nullptr);
}

// One control's handler deletes another between two commands of one event,
// and a listener deletes a control while a message is being offered.
TEST_F(Controls, ControlDeletedByAnotherMidDelivery) {
  auto* a = Make<HookedWindow>("a", "", "HookedWindow");
  auto* b = Make<HookedWindow>("b", "state_handlers = Handlers('b')", "HookedWindow");
  a->onShowing = [b] { TWindow::Destroy(b); };
  ClearTrace();
  wtest::Journal().clear();
  cControlCommands::ShowControl(TString("a"));
  cControlCommands::ShowControl(TString("b"));
  cControlCommands::HideControl(TString("b"));
  Idle();
  EXPECT_EQ(a->GetState(), cControl::kShowing);
  EXPECT_EQ(Find("b"), nullptr);
  EXPECT_EQ(Trace(), "");

  struct Killer : cMessageListener {
    TWindow* victim = nullptr;
    bool OnMessage(TMessage*) override {
      TWindow::Destroy(victim);
      victim = nullptr;
      return false;
    }
  };
  auto* c = Make("c", "state_handlers = Handlers('c')");
  Killer killer;  // registered after c: offered later
  auto* d = Make("d", "state_handlers = Handlers('d')");
  killer.victim = d;
  ClearTrace();
  cControlCommands::ShowControl(TString("d"));
  Idle();
  EXPECT_EQ(c->GetState(), cControl::kJustCreated);
  EXPECT_EQ(Find("d"), nullptr);
  EXPECT_EQ(Trace(), "") << "d was deleted before its turn";
}
