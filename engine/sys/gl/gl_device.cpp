#include "engine/sys/gl/gl_device.h"

#define GL_GLEXT_PROTOTYPES 0
#include <GL/gl.h>
#include <GL/glext.h>
// One SDL call for the desktop mode, until the window layer offers one.
#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "engine/sys/gl/gfx_pixels.h"
#include "engine/sys/gl/gl_present.h"
#include "engine/sys/sdl/window.h"

namespace {

std::mutex gPresentMutex;
TGlPresentInfo gPresentInfo;

// Dirty categories of GL state.
constexpr uint32_t kDirtyBlend = 1u << 0;
constexpr uint32_t kDirtyRaster = 1u << 1;
constexpr uint32_t kDirtyLighting = 1u << 2;
constexpr uint32_t kDirtyTexEnv = 1u << 3;
constexpr uint32_t kDirtyTexture = 1u << 4;
constexpr uint32_t kDirtyTransform = 1u << 5;
constexpr uint32_t kDirtyViewport = 1u << 6;
constexpr uint32_t kDirtyFbo = 1u << 7;

constexpr size_t kMaxBatchVertices = 1u << 16;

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

GLenum WrapMode(uint32_t a) {
  switch (a) {
    case kGfxAddressWrap: return GL_REPEAT;
    case kGfxAddressMirror: return GL_MIRRORED_REPEAT;
    default: return GL_CLAMP_TO_EDGE;
  }
}

GLenum ArgSource(uint32_t arg) {
  switch (arg & kGfxTaSelectMask) {
    case kGfxTaTexture: return GL_TEXTURE;
    case kGfxTaTFactor: return GL_CONSTANT;
    default: return GL_PRIMARY_COLOR;  // diffuse, and "current" on the first stage
  }
}

GLenum ColorOperand(uint32_t arg) {
  bool alpha = (arg & kGfxTaAlphaReplicate) != 0;
  bool inv = (arg & kGfxTaComplement) != 0;
  if (alpha) return inv ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA;
  return inv ? GL_ONE_MINUS_SRC_COLOR : GL_SRC_COLOR;
}

GLenum AlphaOperand(uint32_t arg) { return (arg & kGfxTaComplement) ? GL_ONE_MINUS_SRC_ALPHA : GL_SRC_ALPHA; }

void ArgbToRgba(uint32_t argb, uint8_t out[4]) {
  out[0] = uint8_t(argb >> 16);
  out[1] = uint8_t(argb >> 8);
  out[2] = uint8_t(argb);
  out[3] = uint8_t(argb >> 24);
}

// Fixed-layout dump of a few capabilities, for the device description in the log.
std::vector<uint8_t> CapsBytes(size_t size, std::initializer_list<uint32_t> words) {
  std::vector<uint8_t> out(size, 0);
  size_t i = 0;
  for (uint32_t w : words) {
    if (i + 4 > size) break;
    for (int b = 0; b < 4; ++b) out[i + b] = uint8_t(w >> (8 * b));
    i += 4;
  }
  return out;
}

}  // namespace

TGlPresentInfo GlCurrentPresentRect() {
  std::lock_guard<std::mutex> lock(gPresentMutex);
  return gPresentInfo;
}

void GlSetCurrentPresentRect(const TGlPresentInfo& info) {
  std::lock_guard<std::mutex> lock(gPresentMutex);
  gPresentInfo = info;
}

struct TGlDevice::Fns {
  PFNGLGENFRAMEBUFFERSPROC GenFramebuffers = nullptr;
  PFNGLDELETEFRAMEBUFFERSPROC DeleteFramebuffers = nullptr;
  PFNGLBINDFRAMEBUFFERPROC BindFramebuffer = nullptr;
  PFNGLFRAMEBUFFERTEXTURE2DPROC FramebufferTexture2D = nullptr;
  PFNGLFRAMEBUFFERRENDERBUFFERPROC FramebufferRenderbuffer = nullptr;
  PFNGLCHECKFRAMEBUFFERSTATUSPROC CheckFramebufferStatus = nullptr;
  PFNGLGENRENDERBUFFERSPROC GenRenderbuffers = nullptr;
  PFNGLDELETERENDERBUFFERSPROC DeleteRenderbuffers = nullptr;
  PFNGLBINDRENDERBUFFERPROC BindRenderbuffer = nullptr;
  PFNGLRENDERBUFFERSTORAGEPROC RenderbufferStorage = nullptr;
  PFNGLBLITFRAMEBUFFERPROC BlitFramebuffer = nullptr;
  PFNGLGENERATEMIPMAPPROC GenerateMipmap = nullptr;
  PFNGLSECONDARYCOLORPOINTERPROC SecondaryColorPointer = nullptr;

  bool Load(sys::Window* w) {
    auto get = [w](const char* n) { return w->GetGlProcAddress(n); };
    GenFramebuffers = reinterpret_cast<PFNGLGENFRAMEBUFFERSPROC>(get("glGenFramebuffers"));
    DeleteFramebuffers = reinterpret_cast<PFNGLDELETEFRAMEBUFFERSPROC>(get("glDeleteFramebuffers"));
    BindFramebuffer = reinterpret_cast<PFNGLBINDFRAMEBUFFERPROC>(get("glBindFramebuffer"));
    FramebufferTexture2D = reinterpret_cast<PFNGLFRAMEBUFFERTEXTURE2DPROC>(get("glFramebufferTexture2D"));
    FramebufferRenderbuffer =
        reinterpret_cast<PFNGLFRAMEBUFFERRENDERBUFFERPROC>(get("glFramebufferRenderbuffer"));
    CheckFramebufferStatus =
        reinterpret_cast<PFNGLCHECKFRAMEBUFFERSTATUSPROC>(get("glCheckFramebufferStatus"));
    GenRenderbuffers = reinterpret_cast<PFNGLGENRENDERBUFFERSPROC>(get("glGenRenderbuffers"));
    DeleteRenderbuffers = reinterpret_cast<PFNGLDELETERENDERBUFFERSPROC>(get("glDeleteRenderbuffers"));
    BindRenderbuffer = reinterpret_cast<PFNGLBINDRENDERBUFFERPROC>(get("glBindRenderbuffer"));
    RenderbufferStorage = reinterpret_cast<PFNGLRENDERBUFFERSTORAGEPROC>(get("glRenderbufferStorage"));
    BlitFramebuffer = reinterpret_cast<PFNGLBLITFRAMEBUFFERPROC>(get("glBlitFramebuffer"));
    GenerateMipmap = reinterpret_cast<PFNGLGENERATEMIPMAPPROC>(get("glGenerateMipmap"));
    SecondaryColorPointer = reinterpret_cast<PFNGLSECONDARYCOLORPOINTERPROC>(get("glSecondaryColorPointer"));
    return GenFramebuffers && DeleteFramebuffers && BindFramebuffer && FramebufferTexture2D &&
           FramebufferRenderbuffer && CheckFramebufferStatus && GenRenderbuffers && DeleteRenderbuffers &&
           BindRenderbuffer && RenderbufferStorage && BlitFramebuffer && GenerateMipmap &&
           SecondaryColorPointer;
  }
};

struct TGlDevice::Surface {
  TGfxSurfaceDesc desc;
  GLuint texture = 0;       // colour surfaces
  GLuint renderbuffer = 0;  // z-buffers
  GLuint fbo = 0;           // made when drawn into
  TGfxSurfaceId zbuffer = kGfxNoSurface;
  bool mip = false;
  bool lost = false;
  bool locked = false;
  TGfxRect lockRect;
  std::vector<uint8_t> lockBuffer;
  // Sampler parameters last given to the texture object.
  GLint minFilter = -1, magFilter = -1, wrapS = -1, wrapT = -1;
};

TGlDevice::TGlDevice(sys::Window* window) : window_(window), gl_(std::make_unique<Fns>()) {
  owner_ = std::this_thread::get_id();
}

TGlDevice::TGlDevice(std::unique_ptr<sys::Window> window)
    : window_(window.get()), ownedWindow_(std::move(window)), gl_(std::make_unique<Fns>()) {
  owner_ = std::this_thread::get_id();
}

TGlDevice::~TGlDevice() {
  if (OnOwnerThread() && window_) Close();
}

TGlDevice::Surface* TGlDevice::Find(TGfxSurfaceId id) {
  auto it = surfaces_.find(id);
  return it == surfaces_.end() ? nullptr : it->second.get();
}

unsigned TGlDevice::GetGlTexture(TGfxSurfaceId id) {
  Surface* s = Find(id);
  return s ? s->texture : 0;
}

TGfxPixelFormat TGlDevice::DisplayFormat() const {
  return displayBpp_ <= 16 ? GfxFormatR5G6B5() : GfxFormatX8R8G8B8();
}

TGfxRect TGlDevice::GetPresentRect() const {
  int dw = 0, dh = 0;
  if (window_) window_->GetDrawableSize(&dw, &dh);
  if (displayWidth_ <= 0 || displayHeight_ <= 0 || dw <= 0 || dh <= 0) return TGfxRect{0, 0, dw, dh};
  if (dw == displayWidth_ && dh == displayHeight_) return TGfxRect{0, 0, dw, dh};
  double scale = std::min(double(dw) / displayWidth_, double(dh) / displayHeight_);
  int w = int(std::lround(displayWidth_ * scale)), h = int(std::lround(displayHeight_ * scale));
  int x = (dw - w) / 2, y = (dh - h) / 2;
  return TGfxRect{x, y, x + w, y + h};
}

// --- display object ---------------------------------------------------------

TGfxDesktop TGlDevice::GetDesktop() {
  TGfxDesktop d;
  SDL_DisplayMode m;
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
    d.width = m.w;
    d.height = m.h;
    int bpp = SDL_BITSPERPIXEL(m.format);
    d.bitsPerPixel = bpp >= 24 ? 32 : (bpp > 0 ? bpp : 32);
    d.refreshRate = m.refresh_rate;
  } else if (window_) {
    window_->GetDrawableSize(&d.width, &d.height);
  }
  d.colors = -1;
  return d;
}

std::vector<TGfxAdapterInfo> TGlDevice::EnumerateAdapters() {
  // The default driver without an identity, then the one GL display with one.
  return {TGfxAdapterInfo{false, {0, 0, 0, 0}, "Primary display driver"},
          TGfxAdapterInfo{true, {0x474C0001u, 0, 0, 0}, "OpenGL display"}};
}

TGfxResult TGlDevice::Open(int) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!window_ || !window_->MakeCurrent()) return kGfxErrFail;
  if (!gl_->Load(window_)) return kGfxErrFail;
  GLint maxTex = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  maxTextureSize_ = maxTex;
  if (readFbo_ == 0) {
    gl_->GenFramebuffers(1, &readFbo_);
    gl_->GenFramebuffers(1, &drawFbo_);
  }
  open_ = true;
  MarkAllDirty();
  return kGfxOk;
}

void TGlDevice::DeleteGl(Surface* s) {
  if (s->fbo) gl_->DeleteFramebuffers(1, &s->fbo);
  if (s->texture) glDeleteTextures(1, &s->texture);
  if (s->renderbuffer) gl_->DeleteRenderbuffers(1, &s->renderbuffer);
  s->fbo = s->texture = s->renderbuffer = 0;
}

void TGlDevice::Close() {
  if (!OnOwnerThread()) return;
  ReleaseDevice();
  if (open_) {
    for (auto& [id, s] : surfaces_) DeleteGl(s.get());
    if (readFbo_) gl_->DeleteFramebuffers(1, &readFbo_);
    if (drawFbo_) gl_->DeleteFramebuffers(1, &drawFbo_);
    readFbo_ = drawFbo_ = 0;
    if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
    whiteTexture_ = 0;
  }
  surfaces_.clear();
  front_ = back_ = kGfxNoSurface;
  open_ = false;
  boundFbo_ = ~0u;
}

TGfxResult TGlDevice::SetCooperativeLevel(bool, bool) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  return open_ ? kGfxOk : kGfxErrNoDevice;
}

TGfxResult TGlDevice::TestCooperativeLevel() { return open_ ? kGfxOk : kGfxErrNoDevice; }

uint64_t TGlDevice::GetTotalVideoMemory() {
  // GL does not tell; the display is drawn at a modest size, so report plenty.
  return 512ull << 20;
}

std::vector<TGfxMode> TGlDevice::EnumerateModes() {
  // Full screen scales the display into the desktop, so the usual sizes are all
  // available at both depths.
  TGfxDesktop d = GetDesktop();
  std::vector<TGfxMode> out;
  const int sizes[][2] = {{640, 480}, {800, 600}, {1024, 768}};
  for (auto& s : sizes) {
    out.push_back({s[0], s[1], 16, d.refreshRate});
    out.push_back({s[0], s[1], 32, d.refreshRate});
  }
  if (d.width > 0 && d.height > 0) out.push_back({d.width, d.height, 32, d.refreshRate});
  return out;
}

TGfxResult TGlDevice::SetDisplayMode(int width, int height, int bpp) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!open_) return kGfxErrNoDevice;
  if (width <= 0 || height <= 0 || width > maxTextureSize_ || height > maxTextureSize_) {
    return kGfxErrUnsupportedMode;
  }
  if (!window_->IsFullScreen() && !window_->SetFullScreen(true)) return kGfxErrUnsupportedMode;
  fullScreen_ = true;
  displayWidth_ = width;
  displayHeight_ = height;
  displayBpp_ = bpp <= 16 ? 16 : 32;
  return kGfxOk;
}

void TGlDevice::RestoreDisplayMode() {
  if (!OnOwnerThread()) return;
  if (fullScreen_ && window_ && window_->IsFullScreen()) window_->SetFullScreen(false);
  fullScreen_ = false;
}

void TGlDevice::PrepareWindow(bool fullScreen, int width, int height, bool embedded) {
  if (!OnOwnerThread() || !window_) return;
  if (fullScreen) return;  // SetDisplayMode does the rest
  if (window_->IsFullScreen()) window_->SetFullScreen(false);
  if (!embedded) window_->SetClientSize(width, height);
  fullScreen_ = false;
  displayWidth_ = width;
  displayHeight_ = height;
  displayBpp_ = GetDesktop().bitsPerPixel <= 16 ? 16 : 32;
}

TGfxSurfaceId TGlDevice::AddTexture(int w, int h, const TGfxPixelFormat& f, uint32_t caps, bool mip) {
  auto s = std::make_unique<Surface>();
  s->desc.width = w;
  s->desc.height = h;
  s->desc.caps = caps;
  s->desc.hasFormat = true;
  s->desc.format = f;
  s->desc.pitch = w * std::max(1, GfxBytesPerPixel(f));
  s->mip = mip;
  if (mip) {
    int levels = 1;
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
  std::vector<uint32_t> zero(size_t(w) * size_t(h), alpha ? 0u : 0xFF000000u);
  glTexImage2D(GL_TEXTURE_2D, 0, alpha ? GL_RGBA8 : GL_RGB8, w, h, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV,
               zero.data());
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, mip ? 1000 : 0);
  if (mip) gl_->GenerateMipmap(GL_TEXTURE_2D);
  dirty_ |= kDirtyTexture;
  TGfxSurfaceId id = GfxNewSurfaceId();
  surfaces_[id] = std::move(s);
  return id;
}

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

TGfxResult TGlDevice::GetAttachedBackBuffer(TGfxSurfaceId front, TGfxSurfaceId* back) {
  if (front != front_ || back_ == kGfxNoSurface) return kGfxErrInvalidArg;
  *back = back_;
  return kGfxOk;
}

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
    if (!desc.hasFormat) s->desc.format = GfxFormatZ(24);
    gl_->GenRenderbuffers(1, &s->renderbuffer);
    gl_->BindRenderbuffer(GL_RENDERBUFFER, s->renderbuffer);
    gl_->RenderbufferStorage(GL_RENDERBUFFER,
                             s->desc.format.bitCount <= 16 ? GL_DEPTH_COMPONENT16 : GL_DEPTH_COMPONENT24,
                             desc.width, desc.height);
    *out = GfxNewSurfaceId();
    surfaces_[*out] = std::move(s);
    return kGfxOk;
  }
  TGfxPixelFormat f = desc.hasFormat ? desc.format : DisplayFormat();
  if (f.bitCount != 16 && f.bitCount != 32 && f.bitCount != 24) return kGfxErrUnsupportedMode;
  *out = AddTexture(desc.width, desc.height, f, desc.caps, (desc.caps & kGfxCapsMipmap) != 0);
  return kGfxOk;
}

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

void TGlDevice::ReleaseSurface(TGfxSurfaceId id) {
  if (!OnOwnerThread() || id == kGfxNoSurface) return;
  Surface* s = Find(id);
  if (!s) return;
  if (id == texture_ || id == renderTarget_) Flush();
  if (id == texture_) {
    texture_ = kGfxNoSurface;
    dirty_ |= kDirtyTexture;
  }
  if (id == front_) front_ = kGfxNoSurface;
  if (id == back_) back_ = kGfxNoSurface;
  if (s->fbo && boundFbo_ == s->fbo) boundFbo_ = ~0u;
  DeleteGl(s);
  surfaces_.erase(id);
}

TGfxResult TGlDevice::GetSurfaceDesc(TGfxSurfaceId id, TGfxSurfaceDesc* desc) {
  Surface* s = Find(id);
  if (!s || !desc) return kGfxErrInvalidArg;
  *desc = s->desc;
  return kGfxOk;
}

TGfxResult TGlDevice::IsLost(TGfxSurfaceId id) {
  Surface* s = Find(id);
  if (!s) return kGfxErrInvalidArg;
  return s->lost ? kGfxErrSurfaceLost : kGfxOk;
}

TGfxResult TGlDevice::RestoreSurface(TGfxSurfaceId id) {
  Surface* s = Find(id);
  if (!s) return kGfxErrInvalidArg;
  s->lost = false;
  return kGfxOk;
}

TGfxResult TGlDevice::RestoreAllSurfaces() {
  if (!open_) return kGfxErrNoDevice;
  for (auto& [id, s] : surfaces_) s->lost = false;
  return kGfxOk;
}

TGfxResult TGlDevice::AttachZBuffer(TGfxSurfaceId target, TGfxSurfaceId zbuffer) {
  Surface* t = Find(target);
  Surface* z = Find(zbuffer);
  if (!t || !z || !z->renderbuffer) return kGfxErrInvalidArg;
  t->zbuffer = zbuffer;
  if (t->fbo) {
    gl_->BindFramebuffer(GL_FRAMEBUFFER, t->fbo);
    gl_->FramebufferRenderbuffer(GL_FRAMEBUFFER, GL_DEPTH_ATTACHMENT, GL_RENDERBUFFER, z->renderbuffer);
    boundFbo_ = t->fbo;
  }
  return kGfxOk;
}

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

void TGlDevice::ReadArgb(Surface* s, const TGfxRect& r, uint32_t* argb, int pitchPixels) {
  Flush();
  // Through the read framebuffer, so only the rectangle leaves the card.
  gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
  gl_->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->texture, 0);
  glPixelStorei(GL_PACK_ALIGNMENT, 4);
  glPixelStorei(GL_PACK_ROW_LENGTH, pitchPixels);
  glReadPixels(r.left, r.top, r.Width(), r.Height(), GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, argb);
  glPixelStorei(GL_PACK_ROW_LENGTH, 0);
  gl_->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
  gl_->BindFramebuffer(GL_FRAMEBUFFER, 0);
  boundFbo_ = ~0u;
  dirty_ |= kDirtyFbo;
}

void TGlDevice::RefreshMipmaps(Surface* s) {
  if (!s->mip) return;
  glBindTexture(GL_TEXTURE_2D, s->texture);
  gl_->GenerateMipmap(GL_TEXTURE_2D);
  dirty_ |= kDirtyTexture;
}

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

TGfxResult TGlDevice::Lock(TGfxSurfaceId id, const TGfxRect* rect, TGfxLockedRect* out) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* s = Find(id);
  if (!s || !out || !s->texture) return kGfxErrInvalidArg;
  if (s->lost) return kGfxErrSurfaceLost;
  if (s->locked) return kGfxErrWasStillDrawing;
  TGfxRect r{0, 0, s->desc.width, s->desc.height};
  if (rect) {
    if (rect->left < 0 || rect->top < 0 || rect->right > r.right || rect->bottom > r.bottom ||
        rect->IsEmpty()) {
      return kGfxErrInvalidRect;
    }
    r = *rect;
  }
  const int bpp = GfxBytesPerPixel(s->desc.format);
  // The buffer holds the rectangle's rows at the surface's pitch, so the
  // caller steps through it as through the whole surface. Buffers are kept
  // for later locks: the cursor locks the screen every frame.
  if (!spareLockBuffers_.empty()) {
    s->lockBuffer.swap(spareLockBuffers_.back());
    spareLockBuffers_.pop_back();
  }
  s->lockBuffer.resize(size_t(s->desc.pitch) * size_t(r.Height()));
  const bool argb32 = s->desc.format == GfxFormatA8R8G8B8();
  if (argb32) {
    ReadArgb(s, r, reinterpret_cast<uint32_t*>(s->lockBuffer.data() + size_t(r.left) * bpp),
             s->desc.pitch / 4);
  } else {
    scratch_.resize(size_t(r.Width()) * size_t(r.Height()));
    ReadArgb(s, r, scratch_.data(), r.Width());
    for (int y = 0; y < r.Height(); ++y) {
      for (int x = 0; x < r.Width(); ++x) {
        GfxWritePixel(&s->lockBuffer[size_t(y) * s->desc.pitch + size_t(r.left + x) * bpp], bpp,
                      GfxPackArgb(s->desc.format, scratch_[size_t(y) * r.Width() + x]));
      }
    }
  }
  s->locked = true;
  s->lockRect = r;
  out->bits = s->lockBuffer.data() + size_t(r.left) * bpp;
  out->pitch = s->desc.pitch;
  out->format = s->desc.format;
  out->width = r.Width();
  out->height = r.Height();
  return kGfxOk;
}

TGfxResult TGlDevice::Unlock(TGfxSurfaceId id) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* s = Find(id);
  if (!s || !s->locked) return kGfxErrInvalidArg;
  s->locked = false;
  const TGfxRect& r = s->lockRect;
  int bpp = GfxBytesPerPixel(s->desc.format);
  scratch_.resize(size_t(r.Width()) * size_t(r.Height()));
  for (int y = 0; y < r.Height(); ++y) {
    const uint8_t* row = &s->lockBuffer[size_t(y) * s->desc.pitch + size_t(r.left) * bpp];
    for (int x = 0; x < r.Width(); ++x) {
      scratch_[size_t(y) * r.Width() + x] =
          GfxUnpackToArgb(s->desc.format, GfxReadPixel(row + size_t(x) * bpp, bpp));
    }
  }
  UploadArgb(s, r, scratch_.data(), r.Width());
  if (spareLockBuffers_.size() < kSpareLockBuffers) spareLockBuffers_.push_back(std::move(s->lockBuffer));
  s->lockBuffer = std::vector<uint8_t>();  // an unlocked surface holds no buffer
  if (id == front_) ShowFront();
  return kGfxOk;
}

TGfxResult TGlDevice::CopySurface(Surface* d, const TGfxRect& dr, Surface* s, const TGfxRect& sr) {
  if (dr.IsEmpty() || sr.IsEmpty()) return kGfxErrInvalidRect;
  if (sr.left < 0 || sr.top < 0 || sr.right > s->desc.width || sr.bottom > s->desc.height || dr.left < 0 ||
      dr.top < 0 || dr.right > d->desc.width || dr.bottom > d->desc.height) {
    return kGfxErrInvalidRect;
  }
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
    gl_->BindFramebuffer(GL_READ_FRAMEBUFFER, readFbo_);
    gl_->FramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s->texture, 0);
    glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, sr.left, sr.top, sr.Width(), sr.Height());
    srcTex = temp;
  }
  TGfxRect src = d == s ? TGfxRect{0, 0, sr.Width(), sr.Height()} : sr;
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
  dirty_ |= kDirtyFbo | kDirtyViewport | kDirtyTexture;
  if (temp) glDeleteTextures(1, &temp);
  RefreshMipmaps(d);
  return kGfxOk;
}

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

TGfxResult TGlDevice::BltFast(TGfxSurfaceId dst, int x, int y, TGfxSurfaceId src, const TGfxRect* srcRect) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* s = Find(src);
  if (!s) return kGfxErrInvalidArg;
  TGfxRect sr = srcRect ? *srcRect : TGfxRect{0, 0, s->desc.width, s->desc.height};
  TGfxRect dr{x, y, x + sr.Width(), y + sr.Height()};
  return Blt(dst, &dr, src, &sr);
}

void TGlDevice::FillSurface(Surface* s, const TGfxRect& r, uint32_t argb) {
  Flush();
  gl_->BindFramebuffer(GL_FRAMEBUFFER, FramebufferFor(s));
  boundFbo_ = s->fbo;
  glEnable(GL_SCISSOR_TEST);
  glScissor(r.left, r.top, r.Width(), r.Height());
  glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
  glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
               (argb >> 24) / 255.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  dirty_ |= kDirtyFbo | kDirtyViewport;
  RefreshMipmaps(s);
}

TGfxResult TGlDevice::ColorFill(TGfxSurfaceId dst, const TGfxRect* rect, uint32_t packed) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* d = Find(dst);
  if (!d || !d->texture) return kGfxErrInvalidArg;
  if (d->lost) return kGfxErrSurfaceLost;
  TGfxRect r = rect ? *rect : TGfxRect{0, 0, d->desc.width, d->desc.height};
  if (r.left < 0 || r.top < 0 || r.right > d->desc.width || r.bottom > d->desc.height)
    return kGfxErrInvalidRect;
  if (r.IsEmpty()) return kGfxOk;
  FillSurface(d, r, GfxUnpackToArgb(d->desc.format, packed));
  if (dst == front_) ShowFront();
  return kGfxOk;
}

TGfxResult TGlDevice::LoadTexture(TGfxSurfaceId id, const uint8_t* pixels, int pitchPixels, int width,
                                  int height, bool) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* s = Find(id);
  if (!s || !pixels || !s->texture || width <= 0 || height <= 0) return kGfxErrInvalidArg;
  const int w = s->desc.width, h = s->desc.height;
  scratch_.resize(size_t(w) * size_t(h));
  for (int y = 0; y < h; ++y) {
    int sy = int(int64_t(y) * height / h);
    for (int x = 0; x < w; ++x) {
      int sx = int(int64_t(x) * width / w);
      uint32_t v;
      std::memcpy(&v, pixels + (size_t(sy) * pitchPixels + sx) * 4, 4);
      scratch_[size_t(y) * w + x] = GfxQuantizeArgb(s->desc.format, v);
    }
  }
  UploadArgb(s, TGfxRect{0, 0, w, h}, scratch_.data(), w);
  return kGfxOk;
}

void TGlDevice::ShowFront() {
  Surface* f = Find(front_);
  if (!f || !window_) return;
  Flush();
  int dw = 0, dh = 0;
  window_->GetDrawableSize(&dw, &dh);
  TGfxRect pr = GetPresentRect();
  GlSetCurrentPresentRect(TGlPresentInfo{pr, displayWidth_, displayHeight_});
  gl_->BindFramebuffer(GL_FRAMEBUFFER, 0);
  boundFbo_ = 0;
  glDisable(GL_SCISSOR_TEST);
  glViewport(0, 0, dw, dh);
  bool letterbox = pr.left > 0 || pr.top > 0 || pr.Width() != dw || pr.Height() != dh;
  if (letterbox) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  // The drawable's row 0 is at the bottom: top-left origin rectangles flip here.
  glViewport(pr.left, dh - pr.bottom, pr.Width(), pr.Height());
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
  GLint filter = letterbox ? GL_LINEAR : GL_NEAREST;
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
  f->minFilter = f->magFilter = filter;
  f->wrapS = f->wrapT = GL_CLAMP_TO_EDGE;
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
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
  if (waitForVBlank_) window_->SetSwapInterval(1);
  window_->SwapBuffers();
  if (waitForVBlank_) {
    window_->SetSwapInterval(0);
    waitForVBlank_ = false;
  }
  MarkAllDirty();
}

TGfxResult TGlDevice::ShowBackBuffer(TGfxSurfaceId front, TGfxSurfaceId back, bool) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* f = Find(front);
  Surface* b = Find(back);
  if (!f || !b) return kGfxErrPointer;
  if (f->lost || b->lost) return kGfxErrSurfaceLost;
  int w = std::min(f->desc.width, b->desc.width), h = std::min(f->desc.height, b->desc.height);
  TGfxRect r{0, 0, w, h};
  TGfxResult res = CopySurface(f, r, b, r);
  if (GfxFailed(res)) return res;
  front_ = front;
  ShowFront();
  EndFrameStats();
  return kGfxOk;
}

TGfxResult TGlDevice::GetFlipStatus(TGfxSurfaceId) {
  return OnOwnerThread() ? kGfxOk : kGfxErrWasStillDrawing;
}

TGfxResult TGlDevice::GetBltStatus(TGfxSurfaceId) {
  return OnOwnerThread() ? kGfxOk : kGfxErrWasStillDrawing;
}

// --- 3D device ----------------------------------------------------------------

std::vector<TGfxDeviceDesc> TGlDevice::EnumerateDevices() {
  TGfxDeviceDesc d;
  d.name = "OpenGL fixed-function device";
  d.guid[0] = 0x474C0002u;
  d.renderDepths = kGfxDepth16 | kGfxDepth24 | kGfxDepth32;
  d.gouraudRgb = true;
  d.specularGouraudRgb = true;
  // Whatever rasterises behind the GL context (a GPU or Mesa's llvmpipe) serves
  // as the hardware device: it is the only device there is.
  d.hardwareRasterization = true;
  d.hardwareTransformAndLight = true;
  d.separateTextureMemories = false;
  d.squareTexturesOnly = false;
  d.maxTextureAspectRatio = 0;
  d.maxTextureWidth = d.maxTextureHeight = maxTextureSize_;
  d.descBytes = CapsBytes(236, {uint32_t(maxTextureSize_), uint32_t(maxTextureSize_), d.renderDepths, 1, 1});
  d.adapterCapsBytes = CapsBytes(380, {uint32_t(GetTotalVideoMemory() >> 20), uint32_t(displayBpp_)});
  return {d};
}

std::vector<TGfxPixelFormat> TGlDevice::EnumerateZBufferFormats(int) {
  return {GfxFormatZ(16), GfxFormatZ(24)};
}

std::vector<TGfxPixelFormat> TGlDevice::EnumerateTextureFormats() {
  return {GfxFormatA8R8G8B8(), GfxFormatX8R8G8B8(), GfxFormatA4R4G4B4(), GfxFormatA1R5G5B5(),
          GfxFormatR5G6B5()};
}

TGfxResult TGlDevice::GetIdentifier(TGfxIdentifier* out) {
  if (!out || !OnOwnerThread() || !open_) return kGfxErrInvalidArg;
  auto str = [](GLenum e) {
    const GLubyte* s = glGetString(e);
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  out->driver = str(GL_VERSION);
  out->description = str(GL_RENDERER);
  out->versionHigh = uint32_t(window_->GlMajorVersion());
  out->versionLow = uint32_t(window_->GlMinorVersion());
  out->vendorId = out->deviceId = out->subSysId = out->revision = 0;
  return kGfxOk;
}

TGfxResult TGlDevice::CreateDevice(int, TGfxSurfaceId renderTarget) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* rt = Find(renderTarget);
  if (!open_ || !rt || !rt->texture) return kGfxErrInvalidArg;
  gl_->BindFramebuffer(GL_FRAMEBUFFER, FramebufferFor(rt));
  boundFbo_ = rt->fbo;
  if (gl_->CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return kGfxErrSurfaceNotInVidMem;
  if (!whiteTexture_) {
    glGenTextures(1, &whiteTexture_);
    glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    uint32_t white = 0xFFFFFFFFu;
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 1, 1, 0, GL_BGRA, GL_UNSIGNED_INT_8_8_8_8_REV, &white);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  }
  ResetStates();
  hasDevice_ = true;
  renderTarget_ = renderTarget;
  viewport_ = TGfxViewport{0, 0, rt->desc.width, rt->desc.height, 0.0f, 1.0f};
  batch_.clear();
  batchMode_ = -1;
  MarkAllDirty();
  return kGfxOk;
}

void TGlDevice::ReleaseDevice() {
  if (!hasDevice_) return;
  Flush();
  hasDevice_ = false;
  inScene_ = false;
  renderTarget_ = kGfxNoSurface;
  texture_ = kGfxNoSurface;
}

void TGlDevice::RenderTargetSize(int* w, int* h) const {
  auto it = surfaces_.find(renderTarget_);
  *w = it == surfaces_.end() ? 0 : it->second->desc.width;
  *h = it == surfaces_.end() ? 0 : it->second->desc.height;
}

TGfxResult TGlDevice::BeginScene() {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!hasDevice_) return kGfxErrNoDevice;
  Surface* rt = Find(renderTarget_);
  if (!rt || rt->lost) return kGfxErrSurfaceLost;
  inScene_ = true;
  return kGfxOk;
}

TGfxResult TGlDevice::EndScene() {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!hasDevice_) return kGfxErrNoDevice;
  Flush();
  inScene_ = false;
  return kGfxOk;
}

// State setters: the base class keeps the values and counts changes; here each
// real change marks the GL state it feeds.
TGfxResult TGlDevice::SetRenderState(TGfxRS state, uint32_t value) {
  uint32_t before = GetRenderState(state);
  TGfxResult r = TGfxStateDevice::SetRenderState(state, value);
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
      default: dirty_ |= kDirtyLighting; break;
    }
  }
  return r;
}

TGfxResult TGlDevice::SetTextureStageState(int stage, TGfxTSS state, uint32_t value) {
  uint32_t before = GetTextureStageState(stage, state);
  TGfxResult r = TGfxStateDevice::SetTextureStageState(stage, state, value);
  if (GfxSucceeded(r) && before != value) {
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
  uint32_t before = stats_.stateChanges;
  TGfxResult r = TGfxStateDevice::SetTransform(which, m);
  if (stats_.stateChanges != before) dirty_ |= kDirtyTransform;
  return r;
}

TGfxResult TGlDevice::SetViewport(const TGfxViewport& vp) {
  uint32_t before = stats_.stateChanges;
  TGfxResult r = TGfxStateDevice::SetViewport(vp);
  if (stats_.stateChanges != before) dirty_ |= kDirtyViewport | kDirtyTransform;
  return r;
}

TGfxResult TGlDevice::SetMaterial(const TGfxMaterial& m) {
  uint32_t before = stats_.stateChanges;
  TGfxResult r = TGfxStateDevice::SetMaterial(m);
  if (stats_.stateChanges != before) dirty_ |= kDirtyLighting;
  return r;
}

TGfxResult TGlDevice::Clear(uint32_t flags, uint32_t argb, float z, uint32_t) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  if (!hasDevice_) return kGfxErrNoDevice;
  Surface* rt = Find(renderTarget_);
  if (!rt) return kGfxErrNoDevice;
  if (viewport_.width <= 0 || viewport_.height <= 0) return kGfxOk;
  Flush();
  gl_->BindFramebuffer(GL_FRAMEBUFFER, FramebufferFor(rt));
  boundFbo_ = rt->fbo;
  glEnable(GL_SCISSOR_TEST);
  glScissor(viewport_.x, viewport_.y, viewport_.width, viewport_.height);
  GLbitfield mask = 0;
  if (flags & kGfxClearTarget) {
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    glClearColor(((argb >> 16) & 0xFF) / 255.0f, ((argb >> 8) & 0xFF) / 255.0f, (argb & 0xFF) / 255.0f,
                 (argb >> 24) / 255.0f);
    mask |= GL_COLOR_BUFFER_BIT;
  }
  if ((flags & kGfxClearZBuffer) && rt->zbuffer) {
    glDepthMask(GL_TRUE);
    glClearDepth(z);
    mask |= GL_DEPTH_BUFFER_BIT;
  }
  if (mask) glClear(mask);
  dirty_ |= kDirtyRaster | kDirtyViewport;
  return kGfxOk;
}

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
  for (uint32_t i = 0; i < indexCount; ++i) {
    if (indices[i] >= vertexCount) return kGfxErrInvalidArg;
  }
  ++stats_.primitiveCalls;
  stats_.vertices += indexCount;
  Append(type, fvf, static_cast<const uint8_t*>(vertices), vertexCount, indices, indexCount);
  return kGfxOk;
}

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
    std::memcpy(f, p, sizeof f);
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
      std::memcpy(&diffuse, p + 16, 4);
      std::memcpy(&specular, p + 20, 4);
      v.uv[0] = f[6];
      v.uv[1] = f[7];
    } else {
      float rhw = f[3];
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

  std::vector<uint32_t>& order = order_;
  order.clear();
  switch (type) {
    case kGfxPointList:
      for (uint32_t k = 0; k < count; ++k) order.push_back(k);
      break;
    case kGfxLineList:
      for (uint32_t k = 0; k + 1 < count; k += 2) {
        order.push_back(k);
        order.push_back(k + 1);
      }
      break;
    case kGfxLineStrip:
      for (uint32_t k = 0; k + 1 < count; ++k) {
        order.push_back(k);
        order.push_back(k + 1);
      }
      break;
    case kGfxTriangleList:
      for (uint32_t k = 0; k + 2 < count; k += 3) {
        order.insert(order.end(), {k, k + 1, k + 2});
      }
      break;
    case kGfxTriangleStrip:
      for (uint32_t k = 0; k + 2 < count; ++k) {
        // Every second triangle of a strip is listed in reverse to keep its winding.
        if (k % 2 == 0)
          order.insert(order.end(), {k, k + 1, k + 2});
        else
          order.insert(order.end(), {k + 1, k, k + 2});
      }
      break;
    case kGfxTriangleFan:
      for (uint32_t k = 1; k + 1 < count; ++k) order.insert(order.end(), {0u, k, k + 1});
      break;
  }
  if (order.empty()) return;
  if (!batch_.empty() &&
      (batchMode_ != mode || batchFvf_ != fvf || batch_.size() + order.size() > kMaxBatchVertices)) {
    Flush();
  }
  batchMode_ = mode;
  batchFvf_ = fvf;
  for (uint32_t k : order) emit(k);
}

void TGlDevice::ApplySampler(Surface* s) {
  GLint mag = GetTextureStageState(0, TGfxTSS::MagFilter) == kGfxFilterLinear ? GL_LINEAR : GL_NEAREST;
  bool minLinear = GetTextureStageState(0, TGfxTSS::MinFilter) == kGfxFilterLinear;
  uint32_t mipFilter = GetTextureStageState(0, TGfxTSS::MipFilter);
  GLint min = minLinear ? GL_LINEAR : GL_NEAREST;
  // A texture without levels must not ask for them, or GL would see it incomplete.
  if (s->mip && mipFilter == kGfxMipPoint)
    min = minLinear ? GL_LINEAR_MIPMAP_NEAREST : GL_NEAREST_MIPMAP_NEAREST;
  if (s->mip && mipFilter == kGfxMipLinear)
    min = minLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_LINEAR;
  GLint ws = GLint(WrapMode(GetTextureStageState(0, TGfxTSS::AddressU)));
  GLint wt = GLint(WrapMode(GetTextureStageState(0, TGfxTSS::AddressV)));
  if (s->minFilter != min) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, s->minFilter = min);
  if (s->magFilter != mag) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, s->magFilter = mag);
  if (s->wrapS != ws) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, s->wrapS = ws);
  if (s->wrapT != wt) glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, s->wrapT = wt);
}

void TGlDevice::ApplyTexEnv() {
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE);
  uint32_t tf = GetRenderState(TGfxRS::TextureFactor);
  const float factor[4] = {((tf >> 16) & 0xFF) / 255.0f, ((tf >> 8) & 0xFF) / 255.0f, (tf & 0xFF) / 255.0f,
                           (tf >> 24) / 255.0f};
  glTexEnvfv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, factor);
  struct Channel {
    GLenum combine, src0, src1, op0, op1, scale;
  };
  auto setup = [](uint32_t op, uint32_t a1, uint32_t a2, bool alpha) {
    auto operand = [alpha](uint32_t a) { return alpha ? AlphaOperand(a) : ColorOperand(a); };
    Channel c{GL_MODULATE, ArgSource(a1), ArgSource(a2), operand(a1), operand(a2), 1};
    switch (op) {
      case kGfxTopDisable:
        c.combine = GL_REPLACE;
        c.src0 = GL_PRIMARY_COLOR;
        c.op0 = alpha ? GL_SRC_ALPHA : GL_SRC_COLOR;
        break;
      case kGfxTopSelectArg1: c.combine = GL_REPLACE; break;
      case kGfxTopSelectArg2:
        c.combine = GL_REPLACE;
        c.src0 = c.src1;
        c.op0 = c.op1;
        break;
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

void TGlDevice::ApplyState(uint32_t fvf) {
  Surface* rt = Find(renderTarget_);
  GLuint fbo = FramebufferFor(rt);
  if (boundFbo_ != fbo || (dirty_ & kDirtyFbo)) {
    gl_->BindFramebuffer(GL_FRAMEBUFFER, fbo);
    boundFbo_ = fbo;
  }
  const bool tl = fvf == kGfxFvfTLVertex;
  const bool fvfChanged = fvf != appliedFvf_;
  const TGfxViewport& vp = viewport_;
  if (dirty_ & kDirtyViewport) {
    glViewport(vp.x, vp.y, vp.width, vp.height);
    // The device never draws outside its viewport.
    glEnable(GL_SCISSOR_TEST);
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
    glAlphaFunc(CompareFunc(func), std::clamp(ref / 255.0f, 0.0f, 1.0f));
  }
  if (dirty_ & kDirtyRaster) {
    if (GetRenderState(TGfxRS::ZEnable))
      glEnable(GL_DEPTH_TEST);
    else
      glDisable(GL_DEPTH_TEST);
    glDepthFunc(CompareFunc(GetRenderState(TGfxRS::ZFunc)));
    glDepthMask(GetRenderState(TGfxRS::ZWriteEnable) ? GL_TRUE : GL_FALSE);
    // Rows of the render target run top-down in both conventions, so a triangle
    // the engine calls clockwise is counter-clockwise to GL.
    glFrontFace(GL_CCW);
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
      glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, std::clamp(material_.power, 0.0f, 128.0f));
      if (GetRenderState(TGfxRS::ColorVertex) &&
          GetRenderState(TGfxRS::DiffuseMaterialSource) == kGfxMcsColor1) {
        glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
        glEnable(GL_COLOR_MATERIAL);
      } else {
        glDisable(GL_COLOR_MATERIAL);
      }
      if (GetRenderState(TGfxRS::NormalizeNormals))
        glEnable(GL_NORMALIZE);
      else
        glDisable(GL_NORMALIZE);
      glLightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, specular ? GL_SEPARATE_SPECULAR_COLOR : GL_SINGLE_COLOR);
      glDisable(GL_COLOR_SUM);
    } else {
      glDisable(GL_LIGHTING);
      glDisable(GL_COLOR_MATERIAL);
      if (specular && fvf != kGfxFvfVertex)
        glEnable(GL_COLOR_SUM);
      else
        glDisable(GL_COLOR_SUM);
    }
  }
  if ((dirty_ & kDirtyTransform) || (fvfChanged && (tl || appliedFvf_ == kGfxFvfTLVertex))) {
    const float w = float(std::max(1, vp.width)), h = float(std::max(1, vp.height));
    glMatrixMode(GL_PROJECTION);
    if (tl) {
      // Screen positions of the whole target, into the viewport's clip space.
      const float m[16] = {
          2 / w, 0, 0, 0, 0, 2 / h, 0, 0, 0, 0, 2, 0, (1 - 2 * vp.x) / w - 1, (1 - 2 * vp.y) / h - 1, -1, 1};
      glLoadMatrixf(m);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
    } else {
      // Clip space with y down, depth 0..1 and pixel centres on integers, into
      // GL's: flip y, widen depth to -1..1 and move half a pixel.
      const float fix[16] = {1, 0, 0, 0, 0, -1, 0, 0, 0, 0, 2, 0, 1 / w, 1 / h, -1, 1};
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
    if (t && t->texture) {
      glBindTexture(GL_TEXTURE_2D, t->texture);
      ApplySampler(t);
    } else {
      // No texture reads as opaque white, so the vertex colour comes through.
      glBindTexture(GL_TEXTURE_2D, whiteTexture_);
    }
  }
  if (dirty_ & kDirtyTexEnv) ApplyTexEnv();
  dirty_ = 0;
  appliedFvf_ = fvf;
}

void TGlDevice::Flush() {
  if (batch_.empty()) return;
  if (!hasDevice_ || !OnOwnerThread() || viewport_.width <= 0 || viewport_.height <= 0 ||
      !Find(renderTarget_)) {
    batch_.clear();
    return;
  }
  ApplyState(batchFvf_);
  const BatchVertex* b = batch_.data();
  const GLsizei stride = sizeof(BatchVertex);
  glEnableClientState(GL_VERTEX_ARRAY);
  glVertexPointer(4, GL_FLOAT, stride, b->pos);
  glEnableClientState(GL_COLOR_ARRAY);
  glColorPointer(4, GL_UNSIGNED_BYTE, stride, b->color);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glTexCoordPointer(2, GL_FLOAT, stride, b->uv);
  if (batchFvf_ == kGfxFvfVertex) {
    glEnableClientState(GL_NORMAL_ARRAY);
    glNormalPointer(GL_FLOAT, stride, b->normal);
  } else {
    glDisableClientState(GL_NORMAL_ARRAY);
  }
  if (batchFvf_ != kGfxFvfVertex && GetRenderState(TGfxRS::SpecularEnable)) {
    glEnableClientState(GL_SECONDARY_COLOR_ARRAY);
    gl_->SecondaryColorPointer(3, GL_UNSIGNED_BYTE, stride, b->specular);
  } else {
    glDisableClientState(GL_SECONDARY_COLOR_ARRAY);
  }
  glDrawArrays(GLenum(batchMode_), 0, GLsizei(batch_.size()));
  ++stats_.drawCalls;
  batch_.clear();
}

void TGlDevice::SimulateDeviceLoss() {
  if (!OnOwnerThread()) return;
  Flush();
  for (auto& [id, s] : surfaces_) {
    if (s->texture) FillSurface(s.get(), TGfxRect{0, 0, s->desc.width, s->desc.height}, 0xFFCD00CDu);
    s->lost = true;
  }
}
