// The real program in-process for the shell's program tests: the game's own
// main loop under the real engine entry, with the content the build lays
// out, a fresh data folder, the test's clock as the platform's time and
// sleep, and input queued by the test at each wait of the pump.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/render/render_host.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound_manager.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/shell/game_main.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/sound_pacer.h"
#include "tests/support/source_dir.h"

namespace shelltest {

// The frames the display has begun, or -1 before it is ready.
inline int FramesBegun() {
  TRenderer* r = TRenderer::GetExistingInstance();
  TDxDisplayHandler* h = r ? r->GetDisplayHandler() : nullptr;
  return h && h->IsReady() && h->GetContext() ? h->Data().framesBegun : -1;
}

// Whether a frame has begun since the count *seen holds, which then takes
// the new count: a stage that reads the screen waits for such a frame.
inline bool NewFrameSince(int* seen) {
  const int now = FramesBegun();
  if (now <= *seen) return false;
  *seen = now;
  return true;
}

// The garden window under the root, or null.
inline cGameWindow* GardenWindow() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* root = wm ? wm->GetRootWindow() : nullptr;
  TWindow* found = root ? root->FindChild(TString("GameWindow"), -1) : nullptr;
  return found && found->IsKindOf(cGameWindow::GetCreator()) ? static_cast<cGameWindow*>(found) : nullptr;
}

// The garden's phase (cGameWindow::Phase), or -1 without a garden.
inline int GardenPhase() {
  cGameWindow* garden = GardenWindow();
  return garden ? garden->GetPhase() : -1;
}

// The lines of a log that report an error (a script's, the display's, a
// file's), whatever their case.
inline std::vector<std::string> ErrorLines(const std::string& log) {
  std::vector<std::string> found;
  std::istringstream lines(log);
  for (std::string line; std::getline(lines, line);) {
    std::string lower = line;
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (lower.find("error") != std::string::npos) found.push_back(line);
  }
  return found;
}

// Whether the game takes a press that begins now at the screen point: it
// takes none within a person's reaction time of something that came there
// by itself (a card, a medal, the shop at dusk), and a person's press comes
// no sooner.
inline bool TakesPressAt(TPoint at) {
  TWindowManager* wm = TWindowManager::GetInstance();
  return !wm || !wm->GetPressGuard().RefusedFor(at, GetPlatformTime());
}
// Whether nothing came by itself anywhere within a person's reaction time.
inline bool NothingJustCame() {
  TWindowManager* wm = TWindowManager::GetInstance();
  return !wm || !wm->GetPressGuard().LatestArrival(GetPlatformTime());
}

// A game variable's count (0 without the variables).
inline int GameCount(const char* name) {
  cContextManager* vars = cContextManager::GetInstance();
  return vars ? vars->GetCount(TString(name)) : 0;
}

// Whether the extended window name under the root is showing or shown (a
// rollover panel, say).
inline bool WindowShowing(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* found = wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
  if (!found || !found->IsKindOf(cWindowExt::GetCreator()) || !found->IsVisible()) return false;
  const int state = static_cast<cWindowExt*>(found)->GetState();
  return state == cControl::kShowing || state == cControl::kShowed;
}

// A garden panel (an extended window under the root) that has fully come
// in and stays.
inline bool Showed(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* found = wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
  return found && found->IsKindOf(cWindowExt::GetCreator()) && found->IsShown() &&
         static_cast<cWindowExt*>(found)->GetState() == cControl::kShowed;
}

// A control that has come in and stays (a button of the shop or of the
// board), looked for under `within` (null: the whole window tree).
inline bool ControlUp(const char* name, TWindow* within = nullptr) {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!within) within = wm ? wm->GetRootWindow() : nullptr;
  TWindow* found = within ? within->FindChild(TString(name), -1) : nullptr;
  const cControl* control = dynamic_cast<const cControl*>(found);
  return found && found->IsShown() &&
         (!control || control->GetState() == cControl::kShowed ||
          control->GetState() == cControl::kJustCreated);
}
// The same inside the window of that name (false while there is none).
inline bool ControlUp(const char* name, const char* within) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* root = wm ? wm->GetRootWindow()->FindChild(TString(within), -1) : nullptr;
  return root && ControlUp(name, root);
}

class InProcessProgram : public ::testing::Test {
 protected:
  // The dialogs a play goes through, by the names the game gives them, and
  // the main menu's play button.
  static constexpr const char* kMenu = "dialogs/mainmenu.lua";
  static constexpr const char* kMap = "dialogs/map.lua";
  static constexpr const char* kPanel = "dialogs/map_panel.lua";
  static constexpr const char* kGardenModal = "scripts/garden.lua";
  static constexpr const char* kPause = "dialogs/pause.lua";
  static constexpr int kMenuX = 512, kMenuPlayY = 300;

  // What the program draws on: a hidden OpenGL window, or the recording
  // device (no GL at all).
  enum class Display { kHiddenGl, kRecording };

  explicit InProcessProgram(std::string folder, Display display = Display::kHiddenGl)
      : folder_(std::move(folder)), display_(display) {}

  void SetUp() override {
    root_ = thornmere_test::ScratchFolder(folder_.c_str());
    std::filesystem::create_directories(root_ / "data");
    for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = getenv(name);
      saved_[name] = old ? old : "";
      setenv(name, (root_ / "data").c_str(), 1);
    }
    cwd_ = std::filesystem::current_path();
    const char* bin = getenv("THORNMERE_BIN_DIR");
    options_.installFolder = bin ? std::filesystem::absolute(bin).string()
                                 : (std::filesystem::path(thornmere_test::BuildDir()) / "bin").string();
    if (display_ == Display::kHiddenGl) {
      scope_.UseHiddenGlWindow();
    } else {
      // No program test reads the drawing calls back: the device keeps none
      // (a run of a few game minutes piled up gigabytes of them).
      recordingConfig_.keepCalls = false;
      scope_.UseRecordingDevice(&recordingConfig_, &recording_);
    }
    options_.messageSource = &source_;
    options_.platform.time = &clock_;
    // One start time for every run: it seeds the game's generator (pests,
    // buds, quests' draws), which the system's time since boot seeded
    // otherwise, so that a run played another game than the last one and a
    // test passed or failed by the draw. A test that needs other draws
    // sets its own.
    options_.platform.startTime = kStartTime;
    options_.platform.sleep = [this](uint32_t ms) { Advance(ms); };
    // The sound plays on the same clock: a virtual device, mixed and polled
    // as the clock moves (no refill thread), so that a track ends at the
    // same moment of play in every run. On the system's device the streams
    // ran by the wall clock while the game ran by this one, and the music's
    // next track, drawn from the game's generator when the last one ended,
    // moved every later draw (pests, buds) by when the machine got there.
    TSoundManagerOptions sound;
    sound.device = TSoundDeviceKind::kVirtual;
    sound.time = &clock_;
    sound.startThread = false;
    sound.periodFrames = kMixFrames;
    options_.soundMaker = [sound] { return std::make_unique<TSoundManager>(sound); };
    // No window here: the game is in the foreground while the pump is active
    // (the garden opens its shop instead of pausing).
    options_.platform.windowlessForeground = true;
  }

  void TearDown() override {
    // The pointer position is the process's: later tests start without one.
    ForgetRenderPointerPosition();
    SetLogDirectory(nullptr);
    std::filesystem::current_path(cwd_);
    for (const auto& [name, value] : saved_) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::error_code error;
    std::filesystem::remove_all(root_, error);
  }

  // Runs the program (by default as a returning player with the debug keys
  // on: see returningPlayer_ and cheatMode_); each wait of its pump calls
  // step (which may queue input) until step answers false, then the window
  // is closed as by a termination signal. maxWaits: the pump's waits after
  // which the run is closed as stuck.
  int Run(std::function<bool()> step, int maxWaits = 20000) {
    bool closing = false;
    waits_ = 0;
    source_.SetWaitCallback([&](uint32_t ms) {
      Advance(ms + extraMs_);
      if (closing) return;
      if (waits_ < maxWaits && answersWelcome_ && AnsweringTheWelcome()) {
        ++waits_;
        PointerResting();
        return;
      }
      if (++waits_ > maxWaits || !step()) {
        closing = true;
        source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
      }
    });
    SetPreInitSettings();
    const int status = EngineMain(
        "--multiple",
        [&](TPlatform* platform, const char* line) {
          if (storeWindowed_) TPrefs(true).SetInt("fullscreen", 0, -1, true);
          if (returningPlayer_) KeepAReturningPlayer();
          if (beforeGame_) beforeGame_();
          SetConfig(kSettingCheatMode, cheatMode_ ? "1" : "0");
          return GameMain(platform, line);
        },
        options_);
    source_.SetWaitCallback([this](uint32_t ms) { Advance(ms); });
    return status;
  }

  // The clock moves on by ms, and the sound with it: each 10 ms of it mixes
  // the device's period and polls the streams, as the refill thread would.
  void Advance(uint32_t ms) { pacer_.Advance(clock_, ms); }

  // A key pressed and released (character 0: no character message).
  void Key(int code, int character) {
    source_.Push(sys::MessageType::kKeyDown, code);
    if (character) source_.Push(sys::MessageType::kChar, character);
    source_.Push(sys::MessageType::kKeyUp, code);
  }
  // The pointer comes to (x, y) and presses and releases there.
  void Click(int x, int y) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x - 1, y - 1);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x, y);
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, x, y);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, x, y);
  }
  // A click at the centre of the window name inside modal.
  void ClickChild(TWindow* modal, const char* name) {
    TWindow* child = modal->FindChild(TString(name), -1);
    ASSERT_NE(child, nullptr) << name;
    const TRect r = child->GetScreenRect();
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  // Whether the game takes a press at the centre of the window name inside
  // within now (a person's press on what came by itself comes no later).
  static bool TakesPressOn(TWindow* within, const char* name) {
    TWindow* child = within ? within->FindChild(TString(name), -1) : nullptr;
    if (!child) return true;
    const TRect r = child->GetScreenRect();
    return TakesPressAt(TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2));
  }

  // The top modal, with its name in name and in settled the clock when that
  // name came on top (lastTop keeps the name from call to call).
  TWindow* WatchTop(std::string& name, std::string& lastTop, uint64_t& settled) {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* top = wm ? wm->GetTopModal() : nullptr;
    name = top ? top->GetName().CStr() : "";
    if (name != lastTop) {
      lastTop = name;
      settled = clock_.GetMilliseconds();
    }
    return top;
  }

  // The first garden through the start screen with the debug keys on: once
  // the display has begun a frame after set-up, the main menu's samples
  // button (80, 730) opens the start screen, where G enters the garden with
  // the pointer resting at entry.pointer (x < 0: where it is), or where
  // entry.instead runs in place of G. One step per wait of the pump; true
  // once the start screen was left.
  struct StartScreenEntry {
    explicit StartScreenEntry(TPoint at = TPoint(512, 384)) : pointer(at) {}
    TPoint pointer;
    std::function<void()> instead;
    int setUpFrames = -1;
    bool samplesClicked = false;
  };
  bool EnterFromStartScreen(StartScreenEntry& entry) {
    if (entry.setUpFrames < 0) entry.setUpFrames = FramesBegun();
    if (FramesBegun() <= entry.setUpFrames) return false;
    if (TopDialog() == "dialogs/start.lua") {
      if (entry.instead) {
        entry.instead();
        return true;
      }
      if (entry.pointer.x >= 0)
        source_.Push(sys::MessageType::kMouseMove, 0, 0, entry.pointer.x, entry.pointer.y);
      Key('G', 'g');
      return true;
    }
    if (!entry.samplesClicked && TopDialog() == "dialogs/mainmenu.lua") {
      entry.samplesClicked = true;
      source_.Push(sys::MessageType::kMouseMove, 0, 0, 80, 730);
      source_.Push(sys::MessageType::kLButtonDown, 0, 0, 80, 730);
      source_.Push(sys::MessageType::kLButtonUp, 0, 0, 80, 730);
    }
    return false;
  }

  // The pointer comes to (x, y) and rests there for 30 waits of the pump
  // while the game's updates move the hover under it; with press, a press
  // and a release follow. A step asks PointerResting() first and waits while
  // it answers true.
  void PointAt(int x, int y, bool press) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x - 4, y - 4);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x, y);
    pressAt_ = press ? TPoint(x, y) : TPoint(-1, -1);
    pressWait_ = waits_ + 30;
  }
  bool PointerResting() {
    if (pressAt_.x < 0) return false;
    if (waits_ >= pressWait_ && TakesPressAt(pressAt_)) {
      source_.Push(sys::MessageType::kLButtonDown, 0, 0, pressAt_.x, pressAt_.y);
      source_.Push(sys::MessageType::kLButtonUp, 0, 0, pressAt_.x, pressAt_.y);
      pressAt_ = TPoint(-1, -1);
    }
    return true;
  }

  // PointAt with its press: at (x, y), at the centre of the window name
  // inside within, or of the window name anywhere under the root.
  void RestClick(int x, int y) { PointAt(x, y, true); }
  void RestClick(TWindow* within, const char* name) {
    TWindow* child = within ? within->FindChild(TString(name), -1) : nullptr;
    ASSERT_NE(child, nullptr) << name;
    const TRect r = child->GetScreenRect();
    RestClick((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }
  void RestClick(const char* name) {
    TWindowManager* wm = TWindowManager::GetInstance();
    RestClick(wm ? wm->GetRootWindow() : nullptr, name);
  }
  // Whether a PointAt press is still to go out.
  bool PressToCome() const { return pressAt_.x >= 0; }

  // The hint of the name, while it is the current hint, is answered with
  // its OK where it is drawn: true while it is (the caller waits), false
  // once it is not.
  bool AnsweringHint(const char* name) {
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    cHintWrapper* current = overlay ? overlay->GetCurrentHint() : nullptr;
    if (!current || current->GetName() != TString(name)) return false;
    // A hint covered for now (by a panel on its way out, say) is waited for.
    if (!overlay->IsCovered() && !PressToCome()) RestClick(overlay, "hint_ok");
    return true;
  }

  // The welcome a fresh garden opens with covers the garden until its OK:
  // while it shows, its OK is pressed (once it has come in) and the answer
  // is true, so that the caller waits; false once no welcome shows (its
  // leaving over too).
  bool AnsweringTheWelcome() {
    static constexpr const char* kWelcome = "blight_mirror_dlg";
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* welcome = wm ? wm->GetRootWindow()->FindChild(TString(kWelcome), -1) : nullptr;
    // Until it has gone altogether: on its way out it still lies over the
    // middle of the garden.
    if (!welcome || !welcome->IsShown() || TopDialog() != kGardenModal) return false;
    if (Showed(kWelcome) && !PressToCome()) RestClick("blight_ok");
    return true;
  }

  // A person's press: the pointer comes to the point from a few pixels
  // off, and the button goes down and up there 300 ms later, once the
  // garden's updates have moved the hover to it.
  struct HandPress {
    TPoint at{-1, -1};
    uint64_t due = 0;
  };
  // The pointer to (x, y); with click, the press follows.
  void AimHand(HandPress* hand, int x, int y, bool click = true) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x - 3, y - 3);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x, y);
    hand->at = click ? TPoint(x, y) : TPoint(-1, -1);
    hand->due = clock_.GetMilliseconds() + 300;
  }
  // Whether a press is on its way: it is made once due, and *settled is then
  // the time it was made.
  bool PressOnItsWay(HandPress* hand, uint64_t* settled) {
    if (hand->at.x < 0) return false;
    const uint64_t now = clock_.GetMilliseconds();
    if (now >= hand->due) {
      source_.Push(sys::MessageType::kLButtonDown, 0, 0, hand->at.x, hand->at.y);
      source_.Push(sys::MessageType::kLButtonUp, 0, 0, hand->at.x, hand->at.y);
      hand->at = TPoint(-1, -1);
      *settled = now;
    }
    return true;
  }

  // The window closed as by a termination signal: the run ends.
  void Signal() { source_.Push(sys::MessageType::kClose, sys::kCloseBySignal); }

  // A step of a scripted play: once the dialog waitFor is on top (settled,
  // no input pending, nothing just came by itself) and ready holds (null: at
  // once), input queues what the player does there (the top modal given).
  struct Step {
    const char* waitFor;
    std::function<bool()> ready;
    std::function<void(TWindow*)> input;
  };
  // The steps of a, then those of b.
  static std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
  // Where the first garden is drawn on the map.
  static constexpr int kMapGarden1X = 170, kMapGarden1Y = 560;
  // From the main menu over the map to the first garden: Play on the menu
  // (atMenu, if any, runs there first), the garden on the map, Play on its
  // panel.
  std::vector<Step> ToTheFirstGarden(std::function<void()> atMenu = nullptr) {
    return {{kMenu, nullptr,
             [this, atMenu](TWindow*) {
               if (atMenu) atMenu();
               Click(kMenuX, kMenuPlayY);
             }},
            {kMap, nullptr, [this](TWindow*) { Click(kMapGarden1X, kMapGarden1Y); }},
            {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }}};
  }
  // Where the second garden is drawn on the map.
  static constexpr int kMapGarden2X = 350, kMapGarden2Y = 340;
  // From the main menu over the map into the second garden, reached before
  // with its story seen (atMenu, if any, runs at the menu first).
  std::vector<Step> ToTheSecondGarden(std::function<void()> atMenu = nullptr) {
    return {{kMenu, nullptr,
             [this, atMenu](TWindow*) {
               if (atMenu) atMenu();
               cContextManager::GetInstance()->SetItemCount(TString("curr_garden"), 0);
               Click(kMenuX, kMenuPlayY);
             }},
            {kMap, nullptr, [this](TWindow*) { Click(kMapGarden2X, kMapGarden2Y); }},
            {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }}};
  }
  // The first garden as play leaves it at its second quest, the second
  // garden opened by its gates and its story seen.
  static void AtTheSecondGarden() {
    cContextManager* vars = cContextManager::GetInstance();
    for (const auto& [name, value] : std::vector<std::pair<const char*, int>>{{"already_played", 1},
                                                                              {"g1_q1_state", 4},
                                                                              {"g1_q2_state", 2},
                                                                              {"tutorial_skipped", 1},
                                                                              {"hint_group_welcome", 2},
                                                                              {"hint_new_plant", 2},
                                                                              {"garden_1_progress", 1},
                                                                              {"garden_2_progress", 1},
                                                                              {"cutscene_seen_2", 1}})
      vars->SetItemCount(TString(name), value);
  }
  // A player who has seen the first garden's story and not played it.
  static void PastTheFirstStory() {
    cContextManager* vars = cContextManager::GetInstance();
    vars->SetItemCount(TString("garden_1_progress"), 1);
    vars->SetItemCount(TString("cutscene_seen_1"), 1);
    vars->SetItemCount(TString("curr_garden"), 0);
  }
  // How PlaySteps goes about one start of the program, and where it is.
  struct StepPlay {
    // The pump's waits after which the run is closed as stuck.
    int maxWaits = 20000;
    // Game time each wait adds beyond what it asked for while a garden's
    // day runs (several of the garden's updates per frame).
    uint32_t dayStrideMs = 0;
    // How long a step's condition must have held before its input goes out
    // (what it waits for may still be moving in).
    uint64_t readyHoldMs = 0;
    // Whether the run is closed once the last input is out; else the last
    // step ends the program itself.
    bool endAfterLast = false;
    // What a run that stopped early reports of the game.
    std::function<std::string()> where;
    // Each wait, before anything is awaited (a frame read, say).
    std::function<void()> everyWait;
    // Set: a medal's dialog, once settled on top, is answered with its OK
    // and told here first.
    std::function<void(TWindow*)> onMedal;
    // Each wait with a dialog on top, settled or not, before the steps:
    // true when it took the wait (a panel the game brings up answered).
    std::function<bool(TWindow* modal, const std::string& top, uint64_t now, bool settled)> answer;
    // Each settled wait on the step's dialog whose condition does not hold.
    std::function<void(TWindow*)> notReady;
    // The step awaited (an input may set it back to play a part again), and
    // the wait the last input went out at.
    std::size_t next = 0;
    int inputWait = 0;
  };
  // One start of the program on the data folder as it stands: each step
  // waits for its dialog on top (300 ms settled, no input pending, no
  // PointAt press to come) and its condition, then queues its input. False,
  // with the failure reported, when the run stopped before its last step.
  bool PlaySteps(const std::vector<Step>& steps, StepPlay& play) {
    play.next = 0;
    play.inputWait = 0;
    uint64_t settledAt = 0, readySince = 0;
    std::string last, where;
    bool stuck = false;
    const int status = Run(
        [&] {
          if (recording_) recording_->ClearCalls();
          if (play.endAfterLast && play.next >= steps.size()) return false;
          if (waits_ >= play.maxWaits) {
            stuck = true;
            if (play.where) where = play.where();
            return false;
          }
          extraMs_ = GardenPhase() == cGameWindow::kDay ? play.dayStrideMs : 0;
          if (play.everyWait) play.everyWait();
          if (PointerResting()) return true;
          TWindowManager* wm = TWindowManager::GetInstance();
          TWindow* modal = wm ? wm->GetTopModal() : nullptr;
          if (!modal || source_.Pending() > 0) return true;
          const std::string top = modal->GetName().CStr();
          if (top.empty() || top[0] == '_' || top == kIntroDialog) return true;
          const uint64_t now = clock_.GetMilliseconds();
          if (top != last) {
            last = top;
            settledAt = now;
          }
          const bool settled = now >= settledAt + 300 && NothingJustCame();
          if (settled && play.onMedal && modal->FindChild(TString("medal_ok"), -1)) {
            play.onMedal(modal);
            ClickChild(modal, "medal_ok");
            last.clear();
            return true;
          }
          if (play.answer && play.answer(modal, top, now, settled)) return true;
          if (!settled || play.next >= steps.size() || top != steps[play.next].waitFor) return true;
          if (steps[play.next].ready && !steps[play.next].ready()) {
            readySince = 0;
            if (play.notReady) play.notReady(modal);
            return true;
          }
          if (play.readyHoldMs > 0) {
            if (readySince == 0) readySince = now;
            if (now < readySince + play.readyHoldMs) return true;
            readySince = 0;
          }
          play.inputWait = waits_;
          steps[play.next++].input(modal);
          return true;
        },
        play.maxWaits + 1);
    EXPECT_EQ(status, 0);
    if (play.next != steps.size() || stuck) {
      if (!stuck && play.where) where = play.where();
      ADD_FAILURE() << "stopped before step " << play.next << " of " << steps.size() << " (" << where << ")\n"
                    << LogText();
      return false;
    }
    return true;
  }

  // The pointer comes to rest on the object at the point; once the garden
  // hovers it, the press: true when pressed.
  bool PressOn(const cGameObject* object, TPoint at) {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    if (aimed_ && objects && objects->GetHoveredObject() == object) {
      source_.Push(sys::MessageType::kLButtonDown, 0, 0, aim_.x, aim_.y);
      source_.Push(sys::MessageType::kLButtonUp, 0, 0, aim_.x, aim_.y);
      aimed_ = false;
      return true;
    }
    aim_ = at;
    aimed_ = true;
    source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
    return false;
  }

  // The walk from the main menu over the world map into a garden reached
  // before, one screen per call of WalkIntoGarden: at the menu the garden's progress
  // and story are marked seen and "play" is pressed, on the map the
  // garden's place, on its panel "play". Each screen is left once it has
  // stood still (rested).
  struct GardenWalk {
    int garden = 1;
    TPoint onMap;
    int screen = 0;
  };
  // One step of the walk on the top modal of the name; true once the
  // garden's panel was told to play.
  bool WalkIntoGarden(GardenWalk& walk, TWindow* top, const std::string& name, bool rested) {
    switch (walk.screen) {
      case 0: {
        if (name != "dialogs/mainmenu.lua" || !rested) return false;
        cContextManager* vars = cContextManager::GetInstance();
        vars->SetItemCount(TString::Format("garden_%d_progress", walk.garden), 1);
        vars->SetItemCount(TString::Format("cutscene_seen_%d", walk.garden), 1);
        vars->SetItemCount(TString("curr_garden"), 0);
        Click(512, 300);  // play
        ++walk.screen;
        return false;
      }
      case 1:
        if (name != "dialogs/map.lua" || !rested) return false;
        Click(walk.onMap.x, walk.onMap.y);
        ++walk.screen;
        return false;
      case 2:
        if (name != "dialogs/map_panel.lua" || !rested) return false;
        ClickChild(top, "play");
        ++walk.screen;
        return true;
      default: return true;
    }
  }

  // The board's quest of the garden's line taken on as a player does: the
  // board opened with its button while it does not show, its Accept pressed
  // once it has come in. True while that is under way (the caller waits),
  // false once the line's quest is accepted (or there is none).
  bool TakingTheBoardsQuest() {
    const cQuestManager* quests = cQuestManager::FindInstance();
    const cQuest* quest = quests ? quests->GetLineQuest(cQuestManager::kBoardLine) : nullptr;
    if (!quest || quest->GetState() == cQuest::kAccepted) return false;
    if (ControlUp("accept_quest", "quest_mirror_dlg"))
      RestClick("accept_quest");
    else if (!WindowShowing("quest_mirror_dlg"))
      RestClick("new_quest");
    return true;
  }

  static cGameWindow* Garden() { return GardenWindow(); }
  // The garden's action under way ("ShopClick", a tool's), or "".
  static std::string ActionName() {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    return std::string(objects ? objects->GetActionName().CStr() : "");
  }
  static int Count(const char* name) { return GameCount(name); }
  // The program's log file so far.
  std::string LogText() const {
    std::ifstream in(root_ / "data" / "Larkspan" / "Thornmere" / "logfile.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path root_, cwd_;
  std::map<std::string, std::string> saved_;
  TManualTimeSource clock_{0};
  // The start time every run is given (a minute after the machine started).
  static constexpr uint32_t kStartTime = 60000;
  // The virtual sound device's period (10 ms), and its mixing kept in step
  // with the clock.
  static constexpr int kMixFrames = thornmere_test::SoundPacer::kMixFrames;
  thornmere_test::SoundPacer pacer_;
  sys::ScriptedMessageSource source_;
  thornmere_test::TEngineScope scope_;
  TEngineOptions options_;
  // Milliseconds each wait of the pump adds beyond what it asked for: the
  // day passes faster while nothing but time is awaited.
  uint32_t extraMs_ = 0;
  // The pump's waits of the current run so far.
  int waits_ = 0;
  // Whether a run adds a player to a data folder without one (else a fresh
  // folder opens on the player choice), and whether the debug keys are on.
  bool returningPlayer_ = true;
  bool cheatMode_ = true;
  // Runs inside the engine before the game's main function, after the
  // returning player was kept (the data folder as a test wants it).
  std::function<void()> beforeGame_;
  // Whether the welcome a fresh garden opens with (which covers the garden)
  // is answered with its OK as it comes, before the step hears of the wait:
  // a test that looks at the welcome or acts under it answers it itself.
  bool answersWelcome_ = true;
  // Whether a run stores the windowed display in the preferences before the
  // game starts (a test of the preferences file as the game finds it does
  // without).
  bool storeWindowed_ = true;
  // The recording device of Display::kRecording once the program made it
  // (it keeps none of its calls), and the settings it is made with.
  TRecordingDevice* recording_ = nullptr;
  TRecordingConfig recordingConfig_;

 private:
  std::string folder_;
  Display display_;
  // PointAt's press to come, and the wait it goes out at.
  TPoint pressAt_{-1, -1};
  int pressWait_ = 0;
  // PressOn's point, while it waits for the hover.
  TPoint aim_;
  bool aimed_ = false;
};

}  // namespace shelltest
