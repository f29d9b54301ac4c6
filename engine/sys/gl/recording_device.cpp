/*
 * Imitates a graphics device in memory: surfaces are byte arrays, and calls are noted by name with
 * integer arguments. CreatePrimary, CreateSurface and CreateTexture hand their surface to Add, and
 * later calls look it up by id through Find. A typical call records itself first, then checks its
 * preconditions, then takes a forced failure, and only then changes state, so a refused call still
 * shows in the list. Open must precede mode setting and surface creation, and CreateDevice must
 * precede scenes, clears and draws. Draws rasterize nothing; they keep their vertex data and raise
 * counters, while pixels change through locks, copies, fills, clears and texture loads.
 */
#include "engine/sys/gl/recording_device.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "engine/sys/gl/gfx_pixels.h"

TRecordingDevice::TRecordingDevice(TRecordingConfig config) : config_(std::move(config)) {}
TRecordingDevice::~TRecordingDevice() = default;

// A positive count is used up by ForcedResult, one per query: with 2, the first two queries for op
// return code and the third returns kGfxOk. A negative count never runs down, so op keeps failing
// until a call with count 0 removes the entry. A second call for the same op replaces the first.
void TRecordingDevice::FailNext(const std::string& op, TGfxResult code, int count) {
  if (count == 0) {
    failures_.erase(op);
  } else {
    failures_[op] = {code, count};
  }
}

// Scans the recorded calls, so calls made while keepCalls is off are not counted.
int TRecordingDevice::Count(const std::string& op) const {
  return static_cast<int>(
      std::count_if(calls_.begin(), calls_.end(), [&](const TRecordedCall& c) { return c.op == op; }));
}

// Searches from the newest call back and returns null when op was not recorded. The pointer leads
// into calls_, so the next recorded call may move the storage and leave it dangling; read it
// before using the device again.
const TRecordedCall* TRecordingDevice::Last(const std::string& op) const {
  for (auto it = calls_.rbegin(); it != calls_.rend(); ++it) {
    if (it->op == op) return &*it;
  }
  return nullptr;
}

// Returns the new entry so the draw calls can add their vertices and indices to it. With keepCalls
// off the arguments are dropped and the shared scratch_ entry is returned, so callers must not
// store bulk data in it. The reference holds only until the next Record.
TRecordedCall& TRecordingDevice::Record(const char* op, std::initializer_list<int64_t> args) {
  if (!config_.keepCalls) return scratch_;
  calls_.push_back(TRecordedCall{op, std::vector<int64_t>(args), {}, {}});
  return calls_.back();
}

TGfxResult TRecordingDevice::ForcedResult(const char* op) {
  if (failures_.empty()) return kGfxOk;
  auto it = failures_.find(std::string_view(op));
  if (it == failures_.end()) return kGfxOk;
  TGfxResult code = it->second.first;
  // The entry has to go when its count reaches zero: a stored 0 would fail the test for a positive
  // count and then act like an unlimited failure. The code was copied out above because erase
  // destroys it.
  if (it->second.second > 0 && --it->second.second == 0) failures_.erase(it);
  return code;
}

// Full screen uses the depth of the set mode, a window that of the configured desktop. Depth 15
// still takes 16 bits per pixel, with five bits per colour; depths not listed, such as 8 or 32,
// get X8R8G8B8.
TGfxPixelFormat TRecordingDevice::DisplayFormat() const {
  int bpp = fullScreen_ ? mode_.bitsPerPixel : config_.desktop.bitsPerPixel;
  switch (bpp) {
    case 15: return TGfxPixelFormat{kGfxPfRgb, 16, 0x7C00, 0x03E0, 0x001F, 0};
    case 16: return GfxFormatR5G6B5();
    case 24: return {kGfxPfRgb, 24, 0xFF0000u, 0x00FF00u, 0x0000FFu, 0};
    default: return GfxFormatX8R8G8B8();
  }
}

// Takes ownership of the surface, fills in its pitch and allocates zeroed pixels. Rows have no
// padding: 100 pixels of 16 bits give a pitch of 200, and any pitch the caller put in the
// description is overwritten. The format must be set before this call, since the pitch follows
// from it.
TGfxSurfaceId TRecordingDevice::Add(std::unique_ptr<Surface> s) {
  int bpp = std::max(1, GfxBytesPerPixel(s->desc.format));
  s->desc.pitch = s->desc.width * bpp;
  s->pixels.assign(size_t(s->desc.pitch) * size_t(std::max(0, s->desc.height)), 0);
  return AddSurface(std::move(s));
}

// Converts the whole surface to ARGB, row by row with width values each; an unknown id gives an
// empty vector. It is not recorded and ignores the locked and lost flags, so a lost surface yields
// its filler bytes.
std::vector<uint32_t> TRecordingDevice::ReadArgb(TGfxSurfaceId id) {
  Surface* s = Find(id);
  std::vector<uint32_t> out;
  if (!s) return out;
  int bpp = GfxBytesPerPixel(s->desc.format);
  out.resize(size_t(s->desc.width) * size_t(s->desc.height));
  for (int y = 0; y < s->desc.height; ++y) {
    for (int x = 0; x < s->desc.width; ++x) {
      uint32_t v = GfxReadPixel(&s->pixels[size_t(y) * s->desc.pitch + size_t(x) * bpp], bpp);
      out[size_t(y) * s->desc.width + x] = GfxUnpackToArgb(s->desc.format, v);
    }
  }
  return out;
}

// --- display object ---------------------------------------------------------

TGfxDesktop TRecordingDevice::GetDesktop() { return config_.desktop; }

std::vector<TGfxAdapterInfo> TRecordingDevice::EnumerateAdapters() {
  Record("EnumerateAdapters", {});
  std::vector<TGfxAdapterInfo> out;
  // The primary display driver is enumerated without a GUID, like a real list.
  out.push_back(TGfxAdapterInfo{false, {0, 0, 0, 0}, "Primary display driver"});
  // These come on top of the primary entry: an adapterCount of 2 gives three adapters, the last
  // two named Display 1 and Display 2.
  for (int i = 0; i < config_.adapterCount; ++i) {
    out.push_back(TGfxAdapterInfo{true, {uint32_t(i + 1), 0, 0, 0}, "Display " + std::to_string(i + 1)});
  }
  return out;
}

// The adapter number is only recorded, not checked against the enumerated list. A forced code that
// GfxFailed does not treat as a failure is dropped, and the device opens normally.
TGfxResult TRecordingDevice::Open(int adapter) {
  Record("Open", {adapter});
  if (TGfxResult r = Injected("Open"); GfxFailed(r)) return r;
  open_ = true;
  return kGfxOk;
}

void TRecordingDevice::Close() {
  Record("Close", {});
  // The 3D device goes first so that its render target and texture ids are cleared before the
  // surfaces behind them are forgotten. When a device exists this adds a ReleaseDevice entry after
  // the Close entry.
  ReleaseDevice();
  ForgetAllSurfaces();
  exclusive_ = false;
  open_ = false;
}

TGfxResult TRecordingDevice::SetCooperativeLevel(bool fullScreenExclusive, bool preserveFpu) {
  Record("SetCooperativeLevel", {fullScreenExclusive, preserveFpu});
  if (!open_) return kGfxErrNoDevice;
  // Any forced code other than kGfxOk is returned here, even one that is not a failure, and the
  // level then stays as it was.
  if (TGfxResult r = Injected("SetCooperativeLevel"); r != kGfxOk) return r;
  exclusive_ = fullScreenExclusive;
  return kGfxOk;
}

TGfxResult TRecordingDevice::TestCooperativeLevel() {
  Record("TestCooperativeLevel", {});
  if (!open_) return kGfxErrNoDevice;
  return Injected("TestCooperativeLevel");
}

uint64_t TRecordingDevice::GetTotalVideoMemory() { return config_.videoMemory; }

std::vector<TGfxMode> TRecordingDevice::EnumerateModes() { return config_.modes; }

// Accepts any size and depth without looking at config_.modes. The mode affects surfaces created
// afterwards through CreatePrimary and DisplayFormat; existing ones keep their size and format.
TGfxResult TRecordingDevice::SetDisplayMode(int width, int height, int bpp) {
  Record("SetDisplayMode", {width, height, bpp});
  if (!open_) return kGfxErrNoDevice;
  if (TGfxResult r = Injected("SetDisplayMode"); GfxFailed(r)) return r;
  fullScreen_ = true;
  mode_ = TGfxMode{width, height, bpp, 60};
  return kGfxOk;
}

void TRecordingDevice::RestoreDisplayMode() {
  Record("RestoreDisplayMode", {});
  fullScreen_ = false;
}

void TRecordingDevice::PrepareWindow(bool fullScreen, int width, int height, bool embedded) {
  Record("PrepareWindow", {fullScreen, width, height, embedded});
  // The window size is kept for the next CreatePrimary. A full-screen call is only recorded,
  // because the size then comes from SetDisplayMode.
  if (!fullScreen) {
    fullScreen_ = false;
    windowWidth_ = width;
    windowHeight_ = height;
  }
}

// Size and format are taken from the current mode or window, so SetDisplayMode or PrepareWindow
// has to come first. The front id is written only on success.
TGfxResult TRecordingDevice::CreatePrimary(bool flipChain, bool antialiasHint, TGfxSurfaceId* front) {
  Record("CreatePrimary", {flipChain, antialiasHint});
  if (!open_) return kGfxErrNoDevice;
  if (TGfxResult r = Injected("CreatePrimary"); GfxFailed(r)) return r;
  auto s = std::make_unique<Surface>();
  s->desc.caps = kGfxCapsPrimary | kGfxCapsVideoMemory | (flipChain ? kGfxCapsFlip | kGfxCapsComplex : 0);
  s->desc.width = fullScreen_ ? mode_.width : windowWidth_;
  s->desc.height = fullScreen_ ? mode_.height : windowHeight_;
  s->desc.hasFormat = true;
  s->desc.format = DisplayFormat();
  front_ = Add(std::move(s));
  if (flipChain) {
    auto b = std::make_unique<Surface>();
    // The description is fetched through Find because the front surface was moved into Add. The
    // back buffer thus matches it in size and format, and only the caps are replaced.
    b->desc = Find(front_)->desc;
    b->desc.caps = kGfxCapsBackBuffer | kGfxCaps3DDevice | kGfxCapsVideoMemory | kGfxCapsFlip;
    back_ = Add(std::move(b));
  }
  *front = front_;
  return kGfxOk;
}

TGfxResult TRecordingDevice::GetAttachedBackBuffer(TGfxSurfaceId front, TGfxSurfaceId* back) {
  Record("GetAttachedBackBuffer", {front});
  return TGfxStateDevice::GetAttachedBackBuffer(front, back);
}

// A description without a format takes that of the display, though the record shows 0 for its bit
// count and alpha mask. The caller's description is left unchanged; the adjusted one lives in the
// surface.
TGfxResult TRecordingDevice::CreateSurface(const TGfxSurfaceDesc& desc, TGfxSurfaceId* out) {
  Record("CreateSurface", {desc.width, desc.height, desc.caps, desc.hasFormat ? desc.format.bitCount : 0,
                           desc.hasFormat ? int64_t(desc.format.aMask) : 0});
  if (!open_) return kGfxErrNoDevice;
  if (out == nullptr) return kGfxErrInvalidArg;
  if (TGfxResult r = Injected("CreateSurface"); GfxFailed(r)) return r;
  if (desc.width <= 0 || desc.height <= 0) return kGfxErrInvalidArg;
  auto s = std::make_unique<Surface>();
  s->desc = desc;
  if (!desc.hasFormat) {
    s->desc.hasFormat = true;
    s->desc.format = DisplayFormat();
  }
  // Raises shallower depth formats to 16 bits, and must run before Add derives the pitch from the
  // format.
  if (s->desc.format.flags & kGfxPfZBuffer) s->desc.format.bitCount = std::max(16, s->desc.format.bitCount);
  *out = Add(std::move(s));
  return kGfxOk;
}

// Width and height are both input and output: after rounding, the caller receives the real texture
// size, while the record keeps the requested one.
TGfxResult TRecordingDevice::CreateTexture(int* width, int* height, const TGfxPixelFormat& format,
                                           bool mipmaps, TGfxSurfaceId* out) {
  Record("CreateTexture", {*width, *height, format.bitCount, int64_t(format.aMask), mipmaps});
  if (!open_) return kGfxErrNoDevice;
  if (TGfxResult r = Injected("CreateTexture"); GfxFailed(r)) return r;
  if (*width <= 0 || *height <= 0) return kGfxErrInvalidArg;
  if (config_.roundTexturesToPowerOfTwo) {
    auto up = [](int v) {
      // Finds the smallest power of two not below v: 100 becomes 128, and 64 stays 64.
      int p = 1;
      while (p < v) p <<= 1;
      return p;
    };
    *width = up(*width);
    *height = up(*height);
  }
  auto s = std::make_unique<Surface>();
  s->desc.width = *width;
  s->desc.height = *height;
  s->desc.caps = kGfxCapsTexture | kGfxCapsVideoMemory | (mipmaps ? kGfxCapsMipmap : 0);
  s->desc.hasFormat = true;
  s->desc.format = format;
  if (mipmaps) {
    // Counts the full chain down to one pixel along the longer side: 256 by 64 is halved eight
    // times, giving 9 levels. The number only goes into the description; Add allocates pixels for
    // the top level alone.
    int levels = 1;
    for (int m = std::max(*width, *height); m > 1; m >>= 1) ++levels;
    s->desc.mipLevels = levels;
  }
  *out = Add(std::move(s));
  return kGfxOk;
}

// Releasing kGfxNoSurface does nothing and leaves no entry in the call list.
void TRecordingDevice::ReleaseSurface(TGfxSurfaceId id) {
  if (id == kGfxNoSurface) return;
  Record("ReleaseSurface", {id});
  ForgetSurface(id);
}

TGfxResult TRecordingDevice::RestoreSurface(TGfxSurfaceId id) {
  Record("RestoreSurface", {id});
  return TGfxStateDevice::RestoreSurface(id);
}

TGfxResult TRecordingDevice::RestoreAllSurfaces() {
  Record("RestoreAllSurfaces", {});
  return TGfxStateDevice::RestoreAllSurfaces();
}

TGfxResult TRecordingDevice::AttachZBuffer(TGfxSurfaceId target, TGfxSurfaceId zbuffer) {
  Record("AttachZBuffer", {target, zbuffer});
  return TGfxStateDevice::AttachZBuffer(target, zbuffer);
}

TGfxResult TRecordingDevice::Lock(TGfxSurfaceId id, const TGfxRect* rect, TGfxLockedRect* out) {
  Record("Lock", {id});
  Surface* s = Find(id);
  if (!s || !out) return kGfxErrInvalidArg;
  if (TGfxResult r = Injected("Lock"); GfxFailed(r)) return r;
  if (s->lost) return kGfxErrSurfaceLost;
  // A surface has one lock at a time, whatever the rectangle, so a second Lock is refused until
  // Unlock succeeds.
  if (s->locked) return kGfxErrWasStillDrawing;
  TGfxRect r;
  if (!LockRectangle(*s, rect, &r)) return kGfxErrInvalidRect;
  int bpp = GfxBytesPerPixel(s->desc.format);
  s->locked = true;
  // The address is that of the rectangle's top left pixel, but the pitch stays that of the whole
  // surface, so callers must step rows by pitch. On a 32-bit surface 64 wide, left 2 and top 1
  // give offset 256 + 8 = 264.
  out->bits = s->pixels.data() + size_t(r.top) * s->desc.pitch + size_t(r.left) * bpp;
  out->pitch = s->desc.pitch;
  out->format = s->desc.format;
  out->width = r.Width();
  out->height = r.Height();
  return kGfxOk;
}

TGfxResult TRecordingDevice::Unlock(TGfxSurfaceId id) {
  Record("Unlock", {id});
  Surface* s = Find(id);
  if (!s) return kGfxErrInvalidArg;
  // A forced failure leaves the surface locked, so the caller has to unlock again before the next
  // Lock can work.
  if (TGfxResult r = Injected("Unlock"); GfxFailed(r)) return r;
  if (!s->locked) return kGfxErrInvalidArg;
  s->locked = false;
  return kGfxOk;
}

// Shared by Blt, BltFast and ShowBackBuffer, which check for null and lost surfaces beforehand.
// Equal formats and sizes are copied by rows; anything else is scaled and converted pixel by
// pixel. d and s may be the same surface.
TGfxResult TRecordingDevice::CopyRect(Surface* d, const TGfxRect& dr, Surface* s, const TGfxRect& sr) {
  if (!CopyRectsInside(*d, dr, *s, sr)) return kGfxErrInvalidRect;
  int sb = GfxBytesPerPixel(s->desc.format), db = GfxBytesPerPixel(d->desc.format);
  bool same = s->desc.format == d->desc.format;
  if (same && dr.Width() == sr.Width() && dr.Height() == sr.Height()) {
    // Same format, same size: whole rows. Within one surface the rows may overlap:
    // a copy downwards goes from the last row up, and memmove handles a row's overlap.
    const size_t row = size_t(dr.Width()) * db;
    // The name describes the loop, not the copy. Moving rows 0 to 2 onto 1 to 3 from the top would
    // overwrite row 1 before it was read.
    const bool upwards = d == s && dr.top > sr.top;
    for (int i = 0; i < dr.Height(); ++i) {
      const int y = upwards ? dr.Height() - 1 - i : i;
      std::memmove(&d->pixels[size_t(dr.top + y) * d->desc.pitch + size_t(dr.left) * db],
                   &s->pixels[size_t(sr.top + y) * s->desc.pitch + size_t(sr.left) * sb], row);
    }
    return kGfxOk;
  }
  // Copy through a temporary so overlapping copies within one surface work.
  std::vector<uint32_t> tmp(size_t(dr.Width()) * dr.Height());
  for (int y = 0; y < dr.Height(); ++y) {
    // Picks the nearest source row without blending: 4 rows shrunk to 2 read rows 0 and 2, and 2
    // rows stretched to 4 read 0, 0, 1, 1. The product is 64-bit so large sizes cannot overflow.
    int syy = sr.top + int(int64_t(y) * sr.Height() / dr.Height());
    for (int x = 0; x < dr.Width(); ++x) {
      int sxx = sr.left + int(int64_t(x) * sr.Width() / dr.Width());
      uint32_t v = GfxReadPixel(&s->pixels[size_t(syy) * s->desc.pitch + size_t(sxx) * sb], sb);
      tmp[size_t(y) * dr.Width() + x] =
          same ? v : GfxPackArgb(d->desc.format, GfxUnpackToArgb(s->desc.format, v));
    }
  }
  for (int y = 0; y < dr.Height(); ++y) {
    for (int x = 0; x < dr.Width(); ++x) {
      GfxWritePixel(&d->pixels[size_t(dr.top + y) * d->desc.pitch + size_t(dr.left + x) * db], db,
                    tmp[size_t(y) * dr.Width() + x]);
    }
  }
  return kGfxOk;
}

TGfxResult TRecordingDevice::Blt(TGfxSurfaceId dst, const TGfxRect* dstRect, TGfxSurfaceId src,
                                 const TGfxRect* srcRect) {
  // A null destination rectangle is recorded as four times -1. The source rectangle is not
  // recorded.
  Record("Blt", {dst, src, dstRect ? dstRect->left : -1, dstRect ? dstRect->top : -1,
                 dstRect ? dstRect->right : -1, dstRect ? dstRect->bottom : -1});
  Surface* d = Find(dst);
  Surface* s = Find(src);
  if (!d || !s) return kGfxErrInvalidArg;
  if (TGfxResult r = Injected("Blt"); GfxFailed(r)) return r;
  if (d->lost || s->lost) return kGfxErrSurfaceLost;
  TGfxRect dr = dstRect ? *dstRect : TGfxRect{0, 0, d->desc.width, d->desc.height};
  TGfxRect sr = srcRect ? *srcRect : TGfxRect{0, 0, s->desc.width, s->desc.height};
  return CopyRect(d, dr, s, sr);
}

TGfxResult TRecordingDevice::BltFast(TGfxSurfaceId dst, int x, int y, TGfxSurfaceId src,
                                     const TGfxRect* srcRect) {
  Record("BltFast", {dst, x, y, src});
  Surface* d = Find(dst);
  Surface* s = Find(src);
  if (!d || !s) return kGfxErrInvalidArg;
  if (TGfxResult r = Injected("BltFast"); GfxFailed(r)) return r;
  if (d->lost || s->lost) return kGfxErrSurfaceLost;
  TGfxRect sr = srcRect ? *srcRect : TGfxRect{0, 0, s->desc.width, s->desc.height};
  // The destination takes its size from the source rectangle, so this copy never scales.
  return CopyRect(d, TGfxRect{x, y, x + sr.Width(), y + sr.Height()}, s, sr);
}

TGfxResult TRecordingDevice::ColorFill(TGfxSurfaceId dst, const TGfxRect* rect, uint32_t packed) {
  // The -1 edges mark a null rectangle in the record; the real size is filled in once the surface
  // is known.
  TGfxRect r = rect ? *rect : TGfxRect{0, 0, -1, -1};
  Record("ColorFill", {dst, r.left, r.top, r.right, r.bottom, packed});
  Surface* d = Find(dst);
  if (!d) return kGfxErrInvalidArg;
  if (TGfxResult res = Injected("ColorFill"); GfxFailed(res)) return res;
  if (d->lost) return kGfxErrSurfaceLost;
  if (!rect) r = TGfxRect{0, 0, d->desc.width, d->desc.height};
  if (r.left < 0 || r.top < 0 || r.right > d->desc.width || r.bottom > d->desc.height)
    return kGfxErrInvalidRect;
  int bpp = GfxBytesPerPixel(d->desc.format);
  // Has to come before the address is taken: an empty rectangle at the bottom edge has top equal
  // to the height, and indexing there would run past the pixels.
  if (r.IsEmpty()) return kGfxOk;
  // The first row pixel by pixel, the others copied from it.
  uint8_t* first = &d->pixels[size_t(r.top) * d->desc.pitch + size_t(r.left) * bpp];
  for (int x = 0; x < r.Width(); ++x) GfxWritePixel(first + size_t(x) * bpp, bpp, packed);
  for (int y = r.top + 1; y < r.bottom; ++y)
    std::memcpy(&d->pixels[size_t(y) * d->desc.pitch + size_t(r.left) * bpp], first, size_t(r.Width()) * bpp);
  return kGfxOk;
}

// Expects four bytes per source pixel, with pitchPixels counted in pixels, not bytes. The mip
// filter flag is recorded but has no effect on the pixels.
TGfxResult TRecordingDevice::LoadTexture(TGfxSurfaceId id, const uint8_t* pixels, int pitchPixels, int width,
                                         int height, bool linearMipFilter) {
  Record("LoadTexture", {id, pitchPixels, width, height, linearMipFilter});
  Surface* s = Find(id);
  if (!s || !pixels) return kGfxErrInvalidArg;
  if (TGfxResult r = Injected("LoadTexture"); GfxFailed(r)) return r;
  int bpp = GfxBytesPerPixel(s->desc.format);
  // The picture is scaled to the texture, as the loader does when sizes differ.
  for (int y = 0; y < s->desc.height; ++y) {
    // With a picture 100 rows high and a texture of 128, texture row 64 reads row 50 and the last
    // row, 127, reads row 99, so the index stays inside the picture.
    int sy = int(int64_t(y) * height / s->desc.height);
    for (int x = 0; x < s->desc.width; ++x) {
      int sx = int(int64_t(x) * width / s->desc.width);
      const uint8_t* p = pixels + (size_t(sy) * pitchPixels + sx) * 4;
      // Joins the bytes one by one, blue first and alpha last, so the result does not depend on
      // the host's byte order: 10 20 30 FF in hex becomes 0xFF302010.
      uint32_t argb = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
      GfxWritePixel(&s->pixels[size_t(y) * s->desc.pitch + size_t(x) * bpp], bpp,
                    GfxPackArgb(s->desc.format, argb));
    }
  }
  return kGfxOk;
}

void TRecordingDevice::EvictManagedTextures() { Record("EvictManagedTextures", {}); }

// Presents by copying, so both surfaces keep their ids and the back buffer keeps its contents.
TGfxResult TRecordingDevice::ShowBackBuffer(TGfxSurfaceId front, TGfxSurfaceId back, bool windowed) {
  Record("ShowBackBuffer", {front, back, windowed});
  Surface* f = Find(front);
  Surface* b = Find(back);
  if (!f || !b) return kGfxErrPointer;
  TGfxResult r = Injected("ShowBackBuffer");
  if (r == kGfxOk && (f->lost || b->lost)) r = kGfxErrSurfaceLost;
  if (GfxFailed(r)) return r;
  // Only the common top left area is copied, unscaled: a front of 800 by 600 and a back of 640 by
  // 480 copy 640 by 480.
  int w = std::min(f->desc.width, b->desc.width), h = std::min(f->desc.height, b->desc.height);
  if (w > 0 && h > 0 && config_.copyOnPresent) CopyRect(f, TGfxRect{0, 0, w, h}, b, TGfxRect{0, 0, w, h});
  // Reached only by a successful present, and also when copyOnPresent is off. A failed present
  // returns earlier and does not end the frame's counters.
  EndFrameStats();
  return kGfxOk;
}

// The two status queries pass the forced result on unchanged and are not recorded, so polling does
// not fill the call list.
TGfxResult TRecordingDevice::GetFlipStatus(TGfxSurfaceId) { return Injected("GetFlipStatus"); }
TGfxResult TRecordingDevice::GetBltStatus(TGfxSurfaceId) { return Injected("GetBltStatus"); }
void TRecordingDevice::WaitForVerticalBlank() { Record("WaitForVerticalBlank", {}); }

// --- 3D device ----------------------------------------------------------------

std::vector<TGfxDeviceDesc> TRecordingDevice::EnumerateDevices() {
  // A configured list replaces the built-in device entirely; nothing is merged. The two format
  // lists below work the same way.
  if (!config_.devices.empty()) return config_.devices;
  TGfxDeviceDesc d;
  d.name = "Recording hardware device";
  d.guid[0] = 0x5EC0;
  d.renderDepths = kGfxDepth16 | kGfxDepth24 | kGfxDepth32;
  d.gouraudRgb = d.specularGouraudRgb = true;
  d.hardwareRasterization = d.hardwareTransformAndLight = true;
  d.maxTextureWidth = d.maxTextureHeight = 2048;
  d.descBytes.assign(236, 0);
  d.adapterCapsBytes.assign(380, 0);
  return {d};
}

std::vector<TGfxPixelFormat> TRecordingDevice::EnumerateZBufferFormats(int) {
  if (!config_.zFormats.empty()) return config_.zFormats;
  return {GfxFormatZ(16), GfxFormatZ(24)};
}

std::vector<TGfxPixelFormat> TRecordingDevice::EnumerateTextureFormats() {
  if (!config_.textureFormats.empty()) return config_.textureFormats;
  return {GfxFormatX8R8G8B8(), GfxFormatA8R8G8B8(), GfxFormatR5G6B5(), GfxFormatA1R5G5B5(),
          GfxFormatA4R4G4B4()};
}

TGfxResult TRecordingDevice::GetIdentifier(TGfxIdentifier* out) {
  if (!out) return kGfxErrInvalidArg;
  *out = config_.identifier;
  return kGfxOk;
}

TGfxResult TRecordingDevice::CreateDevice(int device, TGfxSurfaceId renderTarget) {
  Record("CreateDevice", {device, renderTarget});
  if (!Find(renderTarget)) return kGfxErrInvalidArg;
  if (TGfxResult r = Injected("CreateDevice"); GfxFailed(r)) return r;
  hasDevice_ = true;
  renderTarget_ = renderTarget;
  ResetStates();
  const TGfxSurfaceDesc& d = Find(renderTarget)->desc;
  // The viewport starts out covering the whole target; Clear takes its fill rectangle from it.
  viewport_ = TGfxViewport{0, 0, d.width, d.height, 0.0f, 1.0f};
  return kGfxOk;
}

void TRecordingDevice::ReleaseDevice() {
  // Without a device nothing is recorded, so Close can call this in any state. The surfaces stay
  // alive; only the ids held by the device are dropped.
  if (!hasDevice_) return;
  Record("ReleaseDevice", {});
  hasDevice_ = false;
  inScene_ = false;
  renderTarget_ = kGfxNoSurface;
  texture_ = kGfxNoSurface;
}

TGfxResult TRecordingDevice::BeginScene() {
  Record("BeginScene", {});
  if (!hasDevice_) return kGfxErrNoDevice;
  if (TGfxResult r = Injected("BeginScene"); GfxFailed(r)) return r;
  Surface* rt = Find(renderTarget_);
  if (rt && rt->lost) return kGfxErrSurfaceLost;
  inScene_ = true;
  return kGfxOk;
}

TGfxResult TRecordingDevice::EndScene() {
  Record("EndScene", {});
  if (!hasDevice_) return kGfxErrNoDevice;
  // The scene ends before the forced result is looked up, so it is over even when the call reports
  // a failure.
  inScene_ = false;
  return Injected("EndScene");
}

TGfxResult TRecordingDevice::SetRenderState(TGfxRS state, uint32_t value) {
  Record("SetRenderState", {static_cast<int>(state), value});
  return TGfxStateDevice::SetRenderState(state, value);
}

TGfxResult TRecordingDevice::SetTextureStageState(int stage, TGfxTSS state, uint32_t value) {
  Record("SetTextureStageState", {stage, static_cast<int>(state), value});
  return TGfxStateDevice::SetTextureStageState(stage, state, value);
}

TGfxResult TRecordingDevice::SetTexture(int stage, TGfxSurfaceId id) {
  Record("SetTexture", {stage, id});
  return TGfxStateDevice::SetTexture(stage, id);
}

TGfxResult TRecordingDevice::SetTransform(TGfxTransform which, const float m[16]) {
  // Notes only which transform was set; the sixteen matrix values are not in the record.
  Record("SetTransform", {static_cast<int>(which)});
  return TGfxStateDevice::SetTransform(which, m);
}

TGfxResult TRecordingDevice::SetViewport(const TGfxViewport& vp) {
  Record("SetViewport", {vp.x, vp.y, vp.width, vp.height});
  if (TGfxResult r = Injected("SetViewport"); GfxFailed(r)) return r;
  return TGfxStateDevice::SetViewport(vp);
}

TGfxResult TRecordingDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t stencil) {
  // Depth is stored in thousandths because arguments are integers: 0.5 becomes 500.
  Record("Clear", {flags, argb, int64_t(z * 1000), stencil});
  if (!hasDevice_) return kGfxErrNoDevice;
  if (TGfxResult r = Injected("Clear"); GfxFailed(r)) return r;
  if ((flags & kGfxClearTarget) && Find(renderTarget_)) {
    Surface* rt = Find(renderTarget_);
    TGfxRect r{viewport_.x, viewport_.y, viewport_.x + viewport_.width, viewport_.y + viewport_.height};
    // Fills just the viewport area. Going through ColorFill adds a ColorFill entry after the Clear
    // entry, which matters when calls are counted.
    if (!r.IsEmpty()) ColorFill(renderTarget_, &r, GfxPackArgb(rt->desc.format, argb));
  }
  return kGfxOk;
}

TGfxResult TRecordingDevice::DrawPrimitive(int type, uint32_t fvf, const void* vertices, uint32_t count) {
  TRecordedCall& c = Record("DrawPrimitive", {type, fvf, count});
  // Vertices are copied before the device check, so a refused draw can still be examined. Each one
  // takes kGfxVertexSize bytes whatever fvf says. The keepCalls test keeps the data out of
  // scratch_.
  if (vertices && count && config_.keepCalls) {
    const uint8_t* p = static_cast<const uint8_t*>(vertices);
    c.vertices.assign(p, p + size_t(count) * kGfxVertexSize);
  }
  if (!hasDevice_) return kGfxErrNoDevice;
  if (TGfxResult r = Injected("DrawPrimitive"); GfxFailed(r)) return r;
  ++stats_.primitiveCalls;
  ++stats_.drawCalls;
  stats_.vertices += count;
  return kGfxOk;
}

TGfxResult TRecordingDevice::DrawIndexedPrimitive(int type, uint32_t fvf, const void* vertices,
                                                  uint32_t vertexCount, const uint16_t* indices,
                                                  uint32_t indexCount) {
  TRecordedCall& c = Record("DrawIndexedPrimitive", {type, fvf, vertexCount, indexCount});
  if (config_.keepCalls) {
    if (vertices && vertexCount) {
      const uint8_t* p = static_cast<const uint8_t*>(vertices);
      c.vertices.assign(p, p + size_t(vertexCount) * kGfxVertexSize);
    }
    if (indices && indexCount) c.indices.assign(indices, indices + indexCount);
  }
  if (!hasDevice_) return kGfxErrNoDevice;
  if (TGfxResult r = Injected("DrawIndexedPrimitive"); GfxFailed(r)) return r;
  ++stats_.primitiveCalls;
  ++stats_.drawCalls;
  // Counts the vertices drawn, not the distinct ones: a quad of 4 vertices and 6 indices adds 6.
  stats_.vertices += indexCount;
  return kGfxOk;
}

// Marks every surface lost and overwrites its pixels with a nonzero filler, so old contents cannot
// pass for surviving ones. Ids and the 3D device remain; Lock, the copies and BeginScene on a lost
// target then report kGfxErrSurfaceLost.
void TRecordingDevice::SimulateDeviceLoss() {
  Record("SimulateDeviceLoss", {});
  for (auto& [id, record] : surfaces_) {
    // The base class stores its own record type; the cast relies on each record having been
    // created here as a Surface.
    auto* s = static_cast<Surface*>(record.get());
    s->lost = true;
    std::fill(s->pixels.begin(), s->pixels.end(), uint8_t(0xCD));
  }
}
