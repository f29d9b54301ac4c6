// The sprites of a walking pest and how they move together: the body
// (its animation on the "game" timer's clock), the hover highlight drawn
// over it, the ice of the frozen state, the shadow, the health bar and its
// background, the hit effect and the appear effect. The pest owns one; the
// world holder "objects" shows the sprites while the pest lives.
#pragma once

#include <memory>
#include <span>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"

class cAnimatedSpriteExt;
class cSpriteExt;
class TFxSprite;

class cPestBody {
 public:
  // Draw depths of the parts above the ground point's y.
  struct Depths {
    int shadow;
    int body;
    int healthBar;
    int ice;
    int hitEffect;
  };

  // Builds the parts for the garden: the body and highlight on the
  // animation, the garden's ice and shadow, the health bar (its full
  // source rectangle kept), the hit effect and the appear effect of the
  // file (both inactive); then puts them into "objects" in the order
  // shadow, body, health-bar background, ice, hit effect, appear effect.
  // The body is invisible (alpha 0) and the bar hidden until the pest shows.
  cPestBody(int garden, const TString& firstAnimation, const TString& appearEffect);
  ~cPestBody();
  cPestBody(const cPestBody&) = delete;
  cPestBody& operator=(const cPestBody&) = delete;

  // The script states of the body's animations of the names and of the
  // ice's are built now (see cAnimatedSpriteExt::PrepareAnimations), so
  // that the pest's changes of state build none.
  void PrepareAnimations(std::span<const TString> names);
  // Stops the body's script, gives body and highlight the animation,
  // mirrors the body for directions 5 to 7 (the left-hand ones) and plays
  // "DoAnim".
  void SetAnimation(const TString& name, int direction);
  // Every part at the ground point p: the body at p + bodyOffset
  // (truncated), the shadow at p + its offset for the direction (p while
  // the direction is 8, none yet), the ice at p, the bar's background at
  // p + barOffset, the hit effect's emitter at p; depths p.y + the depths.
  // Answers the body's point.
  TPoint Place(const TPoint& p, TVec2 bodyOffset, TPoint shadowOffset, TVec2 barOffset, const Depths& depths);
  // Hides the parts of a gone pest and pauses its body.
  void Hide();

  const std::shared_ptr<cAnimatedSpriteExt>& Body() const { return body_; }
  const std::shared_ptr<cAnimatedSpriteExt>& Highlight() const { return highlight_; }
  const std::shared_ptr<cAnimatedSpriteExt>& Ice() const { return ice_; }
  const std::shared_ptr<cSpriteExt>& Shadow() const { return shadow_; }
  const std::shared_ptr<cSpriteExt>& HealthBar() const { return healthBar_; }
  const std::shared_ptr<cSpriteExt>& HealthBarBack() const { return healthBarBack_; }
  const std::shared_ptr<TFxSprite>& HitEffect() const { return hitEffect_; }
  const std::shared_ptr<TFxSprite>& AppearEffect() const { return appearEffect_; }
  const TRect& HealthBarRect() const { return healthBarRect_; }

 private:
  std::shared_ptr<cAnimatedSpriteExt> body_;
  std::shared_ptr<cAnimatedSpriteExt> highlight_;
  std::shared_ptr<cAnimatedSpriteExt> ice_;
  std::shared_ptr<cSpriteExt> healthBar_;
  std::shared_ptr<cSpriteExt> healthBarBack_;
  std::shared_ptr<cSpriteExt> shadow_;
  std::shared_ptr<TFxSprite> hitEffect_;
  std::shared_ptr<TFxSprite> appearEffect_;
  TRect healthBarRect_;
};
