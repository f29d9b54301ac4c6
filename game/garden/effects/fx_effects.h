// Three small registered effects of the garden and the laboratory:
//
//   cFxFlyText   a short text that rises and fades above a point, driven by
//                the curves of "curves/fx_text.xml" under a name prefix
//   cFxMoution   one fading, shrinking, additive copy of an image (the
//                trails of the flying images)
//   cFxParticle  one textured sprite whose alpha, position offset, scale
//                and rotation follow a curve animation, optionally after a
//                delay (highlights, sparkles, the environment's drops)
//
// Like the flying images they are created with new and owned by the
// registry of their class, which steps them and deletes them once done.
#pragma once

#include <memory>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/framework/curves/draw_params.h"
#include "game/garden/effects/fx_registry.h"

class cSpriteExt;
class cTextSpriteExt;

class cFxFlyText final : public cDrawParamsListener, public cFxEntry {
 public:
  static constexpr const char* kCurveFile = "curves/fx_text.xml";
  static constexpr const char* kFont = "fonts/minion_reg.mvec";
  static constexpr int kBoxWidth = 500;
  static constexpr int kBoxHeight = 300;
  static constexpr int kFontSize = 17;
  // The card under the words: its picture, stretched to the laid-out lines
  // plus these margins, and its layer among the text sprite's children
  // (below 0: drawn before the words).
  static constexpr const char* kPlateTexture = "interface/game/pop_up/back";
  static constexpr int kPlateMarginX = 6;
  static constexpr int kPlateMarginY = 3;
  static constexpr int kPlateLayer = -1;

  // The text centred at the start point, moved and faded by the curves
  // prefix.x, prefix.y and prefix.alpha (prefixes such as "bud_1" or the
  // empty one), in the world's layer "effect".
  cFxFlyText(const TPoint& start, TString text, TString curvePrefix);
  ~cFxFlyText() override;
  cFxFlyText(const cFxFlyText&) = delete;
  cFxFlyText& operator=(const cFxFlyText&) = delete;

  // While the curves run: advance them and place the text at the start
  // point plus their position (truncated to whole pixels) with their alpha.
  // The step after they ended finishes the effect.
  void Update(float dt);

  static cFxRegistry<cFxFlyText>& Registry();
  static void UpdateAll(float dt) { Registry().UpdateAll(dt); }
  static void PurgeFinished() { Registry().PurgeFinished(); }
  static void DeleteAll();
  static std::size_t GetActiveCount() { return Registry().GetActiveCount(); }

  const std::shared_ptr<cTextSpriteExt>& GetSprite() const { return sprite_; }
  const TPoint& GetStart() const { return start_; }
  // The card under the words (none for an empty text).
  const std::shared_ptr<cSpriteExt>& GetPlate() const { return plate_; }

 private:
  std::shared_ptr<cTextSpriteExt> sprite_;
  std::shared_ptr<cSpriteExt> plate_;
  TPoint start_;
};

class cFxMoution final : public cFxEntry {
 public:
  static constexpr int kSpriteLayer = 1999;

  // An additive copy of the texture at the position, rotation and scale,
  // losing fadeRate of alpha and shrinkRate of scale per second; finished
  // once its alpha reaches 0.
  cFxMoution(TString textureName, TVec2 position, float rotation, float fadeRate, float shrinkRate,
             TString holderName, float scale);
  ~cFxMoution();
  cFxMoution(const cFxMoution&) = delete;
  cFxMoution& operator=(const cFxMoution&) = delete;

  void SetAlpha(float alpha);
  void SetRotation(float radians);
  void SetPosition(const TVec2& position);
  void SetScale(float scale);
  void Update(float dt);

  static cFxRegistry<cFxMoution>& Registry();
  static void UpdateAll(float dt) { Registry().UpdateAll(dt); }
  static void PurgeFinished() { Registry().PurgeFinished(); }
  static void DeleteAll();
  static std::size_t GetActiveCount() { return Registry().GetActiveCount(); }

  const std::shared_ptr<cSpriteExt>& GetSprite() const { return sprite_; }
  float GetAlpha() const { return alpha_; }
  float GetScale() const { return scale_; }

 private:
  std::shared_ptr<cSpriteExt> sprite_;
  TVec2 position_;
  float rotation_;
  float scale_;
  float alpha_ = 1.0f;
  TString holderName_;
  float fadeRate_;
  float shrinkRate_;
};

class cFxParticle final : public cDrawParamsListener, public cFxEntry {
 public:
  static constexpr int kSpriteLayer = 1;

  // The texture at the position plus the curves' offset, shown from the
  // start with the curves' first values; after the delay the curves of the
  // file under the prefix move it. blendMode: -1 keep, 0 normal, 2 additive.
  // Without curves it finishes at its first step after the delay.
  cFxParticle(TVec2 position, TString textureName, TString curveFile, TString curvePrefix, TString holderName,
              int blendMode, float delay);
  ~cFxParticle() override;
  cFxParticle(const cFxParticle&) = delete;
  cFxParticle& operator=(const cFxParticle&) = delete;

  void Update(float dt);

  static cFxRegistry<cFxParticle>& Registry();
  static void UpdateAll(float dt) { Registry().UpdateAll(dt); }
  static void PurgeFinished() { Registry().PurgeFinished(); }
  static void DeleteAll();
  static std::size_t GetActiveCount() { return Registry().GetActiveCount(); }

  const std::shared_ptr<cSpriteExt>& GetSprite() const { return sprite_; }
  const TVec2& GetBasePosition() const { return position_; }
  float GetDelay() const { return delay_; }

 private:
  // Alpha, rotation, position (the base plus the curves') and scale.
  void CopyToSprite();

  std::shared_ptr<cSpriteExt> sprite_;
  TVec2 position_;
  TString holderName_;
  float delay_;
};
