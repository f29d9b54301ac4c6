// A display device without hardware: surfaces live in memory (locks, fills and
// copies work on real bytes), draws and state calls are recorded for tests to
// inspect, and any operation can be made to fail with a chosen code.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/sys/gl/gfx_state_device.h"

struct TRecordedCall {
  std::string op;
  std::vector<int64_t> args;
  std::vector<uint8_t> vertices;  // draws: the vertex bytes handed in
  std::vector<uint16_t> indices;  // indexed draws: the indices handed in
};

struct TRecordingConfig {
  TGfxDesktop desktop{1280, 1024, -1, 32, 60};
  int adapterCount = 1;  // display devices enumerated besides the default driver
  uint64_t videoMemory = 256ull << 20;
  std::vector<TGfxMode> modes = {{640, 480, 16, 60}, {640, 480, 32, 60},  {800, 600, 16, 60},
                                 {800, 600, 32, 60}, {1024, 768, 16, 60}, {1024, 768, 32, 60}};
  TGfxIdentifier identifier{"recording", "Recording display device", 1, 0, 0x1234, 0x5678, 0, 1,
                            {1, 2, 3, 4}};
  std::vector<TGfxDeviceDesc> devices;          // empty: one hardware device that can do everything
  std::vector<TGfxPixelFormat> zFormats;        // empty: 16 and 24 bits
  std::vector<TGfxPixelFormat> textureFormats;  // empty: the usual 32- and 16-bit formats
  bool roundTexturesToPowerOfTwo = false;
  // Presenting copies the back buffer's pixels to the front one; a long run
  // that never reads the front buffer may leave the copy out.
  bool copyOnPresent = true;
  // Every call is kept in Calls() until ClearCalls(); a long run that never
  // looks at them may keep none (Calls() stays empty, the device's state,
  // surfaces, statistics and injected failures work as before).
  bool keepCalls = true;
};

class TRecordingDevice : public TGfxStateDevice {
 public:
  explicit TRecordingDevice(TRecordingConfig config = {});
  ~TRecordingDevice() override;

  // --- test controls ---
  TRecordingConfig& Config() { return config_; }
  // The next `count` calls of operation `op` (its method name) fail with `code`;
  // count < 0 makes every call fail until cleared with count 0.
  void FailNext(const std::string& op, TGfxResult code, int count = 1);
  const std::vector<TRecordedCall>& Calls() const { return calls_; }
  void ClearCalls() { calls_.clear(); }
  int Count(const std::string& op) const;
  const TRecordedCall* Last(const std::string& op) const;
  bool InScene() const { return inScene_; }
  int LiveSurfaces() const { return static_cast<int>(surfaces_.size()); }
  bool IsFullScreenMode() const { return fullScreen_; }
  TGfxMode CurrentMode() const { return mode_; }
  // Pixels of a surface as A8R8G8B8 (empty when unknown).
  std::vector<uint32_t> ReadArgb(TGfxSurfaceId id);

  // --- TGfxDevice ---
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
  TGfxResult GetAttachedBackBuffer(TGfxSurfaceId front, TGfxSurfaceId* back) override;
  TGfxResult CreateSurface(const TGfxSurfaceDesc& desc, TGfxSurfaceId* out) override;
  TGfxResult CreateTexture(int* width, int* height, const TGfxPixelFormat& format, bool mipmaps,
                           TGfxSurfaceId* out) override;
  void ReleaseSurface(TGfxSurfaceId id) override;
  TGfxResult RestoreSurface(TGfxSurfaceId id) override;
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
  void EvictManagedTextures() override;
  TGfxResult ShowBackBuffer(TGfxSurfaceId front, TGfxSurfaceId back, bool windowed) override;
  TGfxResult GetFlipStatus(TGfxSurfaceId front) override;
  TGfxResult GetBltStatus(TGfxSurfaceId surface) override;
  void WaitForVerticalBlank() override;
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
  TGfxResult Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) override;
  TGfxResult DrawPrimitive(int type, uint32_t fvf, const void* vertices, uint32_t count) override;
  TGfxResult DrawIndexedPrimitive(int type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                  const uint16_t* indices, uint32_t indexCount) override;
  void Flush() override {}
  void SimulateDeviceLoss() override;

 protected:
  bool DeviceReady() const override { return hasDevice_; }
  // The injected failure for op, or kGfxOk.
  TGfxResult ForcedResult(const char* op) override;

 private:
  struct Surface : TGfxSurfaceRecord {
    std::vector<uint8_t> pixels;
  };
  TRecordedCall& Record(const char* op, std::initializer_list<int64_t> args);
  TGfxResult Injected(const char* op) { return ForcedResult(op); }
  TGfxPixelFormat DisplayFormat() const;
  Surface* Find(TGfxSurfaceId id) const { return FindSurface<Surface>(id); }
  TGfxSurfaceId Add(std::unique_ptr<Surface> s);
  TGfxResult CopyRect(Surface* d, const TGfxRect& dr, Surface* s, const TGfxRect& sr);

  TRecordingConfig config_;
  std::vector<TRecordedCall> calls_;
  // What Record answers while keepCalls is off: an empty call nothing
  // is written into.
  TRecordedCall scratch_;
  std::map<std::string, std::pair<TGfxResult, int>, std::less<>> failures_;
  bool open_ = false;
  bool exclusive_ = false;
  bool fullScreen_ = false;
  TGfxMode mode_;
  int windowWidth_ = 0, windowHeight_ = 0;
  bool hasDevice_ = false;
  bool inScene_ = false;
};
