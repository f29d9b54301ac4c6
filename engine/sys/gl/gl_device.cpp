// The GL device: opening, the display modes, what the device can do, and the
// 3D device on a render target. Surfaces are in gl_device_surfaces.cpp, drawing
// in gl_device_draw.cpp.
#include "engine/sys/gl/gl_device.h"

// One SDL call for the desktop mode, until the window layer offers one.
#include <SDL2/SDL.h>

#include <algorithm>

#include "engine/sys/gl/gfx_pixels.h"
#include "engine/sys/gl/gl_device_internal.h"

namespace {

// Fixed-layout dump of a few capabilities, for the device description in the log.
std::vector<uint8_t> CapsBytes(size_t size, std::initializer_list<uint32_t> words) {
  // Starts zeroed, so bytes beyond the given words read as 0: five words in 236 bytes fill the
  // first 20.
  std::vector<uint8_t> out(size, 0);
  size_t i = 0;
  for (uint32_t w : words) {
    // Stops before a word that would not fit whole, so the buffer is never overrun.
    if (i + 4 > size) break;
    // Lowest byte first whatever the host's byte order: 0x11223344 is stored as 44 33 22 11.
    for (int b = 0; b < 4; ++b) out[i + b] = uint8_t(w >> (8 * b));
    i += 4;
  }
  return out;
}

}  // namespace

// The constructing thread becomes the owner, and Open and the GL work are refused on any other.
// Build the device on the thread that holds the window's context.
TGlDevice::TGlDevice(sys::Window* window) : window_(window), gl_(std::make_unique<Fns>()) {
  owner_ = std::this_thread::get_id();
}

// Members are initialised in declaration order, and window_ is declared before ownedWindow_, so
// get() runs before the pointer is moved out. Swapping the declarations would leave window_ null.
TGlDevice::TGlDevice(std::unique_ptr<sys::Window> window)
    : window_(window.get()), ownedWindow_(std::move(window)), gl_(std::make_unique<Fns>()) {
  owner_ = std::this_thread::get_id();
}

// Close needs the owner's GL context, so destruction on another thread skips it. An owned window
// is still alive here, because members are destroyed after this body.
TGlDevice::~TGlDevice() {
  if (OnOwnerThread() && window_) Close();
}
unsigned TGlDevice::GetGlTexture(TGfxSurfaceId id) {
  Surface* s = Find(id);
  return s ? s->texture : 0;
}

TGfxPixelFormat TGlDevice::DisplayFormat() const {
  return displayBpp_ <= 16 ? GfxFormatR5G6B5() : GfxFormatX8R8G8B8();
}
// --- display object ---------------------------------------------------------

TGfxDesktop TGlDevice::GetDesktop() {
  TGfxDesktop d;
  SDL_DisplayMode m;
  // Without a started SDL video subsystem or a usable mode, the window's drawable size stands in
  // for the desktop; without a window too, the size keeps its defaults.
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetDesktopDisplayMode(0, &m) == 0 && m.w > 0 && m.h > 0) {
    d.width = m.w;
    d.height = m.h;
    int bpp = SDL_BITSPERPIXEL(m.format);
    // SDL counts used bits, so a 32-bit format without alpha may report 24. Thus 24 becomes 32, 16
    // stays 16, and an unknown 0 becomes 32.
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
  // The context must be current before the function table is loaded and the limits below are
  // queried.
  if (!window_ || !window_->MakeCurrent()) return kGfxErrFail;
  if (!gl_->Load(window_)) return kGfxErrFail;
  GLint maxTex = 0;
  glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTex);
  maxTextureSize_ = maxTex;
  GLint maxViewport[2] = {0, 0};
  glGetIntegerv(GL_MAX_VIEWPORT_DIMS, maxViewport);
  // ExactViewportSide asks for square viewports, so the smaller of the two limits is the one that
  // counts.
  maxViewportSide_ = std::min(maxViewport[0], maxViewport[1]);
  // Opening again keeps the existing framebuffers instead of creating a second pair.
  if (readFbo_ == 0) {
    gl_->GenFramebuffers(1, &readFbo_);
    gl_->GenFramebuffers(1, &drawFbo_);
  }
  open_ = true;
  MarkAllDirty();
  return kGfxOk;
}

// Clearing the names makes a second call harmless, since each delete is skipped for 0.
void TGlDevice::DeleteGl(Surface* s) {
  if (s->fbo) gl_->DeleteFramebuffers(1, &s->fbo);
  if (s->texture) glDeleteTextures(1, &s->texture);
  if (s->renderbuffer) gl_->DeleteRenderbuffers(1, &s->renderbuffer);
  s->fbo = s->texture = s->renderbuffer = 0;
}

// The order matters: ReleaseDevice flushes the batch, which still needs the render target and its
// framebuffer; then the GL objects go, and the records that hold their names go last.
void TGlDevice::Close() {
  if (!OnOwnerThread()) return;
  ReleaseDevice();
  if (open_) {
    for (auto& [id, s] : surfaces_) DeleteGl(static_cast<Surface*>(s.get()));
    if (readFbo_) gl_->DeleteFramebuffers(1, &readFbo_);
    if (drawFbo_) gl_->DeleteFramebuffers(1, &drawFbo_);
    readFbo_ = drawFbo_ = 0;
    if (whiteTexture_) glDeleteTextures(1, &whiteTexture_);
    whiteTexture_ = 0;
  }
  ForgetAllSurfaces();
  open_ = false;
  // Matches no framebuffer name, so the next ApplyState binds again instead of trusting a binding
  // from before the close.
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

// Doesn't switch the monitor's mode: it makes the window full screen and records the size of the
// display picture. That picture is a texture, hence the limit of maxTextureSize_. Depths are
// rounded to 16 or 32, so 8 gives 16 and 24 gives 32.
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
  // An embedded window keeps its own size, yet the requested size is still recorded below as the
  // display's.
  if (!embedded) window_->SetClientSize(width, height);
  fullScreen_ = false;
  displayWidth_ = width;
  displayHeight_ = height;
  displayBpp_ = GetDesktop().bitsPerPixel <= 16 ? 16 : 32;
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
  // This limit is 0 until Open has queried GL, so enumerate after opening.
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
    // glGetString may return null, and building a std::string from null is undefined, so that case
    // becomes an empty string.
    return s ? std::string(reinterpret_cast<const char*>(s)) : std::string();
  };
  out->driver = str(GL_VERSION);
  out->description = str(GL_RENDERER);
  out->versionHigh = uint32_t(window_->GlMajorVersion());
  out->versionLow = uint32_t(window_->GlMinorVersion());
  out->vendorId = out->deviceId = out->subSysId = out->revision = 0;
  return kGfxOk;
}

// A failure up to the completeness check leaves hasDevice_, renderTarget_ and the states as they
// were, though the new framebuffer may already be bound.
TGfxResult TGlDevice::CreateDevice(int, TGfxSurfaceId renderTarget) {
  if (!OnOwnerThread()) return kGfxErrWasStillDrawing;
  Surface* rt = Find(renderTarget);
  if (!open_ || !rt || !rt->texture) return kGfxErrInvalidArg;
  gl_->BindFramebuffer(GL_FRAMEBUFFER, FramebufferFor(rt));
  boundFbo_ = rt->fbo;
  if (gl_->CheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE)
    return kGfxErrSurfaceNotInVidMem;
  // Made once and kept across devices until Close. It has a single level, so the filters must not
  // ask for mipmaps; GL's default minifying filter does, and the texture would be incomplete.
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
  // Comes after ResetStates, which would overwrite it with the default viewport.
  viewport_ = TGfxViewport{0, 0, rt->desc.width, rt->desc.height, 0.0f, 1.0f};
  batch_.clear();
  batchMode_ = -1;
  // The GL context may still hold another device's settings, and the white texture may have
  // replaced the binding, so the first draw has to send each state group again.
  MarkAllDirty();
  return kGfxOk;
}

void TGlDevice::ReleaseDevice() {
  if (!hasDevice_) return;
  // Must run while hasDevice_ and renderTarget_ are still set; otherwise Flush would discard the
  // queued vertices instead of drawing them.
  Flush();
  hasDevice_ = false;
  inScene_ = false;
  renderTarget_ = kGfxNoSurface;
  texture_ = kGfxNoSurface;
}
