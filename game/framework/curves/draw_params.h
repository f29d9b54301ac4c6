// Draw parameters and curve animation.
//
// cDrawParams holds what a visual's owner turns into its look on screen: a
// position offset (pixels), a scale, an alpha (0 transparent to 1 opaque)
// and a rotation (radians). cDrawParamsListener adds at most one running
// curve animation, a cBezierDrawParams, that writes curve values into those
// parameters tick by tick. Classes that reach cDrawParams along several
// paths share one set through virtual inheritance.
//
// An animation takes the curves of one curve set whose full names are the
// prefix, a dot, and one of "x", "y", "alpha", "scalex", "scaley" ("scale"
// stands in for a missing axis) and "rotation", and runs from the earliest
// start to the latest end of the curves it found. Curve values are pixels,
// 0 to 255 (alpha), percent (scale) and degrees (rotation). The animation
// holds its curve set by shared handle, so a reload of the curve file
// under it leaves it whole.
#pragma once

#include <memory>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"

class cBezierFunction;
class cBezierFunctionSet;

class cDrawParams {
 public:
  cDrawParams() = default;
  virtual ~cDrawParams() = default;

  void SetAlpha(float alpha) { alpha_ = alpha; }
  void SetRotation(float radians) { rotation_ = radians; }
  void SetPosition(float x, float y) { position_ = TVec2(x, y); }
  void SetPositionInt(int x, int y) { position_ = TVec2(static_cast<float>(x), static_cast<float>(y)); }
  void SetPositionVec(const TVec2& position) { position_ = position; }
  void SetPositionPoint(const TPoint& p) { SetPositionInt(p.x, p.y); }
  void SetScale(float x, float y) { scale_ = TVec2(x, y); }
  void SetUniformScale(float scale) { scale_ = TVec2(scale, scale); }
  void SetScaleVec(const TVec2& scale) { scale_ = scale; }

  TVec2 GetPosition() const { return position_; }
  // Each coordinate truncated toward zero (held at int's range).
  TPoint GetPositionPoint() const;
  TVec2 GetScale() const { return scale_; }
  float GetAlpha() const { return alpha_; }
  float GetRotation() const { return rotation_; }

 private:
  TVec2 position_;
  TVec2 scale_{1.0f, 1.0f};
  float alpha_ = 1.0f;
  float rotation_ = 0.0f;
};

// One curve animation over a curve set and a name prefix.
class cBezierDrawParams {
 public:
  static constexpr float kNoStart = 1000000.0f;
  static constexpr float kNoEnd = -1000000.0f;
  // The end of an endless animation (a million seconds).
  static constexpr float kInfiniteEnd = 1000000.0f;

  // A null set counts as an empty one.
  cBezierDrawParams(std::shared_ptr<const cBezierFunctionSet> set, const TString& prefix);
  virtual ~cBezierDrawParams() = default;

  cBezierDrawParams(const cBezierDrawParams&) = delete;
  cBezierDrawParams& operator=(const cBezierDrawParams&) = delete;

  // Forwards from the start, or backwards from the end.
  void Start(bool backwards, bool loop);
  // Moves the time by direction * dt; a looping animation that passes its
  // end (start, backwards) goes back by one span, once per call.
  void Advance(float dt);
  // Forwards: time >= end; backwards: time <= start.
  bool IsFinished() const;
  // Runs for a million seconds: the end moves there.
  void SetInfinite();

  // The converted value at the current time; false (out untouched) when the
  // curve is absent.
  bool GetX(float& out) const;
  bool GetY(float& out) const;
  bool GetAlpha(float& out) const;     // 0 to 1
  bool GetScaleX(float& out) const;    // factor
  bool GetScaleY(float& out) const;    // factor
  bool GetRotation(float& out) const;  // radians

  bool HasX() const { return x_ != nullptr; }
  bool HasY() const { return y_ != nullptr; }
  bool HasAlpha() const { return alpha_ != nullptr; }
  bool HasScaleX() const { return scaleX_ != nullptr; }
  bool HasScaleY() const { return scaleY_ != nullptr; }
  bool HasRotation() const { return rotation_ != nullptr; }

  float GetTime() const { return time_; }
  float GetStart() const { return start_; }
  float GetEnd() const { return end_; }
  bool IsLooping() const { return loop_; }
  bool IsInfinite() const { return infinite_; }
  int GetDirection() const { return direction_; }

 private:
  float Value(const cBezierFunction* curve) const;

  std::shared_ptr<const cBezierFunctionSet> set_;
  const cBezierFunction* x_ = nullptr;
  const cBezierFunction* y_ = nullptr;
  const cBezierFunction* alpha_ = nullptr;
  const cBezierFunction* scaleX_ = nullptr;
  const cBezierFunction* scaleY_ = nullptr;
  const cBezierFunction* rotation_ = nullptr;
  float time_ = 0.0f;
  bool loop_ = false;
  bool infinite_ = false;
  int direction_ = 1;
  float start_ = kNoStart;
  float end_ = kNoEnd;
};

// Draw parameters with at most one running curve animation.
class cDrawParamsListener : public virtual cDrawParams {
 public:
  cDrawParamsListener() = default;
  ~cDrawParamsListener() override;

  // Replaces the running animation with the curves of the file under the
  // prefix. An empty file name changes nothing; so does a file that gives
  // no curve set (another resource kind, or no curve source installed).
  void StartCurve(const TString& file, const TString& prefix, bool backwards, bool loop);
  // Advances the animation and writes the values of its curves: alpha;
  // position when both x and y exist; scale when both axes exist; rotation.
  // A finished animation is dropped after writing (its values stay).
  void UpdateCurve(float dt);
  bool IsCurveRunning() const;
  void SetCurveInfinite();
  bool IsCurveInfinite() const;
  // The running animation's start and end; 0 without one.
  float GetCurveStart() const;
  float GetCurveEnd() const;

  const cBezierDrawParams* GetAnimation() const { return animation_.get(); }

 private:
  std::unique_ptr<cBezierDrawParams> animation_;
};

// Where StartCurve finds the curve set of a file: null when there is none
// to animate with. The resource manager installs itself; without a source,
// StartCurve starts nothing (logged once).
using cCurveSetSource = std::shared_ptr<const cBezierFunctionSet> (*)(const TString& file);
void SetCurveSetSource(cCurveSetSource source);
cCurveSetSource GetCurveSetSource();
