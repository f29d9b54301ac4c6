// The game's sprites: engine sprites that carry the game's draw parameters
// (position, scale, alpha, rotation; optionally animated by curves) and a
// few direct settings of their own draw spec.
//
// Every draw first writes the draw parameters into the sprite's draw spec
// (transform and alpha), so game code moves, scales, fades and turns these
// sprites only through the parameters; the offset, colour, source
// rectangle, flags and blend mode of the spec keep what was set.
//
// cDrawParams is a virtual base: a class with several bases that need draw
// parameters has exactly one set of them.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/core/drawspec.h"
#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/render/animated_sprite.h"
#include "engine/render/sprite.h"
#include "engine/ui/text_sprite.h"
#include "game/framework/curves/draw_params.h"

// Direct settings of a draw spec owned elsewhere (a sprite's own, or a
// sprite holder's).
class cDrawSpecWrapper : public cDrawParamsListener {
 public:
  explicit cDrawSpecWrapper(TDrawSpec& spec) : spec_(spec) {}
  cDrawSpecWrapper(const cDrawSpecWrapper&) = delete;
  cDrawSpecWrapper& operator=(const cDrawSpecWrapper&) = delete;

  // The image point placed on the origin.
  void SetOffset(const TVec2& offset);
  void ClearOffset();
  // Only this part of the texture is drawn (right and bottom exclusive).
  void SetSourceRect(int left, int top, int right, int bottom);
  void ClearSourceRect();
  // The source rectangle and whether it is in force.
  TRect GetSourceRect() const { return spec_.sourceRect; }
  bool HasSourceRect() const { return (spec_.flags & TDrawSpec::kSourceRect) != 0; }
  // The blend mode of the spec (-1 keeps the parent's, 0 normal, 2
  // additive). SetLayer is the same operation under its other name; it does
  // not move a sprite among its siblings.
  void SetBlendMode(int mode) { spec_.blendMode = mode; }
  void SetLayer(int mode) { SetBlendMode(mode); }
  int GetBlendMode() const { return spec_.blendMode; }
  // Mirror left to right.
  void SetHFlip() { spec_.flags |= TDrawSpec::kMirrorX; }
  void ClearHFlip() { spec_.flags &= ~TDrawSpec::kMirrorX; }

  TDrawSpec& GetWrappedSpec() { return spec_; }
  const TDrawSpec& GetWrappedSpec() const { return spec_; }
  // The spec the next draw draws with: the draw parameters as they are now
  // written over the spec's direct settings.
  TDrawSpec SpecOfNextDraw() const;

 protected:
  // Transform = scale, then rotation, then the position; alpha from the
  // parameters unless withAlpha is false.
  void WriteDrawParams(bool withAlpha);
  void WriteDrawParamsInto(TDrawSpec& spec, bool withAlpha) const;

 private:
  TDrawSpec& spec_;
};

// A textured sprite.
class cSpriteExt : public TSprite, public cDrawSpecWrapper {
 public:
  static const char* ClassId();

  explicit cSpriteExt(int layer = 0);
  ~cSpriteExt() override;

  static std::shared_ptr<cSpriteExt> Create(int layer = 0);
  // With the texture of the name from the resource manager.
  static std::shared_ptr<cSpriteExt> CreateTextured(int layer, const TString& textureName);
  // Placed, textured and parameterised by an INI section: "position",
  // "layer", "scale", "alpha", "rotation" (radians), "imageName" and
  // "atlasName".
  static std::shared_ptr<cSpriteExt> CreateFromIni(const TString& iniName, const TString& section);

  const char* GetClassName() const override { return "cSpriteExt"; }
  bool IsKindOf(TClassId id) const override { return id == &cSpriteExt::ClassId || TSprite::IsKindOf(id); }
  void Draw(const TDrawSpec& parent, int depth) override;

  // Unqualified on a sprite, SetLayer is the sprite's layer among its
  // siblings; the blend mode is SetBlendMode.
  using TSprite::SetLayer;

  // Nothing for an empty name; otherwise the texture of the name.
  void SetTextureByName(const TString& name);
  // Shows one frame of an atlas (an image and a frame description of one
  // name): its image as the texture, the frame as the source rectangle.
  // False, with nothing changed, when the atlas, its frame or its image is
  // missing.
  bool SetAtlasFrame(const TString& atlasName, const TString& frameName);
};

// An animated sprite that can also play named frame sequences by elapsed
// time. A sequence is a list of 1-based frame numbers: a global table of
// that name in the animated texture's script.
class cAnimatedSpriteExt : public TAnimatedSprite, public cDrawSpecWrapper {
 public:
  static const char* ClassId();

  explicit cAnimatedSpriteExt(int layer = 0);
  ~cAnimatedSpriteExt() override;

  static std::shared_ptr<cAnimatedSpriteExt> Create(int layer = 0);

  const char* GetClassName() const override { return "cAnimatedSpriteExt"; }
  bool IsKindOf(TClassId id) const override {
    return id == &cAnimatedSpriteExt::ClassId || TSprite::IsKindOf(id);
  }
  void Draw(const TDrawSpec& parent, int depth) override;
  // Whether the sprite, visible, shows an opaque pixel of its current
  // frame at the point inside the parent's spec, placed by its draw
  // parameters as they are now (TSprite::OpaqueAt with the spec its next
  // draw writes): read from the frame's alpha mask, with no device.
  bool ShowsAt(const TPoint& point, const TDrawSpec& parent) const;
  // The draw parameters' alpha.
  virtual void SetAlpha(float alpha) { cDrawParams::SetAlpha(alpha); }

  using TSprite::SetLayer;

  // The animated texture of the name from the resource manager.
  void SetAnimatedTexture(const TString& name);
  // For a sprite that keeps its scripts, before its first play: the script
  // state of each animation of the names is built now, as its first play
  // would build it, and kept for the plays to come, so that none of them
  // builds one. The sprite keeps the texture it shows and plays nothing.
  void PrepareAnimations(std::span<const TString> names);
  // Selects a sequence lasting the given seconds and shows its first
  // frame. A new name reads the frame list from the texture's script; the
  // current name keeps the list and restarts it.
  void SetSequence(const TString& name, float seconds);
  // Moves the sequence on: with n frames over length L, each frame shows
  // for L / (n - 1) seconds and the last is reached at L.
  void Advance(float seconds);
  bool IsFinished() const { return length_ <= time_; }

  const std::vector<int32_t>& GetFrameList() const { return frames_; }
  const TString& GetSequenceName() const { return sequence_; }
  float GetSequenceTime() const { return time_; }
  float GetFrameStep() const { return step_; }

 private:
  void ReadFrameList(const TString& name);

  std::vector<int32_t> frames_;
  TString sequence_;
  float length_ = 0.0f;
  float time_ = 0.0f;
  float step_ = 0.0f;
};

// A text sprite: a laid-out text in a box of fixed size.
class cTextSpriteExt : public TTextSprite, public cDrawSpecWrapper {
 public:
  static const char* ClassId();

  cTextSpriteExt(uint32_t width, uint32_t height, int layer = 0);
  ~cTextSpriteExt() override;

  // A width x height box with the colour, font size, font and the given
  // alignment flags added to those it has.
  static std::shared_ptr<cTextSpriteExt> Create(int width, int height, int alignment, const TString& font,
                                                int fontSize, const TColor& color, int layer);
  // Placed and labelled by an INI section: "position", "layer", "scale",
  // "alpha", "rotation", "width", "height" and "text" (a string-table
  // label).
  static std::shared_ptr<cTextSpriteExt> CreateFromIni(const TString& iniName, const TString& section);

  const char* GetClassName() const override { return "cTextSpriteExt"; }
  bool IsKindOf(TClassId id) const override {
    return id == &cTextSpriteExt::ClassId || TSprite::IsKindOf(id);
  }
  void Draw(const TDrawSpec& parent, int depth) override;

  using TSprite::SetLayer;
};
