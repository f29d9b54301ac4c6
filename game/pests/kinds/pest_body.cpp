/*
 * Builds and drives the set of sprites that make up one pest. Two lists carry the work: held_
 * records what was put into the world's "objects" holder and is what the destructor takes out,
 * while layered_ records what Place puts on a layer each time the pest is placed. The owner calls
 * SetAnimation on a change of state or direction, Place on movement and ShowFrame to keep
 * highlight and bar in step. Without a world or holder the sprites still exist and can be changed,
 * but are not added or layered.
 */
#include "game/pests/kinds/pest_body.h"

#include <algorithm>

#include "engine/render/texture.h"
#include "game/framework/data/game_math.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/garden/world/world.h"

namespace {

// The holder is looked up on each call and not kept, so callers must handle null when there is no
// world.
std::shared_ptr<cSpriteHolder> PestObjects() {
  // Asked every frame a pest moves: the name is made once.
  static const TString kObjects("objects");
  cWorld* world = cWorld::GetInstance();
  return world ? world->GetHolder(kObjects) : nullptr;
}

}  // namespace

cPestBody::cPestBody(int garden, const TString& firstAnimation, const TString& appearEffect,
                     const Depths& depths) {
  hitEffect_ = TFxSprite::Create(1600, TString("fx/hit_beetle.lua"), TString());
  hitEffect_->Deactivate();

  body_ = cAnimatedSpriteExt::Create(2);
  body_->SetKeepsScripts(true);
  body_->SetAnimatedTexture(firstAnimation);
  highlight_ = cAnimatedSpriteExt::Create(1);
  highlight_->SetAnimatedTexture(firstAnimation);
  highlight_->SetBlendMode(2);
  highlight_->SetAlpha(0.75f);
  highlight_->SetVisible(false);
  // The highlight and, below, the health bar are children of other sprites, so neither is listed
  // in held_ or layered_.
  body_->AddChild(highlight_);

  ice_ = cAnimatedSpriteExt::Create(1);
  ice_->SetKeepsScripts(true);
  ice_->SetAnimatedTexture(TString::Format("game/garden_%d/beetle/ice", garden));
  ice_->SetVisible(false);
  shadow_ = cSpriteExt::CreateTextured(1, TString::Format("game/garden_%d/beetle/shadow", garden));
  appearEffect_ = TFxSprite::Create(1600, appearEffect, TString());
  appearEffect_->Deactivate();

  healthBarBack_ = cSpriteExt::CreateTextured(3, TString("game/common/progress/heart_back"));
  healthBarBack_->SetPositionInt(-55, -35);
  healthBarBack_->SetOffset(TVec2(0.0f, 16.0f));
  healthBar_ = cSpriteExt::CreateTextured(1, TString("game/common/progress/heart_bar"));
  healthBar_->SetOffset(TVec2(0.0f, 0.0f));
  healthBar_->SetPositionInt(5, -16);
  healthBarBack_->AddChild(healthBar_);
  if (const std::shared_ptr<TTexture>& bar = healthBar_->GetTexture())
    healthBarRect_ = TRect(0, 0, bar->GetWidth(), bar->GetHeight());

  held_ = {shadow_, body_, healthBarBack_, ice_, hitEffect_, appearEffect_};
  if (std::shared_ptr<cSpriteHolder> objects = PestObjects())
    for (const std::shared_ptr<TSprite>& sprite : held_) objects->AddSprite(sprite);
  // A copy for BodyLayer, which must give the same layer as the body's entry in layered_; change
  // both together.
  bodyDepth_ = depths.body;
  // The appear effect is held but not layered here; a kind that wants it layered calls LayerPart
  // for it.
  layered_ = {{shadow_, depths.shadow},
              {body_, depths.body},
              {healthBarBack_, depths.healthBar},
              {ice_, depths.ice},
              {hitEffect_, depths.hitEffect}};

  // If there is no such timer, the body keeps the clock it was created with.
  if (cTimerManager* timers = cTimerManager::FindInstance())
    if (cTimer* timer = timers->GetTimer(TString("game"), TString("game")))
      body_->SetClock(timer->GetClock());
  body_->SetAlpha(0.0f);
  healthBarBack_->SetVisible(false);
}

// Goes by held_, so sprites from AddPart leave too, while one given only to LayerPart must be
// removed by whoever added it.
cPestBody::~cPestBody() {
  if (!cWorld::GetInstance()) return;
  if (std::shared_ptr<cSpriteHolder> objects = PestObjects())
    for (const std::shared_ptr<TSprite>& sprite : held_) objects->RemoveSprite(sprite);
}

void cPestBody::AddPart(const std::shared_ptr<TSprite>& sprite, Depth depth,
                        const std::shared_ptr<TSprite>& before) {
  held_.push_back(sprite);
  if (std::shared_ptr<cSpriteHolder> objects = PestObjects()) objects->AddSprite(sprite);
  LayerPart(sprite, depth, before);
}

void cPestBody::LayerPart(const std::shared_ptr<TSprite>& sprite, Depth depth,
                          const std::shared_ptr<TSprite>& before) {
  // Without before, or when before is not in the list, the search ends at the end and the part is
  // appended. With the body as before, shadow, body becomes shadow, new part, body.
  auto at = std::find_if(layered_.begin(), layered_.end(),
                         [&](const Layered& part) { return before && part.sprite == before; });
  layered_.insert(at, Layered{sprite, depth});
}

void cPestBody::PrepareAnimations(std::span<const TString> names) {
  body_->PrepareAnimations(names);
  ice_->PrepareScript();
}

// The highlight gets the animation but is not played; ShowFrame copies the body's frame to it.
void cPestBody::SetAnimation(const TString& name, int direction, const char* function) {
  body_->Die();
  body_->SetAnimatedTexture(name);
  highlight_->SetAnimatedTexture(name);
  if (direction >= 5 && direction <= 7)
    body_->SetHFlip();
  else
    body_->ClearHFlip();
  animation_ = name;
  animationFunction_ = TString(function);
  body_->Play(animationFunction_);
}

void cPestBody::SetAnimation(const std::array<TString, 8>& table, int direction, const char* function) {
  // The range is checked before the cast, as -1 would turn into a huge index. Direction 9 takes
  // entry 4 and is passed on as 9, which is not mirrored.
  SetAnimation(table[static_cast<std::size_t>(direction >= 0 && direction < 8 ? direction : 4)], direction,
               function);
}

// Layers are set anew on each call because those that are not fixed depend on p.y. The appear
// effect and parts from AddPart get at most a layer here; their owner has to position them.
void cPestBody::Place(const TPoint& p, const TPoint& bodyAt, TPoint shadowOffset, TVec2 barOffset) {
  if (std::shared_ptr<cSpriteHolder> objects = PestObjects())
    for (const Layered& part : layered_)
      objects->SetSpriteLayer(part.sprite,
                              part.depth.fixed ? part.depth.value : LayerBelow(p.y, part.depth.value));
  body_->SetPositionPoint(bodyAt);
  shadow_->SetPositionPoint(TPoint(p.x + shadowOffset.x, p.y + shadowOffset.y));
  ice_->SetPositionPoint(p);
  healthBarBack_->SetPositionVec(PointToVec2(p) + barOffset);
  hitEffect_->locus.value = PointToVec2(p);
  hitEffect_->locusPinned = true;
}

int cPestBody::BodyLayer(const TPoint& p) const {
  return bodyDepth_.fixed ? bodyDepth_.value : LayerBelow(p.y, bodyDepth_.value);
}

TPoint cPestBody::ShadowOffset(const std::array<TPoint, 8>& offsets, int direction) {
  // The offsets are added to the ground point in Place, so (0, 0) puts the shadow right on it.
  return direction >= 0 && direction < 8 ? offsets[static_cast<std::size_t>(direction)] : TPoint(0, 0);
}

void cPestBody::ShowFrame(float healthBarAlpha) {
  highlight_->SetCurrentFrame(body_->GetCurrentFrame());
  healthBar_->SetAlpha(healthBarAlpha);
  healthBarBack_->SetAlpha(healthBarAlpha);
}

// Nothing in this class resumes the paused body, Thawed included; the caller must set it going
// again after the thaw.
void cPestBody::Freeze(const char* iceFunction) {
  ice_->SetVisible(true);
  ice_->Play(TString(iceFunction));
  body_->Pause(true, -1);
}

// Meant to be polled while frozen. It tests only whether the ice is playing, so it is also true if
// Freeze was never called.
bool cPestBody::Thawed() {
  if (ice_->IsPlaying(-1)) return false;
  ice_->SetVisible(false);
  return true;
}

// Highlight and health bar are not named because they hang on the body and the bar's background.
// The hit and appear effects are left as they are.
void cPestBody::Hide() {
  shadow_->SetVisible(false);
  ice_->SetVisible(false);
  body_->SetVisible(false);
  healthBarBack_->SetVisible(false);
  body_->Pause(true, -1);
}
