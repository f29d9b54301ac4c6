// TDrawSpec: how a texture or sprite is placed and drawn. Draw specs
// are handed down the sprite tree, each node composing its own with its
// parent's.
#pragma once

#include "engine/core/color.h"
#include "engine/core/mat.h"
#include "engine/core/rect.h"
#include "engine/core/vec.h"

struct TDrawSpec {
  enum Flags {
    kMirrorX = 1,       // mirror horizontally
    kMirrorY = 2,       // mirror vertically
    kSourceRect = 4,    // draw only the source rectangle
    kAnchorOffset = 8,  // the offset is the image point placed on the origin
  };
  static constexpr int kInheritBlend = -1;

  // Row-vector transform: (x, y) maps to (m0 x + m3 y + m6, m1 x + m4 y + m7).
  TMat3 transform;
  // With kAnchorOffset the image's top-left corner lies at minus the offset;
  // without it the image is centred on the origin.
  TVec2 offset;
  // Textures draw with its red, green and blue.
  TColor color{1.0f, 1.0f, 1.0f, 1.0f};
  float alpha = 1.0f;
  // Right and bottom exclusive.
  TRect sourceRect;
  int flags = 0;
  // A renderer blend mode; kInheritBlend keeps the current one (in
  // composition: the parent's).
  int blendMode = kInheritBlend;

  // Identity transform, scaled when scale is not exactly 1, translated to
  // the position.
  explicit TDrawSpec(const TVec2& position, float alpha = 1.0f, float scale = 1.0f, int flags = 0);
  // At the origin, opaque, unscaled, no flags.
  TDrawSpec() : TDrawSpec(TVec2()) {}

  // out = this placed inside parent: transform this x parent, alpha
  // multiplied, mirror flags toggled by the parent's, blend mode inherited
  // when unset; everything else is this spec's. out may be this or parent.
  TDrawSpec& Compose(TDrawSpec& out, const TDrawSpec& parent) const;
};
