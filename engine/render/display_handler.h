// TDxDisplayHandler: the engine's only path to the display device. It sets the
// display up (window or full screen, with fallbacks and messages), keeps the
// device objects, begins and ends scenes, presents, recovers lost surfaces,
// drops to a 16-bit low-memory mode when video memory runs out, draws into
// textures (render targets), keeps the viewports and the clip rectangle, draws
// vertex sets with their states, and runs a one-time device test.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/mat.h"
#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "engine/render/vertex_set.h"

class TTexture;
class TDxTextureData;

struct TMaterial {
  TColor diffuse, ambient, specular, emissive;
  float power = 0;
};

struct TDxDisplayHandlerData {
  std::unique_ptr<TDXContext> context;
  // Pushed and popped around every window drawn: a vector keeps its room
  // from frame to frame, so the pushes take nothing from the heap.
  std::vector<TRect> viewportList;
  TRect viewport;
  TRect targetRect;
  TRect clipRect;
  TRect savedViewport;
  TGfxSurfaceId renderSurface = kGfxNoSurface;
  TGfxSurfaceId backBuffer = kGfxNoSurface;
  bool fullScreen = false;
  int32_t blendMode = -1;
  int32_t bitsPerPixel = 0;
  bool ready = false;
  bool broken = false;
  bool lowMemoryNoticePending = false;
  bool zEnabled = false;
  int32_t renderTargetMode = 0;
  std::shared_ptr<TTexture> renderTargetTexture;
  bool fallbackTried = false;
  bool fatal = false;
  bool separateTextureMemory = false;
  bool noSpecularGouraud = false;
  bool squareTexturesOnly = false;
  int32_t framesBegun = 0;
  uint32_t lastBrokenTime = 0;
  bool brokenTimeSet = false;
  bool fullScreenReached = false;
  bool lowMemoryVideo = false;
  bool setupRunning = false;
  bool restoreRunning = false;
  bool inScene = false;
  bool projectionDirty = true;
  TMat4 projection;
  float nearPlane = 0.1f;
  float farPlane = 1000.0f;
  bool antialias = false;
  bool hintAntialias = false;
  bool newSubtractive = false;
  bool newRenderBlend = false;
  bool deviceTested = false;
  float texelOffset = -0.5f;
  std::vector<uint16_t> indexBuffer;  // identity indices
  uint16_t indexCount = 0;
  bool viewScaleOverridden = false;  // render targets draw unscaled
  bool cursorImageInstalled = false;
  // Settings the draw calls consult, read when the display is set up.
  bool softwareTextureCulling = false;
  bool brokenIndexedVerts = false;
};

class TDxDisplayHandler {
 public:
  // The handler's factory (used by the renderer); the instance is registered
  // for GetInstance until it is destroyed.
  static std::unique_ptr<TDxDisplayHandler> Create();
  static TDxDisplayHandler* GetInstance();

  TDxDisplayHandler();
  ~TDxDisplayHandler();
  TDxDisplayHandler(const TDxDisplayHandler&) = delete;
  TDxDisplayHandler& operator=(const TDxDisplayHandler&) = delete;

  // --- display set-up and state ----------------------------------------
  void SetDisplay(int width, int height, bool fullScreen, bool force, bool quiet, bool embedded);
  bool SetFullScreen(bool fullScreen);
  void Restore();
  void RestoreAssets();
  bool CheckDevice();
  bool IsReady() const;
  void SetBroken();
  void SetBrokenThrottled();
  void OutOfVideoMemory();
  bool IsFullScreen() const { return data_->fullScreen; }
  void GetDisplaySize(int* width, int* height, bool* fullScreen) const;
  void ReadDesktopMode();
  void ResetFrameCount() { data_->framesBegun = 0; }
  void WaitForFlip();
  bool IsPresentDone();
  void SetVSync(bool on);
  TPoint GetWindowOrigin();
  std::unique_ptr<TDxTextureData> CreateTextureData();
  void TestDevice();
  void SetOption(const TString& name, const TString& value);
  TString GetOption(const TString& name) const;

  // --- frames, blocks and render targets --------------------------------
  bool BeginDraw(bool restoreBackground);
  TGfxResult EndDraw(bool present);
  bool Begin2d();
  bool Begin3d();
  void End2d();
  bool BeginRenderTarget(const std::shared_ptr<TTexture>& texture, int mode);
  void EndRenderTarget();

  // --- viewports and clipping --------------------------------------------
  TRect GetViewport() const { return data_->viewport; }
  void SetViewport(int left, int top, int right, int bottom);
  void PushViewport(int left, int top, int right, int bottom);
  void PopViewport();
  void SetClipRect(const TRect& rect);

  // --- drawing and states ---------------------------------------------------
  void DrawVertices(int primitive, const TVertexSet& set);
  void DrawIndexedVertices(int primitive, const TVertexSet& set, const uint16_t* indices, uint32_t count);
  uint32_t SetVertexKind(int kind);
  void SetTexture(const std::shared_ptr<TTexture>& texture);
  void SetBlendMode(int mode);
  void ApplyTextureStages(int mode);
  void SetTextureFilter(int filter);
  void SetTextureWrapMode(int u, int v);
  void SetCullMode(int mode);
  void SetShadeMode(int mode);
  void SetZEnable(bool on);
  void SetZWrite(bool on);
  void SetAmbient(const TColor& color);
  void SetMaterial(const TMaterial& material);
  void SetWorldTransform(const TMat4& m);
  void SetViewTransform(const TMat4& m);
  void SetProjection(const TMat4& m);
  void SetPerspective(float nearPlane, float farPlane, float fov, float aspect);
  void FillRect(const TRect& rect, const TColor& color, const std::shared_ptr<TTexture>& target);

  // --- the cursor (forwarded to the context under its mutex) ---------------
  TPoint DrawCursor(int x, int y);
  void EraseCursor();
  void ShowCursor(bool visible);
  void ApplyCursorVisibility(bool visible);
  bool SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool second);
  TPoint GetCursorPosition();
  void UpdateWindowBounds();
  void ResetCursor();

  // --- access for the renderer, texture surfaces, tools and tests ----------
  TDXContext* GetContext() const { return data_->context.get(); }
  TGfxDevice* GetDevice() const;
  bool HasDevice() const;
  TDxDisplayHandlerData& Data() { return *data_; }
  const TDxDisplayHandlerData& Data() const { return *data_; }
  bool ExpandIndexedDraws() const { return expandIndexedDraws_; }
  void SetExpandIndexedDraws(bool on) { expandIndexedDraws_ = on; }
  float ViewScale() const;
  // The draw calls and state changes of the frame being drawn and of the last
  // presented one.
  TGfxFrameStats GetFrameStats() const;
  TGfxFrameStats GetLastFrameStats() const;
  // Loses the device as a real loss would (for tests and the debug tools).
  void SimulateDeviceLoss();

 private:
  bool SetupDevice(bool embedded);
  bool ApplyViewport(const TRect& rect);
  bool ApplyClippedViewport();
  void SetRenderStateChecked(TGfxRS state, uint32_t value, const char* file = __builtin_FILE(),
                             int line = __builtin_LINE());
  void SetStageStateChecked(TGfxTSS state, uint32_t value, const char* file = __builtin_FILE(),
                            int line = __builtin_LINE());
  bool IsMaskTarget() const;
  void ReadLowMemorySetting();
  void ReadDrawSettings();
  void WriteLowMemorySetting();

  std::unique_ptr<TDxDisplayHandlerData> data_;
  bool expandIndexedDraws_ = false;
  std::vector<uint8_t> expandBuffer_;
};
