#include "game/pests/kinds/pest_body.h"

#include "engine/render/texture.h"
#include "game/framework/data/game_math.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/garden/world/world.h"

namespace {

std::shared_ptr<cSpriteHolder> PestObjects() {
  cWorld* world = cWorld::GetInstance();
  return world ? world->GetHolder(TString("objects")) : nullptr;
}

}  // namespace

cPestBody::cPestBody(int garden, const TString& firstAnimation, const TString& appearEffect) {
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

  if (std::shared_ptr<cSpriteHolder> objects = PestObjects()) {
    objects->AddSprite(shadow_);
    objects->AddSprite(body_);
    objects->AddSprite(healthBarBack_);
    objects->AddSprite(ice_);
    objects->AddSprite(hitEffect_);
    objects->AddSprite(appearEffect_);
  }
  if (cTimerManager* timers = cTimerManager::FindInstance())
    if (cTimer* timer = timers->GetTimer(TString("game"), TString("game")))
      body_->SetClock(timer->GetClock());
  body_->SetAlpha(0.0f);
  healthBarBack_->SetVisible(false);
}

cPestBody::~cPestBody() {
  if (!cWorld::GetInstance()) return;
  if (std::shared_ptr<cSpriteHolder> objects = PestObjects()) {
    objects->RemoveSprite(shadow_);
    objects->RemoveSprite(body_);
    objects->RemoveSprite(healthBarBack_);
    objects->RemoveSprite(ice_);
    objects->RemoveSprite(hitEffect_);
    objects->RemoveSprite(appearEffect_);
  }
}

void cPestBody::PrepareAnimations(std::span<const TString> names) {
  body_->PrepareAnimations(names);
  ice_->PrepareScript();
}

void cPestBody::SetAnimation(const TString& name, int direction) {
  body_->Die();
  body_->SetAnimatedTexture(name);
  highlight_->SetAnimatedTexture(name);
  if (direction >= 5 && direction <= 7)
    body_->SetHFlip();
  else
    body_->ClearHFlip();
  body_->Play(TString("DoAnim"));
}

TPoint cPestBody::Place(const TPoint& p, TVec2 bodyOffset, TPoint shadowOffset, TVec2 barOffset,
                        const Depths& depths) {
  if (std::shared_ptr<cSpriteHolder> objects = PestObjects()) {
    objects->SetSpriteLayer(shadow_, LayerBelow(p.y, depths.shadow));
    objects->SetSpriteLayer(body_, LayerBelow(p.y, depths.body));
    objects->SetSpriteLayer(healthBarBack_, LayerBelow(p.y, depths.healthBar));
    objects->SetSpriteLayer(ice_, LayerBelow(p.y, depths.ice));
    objects->SetSpriteLayer(hitEffect_, LayerBelow(p.y, depths.hitEffect));
  }
  const TPoint offset = Vec2ToPoint(bodyOffset);
  const TPoint bodyAt(p.x + offset.x, p.y + offset.y);
  body_->SetPositionPoint(bodyAt);
  shadow_->SetPositionPoint(TPoint(p.x + shadowOffset.x, p.y + shadowOffset.y));
  ice_->SetPositionPoint(p);
  healthBarBack_->SetPositionVec(PointToVec2(p) + barOffset);
  hitEffect_->locus.value = PointToVec2(p);
  hitEffect_->locusPinned = true;
  return bodyAt;
}

void cPestBody::Hide() {
  shadow_->SetVisible(false);
  ice_->SetVisible(false);
  body_->SetVisible(false);
  healthBarBack_->SetVisible(false);
  body_->Pause(true, -1);
}
