// The real program in-process for the shell's program tests: the game's own
// main loop under the real engine entry, with the content the build lays
// out, a fresh data folder, the test's clock as the platform's time and
// sleep, and input queued by the test at each wait of the pump.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/render/render_host.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/shell/game_main.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace shelltest {

// The frames the display has begun, or -1 before it is ready.
inline int FramesBegun() {
  TRenderer* r = TRenderer::GetExistingInstance();
  TDxDisplayHandler* h = r ? r->GetDisplayHandler() : nullptr;
  return h && h->IsReady() && h->GetContext() ? h->Data().framesBegun : -1;
}

// The garden window under the root, or null.
inline cGameWindow* GardenWindow() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* root = wm ? wm->GetRootWindow() : nullptr;
  TWindow* found = root ? root->FindChild(TString("GameWindow"), -1) : nullptr;
  return found && found->IsKindOf(cGameWindow::GetCreator()) ? static_cast<cGameWindow*>(found) : nullptr;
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

class InProcessProgram : public ::testing::Test {
 protected:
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
    if (display_ == Display::kHiddenGl)
      scope_.UseHiddenGlWindow();
    else
      scope_.UseRecordingDevice(nullptr, &recording_);
    options_.messageSource = &source_;
    options_.platform.time = &clock_;
    options_.platform.sleep = [this](uint32_t ms) { clock_.Advance(ms); };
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
      clock_.Advance(ms + extraMs_);
      if (closing) return;
      if (++waits_ > maxWaits || !step()) {
        closing = true;
        source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
      }
    });
    SetPreInitSettings();
    const int status = EngineMain(
        "--multiple",
        [&](TPlatform* platform, const char* line) {
          TPrefs(true).SetInt("fullscreen", 0, -1, true);
          if (returningPlayer_) KeepAReturningPlayer();
          SetConfig(kSettingCheatMode, cheatMode_ ? "1" : "0");
          return GameMain(platform, line);
        },
        options_);
    source_.SetWaitCallback([this](uint32_t ms) { clock_.Advance(ms); });
    return status;
  }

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

  static cGameWindow* Garden() { return GardenWindow(); }
  static int Count(const char* name) { return GameCount(name); }
  // The program's log file so far.
  std::string LogText() const {
    std::ifstream in(root_ / "data" / "Larkspan" / "Thornmere" / "logfile.txt", std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  std::filesystem::path root_, cwd_;
  std::map<std::string, std::string> saved_;
  TManualTimeSource clock_{0};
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
  // The recording device of Display::kRecording once the program made it
  // (its calls pile up until cleared).
  TRecordingDevice* recording_ = nullptr;

 private:
  std::string folder_;
  Display display_;
};

}  // namespace shelltest
