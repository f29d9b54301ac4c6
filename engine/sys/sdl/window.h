// The main window and its OpenGL 2.1 (compatibility profile) context.
//
// Nothing above engine/sys sees SDL: this header is the whole surface. One
// window carries one GL context, made current on the creating thread. The
// same code runs on X11 (or Wayland) and headless under
// SDL_VIDEODRIVER=offscreen, where Mesa gives a real context through EGL.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace sys {

struct WindowOptions {
  std::string title = "Larkspan";
  int width = 1024;  // client area, in screen units
  int height = 768;
  bool fullScreen = false;  // full screen at the desktop's resolution
  bool visible = true;      // false: created hidden, shown later with Show()
  bool resizable = false;
  int swapInterval = 0;  // 0: present at once; 1: wait for the vertical blank
  int depthBits = 24;    // falls back to 16 when the driver refuses 24
  int stencilBits = 0;
  int alphaBits = 0;  // back-buffer alpha; 0 keeps the window opaque under compositors
};

class Window {
 public:
  // Opens the window and its context (current on this thread on return).
  // Returns null, with the reason in *error when given, when either fails.
  static std::unique_ptr<Window> Open(const WindowOptions& options, std::string* error = nullptr);

  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  // Identity used to match native messages to this window.
  virtual uint32_t Id() const = 0;

  virtual void SetTitle(const std::string& utf8) = 0;
  virtual std::string Title() const = 0;

  // Client area in screen units, and the GL drawable in pixels (they differ
  // on high-density screens and in full screen).
  virtual void GetClientSize(int* width, int* height) const = 0;
  virtual void GetDrawableSize(int* width, int* height) const = 0;
  virtual bool SetClientSize(int width, int height) = 0;

  // Full screen covers the desktop at its own resolution (no mode change);
  // the drawable then has the desktop's size and the renderer scales into it.
  virtual bool SetFullScreen(bool fullScreen) = 0;
  virtual bool IsFullScreen() const = 0;

  virtual void Show() = 0;
  virtual void Hide() = 0;
  virtual bool IsShown() const = 0;
  virtual bool IsMinimized() const = 0;
  virtual void Raise() = 0;  // bring to the front and ask for input focus
  virtual bool HasInputFocus() const = 0;

  // Shows or hides the system mouse pointer while it is over the window.
  virtual void ShowSystemCursor(bool shown) = 0;

  // GL context.
  virtual bool MakeCurrent() = 0;
  virtual void SwapBuffers() = 0;
  virtual bool SetSwapInterval(int interval) = 0;
  virtual void* GetGlProcAddress(const char* name) const = 0;
  // "major.minor" of the context actually made, and whether it is a
  // compatibility (or legacy) context with the fixed-function pipeline.
  virtual int GlMajorVersion() const = 0;
  virtual int GlMinorVersion() const = 0;

 protected:
  Window() = default;
};

// The desktop's display mode: of the display showing `window`, or of the
// first display when window is null. False when the video system is not
// running or the display cannot be read.
struct DesktopMode {
  int width = 0;
  int height = 0;
  int bitsPerPixel = 0;
  int refreshRate = 0;  // Hz, 0 when unknown
};
bool GetDesktopMode(DesktopMode* out, const Window* window = nullptr);

// The name of the video driver in use ("x11", "wayland", "offscreen", ...),
// or "" before any window was opened.
std::string VideoDriverName();

// True when no person can see a window: the offscreen or dummy video driver,
// or no display server named in the environment.
bool IsHeadless();

}  // namespace sys
