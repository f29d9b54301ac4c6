// Particle functions that carry values from the game into an effect script:
// the emitter position and up direction of an effect sprite, and named
// parameters of one, two or four floats. Each is a constant source: it
// ignores its operands and the particle, and pushes the value it holds at
// the moment of evaluation. The value is a public field that the owner
// writes directly.
#pragma once

#include <memory>

#include "engine/core/color.h"
#include "engine/core/vec.h"
#include "engine/particles/particle_function.h"

// Shared by the five classes: pushes the N floats Derived::Read gives.
template <class Derived, int N>
class TConstantParticleSource : public TParticleFunction {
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

class TEmitterLocus : public TConstantParticleSource<TEmitterLocus, 2> {
 public:
  const char* GetClassName() const override { return "TEmitterLocus"; }
  void Read(float* out) const {
    out[0] = value.x;
    out[1] = value.y;
  }
  // The centre of the 1024 x 768 screen until the owner moves it.
  TVec2 value{512.0f, 384.0f};
};

class TEmitterUp : public TConstantParticleSource<TEmitterUp, 2> {
 public:
  const char* GetClassName() const override { return "TEmitterUp"; }
  void Read(float* out) const {
    out[0] = value.x;
    out[1] = value.y;
  }
  TVec2 value{0.0f, -1.0f};
};

class TParticleParam1 : public TConstantParticleSource<TParticleParam1, 1> {
 public:
  const char* GetClassName() const override { return "TParticleParam1"; }
  void Read(float* out) const { out[0] = value; }
  float value = 0.0f;
};

class TParticleParam2 : public TConstantParticleSource<TParticleParam2, 2> {
 public:
  TParticleParam2() = default;
  explicit TParticleParam2(const TVec2& v) : value(v) {}
  const char* GetClassName() const override { return "TParticleParam2"; }
  void Read(float* out) const {
    out[0] = value.x;
    out[1] = value.y;
  }
  TVec2 value;
};

class TParticleParamColor : public TConstantParticleSource<TParticleParamColor, 4> {
 public:
  TParticleParamColor() = default;
  explicit TParticleParamColor(const TColor& c) : value{c.r, c.g, c.b, c.a} {}
  const char* GetClassName() const override { return "TParticleParamColor"; }
  void Read(float* out) const {
    for (int i = 0; i < 4; ++i) out[i] = value[i];
  }
  // Red, green, blue, alpha.
  float value[4] = {1.0f, 1.0f, 1.0f, 1.0f};
};
