// A garden screen's surroundings as the game sets them up, headless: a
// window manager with the real window script and library on a 1024 x 768
// root, a recording display, a platform on a manual clock, the game
// variables (garden_vars.h), the named game timers, the control commands,
// resources loaded on demand, the garden world with its eleven layers, the
// game-object manager, an audio manager that records the effects asked for,
// stand-ins for the plants and pests (garden_standins.h), and the window
// types of the framework and the garden.
//
//   class MyTest : public thornmere_test::GardenScreenTest {};
//   TEST_F(MyTest, ...) {
//     WriteAsset("config/world1/seedbed.ini", "[LAYOUT]\ncount = 2\n...");
//     cGameWindow* screen = OpenGarden("config_seedbed = 'config/world1/seedbed.ini',");
//     Tick(10);                                  // one update of the screen
//     CloseGarden();
//   }
//
// Files the test writes with WriteAsset are read through the file index by
// their logical names; everything else the garden asks for is missing
// (logged) unless the test lists it. A fixture that sets useGl in its
// constructor draws on a hidden OpenGL window (real pixels).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/platform/platform.h"
#include "engine/sys/gl/recording_device.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/world/world.h"
#include "tests/engine/ui/window_library_support.h"
#include "tests/support/garden/garden_standins.h"
#include "tests/support/garden/garden_vars.h"

namespace thornmere_test {

class GardenScreenTest : public wlib::LibraryTest {
 protected:
  void SetUp() override {
    wlib::LibraryTest::SetUp();
    TPlatformOptions options;
    options.time = &clock;
    // No window: the garden is in the foreground while the pump is active.
    options.windowlessForeground = true;
    if (useGl)
      scope.UseHiddenGlWindow();
    else
      scope.UseRecordingDevice(&recording, &device);
    scope.UseAssetManager().UsePlatform(options);
    root->SetSize(1024, 768);
    ASSERT_NE(scope.OpenDisplay(1024, 768), nullptr);
    vars = std::make_unique<GardenVars>(L);
    cTimerManager* timers = cTimerManager::Create();
    for (const char* name : {"game", "effects", "main"}) timers->AddTimer(TString(name), TString("game"));
    cControlCommands::Create();
    static const cAssetRow kNoRows[1] = {};
    cResourceManager::CreateWithTable(std::span<const cAssetRow>(kNoRows, 0));
    cAudioManager::Create([this](const TString& name) -> cExtendedSound* {
      sounds.push_back(name.CStr());
      return nullptr;
    });
    CreateGardenWorld();
    cGameObjectManager::Create();
    RegisterFrameworkWindows(manager.get());
    RegisterGardenWindows(manager.get());
    Set("curr_garden", 1);
  }
  void TearDown() override {
    CloseGarden();
    // Every variable the scenario made is one the game declares (or one of
    // the screens' transient flags).
    if (vars) {
      EXPECT_EQ(vars->UndeclaredCounters(acceptedCounters), std::vector<std::string>());
    }
    DeleteAllEffects();
    cGameObjectManager::Destroy();
    cWorld::Destroy();
    cAudioManager::Destroy();
    cResourceManager::Destroy();
    cControlCommands::Destroy();
    cTimerManager::Destroy();
    vars.reset();
    garden.reset();
    wlib::LibraryTest::TearDown();
  }

  // The garden screen "GameWindow" in a modal of its own, from the style
  // entries given (Lua table fields) and any child windows after them.
  cGameWindow* OpenGarden(const std::string& style, const std::string& children = "") {
    Run("PushModal('garden')");
    Run("MakeDialog { GameWindow { name = 'GameWindow', x = 0, y = 0, w = 1024, h = 768, " + style + " " +
        children + " } }");
    return Screen();
  }
  cGameWindow* Screen() {
    TWindow* found = manager->GetRootWindow()->FindChild(TString("GameWindow"), -1);
    return found && found->IsKindOf(cGameWindow::GetCreator()) ? static_cast<cGameWindow*>(found) : nullptr;
  }
  // Deletes the garden's modal window (and so the screen) at once.
  void CloseGarden() {
    if (!manager) return;
    for (TWindow* modal : manager->GetModalStack())
      if (modal->GetName() == TString("garden")) {
        Run("DoPopModal('garden')");
        manager->FlushDeletedWindows();
        break;
      }
  }
  // Time passes: the platform's tasks (the game timers) and the top modal
  // window's tasks (the screen's update) run, messages are delivered.
  void Tick(uint32_t ms) {
    clock.Advance(ms);
    scope.Platform()->GetTaskList().DoAll(0);
    Idle();
  }
  void WriteAsset(const std::string& name, const std::string& text) { vars->WriteAsset(name, text); }
  void Set(const char* name, int value) { (*vars)->SetItemCount(TString(name), value); }
  int Get(const char* name) { return (*vars)->GetCount(TString(name)); }
  cGameObjectManager* Objects() { return cGameObjectManager::GetInstance(); }
  // The effects asked for since the last call, joined by blanks.
  std::string TakeSounds() {
    std::string out;
    for (const std::string& s : sounds) out += (out.empty() ? "" : " ") + s;
    sounds.clear();
    return out;
  }

  // Set by a fixture's constructor: draw on a hidden OpenGL window instead of
  // the recording device.
  bool useGl = false;
  TRecordingConfig recording;
  TRecordingDevice* device = nullptr;
  std::unique_ptr<GardenVars> vars;
  std::unique_ptr<StandInGarden> garden = std::make_unique<StandInGarden>();
  std::vector<std::string> sounds;
  // Variables a test makes on purpose that the game does not declare.
  std::set<std::string> acceptedCounters;
};

}  // namespace thornmere_test
