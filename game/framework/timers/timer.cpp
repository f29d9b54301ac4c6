/*
 * Keeps named timers, grouped by category, that game code and Lua scripts can start and pause. A
 * single cTimerManager owns them in a table; its Step calls Update on each timer, which turns
 * clock milliseconds into elapsed and delta seconds. Creating the manager registers the script
 * functions and, when there is a platform, adds it to the platform's tasks. Destroy must take it
 * off that list before deleting it.
 */
#include "game/framework/timers/timer.h"

#include <cstdlib>

#include "engine/core/log.h"
#include "engine/lua/lua.h"
#include "engine/platform/platform.h"
#include "engine/script/binding.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

// ---- cTimer -----------------------------------------------------------------------

cTimer::cTimer(const TTimeSource* source) : clock_(source) {
  clock_.SetTime(0);
  clock_.Start();
}

void cTimer::Update() {
  if (paused_) return;
  const uint32_t now = clock_.GetTime();
  // Must be computed before last_ is overwritten. A clock going from 1500 to 1516 gives a delta of
  // 0.016 seconds.
  delta_ = static_cast<float>(now - last_) / 1000.0f;
  last_ = now;
  // Derived from the clock's total instead of summing deltas, so rounding errors do not build up.
  elapsed_ = static_cast<float>(now) / 1000.0f;
}

void cTimer::SetPaused(bool paused) {
  if (paused) {
    paused_ = true;
    clock_.Pause();
    // Update returns early while paused, so without this the last delta would stay and readers
    // would keep moving.
    delta_ = 0.0f;
  } else {
    paused_ = false;
    clock_.Start();
  }
}

// ---- script globals ---------------------------------------------------------------

namespace {

cTimerManager* gInstance = nullptr;

// The globals outlive any one manager: each acts on the manager of the
// moment and never makes one.
int ScriptStartTimer(lua_State* L) {
  if (cTimerManager* m = cTimerManager::FindInstance()) m->StartTimer(GetLuaString(L, 1), GetLuaString(L, 2));
  return 0;
}
int ScriptPauseTimer(lua_State* L) {
  if (cTimerManager* m = cTimerManager::FindInstance()) m->PauseTimer(GetLuaString(L, 1), GetLuaString(L, 2));
  return 0;
}
int ScriptStartTimerCategory(lua_State* L) {
  if (cTimerManager* m = cTimerManager::FindInstance()) m->StartTimerCategory(GetLuaString(L, 1));
  return 0;
}
int ScriptPauseTimerCategory(lua_State* L) {
  if (cTimerManager* m = cTimerManager::FindInstance()) m->PauseTimerCategory(GetLuaString(L, 1));
  return 0;
}

// Any missing link from window manager to script state means no registration; the manager itself
// still works for C++ callers.
void BindGlobals() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) return;
  lua_register(L, "StartTimer", &ScriptStartTimer);
  lua_register(L, "StartTimerCategory", &ScriptStartTimerCategory);
  lua_register(L, "PauseTimer", &ScriptPauseTimer);
  lua_register(L, "PauseTimerCategory", &ScriptPauseTimerCategory);
}

// At program exit the platform may be gone: then there is nothing to do.
void DestroyAtExit() {
  if (TPlatform::GetInstance() != nullptr) cTimerManager::Destroy();
}

}  // namespace

// ---- cTimerManager ----------------------------------------------------------------

cTimerManager::cTimerManager() : TAnimTask(nullptr) { BindGlobals(); }

cTimerManager::~cTimerManager() {
  // Tasks still on a timer's clock move to the platform time as it goes.
  table_.clear();
  // Cleared after the table, so FindInstance still returns this manager while its timers are being
  // destroyed.
  if (gInstance == this) gInstance = nullptr;
}

cTimerManager* cTimerManager::Create() {
  if (gInstance) return gInstance;
  // A manager can be destroyed and created again, but the exit handler must be registered only
  // once per run.
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(&DestroyAtExit);
  }
  gInstance = new cTimerManager();
  if (TPlatform* platform = TPlatform::GetInstance()) {
    platform->AddTask(gInstance);
    gInstance->listed_ = true;
    gInstance->Schedule(kPeriod, true, true, false);
  } else {
    LogWrite("cTimerManager: no platform; the timers are not updated");
  }
  return gInstance;
}

cTimerManager* cTimerManager::GetInstance() { return gInstance ? gInstance : Create(); }

cTimerManager* cTimerManager::FindInstance() { return gInstance; }

void cTimerManager::Destroy() {
  cTimerManager* manager = gInstance;
  if (!manager) return;
  if (manager->listed_) {
    TPlatform* platform = TPlatform::GetInstance();
    // If the task cannot be removed, the manager is left alive and current, since deleting it
    // could leave the platform with a dangling pointer.
    if (!platform || !platform->RemoveTask(manager)) return;
    manager->listed_ = false;
  }
  // The destructor resets gInstance, so a later GetInstance builds a new manager.
  delete manager;
}

cTimer* cTimerManager::AddTimer(const TString& name, const TString& category) {
  // Indexing inserts an empty slot for a new pair, and the timer is made only then; an existing
  // one is returned with its time and pause state unchanged. The table holds timers by unique_ptr,
  // so the returned pointer belongs to the manager.
  std::unique_ptr<cTimer>& slot = table_[{name, category}];
  if (!slot) slot = std::make_unique<cTimer>(source_);
  return slot.get();
}

cTimer* cTimerManager::GetTimer(const TString& name, const TString& category) const {
  // Uses find, not indexing, so starting or pausing an unknown name adds no empty slot for Step to
  // trip over.
  const auto it = table_.find({name, category});
  return it == table_.end() ? nullptr : it->second.get();
}

void cTimerManager::StartTimer(const TString& name, const TString& category) {
  if (cTimer* timer = GetTimer(name, category)) timer->SetPaused(false);
}

void cTimerManager::PauseTimer(const TString& name, const TString& category) {
  if (cTimer* timer = GetTimer(name, category)) timer->SetPaused(true);
}

void cTimerManager::SetCategoryPaused(const TString& category, bool paused) {
  // The key is name then category, so a category is not a contiguous range and the whole table is
  // scanned.
  for (auto& [key, timer] : table_) {
    if (key.second == category) timer->SetPaused(paused);
  }
}

void cTimerManager::StartTimerCategory(const TString& category) { SetCategoryPaused(category, false); }

void cTimerManager::PauseTimerCategory(const TString& category) { SetCategoryPaused(category, true); }

bool cTimerManager::Step() {
  for (auto& [key, timer] : table_) timer->Update();
  return true;
}
