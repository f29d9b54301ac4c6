// Draw parameters: the position offset, scale, alpha and rotation that a
// visual (a window, a sprite, an effect) is drawn with. The owner decides
// what they mean on screen.
//
// cDrawParams is meant as a virtual base: a class with several bases that
// each need draw parameters has exactly one set. cDrawParamsListener is the
// base of the classes that take their parameters from a running curve
// animation.
#pragma once

#include "engine/core/rect.h"
#include "engine/core/saturate.h"
#include "engine/core/vec.h"

class cDrawParams {
 public:
  cDrawParams() = default;
  virtual ~cDrawParams() = default;

  // Radians.
  void SetRotation(float radians) { rotation_ = radians; }
  // 0 transparent to 1 opaque.
  void SetAlpha(float alpha) { alpha_ = alpha; }
  void SetPosition(float x, float y) { position_ = TVec2(x, y); }
  void SetPositionInt(int x, int y) { position_ = TVec2(static_cast<float>(x), static_cast<float>(y)); }
  void SetPositionVec(const TVec2& position) { position_ = position; }
  void SetPositionPoint(const TPoint& point) { SetPositionInt(point.x, point.y); }
  void SetScale(float x, float y) { scale_ = TVec2(x, y); }
  void SetUniformScale(float scale) { scale_ = TVec2(scale, scale); }
  void SetScaleVec(const TVec2& scale) { scale_ = scale; }

  TVec2 GetPosition() const { return position_; }
  // Each coordinate truncated toward zero (saturated at int's range; NaN 0).
  TPoint GetPositionPoint() const { return TPoint(SaturateToInt(position_.x), SaturateToInt(position_.y)); }
  TVec2 GetScale() const { return scale_; }
  float GetAlpha() const { return alpha_; }
  float GetRotation() const { return rotation_; }

 private:
  TVec2 position_;
  TVec2 scale_{1.0f, 1.0f};
  float alpha_ = 1.0f;
  float rotation_ = 0.0f;
};

class cDrawParamsListener : public virtual cDrawParams {
 public:
  cDrawParamsListener() = default;
  ~cDrawParamsListener() override = default;
};
