// The device state both backends keep: render states, texture stage 0, the bound
// texture, transforms, viewport and material, with the per-frame counters. A set
// that does not change the value costs nothing and is not counted.
#pragma once

#include <array>

#include "engine/sys/gl/gfx_device.h"

class TGfxStateDevice : public TGfxDevice {
 public:
  TGfxStateDevice();

  TGfxResult SetRenderState(TGfxRS state, uint32_t value) override;
  uint32_t GetRenderState(TGfxRS state) const override;
  TGfxResult SetTextureStageState(int stage, TGfxTSS state, uint32_t value) override;
  uint32_t GetTextureStageState(int stage, TGfxTSS state) const override;
  TGfxResult SetTexture(int stage, TGfxSurfaceId id) override;
  TGfxSurfaceId GetTexture(int stage) const override;
  TGfxResult SetTransform(TGfxTransform which, const float m[16]) override;
  void GetTransform(TGfxTransform which, float m[16]) const override;
  TGfxResult SetViewport(const TGfxViewport& vp) override;
  TGfxViewport GetViewport() const override;
  TGfxResult SetMaterial(const TGfxMaterial& m) override;
  TGfxFrameStats GetFrameStats() const override { return stats_; }
  TGfxFrameStats GetLastFrameStats() const override { return lastStats_; }

 protected:
  // Called before a state really changes (so a backend can send pending draws).
  virtual void BeforeStateChange() {}
  // Size of the render target, for viewport checks; 0 x 0 accepts any viewport.
  virtual void RenderTargetSize(int* w, int* h) const = 0;
  // The device is in place; without it every state call fails.
  virtual bool DeviceReady() const = 0;
  void ResetStates();
  void EndFrameStats();

  std::array<uint32_t, static_cast<size_t>(TGfxRS::Count)> rs_{};
  std::array<uint32_t, static_cast<size_t>(TGfxTSS::Count)> tss_{};
  TGfxSurfaceId texture_ = kGfxNoSurface;
  std::array<std::array<float, 16>, 3> transforms_{};
  TGfxViewport viewport_;
  TGfxMaterial material_;
  TGfxFrameStats stats_;
  TGfxFrameStats lastStats_;
};
