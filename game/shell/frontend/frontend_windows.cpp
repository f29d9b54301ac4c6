/*
 * Ties the type names that window scripts use to the creators of the front end's window classes,
 * so that a script asking for "MainMenu" or "Map" gets the matching class. The manager must
 * already have its window script; without one this logs a line and registers nothing, the cutscene
 * windows included.
 */
#include "game/shell/frontend/frontend_windows.h"

#include "engine/core/log.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/shell/cutscenes/cutscene_window.h"
#include "game/shell/frontend/choose_player.h"
#include "game/shell/frontend/credits_window.h"
#include "game/shell/frontend/menu_screens.h"
#include "game/shell/frontend/options_window.h"
#include "game/shell/frontend/rollover_window.h"
#include "game/shell/frontend/typing_text_edit.h"

void RegisterFrontEndWindows(TWindowManager* manager) {
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (!script) {
    LogPrintf("RegisterFrontEndWindows: no window script; the front end's window types are not registered");
    return;
  }
  script->AddWindowType(TString("ChoosePlayerWindow"), TChoosePlayer::GetCreator());
  script->AddWindowType(TString("CreditsWindow"), TCredits::GetCreator());
  // This name replaces an entry the engine makes itself, so the call has to come after the
  // engine's own registration.
  script->AddWindowType(TString("TextEdit"), TCustomTextEdit::GetCreator());
  script->AddWindowType(TString("RolloverWindow"), TRolloverWindow::GetCreator());
  script->AddWindowType(TString("OptionsWindow"), TOptions::GetCreator());
  script->AddWindowType(TString("MainMenu"), TMainMenu::GetCreator());
  script->AddWindowType(TString("Map"), cMap::GetCreator());
  script->AddWindowType(TString("ScreenTrophy"), cScreenTrophy::GetCreator());
  // The story scenes the gardens open with, and the movie scene.
  RegisterCutsceneWindows(manager);
}
