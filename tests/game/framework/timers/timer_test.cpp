// Game timers on a manual platform clock: deltas and elapsed time across
// pauses, the manager's table and its task, categories, the script globals
// and the manager's life cycle around the platform and the tasks on its
// timers' clocks.
#include "game/framework/timers/timer.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/task.h"
#include "engine/core/timesource.h"
#include "engine/platform/platform.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "tests/support/engine_scope.h"

namespace {

class Timers : public ::testing::Test {
 protected:
  void SetUp() override {
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options);
  }
  void TearDown() override { cTimerManager::Destroy(); }
  // Runs the platform's tasks after each ms for ms milliseconds.
  void Run(uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      time_.Advance(1);
      scope_.Platform()->GetTaskList().DoAll(0);
    }
  }

  TManualTimeSource time_{5000};
  TScopedPlatformTimeSource platformTime_{&time_};
  thornmere_test::TEngineScope scope_;
};

// One timer through a script of pauses and updates: (action, ms before it,
// delta and elapsed after it).
TEST_F(Timers, DeltaAndElapsedLeaveOutPausedTime) {
  struct Step {
    const char* action;  // "update", "pause", "resume"
    uint32_t before;
    float delta, elapsed;
  };
  const std::vector<Step> steps = {
      {"update", 250, 0.25f, 0.25f}, {"update", 100, 0.1f, 0.35f},  {"update", 0, 0.0f, 0.35f},
      {"pause", 40, 0.0f, 0.35f},    {"update", 2000, 0.0f, 0.35f}, {"resume", 0, 0.0f, 0.35f},
      {"update", 60, 0.1f, 0.45f},   {"resume", 10, 0.1f, 0.45f},   {"update", 0, 0.01f, 0.46f},
  };
  cTimer timer;
  for (const Step& s : steps) {
    time_.Advance(s.before);
    const std::string a = s.action;
    if (a == "update") timer.Update();
    if (a == "pause") timer.SetPaused(true);
    if (a == "resume") timer.SetPaused(false);
    EXPECT_FLOAT_EQ(timer.GetDelta(), s.delta) << a << " after " << s.before;
    EXPECT_FLOAT_EQ(timer.GetElapsed(), s.elapsed) << a << " after " << s.before;
  }
  // The 40 ms before the pause count; the 2000 paused ms do not.
  EXPECT_EQ(timer.GetClock()->GetTime(), 460u);
}

TEST_F(Timers, ManagerKeepsTimersByCategoryThenName) {
  cTimerManager* m = cTimerManager::Create();
  cTimer* first = m->AddTimer("b", "control");
  first->SetPaused(true);
  EXPECT_EQ(m->AddTimer("b", "control"), first);  // kept, state and all
  EXPECT_TRUE(first->IsPaused());
  m->AddTimer("a", "world");
  m->AddTimer("z", "control");
  m->AddTimer("a", "control");
  std::vector<std::string> order;
  for (const auto& [key, timer] : m->GetTable())
    order.push_back(std::string(key.second.CStr()) + "/" + key.first.CStr());
  EXPECT_EQ(order, (std::vector<std::string>{"control/a", "control/b", "control/z", "world/a"}));
  EXPECT_EQ(m->GetTimer("b", "world"), nullptr);
  EXPECT_EQ(m->GetTable().size(), 4u);  // asking made nothing
  m->StartTimer("nobody", "control");
  m->PauseTimer("nobody", "control");
  EXPECT_EQ(m->GetTable().size(), 4u);
}

TEST_F(Timers, CategoryPauseLeavesOtherCategoriesRunning) {
  cTimerManager* m = cTimerManager::Create();
  cTimer* gameUi = m->AddTimer("ui", "game");
  cTimer* gameFx = m->AddTimer("fx", "game");
  cTimer* menuUi = m->AddTimer("ui", "menu");
  Run(30);
  m->PauseTimerCategory("game");
  Run(50);
  EXPECT_TRUE(gameUi->IsPaused());
  EXPECT_TRUE(gameFx->IsPaused());
  EXPECT_FALSE(menuUi->IsPaused());
  EXPECT_EQ(gameUi->GetDelta(), 0.0f);
  EXPECT_NEAR(menuUi->GetElapsed(), 0.08f, 1e-6f);
  m->StartTimerCategory("game");
  m->PauseTimer("fx", "game");
  Run(20);
  EXPECT_NEAR(gameUi->GetElapsed(), 0.05f, 1e-6f);
  EXPECT_NEAR(gameFx->GetElapsed(), 0.03f, 1e-6f);
}

TEST_F(Timers, ManagerUpdatesEveryTenMilliseconds) {
  cTimerManager* m = cTimerManager::Create();
  cTimer* t = m->AddTimer("t", "c");
  Run(9);
  EXPECT_EQ(t->GetElapsed(), 0.0f);
  Run(1);
  EXPECT_FLOAT_EQ(t->GetElapsed(), 0.01f);
  EXPECT_FLOAT_EQ(t->GetDelta(), 0.01f);
  Run(25);
  EXPECT_FLOAT_EQ(t->GetElapsed(), 0.03f);
}

class Countdown : public TAnimTask {
 public:
  explicit Countdown(TClock* clock) : TAnimTask(clock) { Schedule(10, true, true, false); }
  bool Step() override {
    ++steps;
    return true;
  }
  int steps = 0;
};

// A task on a paused category's timer stands still; when the manager goes,
// the task moves to the platform time and runs on (under the sanitizer a
// read of the freed clock would fail).
TEST_F(Timers, TasksOnTimerClocksFreezeAndOutliveTheManager) {
  cTimerManager* m = cTimerManager::Create();
  auto* task = new Countdown(m->AddTimer("window", "control")->GetClock());
  scope_.Platform()->AddTask(task);  // the list owns it
  Run(30);
  EXPECT_EQ(task->steps, 3);
  m->PauseTimerCategory("control");
  Run(100);
  EXPECT_EQ(task->steps, 3);
  m->StartTimerCategory("control");
  Run(10);
  EXPECT_EQ(task->steps, 4);
  cTimerManager::Destroy();
  EXPECT_EQ(task->GetClock(), nullptr);
  Run(20);
  EXPECT_EQ(task->steps, 6);
}

// A window counting its timer's firings.
class Ticker : public TWindow {
 public:
  bool Update() override {
    ++updates;
    return true;
  }
  int updates = 0;
};

// Windows of a modal window whose timers run on game timers' clocks: pausing
// one category freezes its window while the window on another category's
// timer and the one on the modal window's own clock run on; resuming goes on
// without catching up, and when the manager goes the window's timer moves to
// the platform time.
TEST_F(Timers, WindowOnAPausedCategorysTimerStandsStill) {
  cTimerManager* m = cTimerManager::Create();
  TModalWindow modal;
  modal.OnActivate();
  auto* hud = new Ticker();
  auto* menu = new Ticker();
  auto* plain = new Ticker();
  for (Ticker* w : {hud, menu, plain}) {
    modal.AddChild(w, false);
    w->SetTimer(10, true, true, false);
  }
  hud->GetAnimTask()->SetClock(m->AddTimer("hud", "game")->GetClock());
  menu->GetAnimTask()->SetClock(m->AddTimer("menu", "control")->GetClock());
  auto run = [&](uint32_t ms) {
    for (uint32_t i = 0; i < ms; ++i) {
      time_.Advance(1);
      scope_.Platform()->GetTaskList().DoAll(0);
      modal.RunTasks(0);
    }
  };
  struct Expect {
    const char* step;
    int hud, menu, plain;
  };
  auto check = [&](const Expect& e) {
    EXPECT_EQ(hud->updates, e.hud) << e.step;
    EXPECT_EQ(menu->updates, e.menu) << e.step;
    EXPECT_EQ(plain->updates, e.plain) << e.step;
  };
  run(30);
  check({"all running", 3, 3, 3});
  m->PauseTimerCategory("game");
  run(100);
  check({"game paused", 3, 13, 13});
  m->StartTimerCategory("game");
  run(10);
  check({"game resumed", 4, 14, 14});
  cTimerManager::Destroy();
  EXPECT_EQ(hud->GetExistingAnimTask()->GetClock(), nullptr);
  run(20);
  check({"manager gone", 6, 16, 16});
}

TEST_F(Timers, LifeCycleAroundThePlatform) {
  cTimerManager* m = cTimerManager::Create();
  EXPECT_EQ(cTimerManager::GetInstance(), m);
  EXPECT_TRUE(scope_.Platform()->GetTaskList().Contains(m));
  cTimerManager::Destroy();
  EXPECT_EQ(cTimerManager::FindInstance(), nullptr);
  EXPECT_EQ(scope_.Platform()->GetTaskList().Size(), 0u);
  cTimerManager::Destroy();

  // The platform's teardown deletes a listed manager; the singleton goes with it.
  cTimerManager::Create()->AddTimer("a", "b");
  scope_.UsePlatform();
  EXPECT_EQ(cTimerManager::FindInstance(), nullptr);
}

// The window manager's script, as the real window script offers it.
class ScriptLink : public IWindowManagerScript {
 public:
  explicit ScriptLink(TWindowScript* script) : script_(script) {}
  void SetParentWindow(TWindow*) override {}
  void PushParentWindow(TWindow*) override {}
  void PopParentWindow() override {}
  void ForgetWindow(TWindow*) override {}
  void PassMessage(TMessage* m) override { delete m; }
  bool IsScriptSuspended() const override { return false; }
  void ResumeWithNothing() override {}
  void StopMovieSafe() override {}
  bool RunScriptFile(const TString&) override { return false; }
  void RunScriptText(const TString&) override {}
  TWindowScript* GetWindowScript() override { return script_; }

 private:
  TWindowScript* script_;
};

TEST_F(Timers, ScriptGlobalsActOnTheManagerOfTheMoment) {
  TWindowScript script;
  ScriptLink link(&script);
  TWindowManager windows;
  windows.SetScript(&link);
  cTimerManager* m = cTimerManager::Create();
  cTimer* a = m->AddTimer("a", "game");
  cTimer* b = m->AddTimer("b", "game");
  struct Case {
    const char* code;
    bool aPaused, bPaused;
  };
  const std::vector<Case> cases = {
      {"PauseTimer('a', 'game')", true, false},
      {"StartTimer('nobody', 'game')", true, false},
      {"PauseTimerCategory('game')", true, true},
      {"StartTimer('b', 'game')", true, false},
      {"StartTimerCategory('game')", false, false},
      {"PauseTimer('a')", false, false},  // no category: no such key
  };
  for (const Case& c : cases) {
    script.DoLuaString(c.code);
    EXPECT_EQ(a->IsPaused(), c.aPaused) << c.code;
    EXPECT_EQ(b->IsPaused(), c.bPaused) << c.code;
  }
  cTimerManager::Destroy();
  // Still bound, but with no manager they do nothing and make none.
  script.DoLuaString("PauseTimerCategory('game'); StartTimer('a', 'game')");
  EXPECT_EQ(cTimerManager::FindInstance(), nullptr);
  windows.SetScript(nullptr);
}

}  // namespace
