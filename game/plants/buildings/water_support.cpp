/*
 * Small helpers for settings, effect clocks and error reports; apart from the record of levels
 * already reported, they keep no state here.
 */
#include "game/plants/buildings/water_support.h"

#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/world/world.h"

namespace water_support {

const cIniFile& Ini(const TString& name) { return cResourceManager::GetInstance()->GetIniFile(name); }

TString Value(const cIniFile& ini, const TString& section, const char* key) {
  return ini.GetValue(section, TString(key), TString(), TString());
}

TString Value(const cIniFile& ini, const char* section, const char* key) {
  return Value(ini, TString(section), key);
}

// Rounds toward zero, so 2.9 gives 2 and -2.9 gives -2. NaN and infinities give 0, and values too
// large for an int are saturated.
int Truncated(double value) { return std::isfinite(value) ? SaturateToInt(std::trunc(value)) : 0; }

// Puts the effect pool on the named timer's clock; if the timer manager, the timer or the pool is
// not found, the clock stays as it was.
void RunPoolOn(const char* pool, const char* timer, const char* category) {
  cTimerManager* timers = cTimerManager::FindInstance();
  cTimer* source = timers ? timers->GetTimer(TString(timer), TString(category)) : nullptr;
  TFxSpriteAnimTask* task = GetFXPool(TString(pool));
  if (task && source) task->SetClock(source->GetClock());
}

void ReportBadLevel(const char* building, const char* variable, int value) {
  // Lasts for the whole run, so each pair of building and value is logged once, even if the
  // building is created again.
  static std::set<std::pair<std::string, int>> reported;
  if (reported.insert({building, value}).second)
    LogPrintf("%s: \"%s\" is %d, not a level of 1 to 3; the level stays as it is", building, variable, value);
}

}  // namespace water_support
