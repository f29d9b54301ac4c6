// TDXContext: everything that ties the engine to one display and its 3D device:
// the display object (primary and back surfaces, window or full screen,
// presenting), the choice of device and z-buffer format, the checks that decide
// whether a display can be made at all and the device description. It owns
// the software mouse cursor (software_cursor.h) drawn over its frames.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/task.h"
#include "engine/core/tstring.h"
#include "engine/sys/gl/gfx_device.h"

class TTexture;
class TDxDisplayHandler;
class TDXContext;

// Makes the display device; the default one draws through OpenGL into the
// platform's main window (or a window of its own when there is none).
using TGfxDeviceFactory = std::function<std::unique_ptr<TGfxDevice>()>;
void SetGfxDeviceFactory(TGfxDeviceFactory factory);
std::unique_ptr<TGfxDevice> MakeGfxDevice();

// Two upper-case hexadecimal digits per byte, high nibble first.
TString BytesToHex(const uint8_t* bytes, int count);
// A short text for a device result ("out of video memory"); never empty.
const char* GfxResultName(TGfxResult code);

// The display error line, "DX Error: <name> (0x<code>), File <source file>,
// Line <n>" for the place that called it; running out of video memory first
// goes to the platform's low-memory switch.
void ReportDxError(TGfxResult code, const char* file = __builtin_FILE(), int line = __builtin_LINE());

// A device surface and its description.
struct CDisplaySurface {
  TGfxSurfaceId surface = kGfxNoSurface;
  TGfxSurfaceDesc desc;
  bool colorKey = false;  // kept for layout; not used

  TGfxResult Make(TGfxDevice* device, const TGfxSurfaceDesc& description);
  void Free(TGfxDevice* device);
};

class CDisplay {
 public:
  virtual ~CDisplay();
  // Releases the three surfaces and the display object (the window goes back to normal).
  virtual TGfxResult ReleaseAll();

  TGfxResult CreateFullScreen(int width, int height, int bitsPerPixel, int flags);
  TGfxResult CreateWindowed(int width, int height, bool backInVideoMemory, int flags);
  // Defaults: the display's format and offscreen-plain capabilities. On failure *out is reset.
  TGfxResult MakeSurface(std::unique_ptr<CDisplaySurface>* out, int width, int height,
                         const TGfxPixelFormat* format = nullptr, const uint32_t* caps = nullptr);
  TGfxResult ShowBackBuffer();
  void ReadWindowRect();

  TGfxDevice* device = nullptr;  // the display object; owned by the context
  TGfxSurfaceId front = kGfxNoSurface;
  TGfxSurfaceId back = kGfxNoSurface;
  TGfxSurfaceId third = kGfxNoSurface;
  TRect windowRect;
  bool windowed = false;
  bool unused = false;
  bool createdOnce = false;
  int width = 0, height = 0;  // of the display made
};

class TSoftwareCursor;

class TDXContext {
 public:
  explicit TDXContext(TDxDisplayHandler* handler);
  virtual ~TDXContext();

  // Flags: 2 embedded (leave the window alone), 4 ask for anti-aliasing.
  bool Create(bool fullScreen, int width, int height, int bitsPerPixel, int flags);
  void ReleaseDevice();
  TGfxDevice* GetDevice() const { return gfx_.get(); }
  bool HasDevice() const { return gfx_ && gfx_->HasDevice(); }
  bool HasDisplayObject() const { return gfx_ && gfx_->IsOpen(); }
  TGfxSurfaceId GetFrontBuffer() const { return display_.front; }
  TGfxSurfaceId GetBackBuffer() const { return display_.back; }
  const TGfxMode& GetDisplayMode() const { return displayMode_; }
  const TGfxPixelFormat& GetDisplayFormat() const { return displayFormat_; }
  const TGfxDeviceDesc& GetDeviceDesc() const { return deviceDesc_; }
  void ClearZ(uint32_t clearFlags);
  void SetDesktopMode(int colors, int width, int height);
  void ReadDesktopMode();
  bool WindowDoesNotFit(int width, int height);
  TGfxResult Present();
  TPoint GetWindowOrigin();
  bool IsWindowed() const { return display_.windowed; }

  const TString& GetDeviceInfo() const { return deviceInfo_; }
  bool NeedsPalette() const { return needs256Colors_; }
  bool LowVideoMemoryForWindow() const { return lowVideoMemoryForWindow_; }
  void SetLowVideoMemoryForWindow(bool on) { lowVideoMemoryForWindow_ = on; }
  int GetDesktopColors() const { return desktopColors_; }
  uint32_t GetBackColorMasks() const { return backColorMasks_; }
  bool IsHardwareDevice() const { return hardwareDevice_; }
  void SetVSync(bool on) { verticalSync_ = on; }

  // The software cursor drawn over this context's frames.
  TSoftwareCursor& Cursor() { return *cursor_; }
  // The display object and the desktop, for the cursor.
  CDisplay& Display() { return display_; }
  int GetDesktopWidth() const { return desktopWidth_; }
  int GetDesktopHeight() const { return desktopHeight_; }

  // The cursor mutex: display set-up and presenting hold it so that the
  // cursor thread never draws into surfaces being rebuilt or shown.
  std::recursive_timed_mutex& CursorMutex();

 private:
  TDxDisplayHandler* handler_;
  std::unique_ptr<TGfxDevice> gfx_;

  TString deviceInfo_;
  CDisplay display_;
  int deviceIndex_ = -1;
  TGfxDeviceDesc deviceDesc_;
  TGfxMode displayMode_;
  TGfxPixelFormat displayFormat_;
  TGfxPixelFormat zFormat_;
  bool hardwareDevice_ = false;
  bool needs256Colors_ = false;
  bool lowVideoMemoryForWindow_ = false;
  bool backInVideoMemory_ = false;
  int desktopColors_ = -1;
  int desktopWidth_ = 0, desktopHeight_ = 0;
  uint32_t backColorMasks_ = 0;
  bool verticalSync_ = false;

  std::unique_ptr<TSoftwareCursor> cursor_;  // after the device: goes first
};
