/*
 * Holds the device state and surface records that a drawing backend reads, and makes no graphics
 * API call itself. State setters share one path: check the device and arguments, return early on
 * an equal value, call BeforeStateChange while the old value is still stored, then store and
 * count. Surface operations look a record up by id, consult ForcedResult where the operation has
 * that hook, and then read or change the record. Surfaces, the bound texture and the render target
 * refer to one another by id, so an id may outlive its record and lookups have to cope with
 * nullptr.
 */
#include "engine/sys/gl/gfx_state_device.h"

#include <cstring>

namespace {
constexpr std::array<float, 16> kIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
}

TGfxStateDevice::TGfxStateDevice() { ResetStates(); }

// Writes the fields directly, with no DeviceReady check, no BeforeStateChange and no counting. A
// backend that mirrors state elsewhere must therefore mark its copy stale afterwards, as
// TGlDevice::CreateDevice does with MarkAllDirty. Surfaces, render target and counters are left
// alone.
void TGfxStateDevice::ResetStates() {
  auto rs = [this](TGfxRS s, uint32_t v) { rs_[static_cast<size_t>(s)] = v; };
  rs(TGfxRS::ZEnable, 0);
  rs(TGfxRS::ZWriteEnable, 1);
  rs(TGfxRS::ZFunc, kGfxCmpLessEqual);
  rs(TGfxRS::AlphaBlendEnable, 0);
  rs(TGfxRS::SrcBlend, kGfxBlendOne);
  rs(TGfxRS::DestBlend, kGfxBlendZero);
  rs(TGfxRS::AlphaTestEnable, 0);
  rs(TGfxRS::AlphaRef, 0);
  rs(TGfxRS::AlphaFunc, kGfxCmpAlways);
  rs(TGfxRS::CullMode, kGfxCullCCW);
  rs(TGfxRS::ShadeMode, kGfxShadeGouraud);
  rs(TGfxRS::SpecularEnable, 0);
  rs(TGfxRS::Clipping, 1);
  rs(TGfxRS::Lighting, 1);
  rs(TGfxRS::Ambient, 0);
  rs(TGfxRS::ColorVertex, 1);
  rs(TGfxRS::NormalizeNormals, 0);
  rs(TGfxRS::DiffuseMaterialSource, kGfxMcsColor1);
  rs(TGfxRS::AmbientMaterialSource, kGfxMcsMaterial);
  rs(TGfxRS::SpecularMaterialSource, kGfxMcsColor2);
  rs(TGfxRS::EmissiveMaterialSource, kGfxMcsMaterial);
  rs(TGfxRS::TextureFactor, 0xFFFFFFFFu);
  rs(TGfxRS::Wrap0, 0);
  rs(TGfxRS::Antialias, kGfxAntialiasNone);
  auto ts = [this](TGfxTSS s, uint32_t v) { tss_[static_cast<size_t>(s)] = v; };
  // By default colour is texture times the current colour, while alpha comes from the texture
  // alone, so vertex alpha has no effect until AlphaOp or its first argument is changed.
  ts(TGfxTSS::ColorOp, kGfxTopModulate);
  ts(TGfxTSS::ColorArg1, kGfxTaTexture);
  ts(TGfxTSS::ColorArg2, kGfxTaCurrent);
  ts(TGfxTSS::AlphaOp, kGfxTopSelectArg1);
  ts(TGfxTSS::AlphaArg1, kGfxTaTexture);
  ts(TGfxTSS::AlphaArg2, kGfxTaCurrent);
  ts(TGfxTSS::AddressU, kGfxAddressWrap);
  ts(TGfxTSS::AddressV, kGfxAddressWrap);
  ts(TGfxTSS::MagFilter, kGfxFilterPoint);
  ts(TGfxTSS::MinFilter, kGfxFilterPoint);
  ts(TGfxTSS::MipFilter, kGfxMipNone);
  texture_ = kGfxNoSurface;
  for (auto& t : transforms_) t = kIdentity;
  // Anyone who wants the viewport to cover the render target has to set it after this reset, not
  // before.
  viewport_ = TGfxViewport{};
  material_ = TGfxMaterial{};
}

// Draws still waiting in a backend's batch have already been counted as primitive calls, but their
// draw call is counted when they are flushed, so it falls into the next frame if that happens
// after this.
void TGfxStateDevice::EndFrameStats() {
  lastStats_ = stats_;
  stats_ = TGfxFrameStats{};
}

TGfxResult TGfxStateDevice::SetRenderState(TGfxRS state, uint32_t value) {
  if (!DeviceReady()) return kGfxErrNoDevice;
  size_t i = static_cast<size_t>(state);
  if (i >= rs_.size()) return kGfxErrInvalidArg;
  if (rs_[i] == value) return kGfxOk;
  // Has to precede the store: TGlDevice flushes its batch here, and that flush reads rs_. Storing
  // first would draw the queued primitives with the new value.
  BeforeStateChange();
  rs_[i] = value;
  ++stats_.stateChanges;
  return kGfxOk;
}

// An out-of-range state reads as 0, which a caller can't tell from a stored 0.
uint32_t TGfxStateDevice::GetRenderState(TGfxRS state) const {
  size_t i = static_cast<size_t>(state);
  return i < rs_.size() ? rs_[i] : 0;
}

TGfxResult TGfxStateDevice::SetTextureStageState(int stage, TGfxTSS state, uint32_t value) {
  if (!DeviceReady()) return kGfxErrNoDevice;
  size_t i = static_cast<size_t>(state);
  if (stage != 0 || i >= tss_.size()) return kGfxErrInvalidArg;
  if (tss_[i] == value) return kGfxOk;
  BeforeStateChange();
  tss_[i] = value;
  ++stats_.stateChanges;
  return kGfxOk;
}

uint32_t TGfxStateDevice::GetTextureStageState(int stage, TGfxTSS state) const {
  size_t i = static_cast<size_t>(state);
  return (stage == 0 && i < tss_.size()) ? tss_[i] : 0;
}

// The id is stored without a lookup, so an unknown one is accepted; TGlDevice then draws with its
// white texture. A change adds one to both stateChanges and textureChanges.
TGfxResult TGfxStateDevice::SetTexture(int stage, TGfxSurfaceId id) {
  if (!DeviceReady()) return kGfxErrNoDevice;
  if (stage != 0) return kGfxErrInvalidArg;
  if (texture_ == id) return kGfxOk;
  BeforeStateChange();
  texture_ = id;
  ++stats_.stateChanges;
  ++stats_.textureChanges;
  return kGfxOk;
}

TGfxSurfaceId TGfxStateDevice::GetTexture(int stage) const { return stage == 0 ? texture_ : kGfxNoSurface; }

TGfxResult TGfxStateDevice::SetTransform(TGfxTransform which, const float m[16]) {
  if (!DeviceReady()) return kGfxErrNoDevice;
  size_t i = static_cast<size_t>(which);
  if (i >= transforms_.size() || m == nullptr) return kGfxErrInvalidArg;
  // Bitwise on purpose: any change of bits (-0 for 0, another NaN) is sent on.
  // NOLINTNEXTLINE(bugprone-suspicious-memory-comparison)
  if (std::memcmp(transforms_[i].data(), m, sizeof(float) * 16) == 0) return kGfxOk;
  BeforeStateChange();
  std::memcpy(transforms_[i].data(), m, sizeof(float) * 16);
  ++stats_.stateChanges;
  return kGfxOk;
}

// An out-of-range selector yields the identity matrix; m must have room for 16 floats.
void TGfxStateDevice::GetTransform(TGfxTransform which, float m[16]) const {
  size_t i = static_cast<size_t>(which);
  std::memcpy(m, (i < transforms_.size() ? transforms_[i] : kIdentity).data(), sizeof(float) * 16);
}

TGfxResult TGfxStateDevice::SetViewport(const TGfxViewport& vp) {
  if (!DeviceReady()) return kGfxErrNoDevice;
  int tw = 0, th = 0;
  RenderTargetSize(&tw, &th);
  if (vp.x < 0 || vp.y < 0 || vp.width < 0 || vp.height < 0) return kGfxErrInvalidArg;
  // The far edges may touch the target's size but not pass it. On a 640 wide target, x 600 with
  // width 40 ends at 640 and is accepted, while width 41 is refused.
  if ((tw > 0 || th > 0) && (vp.x + vp.width > tw || vp.y + vp.height > th)) return kGfxErrInvalidArg;
  if (vp == viewport_) return kGfxOk;
  BeforeStateChange();
  viewport_ = vp;
  ++stats_.stateChanges;
  return kGfxOk;
}

TGfxViewport TGfxStateDevice::GetViewport() const { return viewport_; }

TGfxResult TGfxStateDevice::SetMaterial(const TGfxMaterial& m) {
  if (!DeviceReady()) return kGfxErrNoDevice;
  if (m == material_) return kGfxOk;
  BeforeStateChange();
  material_ = m;
  ++stats_.stateChanges;
  return kGfxOk;
}

// --- surfaces -----------------------------------------------------------------

TGfxSurfaceId TGfxStateDevice::AddSurface(std::unique_ptr<TGfxSurfaceRecord> surface) {
  TGfxSurfaceId id = GfxNewSurfaceId();
  // The map owns the record through a unique_ptr, so pointers from FindSurface stay valid while
  // other surfaces are added, until this one is erased.
  surfaces_[id] = std::move(surface);
  return id;
}

// Resets texture_ without BeforeStateChange, so queued draws that use the surface must be sent
// before this call.
void TGfxStateDevice::ForgetSurface(TGfxSurfaceId id) {
  if (id == front_) front_ = kGfxNoSurface;
  if (id == back_) back_ = kGfxNoSurface;
  if (id == texture_) texture_ = kGfxNoSurface;
  surfaces_.erase(id);
}

// Leaves texture_ and renderTarget_ as they are; TGlDevice::Close runs ReleaseDevice first, which
// clears both.
void TGfxStateDevice::ForgetAllSurfaces() {
  surfaces_.clear();
  front_ = back_ = kGfxNoSurface;
}

void TGfxStateDevice::RenderTargetSize(int* w, int* h) const {
  const TGfxSurfaceRecord* rt = FindSurface<TGfxSurfaceRecord>(renderTarget_);
  *w = rt ? rt->desc.width : 0;
  *h = rt ? rt->desc.height : 0;
}

bool TGfxStateDevice::LockRectangle(const TGfxSurfaceRecord& surface, const TGfxRect* rect, TGfxRect* out) {
  *out = TGfxRect{0, 0, surface.desc.width, surface.desc.height};
  if (!rect) return true;
  // The right and bottom edges are exclusive: on a 64 x 64 surface, 0,0,64,64 passes and a right
  // edge of 65 fails. Nothing is clipped, and on failure out still holds the whole surface.
  if (rect->left < 0 || rect->top < 0 || rect->right > out->right || rect->bottom > out->bottom ||
      rect->IsEmpty()) {
    return false;
  }
  *out = *rect;
  return true;
}

// The two sizes aren't compared, so a caller that can't scale must check that itself.
bool TGfxStateDevice::CopyRectsInside(const TGfxSurfaceRecord& dst, const TGfxRect& dr,
                                      const TGfxSurfaceRecord& src, const TGfxRect& sr) {
  if (dr.IsEmpty() || sr.IsEmpty()) return false;
  return sr.left >= 0 && sr.top >= 0 && sr.right <= src.desc.width && sr.bottom <= src.desc.height &&
         dr.left >= 0 && dr.top >= 0 && dr.right <= dst.desc.width && dr.bottom <= dst.desc.height;
}

TGfxResult TGfxStateDevice::GetAttachedBackBuffer(TGfxSurfaceId front, TGfxSurfaceId* back) {
  // Asked before the arguments are checked, so a forced failure wins over an invalid argument
  // here; in the other operations the lookup comes first.
  if (TGfxResult r = ForcedResult("GetAttachedBackBuffer"); GfxFailed(r)) return r;
  if (front != front_ || back_ == kGfxNoSurface || !back) return kGfxErrInvalidArg;
  *back = back_;
  return kGfxOk;
}

TGfxResult TGfxStateDevice::GetSurfaceDesc(TGfxSurfaceId id, TGfxSurfaceDesc* desc) {
  const TGfxSurfaceRecord* s = FindSurface<TGfxSurfaceRecord>(id);
  if (!s || !desc) return kGfxErrInvalidArg;
  *desc = s->desc;
  return kGfxOk;
}

// The answer is a result code, not a flag: kGfxOk means the surface is present.
TGfxResult TGfxStateDevice::IsLost(TGfxSurfaceId id) {
  const TGfxSurfaceRecord* s = FindSurface<TGfxSurfaceRecord>(id);
  if (!s) return kGfxErrInvalidArg;
  if (TGfxResult r = ForcedResult("IsLost"); GfxFailed(r)) return r;
  return s->lost ? kGfxErrSurfaceLost : kGfxOk;
}

TGfxResult TGfxStateDevice::RestoreSurface(TGfxSurfaceId id) {
  TGfxSurfaceRecord* s = FindSurface<TGfxSurfaceRecord>(id);
  if (!s) return kGfxErrInvalidArg;
  if (TGfxResult r = ForcedResult("RestoreSurface"); GfxFailed(r)) return r;
  s->lost = false;
  return kGfxOk;
}

TGfxResult TGfxStateDevice::RestoreAllSurfaces() {
  // Asked once for the whole set and before the loop, so a forced failure leaves each lost flag
  // unchanged.
  if (TGfxResult r = ForcedResult("RestoreAllSurfaces"); GfxFailed(r)) return r;
  for (auto& [id, s] : surfaces_) s->lost = false;
  return kGfxOk;
}

TGfxResult TGfxStateDevice::AttachZBuffer(TGfxSurfaceId target, TGfxSurfaceId zbuffer) {
  TGfxSurfaceRecord* t = FindSurface<TGfxSurfaceRecord>(target);
  const TGfxSurfaceRecord* z = FindSurface<TGfxSurfaceRecord>(zbuffer);
  if (!t || !z || !IsZBuffer(*z)) return kGfxErrInvalidArg;
  if (TGfxResult r = ForcedResult("AttachZBuffer"); GfxFailed(r)) return r;
  // Stores the id, not a pointer, and replaces an earlier attachment without releasing that
  // surface.
  t->zbuffer = zbuffer;
  return kGfxOk;
}
