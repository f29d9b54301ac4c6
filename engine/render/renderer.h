// TRenderer: the one object through which the engine draws. It keeps the frame
// protocol (a frame or a draw into a texture is opened; inside it 2D or 3D
// blocks; vertices only inside a block), the bound texture, the clip stack and
// the frame-rate ring, draws the debug overlay, and forwards the rest to the
// display handler. Misuse is logged, never raised.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/color.h"
#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/render/vertex_set.h"
#include "engine/sys/gl/gfx_device.h"

class TTexture;
class TDxDisplayHandler;
class TRenderPlatformDisplay;

// Blend modes of the renderer (and of textures, sprites, particles, scripts).
enum TBlendMode : int {
  kBlendNormal = 0,
  kBlendOpaque = 1,
  kBlendAdditiveAlpha = 2,
  kBlendSubtractive = 3,
  kBlendMultiplicative = 4,
};

// Render-target modes: 0 draw over the back buffer's content, result opaque;
// 1 the same, alpha kept as drawn; 2 and 3 start from the texture's content,
// result opaque; 4 draw an alpha mask.
enum TRenderTargetMode : int {
  kTargetOpaque = 0,
  kTargetKeepAlpha = 1,
  kTargetFromTexture = 2,
  kTargetFromTexture2 = 3,
  kTargetAlphaMask = 4,
};

// What the vertices of a draw make (the device's primitive numbers).
enum TPrimitiveType : int {
  kPrimitivePointList = 1,
  kPrimitiveLineList = 2,
  kPrimitiveLineStrip = 3,
  kPrimitiveTriangleList = 4,
  kPrimitiveTriangleStrip = 5,
  kPrimitiveTriangleFan = 6,
};

// Faces left out of 3D draws; any other value draws both sides.
enum TCullMode : int { kCullNone = 1, kCullClockwise = 2, kCullCounterClockwise = 3 };

// Texture sampling; any other value keeps the current filter.
enum TTextureFilter : int { kFilterPoint = 0, kFilterLinear = 1 };

// Texture addressing outside 0..1; any other value clamps.
enum TTextureWrap : int { kWrapRepeat = 1, kWrapMirror = 2, kWrapClamp = 3 };

// The overlay's text: laid-out text drawn in a rectangle (the text layout
// code provides it; without a factory the overlay draws only its box).
class TDebugText {
 public:
  virtual ~TDebugText();
  virtual void SetText(const TString& text) = 0;
  virtual void DrawInRect(const TRect& rect, float scale, int flags, float alpha) = 0;
};
// Called on first use with width 512, height 512, alignment 0, default face,
// size 16 and colour opaque red.
using TDebugTextFactory = std::function<std::unique_ptr<TDebugText>()>;

struct TRendererData {
  int32_t frameIndex = 0;
  float fps = 0.0f;
  uint32_t frameTimes[15] = {};
  bool debugInfo = false;
  std::unique_ptr<TDebugText> debugText;
  std::shared_ptr<TTexture> boundTexture;
  std::vector<TRect> clipStack;
  bool in2d = false;
  bool in3d = false;
  bool inDraw = false;
  bool inTarget = false;
  bool fpsOption = true;
};

class TRenderer {
 public:
  // Creates the renderer (and its display handler) on first use.
  static TRenderer* GetInstance();
  // The renderer when it exists, without creating it.
  static TRenderer* GetExistingInstance();
  static void DestroyInstance();
  static void SetDebugTextFactory(TDebugTextFactory factory);

  bool BeginDraw(bool restoreBackground);
  bool Begin2d();
  bool Begin3d();
  void End2d();
  void End3d();
  TGfxResult EndDraw(bool present);
  bool BeginRenderTarget(const std::shared_ptr<TTexture>& texture, TRenderTargetMode mode);
  void EndRenderTarget();
  bool IsIn2dState() const { return data_->in2d; }
  bool IsIn3dState() const { return data_->in3d; }
  bool IsDrawing() const { return data_->inDraw || data_->inTarget; }

  void DrawVertices(TPrimitiveType primitive, const TVertexSet& set);
  void DrawIndexedVertices(TPrimitiveType primitive, const TVertexSet& set, const uint16_t* indices,
                           uint32_t count);
  void SetTexture(const std::shared_ptr<TTexture>& texture);
  std::shared_ptr<TTexture> GetTexture() const { return data_->boundTexture; }
  void SetBlendMode(TBlendMode mode);
  void SetCullMode(TCullMode mode);
  void SetTextureFilter(TTextureFilter filter);
  void SetTextureWrapMode(TTextureWrap u, TTextureWrap v);
  bool RequiresSquareTextures() const;
  void SetOption(const TString& name, const TString& value);
  TString GetOption(const TString& name) const;

  void FillRect(const TRect& rect, const TColor& color, const std::shared_ptr<TTexture>& target);
  TRect GetViewport() const;
  void PushViewport(const TRect& rect);
  void PopViewport();
  void PushClipRect(const TRect& rect);
  void PopClipRect();
  TRect GetClipRect() const;
  bool ToggleDebugInfo();

  float GetFps() const { return data_->fps; }
  const TRendererData& Data() const { return *data_; }
  TDxDisplayHandler* GetDisplayHandler() const { return handler_.get(); }
  // Draw calls and state changes of the last presented frame.
  TGfxFrameStats GetLastFrameStats() const;

 private:
  TRenderer();
  ~TRenderer();
  void DrawDebugOverlay();

  std::unique_ptr<TRendererData> data_;
  std::unique_ptr<TDxDisplayHandler> handler_;
  // Registered with the platform while both exist.
  std::unique_ptr<TRenderPlatformDisplay> platformDisplay_;
};

// Holds the result of Begin2d and calls End2d on leaving the scope when the
// block was begun.
class TBegin2dGuard {
 public:
  TBegin2dGuard() : began_(TRenderer::GetInstance()->Begin2d()) {}
  ~TBegin2dGuard() {
    if (began_) TRenderer::GetInstance()->End2d();
  }
  TBegin2dGuard(const TBegin2dGuard&) = delete;
  TBegin2dGuard& operator=(const TBegin2dGuard&) = delete;
  bool Began() const { return began_; }

 private:
  bool began_;
};
