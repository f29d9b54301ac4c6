// The social screens' own effect sprite and its particle functions.
//
// CWFacebook::TFxSprite runs one script-defined particle effect inside a
// window. Unlike the game's effect sprites it has no pool and no named
// parameters: the window that owns it advances it, children made by the
// script's CreateFx form a group (a sprite with children emits nothing of
// its own and only advances them), and an animation started by the script's
// PlayAnimation drives the value "dFrame" on the sprite's own clock. The
// scripts also get the remainder node fMod(a, b).
//
// Lifetime: sprites are owned by shared handles; the script functions
// bound to a sprite name it by address and act only while it is alive.
#pragma once

#include <memory>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "engine/particles/particle_system.h"
#include "engine/render/sprite.h"

class TAnimatedSprite;

namespace CWFacebook {

// Constant sources: each pushes the value it holds when evaluated.
template <class Derived, int N>
class TSocialConstantSource : public TParticleFunction {
 public:
  static std::shared_ptr<TParticleFunction> ClassId() { return std::make_shared<Derived>(); }
  bool IsKindOf(TParticleFunctionFactory id) const override {
    return id == &Derived::ClassId || TParticleFunction::IsKindOf(id);
  }
  uint8_t GetResultSize(uint8_t, const uint8_t*) const override { return N; }
  bool Evaluate(TParticleValueBuffer&, TParticleEvalContext& context) override {
    float v[N];
    static_cast<const Derived*>(this)->Read(v);
    return context.PushResult(v, N);
  }
};

class TEmitterLocus : public TSocialConstantSource<TEmitterLocus, 2> {
 public:
  const char* GetClassName() const override { return "TEmitterLocus"; }
  void Read(float* out) const {
    out[0] = value.x;
    out[1] = value.y;
  }
  TVec2 value{400.0f, 300.0f};
};

class TEmitterUp : public TSocialConstantSource<TEmitterUp, 2> {
 public:
  const char* GetClassName() const override { return "TEmitterUp"; }
  void Read(float* out) const {
    out[0] = value.x;
    out[1] = value.y;
  }
  TVec2 value{0.0f, -1.0f};
};

class TEmitterFrame : public TSocialConstantSource<TEmitterFrame, 1> {
 public:
  const char* GetClassName() const override { return "TEmitterFrame"; }
  void Read(float* out) const { out[0] = value; }
  float value = 0.0f;
};

// fMod(a, b): a when a is not above b; otherwise a minus as many whole b as
// leave a remainder not above b (so fMod(6, 2) is 0 and fMod(2, 2) is 2).
// A divisor of 0 or less, or a non-finite a, gives a back.
class FMod : public TParticleFunction {
 public:
  static std::shared_ptr<TParticleFunction> ClassId() { return std::make_shared<FMod>(); }
  const char* GetClassName() const override { return "FMod"; }
  bool IsKindOf(TParticleFunctionFactory id) const override {
    return id == &FMod::ClassId || TParticleFunction::IsKindOf(id);
  }
  uint8_t GetResultSize(uint8_t, const uint8_t*) const override { return 1; }
  // Needs two one-float operands.
  bool Evaluate(TParticleValueBuffer& particle, TParticleEvalContext& context) override;

  static float Compute(float a, float b);
};

class TFxSprite : public TSprite {
 public:
  static const char* ClassId();

  // Use Create; the sprite must be owned by a std::shared_ptr.
  explicit TFxSprite(int layer = 0);
  ~TFxSprite() override;

  // A sprite on the layer. With offerCreateFx the script function
  // "CreateFx" and the global "gParent" name this sprite. A non-empty file
  // is loaded (without reset); a failed load leaves the sprite without
  // script.
  static std::shared_ptr<TFxSprite> Create(int layer, const TString& fileName, bool offerCreateFx);

  const char* GetClassName() const override { return "TFxSprite"; }
  bool IsKindOf(TClassId id) const override { return id == &TFxSprite::ClassId || TSprite::IsKindOf(id); }
  // Places the emitter from the composed spec, draws the children of
  // negative layer and the texture, sets "dFrame" from the animation, draws
  // the particles at the particle offset (only when there are no child
  // effects), then the other children.
  void Draw(const TDrawSpec& parent, int depth) override;

  // Binds "PlayAnimation" and "fMod"; with a file, publishes "dLocus",
  // "dUp" and "dFrame" and loads it. False when the file does not load.
  bool Load(const TString& fileName, bool reset);
  // Also sets the offset of every child effect, recursively.
  void SetParticleOffset(const TVec3& offset);
  // Moves the own clock by ms; once drawn and while visible, updates the
  // particles (without child effects) or the child effects.
  void Update(int ms);

  const TVec3& GetParticleOffset() const { return particleOffset_; }
  const TEmitterLocus& GetLocus() const { return locus_; }
  const TEmitterUp& GetUp() const { return up_; }
  const TEmitterFrame& GetFrame() const { return frame_; }
  TLuaParticleSystem& GetSystem() { return system_; }
  const TString& GetFileName() const { return fileName_; }
  bool IsDrawn() const { return drawn_; }
  const std::vector<std::shared_ptr<TFxSprite>>& GetChildEffects() const { return childEffects_; }
  const std::shared_ptr<TAnimatedSprite>& GetAnimation() const { return animation_; }
  TClock& GetClock() { return clock_; }

  // Whether the address names a live effect sprite of this kind.
  static bool IsLive(const void* sprite);

 private:
  friend struct TSocialFxNatives;

  void BindCreateFx();
  void PlayAnimation(const TString& name);

  TVec3 particleOffset_;
  TEmitterLocus locus_;
  TEmitterUp up_;
  TEmitterFrame frame_;
  // Before the animation that runs on it, so that it goes last.
  TClock clock_;
  // After the functions it publishes, so that it goes first.
  TLuaParticleSystem system_;
  TString fileName_;
  bool drawn_ = false;
  std::vector<std::shared_ptr<TFxSprite>> childEffects_;
  std::shared_ptr<TAnimatedSprite> animation_;
};

}  // namespace CWFacebook
