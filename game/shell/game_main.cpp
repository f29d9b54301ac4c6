#include "game/shell/game_main.h"

#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/entry/engine_main.h"
#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/services/social/social_manager.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/audio/sound_player.h"
#include "game/framework/data/random_range.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/paths/graph.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/world/world.h"
#include "game/shell/frontend/frontend_windows.h"

void SetPreInitSettings() {
  SetConfig(kSettingGameName, "thornmere");
  SetConfig(kSettingUtf8Mode, "1");
  SetConfig(kSettingAutoMergeMask, "1");
  SetConfig(kSettingVerboseDebug, "1");
  SetConfig("texturememorymax", "314572800");
  SetConfig(kSettingHitTestChildren, "1");
  SetConfig(kSettingGameHandle, "thornmere");
  SetConfig(TString::Format("%s%d", kSettingGameModeName, 1), "story");
  SetConfig(TString::Format("%s%d", kSettingGameMedalName, 1), "cobbleway_medal1");
  SetConfig(TString::Format("%s%d", kSettingGameMedalName, 2), "cobbleway_medal2");
}

int GameMain(TPlatform* platform, const char*) {
  TEngine* engine = TEngine::GetInstance();
  TWindowManager* wm = engine ? engine->GetWindowManager() : nullptr;
  if (!platform || !wm) return 1;
  // The framework's pieces that scripts and windows rely on, in this order:
  // the game variables (on the current game's copy), the control commands,
  // the named game timers. The window types come after them.
  if (cContextManager* vars = cContextManager::Create()) vars->SetPrefix(TString("current_"), false);
  cControlCommands::Create();
  cTimerManager::Create();
  // Sound resources carry the game's effects from the first load on.
  InstallGameAudio();
  // The game's own random numbers, seeded from the platform's, and the
  // script's "RandRange".
  InitRandRange();
  SetConfig(kSettingOverlayMouse, "1");
  SetConfig(kSettingSoftwareTextureCulling, "1");

  if (TStringTable* strings = engine->GetStringTable(); strings && strings->Has("windowtitle"))
    platform->SetWindowTitle(strings->GetString("windowtitle"));

  TPrefs prefs(true);
  // The player's settings that the sound effects and the options read.
  SetAudioPreferences(&prefs);
  const bool fullScreen = prefs.GetInt("fullscreen", 1, -1) != 0;
  engine->InitDisplay(kScreenWidth, kScreenHeight, fullScreen);

  // The named resources: the start-up sector, then the front end's (its
  // effects among them).
  cResourceManager::Create()->SilentSwapToSector(kFrontEndSector);

  // The screen every dialog stands on.
  auto* root = new TScreen();
  root->SetClearColor(TColor(0.13f, 0.22f, 0.16f, 1.0f));
  wm->SetRootWindow(root);
  RegisterFrameworkWindows(wm);
  RegisterFrontEndWindows(wm);
  // The garden: the game timers it runs on, its world and object manager,
  // and its screen's window type.
  if (cTimerManager* timers = cTimerManager::FindInstance())
    for (const char* name : {"game", "effects"}) timers->AddTimer(TString(name), TString("game"));
  CreateGardenWorld();
  cGameObjectManager::Create();
  cGraphManager::Create();
  RegisterGardenWindows(wm);
  // The social service: its script functions and windows when the setting
  // "facebook" is 1, else only IsFacebookEnabled (false). It keeps the
  // players' saved log-ins in these preferences.
  CWFacebook::TFacebookManager::GetInstance()->InitializeFromSettings(&prefs, kSocialFlags);
  if (IWindowManagerScript* script = wm->GetScriptLink()) {
    // Without it the screen stays empty: say why, where a player looks too.
    if (!FileExists("scripts/mainloop.lua")) {
      LogWrite(
          "ERROR: GameMain: the start script scripts/mainloop.lua is missing; the working folder's "
          "assets/ holds no game content");
      std::fprintf(stderr, "thornmere: the start script assets/scripts/mainloop.lua is missing\n");
    }
    script->RunScriptFile("scripts/mainloop.lua");
  } else {
    LogPrintf("GameMain: the window manager has no script; scripts/mainloop.lua not run");
  }

  // The front end's music: the menu track, looping.
  cAudioManager::Create()->PlayMenuMusic();

  TPlatformEvent event;
  for (platform->GetEvent(&event); event.type != kEventQuit; platform->GetEvent(&event)) {
    if (event.type == kEventClose) platform->PostQuit(0);
    if (event.type == kEventFullScreen)
      prefs.SetInt("fullscreen", platform->IsFullScreen() ? 1 : 0, -1, true);
    wm->HandleEvent(event);
  }
  // A garden still open stores its state while everything it saves through
  // is alive.
  TWindow* screen = wm->GetRootWindow();
  if (TWindow* garden = screen ? screen->FindChild(TString("GameWindow"), -1) : nullptr) {
    garden->KillTimer();
    TWindow::Destroy(garden);
  }
  CWFacebook::TFacebookManager::Shutdown();
  // Effects still on screen go first, while the game variables, the world and
  // the scripts their destructors reach are alive: a coin in the air still
  // pays.
  DeleteAllEffects();
  // The walks and butterflies that pointed into the graphs went with them.
  cGraphManager::Destroy();
  cGameObjectManager::Destroy();
  cWorld::Destroy();
  SetAudioPreferences(nullptr);
  // The players stop their sounds before the effects they play go.
  cAudioManager::Destroy();
  cResourceManager::Destroy();
  // The framework's pieces go in the reverse order of their making.
  cTimerManager::Destroy();
  cControlCommands::Destroy();
  cContextManager::Destroy();
  return 0;
}
