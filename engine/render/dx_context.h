// TDXContext: everything that ties the engine to one display and its 3D device:
// the display object (primary and back surfaces, window or full screen,
// presenting), the choice of device and z-buffer format, the checks that decide
// whether a display can be made at all, the device description, and the
// software mouse cursor drawn over the frame.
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

// One pixel of the cursor in drawing form: colour values already multiplied by
// alpha (in the display's channel layout) and 255 - alpha.
struct TCursorPixel {
  uint16_t color[3] = {0, 0, 0};  // red, green, blue
  uint8_t inverseAlpha = 255;
};
struct TCursorSpan {
  uint16_t x = 0, y = 0;
  std::vector<TCursorPixel> pixels;
};

// Runs after every display restore and rebuilds the cursor images.
class MouseTextureListener : public TTask {
 public:
  explicit MouseTextureListener(TDXContext* context) : context_(context) {}
  ~MouseTextureListener() override;
  bool Run() override;
  void Detach() { context_ = nullptr; }

 private:
  TDXContext* context_;
};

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

  // --- the cursor --------------------------------------------------------
  bool SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool second);
  TPoint DrawCursor(int x, int y, bool force);
  void EraseCursor();
  void ShowCursor(bool visible);
  void ApplyCursorVisibility(bool visible);
  void ResetCursor();
  TPoint GetCursorPosition();
  void UpdateWindowBounds();
  void RestoreMouseImage();
  void EraseCursorFromSurface();
  bool RestoreBackground();
  bool HasCursorImage() const { return cursorWidth_ > 0; }
  bool IsCursorDrawn() const { return cursorDrawn_; }

  // The cursor mutex: re-entrant for its holder, as display set-up and the
  // cursor operations nest.
  std::recursive_timed_mutex& CursorMutex() { return cursorMutex_; }

 private:
  friend class MouseTextureListener;
  struct CursorRects {
    TRect dst, src;
    bool valid = false;
  };
  CursorRects ComputeCursorRects(TPoint p, const TRect& bounds) const;
  void ReadMousePosition();
  bool CreateSaveBuffers();
  void ReleaseSaveBuffers();
  bool ShouldDrawCursor(bool positionGiven);
  void BuildSpans(const std::shared_ptr<TTexture>& texture, bool alphaSpans, std::vector<TCursorSpan>* out);
  void BlendSpans(const std::vector<TCursorSpan>& spans, uint8_t* bits, int pitch, const TGfxPixelFormat& f);
  void PutBackground(TGfxSurfaceId surface);
  bool MakeHardwareCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY);
  void ResetCursorState();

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

  // Cursor state.
  MouseTextureListener* restoreListener_ = nullptr;
  int saveIndex_ = 0;
  uint32_t lastDrawTime_ = 0;
  bool drawIntoBack_ = false;
  CDisplaySurface saveBuffers_[3];  // two backgrounds and the composition
  bool cursorDrawn_ = false;
  bool saveBuffersImpossible_ = false;
  bool surfacesLost_ = false;
  bool saveBuffersNeedRecreation_ = false;
  TPoint mousePosition_{-1, -1};
  TPoint drawnPosition_{-1, -1};
  int cursorOffsetX_ = 0, cursorOffsetY_ = 0;
  int cursorWidth_ = 0, cursorHeight_ = 0;
  bool positionKnown_ = false;
  std::shared_ptr<TTexture> normalImage_;
  std::shared_ptr<TTexture> secondImage_;
  std::vector<TCursorSpan> normalSpans_, secondSpans_;
  bool secondActive_ = false;
  bool cursorVisible_ = true;
  bool cursorIcon_ = false;  // a hardware cursor was made from the second image
  int secondHotX_ = 0, secondHotY_ = 0;
  int normalHotX_ = 0, normalHotY_ = 0;
  bool restoringMouseImage_ = false;
  std::recursive_timed_mutex cursorMutex_;
};
