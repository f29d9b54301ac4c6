// Particle renderers: how a particle system's live particles reach the
// screen. A renderer also names the first members of every particle (the
// script text it hands to the system) and their default values.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "engine/render/renderer.h"

class TParticleCollection;
class TTexture;

class TParticleRenderer {
 public:
  virtual ~TParticleRenderer() = default;
  // Draws the live particles moved by offset (x, y, depth); factor scales
  // their alpha; capacity is the collection's run count.
  virtual void Draw(const TVec3& offset, float factor, const TParticleCollection& particles,
                    int capacity) = 0;
  virtual int SetTexture(const std::shared_ptr<TTexture>& texture) = 0;
  // An option with 1 to 4 floats; unknown names are ignored.
  virtual void SetOption(const TString& name, const float* values) = 0;
  virtual const float* GetDefaults() const = 0;
  virtual int GetDefaultCount() const = 0;
  // Script text that allocates the renderer's members.
  virtual TString GetInitString() const = 0;
};

// Draws each live particle as one textured, coloured, rotated quad, all in
// one draw call (or one per 16,384 particles: 16-bit indices reach no
// further). Members: pPosition (base 0, 2 floats), pUp (2, 2), pScale (4, 1),
// pColor (5, 4), pFrame (9, 1).
class T2dParticleRenderer : public TParticleRenderer {
 public:
  static constexpr int kDefaultCount = 10;
  // Quads per draw call.
  static constexpr int kQuadsPerCall = 16384;

  // Reads the setting "brokenindexedverts": non-zero draws 6 vertices per
  // particle without indices.
  T2dParticleRenderer();
  ~T2dParticleRenderer() override;
  T2dParticleRenderer(const T2dParticleRenderer&) = delete;
  T2dParticleRenderer& operator=(const T2dParticleRenderer&) = delete;

  void Draw(const TVec3& offset, float factor, const TParticleCollection& particles, int capacity) override;
  int SetTexture(const std::shared_ptr<TTexture>& texture) override;
  void SetOption(const TString& name, const float* values) override;
  const float* GetDefaults() const override { return defaults_; }
  int GetDefaultCount() const override { return kDefaultCount; }
  TString GetInitString() const override;

  int GetBlendMode() const { return blendMode_; }
  TVec2 GetBaseSize() const { return baseSize_; }
  const std::shared_ptr<TTexture>& GetTexture() const { return texture_; }
  bool IsNonIndexed() const { return nonIndexed_; }

  // The arrays shared by every renderer (for tests and measurements).
  static size_t GetSharedVertexCount();
  static size_t GetSharedIndexCount();
  static int GetLiveRendererCount();

  // A channel in 0..1 as a byte: saturated, NaN as 0.
  static uint8_t ChannelByte(float c);
  // The vertex colour of a particle colour and draw factor (ARGB).
  static uint32_t PackColor(const float* rgba, float factor);

 private:
  void PrepareBuffers(int capacity);

  int blendMode_ = kBlendNormal;
  TVec2 baseSize_{1.0f, 1.0f};
  float defaults_[kDefaultCount] = {0, 0, 0, -1, 1, 1, 1, 1, 1, 0};
  std::shared_ptr<TTexture> texture_;
  bool nonIndexed_ = false;
};
