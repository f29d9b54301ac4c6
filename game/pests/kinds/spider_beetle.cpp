#include "game/pests/kinds/spider_beetle.h"

#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"

namespace {

// Thread, body and the rest hang at fixed layers over everything on the
// ground; only the shadow lies at the ground point's depth.
constexpr cPestBody::Depths kSpiderDepths{
    {19}, cPestBody::Fixed(1001), cPestBody::Fixed(1003), cPestBody::Fixed(1004), cPestBody::Fixed(1005)};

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

  body_ = std::make_unique<cPestBody>(garden_, walkAnims_[4], appearFxName, kSpiderDepths);
  stringSprite_ = cSpriteExt::CreateTextured(1, TString("game/garden_5/beetle/pest02/string"));
  body_->AddPart(stringSprite_, cPestBody::Fixed(1000), body_->Body());
  body_->LayerPart(body_->AppearEffect(), cPestBody::Fixed(1006));
  highlightSprite_ = body_->Highlight();
  hitEffect_ = body_->HitEffect();
  healthBarSprite_ = body_->HealthBar();
  healthBarRect_ = body_->HealthBarRect();

  RemoveActionTag(TString("GameClick"));

  ChooseTarget(true);
  SetState(kAppear);
}

cSpiderBeetle::~cSpiderBeetle() { Unregister(); }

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
  body_->Place(p, Vec2ToPoint(PointToVec2(p) + appearOffset_),
               cPestBody::ShadowOffset(shadowOffsets_, direction_), healthBarOffset_);
  SetPosition(p);
}

void cSpiderBeetle::StartAnimation(const TString& name, int flipDirection, const char* function) {
  body_->SetAnimation(name, flipDirection, function);
}

void cSpiderBeetle::StartAnimation(const std::array<TString, 8>& table, const char* function) {
  body_->SetAnimation(table, direction_, function);
}

void cSpiderBeetle::EnterState(int n) {
  switch (n) {
    case kAppear:
      waypoint_ = path_.empty() ? position_ : path_.front();
      heading_ = Normalised(waypoint_ - position_);
      direction_ = DirectionIndex(heading_);
      StartAnimation(standAnims_, "DoAnim");
      body_->Body()->SetAlpha(0.0f);
      RemoveActionTag(TString("GameClick"));
      body_->AppearEffect()->locus.value = position_;
      body_->AppearEffect()->locusPinned = true;
      body_->AppearEffect()->Activate();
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
        if (body_->Highlight()->IsVisible()) OnAction(TString("GameClick"), 5);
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
      body_->Freeze("SpiderFreeze");
      break;
    case kGone:
      body_->Hide();
      stringSprite_->SetVisible(false);
      break;
    default: break;
  }
}

void cSpiderBeetle::UpdateSprites(float healthBarAlpha) { body_->ShowFrame(healthBarAlpha); }

void cSpiderBeetle::Think(float seconds) {
  switch (state_) {
    case kAppear:
      AddActionTag(TString("GameClick"));
      body_->HealthBarBack()->SetVisible(true);
      body_->Body()->SetAlpha(1.0f);
      SetState(kToMove);
      PlaceSprites(Vec2ToPoint(position_));
      break;
    case kWalk: Walk(seconds); break;
    case kToStand:
      if (!body_->Body()->IsPlaying(-1)) SetState(kStand);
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
      if (!body_->Body()->IsPlaying(-1)) SetState(kWalk);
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
      if (body_->Thawed()) SetState(resumeState_);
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
    body_->Body()->SetAlpha(1.0f);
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
