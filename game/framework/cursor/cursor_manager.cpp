#include "game/framework/cursor/cursor_manager.h"

#include <cstdlib>
#include <numbers>

#include "engine/core/drawspec.h"
#include "engine/core/log.h"
#include "engine/core/task.h"
#include "engine/files/xml.h"
#include "engine/platform/platform.h"
#include "engine/platform/platform_event.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/script/binding.h"
#include "engine/script/message.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/data/parsers.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/objects/game_object.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/window_hand.h"

namespace {

cCursorManager* gInstance = nullptr;

void DestroyAtExit() { cCursorManager::Destroy(); }

// The image's one choice on the platform's tasks: before every frame drawn
// and every kDecideMs between. The list owns the task; it serves the
// manager of the moment and leaves the list at its first run without one.
class ImageChoice;
ImageChoice* gChoice = nullptr;

class ImageChoice : public TAnimTask {
 public:
  ImageChoice() {
    SetRunEveryFrame(true);
    Schedule(cCursorManager::kDecideMs, true, true, false);
  }
  ~ImageChoice() override {
    if (gChoice == this) gChoice = nullptr;
  }
  bool Step() override {
    if (!gInstance) {
      gChoice = nullptr;
      return false;
    }
    gInstance->DecideImage();
    return true;
  }
};

// The cursor images by number: the normal look, the pressed look and the
// hot spot. The default arrow has no pressed look of its own.
struct CursorImage {
  int number;
  const char* normal;
  const char* pressed;
  TVec2 hotSpot;
};
constexpr CursorImage kCursorImages[] = {
    {cCursorManager::kDefaultImage, "cursor/cursor", "cursor/cursor", TVec2(8.0f, 7.0f)},
    {cCursorManager::kHoverImage, "cursor/cursor_on", "cursor/cursor_down", TVec2(8.0f, 7.0f)},
};

lua_State* WindowScriptState() {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  return script ? script->GetState() : nullptr;
}

}  // namespace

bool ReadActionCursors(const TXmlNode& document, cActionCursorMap* out, const TString& source) {
  out->clear();
  TXmlNode* root = document.FindChild("cursor");
  if (!root) {
    LogPrintf("cCursorManager: \"%s\" has no \"cursor\" element; no action cursors", source);
    return false;
  }
  TString name;
  TXmlNode* entry = nullptr;
  root->ResetChildIterator();
  while (root->NextChild(name, entry)) {
    const TString texture = entry->GetAttribute("tex");
    if (texture.IsEmpty()) {
      LogPrintf("cCursorManager: the action cursor \"%s\" of \"%s\" names no texture; skipped", name, source);
      continue;
    }
    (*out)[name] = cActionCursor{texture, ParseVec2(entry->GetAttribute("off"))};
  }
  return true;
}

// ---- lifetime ----------------------------------------------------------------------

cCursorManager* cCursorManager::Create() {
  if (gInstance) return gInstance;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(&DestroyAtExit);
  }
  gInstance = new cCursorManager();
  if (!gChoice) {
    if (TPlatform* platform = TPlatform::GetInstance()) {
      gChoice = new ImageChoice();
      platform->AddTask(gChoice);
    }
  }
  return gInstance;
}

cCursorManager* cCursorManager::GetInstance() { return gInstance ? gInstance : Create(); }

cCursorManager* cCursorManager::FindInstance() { return gInstance; }

void cCursorManager::Destroy() {
  cCursorManager* manager = gInstance;
  gInstance = nullptr;
  delete manager;
}

cCursorManager::cCursorManager() {
  // The instance is known before anything below can ask for it.
  gInstance = this;
  if (lua_State* L = WindowScriptState()) {
    bindings_ = std::make_unique<TLuaBindingScope>(L);
    bindings_->Bind("SetCursorAllowed", this, &cCursorManager::SetCursorAllowed);
    bindings_->Bind("CR_SwitchToDefault", this, &cCursorManager::CR_SwitchToDefault);
    bindings_->Bind("CR_ShowEffect", this, &cCursorManager::CR_ShowEffect);
    bindings_->Bind("CR_HideEffect", this, &cCursorManager::CR_HideEffect);
  }

  cursor_ = cSpriteExt::Create(kCursorLayer);
  action_ = cSpriteExt::Create(kActionLayer);
  action_->SetPositionInt(0, 0);
  aura_ = cSpriteExt::Create(kAuraLayer);
  aura_->SetBlendMode(kBlendAdditiveAlpha);
  // Nothing to turn until a might power starts.
  aura_->SetVisible(false);
  trail_ = TFxSprite::Create(kTrailLayer, TString(kTrailScript), TString(kTrailPool));
  trail_->Deactivate();
  cursor_->AddChild(action_);
  // No tool is held at first.
  action_->SetVisible(false);

  LoadCursorImages();

  // The system pointer goes: an empty normal image, hidden.
  if (TPlatform* platform = TPlatform::GetInstance()) {
    platform->SetMouseCursor(nullptr, 0, 0, false);
    platform->SetCursorVisible(false);
  }
  if (!cursor_->IsVisible()) cursor_->SetVisible(true);
  UpdateTrail();

  LoadActionCursors();
  SelectCursor(kDefaultImage);
}

cCursorManager::~cCursorManager() {
  bindings_.reset();
  if (gInstance == this) gInstance = nullptr;
}

void cCursorManager::LoadCursorImages() {
  for (const CursorImage& image : kCursorImages) {
    images_[image.number] = LoadTexture(TString(image.normal));
    pressedImages_[image.number] = LoadTexture(TString(image.pressed));
    hotSpots_[image.number] = image.hotSpot;
  }
}

std::shared_ptr<TTexture> cCursorManager::LoadTexture(const TString& name) {
  std::shared_ptr<TTexture> texture = cResourceManager::GetInstance()->GetTexture(name);
  if (!texture) WarnMissing(name);
  return texture;
}

void cCursorManager::LoadActionCursors() {
  TXmlNode document;
  document.ParseFile(TString(kConfigFile));
  ReadActionCursors(document, &actionCursors_, TString(kConfigFile));
}

std::shared_ptr<TTexture> cCursorManager::GetImage(int image, bool pressed) const {
  if (image < 0 || image >= kImageSlots) return nullptr;
  return pressed ? pressedImages_[image] : images_[image];
}

// ---- images ------------------------------------------------------------------------

void cCursorManager::SelectCursor(int image) {
  wanted_ = image;
  if (buttonHeld_) return;
  current_ = image;
  if (image < 0 || image >= kImageSlots) {
    cursor_->SetTexture(nullptr);
    return;
  }
  cursor_->SetTexture(images_[image]);
  cursor_->SetOffset(hotSpots_[image]);
}

void cCursorManager::DecideImage() {
  // Asked first in every case: a hover the screen on top no longer allows
  // is let go even while a window button has the pointer.
  IGameObjectManager* objects = GetGameObjectManager();
  const cGameObject* pointed = objects ? objects->SettlePointedObject() : nullptr;
  const bool hand = WindowButtonHasTheHand() || (pointed && pointed->ShowsHand());
  const int image = hand ? kHoverImage : kDefaultImage;
  if (image != wanted_ || (!buttonHeld_ && image != current_)) SelectCursor(image);
}

void cCursorManager::SetActionCursor(const TString& name) {
  if (name.IsEmpty()) {
    action_->SetVisible(false);
    return;
  }
  auto it = actionCursors_.find(name);
  if (it == actionCursors_.end()) return;
  action_->SetTextureByName(it->second.texture);
  if (!action_->GetTexture()) WarnMissing(it->second.texture);
  action_->SetOffset(it->second.offset);
  action_->SetVisible(true);
}

void cCursorManager::WarnMissing(const TString& texture) {
  if (warned_.insert(texture).second)
    LogPrintf("cCursorManager: no picture \"%s\"; that cursor stays empty", texture);
}

// ---- events ------------------------------------------------------------------------

void cCursorManager::HandleEvent(const TPlatformEvent& event) {
  switch (event.type) {
    case kEventMouseDown: OnButtonDown(); break;
    case kEventMouseUp: OnButtonUp(); break;
    case kEventMouseMove: OnMouseMove(event.x, event.y); break;
    case kEventMouseLeave: OnMouseLeave(); break;
    default: break;
  }
}

void cCursorManager::OnButtonDown() {
  buttonHeld_ = true;
  // Only the look changes: the hot spot stays the current image's.
  cursor_->SetTexture(GetImage(current_, true));
}

void cCursorManager::OnButtonUp() {
  buttonHeld_ = false;
  SelectCursor(wanted_);
}

void cCursorManager::OnMouseMove(int x, int y) {
  x_ = x;
  y_ = y;
  SetVisible(allowed_);
  cursor_->SetPositionPoint(TPoint(x, y));
  aura_->SetPositionInt(x + kAuraDx, y + kAuraDy);
  trail_->locus.value = TVec2(static_cast<float>(x), static_cast<float>(y));
  trail_->locusPinned = true;
  if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
}

void cCursorManager::OnMouseLeave() {
  if (cursor_->IsVisible()) cursor_->SetVisible(false);
  UpdateTrail();
  if (TWindowManager* windows = TWindowManager::GetInstance())
    windows->PostMessage(new TMessage(kMsgPointerLeftWindow, TString(), nullptr));
}

// ---- visibility and the trail ------------------------------------------------------

void cCursorManager::SetVisible(bool visible) {
  if (cursor_->IsVisible() != visible) cursor_->SetVisible(visible);
  UpdateTrail();
}

void cCursorManager::CR_ShowEffect() {
  ++trailRequests_;
  UpdateTrail();
}

void cCursorManager::CR_HideEffect() {
  --trailRequests_;
  UpdateTrail();
}

void cCursorManager::UpdateTrail() {
  if (cursor_->IsVisible() && trailRequests_ > 0) {
    if (trail_->fxState == TFxSprite::kDeactivated) trail_->Activate();
  } else if (trail_->fxState != TFxSprite::kDeactivated) {
    trail_->Deactivate();
  }
}

// ---- the might aura ----------------------------------------------------------------

void cCursorManager::StartMight(const TString& textureName, float seconds) {
  aura_->SetRotation(0.0f);
  aura_->SetTexture(nullptr);
  aura_->SetTextureByName(textureName);
  if (!aura_->GetTexture()) WarnMissing(textureName);
  mightLeft_ = seconds;
  aura_->SetVisible(true);
}

void cCursorManager::Update(float dt) {
  if (mightLeft_ > 0.0f) {
    constexpr float kRadiansPerSecond = kAuraDegreesPerSecond * std::numbers::pi_v<float> / 180.0f;
    aura_->SetRotation(aura_->GetRotation() + kRadiansPerSecond * dt);
    mightLeft_ -= dt;
    if (mightLeft_ <= 0.0f) aura_->SetVisible(false);
  }
  UpdateTrail();
}

// ---- drawing -----------------------------------------------------------------------

void cCursorManager::Draw() {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  if (!renderer) return;
  // Drawn from a window's drawing, which may already be in 2D.
  const bool began = !renderer->IsIn2dState() && renderer->Begin2d();
  if (!began && !renderer->IsIn2dState()) return;
  // Sprites that keep their parent's blend mode blend normally here,
  // whatever the last drawing left behind.
  renderer->SetBlendMode(kBlendNormal);
  const TDrawSpec neutral;
  trail_->Draw(neutral, -1);
  cursor_->Draw(neutral, -1);
  aura_->Draw(neutral, -1);
  if (began) renderer->End2d();
  // The last sparks of a trail no screen asks for any more fade out in
  // frames of their own: a screen that stands still would otherwise keep
  // showing them where the frame before it left them.
  if (trail_->fxState == TFxSprite::kDeactivated && !trail_->IsFinished())
    if (TWindowManager* windows = TWindowManager::GetInstance()) windows->Invalidate();
}
