/*
 * Shows a pair of eyes whose alpha follows a curve until the curve ends. The constructor builds
 * the eyes, the effect and the health bar, hands them to the world's "objects" holder, places them
 * at a random decoy point and starts the curve. Think then advances the curve each update and
 * moves the state from kAppear to kGone, where EnterState hides the eyes and bar. PlaceSprites and
 * SetHitPoints let an owner move the eyes and feed the bar at any time after construction.
 */
#include "game/pests/kinds/beetle_fake.h"

#include "engine/core/log.h"
#include "engine/render/texture.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/curves/draw_params.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/garden/paths/graph.h"
#include "game/garden/world/world.h"

namespace {

std::shared_ptr<cSpriteHolder> Objects() {
  // Asked every frame a pest moves: the name is made once.
  static const TString kObjects("objects");
  cWorld* world = cWorld::GetInstance();
  return world ? world->GetHolder(kObjects) : nullptr;
}

}  // namespace

// The address of the local static is the id: it is the same on each call and shared with no other
// class. Its value is not used.
cGameClassId cBeetleFake::TypeId() {
  static const char token = 0;
  return &token;
}

cBeetleFake::cBeetleFake(int type, cBugManager* bugManager) : cBeetleBase(type, bugManager) {
  cResourceManager* resources = cResourceManager::GetInstance();
  const TString curves = TString::Format("curves/bug_fake_%d.xml", garden_);
  // Without a resource manager the curve gets an empty function set, so appearCurve_ is never null
  // for StartAppearing and Think.
  appearCurve_ = std::make_unique<cBezierDrawParams>(
      resources ? resources->GetCurveSetHandle(curves) : std::make_shared<const cBezierFunctionSet>(),
      TString("bug"));

  beetleType_ = ManagerValue("beetle_type");
  appearEffect_ =
      TFxSprite::Create(999, TString::Format("fx/world%d/beetle_fake_appear.lua", garden_), TString());
  appearEffect_->Deactivate();

  eyesSprite_ = cAnimatedSpriteExt::Create();
  eyesSprite_->SetKeepsScripts(true);
  eyesSprite_->SetAnimatedTexture(TString::Format("game/garden_%d/beetle/eyes", garden_));
  if (cTimerManager* timers = cTimerManager::FindInstance())
    if (cTimer* timer = timers->GetTimer(TString("game"), TString("game")))
      eyesSprite_->SetClock(timer->GetClock());

  healthBarBackSprite_ = cSpriteExt::CreateTextured(0, TString("game/common/progress/heart_back_eyes"));
  // Holds only until the first PlaceSprites, which sets the position from the ground point and
  // healthBarOffset_.
  healthBarBackSprite_->SetPositionInt(-55, -35);
  healthBarBackSprite_->SetOffset(TVec2(0.0f, 16.0f));
  healthBarSprite_ = cSpriteExt::CreateTextured(1, TString("game/common/progress/heart_bar_eyes"));
  healthBarSprite_->SetOffset(TVec2(0.0f, 0.0f));
  healthBarSprite_->SetPositionInt(4, -16);
  // As a child, the bar goes in and out of the holder with its background, so neither the
  // AddSprite nor the RemoveSprite calls name it.
  healthBarBackSprite_->AddChild(healthBarSprite_);
  if (const std::shared_ptr<TTexture>& bar = healthBarSprite_->GetTexture())
    healthBarRect_ = TRect(0, 0, bar->GetWidth(), bar->GetHeight());

  // Must be read before PlaceSprites runs below, which adds it to the bar's position.
  healthBarOffset_ = ParseVec2(BugsValue("progress_eyes_off"));

  if (std::shared_ptr<cSpriteHolder> objects = Objects()) {
    objects->AddSprite(eyesSprite_);
    objects->AddSprite(appearEffect_);
    objects->AddSprite(healthBarBackSprite_);
  }

  // Any decoy place, taken or not; without places the eyes go at once.
  cGraph* places = GetDecoyGraph();
  const int count = places ? static_cast<int>(places->GetPointCount()) : 0;
  // With 5 places the index is drawn from 0 to 4; with none the range would be empty, hence the
  // check on count.
  if (count > 0)
    PlaceSprites(
        Vec2ToPoint(places->GetPoint(static_cast<std::size_t>(RandRange(0, count - 1)))->GetPosition()));
  StartAppearing();
  // Set directly rather than through SetState, since StartAppearing has just done what EnterState
  // does for kAppear.
  state_ = kAppear;
  ResetHealthBarDelay();
  if (count == 0) {
    static bool logged = false;
    if (!logged) LogPrintf("pests: the garden has no decoy place; the eyes go at once");
    logged = true;
    SetState(kGone);
  }
}

// The holder shares ownership of the sprites, so they must be taken out here or it would keep them
// after the decoy. When the world is already gone there is no holder to clean.
cBeetleFake::~cBeetleFake() {
  if (cWorld::GetInstance())
    if (std::shared_ptr<cSpriteHolder> objects = Objects()) {
      objects->RemoveSprite(eyesSprite_);
      objects->RemoveSprite(appearEffect_);
      objects->RemoveSprite(healthBarBackSprite_);
    }
}

void cBeetleFake::StartAppearing() {
  eyesSprite_->Play(TString("DoAnim"));
  // Keeps the eyes invisible until the first Think takes an alpha from the curve.
  eyesSprite_->SetAlpha(0.0f);
  appearCurve_->Start(false, false);
  appearEffect_->Activate();
}

// Moves everything to one ground point. For p (300, 400) and a bar offset of (10, -60) the bar's
// background lands at (310, 340). The effect and the bar take depth 21, one more than the eyes.
void cBeetleFake::PlaceSprites(const TPoint& p) {
  if (std::shared_ptr<cSpriteHolder> objects = Objects()) {
    objects->SetSpriteLayer(eyesSprite_, LayerBelow(p.y, kEyesDepth));
    objects->SetSpriteLayer(appearEffect_, LayerBelow(p.y, 21));
    objects->SetSpriteLayer(healthBarBackSprite_, LayerBelow(p.y, 21));
  }
  eyesSprite_->SetPositionPoint(p);
  appearEffect_->locus.value = PointToVec2(p);
  appearEffect_->locusPinned = true;
  healthBarBackSprite_->SetPositionVec(PointToVec2(p) + healthBarOffset_);
  // PressRank computes its layer from this position, so it has to follow the eyes or presses would
  // be ranked at the old place.
  SetPosition(p);
}

void cBeetleFake::SetHitPoints(int hitPoints) {
  hitPoints_ = hitPoints;
  UpdateHealthBarWidth();
}

void cBeetleFake::Think(float seconds) {
  if (state_ != kAppear) return;
  appearCurve_->Advance(seconds);
  // Full alpha is the fallback should the curve supply none.
  float alpha = 1.0f;
  appearCurve_->GetAlpha(alpha);
  eyesSprite_->SetAlpha(alpha);
  if (appearCurve_->IsFinished()) SetState(kGone);
}

void cBeetleFake::EnterState(int n) {
  if (n == kAppear) {
    StartAppearing();
  } else if (n == kGone) {
    // The sprites are only hidden here; they stay in the holder until the destructor removes them.
    healthBarBackSprite_->SetVisible(false);
    eyesSprite_->SetVisible(false);
    eyesSprite_->Pause(true, -1);
  }
}
