#include "game/pests/kinds/spider_beetle.h"

#include "engine/render/texture.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/world/world.h"

namespace {

std::shared_ptr<cSpriteHolder> SpiderObjects() {
  cWorld* world = cWorld::GetInstance();
  return world ? world->GetHolder(TString("objects")) : nullptr;
}

TVec2 Normalised(TVec2 v) {
  v.Normalize();
  return v;
}

float Draw(TVec2 range) { return RandRangeFloat(range.x, range.y); }

// The spider's eight-entry tables all face down (mirrored by direction).
std::array<TString, 8> SpiderTable(const TString& prefix, const char* key) {
  std::array<TString, 8> table;
  table.fill(prefix + TString(key));
  return table;
}

}  // namespace

cGameClassId cSpiderBeetle::TypeId() {
  static const char token = 0;
  return &token;
}

cSpiderBeetle::cSpiderBeetle(int type, cBugManager* bugManager) : cBeetleBase(type, bugManager) {
  Register();

  hitEffect_ = TFxSprite::Create(1600, TString("fx/hit_beetle.lua"), TString());
  hitEffect_->Deactivate();

  speedAfterHit_ = BugsValue("speed_after_hit").ToFloat();
  speedRecovery_ = BugsValue("speed_inc_after_hit").ToFloat();
  magnetSpeed_ = BugsValue("speed_force_to_magnet").ToFloat();
  cursorFreezingTime_ = BugsValue("cursor_freezing_time").ToFloat();
  eatSpeedRange_ = ParseVec2(BugsValue("speed_eat"));
  moveSpeedRange_ = ParseVec2(BugsValue("speed_move"));
  pauseRange_ = ParseVec2(BugsValue("delay_in_point"));
  walkTimeRange_ = ParseVec2(BugsValue("time_to_delay"));
  if (walkTimer_ <= 0.0f) walkTimer_ = Draw(walkTimeRange_);
  static const char* const kShadowKeys[8] = {"shadow_off_u",  "shadow_off_ur", "shadow_off_r",
                                             "shadow_off_dr", "shadow_off_d",  "shadow_off_dl",
                                             "shadow_off_l",  "shadow_off_ul"};
  for (int i = 0; i < 8; ++i) shadowOffsets_[i] = ParsePoint(BugsValue(kShadowKeys[i]), TPoint(0, 0));
  const TString prefix = BugsValue("path_to_graphics");
  walkAnims_ = SpiderTable(prefix, "walk_d");
  toStandAnims_ = SpiderTable(prefix, "to_stand_d");
  standAnims_ = SpiderTable(prefix, "stand_d");
  eatAnim_ = prefix + TString("eat");
  const TString appearFxName = ManagerValue("appear_fx");

  bodySprite_ = cAnimatedSpriteExt::Create(2);
  bodySprite_->SetKeepsScripts(true);
  bodySprite_->SetAnimatedTexture(walkAnims_[4]);
  highlight_ = cAnimatedSpriteExt::Create(1);
  highlight_->SetAnimatedTexture(walkAnims_[4]);
  highlight_->SetBlendMode(2);
  highlight_->SetAlpha(0.75f);
  highlight_->SetVisible(false);
  bodySprite_->AddChild(highlight_);
  highlightSprite_ = highlight_;
  stringSprite_ = cSpriteExt::CreateTextured(1, TString("game/garden_5/beetle/pest02/string"));
  iceSprite_ = cAnimatedSpriteExt::Create(1);
  iceSprite_->SetKeepsScripts(true);
  iceSprite_->SetAnimatedTexture(TString::Format("game/garden_%d/beetle/ice", garden_));
  iceSprite_->SetVisible(false);
  shadowSprite_ = cSpriteExt::CreateTextured(1, TString::Format("game/garden_%d/beetle/shadow", garden_));
  healthBarBackSprite_ = cSpriteExt::CreateTextured(3, TString("game/common/progress/heart_back"));
  healthBarBackSprite_->SetPositionInt(-55, -35);
  healthBarBackSprite_->SetOffset(TVec2(0.0f, 16.0f));
  healthBarSprite_ = cSpriteExt::CreateTextured(1, TString("game/common/progress/heart_bar"));
  healthBarSprite_->SetOffset(TVec2(0.0f, 0.0f));
  healthBarSprite_->SetPositionInt(5, -16);
  healthBarBackSprite_->AddChild(healthBarSprite_);
  if (const std::shared_ptr<TTexture>& bar = healthBarSprite_->GetTexture())
    healthBarRect_ = TRect(0, 0, bar->GetWidth(), bar->GetHeight());
  appearFx_ = TFxSprite::Create(1600, appearFxName, TString());
  appearFx_->Deactivate();

  if (std::shared_ptr<cSpriteHolder> objects = SpiderObjects()) {
    objects->AddSprite(shadowSprite_);
    objects->AddSprite(bodySprite_);
    objects->AddSprite(healthBarBackSprite_);
    objects->AddSprite(iceSprite_);
    objects->AddSprite(hitEffect_);
    objects->AddSprite(stringSprite_);
    objects->AddSprite(appearFx_);
  }
  if (cTimerManager* timers = cTimerManager::FindInstance())
    if (cTimer* timer = timers->GetTimer(TString("game"), TString("game")))
      bodySprite_->SetClock(timer->GetClock());

  RemoveActionTag(TString("GameClick"));
  bodySprite_->SetAlpha(0.0f);
  healthBarBackSprite_->SetVisible(false);

  ChooseTarget(true);
  SetState(kAppear);
}

cSpiderBeetle::~cSpiderBeetle() {
  Unregister();
  if (cWorld::GetInstance())
    if (std::shared_ptr<cSpriteHolder> objects = SpiderObjects()) {
      objects->RemoveSprite(shadowSprite_);
      objects->RemoveSprite(bodySprite_);
      objects->RemoveSprite(healthBarBackSprite_);
      objects->RemoveSprite(iceSprite_);
      objects->RemoveSprite(hitEffect_);
      objects->RemoveSprite(appearFx_);
      objects->RemoveSprite(stringSprite_);
    }
}

void cSpiderBeetle::ChooseTarget(bool fromStart) {
  if (!targetBed_) targetBed_ = PickTargetBed();
  if (!targetBed_) {
    // No bed anywhere: nothing to hang over; it goes at its next update.
    Leave("no bed to hang over");
    path_.clear();
    return;
  }
  const TVec2 bed = PointToVec2(targetBed_->GetPosition());
  TVec2 start = position_;
  if (fromStart) {
    start = TVec2(bed.x, kThreadTop);
    threadAnchor_ = start;
  }
  path_.assign(1, bed);
  position_ = start;
  PlaceSprites(Vec2ToPoint(position_));
  stringSprite_->SetPositionVec(threadAnchor_);
}

void cSpiderBeetle::PlaceSprites(const TPoint& p) {
  if (std::shared_ptr<cSpriteHolder> objects = SpiderObjects()) {
    objects->SetSpriteLayer(shadowSprite_, LayerBelow(p.y, 19));
    objects->SetSpriteLayer(stringSprite_, 1000);
    objects->SetSpriteLayer(bodySprite_, 1001);
    objects->SetSpriteLayer(healthBarBackSprite_, 1003);
    objects->SetSpriteLayer(iceSprite_, 1004);
    objects->SetSpriteLayer(hitEffect_, 1005);
    objects->SetSpriteLayer(appearFx_, 1006);
  }
  bodySprite_->SetPositionPoint(Vec2ToPoint(PointToVec2(p) + appearOffset_));
  if (direction_ >= 0 && direction_ < 8)
    shadowSprite_->SetPositionPoint(
        TPoint(p.x + shadowOffsets_[direction_].x, p.y + shadowOffsets_[direction_].y));
  else
    shadowSprite_->SetPositionPoint(p);
  iceSprite_->SetPositionPoint(p);
  healthBarBackSprite_->SetPositionVec(PointToVec2(p) + healthBarOffset_);
  SetPosition(p);
  hitEffect_->locus.value = PointToVec2(p);
  hitEffect_->locusPinned = true;
}

void cSpiderBeetle::StartAnimation(const TString& name, int flipDirection, const char* function) {
  bodySprite_->Die();
  bodySprite_->SetAnimatedTexture(name);
  highlight_->SetAnimatedTexture(name);
  if (flipDirection >= 5 && flipDirection <= 7)
    bodySprite_->SetHFlip();
  else
    bodySprite_->ClearHFlip();
  animation_ = name;
  animationFunction_ = TString(function);
  bodySprite_->Play(animationFunction_);
}

void cSpiderBeetle::StartAnimation(const std::array<TString, 8>& table, const char* function) {
  StartAnimation(table[direction_ >= 0 && direction_ < 8 ? direction_ : 4], direction_, function);
}

void cSpiderBeetle::EnterState(int n) {
  switch (n) {
    case kAppear:
      waypoint_ = path_.empty() ? position_ : path_.front();
      heading_ = Normalised(waypoint_ - position_);
      direction_ = DirectionIndex(heading_);
      StartAnimation(standAnims_, "DoAnim");
      bodySprite_->SetAlpha(0.0f);
      RemoveActionTag(TString("GameClick"));
      appearFx_->locus.value = position_;
      appearFx_->locusPinned = true;
      appearFx_->Activate();
      break;
    case kWalk:
      AddActionTag(TString("GameClick"));
      if (state_ != kWalk) SetPriority(999);
      if (!path_.empty()) {
        waypoint_ = path_.front();
        path_.pop_front();
        heading_ = Normalised(waypoint_ - position_);
        direction_ = DirectionIndex(heading_);
        StartAnimation(walkAnims_, "DoAnim");
        moveSpeed_ = Draw(moveSpeedRange_);
      }
      break;
    case kToStand: {
      // Out of reach while it stops, except high above the far right.
      const TPoint at = GetPosition();
      if (at.x < 720 || at.y > 215) {
        RemoveActionTag(TString("GameClick"));
        if (highlight_->IsVisible()) OnAction(TString("GameClick"), 5);
      }
      StartAnimation(toStandAnims_, "ToStand");
      break;
    }
    case kStand:
      if (walkTimer_ <= 0.0f) walkTimer_ = Draw(walkTimeRange_);
      pauseTimer_ = Draw(pauseRange_);
      StartAnimation(standAnims_, "DoAnim");
      break;
    case kToMove:
      AddActionTag(TString("GameClick"));
      StartAnimation(toStandAnims_, "ToMove");
      break;
    case kEat:
      AddActionTag(TString("GameClick"));
      SetPriority(1000);
      heading_ = Normalised(waypoint_ - position_);
      StartAnimation(eatAnim_, DirectionIndex(heading_), "DoAnim");
      eatSpeed_ = Draw(eatSpeedRange_);
      if (cAudioManager* audio = cAudioManager::GetInstance())
        audio->PlaySound(TString("audio/sfx/game/pest_eats_plant.ogg"));
      break;
    case kFrozen:
      hitPoints_ = 1;
      iceSprite_->SetVisible(true);
      iceSprite_->Play(TString("SpiderFreeze"));
      bodySprite_->Pause(true, -1);
      break;
    case kGone:
      shadowSprite_->SetVisible(false);
      iceSprite_->SetVisible(false);
      bodySprite_->SetVisible(false);
      stringSprite_->SetVisible(false);
      healthBarBackSprite_->SetVisible(false);
      bodySprite_->Pause(true, -1);
      break;
    default: break;
  }
}

void cSpiderBeetle::UpdateSprites(float healthBarAlpha) {
  highlight_->SetCurrentFrame(bodySprite_->GetCurrentFrame());
  healthBarSprite_->SetAlpha(healthBarAlpha);
  healthBarBackSprite_->SetAlpha(healthBarAlpha);
}

void cSpiderBeetle::Think(float seconds) {
  switch (state_) {
    case kAppear:
      AddActionTag(TString("GameClick"));
      healthBarBackSprite_->SetVisible(true);
      bodySprite_->SetAlpha(1.0f);
      SetState(kToMove);
      PlaceSprites(Vec2ToPoint(position_));
      break;
    case kWalk: Walk(seconds); break;
    case kToStand:
      if (!bodySprite_->IsPlaying(-1)) SetState(kStand);
      break;
    case kStand:
      pauseTimer_ -= seconds;
      if (pauseTimer_ <= 0.0f) {
        pauseTimer_ = 0.0f;
        SetState(kToMove);
      }
      break;
    case kToMove:
      // Walk goes on with the leg it stopped on (its waypoint is taken).
      if (!bodySprite_->IsPlaying(-1)) SetState(kWalk);
      break;
    case kEat:
      ResetHealthBarDelay();
      if (!targetBed_ || !targetBed_->DamagePlant(eatSpeed_ * seconds)) {
        targetBed_ = nullptr;
        path_.push_back(threadAnchor_);
        SetState(kWalk);  // back up the thread
      }
      break;
    case kFrozen:
      if (!iceSprite_->IsPlaying(-1)) {
        iceSprite_->SetVisible(false);
        SetState(resumeState_);
      }
      break;
    default: break;
  }
}

void cSpiderBeetle::Walk(float seconds) {
  if (!targetBed_ && !drawnByMagnet_ && position_.y <= kExitHeight) {
    // Out at the top: gone for good, and this frame goes no further (a
    // stop begun now would give the departed spider its click back). One
    // torn off its thread near the top by the magnet goes to the magnet.
    SetState(kGone);
    return;
  }
  if (!drawnByMagnet_) {
    walkTimer_ -= seconds;
    if (walkTimer_ <= 0.0f) SetState(kToStand);  // the rest of the step still runs
  }
  currentSpeed_ += speedRecovery_ * seconds;
  if (currentSpeed_ > moveSpeed_) currentSpeed_ = moveSpeed_;
  const float speed = drawnByMagnet_ ? magnetSpeed_ : currentSpeed_;
  const TVec2 step(heading_.x * seconds * speed, heading_.y * seconds * speed);
  if (step.Length() >= (waypoint_ - position_).Length()) {
    position_ = waypoint_;
    if (!path_.empty())
      SetState(kWalk);
    else if (targetBed_ && targetBed_->GetCurrentPlant())
      SetState(kEat);
    else if (drawnByMagnet_)
      Stop();
    // Otherwise it stays where it is: over a bed without a plant.
  } else {
    position_ += step;
  }
  PlaceSprites(Vec2ToPoint(position_));
  stringSprite_->SetScale(1.0f, (position_.y - threadAnchor_.y) * 2.0f);
}

void cSpiderBeetle::OnAction(const TString& name, int event) {
  if (state_ == kGone) return;
  if (event == 3) {
    const bool accepted = name == TString("GameClick") ||
                          (name == TString("HintClickMe") && HasActionTag(TString("HintClickMe")));
    if (!accepted) return;
    // Whacks during the appearance and the stops do nothing at all.
    if (state_ == kAppear || state_ == kToStand || state_ == kStand || state_ == kToMove) return;
    currentSpeed_ = speedAfterHit_;
  }
  cBeetleBase::OnAction(name, event);
}

void cSpiderBeetle::Stop() {
  AddActionTag(TString("GameClick"));
  SetState(kFrozen);
  drawnByMagnet_ = false;
}

void cSpiderBeetle::CountKill() {
  if (cContextManager* vars = cContextManager::GetInstance())
    if (vars->GetCount(TString("count_spider_kills")) == 1) vars->SupplyItem(TString("killed_spider"), 1);
}

void cSpiderBeetle::MoveTo(TVec2 target) {
  if (state_ == kGone || state_ == kFrozen) return;
  if (state_ == kAppear) {
    position_ += appearOffset_;
    appearOffset_ = TVec2();
    bodySprite_->SetAlpha(1.0f);
    PlaceSprites(Vec2ToPoint(position_));
    AddActionTag(TString("GameClick"));
  }
  drawnByMagnet_ = true;
  if (targetBed_) targetBed_->HideLifeBar();
  targetBed_ = nullptr;
  stringSprite_->SetVisible(false);  // torn off its thread for good
  TVec2 offset;
  offset.y = RandRangeFloat(-1.0f, 1.0f);
  offset.x = RandRangeFloat(-1.0f, 1.0f);
  offset.Normalize();
  const float length = RandRangeFloat(0.0f, 50.0f);
  path_.assign(1, target + offset * length);
  PlaceSprites(Vec2ToPoint(position_));
  SetState(kWalk);
}
