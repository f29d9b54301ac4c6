#include "game/pests/kinds/spider_beetle.h"

#include "game/framework/data/game_math.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"

namespace {

// Thread, body and the rest hang at fixed layers over everything on the
// ground; only the shadow lies at the ground point's depth.
constexpr cPestBody::Depths kSpiderDepths{
    {19}, cPestBody::Fixed(1001), cPestBody::Fixed(1003), cPestBody::Fixed(1004), cPestBody::Fixed(1005)};

constexpr cWalkingPest::Habits kSpiderHabits{
    .magnetDrawsYFirst = true, .killSwitch = "count_spider_kills", .killCounter = "killed_spider"};

}  // namespace

cGameClassId cSpiderBeetle::TypeId() {
  static const char token = 0;
  return &token;
}

cSpiderBeetle::cSpiderBeetle(int type, cBugManager* bugManager)
    : cWalkingPest(type, bugManager, kSpiderHabits) {
  // Its pictures all face down (mirrored by direction).
  walkAnims_ = SameEveryWay("walk_d");
  toStandAnims_ = SameEveryWay("to_stand_d");
  standAnims_ = SameEveryWay("stand_d");
  MakeBody(kSpiderDepths, {});
  stringSprite_ = cSpriteExt::CreateTextured(1, TString("game/garden_5/beetle/pest02/string"));
  body_->AddPart(stringSprite_, cPestBody::Fixed(1000), body_->Body());
  body_->LayerPart(body_->AppearEffect(), cPestBody::Fixed(1006));
  ComeIn();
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

void cSpiderBeetle::EnterState(int n) {
  switch (n) {
    case kAppear: StartAppearing(standAnims_, "DoAnim"); break;
    case kWalk:
      AddActionTag(TString("GameClick"));
      if (state_ != kWalk) SetPriority(999);
      if (!path_.empty()) {
        waypoint_ = path_.front();
        path_.pop_front();
        HeadForWaypoint();
        body_->SetAnimation(walkAnims_, direction_);
        moveSpeed_ = RandRangeFloat(moveSpeedRange_.x, moveSpeedRange_.y);
      }
      break;
    case kToStand: {
      // Out of reach while it stops, except high above the far right.
      const TPoint at = GetPosition();
      if (at.x < 720 || at.y > 215) LetGoOfPointer();
      body_->SetAnimation(toStandAnims_, direction_, "ToStand");
      break;
    }
    case kStand: EnterStand(); break;
    case kToMove:
      AddActionTag(TString("GameClick"));
      body_->SetAnimation(toStandAnims_, direction_, "ToMove");
      break;
    case kEat:
      AddActionTag(TString("GameClick"));
      EnterEat();
      break;
    case kFrozen: EnterFrozen("SpiderFreeze"); break;
    case kGone:
      body_->Hide();
      stringSprite_->SetVisible(false);
      break;
    default: break;
  }
}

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
    case kStand:
    case kToMove: StopStep(seconds); break;
    case kEat:
      if (!EatStep(eatSpeed_ * seconds)) {
        path_.push_back(threadAnchor_);
        SetState(kWalk);  // back up the thread
      }
      break;
    case kFrozen: ThawStep(); break;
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
  // Whacks during the appearance and the stops do nothing at all.
  if (event == 3 && state_ != kGone && Accepts(name) &&
      (state_ == kAppear || state_ == kToStand || state_ == kStand || state_ == kToMove))
    return;
  cBeetleBase::OnAction(name, event);
}

void cSpiderBeetle::Stop() {
  AddActionTag(TString("GameClick"));
  cWalkingPest::Stop();
}

void cSpiderBeetle::OnMagnetPull() {
  targetBed_ = nullptr;
  stringSprite_->SetVisible(false);
}
