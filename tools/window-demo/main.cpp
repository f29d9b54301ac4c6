// thornmere-window-demo: opens the main window, clears it to a colour on the
// idle ticks, logs the engine events it receives and quits when the window
// is closed.
//
//   --color RRGGBB      clear colour (default 3366cc)
//   --frames N          quit after N drawn frames
//   --pixel X,Y         with --frames: read the pixel at X,Y (from the top
//                       left) of the last frame and print "pixel X Y R G B"
//   --event-log FILE    write one line per event to FILE ("-" = stdout)
//   --title TEXT        window title
// The event log starts with a "ready" line giving the process id, the video
// driver and the X display, for tests that drive the window from outside.
//   --hidden            keep the window hidden
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "engine/platform/platform.h"
#include "engine/platform/pump_hooks.h"
#include "engine/sys/posix/process.h"
#include "engine/sys/sdl/window.h"

namespace {

// GL entry points, fetched through the window.
struct Gl {
  // The five pointers stay null until Load has run, so nothing may be drawn through this struct
  // before Load returns true.
  void (*clearColor)(float, float, float, float) = nullptr;
  void (*clear)(unsigned int) = nullptr;
  void (*viewport)(int, int, int, int) = nullptr;
  void (*readPixels)(int, int, int, int, unsigned int, unsigned int, void*) = nullptr;
  void (*finish)() = nullptr;

  // Looks up each entry point by name and casts it to the type of its field. The result is false
  // if even one lookup gave null, and main then stops before the event loop, which calls these
  // pointers without checking them.
  bool Load(const sys::Window& w) {
    clearColor = reinterpret_cast<decltype(clearColor)>(w.GetGlProcAddress("glClearColor"));
    clear = reinterpret_cast<decltype(clear)>(w.GetGlProcAddress("glClear"));
    viewport = reinterpret_cast<decltype(viewport)>(w.GetGlProcAddress("glViewport"));
    readPixels = reinterpret_cast<decltype(readPixels)>(w.GetGlProcAddress("glReadPixels"));
    finish = reinterpret_cast<decltype(finish)>(w.GetGlProcAddress("glFinish"));
    return clearColor && clear && viewport && readPixels && finish;
  }
};

// These three carry the standard OpenGL values, spelled out here because no GL header is included.
constexpr unsigned int kColorBufferBit = 0x4000;
constexpr unsigned int kRgba = 0x1908;
constexpr unsigned int kUnsignedByte = 0x1401;
// In milliseconds, the unit in which main compares timer readings.
constexpr uint32_t kFrameMs = 12;  // the engine's frame budget

// The display part the pump asks for: the window itself, full screen at the
// desktop's resolution, positions as they come.
class WindowDisplay final : public IPumpDisplay {
 public:
  // Keeps only a reference, so the window must outlive this object.
  explicit WindowDisplay(sys::Window& w) : window_(w) {}
  bool CheckDevice() override { return true; }
  void Restore() override {}
  void ResetFrameCount() override {}
  // Positions are handed back unscaled: (40, 25) comes out as (40, 25).
  void CursorPosition(int cx, int cy, int* x, int* y) override {
    *x = cx;
    *y = cy;
  }
  bool SetFullScreen(bool on) override { return window_.SetFullScreen(on); }
  bool IsFullScreen() override { return window_.IsFullScreen(); }
  void MouseMoved(int, int) override {}
  void MouseLeft() override {}
  void ReadDesktopMode() override {}
  void ToggleDebugInfo() override {}
  void ShowCursor(bool shown) override { window_.ShowSystemCursor(shown); }

 private:
  sys::Window& window_;
};

// Gives the first word of an event's log line. A type without a case here is logged as "unknown"
// rather than dropped.
const char* EventName(int type) {
  switch (type) {
    case kEventIdle: return "idle";
    case kEventNone: return "none";
    case kEventClose: return "close";
    case kEventQuit: return "quit";
    case kEventMouseDown: return "mousedown";
    case kEventMouseButton: return "mousebutton";
    case kEventMouseUp: return "mouseup";
    case kEventMouseMove: return "mousemove";
    case kEventMouseLeave: return "mouseleave";
    case kEventMouseHover: return "mousehover";
    case kEventKeyDown: return "keydown";
    case kEventKeyUp: return "keyup";
    case kEventChar: return "char8";
    case kEventUnicodeChar: return "char";
    case kEventRedraw: return "redraw";
    case kEventDisplayRestored: return "restored";
    case kEventActivate: return "activate";
    case kEventFullScreen: return "fullscreen";
    default: return "unknown";
  }
}

// Splits one hexadecimal number into three channels scaled to 0..1. For "3366cc" the value is
// 0x3366CC; shifting by 16 and masking leaves 0x33, which is 51, and 51 / 255 gives 0.2 for red.
// rgb is written only on success, so a refused text leaves the caller's colour as it was.
bool ParseColor(const char* text, float rgb[3]) {
  if (std::strlen(text) != 6) return false;
  char* end = nullptr;
  const unsigned long v = std::strtoul(text, &end, 16);
  // strtoul stops at the first character it can't use, so "3366cg" leaves end at the "g" and is
  // refused.
  if (*end != '\0') return false;
  rgb[0] = static_cast<float>((v >> 16) & 0xFF) / 255.0f;
  rgb[1] = static_cast<float>((v >> 8) & 0xFF) / 255.0f;
  rgb[2] = static_cast<float>(v & 0xFF) / 255.0f;
  return true;
}

const char* const kUsage =
    "usage: thornmere-window-demo [OPTION]...\n"
    "Opens the main window, clears it to a colour and ends when the window is closed.\n"
    "\n"
    "  --color RRGGBB    clear colour (default 3366cc)\n"
    "  --frames N        end after N drawn frames (a whole number of at least 1)\n"
    "  --pixel X,Y       with --frames: print the last frame's pixel at X,Y (from the top left)\n"
    "  --event-log FILE  write one line per engine event to FILE (\"-\": standard output)\n"
    "  --title TEXT      the window's title\n"
    "  --hidden          keep the window hidden\n"
    "  -h, --help        print this help and end\n"
    "  --version         print the version and end\n"
    "Status 2: an option was not understood.\n";

// A command line that is not understood: one line naming the problem.
int UsageError(const std::string& why) {
  // Returns the exit status instead of exiting, so main can write "return UsageError(...)".
  std::fprintf(stderr, "thornmere-window-demo: %s (thornmere-window-demo --help lists the options)\n",
               why.c_str());
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  float rgb[3] = {0x33 / 255.0f, 0x66 / 255.0f, 0xCC / 255.0f};
  // -1 means no limit; a given --frames is at least 1, so a negative value later tells that the
  // option was absent.
  long frames = -1;
  int pixelX = -1, pixelY = -1;
  std::string logPath;
  sys::WindowOptions windowOptions;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--help" || a == "-h") {
      std::fputs(kUsage, stdout);
      return 0;
    }
    if (a == "--version") {
      std::printf("thornmere-window-demo %s\n", THORNMERE_VERSION);
      return 0;
    }
    const bool valued =
        a == "--color" || a == "--frames" || a == "--pixel" || a == "--event-log" || a == "--title";
    // Checked before argv[++i] below, which would otherwise step past the last argument.
    if (valued && i + 1 >= argc) return UsageError(a + " needs a value");
    const std::string value = valued ? argv[++i] : std::string();
    if (a == "--color") {
      if (!ParseColor(value.c_str(), rgb))
        return UsageError("--color needs six hexadecimal digits, not '" + value + "'");
    } else if (a == "--frames") {
      char* end = nullptr;
      errno = 0;
      frames = std::strtol(value.c_str(), &end, 10);
      // The first character must be a digit because strtol itself would accept leading spaces and
      // a sign. errno catches a number too large for long, and *end catches trailing text such as
      // "5x".
      if (value.empty() || value[0] < '0' || value[0] > '9' || *end != '\0' || errno != 0 || frames <= 0)
        return UsageError("--frames needs a whole number of at least 1, not '" + value + "'");
    } else if (a == "--pixel") {
      char extra = 0;
      // The trailing %c detects leftovers: "10,20" converts two items and passes, "10,20x"
      // converts three and "10" only one, so both are refused.
      if (std::sscanf(value.c_str(), "%d,%d%c", &pixelX, &pixelY, &extra) != 2 || pixelX < 0 || pixelY < 0)
        return UsageError("--pixel needs X,Y (two whole numbers), not '" + value + "'");
    } else if (a == "--event-log") {
      logPath = value;
    } else if (a == "--title") {
      windowOptions.title = value;
    } else if (a == "--hidden") {
      windowOptions.visible = false;
    } else if (!a.empty() && a[0] == '-') {
      return UsageError("unknown option '" + a + "'");
    } else {
      return UsageError("unexpected argument '" + a + "'");
    }
  }
  // Tested after the loop so that the two options may come in either order.
  if (pixelX >= 0 && frames < 0) return UsageError("--pixel goes with --frames");

  FILE* log = nullptr;
  if (!logPath.empty()) {
    log = logPath == "-" ? stdout : std::fopen(logPath.c_str(), "w");
    if (!log) {
      std::fprintf(stderr, "cannot write %s\n", logPath.c_str());
      return 1;
    }
  }

  TPlatform platform;
  TString error;
  if (!platform.CreateMainWindow(windowOptions, &error)) {
    std::fprintf(stderr, "thornmere-window-demo: %s\n", error.CStr());
    return 1;
  }
  sys::Window& window = *platform.GetMainWindow();
  WindowDisplay display(window);
  platform.GetEventPump().SetDisplay(&display);
  Gl gl;
  if (!gl.Load(window)) {
    std::fprintf(stderr, "thornmere-window-demo: missing GL entry points\n");
    return 1;
  }
  if (log) {
    // Enough for a test driving the window from outside to find it.
    const char* display = std::getenv("DISPLAY");
    const char* auth = std::getenv("XAUTHORITY");
    std::fprintf(log, "ready pid=%d driver=%s display=%s xauthority=%s\n", sys::CurrentProcessId(),
                 sys::VideoDriverName().c_str(), display ? display : "", auth ? auth : "");
    // Flushed at once, as is each event line, so that a reader following the log doesn't wait for
    // a full buffer.
    std::fflush(log);
  }

  long drawn = 0;
  bool redraw = true;
  // Set one frame budget back so that the first idle tick is already due.
  uint32_t lastFrame = platform.GetTimer() - kFrameMs;
  int status = 0;
  for (;;) {
    TPlatformEvent e;
    platform.GetEvent(&e);
    if (e.type == kEventQuit) break;
    // Idle and empty events are left out, since they would swamp the log.
    if (log && e.type != kEventIdle && e.type != kEventNone) {
      std::fprintf(log, "%s code=%d x=%d y=%d flags=%d\n", EventName(e.type), e.code, e.x, e.y, e.flags);
      std::fflush(log);
    }
    // The loop isn't left here; it goes on until kEventQuit arrives above.
    if (e.type == kEventClose) platform.PostQuit(0);
    if (e.type == kEventRedraw || e.type == kEventActivate || e.type == kEventFullScreen) redraw = true;
    if (e.type != kEventIdle) continue;
    const uint32_t now = platform.GetTimer();
    // Unsigned subtraction stays right when the timer wraps: with lastFrame 0xFFFFFFFB and now 5
    // the difference is 10, still under 12, so the tick is passed over. A pending redraw skips the
    // wait.
    if (!redraw && now - lastFrame < kFrameMs) continue;
    // An invisible window is normally not drawn, and redraw stays set for when it shows again.
    // With --frames it is drawn anyway, or a --hidden run would never reach its count.
    if (!platform.GetEventPump().IsWindowVisible() && frames < 0) continue;
    redraw = false;
    lastFrame = now;
    int w = 0, h = 0;
    // Asked anew for every frame, so the viewport follows a resize or a switch to full screen.
    window.GetDrawableSize(&w, &h);
    gl.viewport(0, 0, w, h);
    gl.clearColor(rgb[0], rgb[1], rgb[2], 1.0f);
    gl.clear(kColorBufferBit);
    ++drawn;
    if (frames > 0 && drawn >= frames) {
      if (pixelX >= 0) {
        uint8_t px[4] = {0, 0, 0, 0};
        gl.finish();
        // GL counts rows from the bottom while --pixel counts from the top: in a drawable 600
        // high, Y 0 becomes row 599. The read comes before SwapBuffers because the back buffer's
        // content is undefined after a swap.
        gl.readPixels(pixelX, h - 1 - pixelY, 1, 1, kRgba, kUnsignedByte, px);
        std::printf("pixel %d %d %d %d %d\n", pixelX, pixelY, px[0], px[1], px[2]);
        std::fflush(stdout);
        // A pixel outside the drawable still gets its output line, but the exit status becomes 1.
        if (pixelX >= w || pixelY >= h) status = 1;
      }
      window.SwapBuffers();
      platform.PostQuit(0);
      continue;
    }
    window.SwapBuffers();
  }
  if (log) {
    std::fprintf(log, "exit frames=%ld\n", drawn);
    // stdout wasn't opened here, so it is left open.
    if (log != stdout) std::fclose(log);
  }
  return status;
}
