// The GL device's surfaces: creating and releasing them, locks, copies and
// fills, and showing the front surface in the window.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/sys/gl/gfx_pixels.h"
#include "engine/sys/gl/gl_device_internal.h"
#include "engine/sys/gl/gl_present.h"

namespace {

// Guards gPresentInfo, so a reader on another thread gets a rectangle and display size that belong
// to the same update.
std::mutex gPresentMutex;
TGlPresentInfo gPresentInfo;

}  // namespace

// Returns a copy made under the lock, which stays consistent after ShowFront publishes a newer
// one.
TGlPresentInfo GlCurrentPresentRect() {
  std::lock_guard<std::mutex> lock(gPresentMutex);
  return gPresentInfo;
}

void GlSetCurrentPresentRect(const TGlPresentInfo& info) {
  std::lock_guard<std::mutex> lock(gPresentMutex);
  gPresentInfo = info;
}
// Fits the display into the drawable at one scale for both axes and centres it. A 640x480 display
// in a 1920x1080 drawable gets scale min(3, 2.25) = 2.25, so 1440x1080 at x = (1920 - 1440) / 2 =
// 240, giving {240, 0, 1680, 1080}.
TGfxRect TGlDevice::GetPresentRect() const {
  int dw = 0, dh = 0;
  if (window_) window_->GetDrawableSize(&dw, &dh);
  // Without a usable size there is nothing to scale by, and a zero display size would divide by
  // zero below; the whole drawable is returned instead.
  if (displayWidth_ <= 0 || displayHeight_ <= 0 || dw <= 0 || dh <= 0) return TGfxRect{0, 0, dw, dh};
  if (dw == displayWidth_ && dh == displayHeight_) return TGfxRect{0, 0, dw, dh};
  double scale = std::min(double(dw) / displayWidth_, double(dh) / displayHeight_);
  int w = int(std::lround(displayWidth_ * scale)), h = int(std::lround(displayHeight_ * scale));
  int x = (dw - w) / 2, y = (dh - h) / 2;
  return TGfxRect{x, y, x + w, y + h};
}
// Common path for all colour surfaces. It does not check the size, so callers must reject zero,
// negative and too large dimensions first.
TGfxSurfaceId TGlDevice::AddTexture(int w, int h, const TGfxPixelFormat& f, uint32_t caps, bool mip) {
  auto s = std::make_unique<Surface>();
  s->desc.width = w;
  s->desc.height = h;
  s->desc.caps = caps;
  s->desc.hasFormat = true;
  s->desc.format = f;
  // Rows are packed with no padding, and the max keeps the pitch from becoming zero. Lock and
  // Unlock step through their buffers with this value.
  s->desc.pitch = w * std::max(1, GfxBytesPerPixel(f));
  s->mip = mip;
  if (mip) {
    int levels = 1;
    // Counts the halvings of the longer side down to 1, plus the base level: 256x64 takes eight
    // halvings and so has 9 levels.
    for (int m = std::max(w, h); m > 1; m >>= 1) ++levels;
    s->desc.mipLevels = levels;
  }
  // Surfaces drawn into keep the alpha that drawing writes, as 32-bit display
  // memory does whatever its format says, so copies into textures carry it.
  const bool alpha =
      ((f.flags & kGfxPfAlphaPixels) && f.aMask) || (caps & (kGfxCaps3DDevice | kGfxCapsBackBuffer));
  glGenTextures(1, &s->texture);
  glBindTexture(GL_TEXTURE_2D, s->texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  // Gives the new texture defined contents: transparent black when alpha is stored, opaque black
  // otherwise.
  std::vector<uint32_t> zero(size_t(w) * size_t(h), alpha ? 0u : 0xFF000000u);
  // GL_BGRA with the 8_8_8_8_REV type reads each uint32_t as 0xAARRGGBB whatever the byte order of
  // the machine. Uploads and reads below use the same pair.
  glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA8 : GL_RGB8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               zero.data());
  // GL's default minifying filter expects a full mip chain. Limiting a plain texture to level 0
  // keeps it complete; 1000 is GL's own default, which leaves the chain unrestricted.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mip ? 1000 : 0);
  if (mip) gl_->GenerateMipmap(GL_TEXTURE_2D);
  // The binding made above replaced whatever texture drawing had bound.
  dirty_ |= kDirtyTexture;
  return AddSurface(std::move(s));
}

// Makes the front surface and, for a flip chain, a back buffer of the same size. Only the front id
// is handed out; the back one is kept in back_.
TGfxResult TGlDevice::CreatePrimary(bool flipChain, bool, TGfxSurfaceId* front) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!open_) return kGfxErrNoDevice;
  if (displayWidth_ <= 0 || displayHeight_ <= 0) return kGfxErrInvalidArg;
  front_ = AddTexture(
      displayWidth_, displayHeight_, DisplayFormat(),
      kGfxCapsPrimary | kGfxCapsVideoMemory | (flipChain ? kGfxCapsFlip | kGfxCapsComplex : 0), false);
  if (flipChain) {
    back_ = AddTexture(displayWidth_, displayHeight_, DisplayFormat(),
                       kGfxCapsBackBuffer | kGfxCaps3DDevice | kGfxCapsVideoMemory | kGfxCapsFlip, false);
  }
  *front = front_;
  return kGfxOk;
}

// Makes either a depth renderbuffer or a colour texture, depending on kGfxCapsZBuffer. Each check
// comes before any GL object is made, so a failed call leaves nothing to release.
TGfxResult TGlDevice::CreateSurface(const TGfxSurfaceDesc& desc, TGfxSurfaceId* out) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!open_) return kGfxErrNoDevice;
  if (!out) return kGfxErrInvalidArg;
  if (desc.width <= 0 || desc.height <= 0) return kGfxErrInvalidArg;
  if (desc.width > maxTextureSize_ || desc.height > maxTextureSize_) return kGfxErrOutOfVideoMemory;
  if (desc.caps & kGfxCapsZBuffer) {
    auto s = std::make_unique<Surface>();
    s->desc = desc;
    s->desc.hasFormat = true;
    // A z-buffer asked for without a format gets a 24-bit one.
    if (!desc.hasFormat) s->desc.format = GfxFormatZ(24);
    gl_->GenRenderbuffers(1, &s->renderbuffer);
    gl_->BindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
    // Only two depths are stored: up to 16 bits becomes 16, and anything deeper becomes 24, so a
    // 32-bit request also gets 24.
    gl_->RenderbufferStorage(GL_RENDERBUFFER,
                             s->desc.format.bitCount <= 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24,
                             desc.width, desc.height);
    *out = AddSurface(std::move(s));
    return kGfxOk;
  }
  // A colour surface without a format takes that of the display.
  TGfxPixelFormat f = desc.hasFormat ? desc.format : DisplayFormat();
  if (f.bitCount != 16 && f.bitCount != 32 && f.bitCount != 24) return kGfxErrUnsupportedMode;
  *out = AddTexture(desc.width, desc.height, f, desc.caps, (desc.caps & kGfxCapsMipmap) != 0);
  return kGfxOk;
}

// The size comes in through pointers but is only read: a size over the limit is refused, not
// reduced.
TGfxResult TGlDevice::CreateTexture(int* width, int* height, const TGfxPixelFormat& format, bool mipmaps,
                                    TGfxSurfaceId* out) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!open_) return kGfxErrNoDevice;
  if (*width <= 0 || *height <= 0) return kGfxErrInvalidArg;
  if (*width > maxTextureSize_ || *height > maxTextureSize_) return kGfxErrOutOfVideoMemory;
  *out = AddTexture(*width, *height, format,
                    kGfxCapsTexture | kGfxCapsVideoMemory | (mipmaps ? kGfxCapsMipmap : 0), mipmaps);
  return kGfxOk;
}

// An unknown id, kGfxNoSurface or a call from another thread does nothing.
void TGlDevice::ReleaseSurface(TGfxSurfaceId id) {
  if (!OnOwnerThread() || id == kGfxNoSurface) return;
  Surface* s = Find(id);
  if (!s) return;
  // Pending drawing may still use this surface as texture or target, so it has to go out before
  // the GL objects are deleted.
  if (id == texture_ || id == renderTarget_) Flush();
  if (id == texture_) {
    texture_ = kGfxNoSurface;
    dirty_ |= kDirtyTexture;
  }
  // GL can hand a deleted framebuffer name out again. Were boundFbo_ to keep it, a new framebuffer
  // with that name would seem to be bound already; ~0u stands for an unknown binding.
  if (s->fbo && boundFbo_ == s->fbo) boundFbo_ = ~0u;
  // DeleteGl needs the record, so it runs before ForgetSurface drops the id.
  DeleteGl(s);
  ForgetSurface(id);
}

TGfxResult TGlDevice::RestoreAllSurfaces() {
  if (!open_) return kGfxErrNoDevice;
  return TGfxStateDevice::RestoreAllSurfaces();
}

// The cast relies on each record of this device having been made as a Surface, as AddTexture and
// CreateSurface do.
bool TGlDevice::IsZBuffer(const TGfxSurfaceRecord& zbuffer) const {
  return static_cast<const Surface&>(zbuffer).renderbuffer != 0;
}

// The base class checks and records the pair first. A target that already has a framebuffer gets
// the new depth buffer here; one without gets it in FramebufferFor when that creates it.
TGfxResult TGlDevice::AttachZBuffer(TGfxSurfaceId target, TGfxSurfaceId zbuffer) {
  if (TGfxResult r = TGfxStateDevice::AttachZBuffer(target, zbuffer); GfxFailed(r)) return r;
  Surface* t = Find(target);
  Surface* z = Find(zbuffer);
  if (t->fbo) {
    gl_->BindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    gl_->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, z->renderbuffer);
    boundFbo_ = t->fbo;
  }
  return kGfxOk;
}

// Creates the framebuffer on first use, with the attached z-buffer if there is one. A new
// framebuffer is left bound, but an existing one is only returned, so callers must bind it
// themselves. A z-buffer surface yields 0.
unsigned TGlDevice::FramebufferFor(Surface* s) {
  if (s->fbo == 0 && s->texture) {
    gl_->GenFramebuffers(1, &s->fbo);
    gl_->BindFramebuffer(GL_FRAMEBUFFER, s->fbo);
    gl_->FramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->texture, 0);
    if (Surface* z = Find(s->zbuffer)) {
      gl_->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, z->renderbuffer);
    }
    boundFbo_ = s->fbo;
  }
  return s->fbo;
}

// Copies a rectangle of the texture to memory as 0xAARRGGBB, with pitchPixels from one row to the
// next. Rows come out in the order they were uploaded, so nothing is flipped.
void TGlDevice::ReadArgb(Surface* s, const TGfxRect& r, uint32_t* argb, int pitchPixels) {
  // Drawing issued earlier has to reach the texture before its pixels are read.
  Flush();
  // Through the read framebuffer, so only the rectangle leaves the card.
  gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  gl_->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->texture, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, pitchPixels);
  glReadPixels(r.left, r.top, r.Width(), r.Height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
  // Pixel store settings belong to the whole context, so the row length goes back to 0 for other
  // reads.
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl_->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl_->BindFramebuffer(GL_FRAMEBUFFER, 0);
  // Although 0 was just bound, the binding is recorded as unknown, which makes the next user bind
  // its framebuffer explicitly.
  boundFbo_ = ~0u;
  dirty_ |= kDirtyFbo;
}

// Rebuilds the smaller levels from level 0. Uploads, copies and fills end with it; for a surface
// without mipmaps it does nothing.
void TGlDevice::RefreshMipmaps(Surface* s) {
  if (!s->mip) return;
  glBindTexture(GL_TEXTURE_2D, s->texture);
  gl_->GenerateMipmap(GL_TEXTURE_2D);
  dirty_ |= kDirtyTexture;
}

// Replaces a rectangle of level 0 with 0xAARRGGBB pixels, the counterpart of ReadArgb. Flushing
// first lets drawing issued earlier still see the old contents.
void TGlDevice::UploadArgb(Surface* s, const TGfxRect& r, const uint32_t* argb, int pitchPixels) {
  Flush();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, pitchPixels);
  glBindTexture(GL_TEXTURE_2D, s->texture);
  glTexSubImage2D(GL_TEXTURE_2D, 0, r.left, r.top, r.Width(), r.Height(), GL_BGRA,
                  GL_UNSIGNED_INT_8_8_8_8_REV, argb);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  dirty_ |= kDirtyTexture;
  RefreshMipmaps(s);
}

// Reads the rectangle back from the texture, converts it to the surface's format and gives the
// caller a pointer into that copy. Changes reach the texture only through Unlock, and a surface
// can be locked once at a time.
TGfxResult TGlDevice::Lock(TGfxSurfaceId id, const TGfxRect* rect, TGfxLockedRect* out) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* s = Find(id);
  if (!s || !out || !s->texture) return kGfxErrInvalidArg;
  if (s->lost) return kGfxErrSurfaceLost;
  if (s->locked) return kGfxErrWasStillDrawing;
  TGfxRect r;
  if (!LockRectangle(*s, rect, &r)) return kGfxErrInvalidRect;
  const int bpp = GfxBytesPerPixel(s->desc.format);
  // The buffer holds the rectangle's rows at the surface's pitch, so the
  // caller steps through it as through the whole surface. Buffers are kept
  // for later locks: the cursor locks the screen every frame.
  if (!spareLockBuffers_.empty()) {
    s->lockBuffer.swap(spareLockBuffers_.back());
    spareLockBuffers_.pop_back();
  }
  // A 640-wide surface with 2 bytes per pixel has pitch 1280, so locking 50 rows takes 64000
  // bytes. A reused buffer may keep old bytes outside the locked columns; they are never uploaded.
  s->lockBuffer.resize(size_t(s->desc.pitch) * size_t(r.Height()));
  const bool argb32 = s->desc.format == GfxFormatA8R8G8B8();
  // This format already matches what ReadArgb writes, so the pixels go straight into the buffer,
  // offset to the left column and with the pitch counted in pixels.
  if (argb32) {
    ReadArgb(s, r, reinterpret_cast<uint32_t*>(s->lockBuffer.data() + size_t(r.left) * bpp),
             s->desc.pitch / 4);
  } else {
    // Other formats are read tightly packed into scratch_ and then converted pixel by pixel.
    scratch_.resize(size_t(r.Width()) * size_t(r.Height()));
    ReadArgb(s, r, scratch_.data(), r.Width());
    for (int y = 0; y < r.Height(); ++y) {
      for (int x = 0; x < r.Width(); ++x) {
        // Rows count from the top of the rectangle, columns from the left edge of the surface.
        // With pitch 1280, 2 bytes per pixel and left 10, pixel x = 2, y = 3 goes to 3 * 1280 + 12
        // * 2 = 3864.
        GfxWritePixel(&s->lockBuffer[size_t(y) * s->desc.pitch + size_t(r.left + x) * bpp], bpp,
                      GfxPackArgb(s->desc.format, scratch_[size_t(y) * r.Width() + x]));
      }
    }
  }
  s->locked = true;
  s->lockRect = r;
  // Points at the rectangle's top-left pixel. It is valid only until Unlock, which gives the
  // buffer away.
  out->bits = s->lockBuffer.data() + size_t(r.left) * bpp;
  out->pitch = s->desc.pitch;
  out->format = s->desc.format;
  out->width = r.Width();
  out->height = r.Height();
  return kGfxOk;
}

// Converts the locked rectangle back to ARGB and uploads all of it, even if the caller only read
// from it.
TGfxResult TGlDevice::Unlock(TGfxSurfaceId id) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* s = Find(id);
  if (!s || !s->locked) return kGfxErrInvalidArg;
  s->locked = false;
  const TGfxRect& r = s->lockRect;
  int bpp = GfxBytesPerPixel(s->desc.format);
  scratch_.resize(size_t(r.Width()) * size_t(r.Height()));
  for (int y = 0; y < r.Height(); ++y) {
    // Must use the same row and column offsets as Lock, since the buffer starts at the rectangle's
    // first row but at the surface's first column.
    const uint8_t* row = &s->lockBuffer[size_t(y) * s->desc.pitch + size_t(r.left) * bpp];
    for (int x = 0; x < r.Width(); ++x) {
      scratch_[size_t(y) * r.Width() + x] =
          GfxUnpackToArgb(s->desc.format, GfxReadPixel(row + size_t(x) * bpp, bpp));
    }
  }
  UploadArgb(s, r, scratch_.data(), r.Width());
  // Keeps the allocation for a later Lock, up to kSpareLockBuffers of them; beyond that the memory
  // is freed by the next line.
  if (spareLockBuffers_.size() < kSpareLockBuffers) spareLockBuffers_.push_back(std::move(s->lockBuffer));
  s->lockBuffer = std::vector<uint8_t>();  // an unlocked surface holds no buffer
  // Nothing flips after a direct write to the front surface, so it is shown at once. Blt and
  // ColorFill do the same.
  if (id == front_) ShowFront();
  return kGfxOk;
}

// Copies on the card, stretching when the rectangles differ in size. It checks bounds and rejects
// z-buffers, but the owner thread and lost surfaces are left to its callers.
TGfxResult TGlDevice::CopySurface(Surface* d, const TGfxRect& dr, Surface* s, const TGfxRect& sr) {
  if (!CopyRectsInside(*d, dr, *s, sr)) return kGfxErrInvalidRect;
  if (!d->texture || !s->texture) return kGfxErrInvalidArg;
  Flush();
  GLuint srcTex = s->texture;
  GLuint temp = 0;
  if (d == s) {
    // Overlapping copies within one surface go through a temporary texture.
    glGenTextures(1, &temp);
    glBindTexture(GL_TEXTURE_2D, temp);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, sr.Width(), sr.Height(), 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
                 nullptr);
    // glCopyTexSubImage2D takes its pixels from the read framebuffer, so the source is attached
    // there first.
    gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    gl_->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->texture, 0);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sr.left, sr.top, sr.Width(), sr.Height());
    srcTex = temp;
  }
  // The temporary texture holds only the source rectangle, which therefore starts at 0, 0: {100,
  // 50, 164, 82} becomes {0, 0, 64, 32}.
  TGfxRect src = d == s ? TGfxRect{0, 0, sr.Width(), sr.Height()} : sr;
  // The scissor test also clips blits, so one left on from drawing would cut off part of the copy.
  glDisable(GL_SCISSOR_TEST);
  gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  gl_->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, srcTex, 0);
  gl_->BindFramebuffer(GL_DRAW_FRAMEBUFFER, drawFbo_);
  gl_->FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, d->texture, 0);
  gl_->BlitFramebuffer(src.left, src.top, src.right, src.bottom, dr.left, dr.top, dr.right, dr.bottom,
                       GL_COLOR_BUFFER_BIT, GL_NEAREST);
  // Detach so the textures can be drawn from without a feedback loop.
  gl_->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl_->FramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl_->BindFramebuffer(GL_FRAMEBUFFER, 0);
  boundFbo_ = ~0u;
  // Marks what the copy disturbed: the framebuffer binding, the scissor test and, for copies
  // within one surface, the bound texture.
  dirty_ |= kDirtyFbo | kDirtyViewport | kDirtyTexture;
  if (temp) glDeleteTextures(1, &temp);
  RefreshMipmaps(d);
  return kGfxOk;
}

// A null rectangle means the whole surface, so two null rectangles stretch the source over the
// destination.
TGfxResult TGlDevice::Blt(TGfxSurfaceId dst, const TGfxRect* dstRect, TGfxSurfaceId src,
                          const TGfxRect* srcRect) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* d = Find(dst);
  Surface* s = Find(src);
  if (!d || !s) return kGfxErrInvalidArg;
  if (d->lost || s->lost) return kGfxErrSurfaceLost;
  TGfxRect dr = dstRect ? *dstRect : TGfxRect{0, 0, d->desc.width, d->desc.height};
  TGfxRect sr = srcRect ? *srcRect : TGfxRect{0, 0, s->desc.width, s->desc.height};
  TGfxResult r = CopySurface(d, dr, s, sr);
  if (GfxSucceeded(r) && dst == front_) ShowFront();
  return r;
}

// Copies without stretching: the destination takes its size from the source rectangle. A 32x16
// source at x = 10, y = 20 fills {10, 20, 42, 36}. Blt checks the destination.
TGfxResult TGlDevice::BltFast(TGfxSurfaceId dst, int x, int y, TGfxSurfaceId src, const TGfxRect* srcRect) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* s = Find(src);
  if (!s) return kGfxErrInvalidArg;
  TGfxRect sr = srcRect ? *srcRect : TGfxRect{0, 0, s->desc.width, s->desc.height};
  TGfxRect dr{x, y, x + sr.Width(), y + sr.Height()};
  return Blt(dst, &dr, src, &sr);
}

// Clears through the surface's framebuffer. A clear ignores the viewport but obeys the scissor box
// and colour mask, so the box limits it to the rectangle and the mask is opened to write alpha
// too.
void TGlDevice::FillSurface(Surface* s, const TGfxRect& r, uint32_t argb) {
  Flush();
  // FramebufferFor may create the framebuffer during this call, so s->fbo is read only afterwards.
  gl_->BindFramebuffer(GL_FRAMEBUFFER, FramebufferFor(s));
  boundFbo_ = s->fbo;
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.left, r.top, r.Width(), r.Height());
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  // Splits 0xAARRGGBB into GL's 0 to 1 range: 0x80FF0000 gives red 1, green and blue 0, and alpha
  // 128 / 255, about 0.5.
  glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
               (argb >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  dirty_ |= kDirtyFbo | kDirtyViewport;
  RefreshMipmaps(s);
}

// The colour arrives packed in the destination's own format and is widened to ARGB for the clear.
TGfxResult TGlDevice::ColorFill(TGfxSurfaceId dst, const TGfxRect* rect, uint32_t packed) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* d = Find(dst);
  if (!d || !d->texture) return kGfxErrInvalidArg;
  if (d->lost) return kGfxErrSurfaceLost;
  TGfxRect r = rect ? *rect : TGfxRect{0, 0, d->desc.width, d->desc.height};
  if (r.left < 0 || r.top < 0 || r.right > d->desc.width || r.bottom > d->desc.height)
    return kGfxErrInvalidRect;
  // An empty rectangle within bounds succeeds without touching GL or showing the front surface.
  if (r.IsEmpty()) return kGfxOk;
  FillSurface(d, r, GfxUnpackToArgb(d->desc.format, packed));
  if (dst == front_) ShowFront();
  return kGfxOk;
}

// Fills the whole texture from a 32-bit image of any size, picking the nearest source pixel
// instead of blending. pitchPixels counts source pixels, not bytes.
TGfxResult TGlDevice::LoadTexture(TGfxSurfaceId id, const uint8_t* pixels, int pitchPixels, int width,
                                  int height, bool) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* s = Find(id);
  if (!s || !pixels || !s->texture || width <= 0 || height <= 0) return kGfxErrInvalidArg;
  const int w = s->desc.width, h = s->desc.height;
  scratch_.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    // Loading 256 rows into 128 maps row 5 to 5 * 256 / 128 = 10. The product is taken in 64 bits
    // against overflow, and rounding down keeps the row below height.
    int sy = int(int64_t(y) * height / h);
    for (int x = 0; x < w; ++x) {
      int sx = int(int64_t(x) * width / w);
      uint32_t v;
      // memcpy reads the pixel without requiring the source to be aligned to 4 bytes.
      std::memcpy(&v, pixels + (size_t(sy) * pitchPixels + sx) * 4, 4);
      scratch_[size_t(y) * w + x] = GfxQuantizeArgb(s->desc.format, v);
    }
  }
  UploadArgb(s, TGfxRect{0, 0, w, h}, scratch_.data(), w);
  return kGfxOk;
}

// Draws the front texture as one quad into the window's framebuffer with fixed-function GL, then
// swaps. It overrides much of the drawing state, which is why it ends by marking everything dirty.
void TGlDevice::ShowFront() {
  Surface* f = Find(front_);
  if (!f || !window_) return;
  Flush();
  int dw = 0, dh = 0;
  window_->GetDrawableSize(&dw, &dh);
  TGfxRect pr = GetPresentRect();
  // Published on each show, so GlCurrentPresentRect follows changes of window size.
  GlSetCurrentPresentRect(TGlPresentInfo{pr, displayWidth_, displayHeight_});
  gl_->BindFramebuffer(GL_FRAMEBUFFER, 0);
  boundFbo_ = 0;
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, dw, dh);
  bool letterbox = pr.left > 0 || pr.top > 0 || pr.Width() != dw || pr.Height() != dh;
  // The quad leaves the bars around the picture uncovered, so the whole drawable is cleared to
  // black first.
  if (letterbox) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The drawable's row 0 is at the bottom: top-left origin rectangles flip here.
  glViewport(pr.left, dh - pr.bottom, pr.Width(), pr.Height());
  // Any of these left on from earlier drawing could tint, blend, reject or cull the quad.
  glDisable(GL_BLEND);
  glDisable(GL_ALPHA_TEST);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_CULL_FACE);
  glDisable(GL_LIGHTING);
  glDisable(GL_COLOR_SUM);
  glDisableClientState(GL_VERTEX_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
  glEnable(GL_TEXTURE_2D);
  glBindTexture(GL_TEXTURE_2D, f->texture);
  // Smooths the picture only when bars are present. One that fills the drawable exactly uses
  // nearest, even when enlarged: 640x480 in 1280x960 has no bars.
  GLint filter = letterbox ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  // Keeps the cached parameters equal to those now in the texture object; otherwise later drawing
  // could take its own filter or wrap mode for already set.
  f->minFilter = f->magFilter = filter;
  f->wrapS = f->wrapT = GL_CLAMP_TO_EDGE;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  // Row 0 of the texture is the top of the picture, so texture coordinate 0 goes to the upper edge
  // at y = 1 and 1 to the lower edge.
  glBegin(GL_QUADS);
  glTexCoord2f(0, 1);
  glVertex2f(-1, -1);
  glTexCoord2f(1, 1);
  glVertex2f(1, -1);
  glTexCoord2f(1, 0);
  glVertex2f(1, 1);
  glTexCoord2f(0, 0);
  glVertex2f(-1, 1);
  glEnd();
  // The wait applies to a single swap: the interval goes back to 0 and the request is cleared
  // right after it.
  if (waitForVBlank_) window_->SetSwapInterval(1);
  window_->SwapBuffers();
  if (waitForVBlank_) {
    window_->SetSwapInterval(0);
    waitForVBlank_ = false;
  }
  MarkAllDirty();
}

// Flips by copying the back buffer into the front surface and showing that. Both ids keep their
// own textures, and the back buffer keeps its contents.
TGfxResult TGlDevice::ShowBackBuffer(TGfxSurfaceId front, TGfxSurfaceId back, bool) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* f = Find(front);
  Surface* b = Find(back);
  if (!f || !b) return kGfxErrPointer;
  if (f->lost || b->lost) return kGfxErrSurfaceLost;
  // The common size is used for both rectangles, so surfaces of different sizes are cropped, not
  // stretched.
  int w = std::min(f->desc.width, b->desc.width), h = std::min(f->desc.height, b->desc.height);
  TGfxRect r{0, 0, w, h};
  TGfxResult res = CopySurface(f, r, b, r);
  if (GfxFailed(res)) return res;
  // ShowFront draws whatever front_ names, so it has to be set before the call.
  front_ = front;
  ShowFront();
  EndFrameStats();
  return kGfxOk;
}

// Ignores the surface: the owner thread is told the flip is done, any other thread that drawing is
// still under way.
TGfxResult TGlDevice::GetFlipStatus(TGfxSurfaceId) {
  return OnOwnerThread() ? kGfxOk : kGfxErrWasStillDrawing;
}

TGfxResult TGlDevice::GetBltStatus(TGfxSurfaceId) {
  return OnOwnerThread() ? kGfxOk : kGfxErrWasStillDrawing;
}
// Overwrites each texture with a solid colour and marks all surfaces lost, z-buffers included.
// Lock, Blt, ColorFill and ShowBackBuffer then report kGfxErrSurfaceLost for them.
void TGlDevice::SimulateDeviceLoss() {
  if (!OnOwnerThread()) return;
  Flush();
  for (auto& [id, record] : surfaces_) {
    auto* s = static_cast<Surface*>(record.get());
    // Opaque magenta, with red and blue at 205, makes pixels that were not reloaded easy to see.
    if (s->texture) FillSurface(s, TGfxRect{0, 0, s->desc.width, s->desc.height}, 0xFFCD00CDu);
    s->lost = true;
  }
}
