/*
 * Turns style and INI settings into picture windows, and keeps three positions in step for the
 * still picture: the window's rectangle, the sprite and the game object. Init loads the texture,
 * makes the sprite and works out the resting places; PostCreate applies size and corner again and
 * starts the 10 ms timer. From then on Update adds the curve's offset to the resting values, so
 * movement does not accumulate from tick to tick. A sprite handed to a holder is not drawn by the
 * window, and holderName_ decides which of the two it is. The animated variant has no hit area and
 * no curve handling here; its Update restarts the script function whenever it has ended.
 */
#include "game/framework/ui/bitmap_visual.h"

#include "engine/core/log.h"
#include "engine/render/animated_texture.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/data/parsers.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"

namespace {

constexpr int kAdditiveBlend = 2;
constexpr float kPi = 3.1415927f;

TVec2 Vec(const TPoint& p) { return TVec2(static_cast<float>(p.x), static_cast<float>(p.y)); }

// End2d is called only after a Begin2d that succeeded; a missing sprite or renderer draws nothing.
void DrawSprite(TSprite* sprite) {
  TRenderer* renderer = TRenderer::GetInstance();
  if (!sprite || !renderer || !renderer->Begin2d()) return;
  sprite->Draw(TDrawSpec(), -1);
  renderer->End2d();
}

}  // namespace

// ---- bitmap visual --------------------------------------------------------------------

TWindow* cBitmapVisual::Creator() { return new cBitmapVisual(); }

// The address of the static is the identity; its value is never read.
cGameClassId cBitmapVisual::TypeId() {
  static const char token = 0;
  return &token;
}

cBitmapVisual::cBitmapVisual() = default;

// Unregister mirrors the condition under which Init registered. The holder is kept weakly, so one
// that was destroyed first is skipped; a living one must give the sprite back, as it would
// otherwise go on holding it.
cBitmapVisual::~cBitmapVisual() {
  if (catchesMouse_) Unregister();
  bindings_.reset();
  if (auto holder = holder_.lock()) holder->RemoveSprite(sprite_);
}

// The order matters: the texture size feeds the default size and centre, the sprite must exist
// before Place positions it, and the mouse registration comes last, when polygon, priority and
// position are set.
void cBitmapVisual::Init(TWindowStyle* style) {
  TWindow::Init(style);
  const cVisualSettings settings(style);

  const TString image = settings.Get("image", TString());
  if (!image.IsEmpty()) texture_ = cResourceManager::GetInstance()->GetTexture(image);
  if (texture_) {
    textureWidth_ = texture_->GetWidth();
    textureHeight_ = texture_->GetHeight();
  }
  // With neither "w" nor "h" the joined text is just "," and the texture size is used. If one of
  // them is given, as in "120,", the text goes to the parser as it is and the texture does not
  // fill in the other half.
  TString size = settings.Style("w") + TString(",") + settings.Style("h");
  if (size == TString(",")) size = TString::Format("%d,%d", textureWidth_, textureHeight_);
  const TPoint s = ParsePoint(size, TPoint(0, 0));
  width_ = ClampWindowCoordinate(s.x);
  height_ = ClampWindowCoordinate(s.y);

  // The default hit area is the window's rectangle around (0, 0): a size of 100 x 40 gives
  // "-50,-20;50,-20;50,20;-50,20;".
  const int a = width_ / 2, b = height_ / 2;
  ParseHitPolygon(
      settings.Get("rect", TString::Format("%d,%d;%d,%d;%d,%d;%d,%d;", -a, -b, a, -b, a, b, -a, b)),
      polygon_);

  const TPoint position = ParsePoint(settings.Position(TString("500,300")), TPoint(0, 0));
  // The default centre uses integer halves while Place uses exact ones: a texture 65 wide gets
  // centre 32 against a half of 32.5, which leaves a shift of 0.5.
  centre_ =
      ParseVec2(settings.Get("center", TString::Format("%d,%d", textureWidth_ / 2, textureHeight_ / 2)));
  holderName_ = settings.Get("holder", TString());
  const int layer = settings.Get("layer_draw", TString("1000")).ToInt();
  SetHitPriority(settings.Get("layer_click", TString("1000")).ToInt());

  timer_.Read(style);

  if (std::unique_ptr<TLuaTable> actions = style ? style->GetTable("actions") : nullptr) {
    std::unique_ptr<TLuaObjectWrapper> key;
    while (std::unique_ptr<TLuaObjectWrapper> value = actions->Next(key)) AddActionTag(value->ToString());
  }
  catchesMouse_ = style && style->GetBool("eat_mouse", false);

  BindScriptFunctions();

  sprite_ = cSpriteExt::Create(layer);
  sprite_->SetTexture(texture_);
  sprite_->SetOffset(centre_);

  SetAlpha(style ? static_cast<float>(style->GetNumber("alpha_val", 1.0)) : 1.0f);
  SetUniformScale(settings.Get("scale_val", TString("1")).ToFloat());
  // The setting is in degrees and the draw parameter in radians: 90 becomes about 1.5708.
  SetRotation(settings.Get("rotation_val", TString("0")).ToFloat() * kPi / 180.0f);

  SetHitPolygon(polygon_);
  if (style && style->GetString("blendmode", TString()) == TString("additive"))
    sprite_->SetBlendMode(kAdditiveBlend);

  Place(position);
  // Kept as the reference for Update, which moves the game object by as much as the parent's
  // origin has changed since.
  parentOrigin_ = ParentScreenOrigin(this);

  if (style && style->GetBool("disabled", false)) {
    shown_ = false;
    TWindow::SetVisible(false);
  }
  if (catchesMouse_) Register();
}

// Example without a holder: P (500,300), S 100 x 40, T 64 x 32 and C (0,0) give the corner
// (482,296) and the sprite at (18,4) inside the window. Their sum is (500,300), so the texture
// point C lands on P.
void cBitmapVisual::Place(const TPoint& position) {
  std::shared_ptr<cSpriteHolder> holder;
  if (!holderName_.IsEmpty()) {
    IWorldHolders* world = GetWorldHolders();
    holder = world ? world->GetHolder(holderName_) : nullptr;
    if (!holder) {
      LogPrintf("cBitmapVisual '%s': %s '%s'; the visual draws itself", GetName(),
                world ? "the world has no holder" : "no world for the holder", holderName_);
      // Update and Draw test the name, not the holder pointer, so clearing it is what makes the
      // window draw the sprite itself.
      holderName_ = TString();
    }
  }
  const TVec2 P = Vec(position);
  const TVec2 S(static_cast<float>(width_), static_cast<float>(height_));
  const TVec2 halfT = TVec2(static_cast<float>(textureWidth_), static_cast<float>(textureHeight_)) * 0.5f;
  if (holder) {
    holder->AddSprite(sprite_);
    holder_ = holder;
    spritePosition_ = P + halfT - centre_;
    sprite_->SetPositionVec(spritePosition_);
    MoveVisualWindow(this, ScreenToParent(this, TruncatePoint(spritePosition_)));
    // Read back from the window, so that corner_ is in the parent's coordinates, like the values
    // Update passes to MoveVisualWindow.
    corner_ = Vec(TPoint(GetRect().left, GetRect().top));
    objectPosition_ = position;
    cGameObject::SetPosition(objectPosition_);
    SizeVisualWindow(this, width_, height_);
    return;
  }
  corner_ = P + halfT - centre_ - S * 0.5f;
  MoveVisualWindow(this, TruncatePoint(corner_));
  SizeVisualWindow(this, width_, height_);
  // The game object lives in screen coordinates, unlike the corner, which stays relative to the
  // parent.
  objectPosition_ = ParentToScreen(this, TruncatePoint(P + halfT - centre_));
  cGameObject::SetPosition(objectPosition_);
  spritePosition_ = S * 0.5f - halfT + centre_;
  sprite_->SetPositionVec(spritePosition_);
}

// Without a window manager, script or Lua state the visual works on without its globals. The scope
// object owns the bindings, and the destructor resets it before the members they act on go away.
void cBitmapVisual::BindScriptFunctions() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) return;
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  const TString& n = GetName();
  bindings_->Bind((n + TString("_StartCurveInfinite")).CStr(), this, &cBitmapVisual::StartCurveInfinite);
  bindings_->Bind((n + TString("_StartCurveCallBack")).CStr(), this, &cBitmapVisual::StartCurveCallBack);
  bindings_->Bind((n + TString("_SetTexture")).CStr(), this, &cBitmapVisual::_SetTexture);
  // Bound to the sprite's flag, not to SetVisible: the script hides the picture while the window
  // stays shown and shown_ keeps its value.
  bindings_->Bind((n + TString("_SetVisible")).CStr(), this, &cBitmapVisual::SetSpriteVisible);
  bindings_->Bind((n + TString("_SetPosition")).CStr(), this, &cBitmapVisual::MoveCentreTo);
}

// Size and corner are set again after the base's PostCreate, so the values worked out in Init are
// the ones that stand.
void cBitmapVisual::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  SizeVisualWindow(this, width_, height_);
  MoveVisualWindow(this, TruncatePoint(corner_));
  SetTimer(10, true, true, false);
  // The task is looked up after SetTimer has started it. On the named timer's clock, pausing that
  // timer also stops the updates; without such a clock the task keeps its own.
  if (TWindowAnim* task = GetExistingAnimTask()) {
    if (TClock* clock = timer_.Clock()) task->SetClock(clock);
  }
}

void cBitmapVisual::CopyLookToSprite() {
  sprite_->SetAlpha(GetAlpha());
  sprite_->SetRotation(GetRotation());
  sprite_->SetScaleVec(GetScale());
}

bool cBitmapVisual::Update() {
  CopyLookToSprite();
  const TPoint parentMoved = SubtractPoints(ParentScreenOrigin(this), parentOrigin_);
  cGameObject::SetPosition(
      AddPoints(AddPoints(objectPosition_, parentMoved), cDrawParams::GetPositionPoint()));
  if (IsCurveRunning()) {
    UpdateCurve(timer_.Delta());
    CopyLookToSprite();
    const TVec2 offset = cDrawParams::GetPosition();
    // Corner and offset are truncated separately: a corner of 10.5 with an offset of 0.5 gives 10,
    // not 11.
    MoveVisualWindow(this, AddPoints(TruncatePoint(corner_), TruncatePoint(offset)));
    if (!holderName_.IsEmpty()) sprite_->SetPositionVec(spritePosition_ + offset);
    // This is inside the running-curve branch, so it is reached in the very update that ends the
    // curve, and an infinite curve does not get here while it runs.
    if (!IsCurveRunning() && !curveStatement_.IsEmpty()) {
      // Taken before it runs: a statement that starts the next curve with
      // its own statement keeps that one.
      const std::shared_ptr<const bool> alive = token_.Watch();
      const TString statement = curveStatement_;
      curveStatement_ = TString();
      RunVisualStatement(statement);
      // The statement may have deleted this visual, so no member may be touched once the flag is
      // false.
      if (!*alive) return false;
    }
  }
  return true;
}

void cBitmapVisual::Draw() {
  if (!holderName_.IsEmpty() || !sprite_ || !sprite_->IsVisible()) return;
  TWindow::Draw();
  DrawSprite(sprite_.get());
}

// The curve is advanced by startTime at once, so pictures sharing one curve can run out of step
// with each other.
void cBitmapVisual::StartCurveInfinite(const TString& file, const TString& prefix, float startTime) {
  StartCurve(file, prefix, false, false);
  SetCurveInfinite();
  UpdateCurve(startTime);
}

// A new call replaces a statement still waiting for the previous curve; that one is then not run.
void cBitmapVisual::StartCurveCallBack(const TString& file, const TString& prefix, const TString& statement) {
  curveStatement_ = statement;
  StartCurve(file, prefix, false, false);
}

void cBitmapVisual::_SetTexture(const TString& name) {
  // An empty name takes the picture away without asking the resource manager.
  texture_ = name.IsEmpty() ? nullptr : cResourceManager::GetInstance()->GetTexture(name);
  sprite_->SetTexture(texture_);
  sprite_->ClearOffset();
}

void cBitmapVisual::SetSpriteVisible(bool visible) { sprite_->TSprite::SetVisible(visible); }

// The subtraction is done in 64 bits and then clamped, so coordinates near int's limits cannot
// overflow. The result becomes the new resting corner for curve offsets: x = 500 with a width of
// 100 gives a left edge of 450.
void cBitmapVisual::MoveCentreTo(int x, int y) {
  MoveVisualWindow(this, TPoint(ClampWindowCoordinate(int64_t{x} - GetWidth() / 2),
                                ClampWindowCoordinate(int64_t{y} - GetHeight() / 2)));
  corner_ = Vec(TPoint(GetRect().left, GetRect().top));
}

void cBitmapVisual::SetVisible(bool visible) {
  shown_ = visible;
  TWindow::SetVisible(visible);
}

// ---- animated bitmap visual -------------------------------------------------------------

TWindow* cAnimatedBitmapVisual::Creator() { return new cAnimatedBitmapVisual(); }

cAnimatedBitmapVisual::cAnimatedBitmapVisual() = default;

cAnimatedBitmapVisual::~cAnimatedBitmapVisual() = default;

void cAnimatedBitmapVisual::Init(TWindowStyle* style) {
  TWindow::Init(style);
  const TString image = style ? style->GetString("image", TString()) : TString();
  if (!image.IsEmpty()) texture_ = cResourceManager::GetInstance()->GetAnimatedTexture(image);
  // Position of the sprite inside the window, separate from "x" and "y", which PostCreate uses for
  // the window.
  const TPoint position =
      ParsePoint(style ? style->GetString("anim_pos", TString()) : TString(), TPoint(0, 0));
  timer_.Read(style);
  sprite_ = cAnimatedSpriteExt::Create(1);
  sprite_->SetTexture(texture_);
  sprite_->SetPositionPoint(position);
  if (style && style->GetString("blendmode", TString()) == TString("additive"))
    sprite_->SetBlendMode(kAdditiveBlend);
}

// Here "x" and "y" name the window's centre: x = 400 with w = 101 gives a left edge of 350. The
// size comes from the style alone; the texture is no fallback.
void cAnimatedBitmapVisual::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  auto text = [style](const char* key) { return style ? style->GetString(key, TString()) : TString(); };
  const TPoint size = ParsePoint(text("w") + TString(",") + text("h"), TPoint(0, 0));
  const TPoint centre = ParsePoint(text("x") + TString(",") + text("y"), TPoint(0, 0));
  SizeVisualWindow(this, size.x, size.y);
  MoveVisualWindow(this, TPoint(ClampWindowCoordinate(int64_t{centre.x} - size.x / 2),
                                ClampWindowCoordinate(int64_t{centre.y} - size.y / 2)));
  function_ = text("anim_func");
  SetTimer(10, true, true, false);
  if (TWindowAnim* task = GetExistingAnimTask()) {
    if (TClock* clock = timer_.Clock()) task->SetClock(clock);
  }
}

bool cAnimatedBitmapVisual::Update() {
  if (!sprite_->IsPlaying(-1)) {
    // Whether the sprite's script lacks the function (known only once a
    // play has set the script up).
    auto missing = [this] {
      // An empty name or a script state that does not exist yet counts as not missing, so the
      // first play goes ahead and sets the state up. The guard puts the Lua stack back after the
      // lookup.
      lua_State* L = function_.IsEmpty() ? nullptr : sprite_->GetScriptState();
      if (!L || !lua_checkstack(L, 2)) return false;
      TLuaStackGuard guard(L);
      PushLuaString(L, function_);
      lua_gettable(L, LUA_GLOBALSINDEX);
      return !lua_isfunction(L, -1);
    };
    // A missing function is tried again on every firing, but reported only
    // once until a play finds it.
    if (!(missingLogged_ && missing())) {
      sprite_->Play(function_);
      // Handed over after each Play, so a restarted run follows the visual's timer too.
      sprite_->SetClock(timer_.Clock());
      if (missing()) {
        if (!missingLogged_)
          LogPrintf("cAnimatedBitmapVisual '%s': no animation function '%s'; retrying quietly", GetName(),
                    function_);
        missingLogged_ = true;
      } else {
        missingLogged_ = false;
      }
    }
  }
  // Frames change without the window moving, so a redraw is requested on each tick.
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
  return true;
}

void cAnimatedBitmapVisual::Draw() {
  TWindow::Draw();
  DrawSprite(sprite_.get());
}
