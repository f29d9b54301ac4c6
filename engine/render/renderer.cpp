/*
 * Guards the drawing calls with state flags and passes those that fit the current state on to the
 * display handler. The expected order is BeginDraw or BeginRenderTarget, then Begin2d or Begin3d,
 * then vertices, then the matching ends in reverse; 2D and 3D blocks exclude each other. EndDraw
 * also stamps the frame time, from which the frame rate is worked out, and draws the debug overlay
 * while the frame is still open.
 */
#include "engine/render/renderer.h"

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/render/platform_display.h"
#include "engine/render/render_host.h"
#include "engine/render/texture.h"

namespace {
TRenderer* gRenderer = nullptr;

TDebugTextFactory& DebugTextFactory() {
  static TDebugTextFactory factory;
  return factory;
}
}  // namespace

TDebugText::~TDebugText() = default;

void TRenderer::SetDebugTextFactory(TDebugTextFactory factory) { DebugTextFactory() = std::move(factory); }

// The renderer's numbers are the device's.
static_assert(int{kPrimitivePointList} == int{kGfxPointList} &&
              int{kPrimitiveLineList} == int{kGfxLineList} &&
              int{kPrimitiveLineStrip} == int{kGfxLineStrip} &&
              int{kPrimitiveTriangleList} == int{kGfxTriangleList} &&
              int{kPrimitiveTriangleStrip} == int{kGfxTriangleStrip} &&
              int{kPrimitiveTriangleFan} == int{kGfxTriangleFan});

TRenderer* TRenderer::GetInstance() {
  if (!gRenderer) gRenderer = new TRenderer();
  return gRenderer;
}

TRenderer* TRenderer::GetExistingInstance() { return gRenderer; }

void TRenderer::DestroyInstance() {
  delete gRenderer;
  gRenderer = nullptr;
}

TRenderer::TRenderer() : data_(std::make_unique<TRendererData>()) {
  // The instance is visible while the handler is being made: texture surfaces
  // made during its construction ask it about square textures.
  gRenderer = this;
  // Until this assignment handler_ is null, which is why RequiresSquareTextures tests it and
  // answers false for surfaces made inside Create.
  handler_ = TDxDisplayHandler::Create();
  // The platform reaches the display through this while both exist.
  if (TPlatform* platform = TPlatform::GetInstance()) {
    platformDisplay_ = std::make_unique<TRenderPlatformDisplay>();
    platform->SetDisplay(platformDisplay_.get());
  }
}

// The display is unregistered only if the platform still points at this renderer's own one, so a
// replacement stays in place. The handler goes before data_, so the flags and the bound texture
// still exist while it is torn down.
TRenderer::~TRenderer() {
  TPlatform* platform = TPlatform::GetInstance();
  if (platform && platformDisplay_ && platform->GetDisplay() == platformDisplay_.get())
    platform->SetDisplay(nullptr);
  handler_.reset();
  data_.reset();
}

bool TRenderer::BeginDraw(bool restoreBackground) {
  data_->inDraw = handler_->BeginDraw(restoreBackground);
  return data_->inDraw;
}

// A rejected call changes no state. Pair End2d only with a true result: on a nested call, false
// means the outer block is still open and belongs to someone else.
bool TRenderer::Begin2d() {
  if (data_->in2d) {
    LogPrintf("Begin2d called when already in Begin2d state");
    return false;
  }
  if (data_->in3d) {
    LogPrintf("Begin2d called when already in Begin3d state");
    return false;
  }
  if (!IsDrawing()) {
    LogPrintf("ERROR: Calling Begin2d outside of a BeginDraw or BeginRenderTarget block!");
    return false;
  }
  data_->in2d = handler_->Begin2d();
  return data_->in2d;
}

bool TRenderer::Begin3d() {
  if (data_->in2d) {
    LogPrintf("Begin3d called when already in Begin2d state");
    return false;
  }
  if (data_->in3d) {
    LogPrintf("Begin3d called when already in Begin3d state");
    return false;
  }
  if (!IsDrawing()) {
    LogPrintf("ERROR: Calling Begin3d outside of a BeginDraw or BeginRenderTarget block!");
    return false;
  }
  data_->in3d = handler_->Begin3d();
  return data_->in3d;
}

void TRenderer::End2d() {
  if (!data_->in2d) {
    LogPrintf("End2d called when not in Begin2d state");
    return;
  }
  // A late End2d is logged but still carried out; returning here would leave in2d set and make the
  // next Begin2d and Begin3d fail.
  if (!IsDrawing()) LogPrintf("ERROR: Calling End2d after EndDraw or EndRenderTarget!");
  handler_->End2d();
  data_->in2d = false;
}

void TRenderer::End3d() {
  if (!data_->in3d) {
    LogPrintf("End3d called when not in Begin3d state");
    return;
  }
  if (!IsDrawing()) LogPrintf("Calling End3d after EndDraw or EndRenderTarget!");
  data_->in3d = false;
}

TGfxResult TRenderer::EndDraw(bool present) {
  const uint32_t now = GetRenderHost().GetTimer();
  data_->frameTimes[data_->frameIndex] = now;
  // The ring holds fifteen stamps and the index wraps after slot 14, so the rate is renewed once
  // per fifteen calls and stands in between. An interval of 250 ms gives 15000 / 250 = 60. The
  // subtraction is unsigned, so it still works when the timer wraps past zero.
  data_->frameIndex = (data_->frameIndex + 1) % 15;
  if (data_->frameIndex == 0) {
    const uint32_t interval = now - data_->frameTimes[0];
    // Fifteen stamps within one millisecond leave the last value standing.
    if (interval != 0) data_->fps = 15000.0f / static_cast<float>(interval);
  }
  // The overlay must come before inDraw is cleared, because its Begin2d is refused outside a
  // frame.
  if (data_->debugInfo) DrawDebugOverlay();
  data_->inDraw = false;
  return handler_->EndDraw(present);
}

void TRenderer::DrawDebugOverlay() {
  // The text object is made on the first overlay draw that finds a factory and is then kept, so a
  // factory set later has no effect on it.
  if (!data_->debugText && DebugTextFactory()) data_->debugText = DebugTextFactory()();
  auto setting = [](const char* key) { return GetConfig(key, TString()).ToInt(); };
  const int sprites = setting("current_sprite_count");
  const int texMem = setting("texture_ram_allocated");
  const int maxTexMem = setting("max_texture_ram_allocated");
  const TString text = TString::Format(
      "Cobbleway Version %d.%d.%d.%d<br>%f FPS<tab pos='150'>Sprites: %d<br>Mem: %dkB<tab pos='150'>TexMem: "
      "%dkB<br>MaxMem: %dkB<tab pos='150'>MaxTexMem: %dkB<br>",
      4, 0, 24, 2, data_->fps, sprites, GetMemoryUsed() / 1024, texMem / 1024, GetMaxMemoryUsed() / 1024,
      maxTexMem / 1024);
  // Begin2d returns false when the caller left a block open. The overlay is still drawn then, and
  // the caller's block stays open because End2d is called only for a block begun here.
  const bool began = Begin2d();
  FillRect(TRect(0, 0, 300, 64), TColor(0, 0, 0, 0), nullptr);
  if (data_->debugText) {
    data_->debugText->SetText(text);
    data_->debugText->DrawInRect(TRect(0, 0, 512, 512), 1.0f, 0, 1.0f);
  }
  if (began) End2d();
}

bool TRenderer::BeginRenderTarget(const std::shared_ptr<TTexture>& texture, TRenderTargetMode mode) {
  // Targets do not nest: an open frame or target, a null texture or an offscreen image is refused
  // before any state changes.
  if (!texture || texture->IsOffscreenImage() || IsDrawing()) return false;
  data_->inTarget = handler_->BeginRenderTarget(texture, mode);
  data_->inDraw = data_->inTarget;
  return data_->inTarget;
}

void TRenderer::EndRenderTarget() {
  handler_->EndRenderTarget();
  data_->inTarget = false;
  data_->inDraw = false;
}

void TRenderer::DrawVertices(TPrimitiveType primitive, const TVertexSet& set) {
  if (!data_->in2d && !data_->in3d) {
    LogPrintf("DrawVertices called when not in Begin2d or Begin3d state");
    return;
  }
  handler_->DrawVertices(primitive, set);
}

void TRenderer::DrawIndexedVertices(TPrimitiveType primitive, const TVertexSet& set, const uint16_t* indices,
                                    uint32_t count) {
  if (!data_->in2d && !data_->in3d) {
    LogPrintf("DrawIndexedVertices called when not in Begin2d or Begin3d state");
    return;
  }
  handler_->DrawIndexedVertices(primitive, set, indices, count);
}

void TRenderer::SetTexture(const std::shared_ptr<TTexture>& texture) {
  // An offscreen image is replaced by null before binding, so GetTexture then reports null too.
  // The reference in boundTexture keeps a bound texture alive.
  std::shared_ptr<TTexture> t = (texture && texture->IsOffscreenImage()) ? nullptr : texture;
  data_->boundTexture = t;
  handler_->SetTexture(t);
}

void TRenderer::SetBlendMode(TBlendMode mode) { handler_->SetBlendMode(mode); }
void TRenderer::SetCullMode(TCullMode mode) { handler_->SetCullMode(mode); }
void TRenderer::SetTextureFilter(TTextureFilter filter) { handler_->SetTextureFilter(filter); }
void TRenderer::SetTextureWrapMode(TTextureWrap u, TTextureWrap v) { handler_->SetTextureWrapMode(u, v); }
bool TRenderer::RequiresSquareTextures() const { return handler_ && handler_->Data().squareTexturesOnly; }

void TRenderer::SetOption(const TString& name, const TString& value) {
  if (name == TString("fps")) data_->fpsOption = value.ToInt() != 0;
  handler_->SetOption(name, value);
}

TString TRenderer::GetOption(const TString& name) const { return handler_->GetOption(name); }

// Without a target the rectangle is relative to the viewport, so it is shifted and cut to it: with
// a viewport of (100, 50, 300, 250), the rectangle (0, 0, 300, 64) becomes (100, 50, 400, 114) and
// then (100, 50, 300, 114). With a target it is passed on as given.
void TRenderer::FillRect(const TRect& rect, const TColor& color, const std::shared_ptr<TTexture>& target) {
  TRect r = rect;
  if (!target) {
    const TRect vp = handler_->GetViewport();
    r = TRect(rect.left + vp.left, rect.top + vp.top, rect.right + vp.left, rect.bottom + vp.top);
    r.Intersect(r, vp);
  }
  handler_->FillRect(r, color, target);
}

TRect TRenderer::GetViewport() const { return handler_->GetViewport(); }

void TRenderer::PushViewport(const TRect& rect) {
  handler_->PushViewport(rect.left, rect.top, rect.right, rect.bottom);
}

void TRenderer::PopViewport() { handler_->PopViewport(); }

void TRenderer::PushClipRect(const TRect& rect) {
  data_->clipStack.push_back(rect);
  handler_->SetClipRect(rect);
}

void TRenderer::PopClipRect() {
  // The bottom entry stays, so there is a rectangle to fall back to; popping with one entry or
  // none does nothing.
  if (data_->clipStack.size() < 2) return;
  data_->clipStack.pop_back();
  handler_->SetClipRect(data_->clipStack.back());
}

TRect TRenderer::GetClipRect() const {
  return data_->clipStack.empty() ? TRect(0, 0, 0, 0) : data_->clipStack.back();
}

bool TRenderer::ToggleDebugInfo() {
  const bool before = data_->debugInfo;
  data_->debugInfo = !before;
  return before;
}

TGfxFrameStats TRenderer::GetLastFrameStats() const { return handler_->GetLastFrameStats(); }
