// What both backends keep: the surfaces by id (with the front and back surface of
// the display), and the device state: render states, texture stage 0, the bound
// texture, transforms, viewport and material, with the per-frame counters. A set
// that does not change the value costs nothing and is not counted.
#pragma once

#include <array>
#include <map>
#include <memory>

#include "engine/sys/gl/gfx_device.h"

// What every surface has, whatever holds its pixels. Each backend derives its own
// record and keeps only records of that type.
struct TGfxSurfaceRecord {
  virtual ~TGfxSurfaceRecord() = default;
  TGfxSurfaceDesc desc;
  TGfxSurfaceId zbuffer = kGfxNoSurface;  // attached depth surface
  bool lost = false;
  bool locked = false;
};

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

  TGfxResult GetAttachedBackBuffer(TGfxSurfaceId front, TGfxSurfaceId* back) override;
  TGfxResult GetSurfaceDesc(TGfxSurfaceId id, TGfxSurfaceDesc* desc) override;
  TGfxResult IsLost(TGfxSurfaceId id) override;
  TGfxResult RestoreSurface(TGfxSurfaceId id) override;
  TGfxResult RestoreAllSurfaces() override;
  TGfxResult AttachZBuffer(TGfxSurfaceId target, TGfxSurfaceId zbuffer) override;
  TGfxSurfaceId GetRenderTarget() override { return renderTarget_; }

 protected:
  // The result a backend forces on the surface operation `op` (its method name)
  // after the surfaces are found and before it takes effect; kGfxOk lets it run.
  virtual TGfxResult ForcedResult(const char* /*op*/) { return kGfxOk; }
  // Whether `zbuffer` can serve as the depth surface of other surfaces.
  virtual bool IsZBuffer(const TGfxSurfaceRecord& /*zbuffer*/) const { return true; }

  // Gives the surface a new id and keeps it.
  TGfxSurfaceId AddSurface(std::unique_ptr<TGfxSurfaceRecord> surface);
  // The surface of `id` (nullptr when unknown), as the backend's record type.
  template <class Record>
  Record* FindSurface(TGfxSurfaceId id) const {
    auto it = surfaces_.find(id);
    return it == surfaces_.end() ? nullptr : static_cast<Record*>(it->second.get());
  }
  // Drops the surface and every reference the device state holds to it.
  void ForgetSurface(TGfxSurfaceId id);
  void ForgetAllSurfaces();
  // The rectangle a lock of `surface` covers: all of it, or `rect` when that is
  // a non-empty part of it (false otherwise).
  static bool LockRectangle(const TGfxSurfaceRecord& surface, const TGfxRect* rect, TGfxRect* out);
  // Whether both rectangles are non-empty and lie inside their surfaces.
  static bool CopyRectsInside(const TGfxSurfaceRecord& dst, const TGfxRect& dstRect,
                              const TGfxSurfaceRecord& src, const TGfxRect& srcRect);

  // Called before a state really changes (so a backend can send pending draws).
  virtual void BeforeStateChange() {}
  // Size of the render target, for viewport checks; 0 x 0 accepts any viewport.
  void RenderTargetSize(int* w, int* h) const;
  // The device is in place; without it every state call fails.
  virtual bool DeviceReady() const = 0;
  void ResetStates();
  void EndFrameStats();

  std::map<TGfxSurfaceId, std::unique_ptr<TGfxSurfaceRecord>> surfaces_;
  TGfxSurfaceId front_ = kGfxNoSurface, back_ = kGfxNoSurface;
  TGfxSurfaceId renderTarget_ = kGfxNoSurface;

  std::array<uint32_t, static_cast<size_t>(TGfxRS::Count)> rs_{};
  std::array<uint32_t, static_cast<size_t>(TGfxTSS::Count)> tss_{};
  TGfxSurfaceId texture_ = kGfxNoSurface;
  std::array<std::array<float, 16>, 3> transforms_{};
  TGfxViewport viewport_;
  TGfxMaterial material_;
  TGfxFrameStats stats_;
  TGfxFrameStats lastStats_;
};
