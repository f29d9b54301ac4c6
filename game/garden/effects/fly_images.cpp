#include "game/garden/effects/fly_images.h"

#include <numbers>
#include <utility>

#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/effect_support.h"
#include "game/garden/effects/fx_effects.h"

namespace {

// A quarter turn in single precision.
constexpr float kQuarterTurn = static_cast<float>(std::numbers::pi / 2);

// The trail copies of the garden's images and of the laboratory's.
constexpr float kGardenTrailFade = 5.0f;
constexpr float kGardenTrailShrink = 1.0f;
constexpr float kLabTrailFade = 10.0f;
constexpr float kLabTrailShrink = 2.0f;

// The scale lost per second so that it goes from 1 at the start to the end
// scale at arrival; 0 for a flight of length 0, which arrives at once.
float ScaleRateFor(float endScale, float length, float speed) {
  if (endScale == 1.0f || length <= 0.0f) return 0.0f;
  return (1.0f - endScale) / (length / speed);
}

}  // namespace

TVec2 GetPathPoint(const TVec2& start, const TVec2& control, const TVec2& target, float t) {
  const float u = 1.0f - t;
  return start * (u * u) + control * (2.0f * t * u) + target * (t * t);
}

cFlightPath::cFlightPath(const TVec2& s, const TVec2& t) : start(s), control(s), target(t) {
  direction = t - s;
  length = direction.Length();
  direction.Normalize();
}

void cFlightPath::BowSideways() {
  const TMat3 turn = RotationMatrix(direction.x < 0.0f ? kQuarterTurn : -kQuarterTurn);
  control = start + direction * (length / 2.0f) + (turn * direction) * (length / 3.0f);
}

void cFlightPath::BowTowards(const TVec2& point) {
  const TVec2 middle = start + direction * (length / 2.0f);
  TVec2 towards = point - middle;
  towards.Normalize();
  control = middle + towards * (length / 3.0f);
}

IFlyImageOwner::~IFlyImageOwner() {
  cFxAFlyImage::Registry().ForEachActiveMutable([this](cFxAFlyImage& fx) {
    if (fx.owner_ == this) fx.owner_ = nullptr;
  });
}

// ---------------------------------------------------------------------------
// cFxFlyImage

cFxFlyImage::cFxFlyImage(TString imageFile, TVec2 start, TVec2 target, TString startSound,
                         TString arrivalSound, TString counterName, TString counterOperation, int amount,
                         float delay, TString holderName, float endScale)
    : holderName_(std::move(holderName)),
      position_(start),
      path_(start, target),
      startSound_(std::move(startSound)),
      arrivalSound_(std::move(arrivalSound)),
      counterName_(std::move(counterName)),
      counterOperation_(std::move(counterOperation)),
      amount_(amount),
      delay_(delay) {
  Registry().Enter(this);
  textureName_ = TextureNameOfImage(imageFile);
  sprite_ = cSpriteExt::CreateTextured(kSpriteLayer, textureName_);
  path_.BowSideways();
  SetPosition(start);
  SetAlpha(0.0f);
  scaleRate_ = ScaleRateFor(endScale, path_.length, kSpeed);
  AddToEffectHolder(holderName_, sprite_);
}

cFxFlyImage::~cFxFlyImage() {
  RemoveFromEffectHolder(holderName_, sprite_);
  ApplyCounterOperation(counterName_, counterOperation_, amount_);
}

void cFxFlyImage::SetAlpha(float alpha) { sprite_->SetAlpha(alpha); }
void cFxFlyImage::SetRotation(float radians) { sprite_->SetRotation(radians); }
void cFxFlyImage::SetPosition(const TVec2& position) {
  position_ = position;
  sprite_->SetPositionVec(position);
}
void cFxFlyImage::SetScale(float x, float y) { sprite_->SetScale(x, y); }

void cFxFlyImage::Update(float dt) {
  if (arrived_) return;
  delay_ -= dt;
  if (delay_ > 0.0f) return;
  if (!started_) {
    SetAlpha(1.0f);
    started_ = true;
    PlayEffectSound(startSound_);
  }
  trailCountdown_ -= dt;
  if (trailCountdown_ <= 0.0f) {
    trailCountdown_ = kTrailPeriod;
    new cFxMoution(textureName_, position_, rotation_, kGardenTrailFade, kGardenTrailShrink,
                   TString("effect"), scale_);
  }
  path_.Advance(kSpeed, dt);
  const TVec2 p = GetPathPoint(path_.start, path_.control, path_.target, path_.Parameter());
  if (path_.Arrived()) {
    PlayEffectSound(arrivalSound_);
    SetAlpha(0.0f);
    arrived_ = true;
    Registry().Finish(this);
  }
  SetPosition(p);
  rotation_ += kSpin * dt;
  SetRotation(rotation_);
  scale_ -= scaleRate_ * dt;
  SetScale(scale_, scale_);
}

// ---------------------------------------------------------------------------
// cFxFlyImageReward

cFxFlyImageReward::cFxFlyImageReward(TString imageFile, TVec2 start, TVec2 target, float startScale,
                                     float endScale, TString startSound, TString arrivalSound,
                                     TString scriptText, float delay, TString holderName)
    : holderName_(std::move(holderName)),
      position_(start),
      path_(start, target),
      startSound_(std::move(startSound)),
      arrivalSound_(std::move(arrivalSound)),
      startScale_(startScale),
      endScale_(endScale),
      currentScale_(startScale),
      scriptText_(std::move(scriptText)),
      delay_(delay) {
  Registry().Enter(this);
  textureName_ = TextureNameOfImage(imageFile);
  sprite_ = cSpriteExt::CreateTextured(kSpriteLayer, textureName_);
  path_.BowSideways();
  SetPosition(start);
  SetAlpha(0.0f);
  SetScale(startScale_, startScale_);
  AddToEffectHolder(holderName_, sprite_);
}

cFxFlyImageReward::~cFxFlyImageReward() {
  RemoveFromEffectHolder(holderName_, sprite_);
  RunEffectScript(scriptText_);
}

void cFxFlyImageReward::SetAlpha(float alpha) { sprite_->SetAlpha(alpha); }
void cFxFlyImageReward::SetRotation(float radians) { sprite_->SetRotation(radians); }
void cFxFlyImageReward::SetPosition(const TVec2& position) {
  position_ = position;
  sprite_->SetPositionVec(position);
}
void cFxFlyImageReward::SetScale(float x, float y) { sprite_->SetScale(x, y); }

void cFxFlyImageReward::Update(float dt) {
  if (arrived_) return;
  delay_ -= dt;
  if (delay_ > 0.0f) return;
  if (!started_) {
    SetAlpha(1.0f);
    started_ = true;
    PlayEffectSound(startSound_);
  }
  // The scale of the distance covered before this step.
  currentScale_ = startScale_ + (endScale_ - startScale_) * path_.Parameter();
  path_.Advance(kSpeed, dt);
  const TVec2 p = GetPathPoint(path_.start, path_.control, path_.target, path_.Parameter());
  trailCountdown_ -= dt;
  if (trailCountdown_ <= 0.0f) {
    trailCountdown_ = kTrailPeriod;
    new cFxMoution(textureName_, position_, rotation_, kGardenTrailFade, kGardenTrailShrink, holderName_,
                   currentScale_);
  }
  if (path_.Arrived()) {
    PlayEffectSound(arrivalSound_);
    SetAlpha(0.0f);
    arrived_ = true;
    Registry().Finish(this);
  }
  SetPosition(p);
  rotation_ += kSpin * dt;
  SetRotation(rotation_);
  SetScale(currentScale_, currentScale_);
}

// ---------------------------------------------------------------------------
// cFxAFlyImage

cFxAFlyImage::cFxAFlyImage(IFlyImageOwner* owner, TString imageFile, TVec2 start, TVec2 target,
                           TString counterName, TString counterOperation, int amount, float delay,
                           TString startSound, TString arrivalSound, TString holderName, float endScale)
    : holderName_(std::move(holderName)),
      position_(start),
      path_(start, target),
      counterName_(std::move(counterName)),
      counterOperation_(std::move(counterOperation)),
      amount_(amount),
      delay_(delay),
      owner_(owner),
      startSound_(std::move(startSound)),
      arrivalSound_(std::move(arrivalSound)) {
  Registry().Enter(this);
  textureName_ = TextureNameOfImage(imageFile);
  sprite_ = cSpriteExt::CreateTextured(kSpriteLayer, textureName_);
  path_.BowTowards(kBowPoint);
  SetPosition(start);
  SetAlpha(0.0f);
  scaleRate_ = ScaleRateFor(endScale, path_.length, kSpeed);
  AddToEffectHolder(holderName_, sprite_);
}

cFxAFlyImage::~cFxAFlyImage() {
  if (counterName_ == "money") {
    if (counterOperation_ == "Add") {
      ApplyCounterOperation(counterName_, counterOperation_, amount_);
      ApplyCounterOperation(TString("money_total"), counterOperation_, amount_);
    } else {
      ApplyCounterOperation(counterName_, counterOperation_, amount_);
    }
  } else if (counterName_.Find(TString("potion")) >= 0) {
    ApplyCounterOperation(counterName_, TString("Add"), amount_);
    if (owner_) {
      owner_->OnPotionArrived(path_.target);
      owner_->BindSlot(counterOperation_);
      owner_->UpdateDisplays();
    }
  } else {
    ApplyCounterOperation(counterName_, counterOperation_, amount_);
    if (owner_) owner_->UpdateDisplays();
  }
  RemoveFromEffectHolder(holderName_, sprite_);
}

void cFxAFlyImage::SetAlpha(float alpha) { sprite_->SetAlpha(alpha); }
void cFxAFlyImage::SetRotation(float radians) { sprite_->SetRotation(radians); }
void cFxAFlyImage::SetPosition(const TVec2& position) {
  position_ = position;
  sprite_->SetPositionVec(position);
}
void cFxAFlyImage::SetScale(float x, float y) { sprite_->SetScale(x, y); }

void cFxAFlyImage::Update(float dt) {
  if (arrived_) return;
  delay_ -= dt;
  if (delay_ > 0.0f) return;
  if (!started_) {
    SetAlpha(1.0f);
    started_ = true;
    PlayEffectSound(startSound_);
  }
  trailCountdown_ -= dt;
  if (trailCountdown_ <= 0.0f) {
    trailCountdown_ = kTrailPeriod;
    new cFxMoution(textureName_, position_, rotation_, kLabTrailFade, kLabTrailShrink, TString("effect"),
                   scale_);
  }
  path_.Advance(kSpeed, dt);
  const TVec2 p = GetPathPoint(path_.start, path_.control, path_.target, path_.Parameter());
  if (path_.Arrived()) {
    SetAlpha(0.0f);
    arrived_ = true;
    Registry().Finish(this);
    PlayEffectSound(arrivalSound_);
    return;
  }
  SetPosition(p);
  // No spin: the rotation stays where it started.
  SetRotation(rotation_);
  scale_ -= scaleRate_ * dt;
  SetScale(scale_, scale_);
}
