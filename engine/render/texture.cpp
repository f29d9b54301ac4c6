/*
 * Keeps a texture's pixels in a data object, made by the display handler when one exists, and
 * forwards size, lock, release and restore calls to it. Registration names a texture, enters it in
 * the asset manager if there is one, and adds a weak entry to a process-wide list, which the bulk
 * release and restore calls walk. Drawing turns a draw spec into a textured four-corner fan and
 * needs the renderer's 2D state. DrawnTexelAt runs the same geometry backwards on the CPU to find
 * the texel under a point, so a change to one must be matched in the other.
 */
#include "engine/render/texture.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "engine/core/mat.h"
#include "engine/files/asset_manager.h"
#include "engine/render/alpha_mask.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/render/vertex_set.h"

namespace {

// Live textures, weakly held, in creation order.
std::vector<std::weak_ptr<TTexture>>& Live() {
  static std::vector<std::weak_ptr<TTexture>> live;
  return live;
}

void Prune() {
  auto& live = Live();
  live.erase(
      std::remove_if(live.begin(), live.end(), [](const std::weak_ptr<TTexture>& w) { return w.expired(); }),
      live.end());
}

// Returns strong handles, so no texture can die during the caller's loop, and the loop stays valid
// if a call inside it registers a texture and so changes the live list.
std::vector<std::shared_ptr<TTexture>> Snapshot() {
  Prune();
  std::vector<std::shared_ptr<TTexture>> out;
  for (auto& w : Live()) {
    if (auto t = w.lock()) out.push_back(std::move(t));
  }
  return out;
}

}  // namespace

TTexture::TTexture() {
  TDxDisplayHandler* h = TDxDisplayHandler::GetInstance();
  if (h) {
    data_ = h->CreateTextureData();
  } else {
    data_ = std::make_unique<TDxTextureData>();
  }
}

// An unnamed texture takes its anonymous name out of the asset manager, so
// that a later texture at the same address is never mistaken for it.
TTexture::~TTexture() {
  if (data_ && data_->firstName.IsEmpty()) {
    if (TAssetManager* manager = TAssetManager::GetInstance()) manager->RemoveAsset(MakeAnonymousName(this));
  }
}

std::shared_ptr<TTexture> TTexture::CreateRegistered(const TString& name) {
  std::shared_ptr<TTexture> t(new TTexture());
  Register(t, name);
  return t;
}

void TTexture::Register(const std::shared_ptr<TTexture>& t, const TString& name) {
  // The anonymous name comes from the object's address; the destructor rebuilds the same string
  // from it to find the entry again.
  t->name_ = name.IsEmpty() ? MakeAnonymousName(t.get()) : name;
  if (TAssetManager* manager = TAssetManager::GetInstance()) manager->RegisterAsset(t->name_, t);
  // Expired entries go before each addition, so the list does not grow with every texture ever
  // made.
  Prune();
  Live().push_back(t);
}

std::shared_ptr<TTexture> TTexture::CreateEmpty(int width, int height, bool alpha) {
  std::shared_ptr<TTexture> t = CreateRegistered(TString());
  TTextureData* d = t->GetTextureData();
  if (alpha) d->flags |= TTextureData::kAlpha;
  d->flags |= TTextureData::kEmptyTexture;
  // Tested before the casts below: a width of -1 would turn into 4294967295. Returning null drops
  // the handle of the texture registered above.
  if (width <= 0 || height <= 0) return nullptr;
  if (!d->CreateSurface(static_cast<uint32_t>(width), static_cast<uint32_t>(height), true)) return nullptr;
  return t;
}

void TTexture::Release() {
  if (data_) data_->Release();
}

bool TTexture::RestoreSurface() { return data_ ? data_->Restore() : false; }
void TTexture::Restore() { RestoreSurface(); }

int TTexture::GetWidth() const { return data_ ? static_cast<int>(data_->imageWidth) : 0; }
int TTexture::GetHeight() const { return data_ ? static_cast<int>(data_->imageHeight) : 0; }

bool TTexture::Lock(uint32_t** pixels, int* pitch) { return data_ && data_->Lock(pixels, pitch); }
void TTexture::Unlock() {
  if (data_) data_->Unlock();
}

TPoint TTexture::GetSurfaceSize() const { return data_ ? data_->GetSurfaceSize() : TPoint(); }
bool TTexture::IsOffscreenImage() const { return data_ && (data_->flags & TTextureData::kPlainSurface); }
bool TTexture::HasAlpha() const { return data_ && (data_->flags & TTextureData::kAlpha); }

TString TTexture::GetFileName() const {
  if (!data_) return TString();
  return data_->firstName + "." + data_->secondName;
}

void TTexture::Draw(const TDrawSpec& spec) {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  if (!data_ || !renderer || !renderer->IsIn2dState() || (data_->flags & TTextureData::kPlainSurface)) return;
  TRect src = (spec.flags & TDrawSpec::kSourceRect) ? spec.sourceRect
                                                    : TRect(0, 0, static_cast<int32_t>(data_->imageWidth),
                                                            static_cast<int32_t>(data_->imageHeight));
  // Wide: a source rectangle may span the whole 32-bit range.
  const float w = float(src.Width()), h = float(src.Height());
  // With an anchor, the spec's offset is the point of the picture that lands on the transform's
  // origin: offset (3, 4) puts the top left corner at (-3, -4). Otherwise the picture is centred.
  TVec2 origin = (spec.flags & TDrawSpec::kAnchorOffset) ? -spec.offset : TVec2(w * -0.5f, h * -0.5f);
  TVec2 corners[4] = {origin, origin + TVec2(w, 0), origin + TVec2(w, h), origin + TVec2(0, h)};
  // The corners trade places while the texture coordinates stay in order, so the picture flips
  // inside the same area. Both flags together turn it by half a turn.
  if (spec.flags & TDrawSpec::kMirrorY) {
    std::swap(corners[0].y, corners[2].y);
    std::swap(corners[1].y, corners[3].y);
  }
  if (spec.flags & TDrawSpec::kMirrorX) {
    std::swap(corners[0].x, corners[1].x);
    std::swap(corners[2].x, corners[3].x);
  }
  // Coordinates are fractions of the surface, which may be larger than the image: an image 100
  // wide on a surface 128 wide ends at 0.78125. The minimum of 1 avoids a division by zero.
  const float sw = float(std::max<uint32_t>(1, data_->surfaceWidth));
  const float sh = float(std::max<uint32_t>(1, data_->surfaceHeight));
  const TVec2 uv[2] = {TVec2(float(src.left) / sw, float(src.top) / sh),
                       TVec2(float(src.right) / sw, float(src.bottom) / sh)};
  TColoredVertex v[4];
  BuildTexturedQuad(TVec2(), v, corners, uv, spec, spec.alpha, spec.color);
  TRect clip = renderer->GetClipRect();
  const TDxDisplayHandler* handler = renderer->GetDisplayHandler();
  if (handler && handler->Data().softwareTextureCulling && clip.right > clip.left) {
    TRect vp = renderer->GetViewport();
    // Moves the clip rectangle into viewport coordinates to compare it with the vertices: a clip
    // left of 110 in a viewport starting at 100 becomes 10.
    clip = TRect(clip.left - vp.left, clip.top - vp.top, clip.right - vp.left, clip.bottom - vp.top);
    float minX = v[0].x, maxX = v[0].x, minY = v[0].y, maxY = v[0].y;
    for (const TColoredVertex& c : v) {
      minX = std::min(minX, c.x);
      maxX = std::max(maxX, c.x);
      minY = std::min(minY, c.y);
      maxY = std::max(maxY, c.y);
    }
    // Strict comparisons, so a quad that just touches the clip edge is still drawn.
    if (clip.right < minX || clip.left > maxX || clip.bottom < minY || clip.top > maxY) return;
  }
  renderer->SetTexture(SharedTexture());
  if (spec.blendMode != TDrawSpec::kInheritBlend)
    renderer->SetBlendMode(static_cast<TBlendMode>(spec.blendMode));
  renderer->DrawVertices(kPrimitiveTriangleFan, TVertexSet::FromVertices(v, 4));
}

// Every texel inside the drawn quad counts, whatever its own alpha; only the spec's alpha is
// looked at.
bool TTexture::OpaqueAt(const TDrawSpec& spec, const TPoint& point) const {
  TPoint texel;
  return DrawnTexelAt(spec, point, &texel);
}

bool TTexture::DrawnTexelAt(const TDrawSpec& spec, const TPoint& point, TPoint* texel) const {
  if (!data_ || (data_->flags & TTextureData::kPlainSurface)) return false;
  // The alpha as BuildTexturedQuad hands it to the device: a picture drawn
  // faintly (fading in) still shows where it is.
  const double scaled = std::trunc(double(spec.alpha) * 255.0);
  // An alpha of 0.003 scales to 0.765, truncates to 0 and is a miss; 0.004 gives 1 and passes. The
  // negated form also rejects NaN.
  if (!(scaled >= 1.0)) return false;
  const TRect src =
      (spec.flags & TDrawSpec::kSourceRect)
          ? spec.sourceRect
          : TRect(0, 0, static_cast<int32_t>(data_->imageWidth), static_cast<int32_t>(data_->imageHeight));
  const double w = double(src.Width()), h = double(src.Height());
  if (!(w > 0.0 && h > 0.0)) return false;
  // The point's middle taken back through the transform into the quad.
  const TMat3& m = spec.transform;
  const double det = double(m.m[0][0]) * m.m[1][1] - double(m.m[0][1]) * m.m[1][0];
  // A transform that flattens the quad has no inverse, so no texel can be named.
  if (det == 0.0 || !std::isfinite(det)) return false;
  const double sx = point.x + 0.5 - double(m.m[2][0]), sy = point.y + 0.5 - double(m.m[2][1]);
  // Inverts the 2 x 2 part for row vectors. At scale 2 and translation 100, point 103 gives sx =
  // 3.5 and lx = 1.75; centring a picture 8 wide adds 4, so 5.75 falls in texel 5.
  double lx = (sx * m.m[1][1] - sy * m.m[1][0]) / det, ly = (sy * m.m[0][0] - sx * m.m[0][1]) / det;
  if (spec.flags & TDrawSpec::kAnchorOffset) {
    lx += double(spec.offset.x);
    ly += double(spec.offset.y);
  } else {
    lx += w * 0.5;
    ly += h * 0.5;
  }
  if (!(lx >= 0.0 && ly >= 0.0 && lx < w && ly < h)) return false;
  // Mirrored, the quad keeps its corners and the texture runs the other way.
  const double u = (spec.flags & TDrawSpec::kMirrorX) ? w - lx : lx;
  // Mirroring maps 0 to h, one past the last row, hence the upper limit below: with h = 8 and ly =
  // 0, v is 8 and the row is held to top + 7.
  const double v = (spec.flags & TDrawSpec::kMirrorY) ? h - ly : ly;
  *texel = TPoint(static_cast<int32_t>(std::min(double(src.left) + std::floor(u), double(src.right) - 1.0)),
                  static_cast<int32_t>(std::min(double(src.top) + std::floor(v), double(src.bottom) - 1.0)));
  return true;
}

void TTexture::DrawAt(float x, float y, float alpha, float scale, float angle, int flags) {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  if (!data_ || !renderer || !renderer->IsIn2dState()) return;
  TDrawSpec spec(TVec2(x, y), alpha, scale, flags);
  spec.transform.Rotate(angle);
  Draw(spec);
}

void TTexture::Blit(int x, int y, const TRect* rect, const std::shared_ptr<TTexture>& target) {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  // Refused while the renderer is drawing, but allowed when no renderer exists.
  if (!data_ || (renderer && renderer->IsDrawing())) return;
  if (rect) {
    // Clips a copy, leaving the caller's rectangle alone: columns 90 to 120 of an image 100 wide
    // become 90 to 100.
    TRect r = *rect;
    r.left = std::max(r.left, 0);
    r.top = std::max(r.top, 0);
    r.right = std::min<int32_t>(r.right, static_cast<int32_t>(data_->imageWidth));
    r.bottom = std::min<int32_t>(r.bottom, static_cast<int32_t>(data_->imageHeight));
    data_->Copy(x, y, &r, target);
  } else {
    data_->Copy(x, y, nullptr, target);
  }
}

void TTexture::ReleaseAllLive() {
  for (auto& t : Snapshot()) t->Release();
}

void TTexture::RestoreAllLive() {
  for (auto& t : Snapshot()) t->Restore();
}

int TTexture::LiveCount() {
  // Without this, textures already destroyed would still be counted.
  Prune();
  return static_cast<int>(Live().size());
}
