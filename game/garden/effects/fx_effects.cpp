/*
 * Steps three kinds of short-lived sprites that remove themselves when they are done. Each
 * constructor enters the registry of its class, builds and places its sprite and adds it to a
 * named layer; the destructor takes it out again. The text and the particle read their values from
 * curves and finish on the step after those stop running, while the trail copy counts its own
 * alpha down to 0. Finishing only reports to the registry, so an Update may still touch its sprite
 * afterwards.
 */
#include "game/garden/effects/fx_effects.h"

#include <utility>

#include "engine/core/color.h"
#include "engine/render/texture.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/effect_support.h"

namespace {

// Centred horizontally (1) and vertically (4).
constexpr int kCentred = 5;
// Additive alpha: the trail copies glow over what lies below.
constexpr int kAdditive = 2;

}  // namespace

// ---------------------------------------------------------------------------
// cFxFlyText

cFxFlyText::cFxFlyText(const TPoint& start, TString text, TString curvePrefix) : start_(start) {
  Registry().Enter(this);
  sprite_ = cTextSpriteExt::Create(kBoxWidth, kBoxHeight, 0, TString(kFont), kFontSize,
                                   TColor(0.0f, 0.0f, 0.0f, 1.0f), 0);
  sprite_->SetAlignment(kCentred);
  sprite_->SetPositionPoint(start_);
  sprite_->SetText(text);
  // The words sit on a card of their own: a garden's sky, foliage or night
  // may lie under them, and dark ink reads on the card whatever that is.
  // The card is a child drawn before the words, so it moves and fades with
  // them.
  TRect lines;
  // The text must already be set, as the card is sized and centred from these measured lines.
  sprite_->GetTextGraphic().Measure(&lines, 1.0f);
  if (!text.IsEmpty() && lines.Width() > 0) {
    plate_ = cSpriteExt::CreateTextured(kPlateLayer, TString(kPlateTexture));
    // The card's place is relative to the text's anchor: lines from 200 to 300 across with the
    // anchor at 250 put it at 0.
    const TVec2 anchor = sprite_->GetAnchor();
    plate_->SetPositionVec(
        TVec2((lines.left + lines.right) * 0.5f - anchor.x, (lines.top + lines.bottom) * 0.5f - anchor.y));
    if (const std::shared_ptr<TTexture> card = plate_->GetTexture(); card && card->GetWidth() > 0)
      plate_->SetScale(static_cast<float>(lines.Width() + 2 * kPlateMarginX) / card->GetWidth(),
                       static_cast<float>(lines.Height() + 2 * kPlateMarginY) / card->GetHeight());
    sprite_->AddChild(plate_);
  }
  StartCurve(TString(kCurveFile), curvePrefix, false, false);
  AddToEffectHolder(TString("effect"), sprite_);
}

cFxFlyText::~cFxFlyText() { RemoveFromEffectHolder(TString("effect"), sprite_); }

void cFxFlyText::Update(float dt) {
  if (!IsCurveRunning()) {
    Registry().Finish(this);
    return;
  }
  UpdateCurve(dt);
  const TPoint offset = GetPositionPoint();
  // The offset is added to the unchanged start point each time, so steps do not add up and
  // rounding cannot drift.
  sprite_->SetPositionPoint(TPoint(start_.x + offset.x, start_.y + offset.y));
  sprite_->SetAlpha(GetAlpha());
}

// ---------------------------------------------------------------------------
// cFxMoution

cFxMoution::cFxMoution(TString textureName, TVec2 position, float rotation, float fadeRate, float shrinkRate,
                       TString holderName, float scale)
    : position_(position),
      rotation_(rotation),
      scale_(scale),
      holderName_(std::move(holderName)),
      fadeRate_(fadeRate),
      shrinkRate_(shrinkRate) {
  Registry().Enter(this);
  sprite_ = cSpriteExt::CreateTextured(kSpriteLayer, textureName);
  sprite_->SetBlendMode(kAdditive);
  // Place, scale and alpha are set before the sprite joins its layer, so it is right before the
  // first Update.
  SetPosition(position_);
  SetRotation(rotation_);
  SetScale(scale_);
  SetAlpha(alpha_);
  AddToEffectHolder(holderName_, sprite_);
}

cFxMoution::~cFxMoution() { RemoveFromEffectHolder(holderName_, sprite_); }

void cFxMoution::SetAlpha(float alpha) { sprite_->SetAlpha(alpha); }
void cFxMoution::SetRotation(float radians) { sprite_->SetRotation(radians); }
void cFxMoution::SetPosition(const TVec2& position) { sprite_->SetPositionVec(position); }
void cFxMoution::SetScale(float scale) { sprite_->SetScale(scale, scale); }

void cFxMoution::Update(float dt) {
  // Alpha alone ends the effect, so the fade rate must be above 0. At 5 per second and steps of
  // 0.02 it loses 0.1 a step and is done after about ten.
  alpha_ -= fadeRate_ * dt;
  scale_ -= shrinkRate_ * dt;
  if (alpha_ <= 0.0f) {
    alpha_ = 0.0f;
    Registry().Finish(this);
  }
  SetPosition(position_);
  SetRotation(rotation_);
  SetScale(scale_);
  SetAlpha(alpha_);
}

// ---------------------------------------------------------------------------
// cFxParticle

cFxParticle::cFxParticle(TVec2 position, TString textureName, TString curveFile, TString curvePrefix,
                         TString holderName, int blendMode, float delay)
    : position_(position), holderName_(std::move(holderName)), delay_(delay) {
  Registry().Enter(this);
  sprite_ = cSpriteExt::CreateTextured(kSpriteLayer, textureName);
  sprite_->SetPositionVec(position_);
  sprite_->SetBlendMode(blendMode);
  StartCurve(curveFile, curvePrefix, false, false);
  // A step of zero length fetches the curves' first values, which the sprite then shows throughout
  // the delay.
  UpdateCurve(0.0f);
  CopyToSprite();
  AddToEffectHolder(holderName_, sprite_);
}

cFxParticle::~cFxParticle() { RemoveFromEffectHolder(holderName_, sprite_); }

void cFxParticle::CopyToSprite() {
  sprite_->SetAlpha(GetAlpha());
  sprite_->SetRotation(GetRotation());
  // The curves give an offset from the fixed base position, whereas alpha, rotation and scale are
  // taken from them as they are.
  sprite_->SetPositionVec(position_ + GetPosition());
  sprite_->SetScaleVec(GetScale());
}

void cFxParticle::Update(float dt) {
  if (delay_ > 0.0f) {
    // The step that uses up the delay returns too, so the curves first move on the next one: a
    // delay of 0.03 at steps of 0.02 holds two steps back.
    delay_ -= dt;
    return;
  }
  // Asking before advancing leaves the curves' last values on screen until the following step.
  if (!IsCurveRunning()) {
    Registry().Finish(this);
    return;
  }
  UpdateCurve(dt);
  CopyToSprite();
}
