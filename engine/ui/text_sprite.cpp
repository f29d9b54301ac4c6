/*
 * Draws a laid-out text as one node of a sprite tree. Draw composes the parent's spec with the
 * sprite's own, takes place, scale, angle and alpha from the result and hands them to the text
 * graphic. Alignment has to go through SetAlignment, because the text's flags and the anchor that
 * Draw uses must agree.
 */
#include "engine/ui/text_sprite.h"

#include <cmath>

#include "engine/render/texture.h"

const char* TTextSprite::ClassId() { return "TTextSprite"; }

TTextSprite::TTextSprite(uint32_t boxWidth, uint32_t boxHeight, int layer)
    : TSprite(layer),
      boxWidth_(boxWidth),
      boxHeight_(boxHeight),
      text_(TTextGraphic::Create("", int(boxWidth), int(boxHeight), 0, "", 10, TColor(0, 0, 0, 1))) {
  text_->SetScaledLayout(true);
}

std::shared_ptr<TTextSprite> TTextSprite::Create(uint32_t boxWidth, uint32_t boxHeight, int layer) {
  return std::make_shared<TTextSprite>(boxWidth, boxHeight, layer);
}

TTextSprite::~TTextSprite() = default;

void TTextSprite::SetAlignment(int flags) {
  alignment_ = flags;
  text_->SetAlignment(flags);
  // Centre is tested before right, so it wins when both are set. Centre plus bottom in a 200 by 50
  // box gives (100, 50).
  anchor_.x = (flags & TTextGraphic::kAlignCenter)  ? float(boxWidth_) * 0.5f
              : (flags & TTextGraphic::kAlignRight) ? float(boxWidth_)
                                                    : 0.0f;
  anchor_.y = (flags & TTextGraphic::kAlignVCenter)  ? float(boxHeight_) * 0.5f
              : (flags & TTextGraphic::kAlignBottom) ? float(boxHeight_)
                                                     : 0.0f;
}

void TTextSprite::Draw(const TDrawSpec& parent, int depth) {
  if (!IsVisible()) return;
  TDrawSpec spec;
  GetDrawSpec().Compose(spec, parent);
  TChildWalk walk(*this);
  // Both child loops share this index: negative layers go under the texture and text, the rest
  // over them. This needs the walk to be in ascending layer order.
  std::size_t i = 0;
  if (depth != 0) {
    for (; i < walk.Size(); ++i) {
      TSprite* child = walk.At(i);
      if (!child) continue;
      if (child->GetLayer() >= 0) break;
      child->Draw(spec, depth - 1);
    }
  }
  if (GetTexture()) GetTexture()->Draw(spec);

  // Scale is the length of the first matrix row and the angle its direction: (0, 2) gives scale 2
  // and 90 degrees.
  const float m0 = spec.transform.m[0][0], m1 = spec.transform.m[0][1];
  const float scale = std::sqrt(m0 * m0 + m1 * m1);
  const float degrees = float(std::atan2(double(m1), double(m0)) / 6.283185307179586 * 360.0);
  text_->SetRotation(degrees, int(anchor_.x), int(anchor_.y));
  text_->Draw(TVec2(spec.transform.m[2][0] - anchor_.x, spec.transform.m[2][1] - anchor_.y), int(boxHeight_),
              scale, lineSpacing_, spec.alpha, nullptr);

  if (depth != 0) {
    for (; i < walk.Size(); ++i)
      if (TSprite* child = walk.At(i)) child->Draw(spec, depth - 1);
  }
}

bool TTextSprite::HitTest(const TPoint& point, const TDrawSpec& parent, int, int depth) {
  TRect r;
  GetRect(r, parent, depth);
  return point.x >= r.left && point.x < r.right && point.y >= r.top && point.y < r.bottom;
}
