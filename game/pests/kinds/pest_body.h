// The sprites of a pest and how they move together: the body (its
// animation on the "game" timer's clock), the hover highlight drawn over
// it, the ice of the frozen state, the shadow, the health bar and its
// background, the hit effect and the appear effect. A kind that shows more
// (the spider's thread, an aura's ring, a further effect) adds those as
// parts of its own. The pest owns one; the world holder "objects" shows the
// sprites while the pest lives.
#pragma once

#include <array>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"

class cAnimatedSpriteExt;
class cSpriteExt;
class TFxSprite;
class TSprite;

class cPestBody {
 public:
  // Where a part is drawn: `value` above the ground point's y, or, when
  // fixed, at the layer `value` wherever the pest stands.
  struct Depth {
    int value = 0;
    bool fixed = false;
  };
  static constexpr Depth Fixed(int layer) { return Depth{layer, true}; }

  // Draw depths of the body's own parts.
  struct Depths {
    Depth shadow;
    Depth body;
    Depth healthBar;
    Depth ice;
    Depth hitEffect;
  };

  // Builds the parts for the garden: the body and highlight on the
  // animation, the garden's ice and shadow, the health bar (its full
  // source rectangle kept), the hit effect and the appear effect of the
  // file (both inactive); then puts them into "objects" in the order
  // shadow, body, health-bar background, ice, hit effect, appear effect.
  // The body is invisible (alpha 0) and the bar hidden until the pest shows.
  cPestBody(int garden, const TString& firstAnimation, const TString& appearEffect, const Depths& depths);
  ~cPestBody();
  cPestBody(const cPestBody&) = delete;
  cPestBody& operator=(const cPestBody&) = delete;

  // A further sprite of the pest: put into "objects" after those there
  // already, taken out with the rest, and layered at its depth whenever the
  // pest is placed (see LayerPart).
  void AddPart(const std::shared_ptr<TSprite>& sprite, Depth depth,
               const std::shared_ptr<TSprite>& before = nullptr);
  // Layers a sprite "objects" already holds (the appear effect, say) at its
  // depth whenever the pest is placed. Parts are layered in a fixed order,
  // the body's own first (shadow, body, bar, ice, hit effect), a new one
  // last or right before `before`; of two parts on one layer the later is
  // drawn over the earlier.
  void LayerPart(const std::shared_ptr<TSprite>& sprite, Depth depth,
                 const std::shared_ptr<TSprite>& before = nullptr);

  // The script states of the body's animations of the names and of the
  // ice's are built now (see cAnimatedSpriteExt::PrepareAnimations), so
  // that the pest's changes of state build none.
  void PrepareAnimations(std::span<const TString> names);
  // Stops the body's script, gives body and highlight the animation,
  // mirrors the body for directions 5 to 7 (the left-hand ones) and plays
  // the function.
  void SetAnimation(const TString& name, int direction, const char* function = "DoAnim");
  // The same with the table's animation for the direction (the one for 4,
  // facing down, while the direction is not one of the eight).
  void SetAnimation(const std::array<TString, 8>& table, int direction, const char* function = "DoAnim");
  // The current animation's name and the function it plays.
  const TString& Animation() const { return animation_; }
  const TString& AnimationFunction() const { return animationFunction_; }

  // Every part at the ground point p: each part on its layer, the body at
  // bodyAt, the shadow at p + shadowOffset, the ice at p, the bar's
  // background at p + barOffset, the hit effect's emitter at p.
  void Place(const TPoint& p, const TPoint& bodyAt, TPoint shadowOffset, TVec2 barOffset);
  // The layer the body is drawn at while the pest stands at p: the rank a
  // press on the pest takes among the garden's objects.
  int BodyLayer(const TPoint& p) const;
  // The shadow's offset of the eight by direction; none while the
  // direction is not one of them.
  static TPoint ShadowOffset(const std::array<TPoint, 8>& offsets, int direction);
  // The frame's look: the highlight shows the body's frame, the health bar
  // and its background the alpha.
  void ShowFrame(float healthBarAlpha);
  // The frozen state: the ice shows and plays the function, the body
  // stands still.
  void Freeze(const char* iceFunction);
  // Once the ice's function has ended: the ice hidden, and true.
  bool Thawed();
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
  struct Layered {
    std::shared_ptr<TSprite> sprite;
    Depth depth;
  };

  std::shared_ptr<cAnimatedSpriteExt> body_;
  std::shared_ptr<cAnimatedSpriteExt> highlight_;
  std::shared_ptr<cAnimatedSpriteExt> ice_;
  std::shared_ptr<cSpriteExt> healthBar_;
  std::shared_ptr<cSpriteExt> healthBarBack_;
  std::shared_ptr<cSpriteExt> shadow_;
  std::shared_ptr<TFxSprite> hitEffect_;
  std::shared_ptr<TFxSprite> appearEffect_;
  TRect healthBarRect_;
  TString animation_;
  TString animationFunction_;
  // What "objects" holds of the pest, in the order it was put there.
  std::vector<std::shared_ptr<TSprite>> held_;
  // The parts in the order they are layered.
  std::vector<Layered> layered_;
  Depth bodyDepth_;
};
