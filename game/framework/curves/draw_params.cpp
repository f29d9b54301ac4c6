/*
 * Plays curves over time onto draw parameters. StartCurve asks the installed source for a file's
 * curve set and builds an animation, whose constructor looks up the curves by prefix and widens
 * its time range to cover them. UpdateCurve then advances the time, writes the converted values
 * through the setters and drops the animation once it has finished. The source is one function
 * pointer shared by all listeners, and must be set before StartCurve can animate anything.
 */
#include "game/framework/curves/draw_params.h"

#include <algorithm>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "game/framework/curves/bezier.h"

namespace {

cCurveSetSource& Source() {
  static cCurveSetSource source = nullptr;
  return source;
}

// Pi as a single-precision constant.
constexpr float kPi = 3.1415927f;

}  // namespace

void SetCurveSetSource(cCurveSetSource source) { Source() = source; }

cCurveSetSource GetCurveSetSource() { return Source(); }

// ---- cDrawParams ------------------------------------------------------------------

TPoint cDrawParams::GetPositionPoint() const {
  return TPoint(SaturateToInt(position_.x), SaturateToInt(position_.y));
}

// ---- cBezierDrawParams ------------------------------------------------------------

cBezierDrawParams::cBezierDrawParams(std::shared_ptr<const cBezierFunctionSet> set, const TString& prefix)
    : set_(std::move(set)) {
  // With no set, or no curve found, start_ stays above end_. IsFinished then holds at once in
  // either direction, and the first UpdateCurve drops the animation.
  if (!set_) return;
  const TString p = prefix.IsEmpty() ? TString() : prefix + TString(".");
  auto find = [&](const char* name) { return set_->FindCurve(p + TString(name)); };
  x_ = find("x");
  y_ = find("y");
  alpha_ = find("alpha");
  scaleX_ = find("scalex");
  scaleY_ = find("scaley");
  if (!scaleX_) scaleX_ = find("scale");
  if (!scaleY_) scaleY_ = find("scale");
  rotation_ = find("rotation");
  for (const cBezierFunction* curve : {x_, y_, alpha_, scaleX_, scaleY_, rotation_}) {
    if (!curve) continue;
    start_ = std::min(start_, curve->GetStart());
    end_ = std::max(end_, curve->GetEnd());
  }
}

void cBezierDrawParams::Start(bool backwards, bool loop) {
  loop_ = loop;
  direction_ = backwards ? -1 : 1;
  time_ = backwards ? end_ : start_;
}

bool cBezierDrawParams::IsFinished() const { return direction_ > 0 ? time_ >= end_ : time_ <= start_; }

void cBezierDrawParams::Advance(float dt) {
  time_ += static_cast<float>(direction_) * dt;
  // Subtracting the span instead of resetting keeps the overshoot, so the loop does not drift.
  // With a range of 0 to 2, time 1.9 and dt 0.3, the time becomes 2.2 and then 0.2.
  if (loop_ && IsFinished()) time_ -= static_cast<float>(direction_) * (end_ - start_);
}

void cBezierDrawParams::SetInfinite() {
  infinite_ = true;
  // Beyond their own last samples the curves continue by their right extension modes, so a Loop
  // curve goes on repeating.
  end_ = kInfiniteEnd;
}

// Dereferences the curve, so a getter must rule out an absent one first.
float cBezierDrawParams::Value(const cBezierFunction* curve) const { return curve->Evaluate(time_); }

bool cBezierDrawParams::GetX(float& out) const {
  if (!x_) return false;
  out = Value(x_);
  return true;
}

bool cBezierDrawParams::GetY(float& out) const {
  if (!y_) return false;
  out = Value(y_);
  return true;
}

bool cBezierDrawParams::GetAlpha(float& out) const {
  if (!alpha_) return false;
  out = Value(alpha_) / 255.0f;
  return true;
}

bool cBezierDrawParams::GetScaleX(float& out) const {
  if (!scaleX_) return false;
  out = Value(scaleX_) / 100.0f;
  return true;
}

bool cBezierDrawParams::GetScaleY(float& out) const {
  if (!scaleY_) return false;
  out = Value(scaleY_) / 100.0f;
  return true;
}

bool cBezierDrawParams::GetRotation(float& out) const {
  if (!rotation_) return false;
  out = Value(rotation_) * kPi / 180.0f;
  return true;
}

// ---- cDrawParamsListener ----------------------------------------------------------

cDrawParamsListener::~cDrawParamsListener() = default;

void cDrawParamsListener::StartCurve(const TString& file, const TString& prefix, bool backwards, bool loop) {
  if (file.IsEmpty()) return;
  cCurveSetSource source = Source();
  if (!source) {
    static bool logged = false;
    if (!logged) LogPrintf("StartCurve: no curve source for \"%s\"; nothing is animated", file);
    logged = true;
    return;
  }
  std::shared_ptr<const cBezierFunctionSet> set = source(file);
  // A name that holds no curve set leaves the running animation (if any) alone.
  if (!set) return;
  // The animation keeps raw pointers to curves inside the set, so it must own a share of the set
  // for as long as it lives.
  animation_ = std::make_unique<cBezierDrawParams>(std::move(set), prefix);
  animation_->Start(backwards, loop);
}

// Advances before writing, so the last write of a run without looping is taken at or past the end,
// and that look remains.
void cDrawParamsListener::UpdateCurve(float dt) {
  if (!animation_) return;
  cBezierDrawParams& a = *animation_;
  a.Advance(dt);
  float value = 0.0f;
  if (a.GetAlpha(value)) SetAlpha(value);
  float x = 0.0f, y = 0.0f;
  if (a.HasX() && a.HasY() && a.GetX(x) && a.GetY(y)) SetPosition(x, y);
  if (a.HasScaleX() && a.HasScaleY() && a.GetScaleX(x) && a.GetScaleY(y)) SetScale(x, y);
  if (a.GetRotation(value)) SetRotation(value);
  // Must stay the last step, since a refers to the object that is destroyed here.
  if (a.IsFinished()) animation_.reset();
}

bool cDrawParamsListener::IsCurveRunning() const { return animation_ && !animation_->IsFinished(); }

void cDrawParamsListener::SetCurveInfinite() {
  if (animation_) animation_->SetInfinite();
}

bool cDrawParamsListener::IsCurveInfinite() const { return animation_ && animation_->IsInfinite(); }

float cDrawParamsListener::GetCurveStart() const { return animation_ ? animation_->GetStart() : 0.0f; }

float cDrawParamsListener::GetCurveEnd() const { return animation_ ? animation_->GetEnd() : 0.0f; }
