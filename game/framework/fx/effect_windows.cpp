/*
 * Builds windows that show an effect sprite, a bar that fills from the bottom, or a scrolling
 * texture. Each PostCreate runs the base class first, then reads the style and makes the sprites,
 * and Draw shows what was made, doing nothing without an existing renderer. The effect and the
 * scroller look up a named timer and hand its clock to the task that animates them. The bar
 * changes through _Fill instead, which scripts reach through a global bound in the window
 * manager's Lua state.
 */
#include "game/framework/fx/effect_windows.h"

#include <cmath>
#include <cstdio>

#include "engine/core/drawspec.h"
#include "engine/core/log.h"
#include "engine/core/random.h"
#include "engine/core/saturate.h"
#include "engine/render/renderer.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/data/parsers.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/timers/timer.h"

namespace {

// The named timer's clock, or null when there is no timer manager or no
// such timer. Never makes a manager.
TClock* FindTimerClock(const TString& name, const TString& category) {
  cTimerManager* timers = cTimerManager::FindInstance();
  cTimer* timer = timers ? timers->GetTimer(name, category) : nullptr;
  return timer ? timer->GetClock() : nullptr;
}

lua_State* WindowScriptState() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindowScript* script = wm ? wm->GetScript() : nullptr;
  return script ? script->GetState() : nullptr;
}

// Draws a sprite at the window's origin, as the window's own drawing.
void DrawSprite(TSprite* sprite) {
  if (sprite) sprite->Draw(TDrawSpec(), -1);
}

}  // namespace

cTimerSettings ReadTimerSettings(TWindowStyle* style) {
  cTimerSettings settings;
  std::unique_ptr<TLuaTable> table = style ? style->GetTable("timer_settings") : nullptr;
  if (!table) return settings;
  const TString name = table->GetString("name", TString());
  const TString category = table->GetString("category", TString());
  if (!name.IsEmpty()) settings.name = name;
  if (!category.IsEmpty()) settings.category = category;
  return settings;
}

// ---- cWndFxSprite -----------------------------------------------------------------

cWndFxSprite::cWndFxSprite() = default;

cWndFxSprite::~cWndFxSprite() = default;

void cWndFxSprite::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  if (!style) return;
  fileName_ = style->GetString("file_name", TString());
  const bool startActive = style->GetBool("start_activate", true);
  const cTimerSettings timer = ReadTimerSettings(style);
  timerName_ = timer.name;
  timerCategory_ = timer.category;
  poolName_ = style->GetString("anim_pool", TString());

  // The numbering must have no gaps: the first missing table ends the loop, so of param_1 and
  // param_3 alone only param_1 is read. An incomplete entry or one of unknown type is skipped
  // without ending it.
  for (int n = 1;; ++n) {
    char key[32];
    std::snprintf(key, sizeof key, "param_%d", n);
    std::unique_ptr<TLuaTable> param = style->GetTable(key);
    if (!param) break;
    const TString type = param->GetString("type", TString());
    const TString name = param->GetString("name", TString());
    const TString value = param->GetString("value", TString());
    if (type.IsEmpty() || name.IsEmpty() || value.IsEmpty()) continue;
    std::shared_ptr<TParticleFunction> made;
    if (type == TString("float")) {
      auto p = std::make_shared<TParticleParam1>();
      p->value = value.ToFloat();
      made = p;
    } else if (type == TString("vec2")) {
      made = std::make_shared<TParticleParam2>(ParseVec2(value));
    } else if (type == TString("color")) {
      made = std::make_shared<TParticleParamColor>(ParseColor(value));
    } else {
      LogPrintf("WndFxSprite %s: parameter \"%s\" of unknown type \"%s\" skipped", GetName().CStr(),
                name.CStr(), type.CStr());
      continue;
    }
    // A name given twice keeps the later parameter.
    parameters_[name] = made;
  }

  const TVec2 position = ParseVec2(style->GetString("effect_position", TString()));
  if (!fileName_.IsEmpty()) {
    // The parameters have to be complete by now: Create copies the map and registers its functions
    // before it loads the script.
    sprite_ = TFxSprite::Create(1, fileName_, poolName_, &parameters_);
    TMat3& transform = sprite_->GetDrawSpec().transform;
    // Row 2 of the matrix holds the translation.
    transform.m[2][0] = position.x;
    transform.m[2][1] = position.y;
  }
  // The sprite has not been drawn yet, so this only stores the time as its pre-roll, which runs on
  // the first Draw.
  if (sprite_) sprite_->Advance(SaturateToInt(style->GetNumber("advance", 0.0)));
  // The timer's clock is applied in Start alone, so an effect that begins inactive leaves its pool
  // on the clock it has until then.
  if (startActive)
    Start();
  else if (sprite_)
    sprite_->Deactivate();
}

void cWndFxSprite::Start() {
  if (!sprite_) return;
  sprite_->Activate();
  TFxSpriteAnimTask* pool = sprite_->GetPool();
  TClock* clock = FindTimerClock(timerName_, timerCategory_);
  // Effects share pools by name, so other effects in the same pool move onto this clock too.
  if (pool && clock) pool->SetClock(clock);
}

void cWndFxSprite::Stop() {
  if (sprite_) sprite_->Deactivate();
}

std::shared_ptr<TParticleParam1> cWndFxSprite::GetFloatParam(const TString& name) const {
  auto it = parameters_.find(name);
  // The class check makes the downcast below valid; a "vec2" or "color" parameter gives null here.
  // The object returned is the one the effect was given, not a copy, so writing its value changes
  // what the effect's script system was handed.
  if (it == parameters_.end() || !it->second || !it->second->IsKindOf(&TParticleParam1::ClassId))
    return nullptr;
  return std::static_pointer_cast<TParticleParam1>(it->second);
}

void cWndFxSprite::Draw() {
  if (!TRenderer::GetExistingInstance()) return;
  TBegin2dGuard guard;
  if (!fileName_.IsEmpty()) DrawSprite(sprite_.get());
}

// ---- cWndProgressV ----------------------------------------------------------------

cWndProgressV::cWndProgressV() = default;

cWndProgressV::~cWndProgressV() {
  // Clears "<name>_Fill" while it still holds this window's function; a
  // closure a script kept raises an error from now on.
  bindings_.reset();
}

void cWndProgressV::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  // Bound before the style is checked, so the global exists even for a window without a style or a
  // filling picture; _Fill then returns early.
  if (lua_State* L = WindowScriptState()) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    const TString global = GetName() + TString("_Fill");
    bindings_->Bind(global.CStr(), this, &cWndProgressV::_Fill);
  }
  if (!style) return;
  backName_ = style->GetString("picture_back", TString());
  progressName_ = style->GetString("picture_progress", TString());
  if (!backName_.IsEmpty()) {
    back_ = cSpriteExt::CreateTextured(1, backName_);
    back_->SetPosition(static_cast<float>(GetWidth()) * 0.5f, static_cast<float>(GetHeight()) * 0.5f);
  }
  if (progressName_.IsEmpty()) return;
  progress_ = cSpriteExt::CreateTextured(2, progressName_);
  // progress_y counts only when progress_x is present and not empty.
  if (style->Has("progress_x") && !style->GetString("progress_x", TString()).IsEmpty())
    progress_->SetPositionInt(style->GetInt("progress_x", 0), style->GetInt("progress_y", 0));
  // The full size is taken once here, and _Fill works out each cut from it rather than from the
  // previous cut.
  TRect rect;
  progress_->GetRect(rect, TDrawSpec(), 0);
  // Without a texture the rectangle is inverted: nothing to show.
  width_ = std::max(0, rect.right - rect.left);
  height_ = std::max(0, rect.bottom - rect.top);
  progress_->SetSourceRect(0, 0, width_, height_);
  progress_->SetOffset(TVec2(0.0f, 0.0f));
  // Runs last, because it needs the sprite and the size stored above.
  _Fill(style->GetString("fill_coef", TString()).ToFloat());
}

void cWndProgressV::_Fill(float fraction) {
  if (progressName_.IsEmpty() || !progress_) return;
  // NaN would pass the clamp and make the truncation below undefined.
  float c = std::isnan(fraction) ? 0.0f : fraction;
  c = std::min(1.0f, std::max(0.0f, c));
  const float h = static_cast<float>(height_);
  // For a height of 200 and c = 0.25 this is 150: the source starts at row 150 and the offset
  // becomes -150. Truncation hides fewer rows rather than more: a height of 10 gives 7.5, so 7
  // rows are hidden and 3 shown.
  const int hidden = static_cast<int>(h - c * h);
  progress_->SetSourceRect(0, hidden, width_, height_);
  progress_->SetOffset(TVec2(0.0f, static_cast<float>(-hidden)));
}

void cWndProgressV::Draw() {
  if (!TRenderer::GetExistingInstance()) return;
  TBegin2dGuard guard;
  // The back picture goes first, so that the filling lies over it.
  if (!backName_.IsEmpty()) DrawSprite(back_.get());
  if (!progressName_.IsEmpty()) DrawSprite(progress_.get());
}

// ---- cWndTextureScroller ----------------------------------------------------------

cWndTextureScroller::cWndTextureScroller() = default;

cWndTextureScroller::~cWndTextureScroller() = default;

void cWndTextureScroller::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  if (!style) return;
  const TString textureName = style->GetString("tex_name", TString());
  // Without a texture name no scroller is made: the timer names keep their defaults and Draw
  // returns early.
  if (textureName.IsEmpty()) return;
  const TVec2 speed = ParseVec2(style->GetString("scroll_speed", TString("0,0")));
  const cTimerSettings timer = ReadTimerSettings(style);
  timerName_ = timer.name;
  timerCategory_ = timer.category;

  scroller_ = TTextureScroller::Create(1, textureName);
  scroller_->SetPosition(0.0f, 0.0f);
  scroller_->size = TVec2(static_cast<float>(GetWidth()), static_cast<float>(GetHeight()));
  scroller_->speed = speed;
  // Without such a timer the task keeps the clock it had.
  if (TClock* clock = FindTimerClock(timerName_, timerCategory_)) {
    if (TTextureScrollerAnimTask* task = GetTextureScrollerTask()) task->SetClock(clock);
  }

  // A given offset replaces the advance below; the two are not combined.
  const TString start = style->GetString("start_offset", TString());
  if (!start.IsEmpty()) {
    scroller_->SetOffset(ParseVec2(start));
  } else {
    // Every such window starts at the same phase: a fresh generator each time.
    TMersenneTwister generator;
    const float u = static_cast<float>(generator.Next() * kUnitScale);
    // With u = 0.5 this is 5 seconds of scrolling before the window is first drawn.
    scroller_->Advance(kStartAdvanceSeconds * u);
  }
}

void cWndTextureScroller::Draw() {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  if (!renderer || !scroller_) return;
  // Drawn inside another window's 2D block, it stays in that block.
  const bool entered = !renderer->IsIn2dState() && renderer->Begin2d();
  scroller_->Draw(TDrawSpec(), -1);
  // Ends the block only when this call began it; otherwise the enclosing window would lose its
  // block halfway through its drawing.
  if (entered) renderer->End2d();
}
