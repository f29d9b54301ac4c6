/*
 * Walks from the global managers to the object the score windows need and tests each pointer on
 * the way, so a manager that is not there yields null instead of a crash.
 */
#include "game/shell/scores/score_services.h"

#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/profiles/profile_manager.h"

namespace score_services {

TLkHiscores* ProfileHiscores() {
  cProfileManager* profiles = cProfileManager::GetInstance();
  return profiles ? profiles->GetHiscores() : nullptr;
}

lua_State* ScriptState() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  return script ? script->GetState() : nullptr;
}

}  // namespace score_services
