#include "game/garden/effects/butterfly.h"

#include <cmath>

#include "engine/core/log.h"
#include "game/framework/data/random_range.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/timers/timer.h"
#include "game/garden/effects/effect_support.h"

namespace {

constexpr float kMinSpeed = 270.0f;
constexpr float kMaxSpeed = 320.0f;
constexpr float kMinRest = 0.3f;
constexpr float kMaxRest = 0.7f;
// Slowest crawl, so that a leg always starts and always ends.
constexpr float kCrawl = 0.01f;
// Closer than this the butterfly has landed.
constexpr float kLanded = 0.01f;
// The sprite's picture points up: a quarter turn (as the art was drawn).
constexpr float kHeadingOffset = 1.57f;

const TString& ObjectsLayer() {
  static const TString name("objects");
  return name;
}

// Where the butterfly's animation runs: the game timer's clock, so that a
// paused garden freezes it.
TClock* GameClock() {
  cTimerManager* timers = cTimerManager::FindInstance();
  cTimer* timer = timers ? timers->GetTimer(TString("game"), TString("game")) : nullptr;
  if (!timer) {
    static bool reported = false;
    if (!reported) LogPrintf("Butterfly: no game timer; its animation runs on the platform's clock");
    reported = true;
    return nullptr;
  }
  return timer->GetClock();
}

}  // namespace

cFxButterfly::cFxButterfly(const TVec2& start, const TVec2& target) : position_(start), target_(target) {
  sprite_ = cAnimatedSpriteExt::Create(kSpriteLayer);
  sprite_->SetAnimatedTexture(TString(kAnimation));
  if (TClock* clock = GameClock()) sprite_->SetClock(clock);
  sprite_->SetPositionVec(start);
  particles_ = TFxSprite::Create(kParticleLayer, TString(kParticles), TString());
  particles_->particleOffset = TVec3(0.0f, 0.0f, 0.0f);
  particles_->Deactivate();
  AddToEffectHolder(ObjectsLayer(), sprite_);
  AddToEffectHolder(ObjectsLayer(), particles_);
  StartFlight();
  sprite_->Play(TString("DoAnim"));
  particles_->Activate();
}

cFxButterfly::~cFxButterfly() {
  RemoveFromEffectHolder(ObjectsLayer(), sprite_);
  RemoveFromEffectHolder(ObjectsLayer(), particles_);
}

void cFxButterfly::StartFlight() {
  arcHeight_ = 0.0f;
  direction_ = target_ - position_;
  legLength_ = direction_.Length();
  direction_.Normalize();
  speed_ = RandRangeFloat(kMinSpeed, kMaxSpeed);
  sprite_->SetRotation(std::atan2(direction_.y, direction_.x) + kHeadingOffset);
}

void cFxButterfly::Move(float dt) {
  const float rem = (target_ - position_).Length();
  const float covered = legLength_ - rem;
  const float half = legLength_ / 2.0f;
  const float d = covered < rem ? half - covered : rem - half;
  // 1 - d^2 / half^2 in [0, 1]: rounding can put d a little past half, and
  // a leg of length 0 has no arc at all.
  float lift = 0.0f;
  if (half > 0.0f) {
    lift = 1.0f - d * d / (half * half);
    if (!(lift > 0.0f)) lift = 0.0f;
    if (lift > 1.0f) lift = 1.0f;
  }
  arcHeight_ = std::sqrt(kMaxArcHeight * kMaxArcHeight * lift);
  float v = speed_ * arcHeight_ / kMaxArcHeight;
  if (v < kCrawl) v = kCrawl;
  const TVec2 before = position_;
  position_ += direction_ * v * dt;
  if (rem < kLanded) position_ = target_;
  if ((direction_.x > 0.0f && position_.x >= target_.x) || (direction_.x <= 0.0f && position_.x <= target_.x))
    position_.x = target_.x;
  if ((direction_.y > 0.0f && position_.y >= target_.y) || (direction_.y <= 0.0f && position_.y <= target_.y))
    position_.y = target_.y;
  // Landing at a crawl can leave the step below the coordinates' float
  // resolution (one axis already at the target, the other a rounding error
  // away): the butterfly would hover for ever. A step of the second half of
  // the leg that moves nothing lands it.
  if (dt > 0.0f && covered >= rem && position_ == before) position_ = target_;
  const TVec2 drawn(position_.x, position_.y - arcHeight_);
  sprite_->SetPositionVec(drawn);
  particles_->locus.value = drawn;
  particles_->locusPinned = true;
}

void cFxButterfly::Update(float dt) {
  switch (state_) {
    case kFlyingIn:
      Move(dt);
      if (position_ == target_) {
        rest_.SetSingle(RandRangeFloat(kMinRest, kMaxRest));
        sprite_->Play(TString("DoAnimSlow"));
        particles_->Activate();
        state_ = kResting;
      }
      break;
    case kResting:
      if (!rest_.IsExpired()) rest_.Advance(dt);
      break;
    case kFlyingAway:
      Move(dt);
      if (position_ == target_) state_ = kGone;
      break;
    default: break;
  }
}

void cFxButterfly::FlyAway() {
  target_ = kAway;
  StartFlight();
  sprite_->Play(TString("DoAnim"));
  particles_->Activate();
  state_ = kFlyingAway;
}
