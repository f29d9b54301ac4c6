/*
 * Runs picture buttons whose look and behaviour come from the style, the INI settings and script
 * handlers. Init loads a texture for each state, places the button and registers it for mouse
 * events, which arrive in OnAction. There state_ changes through Show, which also picks the
 * sprite's texture, and the matching handlers and sounds run. Update calls the creation handlers
 * on its first tick and afterwards plays curves as offsets from the resting position. A handler or
 * statement may delete the button, so a flag from token_ is checked before members are used again.
 */
#include "game/framework/ui/button_visual.h"

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/script/binding.h"
#include "engine/script/lua_wrappers.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "engine/ui/window_style.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/parsers.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/ui/button_ext.h"
#include "game/framework/ui/widgets_ext.h"

namespace {

// The order must match the state constants, because Init stores entry i in textures_[i] and the
// states index that array.
const char* const kTextureKeys[5] = {"tex_normal", "tex_over", "tex_push", "tex_disabled", "tex_locked"};

// An empty name gives null without a lookup; null in a slot is what makes GetShownTexture fall
// back to the normal picture.
std::shared_ptr<TTexture> FetchTexture(const TString& name) {
  if (name.IsEmpty()) return nullptr;
  return cResourceManager::GetInstance()->GetTexture(name);
}

// Shared ownership lets a caller hold a handler for its run, even if the button is deleted
// meanwhile.
std::shared_ptr<const TLuaFunction> Handler(TWindowStyle* style, const char* key) {
  return style ? std::shared_ptr<const TLuaFunction>(style->GetFunction(key)) : nullptr;
}

}  // namespace

TWindow* cButtonVisual::Creator() { return new cButtonVisual(); }

cGameClassId cButtonVisual::TypeId() {
  static const char token = 0;
  return &token;
}

cButtonVisual::cButtonVisual() = default;

// Mouse registration, holder, script globals and context manager can each reach this button or its
// sprite, so they are all undone here. The holder is skipped when it has already been destroyed.
cButtonVisual::~cButtonVisual() {
  Unregister();
  if (auto holder = holder_.lock()) holder->RemoveSprite(sprite_);
  bindings_.reset();
  if (cContextManager* contexts = cContextManager::GetInstance()) {
    for (const TString& name : contextNames_) contexts->RemoveListener(name, this);
  }
}

void cButtonVisual::Init(TWindowStyle* style) {
  TWindow::Init(style);
  const cVisualSettings settings(style);

  for (int i = 0; i < 5; ++i) textures_[i] = FetchTexture(settings.Get(kTextureKeys[i], TString()));
  // Only the normal texture sets the measures; the other states are shown with the same size and
  // anchor.
  if (const auto& normal = textures_[kNormal]) {
    textureWidth_ = normal->GetWidth();
    textureHeight_ = normal->GetHeight();
  }
  const TString w = settings.Style("w"), h = settings.Style("h");
  // The texture size is used only when both are missing. With just one given, the pair is parsed
  // with the other half empty.
  if (w.IsEmpty() && h.IsEmpty()) {
    width_ = textureWidth_;
    height_ = textureHeight_;
  } else {
    const TPoint size = ParsePoint(w + TString(",") + h, TPoint(0, 0));
    width_ = ClampWindowCoordinate(size.x);
    height_ = ClampWindowCoordinate(size.y);
  }

  // For 120 x 41 the halves are 60 and 20, so the default polygon is
  // "-60,-20;60,-20;60,20;-60,20;".
  const int a = width_ / 2, b = height_ / 2;
  const TString rect = TString::Format("%d,%d;%d,%d;%d,%d;%d,%d;", -a, -b, a, -b, a, b, -a, b);
  ParseHitPolygon(settings.Get("rect", rect), polygon_);

  clickSound_ = settings.Get("snd_click", TString());
  overSound_ = settings.Get("snd_over", TString());

  position_ = ParsePoint(settings.Position(TString("500,300")), TPoint(0, 0));
  const TString centre = settings.Get("center", TString());
  // Tells a centre of "0,0" from none at all: without one, Place leaves the sprite's anchor alone
  // and shifts nothing.
  hasCentre_ = !centre.IsEmpty();
  centre_ = ParseVec2(centre);
  holderName_ = settings.Get("holder", TString());
  const int layer = settings.Get("layer_draw", TString("1000")).ToInt();
  SetHitPriority(settings.Get("layer_click", TString("1000")).ToInt());

  timer_.Read(style);

  onEnter_ = Handler(style, "on_enter");
  onExit_ = Handler(style, "on_exit");
  onClick_ = Handler(style, "on_click");
  onCreate_ = Handler(style, "on_create");
  onContextChange_ = Handler(style, "context_change");

  if (std::unique_ptr<TLuaTable> context = style ? style->GetTable("context") : nullptr) {
    cContextManager* contexts = cContextManager::GetInstance();
    std::unique_ptr<TLuaObjectWrapper> key;
    while (std::unique_ptr<TLuaObjectWrapper> value = context->Next(key)) {
      // The name is kept even when there is no context manager yet; the destructor removes the
      // listener by these names.
      contextNames_.push_back(value->ToString());
      if (contexts) contexts->AddListener(contextNames_.back(), this);
    }
  }
  if (std::unique_ptr<TLuaTable> actions = style ? style->GetTable("actions") : nullptr) {
    std::unique_ptr<TLuaObjectWrapper> key;
    while (std::unique_ptr<TLuaObjectWrapper> value = actions->Next(key)) AddActionTag(value->ToString());
  }
  // Each button carries this tag, which OnAction answers by running on_exit without changing the
  // state.
  AddActionTag(TString("NullAction"));

  BindScriptFunctions();

  sprite_ = cSpriteExt::Create(layer);
  sprite_->SetTexture(textures_[kNormal]);
  state_ = kNormal;
  SetHitPolygon(polygon_);

  Place();
  parentOrigin_ = ParentScreenOrigin(this);
  // Last, once polygon, priority and position are set, since mouse events can arrive from here on.
  Register();
}

// Example without a holder: position (500,300), size 100 x 40, texture 64 x 32 and centre (16,16)
// give d = (16,0). The corner moves from (450,280) to (466,280) and the sprite from (50,20) to
// (34,20), so the centre point still lands on (500,300).
void cButtonVisual::Place() {
  std::shared_ptr<cSpriteHolder> holder;
  if (!holderName_.IsEmpty()) {
    IWorldHolders* world = GetWorldHolders();
    holder = world ? world->GetHolder(holderName_) : nullptr;
    if (!holder) {
      LogPrintf("cButtonVisual '%s': %s '%s'; the button draws itself", GetName(),
                world ? "the world has no holder" : "no world for the holder", holderName_);
      // An empty name makes Update and Draw treat the button as drawn by its window.
      holderName_ = TString();
    }
  }
  if (holder) {
    PlaceInHolder(holder);
    return;
  }
  SizeVisualWindow(this, width_, height_);
  const TVec2 size(static_cast<float>(width_), static_cast<float>(height_));
  corner_ = TVec2(static_cast<float>(position_.x), static_cast<float>(position_.y)) - size * 0.5f;
  spritePosition_ = size * 0.5f;
  if (hasCentre_) {
    const TVec2 d =
        TVec2(static_cast<float>(textureWidth_), static_cast<float>(textureHeight_)) * 0.5f - centre_;
    sprite_->SetOffset(centre_);
    position_ = AddPoints(position_, TruncatePoint(d));
    spritePosition_ = spritePosition_ - d;
    corner_ = corner_ + d;
  }
  // Converted to screen coordinates only after d was added in the parent's; corner_ stays relative
  // to the parent.
  position_ = ParentToScreen(this, position_);
  cGameObject::SetPosition(position_);
  MoveVisualWindow(this, TruncatePoint(corner_));
  sprite_->SetPositionVec(spritePosition_);
}

// The sprite is shifted by half the texture minus the centre, while the game object stays at the
// configured position: (500,300) with texture 64 x 32 and centre (16,16) puts the sprite at
// (516,300).
void cButtonVisual::PlaceInHolder(const std::shared_ptr<cSpriteHolder>& holder) {
  holder->AddSprite(sprite_);
  holder_ = holder;
  spritePosition_ = TVec2(static_cast<float>(position_.x), static_cast<float>(position_.y));
  if (hasCentre_)
    spritePosition_ = spritePosition_ +
                      TVec2(static_cast<float>(textureWidth_), static_cast<float>(textureHeight_)) * 0.5f -
                      centre_;
  sprite_->SetPositionVec(spritePosition_);
  cGameObject::SetPosition(position_);
  SizeVisualWindow(this, width_, height_);
  const TPoint corner = ScreenToParent(this, TruncatePoint(spritePosition_));
  MoveVisualWindow(this, corner);
  // Read back in the parent's coordinates, as Update adds curve offsets to it there.
  corner_ = TVec2(static_cast<float>(GetRect().left), static_cast<float>(GetRect().top));
}

void cButtonVisual::BindScriptFunctions() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) return;
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  const TString& n = GetName();
  bindings_->Bind((n + TString("_IsLocked")).CStr(), this, &cButtonVisual::IsLocked);
  bindings_->Bind((n + TString("_IsClickable")).CStr(), this, &cButtonVisual::IsClickable);
  bindings_->Bind((n + TString("_SetLocked")).CStr(), this, &cButtonVisual::SetLocked);
  bindings_->Bind((n + TString("_SetClickable")).CStr(), this, &cButtonVisual::SetClickable);
  bindings_->Bind((n + TString("_StartCurveInfinite")).CStr(), this, &cButtonVisual::StartCurveInfinite);
  bindings_->Bind((n + TString("_StartCurveCallBack")).CStr(), this, &cButtonVisual::StartCurveCallBack);
}

void cButtonVisual::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  // Applied again after the base's PostCreate, so that Init's placement stands.
  SizeVisualWindow(this, width_, height_);
  MoveVisualWindow(this, TruncatePoint(corner_));
  firstUpdatePending_ = true;
  SetTimer(10, true, true, false);
  // On the named timer's clock, the button's updates stop while that timer is paused.
  if (TWindowAnim* task = GetExistingAnimTask()) {
    if (TClock* clock = timer_.Clock()) task->SetClock(clock);
  }
}

void cButtonVisual::CopyLookToSprite() {
  sprite_->SetAlpha(GetAlpha());
  sprite_->SetRotation(GetRotation());
  sprite_->SetScaleVec(GetScale());
}

bool cButtonVisual::Update() {
  const std::shared_ptr<const bool> alive = token_.Watch();
  if (firstUpdatePending_) {
    // The first tick only runs on_exit and then on_create; curves and the object's position wait
    // for the next one.
    if (!CallVisualHandler(onExit_, alive)) return false;
    // Moved out of the member, so on_create cannot run a second time, and the local keeps the
    // closure alive if the handler deletes the button.
    std::shared_ptr<const TLuaFunction> onCreate = std::move(onCreate_);
    if (!CallVisualHandler(onCreate, alive)) return false;
    firstUpdatePending_ = false;
    return true;
  }
  if (IsCurveRunning()) {
    UpdateCurve(timer_.Delta());
    const TVec2 moved = cDrawParams::GetPosition();
    MoveVisualWindow(this, AddPoints(TruncatePoint(corner_), TruncatePoint(moved)));
    // A sprite in a holder does not move with the window, so it gets the offset itself.
    if (!holderName_.IsEmpty()) sprite_->SetPositionVec(spritePosition_ + moved);
    CopyLookToSprite();
    if (!IsCurveRunning() && !curveStatement_.IsEmpty()) {
      // Taken before it runs: a statement that starts the next curve with
      // its own statement keeps that one.
      const TString statement = curveStatement_;
      curveStatement_ = TString();
      RunVisualStatement(statement);
      if (!*alive) return false;
    }
  }
  const TPoint parentMoved = SubtractPoints(ParentScreenOrigin(this), parentOrigin_);
  // Resting position plus the parent's movement plus the curve's offset: (500,300), (10,0) and
  // (5,-3) give (515,297), so the hit area follows the picture.
  cGameObject::SetPosition(AddPoints(AddPoints(position_, parentMoved), cDrawParams::GetPositionPoint()));
  return true;
}

void cButtonVisual::Draw() {
  if (!holderName_.IsEmpty() || !sprite_) return;
  TRenderer* renderer = TRenderer::GetInstance();
  if (!renderer || !renderer->Begin2d()) return;
  sprite_->Draw(TDrawSpec(), -1);
  renderer->End2d();
}

// May still be null when the normal texture is missing as well.
const std::shared_ptr<TTexture>& cButtonVisual::GetShownTexture(int state) const {
  return textures_[state] ? textures_[state] : textures_[kNormal];
}

void cButtonVisual::Show(int state) {
  state_ = state;
  // The state is recorded even while there is no sprite.
  if (sprite_) sprite_->SetTexture(GetShownTexture(state));
}

void cButtonVisual::PlayIfSet(const TString& sound) {
  if (sound.IsEmpty()) return;
  if (cAudioManager* audio = cAudioManager::GetInstance()) audio->PlaySound(sound);
}

// Refuses only a button whose own modal parent is not the top one. With no modal open, or for a
// button outside any modal, the answer is true.
bool cButtonVisual::InTopModal() const {
  const TWindowManager* windows = TWindowManager::GetInstance();
  const TWindow* top = windows ? windows->GetTopModal() : nullptr;
  const TWindow* own = GetModalParent();
  return !top || !own || own == top;
}

bool cButtonVisual::HitTest(const TPoint& worldPoint) const {
  return InTopModal() && IsShown() && cGameObject::HitTest(worldPoint);
}

void cButtonVisual::OnAction(const TString& actionName, int event) {
  const std::shared_ptr<const bool> alive = token_.Watch();
  // Handled ahead of the lock test, so a locked button runs on_exit for this tag too, while it
  // ignores the other events.
  if (actionName == TString("NullAction")) {
    CallVisualHandler(onExit_, alive);
    return;
  }
  if (state_ == kLocked) return;
  switch (event) {
    case kMouseUp:
      // A click needs the press still in force: press, leave and come back goes kPushed, kNormal,
      // kOver, and the release then runs nothing.
      if (state_ == kPushed) {
        RunOnClick();
        if (!*alive) return;
        PlayIfSet(clickSound_);
      }
      // Tested afresh because on_click may have locked or disabled the button, and showing kNormal
      // would undo that. The mouse may still be over the button, yet it returns to normal, not to
      // kOver.
      if (state_ != kDisabled && state_ != kLocked) Show(kNormal);
      break;
    case kMouseDown:
      if (state_ != kDisabled) Show(kPushed);
      break;
    case kEnter:
      // A disabled button keeps its picture and leaves the hand alone, but on_enter and the sound
      // still run.
      if (state_ != kDisabled) {
        Show(kOver);
        ShowHand(true);
      }
      if (!CallVisualHandler(onEnter_, alive)) return;
      PlayIfSet(overSound_);
      break;
    case kLeave:
      if (state_ != kDisabled) {
        Show(kNormal);
        ShowHand(false);
      }
      // Nothing of the button is used afterwards, so the result needs no check.
      CallVisualHandler(onExit_, alive);
      break;
    default: break;
  }
}

void cButtonVisual::OnContextChanged(const TString& name, int oldValue, int newValue) {
  CallContextChangeHandler(onContextChange_, name, oldValue, newValue);
}

// Locking and disabling share the single state_, so the last call wins: SetLocked(true) followed
// by SetClickable(true) leaves the button normal and unlocked.
void cButtonVisual::SetLocked(bool locked) { Show(locked ? kLocked : kNormal); }

void cButtonVisual::SetClickable(bool clickable) { Show(clickable ? kNormal : kDisabled); }

void cButtonVisual::SetNormalTexture(const TString& name) {
  textures_[kNormal] = cResourceManager::GetInstance()->GetTexture(name);
  // The sprite also needs the new picture when the current state has no texture of its own and is
  // showing the normal one.
  if (sprite_ && (state_ == kNormal || !textures_[state_])) sprite_->SetTexture(textures_[kNormal]);
}

void cButtonVisual::SetOverTexture(const TString& name) {
  // Takes effect the next time Show picks this state; a button already in it keeps the old picture
  // until then. The push texture works the same way.
  textures_[kOver] = cResourceManager::GetInstance()->GetTexture(name);
}

void cButtonVisual::SetPushTexture(const TString& name) {
  textures_[kPushed] = cResourceManager::GetInstance()->GetTexture(name);
}

void cButtonVisual::StartCurveCallBack(const TString& file, const TString& prefix, const TString& statement) {
  // Replaces a statement still waiting for an earlier curve.
  curveStatement_ = statement;
  StartCurve(file, prefix, false, false);
}

void cButtonVisual::StartCurveInfinite(const TString& file, const TString& prefix, float startTime) {
  StartCurve(file, prefix, false, false);
  SetCurveInfinite();
  // Advances the curve at once, so buttons sharing it can start at different points.
  UpdateCurve(startTime);
}

void cButtonVisual::RunOnClick() {
  if (!onClick_) return;
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  // The handler starts only while the window script is suspended; at other times on_click is
  // dropped, though OnAction still plays the click sound.
  if (!script || !script->IsSuspended()) return;
  lua_State* L = script->GetState();
  if (!L || !lua_checkstack(L, 2)) return;
  // Held for the run: the handler may delete this button.
  const std::shared_ptr<const TLuaFunction> function = onClick_;
  // StartClosure takes no argument: the function to run is the one just pushed on the Lua stack.
  function->PushTo(L);
  script->StartClosure();
}
