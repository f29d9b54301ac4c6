// The game's managers the laboratory screen uses, for programs that run it
// outside the game's entry (the laboratory's fuzz target and frame bench).
#pragma once

#include <span>

#include "engine/ui/window_manager.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/lab/sell_screen.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/world/world.h"

namespace thornmere_test {

// The game timers ("game", "effects" and "main", on the "game" clock), the
// control commands, an audio manager without sounds, the resource manager
// with no table, the garden world, the game-object manager, and the window
// types of the framework, the garden and the laboratory in manager.
inline void CreateLabManagers(TWindowManager* manager) {
  cTimerManager* timers = cTimerManager::Create();
  for (const char* name : {"game", "effects", "main"}) timers->AddTimer(TString(name), TString("game"));
  cControlCommands::Create();
  cAudioManager::Create([](const TString&) -> cExtendedSound* { return nullptr; });
  static const cAssetRow kNoRows[1] = {};
  cResourceManager::CreateWithTable(std::span<const cAssetRow>(kNoRows, 0));
  CreateGardenWorld();
  cGameObjectManager::Create();
  RegisterFrameworkWindows(manager);
  RegisterGardenWindows(manager);
  RegisterLabWindows(manager);
}

}  // namespace thornmere_test
