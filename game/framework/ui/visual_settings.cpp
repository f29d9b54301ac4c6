/*
 * Gathers what configurable visuals need: settings lookup, a named timer, placement arithmetic and
 * protected script calls. The cVisualSettings constructor settles the INI file, section and
 * fallback section once, and later lookups only read them. cVisualTimer::Read makes the timer that
 * its other members look up by name. The coordinate helpers hold results in range instead of
 * letting them wrap, and the handler calls keep their own handle because a script may destroy the
 * visual that started it.
 */
#include "game/framework/ui/visual_settings.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/state_record.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"

namespace {

int32_t Clamp(int64_t v) { return static_cast<int32_t>(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }

}  // namespace

cVisualSettings::cVisualSettings(TWindowStyle* style) : style_(style) {
  const TString file = Style("ini_file");
  tag_ = Style("ini_tag");
  // Leaves ini_ null and fallback_ empty, the state in which INI lookups give the default.
  if (file.IsEmpty() || tag_.IsEmpty()) return;
  // Only the address is kept, so the INI resource must stay in place as long as this object is
  // used.
  ini_ = &cResourceManager::GetInstance()->GetIniFile(file);
  // Names the second section to search. If section "big" has default=base, a key missing from
  // "big" is looked up in "base".
  fallback_ = ini_->GetValue(tag_, TString("default"), TString(), TString());
}

TString cVisualSettings::Style(const char* key) const {
  return style_ ? style_->GetString(key, TString()) : TString();
}

TString cVisualSettings::Ini(const char* key, const TString& defaultValue) const {
  return GetIniValue(ini_, tag_, TString(key), fallback_, defaultValue);
}

TString cVisualSettings::Get(const char* key, const TString& defaultValue) const {
  TString value = Style(key);
  // Empty style text counts as absent, so a style cannot blank out a value that the INI file sets.
  return value.IsEmpty() ? Ini(key, defaultValue) : value;
}

TString cVisualSettings::Position(const TString& defaultValue) const {
  // One coordinate is enough to choose the style: with only x = 10 the result is "10,", and the
  // missing half stays empty.
  if (style_ && (style_->Has("x") || style_->Has("y"))) return Style("x") + TString(",") + Style("y");
  return Ini("position", defaultValue);
}

void cVisualTimer::Read(TWindowStyle* style) {
  if (style) {
    if (std::unique_ptr<TLuaTable> t = style->GetTable("timer_settings")) {
      name = t->GetString("name", TString("control"));
      category = t->GetString("category", TString("control"));
    }
  }
  // Runs with or without a style table, since Get only looks the timer up. Without a table the
  // names keep their present values, "control" at first.
  cTimerManager::GetInstance()->AddTimer(name, category);
}

cTimer* cVisualTimer::Get() const {
  cTimerManager* manager = cTimerManager::FindInstance();
  return manager ? manager->GetTimer(name, category) : nullptr;
}

float cVisualTimer::Delta() const {
  const cTimer* timer = Get();
  return timer ? timer->GetDelta() : 0.0f;
}

TClock* cVisualTimer::Clock() const {
  cTimer* timer = Get();
  return timer ? timer->GetClock() : nullptr;
}

TPoint TruncatePoint(const TVec2& v) { return TPoint(SaturateToInt(v.x), SaturateToInt(v.y)); }

TPoint AddPoints(const TPoint& a, const TPoint& b) {
  // Widened to 64 bits before adding, so the sum cannot overflow: 2147483647 + 1 is held at
  // 2147483647.
  return TPoint(Clamp(int64_t{a.x} + b.x), Clamp(int64_t{a.y} + b.y));
}

TPoint SubtractPoints(const TPoint& a, const TPoint& b) {
  return TPoint(Clamp(int64_t{a.x} - b.x), Clamp(int64_t{a.y} - b.y));
}

TPoint ParentScreenOrigin(const TWindow* window) { return ParentToScreen(window, TPoint(0, 0)); }

// With the parent's corner at (100, 50), the point (5, 5) becomes (105, 55). ScreenToParent takes
// the same corner off again, so the two undo each other unless a result was clamped.
TPoint ParentToScreen(const TWindow* window, TPoint p) {
  const TWindow* parent = window ? window->GetParent() : nullptr;
  if (!parent) return p;
  const TRect r = parent->GetScreenRect();
  return AddPoints(p, TPoint(r.left, r.top));
}

TPoint ScreenToParent(const TWindow* window, TPoint p) {
  const TWindow* parent = window ? window->GetParent() : nullptr;
  if (!parent) return p;
  const TRect r = parent->GetScreenRect();
  return SubtractPoints(p, TPoint(r.left, r.top));
}

// The limit is 268435456, so 300000000 becomes 268435456. Seven such values add up to 1879048192,
// still within a 32-bit int.
int ClampWindowCoordinate(int64_t v) {
  return static_cast<int>(std::clamp<int64_t>(v, -kWindowLimit, kWindowLimit));
}

void MoveVisualWindow(TWindow* window, const TPoint& p) {
  window->SetPosition(ClampWindowCoordinate(p.x), ClampWindowCoordinate(p.y));
}

void SizeVisualWindow(TWindow* window, int width, int height) {
  window->SetSize(ClampWindowCoordinate(width), ClampWindowCoordinate(height));
}

void CallContextChangeHandler(const std::shared_ptr<const TLuaFunction>& handler, const TString& name,
                              int oldValue, int newValue) {
  // A local handle: the function may destroy the window that holds it.
  const std::shared_ptr<const TLuaFunction> function = handler;
  lua_State* L = function ? function->GetState() : nullptr;
  // Five slots are used below: the error handler, the function and three arguments.
  if (!L || !lua_checkstack(L, 6)) return;
  TLuaStackGuard guard(L);
  PushLuaErrorHandler(L);
  // An absolute index, so it stays right while the function and arguments are pushed above it.
  const int errorHandler = lua_gettop(L);
  function->Push();
  if (!lua_isfunction(L, -1)) return;
  PushLuaString(L, name);
  lua_pushnumber(L, oldValue);
  lua_pushnumber(L, newValue);
  // Declared before the run scope, which gets only the raw pointer: locals are destroyed in
  // reverse order, so the record outlives the scope.
  const std::shared_ptr<TLuaStateRecord> record = GetLuaStateRecord(L);
  TLuaRunScope run(record.get());
  lua_pcall(L, 3, 0, errorHandler);
}

// The handle is taken by value on purpose: the caller's copy may go with the visual.
bool CallVisualHandler(
    std::shared_ptr<const TLuaFunction> function,  // NOLINT(performance-unnecessary-value-param)
    const std::shared_ptr<const bool>& alive) {
  if (function) function->Call();
  // Read after the handler, when the visual may be gone. The caller must therefore pass a pointer
  // it holds itself, not a member of the visual.
  return *alive;
}

void RunVisualStatement(const TString& statement) {
  // Tested before the script lookup, so a visual without a statement does not log a line when
  // there is no script.
  if (statement.IsEmpty()) return;
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  if (!script) {
    LogPrintf("Curve-end statement not run (no window script): %s", statement);
    return;
  }
  script->DoLuaString(statement);
}
