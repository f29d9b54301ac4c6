// The display device on OpenGL 2.1 (compatibility profile, fixed function) with
// framebuffer objects.
//
// How the surface model maps onto GL:
// - every colour surface is a GL texture whose row 0 is the picture's top row;
//   the back surface is such a texture drawn into through a framebuffer object,
//   so its content survives presents (the engine redraws only what changed)
//   and it keeps the alpha that drawing writes, whatever its format says;
// - the primary (front) surface is a texture too; showing it draws it into the
//   window, scaled and letterboxed when the window is larger (full screen);
// - surfaces in 16-bit formats keep 8 bits per channel in GL but store only
//   values the format can hold, and locks hand out the packed format;
// - pixel centres sit on integer coordinates as the engine's drawing assumes:
//   the device adds the half-pixel shift between that convention and GL's;
// - consecutive draws with unchanged states are collected into one GL draw.
//
// All GL work happens on the thread that opened the device; calls from any
// other thread fail with kGfxErrWasStillDrawing and touch nothing.
#pragma once

#include <memory>
#include <thread>
#include <vector>

#include "engine/sys/gl/gfx_state_device.h"

namespace sys {
class Window;
}

class TGlDevice : public TGfxStateDevice {
 public:
  // Draws into `window` (not owned), whose GL context must be current on this thread.
  explicit TGlDevice(sys::Window* window);
  // Owns the window.
  explicit TGlDevice(std::unique_ptr<sys::Window> window);
  ~TGlDevice() override;

  sys::Window* GetWindow() const { return window_; }
  // Where the display appears inside the window's drawable (GL pixels, top-left origin).
  TGfxRect GetPresentRect() const;
  // Texture of a surface, for tests that look underneath.
  unsigned GetGlTexture(TGfxSurfaceId id);

  TGfxDesktop GetDesktop() override;
  std::vector<TGfxAdapterInfo> EnumerateAdapters() override;
  TGfxResult Open(int adapter) override;
  bool IsOpen() const override { return open_; }
  void Close() override;
  TGfxResult SetCooperativeLevel(bool fullScreenExclusive, bool preserveFpu) override;
  TGfxResult TestCooperativeLevel() override;
  uint64_t GetTotalVideoMemory() override;
  std::vector<TGfxMode> EnumerateModes() override;
  TGfxResult SetDisplayMode(int width, int height, int bitsPerPixel) override;
  void RestoreDisplayMode() override;
  void PrepareWindow(bool fullScreen, int width, int height, bool embedded) override;
  TGfxResult CreatePrimary(bool flipChain, bool antialiasHint, TGfxSurfaceId* front) override;
  TGfxResult CreateSurface(const TGfxSurfaceDesc& desc, TGfxSurfaceId* out) override;
  TGfxResult CreateTexture(int* width, int* height, const TGfxPixelFormat& format, bool mipmaps,
                           TGfxSurfaceId* out) override;
  void ReleaseSurface(TGfxSurfaceId id) override;
  TGfxResult RestoreAllSurfaces() override;
  TGfxResult AttachZBuffer(TGfxSurfaceId target, TGfxSurfaceId zbuffer) override;
  TGfxResult Lock(TGfxSurfaceId id, const TGfxRect* rect, TGfxLockedRect* out) override;
  TGfxResult Unlock(TGfxSurfaceId id) override;
  TGfxResult Blt(TGfxSurfaceId dst, const TGfxRect* dstRect, TGfxSurfaceId src,
                 const TGfxRect* srcRect) override;
  TGfxResult BltFast(TGfxSurfaceId dst, int x, int y, TGfxSurfaceId src, const TGfxRect* srcRect) override;
  TGfxResult ColorFill(TGfxSurfaceId dst, const TGfxRect* rect, uint32_t packed) override;
  TGfxResult LoadTexture(TGfxSurfaceId id, const uint8_t* pixels, int pitchPixels, int width, int height,
                         bool linearMipFilter) override;
  void EvictManagedTextures() override {}
  TGfxResult ShowBackBuffer(TGfxSurfaceId front, TGfxSurfaceId back, bool windowed) override;
  TGfxResult GetFlipStatus(TGfxSurfaceId front) override;
  TGfxResult GetBltStatus(TGfxSurfaceId surface) override;
  void WaitForVerticalBlank() override { waitForVBlank_ = true; }
  std::vector<TGfxDeviceDesc> EnumerateDevices() override;
  std::vector<TGfxPixelFormat> EnumerateZBufferFormats(int device) override;
  std::vector<TGfxPixelFormat> EnumerateTextureFormats() override;
  TGfxResult GetIdentifier(TGfxIdentifier* out) override;
  TGfxResult CreateDevice(int device, TGfxSurfaceId renderTarget) override;
  void ReleaseDevice() override;
  bool HasDevice() const override { return hasDevice_; }
  TGfxResult BeginScene() override;
  TGfxResult EndScene() override;
  TGfxResult SetRenderState(TGfxRS state, uint32_t value) override;
  TGfxResult SetTextureStageState(int stage, TGfxTSS state, uint32_t value) override;
  TGfxResult SetTexture(int stage, TGfxSurfaceId id) override;
  TGfxResult SetTransform(TGfxTransform which, const float m[16]) override;
  TGfxResult SetViewport(const TGfxViewport& vp) override;
  TGfxResult SetMaterial(const TGfxMaterial& m) override;
  TGfxResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
  TGfxResult DrawPrimitive(int type, uint32_t fvf, const void* vertices, uint32_t count) override;
  TGfxResult DrawIndexedPrimitive(int type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                  const uint16_t* indices, uint32_t indexCount) override;
  void Flush() override;
  void SimulateDeviceLoss() override;

 protected:
  bool DeviceReady() const override { return hasDevice_ && OnOwnerThread(); }
  void BeforeStateChange() override { Flush(); }
  bool IsZBuffer(const TGfxSurfaceRecord& zbuffer) const override;

 private:
  struct Surface;
  struct Fns;
  struct BatchVertex {
    float pos[4];
    float normal[3];
    uint8_t color[4];
    uint8_t specular[4];
    float uv[2];
  };

  bool OnOwnerThread() const { return std::this_thread::get_id() == owner_; }
  Surface* Find(TGfxSurfaceId id) const;
  TGfxSurfaceId AddTexture(int w, int h, const TGfxPixelFormat& f, uint32_t caps, bool mip);
  TGfxPixelFormat DisplayFormat() const;
  unsigned FramebufferFor(Surface* s);
  void UploadArgb(Surface* s, const TGfxRect& r, const uint32_t* argb, int pitchPixels);
  // The rectangle as A8R8G8B8 rows of pitchPixels values.
  void ReadArgb(Surface* s, const TGfxRect& r, uint32_t* argb, int pitchPixels);
  void RefreshMipmaps(Surface* s);
  void ShowFront();
  TGfxResult CopySurface(Surface* d, const TGfxRect& dr, Surface* s, const TGfxRect& sr);
  void FillSurface(Surface* s, const TGfxRect& r, uint32_t argb);
  void Append(int type, uint32_t fvf, const uint8_t* vertices, uint32_t vertexCount, const uint16_t* indices,
              uint32_t count);
  void ApplyState(uint32_t fvf);
  // The side of the power-of-two square viewport that maps pre-transformed
  // positions of a target of that size exactly; 0 when GL allows none.
  int ExactViewportSide(int width, int height) const;
  void ApplyTexEnv();
  void ApplySampler(Surface* s);
  void MarkAllDirty() { dirty_ = ~0u; }
  void DeleteGl(Surface* s);

  sys::Window* window_ = nullptr;
  std::unique_ptr<sys::Window> ownedWindow_;
  std::unique_ptr<Fns> gl_;
  std::thread::id owner_;
  bool open_ = false;
  bool fullScreen_ = false;
  int displayWidth_ = 0, displayHeight_ = 0, displayBpp_ = 32;
  bool hasDevice_ = false;
  bool inScene_ = false;
  bool waitForVBlank_ = false;
  int maxTextureSize_ = 0;
  int maxViewportSide_ = 0;  // the smaller of GL's largest viewport width and height
  unsigned whiteTexture_ = 0;
  unsigned readFbo_ = 0, drawFbo_ = 0;
  uint32_t dirty_ = ~0u;
  unsigned boundFbo_ = ~0u;
  // The batch being collected.
  std::vector<BatchVertex> batch_;
  int batchMode_ = -1;  // GL primitive mode of the batch
  uint32_t batchFvf_ = 0;
  std::vector<uint32_t> scratch_;
  // Lock buffers of unlocked surfaces, kept for the next locks.
  static constexpr size_t kSpareLockBuffers = 2;
  std::vector<std::vector<uint8_t>> spareLockBuffers_;
  std::vector<uint32_t> order_;
  uint32_t appliedFvf_ = 0;
};
