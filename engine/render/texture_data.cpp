/*
 * Keeps one picture in a device surface and moves pixels between it, 32-bit B, G, R, A memory and
 * other surfaces. CreateSurface sizes the surface and picks its format, and UploadPixels, Lock,
 * Copy and Clear then work on the handle it left in surface_. They give up early when that handle
 * is kGfxNoSurface, so a failed creation or a Release leaves an object that can still be called.
 * Image size, flags and file names outlive Release, because Restore rebuilds the surface from
 * them. The loader and the chosen alpha format are shared by all textures.
 */
#include "engine/render/texture_data.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/log.h"
#include "engine/render/display_handler.h"
#include "engine/render/dx_context.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/sys/gl/gfx_pixels.h"

namespace {

// The loader lives in a function-local static, so it is built on first use and can be set or asked
// for at any point of start-up.
TTextureData::TLoader& Loader() {
  static TTextureData::TLoader loader;
  return loader;
}

// The chosen alpha texture format, shared by all texture surfaces.
TGfxPixelFormat gAlphaFormat;

// Smallest power of two not below v, but at least 2: 0 gives 2, 100 gives 128, 128 stays 128. The
// second loop condition stops at the top bit, where another shift would give 0 and never end.
uint32_t SideAtLeast(uint32_t v) {
  uint32_t p = 2;
  while (p < v && p < 0x80000000u) p <<= 1;
  return p;
}

// The channel in mask, moved so that the mask's top bit lands on bit 7.
uint32_t ChannelTo8(uint32_t pixel, uint32_t mask) {
  if (mask == 0) return 0;
  // For a 5-6-5 red mask 0xF800 the top bit is 15, so the value moves right by 8; for blue 0x001F
  // it is 4, so the value moves left by 3 and a full 31 becomes 248, not 255, as the low bits are
  // not filled in.
  int top = 31 - std::countl_zero(mask);
  uint32_t v = pixel & mask;
  v = top >= 7 ? (v >> (top - 7)) : (v << (7 - top));
  return v & 0xFF;
}

// Set at the first failed copy and not reset, so a copy that fails on each frame is reported once
// per run.
bool ReportedCopyError = false;

TDxDisplayHandler* TextureDisplayHandler() { return TDxDisplayHandler::GetInstance(); }

}  // namespace

TTextureData::~TTextureData() = default;

// False when no loader is set, which callers see just like a failed load.
bool TTextureData::Load(const TString& name, const TString& mask) {
  return Loader() ? Loader()(*this, name, mask) : false;
}

void TTextureData::SetLoader(TLoader loader) { Loader() = std::move(loader); }

TPoint TTextureData::GetSurfaceSize() const {
  // Adding 1 and clearing the lowest bit rounds up to even: an image 101 wide without a border
  // gives 102. The sums are 64-bit so that large sizes do not overflow before the final cast.
  auto even = [](int64_t v) { return static_cast<int32_t>((v + 1) & ~int64_t(1)); };
  return TPoint(even(int64_t(imageWidth) + 2 * int64_t(borderX)),
                even(int64_t(imageHeight) + 2 * int64_t(borderY)));
}

// --- TDxTextureData ----------------------------------------------------------------

TDxTextureData::TDxTextureData() = default;

TDxTextureData::~TDxTextureData() {
  lockCopy_.clear();
  Release();
}

void TDxTextureData::ForgetCachedFormats() { gAlphaFormat = TGfxPixelFormat{}; }

TGfxDevice* TDxTextureData::Device() const {
  TDxDisplayHandler* h = TextureDisplayHandler();
  return h ? h->GetDevice() : nullptr;
}

// Can be called repeatedly. Without a device the handle is simply dropped, and a pending lock copy
// is thrown away unwritten, so pointers handed out by Lock must not be used afterwards.
void TDxTextureData::Release() {
  if (surface_ != kGfxNoSurface) {
    if (TGfxDevice* d = Device()) d->ReleaseSurface(surface_);
  }
  surface_ = kGfxNoSurface;
  hasLockCopy_ = false;
  lockCopy_.clear();
}

// Leaves the result in gAlphaFormat, or an empty format when nothing of this bit count fits. The
// first match is the starting choice; a later one replaces it only with more alpha bits and at
// least 3 blue bits. At 16 bits, 4-4-4-4 replaces 1-5-5-5, while 8-3-3-2 with its 2 blue bits
// cannot.
bool TDxTextureData::ChooseAlphaFormat(int bitCount) {
  TGfxDevice* d = Device();
  if (!d) return false;
  bool found = false;
  for (const TGfxPixelFormat& f : d->EnumerateTextureFormats()) {
    if (!(f.flags & kGfxPfRgb) || !(f.flags & kGfxPfAlphaPixels) || (f.flags & kGfxPfLuminance)) continue;
    if (f.bitCount != bitCount) continue;
    if (!found) {
      gAlphaFormat = f;
      found = true;
    } else if (GfxMaskBits(f.aMask) > GfxMaskBits(gAlphaFormat.aMask) && GfxMaskBits(f.bMask) >= 3) {
      gAlphaFormat = f;
    }
  }
  if (!found) gAlphaFormat = TGfxPixelFormat{};
  return found;
}

// True does not promise a surface: some paths below return true with surface_ unset, and the other
// methods check for that themselves.
bool TDxTextureData::CreateSurface(uint32_t width, uint32_t height, bool clear) {
  const uint32_t requestedWidth = width, requestedHeight = height;
  borderX = borderY = 0;
  TRenderer* renderer = TRenderer::GetExistingInstance();
  // Only unequal sides are squared here. A 100 x 50 request becomes 128 x 128 with borders of 14
  // and 39, which centre the image.
  if (!(flags & kPlainSurface) && renderer && renderer->RequiresSquareTextures() && width != height) {
    uint32_t side = std::max(SideAtLeast(width), SideAtLeast(height));
    borderX = static_cast<int32_t>((side - width) / 2);
    borderY = static_cast<int32_t>((side - height) / 2);
    width = height = side;
  }
  TDxDisplayHandler* handler = TextureDisplayHandler();
  TGfxDevice* dev = Device();
  TDXContext* context = handler ? handler->GetContext() : nullptr;
  // With no usable device nothing is created, and only a texture flagged kEmptyTexture counts this
  // as success.
  if (!dev || !handler->HasDevice() || !context || !dev->IsOpen()) {
    imageWidth = SideAtLeast(width);
    imageHeight = SideAtLeast(height);
    return (flags & kEmptyTexture) != 0;
  }
  // The old surface goes first, since Restore and reloads call this on an object that may still
  // hold one; overwriting the handle would leak it.
  Release();
  TGfxSurfaceDesc back;
  dev->GetSurfaceDesc(context->GetBackBuffer(), &back);
  // The back buffer's format decides the bit depth of everything made below, so it is read anew
  // for each surface.
  const TGfxPixelFormat display = back.format;
  TGfxResult failure = kGfxOk;

  if (flags & kPlainSurface) {
    TGfxSurfaceDesc d;
    d.width = static_cast<int32_t>(width);
    d.height = static_cast<int32_t>(height);
    d.hasFormat = true;
    if (handler->Data().separateTextureMemory) d.textureStage = 0;
    const bool system = !context->IsHardwareDevice() || (flags & kNoSizeLimit);
    d.caps = kGfxCapsOffscreenPlain | (system ? kGfxCapsSystemMemory : kGfxCapsVideoMemory);
    TGfxResult r;
    if (!(flags & kAlpha)) {
      d.format = display;
      r = dev->CreateSurface(d, &surface_);
      if (r == kGfxErrUnsupportedMode) {
        imageWidth = SideAtLeast(width);
        imageHeight = SideAtLeast(height);
        return (flags & kEmptyTexture) != 0;
      }
      if (GfxFailed(r)) {
        ReportDxError(r);
        // Exactly one of the two memory bits is set at this point, so the exclusive-or swaps them
        // and the second attempt uses the other kind of memory.
        d.caps ^= kGfxCapsSystemMemory | kGfxCapsVideoMemory;
        r = dev->CreateSurface(d, &surface_);
        if (GfxFailed(r)) ReportDxError(r);
      }
    } else {
      // The shared choice is reused until the display's bit count differs from it or
      // ForgetCachedFormats empties it.
      if (gAlphaFormat.IsEmpty() || gAlphaFormat.bitCount != display.bitCount)
        ChooseAlphaFormat(display.bitCount);
      r = kGfxErrFail;
      if (!gAlphaFormat.IsEmpty()) {
        d.format = gAlphaFormat;
        r = dev->CreateSurface(d, &surface_);
        if (GfxFailed(r)) ReportDxError(r);
      }
      // Falls back step by step: a hand-built alpha format (4-4-4-4 at 16 bits, otherwise 32 bits
      // with alpha in the top byte), then the same with video memory also asked for, then a
      // texture in the display's own format. That last one may carry no alpha, hence the check of
      // the finished surface below.
      if (GfxFailed(r)) {
        d.format = display;
        d.format.flags |= kGfxPfAlphaPixels;
        if (display.bitCount == 16) {
          d.format.aMask = 0xF000;
          d.format.rMask = 0x0F00;
          d.format.gMask = 0x00F0;
          d.format.bMask = 0x000F;
        } else {
          d.format.bitCount = 32;
          d.format.aMask = 0xFF000000u;
        }
        r = dev->CreateSurface(d, &surface_);
        if (GfxFailed(r)) {
          d.caps |= kGfxCapsVideoMemory;
          r = dev->CreateSurface(d, &surface_);
        }
        if (GfxFailed(r)) {
          d.caps = kGfxCapsTexture;
          d.format = display;
          r = dev->CreateSurface(d, &surface_);
        }
      }
      if (GfxSucceeded(r)) {
        TGfxSurfaceDesc made;
        dev->GetSurfaceDesc(surface_, &made);
        if (!(made.format.flags & kGfxPfAlphaPixels))
          LogPrintf("SURFACE request FAILED to get DDPF_ALPHAPIXELS.");
      }
    }
    if (GfxSucceeded(r)) {
      TGfxSurfaceDesc made;
      dev->GetSurfaceDesc(surface_, &made);
      surfaceWidth = static_cast<uint32_t>(made.width);
      surfaceHeight = static_cast<uint32_t>(made.height);
      direct3DTexture_ = false;
      mipLevels_ = 0;
      if (clear) Clear();
    } else {
      surface_ = kGfxNoSurface;
      failure = r;
    }
  } else {
    const bool alpha = (flags & kAlpha) != 0;
    TGfxPixelFormat want = display.bitCount == 16 ? (alpha ? GfxFormatA4R4G4B4() : GfxFormatR5G6B5())
                                                  : (alpha ? GfxFormatA8R8G8B8() : GfxFormatX8R8G8B8());
    int w = static_cast<int>(width), h = static_cast<int>(height);
    const bool mip = (flags & kMipmaps) != 0;
    // w and h go in by pointer and are read back, as the device may choose another size. The
    // borders are then worked out again from the size it made and the size first requested,
    // replacing those set for squaring.
    TGfxResult r = dev->CreateTexture(&w, &h, want, mip, &surface_);
    if (GfxSucceeded(r)) {
      // Later used only as a yes or no: UploadPixels asks for linear filtering when it is not 0.
      mipLevels_ = mip ? 0xFFFFFFFFu : 0;
      borderX = static_cast<int32_t>((uint32_t(w) - requestedWidth) / 2);
      borderY = static_cast<int32_t>((uint32_t(h) - requestedHeight) / 2);
      surfaceWidth = static_cast<uint32_t>(w);
      surfaceHeight = static_cast<uint32_t>(h);
      direct3DTexture_ = true;
      TGfxSurfaceDesc made;
      dev->GetSurfaceDesc(surface_, &made);
      // A 32-bit display that yields another format than the one wanted is taken as a sign of
      // exhausted video memory, and the handler is told so.
      if (display.bitCount == 32 && !(made.format == want)) {
        LogPrintf(
            "D3DXCreateTexture::CreateSurface: Created a 16 bit texture when requesting 32 bits. "
            "Switching to 16 bit mode");
        handler->OutOfVideoMemory();
      }
      if (clear) Clear();
    } else {
      surface_ = kGfxNoSurface;
      failure = r;
    }
  }
  // The image keeps its requested size even in a larger surface; surfaceWidth and surfaceHeight
  // hold the real one.
  imageWidth = requestedWidth;
  imageHeight = requestedHeight;
  if (GfxFailed(failure)) {
    ReportDxError(failure);
    // When the device check fails or the mode is unsupported, the call still succeeds without a
    // surface, keeping the image size for a later Restore.
    if (!handler->CheckDevice() || failure == kGfxErrUnsupportedMode) return true;
    Release();
    return false;
  }
  return true;
}

// Writes pixels one by one in the surface's own format, starting at its top left corner.
// sourcePitch counts pixels, not bytes. Rows and columns are cut to the smallest of image, source
// and locked area, so neither buffer is overrun.
bool TDxTextureData::UploadConverted(int sourcePitch, int height, const uint8_t* pixels) {
  TGfxDevice* dev = Device();
  if (!dev || surface_ == kGfxNoSurface) return false;
  TGfxLockedRect lr;
  TGfxResult r = dev->Lock(surface_, nullptr, &lr);
  if (GfxFailed(r)) {
    ReportDxError(r);
    return false;
  }
  const int bpp = GfxBytesPerPixel(lr.format);
  const int rows = std::min<int>({static_cast<int>(imageHeight), height, lr.height});
  const int cols = std::min<int>({static_cast<int>(imageWidth), sourcePitch, lr.width});
  const bool alpha = (flags & kAlpha) != 0;
  uint8_t* base = static_cast<uint8_t*>(lr.bits);
  for (int y = 0; y < rows; ++y) {
    const uint8_t* src = pixels + size_t(y) * size_t(sourcePitch) * 4;
    uint8_t* dst = base + size_t(y) * size_t(lr.pitch);
    for (int x = 0; x < cols; ++x, src += 4, dst += bpp) {
      // Bytes 10, 20, 30, FF (hex) in memory become the value FF302010.
      uint32_t argb =
          uint32_t(src[0]) | uint32_t(src[1]) << 8 | uint32_t(src[2]) << 16 | uint32_t(src[3]) << 24;
      if (!alpha) argb |= 0xFF000000u;
      uint32_t v = GfxPackArgb(lr.format, argb);
      // Without the alpha flag, a surface that has alpha bits gets them all set, so the picture
      // stays opaque whatever the source held.
      if (!alpha && lr.format.aMask) v |= lr.format.aMask;
      GfxWritePixel(dst, bpp, v);
    }
  }
  r = dev->Unlock(surface_);
  if (GfxFailed(r)) {
    ReportDxError(r);
    return false;
  }
  return true;
}

bool TDxTextureData::UploadPixels(int sourcePitch, int height, const uint8_t* pixels) {
  TGfxDevice* dev = Device();
  if (surface_ == kGfxNoSurface || !dev || !pixels) return false;
  // Direct3D textures are filled by the device, which gets the pixels and the filter choice. An
  // error there is reported but does not change the result; plain surfaces go through
  // UploadConverted, whose failure does.
  if (direct3DTexture_) {
    const bool linear = mipLevels_ != 0;
    TGfxResult r = dev->LoadTexture(surface_, pixels, sourcePitch, sourcePitch, height, linear);
    if (GfxFailed(r)) ReportDxError(r);
    return true;
  }
  return UploadConverted(sourcePitch, height, pixels);
}

// Copies the whole surface, borders included, so the buffer needs room for the surface's height
// times destinationPitch pixels of 4 bytes. Alpha reads as 255 when the texture has no alpha flag
// or the surface is 24-bit.
bool TDxTextureData::CopyToBuffer(int destinationPitch, uint8_t* bytes) {
  TGfxDevice* dev = Device();
  if (!dev || surface_ == kGfxNoSurface || !bytes) return false;
  TGfxLockedRect lr;
  if (GfxFailed(dev->Lock(surface_, nullptr, &lr))) return false;
  const int bits = lr.format.bitCount;
  if (bits != 15 && bits != 16 && bits != 24 && bits != 32) {
    dev->Unlock(surface_);
    return false;
  }
  const int bpp = GfxBytesPerPixel(lr.format);
  const bool alpha = (flags & kAlpha) != 0 && bits != 24;
  const int cols = std::min(lr.width, destinationPitch);
  for (int y = 0; y < lr.height; ++y) {
    const uint8_t* src = static_cast<const uint8_t*>(lr.bits) + size_t(y) * size_t(lr.pitch);
    uint8_t* dst = bytes + size_t(y) * size_t(destinationPitch) * 4;
    for (int x = 0; x < cols; ++x, src += bpp, dst += 4) {
      uint32_t p = GfxReadPixel(src, bpp);
      dst[0] = static_cast<uint8_t>(ChannelTo8(p, lr.format.bMask));
      dst[1] = static_cast<uint8_t>(ChannelTo8(p, lr.format.gMask));
      dst[2] = static_cast<uint8_t>(ChannelTo8(p, lr.format.rMask));
      dst[3] = alpha ? static_cast<uint8_t>(ChannelTo8(p, lr.format.aMask)) : 255;
    }
  }
  dev->Unlock(surface_);
  return true;
}

// Hands out the surface's own memory when it is already A8R8G8B8, otherwise a converted copy;
// hasLockCopy_ tells Unlock which it was. Either way the pixels cover the whole surface, not just
// the image, and a successful call must be followed by Unlock, which writes a copy back.
bool TDxTextureData::Lock(uint32_t** pixels, int* pitch) {
  TGfxDevice* dev = Device();
  if (surface_ == kGfxNoSurface || !dev || !pixels || !pitch) return false;
  TGfxSurfaceDesc d;
  dev->GetSurfaceDesc(surface_, &d);
  if (d.format == GfxFormatA8R8G8B8()) {
    TGfxLockedRect lr;
    // If the direct lock fails, control falls through to the copy below.
    if (GfxSucceeded(dev->Lock(surface_, nullptr, &lr))) {
      *pixels = static_cast<uint32_t*>(lr.bits);
      *pitch = lr.pitch / 4;
      hasLockCopy_ = false;
      return true;
    }
  }
  lockCopy_.assign(size_t(d.width) * size_t(d.height), 0);
  hasLockCopy_ = true;
  if (!CopyToBuffer(d.width, reinterpret_cast<uint8_t*>(lockCopy_.data()))) {
    hasLockCopy_ = false;
    lockCopy_.clear();
    return false;
  }
  *pixels = lockCopy_.data();
  *pitch = d.width;
  return true;
}

void TDxTextureData::Unlock() {
  TGfxDevice* dev = Device();
  if (!dev) return;
  if (!hasLockCopy_) {
    if (surface_ != kGfxNoSurface) dev->Unlock(surface_);
    return;
  }
  // The copy goes back through the conversion, whatever kind the surface is.
  const uint32_t savedW = imageWidth, savedH = imageHeight;
  // UploadConverted stops at the image size, so the surface size stands in for it during the call.
  // Otherwise, with a 100 x 50 image in a 128 x 128 surface, changes beyond the image would be
  // lost. The surface width is also the copy's row pitch.
  imageWidth = surfaceWidth;
  imageHeight = surfaceHeight;
  bool ok = UploadConverted(static_cast<int>(surfaceWidth), static_cast<int>(surfaceHeight),
                            reinterpret_cast<const uint8_t*>(lockCopy_.data()));
  imageWidth = savedW;
  imageHeight = savedH;
  if (!ok) {
    if (TDxDisplayHandler* h = TextureDisplayHandler()) h->SetBrokenThrottled();
  }
  hasLockCopy_ = false;
  lockCopy_.clear();
}

void TDxTextureData::CopySlow(TGfxSurfaceId dst, int x, int y, const TRect& r) {
  // The copy without the blitter: both surfaces locked, pixels converted.
  TGfxDevice* dev = Device();
  TGfxLockedRect s, d;
  if (GfxFailed(dev->Lock(surface_, nullptr, &s))) return;
  if (GfxFailed(dev->Lock(dst, nullptr, &d))) {
    dev->Unlock(surface_);
    return;
  }
  TGfxRect sr{r.left, r.top, r.right, r.bottom};
  // Clipping adjusts the source rectangle and the target position together, so the loops below
  // stay inside both locked surfaces. Each pixel passes through 32-bit ARGB, which lets the two
  // formats differ.
  if (GfxClipCopy(&sr, &x, &y, s.width, s.height, d.width, d.height)) {
    const int sb = GfxBytesPerPixel(s.format), db = GfxBytesPerPixel(d.format);
    for (int row = 0; row < sr.Height(); ++row) {
      const uint8_t* sp =
          static_cast<const uint8_t*>(s.bits) + size_t(sr.top + row) * s.pitch + size_t(sr.left) * sb;
      uint8_t* dp = static_cast<uint8_t*>(d.bits) + size_t(y + row) * d.pitch + size_t(x) * db;
      for (int col = 0; col < sr.Width(); ++col, sp += sb, dp += db) {
        GfxWritePixel(dp, db, GfxPackArgb(d.format, GfxUnpackToArgb(s.format, GfxReadPixel(sp, sb))));
      }
    }
  }
  dev->Unlock(dst);
  dev->Unlock(surface_);
}

void TDxTextureData::Copy(int x, int y, const TRect* source, const std::shared_ptr<TTexture>& target) {
  TGfxDevice* dev = Device();
  TDxDisplayHandler* handler = TextureDisplayHandler();
  if (surface_ == kGfxNoSurface || !dev || !handler) return;
  // No source rectangle means the whole image, without the surface's borders.
  TRect r =
      source ? *source : TRect(0, 0, static_cast<int32_t>(imageWidth), static_cast<int32_t>(imageHeight));
  TGfxSurfaceId dst = kGfxNoSurface;
  if (target) {
    if (auto* td = dynamic_cast<TDxTextureData*>(target->GetTextureData())) dst = td->GetSurface();
  } else if (handler->GetContext()) {
    dst = handler->GetContext()->GetBackBuffer();
  }
  if (dst == kGfxNoSurface) {
    handler->SetBrokenThrottled();
    return;
  }
  TGfxRect sr{r.left, r.top, r.right, r.bottom};
  TGfxResult res;
  // Only the back buffer follows the view scale; copies into another texture stay one to one.
  const bool scaled = !target && GetRenderHost().IsViewScaledToHost();
  if (!scaled) {
    res = dev->BltFast(dst, x, y, surface_, &sr);
  } else {
    const double s = handler->ViewScale();
    auto round = [s](int v) { return static_cast<int32_t>(std::floor(v * s + 0.5)); };
    // Each edge is scaled from its own position rather than scaling the width, so neighbouring
    // pieces meet without gaps. At scale 1.5 a piece from 3 to 8 covers 5 to 12, and one starting
    // at 8 also starts at 12.
    TGfxRect dr{round(x), round(y), round(x + r.right - r.left), round(y + r.bottom - r.top)};
    res = dev->Blt(dst, &dr, surface_, &sr);
  }
  // A lost surface has no pixels worth converting, so the display is marked broken instead; other
  // errors fall back to the locked copy.
  if (res == kGfxErrSurfaceLost) {
    handler->SetBrokenThrottled();
  } else if (GfxFailed(res)) {
    if (!ReportedCopyError) {
      ReportedCopyError = true;
      ReportDxError(res);
    }
    CopySlow(dst, x, y, r);
  }
}

void TDxTextureData::Clear() {
  TGfxDevice* dev = Device();
  if (!dev || surface_ == kGfxNoSurface) return;
  TGfxResult r = dev->ColorFill(surface_, nullptr, 0);
  // A lost surface is restored and filled once more; a second failure is only reported.
  if (r == kGfxErrSurfaceLost) {
    dev->RestoreSurface(surface_);
    r = dev->ColorFill(surface_, nullptr, 0);
  }
  if (GfxFailed(r)) ReportDxError(r);
}

// A picture with file names is loaded again from them; one without gets an empty, cleared surface
// of the remembered size, so whatever was drawn into it is gone.
bool TDxTextureData::Restore() {
  TRenderHost& host = GetRenderHost();
  if (!firstName.IsEmpty()) {
    if (!secondName.IsEmpty()) {
      if (Load(firstName, secondName)) return true;
      LogPrintf("TDxTextureData::Restore: Failed to restore from file %s and %s.", firstName, secondName);
    } else {
      if (Load(firstName, TString())) return true;
      LogPrintf("TDxTextureData::Restore: Failed to restore from file %s.", firstName);
    }
    // Flag words after "?" are not part of the file name: "sky?x" is looked up as "sky", then with
    // each extension added.
    auto present = [&host](const TString& name) {
      int q = name.FindChar('?');
      TString base = q >= 0 ? name.Substring(0, q) : name;
      return host.FileExists(base) || host.FileExists(base + ".jp2") || host.FileExists(base + ".png") ||
             host.FileExists(base + ".jpg");
    };
    // A missing file returns before the display is marked broken. Only when the files exist and
    // loading still failed is the display blamed.
    if (!present(firstName)) return false;
    if (!secondName.IsEmpty() && !present(secondName)) return false;
  } else {
    if (CreateSurface(imageWidth, imageHeight, true)) return true;
    LogPrintf("TDxTextureData::Restore: Failed to restore %dx%d texture (%d,%d)", imageWidth, imageHeight,
              surfaceWidth, surfaceHeight);
  }
  if (TDxDisplayHandler* h = TextureDisplayHandler()) h->SetBrokenThrottled();
  return false;
}
