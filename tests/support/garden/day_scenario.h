// Plays the real program through a garden-day scenario file: the game's own
// main loop under the real engine entry, in-process, on a hidden OpenGL
// surface, with the test's clock as the platform's time. Each step of the
// scenario (clicks, keys, script calls, focus changes, waits for what the game
// shows) runs on that clock; the verbs are listed at the head of
// tests/data/garden/day.scn. The run writes a trace: the scenario's marks
// (game variables), the garden's phase changes and every update of the day
// (the game timer's delta, the day's elapsed time, the dial's arrow, the
// night's alpha, the last-seconds countdown). Sound plays on a virtual device
// pulled on the same clock, so that sounds end at the same moments in every
// run (the players that draw at a sound's end then draw the same numbers);
// a run may trace each sound that starts. "frame NAME" keeps the frame last
// drawn, and the run keeps the preference files it leaves.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/render/render_host.h"
#include "engine/sound/mixer.h"
#include "engine/sound/sound.h"
#include "engine/sound/sound_manager.h"
#include "engine/sound/sound_stream.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/screen/garden_state.h"
#include "game/garden/screen/quest_mirror.h"
#include "game/shell/game_main.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/sound_pacer.h"
#include "tests/support/source_dir.h"

namespace dayscenario {

namespace fs = std::filesystem;

struct DayStep {
  int line = 0;
  std::string verb, rest;
  std::vector<std::string> words;
};

inline std::vector<DayStep> ReadDayScenario(const fs::path& file) {
  std::vector<DayStep> steps;
  std::ifstream in(file);
  int number = 0;
  for (std::string text; std::getline(in, text);) {
    ++number;
    std::istringstream words(text);
    DayStep step;
    step.line = number;
    if (!(words >> step.verb) || step.verb[0] == '#') continue;
    const size_t at = text.find(step.verb) + step.verb.size();
    step.rest = text.substr(std::min(text.size(), text.find_first_not_of(' ', at)));
    for (std::string w; words >> w;) step.words.push_back(w);
    steps.push_back(step);
  }
  return steps;
}

// One update of the day as the run saw it.
struct DayUpdate {
  float dt = 0, elapsed = 0, arrow = 0, alpha = 0, tick = 0;
  bool ended = false;
};

struct DayRun {
  int status = -1;
  std::string failure;  // the step the run stopped at, if it did
  std::string trace;
  std::vector<DayUpdate> updates;
  float duration = 0, tickBefore = 0;
  // The frames the scenario named ("frame NAME"), as last presented.
  std::map<std::string, rtest::Image> frames;
  // The files the run left in its data folder (the log and its lock
  // aside), by their path in it: the preferences and what else the game
  // saved.
  std::map<std::string, std::string> files;
};

inline TWindow* TopModal() {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetTopModal() : nullptr;
}

inline cGameWindow* DayGarden() {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm) return nullptr;
  for (TWindow* modal : wm->GetModalStack()) {
    TWindow* found = modal ? modal->FindChild(TString("GameWindow"), -1) : nullptr;
    if (found && found->IsKindOf(cGameWindow::GetCreator())) return static_cast<cGameWindow*>(found);
  }
  return nullptr;
}

inline TWindow* OnTop(const std::string& name) {
  TWindow* top = TopModal();
  return top ? top->FindChild(TString(name.c_str()), -1) : nullptr;
}

// Shown: a control window once its showing is over, another window (an
// extended button too) while visible.
inline bool Shown(TWindow* w) {
  if (!w || !w->IsVisible()) return false;
  if (auto* control = dynamic_cast<cWindowExt*>(w)) return control->GetState() == cControl::kShowed;
  return true;
}

// Hidden: a control window once its hiding is over, another window while
// not visible.
inline bool Hidden(TWindow* w) {
  if (!w) return false;
  if (auto* control = dynamic_cast<cWindowExt*>(w)) return control->GetState() == cControl::kHidden;
  return !w->IsVisible();
}

inline int Counter(const std::string& name) {
  cContextManager* vars = cContextManager::GetInstance();
  return vars ? vars->GetCount(TString(name.c_str())) : 0;
}

// Runs the program through a scenario in a fresh folder.
//
// A test that needs more than the day's own trace subclasses it: OnWait runs
// at every wait of the pump (after the day's observation), HoldsMore answers
// wait kinds of its own, RunMore runs verbs of its own, BeforeGame sets what
// the program reads at its start.
class DayScenarioRun {
 public:
  explicit DayScenarioRun(std::vector<DayStep> steps) : steps_(std::move(steps)) {}
  virtual ~DayScenarioRun() = default;
  DayScenarioRun(const DayScenarioRun&) = delete;
  DayScenarioRun& operator=(const DayScenarioRun&) = delete;

  DayRun Play() {
    const fs::path root = thornmere_test::ScratchFolder("garden-day");
    fs::create_directories(root / "data");
    std::map<std::string, std::string> saved;
    for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = getenv(name);
      saved[name] = old ? old : "";
      setenv(name, (root / "data").c_str(), 1);
    }
    const fs::path cwd = fs::current_path();
    const fs::path install = Install();
    if (install.empty()) {
      run_.failure = "no install folder for the run's initial resources";
      return run_;
    }
    thornmere_test::TEngineScope scope;
    scope.UseHiddenGlWindow();
    TEngineOptions options;
    options.installFolder = install.string();
    options.messageSource = &source_;
    options.platform.time = &clock_;
    options.platform.sleep = [this](uint32_t ms) { Advance(ms); };
    // The virtual sound device, mixed and polled as the clock moves.
    TSoundManagerOptions sound;
    sound.device = TSoundDeviceKind::kVirtual;
    sound.time = &clock_;
    sound.startThread = false;
    sound.periodFrames = kMixFrames;
    options.soundMaker = [sound] { return std::make_unique<TSoundManager>(sound); };
    options.platform.windowlessForeground = true;
    // GUIDs from a generator of the run's own, seeded with the start time:
    // the particle systems draw the same numbers in every run.
    guids_.SeedArray(&startTime_, 1);
    options.platform.guidBytes = [this](uint8_t* bytes, size_t count) {
      for (size_t i = 0; i < count; i += 4) {
        const uint32_t word = guids_.Next();
        std::memcpy(bytes + i, &word, std::min<size_t>(4, count - i));
      }
    };
    // One seed for every run: the day's pests draw the same numbers.
    options.platform.startTime = startTime_;
    bool closing = false;
    source_.SetWaitCallback([&](uint32_t ms) {
      Advance(std::max<uint32_t>(ms, step_));
      if (closing) return;
      if (!Wait()) {
        closing = true;
        source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
      }
    });
    SetPreInitSettings();
    run_.status = EngineMain(
        "--multiple",
        [&](TPlatform* platform, const char* line) {
          TPrefs(true).SetInt("fullscreen", 0, -1, true);
          shelltest::KeepAReturningPlayer();
          SetConfig(kSettingCheatMode, "1");
          BeforeGame();
          return GameMain(platform, line);
        },
        options);
    if (run_.failure.empty() && next_ < steps_.size()) run_.failure = "stopped before line " + Line();
    TPlatform::SetSoundMaker({});
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root / "data", error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const std::string name = it->path().filename().string();
      // The log and its lock (named after the folder) are left out.
      if (!it->is_regular_file() || name.rfind("logfile", 0) == 0 || it->path().extension() == ".lock")
        continue;
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      run_.files[fs::relative(it->path(), root / "data").string()] = text.str();
    }
    ForgetRenderPointerPosition();
    SetLogDirectory(nullptr);
    fs::current_path(cwd);
    for (const auto& [name, value] : saved) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    if (getenv("THORNMERE_DAY_VERBOSE"))
      std::fprintf(stderr, "run folder kept: %s\n", root.c_str());
    else
      fs::remove_all(root, error);
    if (install != fs::absolute(getenv("THORNMERE_BIN_DIR"))) fs::remove_all(install, error);
    return run_;
  }

 protected:
  virtual void OnWait() {}
  virtual std::optional<bool> HoldsMore(const DayStep&) { return std::nullopt; }
  virtual bool RunMore(const DayStep&) { return false; }
  virtual void BeforeGame() {}

  void Trace(const std::string& text) { run_.trace += text + "\n"; }
  // The trace written so far.
  const std::string& TraceSoFar() const { return run_.trace; }
  // The test's clock, in milliseconds since the run began.
  uint32_t Now() const { return clock_.GetMilliseconds(); }
  static cGameWindow* Garden() { return DayGarden(); }
  // The day's updates seen so far (the index of the next one).
  size_t UpdateCount() const { return run_.updates.size(); }
  // What a failing wait of one's own last saw, for the failure text.
  void SetSeen(std::string text) { seen_ = std::move(text); }
  void Key(int code, int character) {
    source_.Push(sys::MessageType::kKeyDown, code);
    if (character) source_.Push(sys::MessageType::kChar, character);
    source_.Push(sys::MessageType::kKeyUp, code);
  }
  // The program's input, for a test's own steps (a pointer move without a
  // press, a press at a moment of its own).
  sys::ScriptedMessageSource& Source() { return source_; }
  // The pointer moves to (x, y), rests a few waits, then presses there.
  void Click(int x, int y) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x - 4, y - 4);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x, y);
    pressAt_ = TPoint(x, y);
    restWaits_ = 3;
  }
  // The pointer moves to (x, y) at once (the game finds what lies under it
  // at its next update).
  void MoveNow(int x, int y) { source_.Push(sys::MessageType::kMouseMove, 0, 0, x, y); }
  // The pointer moves to (x, y) and presses there at once: the press comes
  // after the game's next update, to what lay under the pointer then.
  void ClickNow(int x, int y) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x, y);
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, x, y);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, x, y);
  }

  // The platform's start time, which seeds the game's generator.
  uint32_t startTime_ = 20261215u;
  // Waits a wait step may hold before the run gives up.
  int stuckLimit_ = 600;
  // Each sound that starts goes into the trace ("sound NAME").
  bool traceSounds_ = false;

 private:
  // The program's install folder for the run. Without "initial" steps, the
  // build's own. With them, a copy of its assets (files linked where the
  // file system allows) in which each garden's initial resources end with
  // the values the steps give: a fresh entry into the garden applies them.
  // The folder's name is the same for every run of the process (the
  // preferences are kept under it), and is another process's never.
  fs::path Install() const {
    const fs::path program = fs::absolute(getenv("THORNMERE_BIN_DIR"));
    std::map<int, std::string> lines;
    for (const DayStep& s : steps_)
      if (s.verb == "initial" && s.words.size() == 3)
        lines[std::stoi(s.words[0])] += "initial_resources." + s.words[1] + " = " + s.words[2] + "\n";
    if (lines.empty()) return program;
    const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path install =
        fs::temp_directory_path() / ("thornmere-day-install-" + std::string(test ? test->name() : "none") +
                                     "-" + std::to_string(getpid()));
    std::error_code error;
    fs::remove_all(install, error);
    if (!fs::create_directories(install / "assets", error)) return {};
    for (auto it = fs::recursive_directory_iterator(program / "assets", error);
         !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
      const fs::path to = install / "assets" / fs::relative(it->path(), program / "assets");
      std::error_code made;
      if (it->is_directory()) {
        fs::create_directories(to, made);
      } else {
        fs::create_hard_link(it->path(), to, made);
        if (made) {
          made.clear();
          fs::copy_file(it->path(), to, made);
        }
      }
      if (made) return {};
    }
    if (error) return {};
    for (const auto& [garden, added] : lines) {
      const fs::path file = install / "assets" / std::string(InitialResourcesFile(garden).CStr());
      std::ifstream in(file, std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      if (text.str().empty()) return {};
      in.close();
      // A new file, not the linked one: the build's stays as it is.
      fs::remove(file, error);
      std::ofstream(file, std::ios::binary) << text.str() << added;
    }
    return install;
  }

  // Output frames mixed for each 10 ms of the clock.
  static constexpr int kMixFrames = thornmere_test::SoundPacer::kMixFrames;

  // Moves the clock on, and the sound device with it.
  void Advance(uint32_t ms) { pacer_.Advance(clock_, ms); }

  // The sounds that started since the last wait, in the order of the
  // manager's list.
  void TraceSounds() {
    TSoundManager* sound = TSoundManager::Get();
    if (!sound) return;
    std::vector<std::weak_ptr<TSoundStream>> now;
    for (const std::shared_ptr<TSoundStream>& stream : sound->ActiveStreams()) {
      now.push_back(stream);
      bool seen = false;
      for (const auto& before : streamsSeen_) seen = seen || before.lock() == stream;
      if (seen) continue;
      const std::shared_ptr<TSoundInstance> instance = stream->GetInstance();
      const std::shared_ptr<TSound> playing = instance ? instance->GetCurrentSound() : nullptr;
      Trace("sound " + std::string(playing ? playing->GetData()->name.CStr() : "?"));
    }
    streamsSeen_ = std::move(now);
  }

  std::string Line() const {
    return next_ < steps_.size() ? std::to_string(steps_[next_].line) + " (" + steps_[next_].verb + " " +
                                       steps_[next_].rest + ")"
                                 : "the end";
  }
  // What the garden did since the last wait: its phase changes and, in a
  // day, each update (one at most between two waits: the update's timer
  // does not catch up).
  void Observe() {
    if (traceSounds_) TraceSounds();
    cGameWindow* garden = DayGarden();
    const int phase = garden ? garden->GetPhase() : -1;
    if (phase != phase_) {
      if (garden && phase_ >= 0) Trace("phase " + std::to_string(phase_) + " -> " + std::to_string(phase));
      if (phase == cGameWindow::kDay && phase_ != cGameWindow::kDay) {
        run_.duration = garden->GetDayTimer().GetDuration();
        run_.tickBefore = tickBefore_;
        run_.updates.clear();
        lastElapsed_ = 0;
      }
    }
    if (garden && (phase == cGameWindow::kDay || phase_ == cGameWindow::kDay)) {
      const cRandomPool& timer = garden->GetDayTimer();
      const bool ended = phase != cGameWindow::kDay;
      if (ended || timer.GetElapsed() != lastElapsed_) {
        DayUpdate u;
        u.dt = lastDelta_;
        u.elapsed = timer.GetElapsed();
        u.arrow = garden->GetArrow()->GetRotation();
        u.alpha = garden->GetNightSprite()->GetAlpha();
        u.tick = garden->GetCountdownTick();
        u.ended = ended;
        lastElapsed_ = u.elapsed;
        run_.updates.push_back(u);
        char line[160];
        std::snprintf(line, sizeof line, "update %zu %.9g %.9g %.9g %.9g %.9g%s", run_.updates.size() - 1,
                      u.dt, u.elapsed, u.arrow, u.alpha, u.tick, ended ? " ended" : "");
        Trace(line);
      }
    }
    if (garden && getenv("THORNMERE_DAY_VERBOSE")) {
      TWindow* w = garden->FindChild(TString("quest_mirror_dlg"), -1);
      auto* board =
          w && w->IsKindOf(cQuestMirrorWindow::GetCreator()) ? static_cast<cQuestMirrorWindow*>(w) : nullptr;
      cQuest* quest = board ? board->GetCurrentQuest() : nullptr;
      const std::string now =
          quest ? std::string(quest->GetItemName().CStr()) + " " + std::to_string(quest->GetState()) : "none";
      if (now != boardSeen_)
        std::fprintf(stderr, "%u ms: board quest %s\n", clock_.GetMilliseconds(), now.c_str());
      boardSeen_ = now;
    }
    if (garden && phase != cGameWindow::kDay) tickBefore_ = garden->GetCountdownTick();
    // The garden updates before the game's timers in a turn of the loop:
    // its next update moves on by the delta the timers have now.
    cTimerManager* timers = cTimerManager::FindInstance();
    cTimer* game = timers ? timers->GetTimer(TString("game"), TString("game")) : nullptr;
    lastDelta_ = game ? game->GetDelta() : 0.0f;
    phase_ = phase;
  }

  bool Holds(const DayStep& s) {
    const std::string what = s.words.empty() ? "" : s.words[0];
    const std::string arg = s.words.size() > 1 ? s.words[1] : "";
    cGameWindow* garden = DayGarden();
    if (what == "drawn") {
      TRenderer* r = TRenderer::GetExistingInstance();
      TDxDisplayHandler* h = r ? r->GetDisplayHandler() : nullptr;
      return h && h->IsReady() && h->GetContext() && h->Data().framesBegun > 1;
    }
    if (what == "modal" || what == "no_modal")
      return (TopModal() && TopModal()->GetName() == TString(arg.c_str())) == (what == "modal");
    if (what == "phase") {
      seen_ = garden ? "phase " + std::to_string(garden->GetPhase()) : "no garden";
      return garden && garden->GetPhase() == std::stoi(arg);
    }
    if (what == "shown") return Shown(OnTop(arg));
    if (what == "hidden") return Hidden(OnTop(arg));
    if (what == "medal" || what == "no_medal") return (OnTop("dlg_medal") != nullptr) == (what == "medal");
    if (what == "left") {
      const cRandomPool& t = garden ? garden->GetDayTimer() : cRandomPool();
      return garden && t.GetDuration() - t.GetElapsed() <= std::stof(arg);
    }
    if (what == "no_garden") return !garden;
    if (what == "quest") {
      TWindow* w = garden ? garden->FindChild(TString("quest_mirror_dlg"), -1) : nullptr;
      auto* board =
          w && w->IsKindOf(cQuestMirrorWindow::GetCreator()) ? static_cast<cQuestMirrorWindow*>(w) : nullptr;
      cQuest* quest = board ? board->GetCurrentQuest() : nullptr;
      seen_ = std::string("board ") + (Shown(board) ? "shown" : "not shown") + ", quest " +
              (quest ? std::string(quest->GetItemName().CStr()) + " " + std::to_string(quest->GetState())
                     : "none");
      return Shown(board) && quest && quest->GetItemName() == TString(arg.c_str()) &&
             quest->GetState() == std::stoi(s.words.at(2));
    }
    if (what == "active") {
      cQuestManager* quests = cQuestManager::FindInstance();
      cQuest* quest = quests ? quests->GetActiveQuest() : nullptr;
      seen_ = "active quest " +
              (quest ? std::string(quest->GetItemName().CStr()) + " " + std::to_string(quest->GetState())
                     : std::string("none"));
      return quest && quest->GetItemName() == TString(arg.c_str()) &&
             quest->GetState() == std::stoi(s.words.at(2));
    }
    if (const std::optional<bool> more = HoldsMore(s)) return *more;
    run_.failure = "unknown wait at line " + std::to_string(s.line);
    return false;
  }

  // Runs the steps that can run now; false ends the run.
  bool Wait() {
    Observe();
    OnWait();
    if (pressAt_.x >= 0) {
      if (--restWaits_ > 0) return true;
      // A window pressed by name is pressed where it is now (a control may
      // have moved on since the pointer went there).
      if (!pressName_.empty()) {
        if (TWindow* w = OnTop(pressName_)) {
          const TRect r = w->GetScreenRect();
          const TPoint at((r.left + r.right) / 2, (r.top + r.bottom) / 2);
          if (at.x != pressAt_.x || at.y != pressAt_.y) {
            pressAt_ = at;
            source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
          }
        }
        pressName_.clear();
      }
      if (getenv("THORNMERE_DAY_VERBOSE")) std::fprintf(stderr, "press at %d %d\n", pressAt_.x, pressAt_.y);
      source_.Push(sys::MessageType::kLButtonDown, 0, 0, pressAt_.x, pressAt_.y);
      source_.Push(sys::MessageType::kLButtonUp, 0, 0, pressAt_.x, pressAt_.y);
      pressAt_ = TPoint(-1, -1);
      return true;
    }
    if (clock_.GetMilliseconds() < until_) return true;
    while (next_ < steps_.size()) {
      const DayStep& s = steps_[next_];
      if (stuck_ == 0 && getenv("THORNMERE_DAY_VERBOSE"))
        std::fprintf(stderr, "%u ms: line %d %s %s\n", clock_.GetMilliseconds(), s.line, s.verb.c_str(),
                     s.rest.c_str());
      if (s.verb == "wait") {
        if (!Holds(s)) {
          if (!run_.failure.empty()) return false;
          if (++stuck_ > stuckLimit_) {
            run_.failure = "stuck at line " + Line() + (seen_.empty() ? "" : ": " + seen_);
            return false;
          }
          return true;
        }
        stuck_ = 0;
      } else if (s.verb == "step") {
        step_ = static_cast<uint32_t>(std::stoul(s.words.at(0)));
      } else if (s.verb == "after") {
        until_ = clock_.GetMilliseconds() + static_cast<uint32_t>(std::stoul(s.words.at(0)));
        ++next_;
        return true;
      } else if (s.verb == "key") {
        const std::string& k = s.words.at(0);
        if (k == "esc")
          Key(27, 27);
        else
          Key(std::toupper(k[0]), std::tolower(k[0]));
        ++next_;
        return true;
      } else if (s.verb == "click" || s.verb == "press") {
        if (s.verb == "click") {
          Click(std::stoi(s.words.at(0)), std::stoi(s.words.at(1)));
        } else {
          TWindow* w = OnTop(s.words.at(0));
          if (!w || !w->IsVisible()) {
            run_.failure = "nothing to press at line " + Line();
            return false;
          }
          const TRect r = w->GetScreenRect();
          Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
          pressName_ = s.words.at(0);
        }
        ++next_;
        return true;
      } else if (s.verb == "script") {
        TWindowManager::GetInstance()->GetScript()->DoLuaString(TString(s.rest.c_str()));
        ++next_;
        return true;
      } else if (s.verb == "focus") {
        source_.Push(sys::MessageType::kActivateApp, s.words.at(0) == "back" ? 1 : 0);
      } else if (s.verb == "mark") {
        std::string line = "mark " + s.words.at(0);
        for (size_t i = 1; i < s.words.size(); ++i)
          line += " " + s.words[i] + "=" + std::to_string(Counter(s.words[i]));
        Trace(line);
      } else if (s.verb == "leave") {
        TWindowManager* wm = TWindowManager::GetInstance();
        for (TWindow* modal : wm->GetModalStack())
          if (modal->FindChild(TString("GameWindow"), -1)) {
            if (getenv("THORNMERE_DAY_VERBOSE"))
              std::fprintf(stderr, "leaving %s\n", modal->GetName().CStr());
            wm->GetScript()->DoLuaString(TString::Format("DoPopModal('%s')", modal->GetName()));
            break;
          }
        ++next_;
        return true;
      } else if (s.verb == "initial") {
        // Applied to the install folder before the program started.
      } else if (s.verb == "seed") {
        // Python's random.seed(N) for a model from here on.
        const uint32_t word = static_cast<uint32_t>(std::stoul(s.words.at(0)));
        GetGameRandom().SeedArray(&word, 1);
        Trace("seed " + s.words.at(0));
      } else if (s.verb == "frame") {
        // The frame last presented, whole and opaque.
        TRenderer* r = TRenderer::GetExistingInstance();
        TDxDisplayHandler* h = r ? r->GetDisplayHandler() : nullptr;
        if (!h || !h->IsReady() || !h->GetContext()) {
          run_.failure = "no display to read at line " + Line();
          return false;
        }
        rtest::Image shot = rtest::ReadSurface(h, h->GetContext()->GetFrontBuffer(),
                                               TRect(0, 0, kScreenWidth, kScreenHeight));
        for (uint32_t& px : shot.px) px |= 0xFF000000u;
        run_.frames[s.words.at(0)] = std::move(shot);
        Trace("frame " + s.words.at(0));
      } else if (s.verb == "end") {
        next_ = steps_.size();
        return false;
      } else if (RunMore(s)) {
        ++next_;
        return true;
      } else {
        run_.failure = "unknown step at line " + Line();
        return false;
      }
      ++next_;
    }
    return false;
  }

  std::vector<DayStep> steps_;
  size_t next_ = 0;
  DayRun run_;
  TManualTimeSource clock_{0};
  sys::ScriptedMessageSource source_;
  uint32_t step_ = 10, until_ = 0;
  int stuck_ = 0, restWaits_ = 0, phase_ = -1;
  TPoint pressAt_{-1, -1};
  std::string pressName_, seen_, boardSeen_;
  float lastElapsed_ = 0, tickBefore_ = 0, lastDelta_ = 0;
  TMersenneTwister guids_;
  thornmere_test::SoundPacer pacer_;
  std::vector<std::weak_ptr<TSoundStream>> streamsSeen_;
};

// Reals as a JSON list, each to float precision: "[0.1,0.100000001]".
inline std::string JsonReals(const std::vector<float>& values) {
  std::string text = "[";
  for (size_t i = 0; i < values.size(); ++i) {
    char v[32];
    std::snprintf(v, sizeof v, "%s%.9g", i ? "," : "", values[i]);
    text += v;
  }
  return text + "]";
}

// The lines tools/garden_day_model.py writes for a JSON input (none when it
// fails); empty lines are left out.
inline std::vector<std::string> RunDayModel(const std::string& input) {
  const auto out = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['m', sys.argv[1]]\nrunpy.run_path('" +
          (fs::path(thornmere_test::SourceDir()) / "tools/garden_day_model.py").string() +
          "', run_name='__main__')\n",
      input);
  std::vector<std::string> lines;
  if (!out) return lines;
  std::istringstream in(*out);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// The day model's lines for a run's deltas, one an update: "i arrow alpha
// sound ended". night names the garden's night curve file under the source
// folder.
inline std::vector<std::string> ModelDay(const DayRun& run, const std::string& night) {
  std::vector<float> dts;
  for (const auto& update : run.updates) dts.push_back(update.dt);
  return RunDayModel("{\"duration\": " + std::to_string(run.duration) +
                     ", \"tick\": " + std::to_string(run.tickBefore) + ", \"night\": \"" +
                     (fs::path(thornmere_test::SourceDir()) / night).string() +
                     "\", \"dts\": " + JsonReals(dts) + "}");
}

}  // namespace dayscenario
