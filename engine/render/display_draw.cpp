// The drawing half of the display handler: vertex sets, blend modes and
// texture stages, filters, addressing, projections, viewports, the clip
// rectangle and rectangle fills.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/core/log.h"
#include "engine/render/display_handler.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/render/texture_data.h"

namespace {

TRect Intersection(const TRect& a, const TRect& b) {
  TRect r;
  r.Intersect(a, b);
  return r;
}

// Halves go up for negative values as well: 2.5 gives 3 and -2.5 gives -2.
int RoundHalfUp(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

// --- viewports and the clip rectangle ----------------------------------------------

bool TDxDisplayHandler::ApplyViewport(const TRect& rect) {
  TGfxDevice* dev = GetDevice();
  if (!dev || !HasDevice()) return false;
  const TDxDisplayHandlerData& d = *data_;
  const int tw = static_cast<int>(d.targetRect.Width()), th = static_cast<int>(d.targetRect.Height());
  // Cuts the rectangle to the target and keeps its size from going negative. With a 640 x 480
  // target, (-10, 20, 700, 100) becomes x 0, y 20, width 640, height 80.
  int left = std::max(rect.left, 0), top = std::max(rect.top, 0);
  int right = std::max(rect.right, left), bottom = std::max(rect.bottom, top);
  // The viewport's corner has to lie on the target, so a rectangle wholly past the right edge ends
  // up as a strip one pixel wide in the last column.
  left = std::min(left, tw - 1);
  top = std::min(top, th - 1);
  TGfxViewport vp;
  vp.x = left;
  vp.y = top;
  vp.width = std::min(tw, right) - left;
  vp.height = std::min(th, bottom) - top;
  vp.minZ = 0.0f;
  vp.maxZ = 1.0f;
  TRenderHost& host = GetRenderHost();
  if (host.IsViewScaledToHost() && !d.viewScaleOverridden) {
    const double s = host.GetViewScale();
    vp.x = RoundHalfUp(vp.x * s);
    vp.y = RoundHalfUp(vp.y * s);
    vp.width = RoundHalfUp(vp.width * s);
    vp.height = RoundHalfUp(vp.height * s);
    if (s != 0) {
      // Position and size are rounded separately and can together reach one pixel too far. At
      // scale 1.5 on a target 640 wide, x 1 and width 639 become 2 and 959, ending at 961; the
      // scaled target ends at 960, so the width is cut to 958.
      vp.width = std::min(vp.width, RoundHalfUp(tw * s) - vp.x);
      vp.height = std::min(vp.height, RoundHalfUp(th * s) - vp.y);
    }
  }
  return GfxSucceeded(dev->SetViewport(vp));
}

// The device sees only the part of the viewport inside the clip rectangle, while data_->viewport
// keeps the whole. SetVertexKind and SetPerspective compare the two to make up for the missing
// part.
bool TDxDisplayHandler::ApplyClippedViewport() {
  return ApplyViewport(Intersection(data_->viewport, data_->clipRect));
}

void TDxDisplayHandler::SetViewport(int left, int top, int right, int bottom) {
  TDxDisplayHandlerData& d = *data_;
  // Kept so that a viewport the device refuses does not stay recorded as the current one.
  const TRect before = d.viewport;
  d.viewport = TRect(left, top, right, bottom);
  d.projectionDirty = true;
  // Without a device ApplyViewport fails too, but then the new viewport is kept and nothing is
  // logged.
  if (!ApplyClippedViewport() && HasDevice()) {
    LogPrintf("Bad viewport: %d, %d, %d, %d", left, top, right, bottom);
    d.viewport = before;
  }
}

void TDxDisplayHandler::PushViewport(int left, int top, int right, int bottom) {
  // Saves the whole viewport, not its clipped part, so PopViewport brings back the same rectangle
  // even if the clip rectangle has changed in between.
  data_->viewportList.push_back(data_->viewport);
  SetViewport(left, top, right, bottom);
}

void TDxDisplayHandler::PopViewport() {
  TDxDisplayHandlerData& d = *data_;
  // Pops are paired with pushes; one without a push keeps the viewport.
  if (d.viewportList.empty()) return;
  d.viewport = d.viewportList.back();
  d.viewportList.pop_back();
  ApplyViewport(d.viewport);
  d.projectionDirty = true;
}

void TDxDisplayHandler::SetClipRect(const TRect& rect) {
  data_->clipRect = rect;
  // Clipping works by shrinking the device's viewport, so the 2D projection has to be made anew to
  // keep the picture in place and at its size.
  data_->projectionDirty = true;
  ApplyClippedViewport();
}

// --- vertex kinds and projections ---------------------------------------------------------

uint32_t TDxDisplayHandler::SetVertexKind(int kind) {
  // Prepares the device for vertices of the kind and returns the format code for the draw call.
  // Both draw methods call it before drawing, since lighting and the 2D projection are set here.
  // Vertices that are already transformed need no projection and skip that part.
  TDxDisplayHandlerData& d = *data_;
  uint32_t fvf = kGfxFvfVertex;
  bool lighting = true;
  if (kind == TVertexSet::kBytes || kind == TVertexSet::kColored) {
    fvf = kGfxFvfLVertex;
    lighting = false;
  } else if (kind == TVertexSet::kTransformed) {
    fvf = kGfxFvfTLVertex;
    lighting = false;
  }
  SetRenderStateChecked(TGfxRS::Lighting, lighting ? 1 : 0);
  TRenderer* renderer = TRenderer::GetExistingInstance();
  if (kind != TVertexSet::kTransformed && d.projectionDirty && renderer && renderer->IsIn2dState()) {
    d.projectionDirty = false;
    const TRect& vp = d.viewport;
    const TRect& clip = d.clipRect;
    // How far the clip rectangle cuts into the viewport from the left. With the viewport starting
    // at 100 and the clip at 150 this is 50: the device's viewport starts at 150, so a vertex at x
    // 50, measured from the viewport, must land on its left edge.
    const float ox = static_cast<float>(std::max(0, clip.left - vp.left));
    const float oy = static_cast<float>(std::max(0, clip.top - vp.top));
    const TRect r = Intersection(Intersection(vp, d.targetRect), clip);
    if (r.Width() <= 0 || r.Height() <= 0) {
      // Nothing is visible; the projection waits for a usable area.
      d.projectionDirty = true;
      // Leaving here also avoids dividing by a zero width or height below.
      return fvf;
    }
    const float t = d.texelOffset;
    // The texel offset moves opposite edges by the same amount, so the picture shifts by a part of
    // a pixel without changing size.
    const float l = ox - t, rt = ox + static_cast<float>(r.Width()) - t;
    const float b = oy + static_cast<float>(r.Height()) - t, tp = oy - t;
    const float zn = d.nearPlane, zf = d.farPlane;
    TMat4 m;
    // Maps left to right onto -1 to 1 and top to bottom onto 1 to -1, as y grows downwards in 2D.
    // With edges 0 and 400, the scale is 2 / 400 and the shift in the last row is 400 / -400 = -1,
    // so x 0 gives -1 and x 400 gives 1.
    m.SetRow(0, TVec4(2.0f / (rt - l), 0, 0, 0));
    m.SetRow(1, TVec4(0, 2.0f / (tp - b), 0, 0));
    m.SetRow(2, TVec4(0, 0, 1.0f / (zf - zn), 0));
    m.SetRow(3, TVec4((l + rt) / (l - rt), (tp + b) / (b - tp), zn / (zn - zf), 1));
    // z passes through unchanged.
    m.m[0][2] = m.m[1][2] = m.m[3][2] = 0.0f;
    m.m[2][2] = 1.0f;
    m.m[3][3] = 1.0f;
    SetProjection(m);
  }
  return fvf;
}

void TDxDisplayHandler::SetProjection(const TMat4& m) {
  TDxDisplayHandlerData& d = *data_;
  // Stored even without a device, in which case only the call to the device is left out.
  d.projection = m;
  d.projectionDirty = true;
  if (TGfxDevice* dev = GetDevice(); dev && HasDevice()) {
    TGfxResult r = dev->SetTransform(TGfxTransform::Projection, &m.m[0][0]);
    if (GfxFailed(r)) ReportDxError(r);
  }
}

void TDxDisplayHandler::SetPerspective(float nearPlane, float farPlane, float fov, float aspect) {
  TDxDisplayHandlerData& d = *data_;
  TGfxDevice* dev = GetDevice();
  if (!dev || !HasDevice()) return;
  // Both planes are kept even if the visible area turns out empty and no projection is set.
  d.nearPlane = nearPlane;
  d.farPlane = farPlane;
  const TRect& vp = d.viewport;
  const TRect r = Intersection(Intersection(vp, d.targetRect), d.clipRect);
  const double vw = static_cast<double>(vp.Width()), vh = static_cast<double>(vp.Height());
  if (vw <= 0 || vh <= 0 || r.Width() <= 0 || r.Height() <= 0) return;
  // An aspect of 0 asks for the visible area's own, height over width: 0.75 for 640 x 480.
  if (aspect == 0.0f) aspect = static_cast<float>(double(r.Height()) / double(r.Width()));
  // When only part of the viewport's height is visible, the angle narrows to match, so objects
  // keep their size instead of shrinking into the smaller area. With half the height visible, 90
  // degrees becomes 2 * atan(1 * 0.5), about 53 degrees. The angle itself is in radians.
  const double k = double(r.Height()) / vh;
  if (k != 1.0) fov = static_cast<float>(2.0 * std::atan(std::tan(fov / 2.0) * k));
  // Moves the centre of view for a part cut off unevenly. For a viewport from 0 to 400 of which 0
  // to 200 is visible, x is (200 - 400) / 400 + 0 = -0.5; with 100 to 300 visible the two terms
  // cancel.
  const TVec2 offset(static_cast<float>((r.right - vp.right) / vw + (r.left - vp.left) / vw),
                     static_cast<float>((r.top - vp.top) / vh + (r.bottom - vp.bottom) / vh));
  TMat4 m;
  m.SetPerspective(nearPlane, farPlane, fov, aspect, offset);
  d.projection = m;
  TGfxResult res = dev->SetTransform(TGfxTransform::Projection, &m.m[0][0]);
  if (GfxFailed(res)) ReportDxError(res);
}

// --- drawing ------------------------------------------------------------------------------

void TDxDisplayHandler::DrawVertices(int primitive, const TVertexSet& set) {
  TDxDisplayHandlerData& d = *data_;
  if (d.broken || !HasDevice()) return;
  // Sends plain vertex lists through the indexed path with the indices 0, 1, 2 and so on, which
  // draws the same vertices in the same order. The list is kept between calls and only grows.
  if (d.brokenIndexedVerts) {
    // Indices have 16 bits and the stored count does too, so vertices beyond 65535 are not drawn
    // this way.
    const uint32_t count = std::min<uint32_t>(set.GetCount(), 65535u);
    if (d.indexBuffer.empty() || d.indexCount < count) {
      // Starts from at least 1, as doubling 0 would never end. For 100 vertices and no list yet,
      // the capacity goes 1, 2, 4 and on to 128.
      uint32_t capacity = std::max<uint32_t>(d.indexCount, 1u);
      while (capacity < count) capacity = std::min<uint32_t>(capacity * 2, 65535u);
      d.indexBuffer.resize(capacity);
      for (uint32_t i = 0; i < capacity; ++i) d.indexBuffer[i] = static_cast<uint16_t>(i);
      d.indexCount = static_cast<uint16_t>(capacity);
    }
    DrawIndexedVertices(primitive, set, d.indexBuffer.data(), count);
    return;
  }
  const uint32_t fvf = SetVertexKind(set.GetKind());
  TGfxResult r = GetDevice()->DrawPrimitive(primitive, fvf, set.GetVertices(), set.GetCount());
  // Running out of video memory is handled apart from other failures: those mark the display as
  // broken, and both draw methods then return at once.
  if (r == kGfxErrOutOfVideoMemory) {
    LogPrintf("DrawVertices out of video memory");
    OutOfVideoMemory();
  } else if (GfxFailed(r)) {
    ReportDxError(r);
    SetBroken();
  }
}

void TDxDisplayHandler::DrawIndexedVertices(int primitive, const TVertexSet& set, const uint16_t* indices,
                                            uint32_t count) {
  TDxDisplayHandlerData& d = *data_;
  if (d.broken || !HasDevice()) return;
  const uint32_t fvf = SetVertexKind(set.GetKind());
  TGfxDevice* dev = GetDevice();
  TGfxResult r;
  // Draws without indices by copying the vertex behind each index into a flat list: the indices 0,
  // 1, 2, 0, 2, 3 of a quad give six vertices. One fixed vertex size serves for all kinds.
  if (expandIndexedDraws_) {
    expandBuffer_.resize(size_t(count) * kGfxVertexSize);
    const uint8_t* src = static_cast<const uint8_t*>(set.GetVertices());
    for (uint32_t i = 0; i < count; ++i) {
      // An index past the set cannot be read; its vertex stays zero.
      if (indices[i] < set.GetCount()) {
        std::memcpy(&expandBuffer_[size_t(i) * kGfxVertexSize], src + size_t(indices[i]) * kGfxVertexSize,
                    kGfxVertexSize);
      } else {
        std::memset(&expandBuffer_[size_t(i) * kGfxVertexSize], 0, kGfxVertexSize);
      }
    }
    r = dev->DrawPrimitive(primitive, fvf, expandBuffer_.data(), count);
  } else {
    r = dev->DrawIndexedPrimitive(primitive, fvf, set.GetVertices(), set.GetCount(), indices, count);
  }
  // A failed indexed draw is reported but, unlike one in DrawVertices, does not mark the display
  // as broken.
  if (GfxFailed(r)) ReportDxError(r);
}

// --- textures, blend modes and stage states --------------------------------------------------

void TDxDisplayHandler::SetTexture(const std::shared_ptr<TTexture>& texture) {
  if (!CheckDevice()) return;
  TGfxSurfaceId surface = kGfxNoSurface;
  if (texture) {
    // A texture whose data is of another type is treated like none: no surface is bound.
    if (auto* td = dynamic_cast<TDxTextureData*>(texture->GetTextureData())) surface = td->GetSurface();
  }
  TGfxResult r = GetDevice()->SetTexture(0, surface);
  if (GfxFailed(r)) ReportDxError(r);
  // On a mask target the stages depend on whether the renderer has a texture, so they are set
  // again for the blend mode in force.
  ApplyTextureStages(data_->blendMode);
}

bool TDxDisplayHandler::IsMaskTarget() const {
  return data_->renderTargetTexture && data_->renderTargetMode == kTargetAlphaMask;
}

void TDxDisplayHandler::SetBlendMode(int mode) {
  TDxDisplayHandlerData& d = *data_;
  // Remembered for SetTexture, which sets the stages again by it. A mode the switch does not know
  // is stored as well, but leaves the blend states as they were.
  d.blendMode = mode;
  const bool mask = IsMaskTarget();
  switch (mode) {
    case kBlendNormal:
      SetRenderStateChecked(TGfxRS::SrcBlend, kGfxBlendSrcAlpha);
      // On a mask target the stages fix the source alpha at 1, so this pair adds coverage up: 0.25
      // drawn over 0.5 gives 0.75. Elsewhere it is the usual mix by source alpha.
      SetRenderStateChecked(TGfxRS::DestBlend, mask ? kGfxBlendOne : kGfxBlendInvSrcAlpha);
      SetRenderStateChecked(TGfxRS::AlphaBlendEnable, 1);
      break;
    case kBlendOpaque: SetRenderStateChecked(TGfxRS::AlphaBlendEnable, 0); break;
    case kBlendAdditiveAlpha:
      SetRenderStateChecked(TGfxRS::SrcBlend, kGfxBlendSrcAlpha);
      SetRenderStateChecked(TGfxRS::DestBlend, kGfxBlendOne);
      SetRenderStateChecked(TGfxRS::AlphaBlendEnable, 1);
      break;
    case kBlendSubtractive:
      if (mask) {
        SetRenderStateChecked(TGfxRS::SrcBlend, d.newSubtractive ? kGfxBlendOne : kGfxBlendSrcAlpha);
        SetRenderStateChecked(TGfxRS::DestBlend, d.newSubtractive ? kGfxBlendOne : kGfxBlendInvSrcAlpha);
      } else {
        // Leaves target * (1 - source) in each colour channel: a source of 0.25 over 0.8 gives
        // 0.6, and black changes nothing.
        SetRenderStateChecked(TGfxRS::SrcBlend, kGfxBlendZero);
        SetRenderStateChecked(TGfxRS::DestBlend, kGfxBlendInvSrcColor);
      }
      SetRenderStateChecked(TGfxRS::AlphaBlendEnable, 1);
      break;
    case kBlendMultiplicative:
      // Leaves target * source: a source of 0.5 over 0.8 gives 0.4, and white changes nothing.
      SetRenderStateChecked(TGfxRS::SrcBlend, kGfxBlendZero);
      SetRenderStateChecked(TGfxRS::DestBlend, kGfxBlendSrcColor);
      SetRenderStateChecked(TGfxRS::AlphaBlendEnable, 1);
      break;
    default: break;
  }
  ApplyTextureStages(mode);
}

void TDxDisplayHandler::ApplyTextureStages(int mode) {
  const TDxDisplayHandlerData& d = *data_;
  // White with full alpha, so a stage that takes the texture factor gets a constant 1.
  SetRenderStateChecked(TGfxRS::TextureFactor, 0xFFFFFFFFu);
  if (IsMaskTarget()) {
    TRenderer* renderer = TRenderer::GetExistingInstance();
    if (mode == kBlendSubtractive && d.newSubtractive) {
      SetStageStateChecked(TGfxTSS::ColorArg1, kGfxTaTFactor);
    } else if (renderer && renderer->GetTexture()) {
      // A mask target holds coverage in its colour channels, so the texture's alpha is copied into
      // all of them and its colours are ignored.
      SetStageStateChecked(TGfxTSS::ColorArg1, kGfxTaTexture | kGfxTaAlphaReplicate);
      if (d.newRenderBlend) {
        SetStageStateChecked(TGfxTSS::ColorArg2, kGfxTaDiffuse | kGfxTaAlphaReplicate);
        SetStageStateChecked(TGfxTSS::ColorOp, kGfxTopModulate);
      }
    } else {
      SetStageStateChecked(TGfxTSS::ColorArg1, kGfxTaDiffuse | kGfxTaAlphaReplicate);
      if (d.newRenderBlend) SetStageStateChecked(TGfxTSS::ColorOp, kGfxTopSelectArg1);
    }
    if (!d.newRenderBlend) SetStageStateChecked(TGfxTSS::ColorOp, kGfxTopSelectArg1);
    SetStageStateChecked(TGfxTSS::AlphaArg1, kGfxTaTFactor);
    SetStageStateChecked(TGfxTSS::AlphaOp, kGfxTopSelectArg1);
    return;
  }
  SetStageStateChecked(TGfxTSS::ColorArg1, kGfxTaTexture);
  if (d.newRenderBlend) SetStageStateChecked(TGfxTSS::ColorArg2, kGfxTaCurrent);
  SetStageStateChecked(TGfxTSS::ColorOp, kGfxTopModulate);
  // These modes do not use the texture's alpha, so the stage puts out a constant 1 in its place.
  if (mode == kBlendOpaque || (mode == kBlendSubtractive && d.newSubtractive)) {
    SetStageStateChecked(TGfxTSS::AlphaArg1, kGfxTaTFactor);
    SetStageStateChecked(TGfxTSS::AlphaOp, kGfxTopSelectArg1);
  } else {
    SetStageStateChecked(TGfxTSS::AlphaArg1, kGfxTaTexture);
    SetStageStateChecked(TGfxTSS::AlphaOp, kGfxTopModulate);
  }
}

void TDxDisplayHandler::SetTextureFilter(int filter) {
  // Values other than 0 and 1 leave the filters as they are.
  if (filter == 0) {
    SetStageStateChecked(TGfxTSS::MinFilter, kGfxFilterPoint);
    SetStageStateChecked(TGfxTSS::MagFilter, kGfxFilterPoint);
    SetStageStateChecked(TGfxTSS::MipFilter, kGfxMipPoint);
  } else if (filter == 1) {
    SetStageStateChecked(TGfxTSS::MinFilter, kGfxFilterLinear);
    SetStageStateChecked(TGfxTSS::MagFilter, kGfxFilterLinear);
    SetStageStateChecked(TGfxTSS::MipFilter, kGfxMipLinear);
  }
}

void TDxDisplayHandler::SetTextureWrapMode(int u, int v) {
  // 1 wraps, 2 mirrors, and every other value clamps.
  auto mode = [](int m) { return m == 1 ? kGfxAddressWrap : m == 2 ? kGfxAddressMirror : kGfxAddressClamp; };
  SetStageStateChecked(TGfxTSS::AddressU, mode(u));
  SetStageStateChecked(TGfxTSS::AddressV, mode(v));
}

void TDxDisplayHandler::SetCullMode(int mode) {
  // 2 culls clockwise faces, 3 counter-clockwise ones, and every other value turns culling off.
  SetRenderStateChecked(TGfxRS::CullMode, mode == 2 ? kGfxCullCW : mode == 3 ? kGfxCullCCW : kGfxCullNone);
}

void TDxDisplayHandler::SetShadeMode(int mode) {
  SetRenderStateChecked(TGfxRS::ShadeMode, mode == 2 ? kGfxShadeGouraud : kGfxShadeFlat);
}

void TDxDisplayHandler::SetZEnable(bool on) {
  data_->zEnabled = on;
  SetRenderStateChecked(TGfxRS::ZEnable, on ? 1 : 0);
}

void TDxDisplayHandler::SetZWrite(bool on) { SetRenderStateChecked(TGfxRS::ZWriteEnable, on ? 1 : 0); }

void TDxDisplayHandler::SetAmbient(const TColor& color) {
  SetRenderStateChecked(TGfxRS::Ambient, TColor32(color).value);
}

void TDxDisplayHandler::SetMaterial(const TMaterial& m) {
  TGfxDevice* dev = GetDevice();
  if (!dev || !HasDevice()) return;
  auto c = [](const TColor& x) { return TGfxColorValue{x.r, x.g, x.b, x.a}; };
  TGfxResult r =
      dev->SetMaterial(TGfxMaterial{c(m.diffuse), c(m.ambient), c(m.specular), c(m.emissive), m.power});
  if (GfxFailed(r)) ReportDxError(r);
}

void TDxDisplayHandler::SetWorldTransform(const TMat4& m) {
  TGfxDevice* dev = GetDevice();
  // The matrix is not stored here as SetProjection stores its own, so without a device the call
  // has no effect.
  if (!dev || !HasDevice()) return;
  TGfxResult r = dev->SetTransform(TGfxTransform::World, &m.m[0][0]);
  if (GfxFailed(r)) ReportDxError(r);
}

void TDxDisplayHandler::SetViewTransform(const TMat4& m) {
  TGfxDevice* dev = GetDevice();
  if (!dev || !HasDevice()) return;
  TGfxResult r = dev->SetTransform(TGfxTransform::View, &m.m[0][0]);
  if (GfxFailed(r)) ReportDxError(r);
}

// --- rectangle fills ----------------------------------------------------------------------

void TDxDisplayHandler::FillRect(const TRect& rect, const TColor& color,
                                 const std::shared_ptr<TTexture>& target) {
  // Fills in one of two ways. While the renderer is drawing and no target is given, the fill is
  // drawn as a quad; otherwise the surface of the target or the back buffer is filled directly,
  // without vertices or blending.
  TDxDisplayHandlerData& d = *data_;
  TRenderer* renderer = TRenderer::GetExistingInstance();
  TGfxDevice* dev = GetDevice();
  if (!dev || !HasDevice()) return;
  // Cuts off the fraction and holds the result to a byte: 0.5 gives 127, 2.0 gives 255 and -1.0
  // gives 0.
  auto byte = [](float v) { return static_cast<uint32_t>(std::clamp(std::trunc(v * 255.0f), 0.0f, 255.0f)); };
  if (!target && renderer && renderer->IsDrawing()) {
    const bool left3d = renderer->IsIn3dState();
    // The quad is given in 2D coordinates, and SetVertexKind makes the matching projection only in
    // the 2D state.
    if (left3d) renderer->End3d();
    bool opened2d = false;
    if (!renderer->IsIn2dState()) opened2d = renderer->Begin2d();
    // Only a mask target takes the colour's alpha, which there becomes the coverage written;
    // elsewhere the quad is fully opaque.
    const uint32_t alpha = IsMaskTarget() ? byte(color.a) : 255u;
    const uint32_t diffuse = (alpha << 24) | (byte(color.r) << 16) | (byte(color.g) << 8) | byte(color.b);
    // The rectangle is given in target coordinates, vertices count from the viewport's corner:
    // with the viewport at 100, a left edge of 120 becomes 20.
    const float l = float(rect.left - d.viewport.left), t = float(rect.top - d.viewport.top);
    const float r = float(rect.right - d.viewport.left), b = float(rect.bottom - d.viewport.top);
    TColoredVertex v[4] = {{l, t, 0, 0, diffuse, 0xFF000000u, 0, 0},
                           {r, t, 0, 0, diffuse, 0xFF000000u, 0, 0},
                           {r, b, 0, 0, diffuse, 0xFF000000u, 0, 0},
                           {l, b, 0, 0, diffuse, 0xFF000000u, 0, 0}};
    // The quad must be drawn untextured, so the renderer's texture is taken off the device and
    // bound again afterwards.
    std::shared_ptr<TTexture> bound = renderer->GetTexture();
    SetTexture(nullptr);
    SetBlendMode(kBlendNormal);
    DrawVertices(kGfxTriangleFan, TVertexSet::FromVertices(v, 4));
    SetTexture(bound);
    // Undone in reverse order, and only what was changed above, so the renderer ends in the state
    // it was found in.
    if (opened2d) renderer->End2d();
    if (left3d) renderer->Begin3d();
    return;
  }
  TGfxSurfaceId surface = kGfxNoSurface;
  TRect bounds;
  if (target) {
    if (auto* td = dynamic_cast<TDxTextureData*>(target->GetTextureData())) surface = td->GetSurface();
    bounds = TRect(0, 0, target->GetWidth(), target->GetHeight());
  } else {
    surface = d.context->GetBackBuffer();
    bounds = Intersection(renderer ? renderer->GetClipRect() : TRect(), d.targetRect);
  }
  // Also reached for a target whose texture data is of another type, which is then left unfilled.
  if (surface == kGfxNoSurface) return;
  TRect r = Intersection(rect, bounds);
  if (r.right <= r.left || r.bottom <= r.top) return;
  if (!target && GetRenderHost().IsViewScaledToHost()) {
    const double s = ViewScale();
    // Each edge is scaled and cut on its own, so rectangles that share an edge still meet: at 1.5,
    // 1 to 3 becomes 1 to 4 and 3 to 5 becomes 4 to 7.
    r = TRect(int(r.left * s), int(r.top * s), int(r.right * s), int(r.bottom * s));
  }
  TGfxSurfaceDesc desc;
  dev->GetSurfaceDesc(surface, &desc);
  // Scales a channel in place within its mask, the final "and" dropping bits that fall below it.
  // For mask 0xF800 and 0.5, the product 0x7C00 becomes 0x7800. A channel the format lacks has
  // mask 0 and adds nothing.
  auto part = [](uint32_t mask, float channel) {
    const double c = std::clamp(static_cast<double>(channel), 0.0, 1.0);
    return mask & static_cast<uint32_t>(std::trunc(static_cast<double>(mask) * c));
  };
  const TGfxPixelFormat& f = desc.format;
  const uint32_t value =
      part(f.aMask, color.a) + part(f.bMask, color.b) + part(f.gMask, color.g) + part(f.rMask, color.r);
  TGfxRect gr{r.left, r.top, r.right, r.bottom};
  TGfxResult res = dev->ColorFill(surface, &gr, value);
  if (GfxFailed(res)) ReportDxError(res);
}
