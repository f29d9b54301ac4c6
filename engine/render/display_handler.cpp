// Display set-up, restore, frames, render targets and the device test.
#include "engine/render/display_handler.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/files/xml.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/render/software_cursor.h"
#include "engine/render/texture.h"
#include "engine/render/texture_data.h"
#include "engine/sys/gl/gfx_pixels.h"

namespace {

// Clears a "running" flag when the guarded operation returns, on every path.
struct ClearOnExit {
  // The guard holds a reference, so it has to be declared after the flag is set and the flag has
  // to outlive it. Here the flags live in the handler's data block, which outlasts the calls that
  // use the guard.
  bool& flag;
  ~ClearOnExit() { flag = false; }
};

}  // namespace

namespace {

// Non-owning pointer to the handler constructed last. The constructor sets it, and the destructor
// clears it only if it still points to the object being destroyed, so destroying an older handler
// does not unhook a newer one.
TDxDisplayHandler* gHandler = nullptr;

// SetDisplay shows kM1 to kM4 just before it exits, in cases where forcing full screen is not an
// option. kM7 to kM9 are the windowed counterparts, shown before it switches to full screen
// instead.
const char* const kM1 =
    "You cannot run this application at your current screen resolution or bit depth (out of memory). Change "
    "your "
    "display settings and run again. Closing other applications might also help.";
const char* const kM2 =
    "You cannot run this application when your video mode is 8 bits or less. Change your display settings "
    "and run "
    "again.";
const char* const kM3 =
    "You cannot run this application at your current screen resolution. Change your display settings and run "
    "again.";
const char* const kM4 =
    "You cannot run this application at your current screen resolution or bit depth (out of memory). Change "
    "your "
    "display settings and run again.";
const char* const kM5 =
    "Your video card doesn't have enough memory in the current mode. Changing to another mode. This setting "
    "will be "
    "saved so you won't see this box again. This will take less than a minute. Press OK to continue.";
const char* const kM6 =
    "DirectX requires that you have your screen set to 256 color mode or higher for any DirectX application "
    "to run. "
    "Please go to your control panel and select 256 color mode or install new video drivers to run this "
    "game. "
    "Exiting.";
const char* const kM7 = "Cannot run in 256 color mode or lower in a window. Switching to full screen.";
const char* const kM8 =
    "Cannot run in a window when your desktop is set to 800x600 or lower resolution. Switching to full "
    "screen.";
const char* const kM9 = "Cannot run in a window: Insufficient video memory. Switching to full screen.";
const char* const kM10 =
    "Failed to initialize window. Please try running the game again. If that doesn't help, try changing the "
    "screen "
    "resolution and color depth. If that fails, then your video card does not support this game.";
const char* const kM11 =
    "Failed to initialize full screen mode. Your video card is not supported. Trying to run in a window.";
const char* const kM12 = "Failed to initialize windowed mode. Trying full screen.";

const char* const kDisplaySettingsFile = "common:display.xml";

void Message(const char* text, TRenderMessageKind kind, const char* title = "Error") {
  GetRenderHost().ShowMessage(text, title, kind);
}

TGfxRect ToGfx(const TRect& r) { return TGfxRect{r.left, r.top, r.right, r.bottom}; }

}  // namespace

std::unique_ptr<TDxDisplayHandler> TDxDisplayHandler::Create() {
  return std::make_unique<TDxDisplayHandler>();
}

TDxDisplayHandler* TDxDisplayHandler::GetInstance() { return gHandler; }

// The global pointer is set before the context is built, so code run by the context's constructor
// can already reach this handler through GetInstance. The low-memory setting is read last because
// it is stored in data_.
TDxDisplayHandler::TDxDisplayHandler() : data_(std::make_unique<TDxDisplayHandlerData>()) {
  gHandler = this;
  data_->context = std::make_unique<TDXContext>(this);
  if (!GetRenderHost().IsPqMode()) ReadLowMemorySetting();
}

// Tears down from the users to the owner: the target texture, index buffer and viewports go before
// the context, which holds the device. The global pointer is cleared last, so code run during the
// tear-down can still find the handler.
TDxDisplayHandler::~TDxDisplayHandler() {
  data_->renderTargetTexture.reset();
  data_->indexBuffer.clear();
  data_->viewportList.clear();
  data_->context.reset();
  data_.reset();
  if (gHandler == this) gHandler = nullptr;
}

// The null checks cover tear-down as well as a missing device, because the destructor empties the
// context and then data_ while the global pointer is still set. Callers must be ready for null.
TGfxDevice* TDxDisplayHandler::GetDevice() const {
  return data_ && data_->context ? data_->context->GetDevice() : nullptr;
}

bool TDxDisplayHandler::HasDevice() const { return data_ && data_->context && data_->context->HasDevice(); }

// Returns 1 while a texture is being drawn to, because BeginRenderTarget sets viewScaleOverridden.
// A texture's pixels must not be stretched by the scale the host applies to its window.
float TDxDisplayHandler::ViewScale() const {
  TRenderHost& host = GetRenderHost();
  if (data_->viewScaleOverridden || !host.IsViewScaledToHost()) return 1.0f;
  return host.GetViewScale();
}

TGfxFrameStats TDxDisplayHandler::GetFrameStats() const {
  TGfxDevice* d = GetDevice();
  return d ? d->GetFrameStats() : TGfxFrameStats{};
}

TGfxFrameStats TDxDisplayHandler::GetLastFrameStats() const {
  TGfxDevice* d = GetDevice();
  return d ? d->GetLastFrameStats() : TGfxFrameStats{};
}

void TDxDisplayHandler::SimulateDeviceLoss() {
  if (TGfxDevice* d = GetDevice()) d->SimulateDeviceLoss();
}

// --- the low-memory setting ------------------------------------------------------

void TDxDisplayHandler::ReadLowMemorySetting() {
  TString text;
  if (!GetRenderHost().ReadTextFile(kDisplaySettingsFile, &text)) return;
  TXmlNode doc;
  doc.ParseString(text.CStr());
  TXmlNode* settings = doc.FindChild("Settings");
  if (!settings) return;
  data_->lowMemoryVideo = settings->GetAttribute("LowMemoryVideo").ToInt() != 0;
  LogPrintf("Low memory video card setting enabled!");
}

// Only ever writes 1, so once OutOfVideoMemory has run, later starts read the flag back and go
// straight to the 16-bit full-screen mode. A failed write is logged, and the flag still holds for
// the current run.
void TDxDisplayHandler::WriteLowMemorySetting() {
  TXmlNode settings("Settings");
  settings.SetAttribute("LowMemoryVideo", "1");
  if (!GetRenderHost().WriteTextFile(kDisplaySettingsFile, settings.WriteToString())) {
    LogPrintf("Display: could not write %s", kDisplaySettingsFile);
  }
}

void TDxDisplayHandler::ReadDrawSettings() {
  data_->softwareTextureCulling = IsEnabled(kSettingSoftwareTextureCulling);
  data_->brokenIndexedVerts = IsEnabled("brokenindexedverts");
}

// --- set-up ----------------------------------------------------------------------

void TDxDisplayHandler::SetDisplay(int width, int height, bool fullScreen, bool force, bool quiet,
                                   bool embedded) {
  TRenderHost& host = GetRenderHost();
  TDxDisplayHandlerData& d = *data_;
  TDXContext* ctx = d.context.get();
  // The mutex must be recursive, because the fallbacks at the end call SetDisplay again while this
  // lock is still held.
  std::lock_guard<std::recursive_timed_mutex> lock(ctx->CursorMutex());
  // Cleared before the first early return, so a request that is put off leaves the display not
  // ready. The one early return that sets it again is the one for an unchanged mode.
  d.ready = false;
  if (d.setupRunning) {
    host.Sleep(50);
    return;
  }
  d.setupRunning = true;
  const ClearOnExit running{d.setupRunning};

  if (host.IsMinimized()) {
    host.Sleep(100);
    return;
  }
  // Low-memory mode works only in full screen, so a windowed request is overridden here. In Pq
  // mode that override is not available and the program ends with a message.
  if (d.lowMemoryVideo) {
    if (host.IsPqMode()) {
      Message(kM1, TRenderMessageKind::kWarning);
      host.Exit(-1);
      return;
    }
    LogPrintf("SetDisplay Forcing Fullscreen (MEMORY)");
    fullScreen = true;
  }
  if ((!host.IsActive() || host.IsShowStatePending()) && !force) return;
  const bool external = host.HasExternalParent();
  if (external) {
    // Inside another program's window: that window is the display's home.
    embedded = !fullScreen;
  }
  if (d.fatal) {
    host.Exit(-1);
    return;
  }
  // Restore reads this count to tell whether the device has worked for a few frames since it was
  // set up, so it starts again from zero here.
  d.framesBegun = 0;
  // A colour count other than -1 means a palette desktop, on which no window can be opened. An
  // external parent rules out full screen, so that case exits instead of switching.
  if (!fullScreen && ctx->GetDesktopColors() != -1) {
    if (external) {
      Message(kM2, TRenderMessageKind::kWarning);
      host.Exit(-1);
      return;
    }
    LogPrintf("SetDisplay Forcing Fullscreen (PALLETTED)");
    fullScreen = true;
  }
  // Compared after the overrides above, so a windowed request already forced to full screen
  // matches an existing full-screen display and keeps its device. ready has to be set again
  // because it was cleared on entry.
  if (fullScreen == d.fullScreen && width == d.targetRect.Width() && height == d.targetRect.Height() &&
      !force) {
    d.ready = true;
    return;
  }
  if (!fullScreen && !host.IsPqMode()) {
    // The window on the desktop is the view multiplied by the host's scale, so the scaled size is
    // what must fit. With a scale of 1.5, an 800 by 600 view is tested as 1200 by 900.
    const float scale = host.IsViewScaledToHost() ? host.GetViewScale() : 1.0f;
    if (ctx->WindowDoesNotFit(static_cast<int>(width * scale), static_cast<int>(height * scale))) {
      if (external) {
        Message(kM3, TRenderMessageKind::kWarning);
        host.Exit(-1);
        return;
      }
      LogPrintf("SetDisplay Forcing Fullscreen (SMALL)");
      fullScreen = true;
    }
  }
  if (!fullScreen && ctx->LowVideoMemoryForWindow()) {
    if (external) {
      Message(kM4, TRenderMessageKind::kWarning);
      host.Exit(-1);
      return;
    }
    LogPrintf("SetDisplay Forcing Fullscreen (MEMORY)");
    fullScreen = true;
  }

  // From here on the old display is given up. Assets are released while the device still exists,
  // and ReleaseDevice follows further down; SetupDevice brings the assets back through
  // RestoreAssets.
  host.ReleaseAllAssets();
  host.SetDisplayRestoredPending();
  d.fullScreen = fullScreen;
  // The viewport, target, saved viewport and clip area all start as the full new size. The stacked
  // viewports are dropped as well, since they were measured against the old one.
  d.viewport = d.targetRect = d.savedViewport = d.clipRect = TRect(0, 0, width, height);
  d.viewportList.clear();
  // Must be cleared before SetupDevice runs, because CheckDevice fails at once while broken is
  // set, and the assets would then not be restored.
  d.broken = false;
  SetConfig("dxbroken", "0");
  ctx->ReleaseDevice();
  if (d.lowMemoryNoticePending) {
    Message(kM5, TRenderMessageKind::kWarning, "Reconfiguring");
    d.lowMemoryNoticePending = false;
  }

  // Bit 2 asks for an embedded display and bit 4 for antialiasing, on top of bit 1, which is
  // always set. An embedded display with the antialias hint gives 1 + 2 + 4 = 7.
  int flags = 1 | (embedded ? 2 : 0) | (d.hintAntialias ? 4 : 0);
  bool ok = ctx->Create(fullScreen, width, height, d.lowMemoryVideo ? 16 : 32, flags);
  // Runs at most once, because it removes the bit it tests: 7 becomes 3 and creation is tried
  // again without antialiasing. The hint is cleared too, so later set-ups do not repeat the
  // failing attempt.
  while (!ok && (flags & 4)) {
    d.antialias = d.hintAntialias = false;
    flags &= ~4;
    ok = ctx->Create(fullScreen, width, height, d.lowMemoryVideo ? 16 : 32, flags);
  }
  if (ok) {
    SetupDevice(embedded);
    return;
  }

  // fatal makes later SetDisplay calls exit as well, in case the host does not stop at once.
  if (ctx->NeedsPalette()) {
    if (!quiet) Message(kM6, TRenderMessageKind::kOk);
    d.fatal = true;
    host.Exit(-1);
    return;
  }
  if (external) {
    SetBroken();
    return;
  }
  // Full screen has worked before in this run, so the failure is treated as temporary. The display
  // is marked broken for a later restore, with no switch to a window.
  if (d.fullScreenReached && fullScreen) {
    SetBroken();
    host.Sleep(150);
    return;
  }
  const bool active = host.IsActive();
  const bool foreground = host.IsForeground();
  // A failure while the program is in the background says little about the video card, so no
  // fallback is used up on it. Marking the display broken leaves the work to a later attempt.
  if (!d.fallbackTried && !(active && foreground)) {
    LogPrintf("SetDisplay marking DirectX Broken: %s, %s", active ? "ACTIVE" : "INACTIVE",
              foreground ? "FOREGROUND" : "BACKGROUND");
    SetBroken();
    return;
  }
  // The fallbacks below run a new set-up as this one's last act, so this one
  // no longer counts as running.
  if (!fullScreen) {
    // Looks for a concrete reason why a window cannot work. If one is found the message names it;
    // otherwise the general fallback further down handles the failure.
    const char* why = nullptr;
    if (ctx->GetDesktopColors() != -1) {
      why = kM7;
    } else if (ctx->WindowDoesNotFit(width, height)) {
      why = kM8;
    } else if (ctx->LowVideoMemoryForWindow()) {
      why = kM9;
    }
    if (why) {
      if (!quiet) Message(why, TRenderMessageKind::kOk);
      // Set before the nested call, so that if full screen fails too, that call reaches the
      // fallback-failed branch and does not bounce back to a window. SetupDevice clears it once a
      // device exists.
      d.fallbackTried = true;
      d.setupRunning = false;
      SetDisplay(width, height, true, force, false, false);
      return;
    }
  }
  // Both modes have now failed. The program is asked to quit, and fatal stops further set-ups.
  if (d.fallbackTried) {
    LogPrintf("ERROR FALLBACK FAILED");
    Message(kM10, TRenderMessageKind::kError);
    host.PostQuit(0);
    d.fatal = true;
    return;
  }
  d.fallbackTried = true;
  d.setupRunning = false;
  if (fullScreen) {
    SetDisplay(width, height, false, force, false, false);
    if (!quiet) Message(kM11, TRenderMessageKind::kOk);
  } else {
    if (!quiet) Message(kM12, TRenderMessageKind::kOk);
    // Runs without force, yet it is not mistaken for an unchanged mode: d.fullScreen was set to
    // false by the failed windowed attempt, so the comparison with true differs.
    SetDisplay(width, height, true, false, false, false);
  }
}

// Does nothing without a device. A failed state is reported but not returned, so a card that
// rejects one state still gets the ones that follow.
void TDxDisplayHandler::SetRenderStateChecked(TGfxRS state, uint32_t value, const char* file, int line) {
  TGfxDevice* dev = GetDevice();
  if (!dev) return;
  TGfxResult r = dev->SetRenderState(state, value);
  if (GfxFailed(r)) ReportDxError(r, file, line);
}

void TDxDisplayHandler::SetStageStateChecked(TGfxTSS state, uint32_t value, const char* file, int line) {
  TGfxDevice* dev = GetDevice();
  if (!dev) return;
  TGfxResult r = dev->SetTextureStageState(0, state, value);
  if (GfxFailed(r)) ReportDxError(r, file, line);
}

// Brings a newly created device to the state the drawing code expects, then restores the assets.
// The result is always true; whether the display can be used is shown by d.ready, which is set
// only if CheckDevice passes.
bool TDxDisplayHandler::SetupDevice(bool embedded) {
  TRenderHost& host = GetRenderHost();
  TDxDisplayHandlerData& d = *data_;
  TDXContext* ctx = d.context.get();
  TGfxDevice* dev = ctx->GetDevice();
  d.fallbackTried = false;
  ReadDrawSettings();
  if (!embedded) host.ShowMainWindow(d.fullScreen);
  const TGfxDeviceDesc& caps = ctx->GetDeviceDesc();
  d.separateTextureMemory = caps.separateTextureMemories;
  d.noSpecularGouraud = !caps.specularGouraudRgb;
  // A ratio limit of 0 counts as no limit. A card that allows only 8:1 is below 64 and is treated
  // as square-only, which is stricter than the card itself demands.
  d.squareTexturesOnly =
      caps.squareTexturesOnly || (caps.maxTextureAspectRatio != 0 && caps.maxTextureAspectRatio < 64);
  d.renderSurface = dev->GetRenderTarget();
  d.backBuffer = d.renderSurface;

  SetRenderStateChecked(TGfxRS::Ambient, 0xFFFFFFFFu);
  SetRenderStateChecked(TGfxRS::ZEnable, 1);
  SetRenderStateChecked(TGfxRS::ZWriteEnable, 1);
  SetRenderStateChecked(TGfxRS::ColorVertex, 1);
  SetRenderStateChecked(TGfxRS::Lighting, 1);
  SetRenderStateChecked(TGfxRS::NormalizeNormals, 1);
  SetRenderStateChecked(TGfxRS::DiffuseMaterialSource, kGfxMcsMaterial);
  SetRenderStateChecked(TGfxRS::AmbientMaterialSource, kGfxMcsMaterial);
  SetRenderStateChecked(TGfxRS::SpecularMaterialSource, kGfxMcsMaterial);
  SetRenderStateChecked(TGfxRS::EmissiveMaterialSource, kGfxMcsMaterial);
  // Ordinary transparency: the source is weighted by its alpha and the destination by the rest. An
  // alpha of 0.25 gives a quarter of the new colour and three quarters of the old.
  SetRenderStateChecked(TGfxRS::SrcBlend, kGfxBlendSrcAlpha);
  SetRenderStateChecked(TGfxRS::DestBlend, kGfxBlendInvSrcAlpha);
  SetRenderStateChecked(TGfxRS::AlphaBlendEnable, 1);
  SetRenderStateChecked(TGfxRS::Wrap0, 0);
  SetStageStateChecked(TGfxTSS::MagFilter, kGfxFilterLinear);
  SetStageStateChecked(TGfxTSS::MinFilter, kGfxFilterLinear);
  SetStageStateChecked(TGfxTSS::MipFilter, kGfxMipLinear);
  // In stage 0 the current colour is the diffuse vertex colour, so the texture is multiplied by
  // the lit material. White at full alpha leaves the texture unchanged.
  SetStageStateChecked(TGfxTSS::ColorArg1, kGfxTaTexture);
  SetStageStateChecked(TGfxTSS::ColorArg2, kGfxTaCurrent);
  SetStageStateChecked(TGfxTSS::ColorOp, kGfxTopModulate);
  SetStageStateChecked(TGfxTSS::AlphaArg1, kGfxTaTexture);
  SetStageStateChecked(TGfxTSS::AlphaArg2, kGfxTaCurrent);
  SetStageStateChecked(TGfxTSS::AlphaOp, kGfxTopModulate);
  // With reference 1 and greater-or-equal, pixels whose alpha is 0 are dropped and those with
  // alpha 1 of 255 still pass. Dropped pixels write no depth either, so clear parts of a sprite do
  // not hide what lies behind them.
  SetRenderStateChecked(TGfxRS::AlphaTestEnable, 1);
  SetRenderStateChecked(TGfxRS::AlphaRef, 1);
  SetRenderStateChecked(TGfxRS::AlphaFunc, kGfxCmpGreaterEqual);
  SetRenderStateChecked(TGfxRS::ShadeMode, kGfxShadeGouraud);
  if (d.antialias) SetRenderStateChecked(TGfxRS::Antialias, kGfxAntialiasSortIndependent);
  d.blendMode = -1;
  // Mirrors the ZEnable state, which was written directly to the device above.
  d.zEnabled = true;

  TDxTextureData::ForgetCachedFormats();
  if (host.AssetCount() >= 1 && !host.IsUpdateSuspended()) ctx->Present();

  if (CheckDevice()) {
    TMat4 identity;
    SetWorldTransform(identity);
    SetViewTransform(identity);
    // 0.7853982 is pi/4, an angle of 45 degrees in radians.
    SetPerspective(0.1f, 1000.0f, 0.7853982f, 0.0f);
    SetAmbient(TColor(1, 1, 1, 1));
    TMaterial m;
    m.diffuse = TColor(1, 1, 1, 1);
    m.ambient = TColor(0.5f, 0.5f, 0.5f, 1);
    m.specular = TColor(1, 1, 1, 1);
    m.emissive = TColor(0, 0, 0, 1);
    m.power = 1;
    SetMaterial(m);
    // The flag is set before the call and is not cleared here, so later device set-ups do not
    // install the default cursor a second time.
    if (!ctx->Cursor().HasCursorImage() && !d.cursorImageInstalled) {
      d.cursorImageInstalled = true;
      host.InstallDefaultCursor(2, 2);
    }
    RestoreAssets();
    host.InvalidateWindows();
    // From now on a failed full-screen set-up is treated by SetDisplay as temporary.
    if (d.fullScreen) d.fullScreenReached = true;
    SetConfig("monitorfrequency", TString::Format("%d", ctx->GetDisplayMode().refreshRate));
    d.bitsPerPixel = ctx->GetDisplayMode().bitsPerPixel;
    d.ready = true;
  }
  return true;
}

// Refuses a window, where SetDisplay itself would force full screen, so the caller learns from
// false that nothing changed. True means that the switch was requested, not that it worked, since
// SetDisplay can still return early.
bool TDxDisplayHandler::SetFullScreen(bool fullScreen) {
  TDxDisplayHandlerData& d = *data_;
  TDXContext* ctx = d.context.get();
  if (!fullScreen) {
    // Read again because the desktop's colours and size may have changed since the last set-up,
    // and the tests below depend on them.
    ctx->ReadDesktopMode();
    if (ctx->GetDesktopColors() != -1 ||
        ctx->WindowDoesNotFit(static_cast<int>(d.targetRect.Width()),
                              static_cast<int>(d.targetRect.Height())) ||
        ctx->LowVideoMemoryForWindow() || d.lowMemoryVideo) {
      return false;
    }
  }
  SetDisplay(static_cast<int>(d.targetRect.Width()), static_cast<int>(d.targetRect.Height()), fullScreen,
             false, false, false);
  return true;
}

// Restores the assets first, then runs the listeners, which may rely on them, and asks for a
// redraw last. Nothing happens while the display is broken, so callers clear the broken flag
// beforehand.
void TDxDisplayHandler::RestoreAssets() {
  TRenderHost& host = GetRenderHost();
  if (!CheckDevice()) {
    LogPrintf("RestoreAssets: DX broken");
    return;
  }
  host.RestoreAllAssets();
  host.RunRestoreListeners();
  host.InvalidateWindows();
}

// Takes the cheapest route that can work: bring back the lost surfaces if the device is in order
// and has drawn for a while, otherwise run a complete SetDisplay. Returning early leaves the
// device unrestored, so the call has to be repeated later.
void TDxDisplayHandler::Restore() {
  TRenderHost& host = GetRenderHost();
  TDxDisplayHandlerData& d = *data_;
  TDXContext* ctx = d.context.get();
  // Restoring assets and listeners can lead back here. The nested call only marks the display
  // broken and leaves the work to the outer one.
  if (d.restoreRunning) {
    SetBroken();
    host.Sleep(50);
    return;
  }
  d.restoreRunning = true;
  const ClearOnExit running{d.restoreRunning};
  if (host.IsMinimized()) {
    host.Sleep(100);
    return;
  }
  host.ReleaseAllAssets();
  const int w = static_cast<int>(d.targetRect.Width()), h = static_cast<int>(d.targetRect.Height());
  // Without a display object there is nothing to test. A pending low-memory notice also needs a
  // complete set-up, since the colour depth has to change to 16 bits.
  if (!ctx->HasDisplayObject() || d.lowMemoryNoticePending) {
    LogPrintf("TPlatformData::Restore: mDirectDraw NULL. Calling SetDisplay()");
    SetDisplay(w, h, d.fullScreen, true, true, false);
    return;
  }
  TGfxDevice* dev = ctx->GetDevice();
  TGfxResult code = dev->TestCooperativeLevel();
  if (GfxFailed(code)) {
    int passes = 0;
    // Only a missing exclusive mode is acted on, by asking for it again. For other codes the value
    // does not change, so the loop waits 100 per pass and gives up on the fifth. Leaving the loop
    // normally means exclusive mode was regained, and a complete set-up follows.
    while (GfxFailed(code)) {
      if (code == kGfxErrWrongMode) {
        SetDisplay(w, h, d.fullScreen, true, false, false);
        return;
      }
      if (!host.IsActive()) return;
      host.Sleep(100);
      if (code == kGfxErrExclusiveModeAlreadySet) return;
      if (code == kGfxErrNoExclusiveMode) code = dev->SetCooperativeLevel(true, IsEnabled("fpuprecision"));
      if (++passes > 4) return;
    }
    if (code != kGfxOk) ReportDxError(code);
    LogPrintf("Restore: Test Cooperative level failed. Calling SetDisplay");
    SetDisplay(w, h, d.fullScreen, true, false, false);
    return;
  }
  // The count is reset by each set-up and each surface restore, so a small value means the last
  // repair did not hold. If surfaces are lost again after two frames, the count is 2 and the whole
  // device is rebuilt instead of its surfaces being restored once more.
  if (d.framesBegun < 3) {
    if (!host.IsActive()) {
      SetBroken();
      return;
    }
    LogPrintf("TPlatformData::Restore: Working count too small (%d). Calling SetDisplay()", d.framesBegun);
    SetDisplay(w, h, d.fullScreen, true, false, false);
    return;
  }
  d.framesBegun = 0;
  // Cleared before RestoreAssets, which would otherwise stop at its device check.
  d.broken = false;
  SetConfig("dxbroken", "0");
  code = dev->RestoreAllSurfaces();
  if (GfxSucceeded(code)) {
    RestoreAssets();
    host.RefreshCursors();
    host.InvalidateWindows();
    return;
  }
  if (code == kGfxErrWrongMode) {
    LogPrintf("Restore: RestoreAllSurfaces resulted in DDERR_WRONGMODE. Calling SetDisplay.");
  } else {
    LogPrintf("RestoreAllSurfaces failed!\n");
    ReportDxError(code);
  }
  SetDisplay(w, h, d.fullScreen, true, false, false);
}

// More than a query: a missing display object or device is also recorded as broken. Once broken is
// set, the answer stays false until Restore or SetDisplay clears it.
bool TDxDisplayHandler::CheckDevice() {
  if (data_->broken) return false;
  TDXContext* ctx = data_->context.get();
  if (ctx && ctx->HasDisplayObject() && ctx->HasDevice()) return true;
  SetBroken();
  return false;
}

bool TDxDisplayHandler::IsReady() const { return data_ && data_->ready && !data_->broken; }

void TDxDisplayHandler::SetBroken() {
  data_->lastBrokenTime = GetRenderHost().GetTimer();
  data_->brokenTimeSet = true;
  data_->broken = true;
  SetConfig("dxbroken", "1");
}

// Marks the display at most once per 250 timer units. After a mark at 1000, a call at 1250 does
// nothing and one at 1251 marks again. The first call always counts, because brokenTimeSet is
// still false.
void TDxDisplayHandler::SetBrokenThrottled() {
  const uint32_t now = GetRenderHost().GetTimer();
  if (!data_->brokenTimeSet || now - data_->lastBrokenTime > 250) SetBroken();
}

// Acts once, since lowMemoryVideo blocks later calls. Nothing is rebuilt here, as the caller may
// be in the middle of using the device: broken and the pending notice make the next Restore go to
// SetDisplay, which shows the notice and creates a 16-bit full-screen device.
void TDxDisplayHandler::OutOfVideoMemory() {
  TDxDisplayHandlerData& d = *data_;
  if (d.lowMemoryVideo || !HasDevice()) return;
  LogPrintf("OutOfVideoMemory triggered!");
  d.lowMemoryVideo = true;
  SetBroken();
  d.lowMemoryNoticePending = true;
  WriteLowMemorySetting();
}

void TDxDisplayHandler::GetDisplaySize(int* width, int* height, bool* fullScreen) const {
  if (width) *width = static_cast<int>(data_->targetRect.Width());
  if (height) *height = static_cast<int>(data_->targetRect.Height());
  if (fullScreen) *fullScreen = data_->fullScreen;
}

void TDxDisplayHandler::ReadDesktopMode() { data_->context->ReadDesktopMode(); }

void TDxDisplayHandler::WaitForFlip() {
  TGfxDevice* dev = GetDevice();
  if (!dev) return;
  // Bounded, so that a device that never reports the flip done cannot hang us.
  for (int i = 0; i < 1000 && dev->GetFlipStatus(data_->context->GetFrontBuffer()) == kGfxErrWasStillDrawing;
       ++i) {
    GetRenderHost().Sleep(1);
  }
}

// Full screen presents by flipping and a window by copying, so each asks a different question of a
// different buffer. Without a device the answer is true, so a caller waiting for the present to
// finish is not held up.
bool TDxDisplayHandler::IsPresentDone() {
  TGfxDevice* dev = GetDevice();
  if (!dev) return true;
  TDXContext* ctx = data_->context.get();
  TGfxResult r =
      data_->fullScreen ? dev->GetFlipStatus(ctx->GetFrontBuffer()) : dev->GetBltStatus(ctx->GetBackBuffer());
  return r != kGfxErrWasStillDrawing;
}

void TDxDisplayHandler::SetVSync(bool on) { data_->context->SetVSync(on); }

TPoint TDxDisplayHandler::GetWindowOrigin() { return data_->context->GetWindowOrigin(); }

std::unique_ptr<TDxTextureData> TDxDisplayHandler::CreateTextureData() {
  return std::make_unique<TDxTextureData>();
}

// A number above 0 means on. antialias changes a live device at once, while hint_antialias only
// takes effect when SetDisplay next creates a device. Unknown names are ignored.
void TDxDisplayHandler::SetOption(const TString& name, const TString& value) {
  const bool on = value.ToInt() > 0;
  TDxDisplayHandlerData& d = *data_;
  if (name == TString("antialias")) {
    d.antialias = on;
    if (HasDevice()) {
      SetRenderStateChecked(TGfxRS::Antialias, on ? kGfxAntialiasSortIndependent : kGfxAntialiasNone);
    }
  } else if (name == TString("hint_antialias")) {
    d.hintAntialias = on;
  } else if (name == TString("new_subtractive")) {
    d.newSubtractive = on;
  } else if (name == TString("new_render_blend")) {
    d.newRenderBlend = on;
  }
}

// Flags come back as 1 or 0, and a name not listed here gives an empty string. 16bitmode is
// computed from the low-memory flag and the display depth, with 15 bits counting as 16.
TString TDxDisplayHandler::GetOption(const TString& name) const {
  const TDxDisplayHandlerData& d = *data_;
  auto flag = [](bool b) { return TString(b ? "1" : "0"); };
  if (name == TString("antialias")) return flag(d.antialias);
  if (name == TString("hint_antialias")) return flag(d.hintAntialias);
  if (name == TString("new_subtractive")) return flag(d.newSubtractive);
  if (name == TString("16bitmode"))
    return flag(d.lowMemoryVideo || d.bitsPerPixel == 15 || d.bitsPerPixel == 16);
  return TString();
}

// --- frames -----------------------------------------------------------------------

bool TDxDisplayHandler::BeginDraw(bool restoreBackground) {
  TRenderHost& host = GetRenderHost();
  TDxDisplayHandlerData& d = *data_;
  TDXContext* ctx = d.context.get();
  if (!HasDevice() || d.broken) return false;
  TGfxDevice* dev = ctx->GetDevice();
  if (dev->IsLost(ctx->GetFrontBuffer()) == kGfxErrSurfaceLost) {
    // Losing the front buffer is normal while another program has the screen, so a background
    // program only skips the frame and does not ask for a restore.
    if (host.IsForeground()) SetBroken();
    return false;
  }
  if (dev->IsLost(ctx->GetBackBuffer()) == kGfxErrSurfaceLost) return false;
  TGfxResult r = dev->GetFlipStatus(ctx->GetFrontBuffer());
  // A pending flip skips the frame without waiting. BeginRenderTarget cannot afford to skip, which
  // is why it calls WaitForFlip first.
  if (r == kGfxErrWasStillDrawing) return false;
  if (GfxFailed(r)) ReportDxError(r);
  if (restoreBackground && !ctx->Cursor().RestoreBackground()) {
    SetBroken();
    return false;
  }
  r = dev->BeginScene();
  if (r == kGfxErrSurfaceLost) {
    LogPrintf("TRenderer::BeginDraw: DDERR_SURFACELOST on BeginScene");
    // When the drawing comes from inside Restore, such as from a restore listener, calling Restore
    // again would achieve nothing, so the outer call is left to finish.
    if (d.restoreRunning) {
      SetBroken();
      return false;
    }
    Restore();
    // Restore may have gone through SetDisplay and replaced the device, so the old pointer must
    // not be used again. The scene is then tried once more, and a second failure marks the display
    // broken.
    dev = GetDevice();
    if (d.broken || !dev) {
      d.inScene = false;
      return false;
    }
    r = dev->BeginScene();
    if (GfxFailed(r)) {
      ReportDxError(r);
      SetBroken();
      d.inScene = false;
      return false;
    }
  } else if (GfxFailed(r)) {
    ReportDxError(r);
    d.inScene = false;
    return false;
  }
  ++d.framesBegun;
  // The depth clear is made with the viewport set to the whole target, so that it is not limited
  // to the current viewport. The current one is put back before drawing.
  ApplyViewport(d.targetRect);
  ctx->ClearZ(kGfxClearZBuffer);
  ApplyViewport(d.viewport);
  d.inScene = true;
  return true;
}

// Without an open scene this returns success and does nothing, so an EndDraw after a failed
// BeginDraw is harmless. After a lost surface or another failure it calls Restore but still
// returns the original error, because this frame was not shown.
TGfxResult TDxDisplayHandler::EndDraw(bool present) {
  TDxDisplayHandlerData& d = *data_;
  if (!d.inScene) return kGfxOk;
  // Cleared before the device calls, so a Restore started further down does not find a scene
  // marked as open.
  d.inScene = false;
  TGfxDevice* dev = GetDevice();
  if (!dev) return kGfxOk;
  TGfxResult r = dev->EndScene();
  if (r == kGfxErrSceneEndFailed) {
    SetBroken();
    return r;
  }
  if (present && GfxSucceeded(r) && !GetRenderHost().IsUpdateSuspended()) r = d.context->Present();
  if (r == kGfxErrSurfaceLost) {
    LogPrintf("TPlatform::EndDraw: DDERR_SURFACELOST on UpdateFrame or EndScene");
    Restore();
  } else if (GfxFailed(r)) {
    ReportDxError(r);
    LogPrintf("TPlatform::EndDraw: Unexpected error (see above) on UpdateFrame or EndScene");
    Restore();
  }
  return r;
}

bool TDxDisplayHandler::Begin2d() {
  TDxDisplayHandlerData& d = *data_;
  SetRenderStateChecked(TGfxRS::SpecularEnable, 0);
  SetRenderStateChecked(TGfxRS::Clipping, 0);
  SetTextureWrapMode(3, 3);
  SetBlendMode(kBlendNormal);
  SetTextureFilter(1);
  SetZEnable(false);
  SetZWrite(false);
  SetCullMode(1);
  TMat4 identity;
  SetWorldTransform(identity);
  SetViewTransform(identity);
  d.projectionDirty = true;
  return true;
}

bool TDxDisplayHandler::Begin3d() {
  // Cards without specular Gouraud shading keep whatever specular state was set before, which is
  // off after Begin2d.
  if (!data_->noSpecularGouraud) SetRenderStateChecked(TGfxRS::SpecularEnable, 1);
  SetRenderStateChecked(TGfxRS::Clipping, 1);
  SetZEnable(true);
  SetZWrite(true);
  SetBlendMode(kBlendNormal);
  SetTextureFilter(1);
  SetTextureWrapMode(1, 1);
  SetCullMode(3);
  return true;
}

void TDxDisplayHandler::End2d() {
  if (TRenderer* r = TRenderer::GetExistingInstance()) {
    r->SetTexture(nullptr);
  } else {
    SetTexture(nullptr);
  }
  TMat4 identity;
  SetWorldTransform(identity);
  SetViewTransform(identity);
}

// --- render targets --------------------------------------------------------------------

bool TDxDisplayHandler::BeginRenderTarget(const std::shared_ptr<TTexture>& texture, int mode) {
  TDxDisplayHandlerData& d = *data_;
  if (!HasDevice() || d.broken || !texture) return false;
  auto* td = dynamic_cast<TDxTextureData*>(texture->GetTextureData());
  if (!td || td->GetSurface() == kGfxNoSurface) {
    SetBroken();
    return false;
  }
  TDXContext* ctx = d.context.get();
  TGfxDevice* dev = ctx->GetDevice();
  d.renderTargetMode = mode;
  // Shared ownership keeps the texture alive until EndRenderTarget, even if the caller lets go of
  // it while drawing.
  d.renderTargetTexture = texture;
  WaitForFlip();
  d.viewScaleOverridden = true;
  const int w = texture->GetWidth(), h = texture->GetHeight();
  PushViewport(0, 0, w, h);
  // EndRenderTarget takes the area to copy back from this rectangle.
  d.savedViewport = d.viewport;
  GetRenderHost().InvalidateWindows();
  auto fail = [&]() {
    d.renderTargetTexture.reset();
    PopViewport();
    d.viewScaleOverridden = false;
    return false;
  };
  const int dispW = static_cast<int>(d.targetRect.Width()), dispH = static_cast<int>(d.targetRect.Height());
  if (mode == kTargetFromTexture || mode == kTargetFromTexture2) {
    // The copy must lie inside both the texture and the back buffer. A 1024 by 512 texture on an
    // 800 by 600 display is limited to 800 by 512.
    TGfxRect area{0, 0, std::min(w, dispW), std::min(h, dispH)};
    TGfxResult r = dev->Blt(ctx->GetBackBuffer(), &area, td->GetSurface(), &area);
    if (GfxFailed(r)) {
      ReportDxError(r);
      LogPrintf("BeginRenderTarget failed because of the above DX error.");
      return fail();
    }
  }
  // The mask is later read from the back buffer's colours, so it is cleared to black first. Places
  // that are not drawn on then end up with alpha 0.
  if (mode == kTargetAlphaMask) {
    TGfxRect area{0, 0, std::min(w, dispW), std::min(h, dispH)};
    TGfxResult r = dev->ColorFill(ctx->GetBackBuffer(), &area, 0);
    if (GfxFailed(r)) ReportDxError(r);
  }
  WaitForFlip();
  // False leaves the cursor's background alone, since the back buffer now holds the texture's
  // picture and not the screen.
  if (!BeginDraw(false)) return fail();
  return true;
}

// Ends the scene without showing it, restores the viewport, and moves the drawn area from the back
// buffer to the texture in the way the mode asks for.
void TDxDisplayHandler::EndRenderTarget() {
  TDxDisplayHandlerData& d = *data_;
  d.viewScaleOverridden = false;
  if (!d.renderTargetTexture) return;
  // This local reference keeps the texture alive after the member is reset below, which happens
  // before the pixels are copied.
  std::shared_ptr<TTexture> texture = d.renderTargetTexture;
  EndDraw(false);
  PopViewport();
  TDXContext* ctx = d.context.get();
  // Fetched after EndDraw, because a failure there can run Restore and replace the device or leave
  // none.
  TGfxDevice* dev = ctx->GetDevice();
  const int dispW = static_cast<int>(d.targetRect.Width()), dispH = static_cast<int>(d.targetRect.Height());
  const TRect area(0, 0, std::min<int32_t>(d.savedViewport.right, dispW),
                   std::min<int32_t>(d.savedViewport.bottom, dispH));
  d.savedViewport = d.targetRect;
  auto* td = dynamic_cast<TDxTextureData*>(texture->GetTextureData());
  const int mode = d.renderTargetMode;
  d.renderTargetTexture.reset();
  if (!dev || !td || area.Width() <= 0 || area.Height() <= 0) return;
  const TGfxSurfaceId back = ctx->GetBackBuffer();
  if (mode <= kTargetFromTexture2) {
    if (d.bitsPerPixel == 32 && td->GetSurface() == kGfxNoSurface) {
      SetBroken();
      return;
    }
    bool copied = false;
    // A direct surface copy is used only on a 32-bit display. In other depths, or if the copy
    // fails, the pixels are converted one by one below.
    if (td->GetSurface() != kGfxNoSurface && d.bitsPerPixel == 32) {
      TGfxRect a = ToGfx(area);
      copied = GfxSucceeded(dev->Blt(td->GetSurface(), &a, back, &a));
    }
    if (!copied) {
      // The copy by hand: the back buffer's pixels through its colour masks.
      TGfxLockedRect lb;
      uint32_t* px = nullptr;
      int pitch = 0;
      if (GfxSucceeded(dev->Lock(back, nullptr, &lb))) {
        if (texture->Lock(&px, &pitch)) {
          const int bpp = GfxBytesPerPixel(lb.format);
          const int rows = std::min<int>(static_cast<int>(area.Height()), texture->GetHeight());
          const int cols = std::min<int>(static_cast<int>(area.Width()), texture->GetWidth());
          for (int y = 0; y < rows; ++y) {
            // The back buffer's pitch counts bytes, while the texture's pitch counts 32-bit
            // pixels. The two must not be mixed when finding a row.
            const uint8_t* s = static_cast<const uint8_t*>(lb.bits) + size_t(y) * lb.pitch;
            for (int x = 0; x < cols; ++x, s += bpp) {
              px[size_t(y) * pitch + x] = GfxUnpackToArgb(lb.format, GfxReadPixel(s, bpp)) | 0xFF000000u;
            }
          }
          texture->Unlock();
        }
        dev->Unlock(back);
      }
    }
    // The copied alpha is whatever the back buffer held, so the texture is made opaque: 0x00123456
    // becomes 0xFF123456. The whole surface is covered, not just the copied area. kTargetKeepAlpha
    // skips this.
    if (mode != kTargetKeepAlpha && texture->HasAlpha()) {
      uint32_t* px = nullptr;
      int pitch = 0;
      if (texture->Lock(&px, &pitch)) {
        const TPoint size = texture->GetSurfaceSize();
        for (int y = 0; y < size.y; ++y) {
          for (int x = 0; x < pitch && x < size.x; ++x) px[size_t(y) * pitch + x] |= 0xFF000000u;
        }
        texture->Unlock();
      }
    }
  } else if (mode == kTargetAlphaMask && texture->HasAlpha()) {
    TGfxLockedRect lb;
    uint32_t* px = nullptr;
    int pitch = 0;
    if (GfxSucceeded(dev->Lock(back, nullptr, &lb))) {
      if (texture->Lock(&px, &pitch)) {
        const int bpp = GfxBytesPerPixel(lb.format);
        const int rows = std::min<int>(static_cast<int>(area.Height()), texture->GetHeight());
        const int cols = std::min<int>(static_cast<int>(area.Width()), texture->GetWidth());
        for (int y = 0; y < rows; ++y) {
          const uint8_t* s = static_cast<const uint8_t*>(lb.bits) + size_t(y) * lb.pitch;
          for (int x = 0; x < cols; ++x, s += bpp) {
            uint32_t a;
            if (bpp == 4) {
              a = s[0];
            } else {
              // The red channel, moved so its top bit is bit 7.
              uint32_t p = GfxReadPixel(s, bpp);
              uint32_t m = lb.format.rMask;
              // Works for any position of the red mask. With 0xF800 the top bit is 15, so the
              // value moves right by 8 and full red gives 0xF8. A mask whose top bit lies below 7
              // moves left instead.
              int top = 31 - std::countl_zero(m);
              a = ((p & m) >> (top >= 7 ? top - 7 : 0) << (top < 7 ? 7 - top : 0)) & 0xFF;
            }
            uint32_t& t = px[size_t(y) * pitch + x];
            // Only the alpha is replaced and the texture keeps its colours: 0x80112233 with a mask
            // value of 0x40 becomes 0x40112233.
            t = (t & 0x00FFFFFFu) | (a << 24);
          }
        }
        texture->Unlock();
      }
      dev->Unlock(back);
    }
  }
}

// --- the device test ---------------------------------------------------------------------

void TDxDisplayHandler::TestDevice() {
  TDxDisplayHandlerData& d = *data_;
  if (d.deviceTested) return;
  // Set at the start so that drawing done by the test cannot start it again. It is cleared on the
  // failures below, so a later call can repeat the test.
  d.deviceTested = true;
  TRenderer* r = TRenderer::GetInstance();
  std::shared_ptr<TTexture> small = TTexture::CreateEmpty(16, 16, false);
  std::shared_ptr<TTexture> large = TTexture::CreateEmpty(1024, 512, true);
  if (!small || !large) {
    d.deviceTested = false;
    return;
  }
  r->FillRect(TRect(0, 0, 16, 16), TColor(1, 1, 1, 1), small);
  uint32_t* px = nullptr;
  int pitch = 0;
  if (small->Lock(&px, &pitch)) {
    // The white square gets one black pixel in its top-left corner and one in its bottom-right.
    // Checking both catches a shift in either direction as well as a wrong size.
    px[0] &= 0xFF000000u;
    px[size_t(15) * pitch + 15] &= 0xFF000000u;
    small->Unlock();
  }
  r->FillRect(TRect(0, 0, 512, 512), TColor(1, 0, 0, 1), large);
  if (!r->BeginRenderTarget(large, kTargetOpaque)) {
    d.deviceTested = false;
    return;
  }
  const bool began = r->Begin2d();
  // Point sampling makes a bad offset pick a neighbouring texel outright. Linear filtering would
  // blend the marks into grey, and the test for black would fail.
  r->SetTextureFilter(kFilterPoint);
  for (int i = 0; i < 10; ++i) {
    // The ten offsets run from -0.5 for i = 0 to 0.4 for i = 9. Each has its own cell 16 pixels
    // wide, so the last one covers x from 144 to 159.
    d.texelOffset = static_cast<float>(i) * 0.1f - 0.5f;
    // Anchored at its top-left corner, so the corners land on (16 i, 0) and (16 i + 15, 15).
    TDrawSpec spec(TVec2(static_cast<float>(16 * i), 0.0f), 1.0f, 1.0f, TDrawSpec::kAnchorOffset);
    small->Draw(spec);
  }
  r->SetTextureFilter(kFilterLinear);
  if (began) r->End2d();
  r->EndRenderTarget();
  // Used if no cell matches or the texture cannot be locked. It also replaces the value 0.4 left
  // over from the last pass of the loop.
  d.texelOffset = -0.5f;
  if (large->Lock(&px, &pitch)) {
    auto black = [&](int x, int y) { return (px[size_t(y) * pitch + x] & 0x00FFFFFFu) == 0; };
    for (int i = 0; i < 10; ++i) {
      if (black(16 * i, 0) && black(16 * i + 15, 15)) {
        // The loop stops at the first match, so the lowest fitting offset wins. If the marks of
        // cell 3 are in place at (48, 0) and (63, 15), the result is 3 * 0.1 - 0.5 = -0.2.
        d.texelOffset = static_cast<float>(i) * 0.1f - 0.5f;
        break;
      }
    }
    large->Unlock();
  }
  LogPrintf("Display: texel offset %f", d.texelOffset);
  // The test was drawn in the back buffer, so the whole target is painted black to keep the
  // pattern from showing in the next frame.
  r->PushClipRect(d.targetRect);
  r->FillRect(d.targetRect, TColor(0, 0, 0, 1), nullptr);
  r->PopClipRect();
}

// --- the cursor -------------------------------------------------------------------------------

TPoint TDxDisplayHandler::DrawCursor(int x, int y) {
  return data_->context->Cursor().DrawCursor(x, y, false);
}
void TDxDisplayHandler::EraseCursor() { data_->context->Cursor().EraseCursor(); }
void TDxDisplayHandler::ShowCursor(bool visible) { data_->context->Cursor().ShowCursor(visible); }
void TDxDisplayHandler::ApplyCursorVisibility(bool visible) {
  data_->context->Cursor().ApplyCursorVisibility(visible);
}
bool TDxDisplayHandler::SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY,
                                       bool second) {
  return data_->context->Cursor().SetCursorImage(texture, hotX, hotY, second);
}
TPoint TDxDisplayHandler::GetCursorPosition() { return data_->context->Cursor().GetCursorPosition(); }
void TDxDisplayHandler::UpdateWindowBounds() { data_->context->Cursor().UpdateWindowBounds(); }
void TDxDisplayHandler::ResetCursor() { data_->context->Cursor().ResetCursor(); }
