// SDL2 backend of the main window and its GL context.
#include "engine/sys/sdl/window.h"

#include <SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "engine/sys/sdl/display_loss.h"
#include "engine/sys/sdl/sdl_video.h"

namespace sys {

namespace {

void SetError(std::string* error, const std::string& text) {
  if (error) *error = text;
}

// Moves and sizes a windowed window over the whole desktop of its display.
void CoverDesktop(SDL_Window* window) {
  const int display = std::max(0, SDL_GetWindowDisplayIndex(window));
  SDL_Rect bounds;
  if (SDL_GetDisplayBounds(display, &bounds) != 0 || bounds.w <= 0 || bounds.h <= 0) return;
  SDL_SetWindowPosition(window, bounds.x, bounds.y);
  SDL_SetWindowSize(window, bounds.w, bounds.h);
}

class SdlWindow final : public Window {
 public:
  SdlWindow(SDL_Window* window, SDL_GLContext context, int major, int minor)
      : window_(window), context_(context), major_(major), minor_(minor) {}

  ~SdlWindow() override {
    // With the display gone the driver cannot take its context and window
    // apart (it would talk to a dead connection); the process is ending.
    if (!DisplayLost()) {
      if (context_) SDL_GL_DeleteContext(context_);
      if (window_) SDL_DestroyWindow(window_);
    }
    ReleaseVideo();
  }

  uint32_t Id() const override { return SDL_GetWindowID(window_); }

  void SetTitle(const std::string& utf8) override { SDL_SetWindowTitle(window_, utf8.c_str()); }
  std::string Title() const override {
    const char* t = SDL_GetWindowTitle(window_);
    return t ? std::string(t) : std::string();
  }

  void GetClientSize(int* width, int* height) const override {
    int w = 0, h = 0;
    SDL_GetWindowSize(window_, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
  }
  void GetDrawableSize(int* width, int* height) const override {
    int w = 0, h = 0;
    SDL_GL_GetDrawableSize(window_, &w, &h);
    if (width) *width = w;
    if (height) *height = h;
  }
  bool SetClientSize(int width, int height) override {
    if (width <= 0 || height <= 0) return false;
    SDL_SetWindowSize(window_, width, height);
    return true;
  }

  bool SetFullScreen(bool fullScreen) override {
    if (fullScreen == IsFullScreen()) return true;
    if (fullScreen) {
      // Remember where the window stood, then lay it over the whole desktop
      // first: a window manager honours the full-screen request itself, but
      // with none (a bare X server) nothing would resize the window while
      // the drawable is reported at the desktop's size, and the picture would
      // be drawn for a surface the screen does not show.
      SDL_GetWindowPosition(window_, &windowedX_, &windowedY_);
      SDL_GetWindowSize(window_, &windowedW_, &windowedH_);
      CoverDesktop(window_);
      return SDL_SetWindowFullscreen(window_, SDL_WINDOW_FULLSCREEN_DESKTOP) == 0;
    }
    if (SDL_SetWindowFullscreen(window_, 0) != 0) return false;
    if (windowedW_ > 0 && windowedH_ > 0) {
      SDL_SetWindowSize(window_, windowedW_, windowedH_);
      SDL_SetWindowPosition(window_, windowedX_, windowedY_);
    }
    return true;
  }
  bool IsFullScreen() const override {
    return (SDL_GetWindowFlags(window_) & (SDL_WINDOW_FULLSCREEN | SDL_WINDOW_FULLSCREEN_DESKTOP)) != 0;
  }

  void Show() override { SDL_ShowWindow(window_); }
  void Hide() override { SDL_HideWindow(window_); }
  bool IsShown() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_SHOWN) != 0; }
  bool IsMinimized() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_MINIMIZED) != 0; }
  void Raise() override { SDL_RaiseWindow(window_); }
  bool HasInputFocus() const override { return (SDL_GetWindowFlags(window_) & SDL_WINDOW_INPUT_FOCUS) != 0; }

  void ShowSystemCursor(bool shown) override { SDL_ShowCursor(shown ? SDL_ENABLE : SDL_DISABLE); }

  bool MakeCurrent() override { return SDL_GL_MakeCurrent(window_, context_) == 0; }
  // Nothing reaches a display that is gone: the quit it asked for comes at
  // the next pump.
  void SwapBuffers() override {
    if (!DisplayLost()) SDL_GL_SwapWindow(window_);
  }
  bool SetSwapInterval(int interval) override { return SDL_GL_SetSwapInterval(interval) == 0; }
  void* GetGlProcAddress(const char* name) const override { return SDL_GL_GetProcAddress(name); }
  int GlMajorVersion() const override { return major_; }
  int GlMinorVersion() const override { return minor_; }

 private:
  SDL_Window* window_;
  SDL_GLContext context_;
  int major_;
  int minor_;
  // The windowed place and size to come back to from full screen.
  int windowedX_ = SDL_WINDOWPOS_CENTERED;
  int windowedY_ = SDL_WINDOWPOS_CENTERED;
  int windowedW_ = 0;
  int windowedH_ = 0;
};

void RequestAttributes(const WindowOptions& o, int depthBits) {
  SDL_GL_ResetAttributes();
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_GL_SetAttribute(SDL_GL_RED_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, 8);
  SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, o.alphaBits);
  SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depthBits);
  SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, o.stencilBits);
}

// Reads the version of the current context from GL_VERSION ("2.1 Mesa ...",
// "4.5 (Compatibility Profile) Mesa ...").
void ReadGlVersion(int* major, int* minor) {
  *major = 0;
  *minor = 0;
  using GetStringFn = const unsigned char* (*)(unsigned int);
  auto getString = reinterpret_cast<GetStringFn>(SDL_GL_GetProcAddress("glGetString"));
  if (!getString) return;
  const unsigned int kGlVersion = 0x1F02;
  const char* text = reinterpret_cast<const char*>(getString(kGlVersion));
  if (!text) return;
  int a = 0, b = 0;
  const char* p = text;
  while (*p >= '0' && *p <= '9') a = a * 10 + (*p++ - '0');
  if (*p == '.') {
    ++p;
    while (*p >= '0' && *p <= '9') b = b * 10 + (*p++ - '0');
  }
  *major = a;
  *minor = b;
}

}  // namespace

std::unique_ptr<Window> Window::Open(const WindowOptions& options, std::string* error) {
  std::string why;
  if (!AcquireVideo(&why)) {
    SetError(error, why);
    return nullptr;
  }
  // The video system keeps its one display connection for the rest of the
  // process: once that display is gone no window can open on it, and SDL's
  // wait for a new window to be mapped would wait on the dead connection for
  // ever.
  if (DisplayLost()) {
    ReleaseVideo();
    SetError(error, "cannot open the window: the connection to the display was lost");
    return nullptr;
  }
  // Made hidden and shown only once the display has answered: showing waits
  // for the server to map the window, and on a connection that broke that
  // wait never ends.
  Uint32 flags = SDL_WINDOW_OPENGL | SDL_WINDOW_ALLOW_HIGHDPI | SDL_WINDOW_HIDDEN;
  if (options.resizable) flags |= SDL_WINDOW_RESIZABLE;
  const int width = options.width > 0 ? options.width : 1024;
  const int height = options.height > 0 ? options.height : 768;

  SDL_Window* window = nullptr;
  SDL_GLContext context = nullptr;
  const int depths[2] = {options.depthBits, 16};
  for (int depth : depths) {
    RequestAttributes(options, depth);
    window = SDL_CreateWindow(options.title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width,
                              height, flags);
    if (!window) {
      why = std::string("cannot open the window: ") + SDL_GetError();
      continue;
    }
    // The display is asked for a round trip before the context is made: on a
    // connection that broke, the context's look at the window reads what the
    // dead server never sent (a crash inside the X library).
    WatchDisplayLoss(window);
    if (!DisplayAnswers(window)) break;
    context = SDL_GL_CreateContext(window);
    if (context) break;
    why = std::string("cannot create an OpenGL 2.1 context: ") + SDL_GetError();
    if (DisplayLost()) break;
    SDL_DestroyWindow(window);
    window = nullptr;
  }
  if (DisplayLost()) {
    // Nothing more is asked of the dead connection, not even to take the
    // window apart.
    ReleaseVideo();
    SetError(error, "cannot open the window: the connection to the display was lost");
    return nullptr;
  }
  if (!window || !context) {
    ReleaseVideo();
    SetError(error, why);
    return nullptr;
  }
  int major = 0, minor = 0;
  ReadGlVersion(&major, &minor);
  if (major < 2 || (major == 2 && minor < 1)) {
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    ReleaseVideo();
    SetError(error, "the OpenGL context is older than 2.1");
    return nullptr;
  }
  SDL_GL_SetSwapInterval(options.swapInterval);
  if (!DisplayAnswers(window)) {
    // The context and window stay, as with any window on a lost display.
    ReleaseVideo();
    SetError(error, "cannot open the window: the connection to the display was lost");
    return nullptr;
  }
  if (options.visible) SDL_ShowWindow(window);
  auto opened = std::make_unique<SdlWindow>(window, context, major, minor);
  // Opened windowed at its own size, so that leaving full screen comes back
  // to that size centred.
  if (options.fullScreen) opened->SetFullScreen(true);
  return opened;
}

bool GetDesktopMode(DesktopMode* out, const Window* window) {
  *out = DesktopMode{};
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return false;
  int display = 0;
  if (window) {
    SDL_Window* w = SDL_GetWindowFromID(window->Id());
    if (w) display = SDL_GetWindowDisplayIndex(w);
    if (display < 0) display = 0;
  }
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(display, &mode) != 0) return false;
  out->width = mode.w;
  out->height = mode.h;
  out->bitsPerPixel = static_cast<int>(SDL_BITSPERPIXEL(mode.format));
  if (out->bitsPerPixel == 24 && SDL_BYTESPERPIXEL(mode.format) == 4) out->bitsPerPixel = 32;
  out->refreshRate = mode.refresh_rate;
  return true;
}

std::string VideoDriverName() {
  const char* name = SDL_GetCurrentVideoDriver();
  return name ? std::string(name) : std::string();
}

bool IsHeadless() {
  std::string driver = VideoDriverName();
  if (driver.empty()) {
    const char* env = std::getenv("SDL_VIDEODRIVER");
    driver = env ? env : "";
  }
  if (driver == "offscreen" || driver == "dummy" || driver == "evdev") return true;
  if (!driver.empty()) return false;
  const char* x = std::getenv("DISPLAY");
  const char* w = std::getenv("WAYLAND_DISPLAY");
  return !((x && *x) || (w && *w));
}

}  // namespace sys
