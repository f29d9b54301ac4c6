// The GL device's drawing: scenes, clears, state changes and the batch that
// collects consecutive draws with unchanged states into one GL draw.
#include <algorithm>
#include <cstring>

#include "engine/sys/gl/gl_device_internal.h"

namespace {

// Limits how far draws are joined, not how large one may be: Append tests it only when the batch
// already holds vertices, so a bigger single draw goes out whole.
constexpr size_t kMaxBatchVertices = 1u << 16;

// A value outside the list falls back to GL_ONE.
GLenum BlendFactor(uint32_t b) {
  switch (b) {
    case kGfxBlendZero: return GL_ZERO;
    case kGfxBlendOne: return GL_ONE;
    case kGfxBlendSrcColor: return GL_SRC_COLOR;
    case kGfxBlendInvSrcColor: return GL_ONE_MINUS_SRC_COLOR;
    case kGfxBlendSrcAlpha: return GL_SRC_ALPHA;
    case kGfxBlendInvSrcAlpha: return GL_ONE_MINUS_SRC_ALPHA;
    case kGfxBlendDestAlpha: return GL_DST_ALPHA;
    case kGfxBlendInvDestAlpha: return GL_ONE_MINUS_DST_ALPHA;
    case kGfxBlendDestColor: return GL_DST_COLOR;
    case kGfxBlendInvDestColor: return GL_ONE_MINUS_DST_COLOR;
    default: return GL_ONE;
  }
}

// The default covers both kGfxCmpAlways and values outside the list.
GLenum CompareFunc(uint32_t c) {
  switch (c) {
    case kGfxCmpNever: return GL_NEVER;
    case kGfxCmpLess: return GL_LESS;
    case kGfxCmpEqual: return GL_EQUAL;
    case kGfxCmpLessEqual: return GL_LEQUAL;
    case kGfxCmpGreater: return GL_GREATER;
    case kGfxCmpNotEqual: return GL_NOTEQUAL;
    case kGfxCmpGreaterEqual: return GL_GEQUAL;
    default: return GL_ALWAYS;
  }
}

// Modes other than wrap and mirror, unknown ones included, clamp to the edge texel.
GLenum WrapMode(uint32_t a) {
  switch (a) {
    case kGfxAddressWrap: return GL_REPEAT;
    case kGfxAddressMirror: return GL_MIRRORED_REPEAT;
    default: return GL_CLAMP_TO_EDGE;
  }
}

// Looks at the selector bits alone; the complement and alpha-replicate flags in the same value are
// turned into operands by ColorOperand and AlphaOperand.
GLenum ArgSource(uint32_t arg) {
  switch (arg & kGfxTaSelectMask) {
    case kGfxTaTexture: return GL_TEXTURE;
    case kGfxTaTFactor: return GL_CONSTANT;
    default: return GL_PRIMARY_COLOR;  // diffuse, and "current" on the first stage
  }
}

// The two flags are independent, so there are four results; with both set, the colour channels
// receive one minus the source's alpha.
GLenum ColorOperand(uint32_t arg) {
  bool alpha = (arg & kGfxTaAlphaReplicate) != 0;
  bool inv = (arg & kGfxTaComplement) != 0;
  if (alpha) return inv ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  return inv ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

// GL accepts only alpha operands for the alpha combiner, so the replicate flag makes no difference
// here.
GLenum AlphaOperand(uint32_t arg) { return (arg & kGfxTaComplement) ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA; }

// GL reads the colour arrays as bytes in the order R, G, B, A. For example 0x80FF4020 becomes FF
// 40 20 80, on hosts of either byte order.
void ArgbToRgba(uint32_t argb, uint8_t out[4]) {
  out[0] = uint8_t(argb >> 16);
  out[1] = uint8_t(argb >> 8);
  out[2] = uint8_t(argb);
  out[3] = uint8_t(argb >> 24);
}

}  // namespace

TGfxResult TGlDevice::BeginScene() {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!hasDevice_) return kGfxErrNoDevice;
  Surface* rt = Find(renderTarget_);
  // A lost target is reported here, so the caller can restore its surfaces before drawing.
  if (!rt || rt->lost) return kGfxErrSurfaceLost;
  inScene_ = true;
  return kGfxOk;
}

TGfxResult TGlDevice::EndScene() {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!hasDevice_) return kGfxErrNoDevice;
  // Sends the pending batch, so the scene's draws have reached GL before the caller shows or
  // copies the target.
  Flush();
  inScene_ = false;
  return kGfxOk;
}

// State setters: the base class keeps the values and counts changes; here each
// real change marks the GL state it feeds.
TGfxResult TGlDevice::SetRenderState(TGfxRS state, uint32_t value) {
  // Read before the base call, which overwrites it. The base also returns kGfxOk for an unchanged
  // value, so the result alone doesn't tell whether something changed.
  uint32_t before = GetRenderState(state);
  TGfxResult r = TGfxStateDevice::SetRenderState(state, value);
  // The bit must be set after the base call. That call may flush the batch, and ApplyState ends by
  // zeroing dirty_, so a bit set earlier would be lost and the new value would not reach GL.
  if (GfxSucceeded(r) && before != value) {
    switch (state) {
      case TGfxRS::AlphaBlendEnable:
      case TGfxRS::SrcBlend:
      case TGfxRS::DestBlend:
      case TGfxRS::AlphaTestEnable:
      case TGfxRS::AlphaRef:
      case TGfxRS::AlphaFunc: dirty_ |= kDirtyBlend; break;
      case TGfxRS::ZEnable:
      case TGfxRS::ZWriteEnable:
      case TGfxRS::ZFunc:
      case TGfxRS::CullMode:
      case TGfxRS::ShadeMode: dirty_ |= kDirtyRaster; break;
      case TGfxRS::TextureFactor: dirty_ |= kDirtyTexEnv; break;
      // Takes the lighting, ambient, specular and material source states, and also those
      // ApplyState doesn't read, such as Wrap0, which cost one needless lighting update.
      default: dirty_ |= kDirtyLighting; break;
    }
  }
  return r;
}

TGfxResult TGlDevice::SetTextureStageState(int stage, TGfxTSS state, uint32_t value) {
  uint32_t before = GetTextureStageState(stage, state);
  TGfxResult r = TGfxStateDevice::SetTextureStageState(stage, state, value);
  if (GfxSucceeded(r) && before != value) {
    // Filters and address modes are parameters of the GL texture object, so they are sent with the
    // texture binding; the remaining stage states feed the combiner in ApplyTexEnv.
    bool sampler = state == TGfxTSS::AddressU || state == TGfxTSS::AddressV || state == TGfxTSS::MagFilter ||
                   state == TGfxTSS::MinFilter || state == TGfxTSS::MipFilter;
    dirty_ |= sampler ? kDirtyTexture : kDirtyTexEnv;
  }
  return r;
}

TGfxResult TGlDevice::SetTexture(int stage, TGfxSurfaceId id) {
  TGfxSurfaceId before = texture_;
  TGfxResult r = TGfxStateDevice::SetTexture(stage, id);
  if (GfxSucceeded(r) && before != id) dirty_ |= kDirtyTexture;
  return r;
}

TGfxResult TGlDevice::SetTransform(TGfxTransform which, const float m[16]) {
  // The counter serves as the change signal, which saves comparing 16 floats again. A flush inside
  // the base call raises drawCalls but not stateChanges, so it can't be mistaken for a change.
  uint32_t before = stats_.stateChanges;
  TGfxResult r = TGfxStateDevice::SetTransform(which, m);
  if (stats_.stateChanges != before) dirty_ |= kDirtyTransform;
  return r;
}

TGfxResult TGlDevice::SetViewport(const TGfxViewport& vp) {
  uint32_t before = stats_.stateChanges;
  TGfxResult r = TGfxStateDevice::SetViewport(vp);
  // The matrices contain the half-pixel shift, which depends on the viewport's width and height,
  // so they have to be rebuilt along with it.
  if (stats_.stateChanges != before) dirty_ |= kDirtyViewport | kDirtyTransform;
  return r;
}

TGfxResult TGlDevice::SetMaterial(const TGfxMaterial& m) {
  uint32_t before = stats_.stateChanges;
  TGfxResult r = TGfxStateDevice::SetMaterial(m);
  if (stats_.stateChanges != before) dirty_ |= kDirtyLighting;
  return r;
}

// Clears the part of the target inside the viewport. The stencil value is ignored.
TGfxResult TGlDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!hasDevice_) return kGfxErrNoDevice;
  Surface* rt = Find(renderTarget_);
  if (!rt) return kGfxErrNoDevice;
  if (viewport_.width <= 0 || viewport_.height <= 0) return kGfxOk;
  // Draws queued before the clear must land first, or they would appear on top of the cleared
  // picture.
  Flush();
  gl_->BindFramebuffer(GL_FRAMEBUFFER, FramebufferFor(rt));
  boundFbo_ = rt->fbo;
  // glClear ignores GL's viewport but obeys the scissor, so the scissor is what confines the clear
  // to the device's viewport.
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  GLbitfield mask = 0;
  if (flags & kGfxClearTarget) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 (argb >> 24) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  // Without an attached depth surface the flag is dropped and the call still succeeds. The depth
  // mask has to be opened because glClear obeys it, and ZWriteEnable may have closed it.
  if ((flags & kGfxClearZBuffer) && rt->zbuffer) {
    glDepthMask(GL_TRUE);
    glClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (mask) glClear(mask);
  // The depth mask no longer matches ZWriteEnable, so the next draw must send the raster group
  // again.
  dirty_ |= kDirtyRaster | kDirtyViewport;
  return kGfxOk;
}

// The count is in vertices, not primitives. Append copies the vertices, so the caller may reuse
// its buffer as soon as this returns. Statistics count what was submitted: a strip of 4 vertices
// adds 4, although the batch receives 6.
TGfxResult TGlDevice::DrawPrimitive(int type, uint32_t fvf, const void* vertices, uint32_t count) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!hasDevice_) return kGfxErrNoDevice;
  if (type < kGfxPointList || type > kGfxTriangleFan) return kGfxErrInvalidArg;
  if (fvf != kGfxFvfVertex && fvf != kGfxFvfLVertex && fvf != kGfxFvfTLVertex) return kGfxErrInvalidArg;
  if (!vertices && count) return kGfxErrInvalidArg;
  ++stats_.primitiveCalls;
  stats_.vertices += count;
  Append(type, fvf, static_cast<const uint8_t*>(vertices), count, nullptr, count);
  return kGfxOk;
}

TGfxResult TGlDevice::DrawIndexedPrimitive(int type, uint32_t fvf, const void* vertices, uint32_t vertexCount,
                                           const uint16_t* indices, uint32_t indexCount) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!hasDevice_) return kGfxErrNoDevice;
  if (type < kGfxPointList || type > kGfxTriangleFan) return kGfxErrInvalidArg;
  if (fvf != kGfxFvfVertex && fvf != kGfxFvfLVertex && fvf != kGfxFvfTLVertex) return kGfxErrInvalidArg;
  if ((!vertices && vertexCount) || (!indices && indexCount)) return kGfxErrInvalidArg;
  // Checked in full before anything is counted or queued, so a bad index leaves the batch
  // untouched. It also keeps Append from reading beyond the vertex buffer, since Append makes no
  // such check.
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount) return kGfxErrInvalidArg;
  }
  ++stats_.primitiveCalls;
  stats_.vertices += indexCount;
  Append(type, fvf, static_cast<const uint8_t*>(vertices), vertexCount, indices, indexCount);
  return kGfxOk;
}

// Turns a draw into a plain list of points, lines or triangles and adds it to the batch. Strips
// and fans can't simply be joined end to end, but lists can, so unrelated draws of the same kind
// share one GL call. It works in two steps: order receives the positions to visit, then emit
// converts each one to a BatchVertex.
void TGlDevice::Append(int type, uint32_t fvf, const uint8_t* vertices, uint32_t, const uint16_t* indices,
                       uint32_t count) {
  int mode;
  switch (type) {
    case kGfxPointList: mode = GL_POINTS; break;
    case kGfxLineList:
    case kGfxLineStrip: mode = GL_LINES; break;
    default: mode = GL_TRIANGLES; break;
  }
  // The order in which source vertices enter the batch as a plain list.
  auto source = [&](uint32_t k) { return indices ? uint32_t(indices[k]) : k; };
  auto emit = [&](uint32_t k) {
    const uint8_t* p = vertices + size_t(source(k)) * kGfxVertexSize;
    BatchVertex v{};
    float f[8];
    // Copied rather than cast, because the caller's bytes need not be aligned for floats. In the
    // two coloured formats f[4] and f[5] hold colour bits and are not used as numbers.
    std::memcpy(f, p, sizeof f);
    // A format without colours gets opaque white and no specular.
    uint32_t diffuse = 0xFFFFFFFFu, specular = 0;
    v.pos[3] = 1.0f;
    if (fvf == kGfxFvfVertex) {
      v.pos[0] = f[0];
      v.pos[1] = f[1];
      v.pos[2] = f[2];
      v.normal[0] = f[3];
      v.normal[1] = f[4];
      v.normal[2] = f[5];
      v.uv[0] = f[6];
      v.uv[1] = f[7];
    } else if (fvf == kGfxFvfLVertex) {
      v.pos[0] = f[0];
      v.pos[1] = f[1];
      v.pos[2] = f[2];
      // The colours sit at bytes 16 and 20, just before the texture coordinates at 24; the word at
      // byte 12 is not used in this format.
      std::memcpy(&diffuse, p + 16, 4);
      std::memcpy(&specular, p + 20, 4);
      v.uv[0] = f[6];
      v.uv[1] = f[7];
    } else {
      float rhw = f[3];
      // GL divides by w again, so the screen position is multiplied by it first. With rhw 0.5, w
      // is 2 and x 100 is stored as 200, which GL brings back to 100, while w still gives
      // perspective-correct texturing. An rhw of 0 counts as w 1 to avoid the division.
      float w = (rhw != 0.0f) ? 1.0f / rhw : 1.0f;
      v.pos[0] = f[0] * w;
      v.pos[1] = f[1] * w;
      v.pos[2] = f[2] * w;
      v.pos[3] = w;
      std::memcpy(&diffuse, p + 16, 4);
      std::memcpy(&specular, p + 20, 4);
      v.uv[0] = f[6];
      v.uv[1] = f[7];
    }
    ArgbToRgba(diffuse, v.color);
    ArgbToRgba(specular, v.specular);
    batch_.push_back(v);
  };

  // A member, so its memory is reused from one draw to the next.
  std::vector<uint32_t>& order = order_;
  order.clear();
  switch (type) {
    case kGfxPointList:
      for (uint32_t k = 0; k < count; ++k) order.push_back(k);
      break;
    case kGfxLineList:
      // An unpaired last vertex is dropped: 5 vertices give 2 lines. The test adds to k instead of
      // subtracting from count, which is unsigned and would wrap at 0.
      for (uint32_t k = 0; k + 1 < count; k += 2) {
        order.push_back(k);
        order.push_back(k + 1);
      }
      break;
    case kGfxLineStrip:
      // Inner vertices are listed twice: 4 vertices give 3 lines and 6 entries.
      for (uint32_t k = 0; k + 1 < count; ++k) {
        order.push_back(k);
        order.push_back(k + 1);
      }
      break;
    case kGfxTriangleList:
      // Leftover vertices are dropped: 7 vertices give 2 triangles.
      for (uint32_t k = 0; k + 2 < count; k += 3) {
        order.insert(order.end(), {k, k + 1, k + 2});
      }
      break;
    case kGfxTriangleStrip:
      // Five vertices give (0,1,2), (2,1,3) and (2,3,4).
      for (uint32_t k = 0; k + 2 < count; ++k) {
        // Every second triangle of a strip is listed in reverse to keep its winding.
        if (k % 2 == 0)
          order.insert(order.end(), {k, k + 1, k + 2});
        else
          order.insert(order.end(), {k + 1, k, k + 2});
      }
      break;
    case kGfxTriangleFan:
      // Each triangle starts at vertex 0: 5 vertices give (0,1,2), (0,2,3) and (0,3,4).
      for (uint32_t k = 1; k + 1 < count; ++k) order.insert(order.end(), {0u, k, k + 1});
      break;
  }
  // Too few vertices for one primitive; returning here keeps the pending batch and its mode as
  // they are.
  if (order.empty()) return;
  // One GL draw has a single primitive mode and one set of states, and the vertex format decides
  // on lighting and matrices, so a change of either ends the batch.
  if (!batch_.empty() &&
      (batchMode_ != mode || batchFvf_ != fvf || batch_.size() + order.size() > kMaxBatchVertices)) {
    Flush();
  }
  // Set after the flush above, which still needs the old mode and format.
  batchMode_ = mode;
  batchFvf_ = fvf;
  for (uint32_t k : order) emit(k);
}

// The surface's texture must already be bound, since glTexParameteri acts on the binding. The
// surface remembers what its texture was last given, so repeated use sends nothing.
void TGlDevice::ApplySampler(Surface* s) {
  GLint mag = GetTextureStageState(0, TGfxTSS::MagFilter) == kGfxFilterLinear ? GL_LINEAR : GL_NEAREST;
  bool minLinear = GetTextureStageState(0, TGfxTSS::MinFilter) == kGfxFilterLinear;
  uint32_t mipFilter = GetTextureStageState(0, TGfxTSS::MipFilter);
  GLint min = minLinear ? GL_LINEAR : GL_NEAREST;
  // A texture without levels must not ask for them, or GL would see it incomplete.
  if (s->mip && mipFilter == kGfxMipPoint)
    min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  // The filter within a level and the one between levels are independent: a point minifying filter
  // with linear mipmapping gives GL_NEAREST_MIPMAP_LINEAR.
  if (s->mip && mipFilter == kGfxMipLinear)
    min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  GLint ws = GLint(WrapMode(GetTextureStageState(0, TGfxTSS::AddressU)));
  GLint wt = GLint(WrapMode(GetTextureStageState(0, TGfxTSS::AddressV)));
  // The argument also updates the remembered value, so the two can't drift apart.
  if (s->minFilter != min) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s->minFilter = min);
  if (s->magFilter != mag) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s->magFilter = mag);
  if (s->wrapS != ws) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s->wrapS = ws);
  if (s->wrapT != wt) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s->wrapT = wt);
}

// Expresses stage 0 as GL combiner settings, computed separately for colour and alpha by the same
// helper.
void TGlDevice::ApplyTexEnv() {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  // The factor is packed as ARGB and reaches the combiner as GL_CONSTANT, when an argument selects
  // kGfxTaTFactor.
  uint32_t tf = GetRenderState(TGfxRS::TextureFactor);
  const float factor[4] = {((tf >> 16) & 0xFF) / 255.0f, ((tf >> 8) & 0xFF) / 255.0f, (tf & 0xFF) / 255.0f,
                           (tf >> 24) / 255.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
  struct Channel {
    GLenum combine, src0, src1, op0, op1, scale;
  };
  auto setup = [](uint32_t op, uint32_t a1, uint32_t a2, bool alpha) {
    auto operand = [alpha](uint32_t a) { return alpha ? AlphaOperand(a) : ColorOperand(a); };
    // Starts as a plain modulate of both arguments, which is also what an operation missing from
    // the switch ends up with.
    Channel c{GL_MODULATE, ArgSource(a1), ArgSource(a2), operand(a1), operand(a2), 1};
    switch (op) {
      // A disabled stage passes the vertex colour through, whatever the arguments say.
      case kGfxTopDisable:
        c.combine = GL_REPLACE;
        c.src0 = GL_PRIMARY_COLOR;
        c.op0 = alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
        break;
      case kGfxTopSelectArg1: c.combine = GL_REPLACE; break;
      // GL_REPLACE reads source 0 alone, so the second argument is moved into its place.
      case kGfxTopSelectArg2:
        c.combine = GL_REPLACE;
        c.src0 = c.src1;
        c.op0 = c.op1;
        break;
      // GL multiplies the combined value by the scale and clamps the result to 1: 0.5 times 0.8
      // doubled is 0.8, but 0.8 times 0.8 doubled stops at 1. It accepts just 1, 2 and 4.
      case kGfxTopModulate2x: c.scale = 2; break;
      case kGfxTopModulate4x: c.scale = 4; break;
      case kGfxTopAdd: c.combine = GL_ADD; break;
      default: break;
    }
    return c;
  };
  Channel rgb = setup(GetTextureStageState(0, TGfxTSS::ColorOp), GetTextureStageState(0, TGfxTSS::ColorArg1),
                      GetTextureStageState(0, TGfxTSS::ColorArg2), false);
  Channel a = setup(GetTextureStageState(0, TGfxTSS::AlphaOp), GetTextureStageState(0, TGfxTSS::AlphaArg1),
                    GetTextureStageState(0, TGfxTSS::AlphaArg2), true);
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB, GLint(rgb.combine));
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_RGB, GLint(rgb.src0));
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_RGB, GLint(rgb.op0));
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_RGB, GLint(rgb.src1));
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_RGB, GLint(rgb.op1));
  glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE, float(rgb.scale));
  glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA, GLint(a.combine));
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC0_ALPHA, GLint(a.src0));
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND0_ALPHA, GLint(a.op0));
  glTexEnvi(GL_TEXTURE_ENV, GL_SRC1_ALPHA, GLint(a.src1));
  glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND1_ALPHA, GLint(a.op1));
  glTexEnvf(GL_TEXTURE_ENV, GL_ALPHA_SCALE, float(a.scale));
}

// Brings GL in line with the stored states just before a batch is drawn, sending the groups marked
// in dirty_ and those that depend on the vertex format. Flush calls it after making sure the
// render target exists, which FramebufferFor relies on here.
void TGlDevice::ApplyState(uint32_t fvf) {
  Surface* rt = Find(renderTarget_);
  GLuint fbo = FramebufferFor(rt);
  if (boundFbo_ != fbo || (dirty_ & kDirtyFbo)) {
    gl_->BindFramebuffer(GL_FRAMEBUFFER, fbo);
    boundFbo_ = fbo;
  }
  const bool tl = fvf == kGfxFvfTLVertex;
  // The format decides on lighting, colour sum and matrices, so a change of format can require new
  // GL state even when dirty_ is 0.
  const bool fvfChanged = fvf != appliedFvf_;
  const TGfxViewport& vp = viewport_;
  if (dirty_ & kDirtyViewport) {
    // The device never draws outside its viewport (pre-transformed vertices
    // reach GL through a larger one, see below).
    glEnable(GL_SCISSOR_TEST);
    // Needs no y flip: row 0 of the target texture is the top row, so y counts downwards in both.
    glScissor(vp.x, vp.y, vp.width, vp.height);
    glDepthRange(vp.minZ, vp.maxZ);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  }
  if (dirty_ & kDirtyBlend) {
    if (GetRenderState(TGfxRS::AlphaBlendEnable))
      glEnable(GL_BLEND);
    else
      glDisable(GL_BLEND);
    glBlendFunc(BlendFactor(GetRenderState(TGfxRS::SrcBlend)),
                BlendFactor(GetRenderState(TGfxRS::DestBlend)));
    if (GetRenderState(TGfxRS::AlphaTestEnable))
      glEnable(GL_ALPHA_TEST);
    else
      glDisable(GL_ALPHA_TEST);
    // The reference is an 8-bit value compared with 8-bit alphas; GL gets it
    // exactly (rasterisers that compare in 8 bits round a value between steps).
    const float ref = float(GetRenderState(TGfxRS::AlphaRef) & 0xFF);
    const uint32_t func = GetRenderState(TGfxRS::AlphaFunc);
    // The low 8 bits are scaled to GL's 0..1 range: 128 becomes 128 / 255, about 0.502.
    glAlphaFunc(CompareFunc(func), std::clamp(ref / 255.0f, 0.0f, 1.0f));
  }
  if (dirty_ & kDirtyRaster) {
    if (GetRenderState(TGfxRS::ZEnable))
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(GetRenderState(TGfxRS::ZFunc)));
    // With the depth test disabled GL writes no depth either, whatever this mask says.
    glDepthMask(GetRenderState(TGfxRS::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    // Rows of the render target run top-down in both conventions, so a triangle
    // the engine calls clockwise is counter-clockwise to GL.
    glFrontFace(GL_CCW);
    // Given the winding above, the engine's clockwise triangles are GL's front faces, so culling
    // clockwise removes GL_FRONT and culling counter-clockwise removes GL_BACK.
    switch (GetRenderState(TGfxRS::CullMode)) {
      case kGfxCullCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_FRONT);
        break;
      case kGfxCullCCW:
        glEnable(GL_CULL_FACE);
        glCullFace(GL_BACK);
        break;
      default: glDisable(GL_CULL_FACE); break;
    }
    glShadeModel(GetRenderState(TGfxRS::ShadeMode) == kGfxShadeFlat ? GL_FLAT : GL_SMOOTH);
  }
  if ((dirty_ & kDirtyLighting) || fvfChanged) {
    // Only the format with normals can be lit; the other two bring finished colours, so the
    // Lighting state doesn't apply to them.
    const bool lit = fvf == kGfxFvfVertex && GetRenderState(TGfxRS::Lighting);
    const bool specular = GetRenderState(TGfxRS::SpecularEnable) != 0;
    if (lit) {
      glEnable(GL_LIGHTING);
      uint32_t amb = GetRenderState(TGfxRS::Ambient);
      const float ambient[4] = {((amb >> 16) & 0xFF) / 255.0f, ((amb >> 8) & 0xFF) / 255.0f,
                                (amb & 0xFF) / 255.0f, (amb >> 24) / 255.0f};
      glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
      auto put = [](GLenum what, const TGfxColorValue& c) {
        const float v[4] = {c.r, c.g, c.b, c.a};
        glMaterialfv(GL_FRONT_AND_BACK, what, v);
      };
      put(GL_AMBIENT, material_.ambient);
      put(GL_DIFFUSE, material_.diffuse);
      put(GL_SPECULAR, material_.specular);
      put(GL_EMISSION, material_.emissive);
      // GL rejects a shininess outside 0..128 and would keep the previous one, hence the clamp.
      glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material_.power, 0.0f, 128.0f));
      if (GetRenderState(TGfxRS::ColorVertex) &&
          GetRenderState(TGfxRS::DiffuseMaterialSource) == kGfxMcsColor1) {
        // The mode is chosen before enabling, because GL copies the current colour into the
        // tracked material as soon as tracking is on, and its default mode would also overwrite
        // ambient.
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
      } else {
        glDisable(GL_COLOR_MATERIAL);
      }
      if (GetRenderState(TGfxRS::NormalizeNormals))
        glEnable(GL_NORMALIZE);
      else
        glDisable(GL_NORMALIZE);
      // The separate mode adds highlights after texturing, so a dark texture doesn't dim them.
      glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
      glDisable(GL_COLOR_SUM);
    } else {
      glDisable(GL_LIGHTING);
      glDisable(GL_COLOR_MATERIAL);
      // The colour sum adds the vertex's specular colour after texturing. Flush enables the
      // secondary colour array under the same condition, and the two have to stay in step.
      if (specular && fvf != kGfxFvfVertex)
        glEnable(GL_COLOR_SUM);
      else
        glDisable(GL_COLOR_SUM);
    }
  }
  // A format change matters here only when it enters or leaves the pre-transformed format; the
  // other two share the same matrices.
  if ((dirty_ & (kDirtyTransform | kDirtyViewport)) ||
      (fvfChanged && (tl || appliedFvf_ == kGfxFvfTLVertex))) {
    const float w = float(std::max(1, vp.width)), h = float(std::max(1, vp.height));
    glMatrixMode(GL_PROJECTION);
    const int side = tl && rt ? ExactViewportSide(rt->desc.width, rt->desc.height) : 0;
    if (side > 0) {
      // Screen positions of the whole target with pixel centres on integers.
      // They go through a square viewport at the target's corner whose side
      // is a power of two: the projection and GL's viewport transform then
      // only scale by powers of two and add halves, so a position lands
      // exactly half a pixel further on, whichever viewport the device has.
      // (Through the device's viewport, 2 / width and back rounded: the end of
      // a line lying on a rasteriser decision boundary fell on either side of
      // it depending on the viewport's width and place, and the same text lit
      // other pixels in windows of other widths.) The scissor keeps drawing
      // inside the device's viewport.
      glViewport(0, 0, side, side);
      const float s = float(side);
      // Column-major, with the translation in the last four values. For side 1024 and x 10, clip x
      // is 21 / 1024 - 1, and the viewport turns that into 10.5, the centre of pixel 10 in GL.
      // Depth 0..1 becomes -1..1, so 0.25 gives -0.5.
      const float m[16] = {2 / s, 0, 0, 0, 0, 2 / s, 0, 0, 0, 0, 2, 0, 1 / s - 1, 1 / s - 1, -1, 1};
      glLoadMatrixf(m);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
    } else if (tl) {
      // A target larger than GL's viewports: screen positions of the whole
      // target, into the viewport's clip space.
      glViewport(vp.x, vp.y, vp.width, vp.height);
      // The viewport's origin is taken out here because glViewport adds it back. For x 110 in a
      // viewport at 100 and 200 wide, clip x is -0.895, which lands on 110.5.
      const float m[16] = {
          2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 2, 0, (1 - 2 * vp.x) / w - 1, (1 - 2 * vp.y) / h - 1, -1, 1};
      glLoadMatrixf(m);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
    } else {
      glViewport(vp.x, vp.y, vp.width, vp.height);
      // Clip space with y down, depth 0..1 and pixel centres on integers, into
      // GL's: flip y, widen depth to -1..1 and move half a pixel.
      const float fix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 1 / w, 1 / h, -1, 1};
      // GL applies the matrix multiplied last first, so a vertex passes through world, view,
      // projection and then this correction. The shift is scaled by the vertex's w and survives
      // the divide as 1 / width, which is half a pixel: 320 / 640 for a width of 640.
      glLoadMatrixf(fix);
      glMultMatrixf(transforms_[size_t(TGfxTransform::Projection)].data());
      glMatrixMode(GL_MODELVIEW);
      glLoadMatrixf(transforms_[size_t(TGfxTransform::View)].data());
      glMultMatrixf(transforms_[size_t(TGfxTransform::World)].data());
    }
  }
  if (dirty_ & kDirtyTexture) {
    glEnable(GL_TEXTURE_2D);
    Surface* t = Find(texture_);
    // Also covers an id whose surface has been dropped, since Find then returns nullptr.
    if (t && t->texture) {
      glBindTexture(GL_TEXTURE_2D, t->texture);
      ApplySampler(t);
    } else {
      // No texture reads as opaque white, so the vertex colour comes through.
      glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    }
  }
  if (dirty_ & kDirtyTexEnv) ApplyTexEnv();
  // Cleared once the groups have been sent; code that touches GL state elsewhere must set the
  // matching bits again, as Clear does.
  dirty_ = 0;
  appliedFvf_ = fvf;
}

// Finds the smallest power of two that covers both the target and the far edges of the viewport.
// An 800 x 600 target gets 1024. If the limit is 4096 and 5000 is needed, doubling stops at 4096
// and the result is 0, which sends ApplyState to its other projection. Comparing with half the
// limit keeps side from being doubled past it.
int TGlDevice::ExactViewportSide(int width, int height) const {
  const int needed =
      std::max({1, width, height, viewport_.x + viewport_.width, viewport_.y + viewport_.height});
  int side = 1;
  while (side < needed && side <= maxViewportSide_ / 2) side *= 2;
  return side >= needed ? side : 0;
}

// Draws the collected batch in one call. BeforeStateChange leads here before a new value is
// stored, so the states read now are those the vertices were submitted under.
void TGlDevice::Flush() {
  if (batch_.empty()) return;
  // A batch that can't be drawn is discarded, not kept, so it can't turn up later under another
  // device or target.
  if (!hasDevice_ || !OnOwnerThread() || viewport_.width <= 0 || viewport_.height <= 0 ||
      !Find(renderTarget_)) {
    batch_.clear();
    return;
  }
  ApplyState(batchFvf_);
  // The arrays below point straight into batch_, so it must not grow or be cleared before
  // glDrawArrays has read it.
  const BatchVertex* b = batch_.data();
  const GLsizei stride = sizeof(BatchVertex);
  glEnableClientState(GL_VERTEX_ARRAY);
  // Four components, because pre-transformed vertices carry their own w; the other formats store
  // 1.
  glVertexPointer(4, GL_FLOAT, stride, b->pos);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, stride, b->color);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, stride, b->uv);
  if (batchFvf_ == kGfxFvfVertex) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, b->normal);
  } else {
    // Array switches persist in the GL context, so the unused ones are turned off explicitly;
    // otherwise a previous batch's choice would remain in force.
    glDisableClientState(GL_NORMAL_ARRAY);
  }
  if (batchFvf_ != kGfxFvfVertex && GetRenderState(TGfxRS::SpecularEnable)) {
    glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
    gl_->SecondaryColorPointer(3, GL_UNSIGNED_BYTE, stride, b->specular);
  } else {
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
  }
  // No index array is needed, since Append has already written the vertices out in drawing order.
  glDrawArrays(GLenum(batchMode_), 0, GLsizei(batch_.size()));
  // Counts GL calls, whereas primitiveCalls counts requests: three joined draws add 3 there and 1
  // here.
  ++stats_.drawCalls;
  batch_.clear();
}
