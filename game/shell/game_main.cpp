#include "game/shell/game_main.h"

#include <cstdio>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/entry/engine_main.h"
#include "engine/files/file_index.h"
#include "engine/files/prefs.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"
#include "engine/platform/gamestate.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/script/binding.h"
#include "engine/script/message.h"
#include "engine/services/social/social_manager.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/string_table.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control_commands.h"
#include "game/framework/ui/framework_windows.h"
#include "game/framework/ui/game_messages.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/lab/sell_screen.h"
#include "game/garden/paths/graph.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/garden/world/world.h"
#include "game/pests/pest_factories.h"
#include "game/plants/plant_factories.h"
#include "game/shell/data_notices.h"
#include "game/shell/frontend/frontend_windows.h"
#include "game/shell/frontend/menu_screens.h"
#include "game/shell/scores/score_windows.h"

namespace {

// The game's named timers (name, category), added and started at start-up:
// the control timer, the interface's, then the game's and the mirror's.
struct TimerName {
  const char* name;
  const char* category;
};
constexpr TimerName kUiTimers[] = {
    {"ui", "UI"}, {"panels", "UI"}, {"pnl_pause", "UI"}, {"pnl_quit", "UI"}, {"fade", "UI"}};
constexpr TimerName kLaterTimers[] = {{"main", "game"}, {"effects", "game"}, {"game", "game"},
                                      {"main", "UI"},   {"mirror", "game"},  {"water_progress", "game"}};
// The timers the social overlay holds while it is open.
constexpr TimerName kOverlayPausedTimers[] = {
    {"ui", "UI"}, {"panels", "UI"}, {"pnl_pause", "UI"}, {"game", "game"}};

// Windows taken down by name before the rest of the shutdown.
constexpr const char* kShutdownWindows[] = {"sell_screen", "map",           "refill_water",
                                            "GameWindow",  "bmp_fade_menu", "mainmenu"};

TWindowScript* WindowScript() {
  TWindowManager* windows = TWindowManager::GetInstance();
  return windows ? windows->GetScript() : nullptr;
}

void RunScriptText(const char* text) {
  if (TWindowScript* script = WindowScript()) script->DoLuaString(TString(text));
}

void PostGameMessage(int kind) {
  if (TWindowManager* windows = TWindowManager::GetInstance())
    windows->PostMessage(new TMessage(kind, TString(), nullptr));
}

// ---- script globals of the main function -------------------------------------------

// The overlay closed while a trophy pop-up showed and left its timers held.
bool gTimersHeldForPopUp = false;

void StartOverlayTimers() {
  if (cTimerManager* timers = cTimerManager::FindInstance()) {
    for (const TimerName& t : kOverlayPausedTimers) timers->StartTimer(TString(t.name), TString(t.category));
  }
}

// The pop-up that held the timers has ended (or its garden went): they run
// again, unless the overlay holds them once more, whose own close then lets
// them go.
void ReleaseTimersHeldForPopUp() {
  if (!gTimersHeldForPopUp) return;
  gTimersHeldForPopUp = false;
  if (!IsFacebookOverrideActive()) StartOverlayTimers();
}

void Facebook_Callback_EnterPause() {
  RunScriptText("HM_HideHint();");
  RunScriptText("kFaceBookOverrides = true;");
  if (cTimerManager* timers = cTimerManager::FindInstance()) {
    for (const TimerName& t : kOverlayPausedTimers) timers->PauseTimer(TString(t.name), TString(t.category));
  }
  SuspendFXPool(TString());
  SetFacebookOverrideActive(true);
}

void Facebook_Callback_ExitPause() {
  // A trophy pop-up on the screen holds the timers until it is done; the
  // trophy manager lives with the garden screen, so without one there is
  // no pop-up. The pop-up's end lets them go then: nothing else would.
  cTrophyManager* trophies = cTrophyManager::GetInstance();
  if (trophies && trophies->EffectRunning()) {
    gTimersHeldForPopUp = true;
    trophies->CallWhenNoPopUp(&ReleaseTimersHeldForPopUp);
  } else {
    gTimersHeldForPopUp = false;
    StartOverlayTimers();
  }
  ResumeFXPool(TString());
  RunScriptText("HM_RestoreHint();");
  RunScriptText("kFaceBookOverrides = false;");
  SetFacebookOverrideActive(false);
}

// ---- the close request -------------------------------------------------------------

// The type of the script global, or -1 without a script.
int GlobalType(lua_State* L, const char* name) {
  if (!L) return -1;
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  const int type = lua_type(L, -1);
  lua_pop(L, 1);
  return type;
}

// The close button asks the scripts to confirm; when they cannot (no
// confirmation function, a flag that is not a boolean, a failing script)
// the game quits in order instead of keeping a window that never closes.
void AskBeforeClosing(TPlatform* platform) {
  TWindowScript* script = WindowScript();
  lua_State* L = script ? script->GetState() : nullptr;
  const int flag = GlobalType(L, "kQuitConfirmShowed");
  if (flag != LUA_TBOOLEAN) {
    LogPrintf("GameMain: kQuitConfirmShowed is %s, not a boolean; quitting without asking",
              flag < 0 ? "missing (no script)" : lua_typename(L, flag));
    platform->PostQuit(0);
    return;
  }
  if (GlobalType(L, "ShowQuitConfirmDlg") != LUA_TFUNCTION) {
    LogPrintf("GameMain: the scripts define no ShowQuitConfirmDlg; quitting without asking");
    platform->PostQuit(0);
    return;
  }
  // A failed run leaves its error value on the stack.
  const int top = lua_gettop(L);
  script->DoLuaString(TString("if kQuitConfirmShowed == false then ShowQuitConfirmDlg(); end;"));
  if (lua_gettop(L) > top) {
    lua_settop(L, top);
    LogPrintf("GameMain: the quit confirmation failed; quitting without asking");
    platform->PostQuit(0);
  }
}

}  // namespace

void SetPreInitSettings() {
  SetConfig(kSettingGameName, "thornmere");
  SetConfig(kSettingUtf8Mode, "1");
  SetConfig(kSettingAutoMergeMask, "1");
  SetConfig(kSettingVerboseDebug, "1");
  SetConfig("texturememorymax", "314572800");
  SetConfig(kSettingHitTestChildren, "1");
  SetConfig(kSettingGameHandle, "thornmere");
  SetConfig(TString::Format("%s%d", kSettingGameModeName, 1), kGameModeName);
  SetConfig(TString::Format("%s%d", kSettingGameMedalName, 1), kMedalNames[0]);
  SetConfig(TString::Format("%s%d", kSettingGameMedalName, 2), kMedalNames[1]);
}

int GameMain(TPlatform* platform, const char*) {
  TEngine* engine = TEngine::GetInstance();
  TWindowManager* wm = engine ? engine->GetWindowManager() : nullptr;
  if (!platform || !wm) return 1;

  // ==== Start-up, in order ===========================================================

  // 1. Renderer options, the engine settings of the game, the session.
  if (TRenderer* renderer = TRenderer::GetExistingInstance()) {
    renderer->SetOption(TString("new_subtractive"), TString("1"));
    renderer->SetOption(TString("new_render_blend"), TString("1"));
    renderer->SetOption(TString("texture_rectangle"), TString("1"));
    renderer->SetOption(TString("fps"), TString("0"));
  }
  SetConfig(kSettingOverlayMouse, "1");
  SetConfig(kSettingSoftwareTextureCulling, "1");
  if (TGameState* state = TGameState::GetInstance()) state->SetStateInt(TString("SessionTime"), 1);

  // 2. The window's title.
  if (TStringTable* strings = engine->GetStringTable(); strings && strings->Has("windowtitle"))
    platform->SetWindowTitle(strings->GetString("windowtitle"));

  // 3. The game variables.
  cContextManager* vars = cContextManager::Create();

  // 4. The players: the game mode, the current player (reloading the game
  // variables and turning their notices on), the display and the volumes.
  cProfileManager* profiles = cProfileManager::Create();
  profiles->SetCurrentGameMode(0);
  profiles->SetCurrentUser(profiles->GetCurrentUser());
  profiles->InitDisplayAndSound();
  // The main menu greets the current player.
  SetMenuPlayers(
      {[] { return cProfileManager::GetInstance() ? cProfileManager::GetInstance()->GetNumUsers() : 0; },
       [] {
         return cProfileManager::GetInstance() ? cProfileManager::GetInstance()->GetCurrentUserName()
                                               : TString();
       }});
  // The screen every dialog stands on.
  auto* root = new TScreen();
  root->SetClearColor(TColor(0.13f, 0.22f, 0.16f, 1.0f));
  wm->SetRootWindow(root);

  // 5. The live copy of the game variables.
  if (vars) vars->SetPrefix(TString("current_"), false);

  // 6. Window types 1 to 21: the front end's and the framework's (12 to 20,
  // with 25 to 27: registering only maps names).
  RegisterFrameworkWindows(wm);
  RegisterFrontEndWindows(wm);
  // Types 3 and 4: the high scores and the score submission.
  RegisterScoreWindows(wm);

  // 7. The control commands, the timers, the audio manager (sound
  // resources carry the game's effects from their first load on), the
  // game's random numbers, and the cursor, kept hidden until the scripts
  // allow it.
  cControlCommands::Create();
  cTimerManager::Create();
  InstallGameAudio();
  cAudioManager::Create();
  InitRandRange();
  cCursorManager::Create()->SetCursorAllowed(false);

  // 8. Window types 22 to 28 (the garden's).
  RegisterGardenWindows(wm);
  RegisterLabWindows(wm);
  // The seedbeds, buildings and pests the garden screen builds.
  RegisterPlantFactories();
  RegisterPestFactories();

  // 9. The timers.
  if (cTimerManager* timers = cTimerManager::FindInstance()) {
    timers->AddTimer(TString("control"), TString("control"));
    timers->StartTimer(TString("control"), TString("control"));
    for (const TimerName& t : kUiTimers) timers->AddTimer(TString(t.name), TString(t.category));
    timers->StartTimerCategory(TString("UI"));
    for (const TimerName& t : kLaterTimers) timers->AddTimer(TString(t.name), TString(t.category));
    for (const TimerName& t : kLaterTimers) timers->StartTimer(TString(t.name), TString(t.category));
  }

  // 10. The world and its layers.
  CreateGardenWorld();

  // 11. The game-object manager and the navigation graphs.
  cGameObjectManager::Create();
  cGraphManager::Create();

  // 12. The hint overlay above every window, which draws the cursor last:
  // its script builds the hint panel inside it, then the panel is cleared.
  auto* overlay = new cWndOverlay();
  wm->AddOverlay(overlay);
  wm->RunScriptInWindow(overlay, TString("scripts/hint.lua"));
  overlay->ClearHint();

  // 13. The hint manager, showing its hints on the overlay.
  cHintManager::Create()->SetOverlay(overlay);

  // 14. The script globals of the main function.
  std::unique_ptr<TLuaBindingScope> globals;
  if (TWindowScript* script = wm->GetScript()) {
    globals = std::make_unique<TLuaBindingScope>(script->GetState());
    globals->Bind("SuspendFXPool", &SuspendFXPool);
    globals->Bind("ResumeFXPool", &ResumeFXPool);
    globals->Bind("Facebook_Callback_ExitPause", &Facebook_Callback_ExitPause);
    globals->Bind("Facebook_Callback_EnterPause", &Facebook_Callback_EnterPause);
    globals->Bind("Facebook_Callback_GetMedalName", &Facebook_Callback_GetMedalName);
  }

  // The notices about the players' saved data, shown once the front end
  // allows them.
  AddDataNoticeTask(platform);

  // 15. The social module, keeping its log-ins in the players' preferences.
  CWFacebook::TFacebookManager::GetInstance()->InitializeFromSettings(profiles->GetPrefs(), kSocialFlags);

  // 16. The math library once more (a script may have replaced parts of it).
  if (TWindowScript* script = wm->GetScript()) {
    lua_State* L = script->GetState();
    const int top = lua_gettop(L);
    luaopen_math(L);
    lua_settop(L, top);
  }

  // 17. The start-up script: it builds the front end. A failure is logged by
  // the script and the game goes on.
  if (TWindowScript* script = wm->GetScript()) {
    // Without it the screen stays empty: say why, where a player looks too.
    if (!FileExists("scripts/mainloop.lua")) {
      LogWrite(
          "ERROR: GameMain: the start script scripts/mainloop.lua is missing; the working folder's "
          "assets/ holds no game content");
      std::fprintf(stderr, "thornmere: the start script assets/scripts/mainloop.lua is missing\n");
    }
    script->RunScript(TString("scripts/mainloop.lua"));
  } else {
    LogPrintf("GameMain: the window manager has no script; scripts/mainloop.lua not run");
  }

  // ==== The main loop ================================================================

  bool active = true;
  TPlatformEvent event;
  platform->GetEvent(&event);
  while (event.type != kEventQuit) {
    switch (event.type) {
      case kEventActivate:
        if (event.code == 1) {
          active = true;
        } else if (active) {
          active = false;
          PostGameMessage(kMsgAppDeactivated);
        }
        break;
      case kEventClose:
        if (event.code == kCloseBySignal) {
          LogPrintf("GameMain: a termination signal asks to quit; quitting in order");
          platform->PostQuit(0);
        } else {
          PostGameMessage(kMsgCloseRequested);
          AskBeforeClosing(platform);
        }
        break;
      case kEventFullScreen: profiles->StoreFullScreen(); break;
      default: break;
    }
    // Every event but the quit event: the cursor first, then the windows.
    if (cCursorManager* cursor = cCursorManager::FindInstance()) cursor->HandleEvent(event);
    wm->HandleEvent(event);
    platform->GetEvent(&event);
  }

  // ==== Shutdown, in order ===========================================================

  RemoveDataNoticeTask(platform);

  // 1. The screens that hold game state, by name.
  for (const char* name : kShutdownWindows) {
    TWindow* top = wm->GetRootWindow();
    TWindow* found = top ? (top->GetName() == name ? top : top->FindChild(TString(name), -1)) : nullptr;
    if (!found || found == top) continue;
    // Off its parent and its animation task, children first; a garden
    // stores its state as it goes, while everything it saves through is
    // alive.
    TWindow::Destroy(found);
  }

  // Effects still on screen go next, while the game variables, the world
  // and the scripts their destructors reach are alive: a coin in the air
  // still pays.
  DeleteAllEffects();

  // 2. The overlay.
  wm->RemoveOverlay(overlay);
  TWindow::Destroy(overlay);

  // 3. The navigation graphs and the hint manager.
  cGraphManager::Destroy();
  cHintManager::Destroy();

  // 4. The current player's game variables and preferences are saved.
  if (cContextManager* store = cContextManager::GetInstance()) {
    store->SavePersistent();
    store->SaveItems();
  }
  cContextManager::Destroy();

  // 5. The social module.
  CWFacebook::TFacebookManager::Shutdown();
  globals.reset();

  // 6. The exit survey of a pre-release build.
  if (IsEnabled(TString("prerelease"))) {
    TStringTable* strings = engine->GetStringTable();
    const TString url = strings ? strings->GetString(TString("exit_survey_url")) : TString();
    if (!url.IsEmpty() && url != TString(TStringTable::kMissing)) platform->LaunchBrowser(url);
  }

  // 7. The singletons. The players' files are saved as their object goes.
  // The audio manager goes before the resources: its players hold the
  // sound effects the resources own.
  SetMenuPlayers({});
  cProfileManager::Destroy();
  cGameObjectManager::Destroy();
  cWorld::Destroy();
  cCursorManager::Destroy();
  cControlCommands::Destroy();
  cTimerManager::Destroy();
  cAudioManager::Destroy();
  cResourceManager::Destroy();
  return 0;
}
