/*
 * Adds the creators of both high-score window types to the manager's window script, so it has to
 * run after that script exists; without one it logs and registers nothing.
 */
#include "game/shell/scores/score_windows.h"

#include "engine/core/log.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/shell/scores/hiscore_window.h"
#include "game/shell/scores/server_submit.h"

void RegisterScoreWindows(TWindowManager* manager) {
  TWindowScript* script = manager ? manager->GetScript() : nullptr;
  if (!script) {
    LogPrintf("RegisterScoreWindows: no window script; the high-score window types are not registered");
    return;
  }
  script->AddWindowType(TString("HiscoreWindow"), THiscore::GetCreator());
  TServerSubmit::Register(manager);
}
