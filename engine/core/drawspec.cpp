/*
 * Builds draw specs and combines a child's with its parent's.
 */
#include "engine/core/drawspec.h"

TDrawSpec::TDrawSpec(const TVec2& position, float alpha_, float scale, int flags_)
    : alpha(alpha_), flags(flags_) {
  if (scale != 1.0f) transform.Scale(scale);
  transform.m[2][0] = position.x;
  transform.m[2][1] = position.y;
}

TDrawSpec& TDrawSpec::Compose(TDrawSpec& out, const TDrawSpec& parent) const {
  // Built apart from out, which may be the parent still being read.
  TDrawSpec result = *this;
  result.transform = transform * parent.transform;
  result.alpha = alpha * parent.alpha;
  // Exclusive or: a mirrored child in a mirrored parent (1 ^ 1 = 0) is drawn unmirrored.
  result.flags = flags ^ (parent.flags & (kMirrorX | kMirrorY));
  if (blendMode == kInheritBlend) result.blendMode = parent.blendMode;
  out = result;
  return out;
}
