/*
 * Builds the display through a TGfxDevice, picks a rendering device for it, and shows finished
 * frames. TDXContext::Create releases the old display, has CDisplay open a window or full screen
 * with front and back surfaces, then chooses a device, attaches a z-buffer and creates the device
 * on the back surface. Some failures leave a mark in the context, such as lowVideoMemoryForWindow_
 * or backInVideoMemory_, which changes how the next Create runs. Create and Present both hold the
 * cursor's mutex, so a frame is not shown while the display is being rebuilt. CDisplay only
 * borrows the device that TDXContext owns.
 */
#include "engine/render/dx_context.h"

#include <algorithm>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/render/display_handler.h"
#include "engine/render/render_host.h"
#include "engine/render/software_cursor.h"
#include "engine/render/texture.h"
#include "engine/sys/gl/gl_device.h"
#include "engine/sys/sdl/window.h"

namespace {

// The static sits inside a function so that it is constructed on first use, even when another
// file's static initializer installs a factory first.
TGfxDeviceFactory& Factory() {
  static TGfxDeviceFactory factory;
  return factory;
}

// Halves go up, also below zero: 2.5 gives 3 and -2.5 gives -2.
int RoundToPixel(double v) { return static_cast<int>(std::floor(v + 0.5)); }

}  // namespace

// Takes effect for devices made afterwards. TDXContext makes its device in its constructor, so a
// factory has to be installed before the context exists. An empty factory brings back the default
// choice.
void SetGfxDeviceFactory(TGfxDeviceFactory factory) { Factory() = std::move(factory); }

// Tries an installed factory first, then the host's main window, then a window of its own. If that
// window cannot be opened, the caller still gets a device object, built on a null window, so the
// failure is not visible as a null pointer here.
std::unique_ptr<TGfxDevice> MakeGfxDevice() {
  if (Factory()) return Factory()();
  if (sys::Window* w = GetRenderHost().GetMainWindow()) return std::make_unique<TGlDevice>(w);
  // No platform window yet: a window of the device's own.
  sys::WindowOptions o;
  o.visible = !sys::IsHeadless();
  std::string error;
  auto window = sys::Window::Open(o, &error);
  if (!window) {
    LogPrintf("Display: could not open a window: %s", error);
    return std::make_unique<TGlDevice>(static_cast<sys::Window*>(nullptr));
  }
  return std::make_unique<TGlDevice>(std::move(window));
}

// Writes two digits for each byte, high half first, so the bytes 0x1F 0xA0 become "1FA0". A null
// pointer or a count of zero or less gives an empty string.
TString BytesToHex(const uint8_t* bytes, int count) {
  static const char kDigits[] = "0123456789ABCDEF";
  TString out;
  if (!bytes || count <= 0) return out;
  std::string s;
  s.reserve(size_t(count) * 2);
  for (int i = 0; i < count; ++i) {
    s.push_back(kDigits[bytes[i] >> 4]);
    s.push_back(kDigits[bytes[i] & 0x0F]);
  }
  return TString(std::string_view(s));
}

// The result is a string literal: it is never null, stays valid for the whole run and must not be
// freed.
const char* GfxResultName(TGfxResult code) {
  static const struct {
    TGfxResult code;
    const char* name;
  } kNames[] = {
      {kGfxOk, "no error"},
      {kGfxErrFail, "device failure"},
      {kGfxErrPointer, "missing object"},
      {kGfxErrInvalidArg, "invalid argument"},
      {kGfxErrOutOfMemory, "out of memory"},
      {kGfxErrNoExclusiveMode, "no exclusive mode"},
      {kGfxErrInvalidRect, "invalid rectangle"},
      {kGfxErrOutOfVideoMemory, "out of video memory"},
      {kGfxErrSurfaceLost, "surface lost"},
      {kGfxErrWasStillDrawing, "still drawing"},
      {kGfxErrNoPaletteAttached, "no palette attached"},
      {kGfxErrExclusiveModeAlreadySet, "exclusive mode already set"},
      {kGfxErrWrongMode, "wrong mode"},
      {kGfxErrUnsupportedMode, "unsupported mode"},
      {kGfxErrSurfaceNotInVidMem, "surface not in video memory"},
      {kGfxErrSceneEndFailed, "scene end failed"},
      {kGfxErrNoDevice, "no device"},
  };
  for (const auto& entry : kNames) {
    if (entry.code == code) return entry.name;
  }
  return "unknown device error";
}

void ReportDxError(TGfxResult code, const char* file, int line) {
  // The host hears of the shortage before anything is logged, so reporting this code has an effect
  // beyond the log line.
  if (code == kGfxErrOutOfVideoMemory) GetRenderHost().OutOfVideoMemory();
  // The unit is the source file's own name, without its folders.
  std::string_view unit(file ? file : "");
  // "engine/render/dx_context.cpp" becomes "dx_context.cpp"; a name without a slash stays whole,
  // and a null name is logged as empty.
  if (const std::size_t slash = unit.find_last_of('/'); slash != std::string_view::npos)
    unit.remove_prefix(slash + 1);
  LogPrintf("DX Error: %s (0x%x), File %s, Line %d", GfxResultName(code), static_cast<uint32_t>(code),
            std::string(unit), line);
}

// --- CDisplaySurface -----------------------------------------------------------

TGfxResult CDisplaySurface::Make(TGfxDevice* device, const TGfxSurfaceDesc& description) {
  if (!device) return kGfxErrPointer;
  TGfxResult r = device->CreateSurface(description, &surface);
  if (GfxFailed(r)) {
    surface = kGfxNoSurface;
    return r;
  }
  // The description is read back from the device, so desc holds what was created rather than what
  // was requested.
  device->GetSurfaceDesc(surface, &desc);
  return r;
}

// The handle is cleared even without a device, so a second call releases nothing.
void CDisplaySurface::Free(TGfxDevice* device) {
  if (device && surface != kGfxNoSurface) device->ReleaseSurface(surface);
  surface = kGfxNoSurface;
}

// --- CDisplay ------------------------------------------------------------------

CDisplay::~CDisplay() = default;

// Surfaces are released before Close, while the device that made them is still open. The handles
// are cleared even when there is no device, and the result is kGfxOk in every case.
TGfxResult CDisplay::ReleaseAll() {
  if (device) {
    device->ReleaseSurface(third);
    device->ReleaseSurface(back);
    device->ReleaseSurface(front);
    if (device->IsOpen()) device->SetCooperativeLevel(false, false);
    device->Close();
  }
  front = back = third = kGfxNoSurface;
  return kGfxOk;
}

void CDisplay::ReadWindowRect() {
  // The primary surface is the window's drawing area, so its rectangle starts
  // at the origin in either mode.
  windowRect = TRect(0, 0, width, height);
}

// The upper 16 bits of flags count the attempts and the lower 16 hold the options: 0x00020004
// means attempt 2 with option 4. Attempt 0 opens the default adapter (-1); later ones search the
// adapter list from that index. Each failure calls the method again with a higher count until the
// list runs out, and the ReleaseAll at the top drops whatever the failed attempt had made.
TGfxResult CDisplay::CreateFullScreen(int w, int h, int bpp, int flags) {
  ReleaseAll();
  TRenderHost& host = GetRenderHost();
  const int count = (flags >> 16) & 0xFFFF;
  // The default arguments are evaluated where next is called, so the log names the step that
  // failed and not this lambda.
  auto next = [&](TGfxResult r, const char* file = __builtin_FILE(), int line = __builtin_LINE()) {
    ReportDxError(r, file, line);
    return CreateFullScreen(w, h, bpp, ((count + 1) << 16) | (flags & 0xFFFF));
  };
  if (count == 0) {
    TGfxResult r = device->Open(-1);
    if (GfxFailed(r)) {
      ReportDxError(r);
      return CreateFullScreen(w, h, bpp, (1 << 16) | (flags & 0xFFFF));
    }
  } else {
    std::vector<TGfxAdapterInfo> adapters = device->EnumerateAdapters();
    int chosen = -1;
    for (int i = count; i < static_cast<int>(adapters.size()); ++i) {
      if (adapters[size_t(i)].hasGuid) {
        chosen = i;
        break;
      }
    }
    if (chosen < 0) {
      LogPrintf("Failed to create a DirectDraw device after trying all GUIDs");
      // The message box appears only if this CDisplay has never opened a display, windowed or full
      // screen. Later failures are just logged.
      if (!createdOnce) {
        host.ShowMessage(
            "Sorry, but this product isn't compatible with your display. Try using a different display "
            "(for instance, the main display in your laptop), if you have the option.",
            "Error", TRenderMessageKind::kError);
      }
      return kGfxErrFail;
    }
    TGfxResult r = device->Open(chosen);
    if (GfxFailed(r)) {
      ReportDxError(r);
      // Continues after the adapter that was opened, not after the count: if attempt 1 skipped to
      // adapter 3, the next search starts at 4.
      return CreateFullScreen(w, h, bpp, ((chosen + 1) << 16) | (flags & 0xFFFF));
    }
  }
  TGfxResult r = device->SetCooperativeLevel(true, IsEnabled("fpuprecision"));
  if (GfxFailed(r)) return next(r);
  // Below 0x1000000 (16,777,216) of video memory the depth drops to 16. The lambda captures bpp by
  // reference, so retries on other adapters keep the lowered depth too.
  if (device->GetTotalVideoMemory() < 0x1000000ull && bpp > 16) bpp = 16;
  int chosenBpp = 0;
  int firstFound = 0;
  bool have16 = false;
  for (const TGfxMode& m : device->EnumerateModes()) {
    if (m.width != w || m.height != h || m.bitsPerPixel <= 14) continue;
    if (firstFound == 0) firstFound = m.bitsPerPixel;
    if (m.bitsPerPixel == bpp) chosenBpp = bpp;
    if (m.bitsPerPixel == 16) have16 = true;
  }
  // Prefers the requested depth, then 16, then the first match found. With 32 requested, modes of
  // 24 and 16 give 16, and a lone 24 gives 24. With no match the requested depth is tried anyway
  // and SetDisplayMode decides.
  int modeBpp = chosenBpp ? chosenBpp : have16 ? 16 : firstFound ? firstFound : bpp;
  r = device->SetDisplayMode(w, h, modeBpp);
  if (GfxFailed(r)) {
    LogPrintf("Failed to create screen at %d bpp.", bpp);
    return next(r);
  }
  LogPrintf("Created screen at %d bpp.", modeBpp);
  width = w;
  height = h;
  r = device->CreatePrimary(true, (flags & 4) != 0, &front);
  // The option bit 4 is a wish: if the front surface cannot be made with it, the same adapter is
  // tried without it before moving to the next.
  if (GfxFailed(r) && (flags & 4)) {
    LogPrintf("FAILED to create front buffer with DDSCAPS2_ENABLEALPHACHANNEL");
    r = device->CreatePrimary(true, false, &front);
  }
  if (GfxFailed(r)) return next(r);
  // In full screen the back buffer comes attached to the front surface; CreateWindowed has to
  // create its own.
  r = device->GetAttachedBackBuffer(front, &back);
  if (GfxFailed(r)) return next(r);
  windowed = false;
  ReadWindowRect();
  device->ColorFill(back, nullptr, 0);
  device->ColorFill(front, nullptr, 0);
  createdOnce = true;
  return kGfxOk;
}

// Uses only the default adapter and does not retry. After a failure, what was already opened stays
// until the next ReleaseAll, which both creation methods run first.
TGfxResult CDisplay::CreateWindowed(int w, int h, bool backInVideoMemory, int flags) {
  ReleaseAll();
  TGfxResult r = device->Open(-1);
  if (GfxFailed(r)) return r;
  r = device->SetCooperativeLevel(false, IsEnabled("fpuprecision"));
  if (GfxFailed(r)) return kGfxErrFail;
  device->PrepareWindow(false, w, h, (flags & 2) != 0);
  width = w;
  height = h;
  r = device->CreatePrimary(false, false, &front);
  if (GfxFailed(r)) {
    ReportDxError(r);
    return r;
  }
  TGfxSurfaceDesc d;
  d.width = w;
  d.height = h;
  d.caps = kGfxCapsOffscreenPlain | kGfxCaps3DDevice | (backInVideoMemory ? kGfxCapsVideoMemory : 0) |
           ((flags & 4) ? kGfxCapsHintAntialias : 0);
  r = device->CreateSurface(d, &back);
  if (GfxFailed(r)) {
    ReportDxError(r);
    return r;
  }
  windowed = true;
  ReadWindowRect();
  device->ColorFill(back, nullptr, 0);
  createdOnce = true;
  return kGfxOk;
}

// A null format leaves the format unspecified, and null caps mean a plain offscreen surface. If
// creation fails, the old surface in out is dropped as well; the two argument checks return before
// touching it.
TGfxResult CDisplay::MakeSurface(std::unique_ptr<CDisplaySurface>* out, int w, int h,
                                 const TGfxPixelFormat* format, const uint32_t* caps) {
  if (!device || !device->IsOpen()) return kGfxErrPointer;
  if (!out) return kGfxErrInvalidArg;
  auto s = std::make_unique<CDisplaySurface>();
  TGfxSurfaceDesc d;
  d.width = w;
  d.height = h;
  d.caps = caps ? *caps : kGfxCapsOffscreenPlain;
  if (format) {
    d.hasFormat = true;
    d.format = *format;
  }
  TGfxResult r = s->Make(device, d);
  if (GfxFailed(r)) {
    out->reset();
    return r;
  }
  *out = std::move(s);
  return r;
}

TGfxResult CDisplay::ShowBackBuffer() {
  if (!device || front == kGfxNoSurface || back == kGfxNoSurface) return kGfxErrPointer;
  // A device still busy with the previous frame is asked again; a bounded
  // number of times, so that a device that never finishes cannot hang the frame.
  for (int attempt = 0;; ++attempt) {
    TGfxResult r = device->ShowBackBuffer(front, back, windowed);
    // Attempts 0 to 99 loop again and attempt 100 returns the busy code, so the device is asked at
    // most 101 times, with no pause between.
    if (r == kGfxErrWasStillDrawing && attempt < 100) continue;
    // The surfaces are restored but the loss is still returned, so the caller learns that this
    // frame was not shown.
    if (r == kGfxErrSurfaceLost) {
      device->RestoreSurface(front);
      device->RestoreSurface(back);
    }
    return r;
  }
}

// --- TDXContext ----------------------------------------------------------------

TDXContext::TDXContext(TDxDisplayHandler* handler) : handler_(handler), gfx_(MakeGfxDevice()) {
  display_.device = gfx_.get();
  cursor_ = std::make_unique<TSoftwareCursor>(*this);
  ReadDesktopMode();
}

TDXContext::~TDXContext() {
  // The cursor holds a reference to this context, so it goes first. ReleaseDevice then finds
  // cursor_ null and skips its cursor steps.
  cursor_.reset();
  ReleaseDevice();
}

// The mutex lives inside the cursor, so this may be called only while cursor_ exists.
std::recursive_timed_mutex& TDXContext::CursorMutex() { return cursor_->Mutex(); }

void TDXContext::ReadDesktopMode() {
  if (!gfx_) return;
  TGfxDesktop d = gfx_->GetDesktop();
  SetDesktopMode(d.colors, d.width, d.height);
}

// Create reads the desktop again before using these values, so a mode set by hand lasts only until
// then if there is a device.
void TDXContext::SetDesktopMode(int colors, int width, int height) {
  desktopColors_ = colors;
  desktopWidth_ = width;
  desktopHeight_ = height;
}

// An exact fit passes. With an edge of 2 and a frame of 4, a width of 1024 needs a desktop at
// least 1030 wide.
bool TDXContext::WindowDoesNotFit(int width, int height) {
  int cxEdge, cxFrame, cyEdge, cyFrame, cyCaption;
  GetRenderHost().GetFrameMetrics(&cxEdge, &cxFrame, &cyEdge, &cyFrame, &cyCaption);
  return desktopWidth_ < width + cxEdge + cxFrame || desktopHeight_ < height + cyEdge + cyFrame + cyCaption;
}

// The cursor's save buffers go before the device, and the display mode is restored before
// ReleaseAll closes it. The gfx_ object itself survives, so Create can open it again.
void TDXContext::ReleaseDevice() {
  if (!gfx_) return;
  if (cursor_) {
    cursor_->ReleaseSaveBuffers();
    cursor_->ForgetPosition();
  }
  gfx_->ReleaseDevice();
  gfx_->RestoreDisplayMode();
  display_.ReleaseAll();
}

void TDXContext::ClearZ(uint32_t clearFlags) {
  if (HasDevice()) gfx_->Clear(clearFlags, 0, 1.0f, 0);
}

TPoint TDXContext::GetWindowOrigin() {
  display_.ReadWindowRect();
  return TPoint(display_.windowRect.left, display_.windowRect.top);
}

bool TDXContext::Create(bool fullScreen, int width, int height, int bpp, int flags) {
  TRenderHost& host = GetRenderHost();
  // Inside an external parent full screen is ruled out, so an earlier memory shortage is
  // forgotten; otherwise the check further down would refuse the window at once.
  if (host.HasExternalParent()) {
    lowVideoMemoryForWindow_ = false;
    fullScreen = false;
  }
  std::lock_guard<std::recursive_timed_mutex> lock(CursorMutex());
  ReleaseDevice();
  ReadDesktopMode();
  const bool scaled = host.IsViewScaledToHost();
  if (!fullScreen && !scaled && WindowDoesNotFit(width, height)) return false;
  // A window goes ahead only when the colour count is -1. A count of 256 still allows full screen,
  // which sets its own mode; 16 or fewer allows neither and sets needs256Colors_.
  if (desktopColors_ != -1) {
    if (desktopColors_ <= 16) {
      needs256Colors_ = true;
      return false;
    }
    if (!fullScreen) return false;
  }
  if (!fullScreen && lowVideoMemoryForWindow_) return false;
  if (!gfx_) return false;

  if (!fullScreen) {
    int w = width, h = height;
    if (scaled) {
      // At a scale of 1.25, a width of 802 gives 1002.5 and becomes 1003. The z-buffer is later
      // sized from these scaled values.
      w = RoundToPixel(width * double(host.GetViewScale()));
      h = RoundToPixel(height * double(host.GetViewScale()));
    }
    TGfxResult r = display_.CreateWindowed(w, h, backInVideoMemory_, flags);
    if (r == kGfxErrOutOfVideoMemory) {
      // Remembered across calls, so later windowed attempts return false before touching the
      // device.
      lowVideoMemoryForWindow_ = true;
      host.OutOfVideoMemory();
    }
    if (GfxFailed(r)) {
      ReportDxError(r);
      return false;
    }
  } else {
    // The upper half is cleared because CreateFullScreen keeps its attempt count there and must
    // start at 0.
    TGfxResult r = display_.CreateFullScreen(width, height, bpp, flags & 0xFFFF);
    if (GfxFailed(r)) {
      ReportDxError(r);
      return false;
    }
  }

  TGfxSurfaceDesc fd;
  // Taken from the real front surface, since full screen may have settled on another depth than
  // bpp.
  gfx_->GetSurfaceDesc(display_.front, &fd);
  displayFormat_ = fd.format;
  displayMode_ =
      TGfxMode{display_.width, display_.height, fd.format.bitCount, gfx_->GetDesktop().refreshRate};

  // The device: one that renders at the display's depth with Gouraud shading
  // in hardware; the first with hardware transform and lighting wins.
  uint32_t depthBit = kGfxDepth32;
  switch (displayMode_.bitsPerPixel) {
    case 8: depthBit = kGfxDepth8; break;
    case 16: depthBit = kGfxDepth16; break;
    case 24: depthBit = kGfxDepth24; break;
    default: break;
  }
  deviceIndex_ = -1;
  hardwareDevice_ = false;
  std::vector<TGfxDeviceDesc> devices = gfx_->EnumerateDevices();
  for (size_t i = 0; i < devices.size(); ++i) {
    const TGfxDeviceDesc& d = devices[i];
    if (!(d.renderDepths & depthBit) || !d.gouraudRgb) continue;
    // Software devices count only when the view is scaled to the host. Each match overwrites the
    // one before, so without a device that has hardware transform and lighting the last match
    // stays, not the first.
    if (!d.hardwareRasterization && !scaled) continue;
    deviceIndex_ = static_cast<int>(i);
    deviceDesc_ = d;
    hardwareDevice_ = d.hardwareRasterization;
    if (d.hardwareRasterization && d.hardwareTransformAndLight) break;
  }
  if (deviceIndex_ < 0 || (!hardwareDevice_ && !scaled)) {
    LogPrintf("TDXContext::Create failed! Could not find a hardware renderer.");
    return false;
  }

  bool haveZ = false;
  for (const TGfxPixelFormat& f : gfx_->EnumerateZBufferFormats(deviceIndex_)) {
    // The flags must be equal, not merely include the z-buffer bit, so formats with additional
    // flags are passed over. The first one of 16 bits or more is taken, even if a deeper one
    // follows.
    if (f.flags == kGfxPfZBuffer && f.bitCount >= 16) {
      zFormat_ = f;
      haveZ = true;
      break;
    }
  }
  std::unique_ptr<CDisplaySurface> z;
  uint32_t zCaps = kGfxCapsZBuffer | (hardwareDevice_ ? kGfxCapsVideoMemory : kGfxCapsSystemMemory);
  TGfxResult r =
      display_.MakeSurface(&z, display_.width, display_.height, haveZ ? &zFormat_ : nullptr, &zCaps);
  if (GfxFailed(r)) {
    if (r == kGfxErrOutOfVideoMemory && !fullScreen) {
      lowVideoMemoryForWindow_ = true;
      host.OutOfVideoMemory();
      return false;
    }
    ReportDxError(r);
    return false;
  }
  TGfxSurfaceDesc bd;
  gfx_->GetSurfaceDesc(display_.back, &bd);
  // The bits of a back buffer pixel that carry colour: 0xFFFF for a 5-6-5 layout, 0x00FFFFFF for
  // 8-8-8 in 32 bits.
  backColorMasks_ = bd.format.rMask | bd.format.gMask | bd.format.bMask;
  r = gfx_->AttachZBuffer(display_.back, z->surface);
  // A failed attachment is logged but does not stop the set-up.
  if (GfxFailed(r)) ReportDxError(r);
  z.reset();  // the back surface keeps the z-buffer

  r = gfx_->CreateDevice(deviceIndex_, display_.back);
  if (GfxFailed(r)) {
    if (r == kGfxErrSurfaceNotInVidMem) {
      // Not retried here: the next windowed Create passes this on to CreateWindowed, which then
      // asks for the back surface in video memory.
      backInVideoMemory_ = true;
    } else if (r == kGfxErrNoPaletteAttached) {
      desktopColors_ = 32;
    } else {
      ReportDxError(r);
    }
    return false;
  }

  cursor_->ResetCursorState();
  // A limit of exactly 1024 passes. The rendering device already exists at this point, so it is
  // released before failing.
  if (deviceDesc_.maxTextureWidth <= 1023 || deviceDesc_.maxTextureHeight <= 1023) {
    LogPrintf("TDXContext::Create - context does not support 1024x1024 textures! Failing!");
    ReleaseDevice();
    return false;
  }

  TGfxIdentifier id;
  gfx_->GetIdentifier(&id);
  TString ident = TString::Format(
      "Device identifier:  \n  Driver: '%s'\n  Description: '%s'\n  Version: %x:%x\n  Vendor ID: %x (%d)\n"
      "  Device ID: %x (%d)\n  SubSys:  : %x (%d)\n  Revision:  %x (%d)\n  GUID:      %x:%x:%x:%x\n",
      id.driver, id.description, id.versionHigh, id.versionLow, id.vendorId, id.vendorId, id.deviceId,
      id.deviceId, id.subSysId, id.subSysId, id.revision, id.revision, id.guid[0], id.guid[1], id.guid[2],
      id.guid[3]);
  LogPrintf("%s", ident);
  // Appended, not replaced, so another successful set-up adds its block after the earlier text.
  deviceInfo_ += ident;

  // No driver workaround is keyed on the identifier: the ones this engine
  // knew named Direct3D drivers, and matched against an OpenGL renderer
  // string they only hit unrelated devices ("Intel" is in every Mesa Intel
  // renderer name). The setting "brokenindexedverts" still forces the
  // expanded indexed draws by hand.

  deviceInfo_ += TString::Format(
      "DDCAPS: %s\n",
      BytesToHex(deviceDesc_.adapterCapsBytes.data(), static_cast<int>(deviceDesc_.adapterCapsBytes.size())));
  deviceInfo_ += TString::Format("D3DDESC: %s\n", BytesToHex(deviceDesc_.descBytes.data(),
                                                             static_cast<int>(deviceDesc_.descBytes.size())));
  return true;
}

TGfxResult TDXContext::Present() {
  // Held until the frame is out, so that no other thread using this mutex can change the cursor
  // between BeforePresent and AfterPresent.
  std::lock_guard<std::recursive_timed_mutex> lock(CursorMutex());
  display_.ReadWindowRect();
  // When the cursor declines, nothing is shown, yet the caller gets kGfxOk.
  if (!cursor_->BeforePresent()) return kGfxOk;
  if (display_.windowed && verticalSync_) gfx_->WaitForVerticalBlank();
  TGfxResult r = display_.ShowBackBuffer();
  // Runs even if showing failed, so each BeforePresent that returned true is matched; the result
  // is kept and returned afterwards.
  cursor_->AfterPresent();
  return r;
}
