/*
 * Flies a sprite along a bent curve and applies its result, a counter change or a script text,
 * when the flight object is destroyed. The three constructors enter their registry, bend the path,
 * hide the sprite and only then put it in its layer. Each Update first asks Flying, which holds
 * everything back during the delay and after arrival, then drops trail copies and advances the
 * path. Passing the straight length hides the image and hands it to Registry().Finish. A
 * laboratory flight also keeps a pointer to its owner, which the owner's destructor clears.
 */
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
// With a fade of 5 a garden copy lasts 1 / 5 = 0.2 s and has lost 0.2 of its scale by then.
constexpr float kGardenTrailShrink = 1.0f;
// A laboratory copy lasts half as long, 0.1 s, and at twice the shrink rate loses the same 0.2 of
// scale.
constexpr float kLabTrailFade = 10.0f;
constexpr float kLabTrailShrink = 2.0f;

// The scale lost per second so that it goes from 1 at the start to the end
// scale at arrival; 0 for a flight of length 0, which arrives at once.
float ScaleRateFor(float endScale, float length, float speed) {
  if (endScale == 1.0f || length <= 0.0f) return 0.0f;
  // The rate is subtracted from the scale, so growth needs a negative one. 600 units at speed 1200
  // take 0.5 s: an end scale of 0.5 gives 1 per second, an end scale of 2 gives -2.
  return (1.0f - endScale) / (length / speed);
}

}  // namespace

// The three weights add up to 1; at t = 0.5 they are 0.25, 0.5 and 0.25. t is not clamped, so a
// value above 1 gives a point beyond the target.
TVec2 GetPathPoint(const TVec2& start, const TVec2& control, const TVec2& target, float t) {
  const float u = 1.0f - t;
  return start * (u * u) + control * (2.0f * t * u) + target * (t * t);
}

cFlightPath::cFlightPath(const TVec2& s, const TVec2& t) : start(s), control(s), target(t) {
  direction = t - s;
  // The length must be taken before Normalize, which leaves only the direction.
  length = direction.Length();
  direction.Normalize();
}

void cFlightPath::BowSideways() {
  // The opposite turns for leftward and rightward flights make both bow to the same vertical side.
  // From (0, 0) to (300, 0) the control point lies 100 units off the middle (150, 0), and the
  // curve itself strays half of that, 50 units.
  const TMat3 turn = RotationMatrix(direction.x < 0.0f ? kQuarterTurn : -kQuarterTurn);
  control = start + direction * (length / 2.0f) + (turn * direction) * (length / 3.0f);
}

void cFlightPath::BowTowards(const TVec2& point) {
  const TVec2 middle = start + direction * (length / 2.0f);
  TVec2 towards = point - middle;
  // Only the direction to the point counts, not its distance. With the middle at (512, 668), a
  // length of 300 and the point (512, 368), the control point becomes (512, 568).
  towards.Normalize();
  control = middle + towards * (length / 3.0f);
}

IFlyImageOwner::~IFlyImageOwner() {
  // The flights go on and still change their counters; a null owner only makes their destructor
  // skip the calls back to the laboratory.
  cFxAFlyImage::Registry().ForEachActiveMutable([this](cFxAFlyImage& fx) {
    if (fx.owner_ == this) fx.owner_ = nullptr;
  });
}

// ---------------------------------------------------------------------------
// cFlyingImage

cFlyingImage::cFlyingImage(const TString& imageFile, int layer, TVec2 start, TVec2 target, TString startSound,
                           TString arrivalSound, float delay, TString holderName, float firstTrail)
    : holderName_(std::move(holderName)),
      textureName_(TextureNameOfImage(imageFile)),
      position_(start),
      trailCountdown_(firstTrail),
      path_(start, target),
      startSound_(std::move(startSound)),
      arrivalSound_(std::move(arrivalSound)),
      delay_(delay) {
  // The trail copies are made from the same texture name, so they look like the image.
  sprite_ = cSpriteExt::CreateTextured(layer, textureName_);
}

void cFlyingImage::SetAlpha(float alpha) { sprite_->SetAlpha(alpha); }
void cFlyingImage::SetRotation(float radians) { sprite_->SetRotation(radians); }
void cFlyingImage::SetPosition(const TVec2& position) {
  // The place is kept here as well because DropTrail puts its copies there.
  position_ = position;
  sprite_->SetPositionVec(position);
}
void cFlyingImage::SetScale(float x, float y) { sprite_->SetScale(x, y); }

void cFlyingImage::EnterHolder() { AddToEffectHolder(holderName_, sprite_); }
void cFlyingImage::LeaveHolder() { RemoveFromEffectHolder(holderName_, sprite_); }

bool cFlyingImage::Flying(float dt) {
  if (arrived_) return false;
  // The step that uses up the delay already flies with its whole dt: a delay of 0.05 at steps of
  // 0.02 lets the third step through. A delay of 0 starts at the first step.
  delay_ -= dt;
  if (delay_ > 0.0f) return false;
  if (!started_) {
    SetAlpha(1.0f);
    started_ = true;
    PlayEffectSound(startSound_);
  }
  return true;
}

void cFlyingImage::DropTrail(float dt, float period, float fade, float shrink, const TString& holder,
                             float scale) {
  trailCountdown_ -= dt;
  if (trailCountdown_ > 0.0f) return;
  // The countdown restarts at the full period instead of carrying the overshoot, so a call leaves
  // at most one copy: a step of 0.016 with a period of 0.003 drops one, not five.
  trailCountdown_ = period;
  // The copy enters its own registry, so no pointer is kept. It lies where the image stood after
  // the previous step, since Update moves the image only later.
  new cFxMoution(textureName_, position_, rotation_, fade, shrink, holder, scale);
}

TVec2 cFlyingImage::Advance(float speed, float dt) {
  // At speed 1200 a step of 0.02 covers 24 units, which is 0.1 of the parameter on a path of 240.
  // The last step may pass the length, and the point returned then lies beyond the target.
  path_.Advance(speed, dt);
  return GetPathPoint(path_.start, path_.control, path_.target, path_.Parameter());
}

// ---------------------------------------------------------------------------
// cFxFlyImage

cFxFlyImage::cFxFlyImage(TString imageFile, TVec2 start, TVec2 target, TString startSound,
                         TString arrivalSound, TString counterName, TString counterOperation, int amount,
                         float delay, TString holderName, float endScale)
    : cFlyingImage(imageFile, kSpriteLayer, start, target, std::move(startSound), std::move(arrivalSound),
                   delay, std::move(holderName), kTrailPeriod),
      counterName_(std::move(counterName)),
      counterOperation_(std::move(counterOperation)),
      amount_(amount) {
  Registry().Enter(this);
  path_.BowSideways();
  SetPosition(start);
  SetAlpha(0.0f);
  // Arrival is judged by the straight length, so the scale rate uses it too and not the longer
  // curve.
  scaleRate_ = ScaleRateFor(endScale, path_.length, kSpeed);
  EnterHolder();
}

cFxFlyImage::~cFxFlyImage() {
  LeaveHolder();
  ApplyCounterOperation(counterName_, counterOperation_, amount_);
}

void cFxFlyImage::Update(float dt) {
  if (!Flying(dt)) return;
  DropTrail(dt, kTrailPeriod, kGardenTrailFade, kGardenTrailShrink, TString("effect"), scale_);
  const TVec2 p = Advance(kSpeed, dt);
  // There is no return here: the object lives on until the purge, and the lines below merely move
  // an image that is already hidden.
  if (path_.Arrived()) {
    PlayEffectSound(arrivalSound_);
    Arrive();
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
    : cFlyingImage(imageFile, kSpriteLayer, start, target, std::move(startSound), std::move(arrivalSound),
                   delay, std::move(holderName), kTrailPeriod),
      startScale_(startScale),
      endScale_(endScale),
      currentScale_(startScale),
      scriptText_(std::move(scriptText)) {
  Registry().Enter(this);
  path_.BowSideways();
  SetPosition(start);
  SetAlpha(0.0f);
  SetScale(startScale_, startScale_);
  EnterHolder();
}

cFxFlyImageReward::~cFxFlyImageReward() {
  LeaveHolder();
  RunEffectScript(scriptText_);
}

// The scale follows the distance, not the time: from 0.5 to 1.5 it is 0.75 after a quarter of the
// way. Read before Advance, it also fits the trail copy, which is dropped at the place of the
// previous step.
void cFxFlyImageReward::Update(float dt) {
  if (!Flying(dt)) return;
  // The scale of the distance covered before this step.
  currentScale_ = startScale_ + (endScale_ - startScale_) * path_.Parameter();
  const TVec2 p = Advance(kSpeed, dt);
  DropTrail(dt, kTrailPeriod, kGardenTrailFade, kGardenTrailShrink, holderName_, currentScale_);
  if (path_.Arrived()) {
    PlayEffectSound(arrivalSound_);
    Arrive();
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
    : cFlyingImage(imageFile, kSpriteLayer, start, target, std::move(startSound), std::move(arrivalSound),
                   delay, std::move(holderName), kFirstTrail),
      counterName_(std::move(counterName)),
      counterOperation_(std::move(counterOperation)),
      amount_(amount),
      owner_(owner) {
  Registry().Enter(this);
  path_.BowTowards(kBowPoint);
  SetPosition(start);
  SetAlpha(0.0f);
  scaleRate_ = ScaleRateFor(endScale, path_.length, kSpeed);
  EnterHolder();
}

cFxAFlyImage::~cFxAFlyImage() {
  if (counterName_ == "money") {
    // "money_total" follows gains only: "Add" of 5 raises both counters by 5, while "Remove" of 5
    // lowers "money" alone.
    if (counterOperation_ == "Add") {
      ApplyCounterOperation(counterName_, counterOperation_, amount_);
      ApplyCounterOperation(TString("money_total"), counterOperation_, amount_);
    } else {
      ApplyCounterOperation(counterName_, counterOperation_, amount_);
    }
  } else if (counterName_.Find(TString("potion")) >= 0) {
    // The operation holds a slot name for potions, so "Add" is passed outright. The counter is
    // raised before the owner is called, so displays read afresh find the new amount.
    ApplyCounterOperation(counterName_, TString("Add"), amount_);
    if (owner_) {
      owner_->OnPotionArrived(counterName_, path_.target);
      owner_->BindSlot(counterOperation_);
      owner_->UpdateDisplays();
    }
  } else {
    ApplyCounterOperation(counterName_, counterOperation_, amount_);
    if (owner_) owner_->UpdateDisplays();
  }
  LeaveHolder();
}

void cFxAFlyImage::Update(float dt) {
  if (!Flying(dt)) return;
  DropTrail(dt, kTrailPeriod, kLabTrailFade, kLabTrailShrink, holderName_, scale_);
  const TVec2 p = Advance(kSpeed, dt);
  // Unlike the garden's flights this one returns on arrival, so the hidden image keeps the place
  // and scale of its last step.
  if (path_.Arrived()) {
    Arrive();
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
