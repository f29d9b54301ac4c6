#include "game/shell/game_main.h"

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/ui/framework_windows.h"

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
  // Sound resources carry the game's effects from the first load on.
  InstallGameAudio();
  SetConfig(kSettingOverlayMouse, "1");
  SetConfig(kSettingSoftwareTextureCulling, "1");

  if (TStringTable* strings = engine->GetStringTable(); strings && strings->Has("windowtitle"))
    platform->SetWindowTitle(strings->GetString("windowtitle"));

  TPrefs prefs(true);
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
  if (IWindowManagerScript* script = wm->GetScriptLink())
    script->RunScriptFile("scripts/mainloop.lua");
  else
    LogPrintf("GameMain: the window manager has no script; scripts/mainloop.lua not run");

  // The front end's music: the menu track, looping.
  cAudioManager::Create()->PlayMenuMusic();

  TPlatformEvent event;
  for (platform->GetEvent(&event); event.type != kEventQuit; platform->GetEvent(&event)) {
    if (event.type == kEventClose) platform->PostQuit(0);
    if (event.type == kEventFullScreen)
      prefs.SetInt("fullscreen", platform->IsFullScreen() ? 1 : 0, -1, true);
    wm->HandleEvent(event);
  }
  // The players stop their sounds before the effects they play go.
  cAudioManager::Destroy();
  cResourceManager::Destroy();
  return 0;
}
