// TPlatform: the facade through which the engine reaches the main window,
// its events, the timer, the clipboard and the browser. One instance,
// reachable through TPlatform::GetInstance while it lives.
//
// The start-up that builds the whole engine around it (settings, folders,
// managers) grows on top of this; what is here is the window and event side.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "engine/core/random.h"
#include "engine/core/settings.h"
#include "engine/core/task.h"
#include "engine/core/timesource.h"
#include "engine/core/tstring.h"
#include "engine/platform/event_pump.h"
#include "engine/platform/platform_display.h"
#include "engine/platform/platform_event.h"
#include "engine/platform/platform_sound.h"

namespace sys {
class NativeMessageSource;
class Window;
struct WindowOptions;
}  // namespace sys

struct TPlatformOptions {
  bool utf8Mode = true;  // texts are UTF-8 (else bytes of the Western code page)
  bool hosted = false;
  bool pqMode = false;
  // Time and waiting; null/empty: the system timer, counting from the
  // platform's construction. Either is the platform time source while the
  // platform lives.
  const TTimeSource* time = nullptr;
  std::function<void(uint32_t)> sleep;
  // Opens web pages; empty: the desktop's opener. Tests record instead.
  std::function<bool(const std::string& url)> openWebLink;
  // The start time (milliseconds since the machine started) that seeds the
  // run-time generator and through it the platform generator; empty: read
  // from the system, so that every start draws other numbers.
  std::optional<uint32_t> startTime;
  // Without a main window (a message source instead), IsForeground answers
  // the pump's activation flag (on at the start; kActivateApp messages
  // switch it) rather than false. Headless runs of the whole game use it.
  bool windowlessForeground = false;
  // Fills the bytes of each new GUID (CreateGuid, which also seeds the
  // particle systems' generator); empty: the system's random source. A
  // headless run that must draw the same frames each time passes a seeded
  // one.
  std::function<void(uint8_t* bytes, size_t count)> guidBytes;
};

// How the display is scaled into a host window.
struct TViewportScale {
  bool hosted = false;
  float x = 1.0f, y = 1.0f;
};

class TPlatform {
 public:
  explicit TPlatform(const TPlatformOptions& options = {});
  ~TPlatform();
  TPlatform(const TPlatform&) = delete;
  TPlatform& operator=(const TPlatform&) = delete;

  // The one instance, null before construction and after destruction.
  static TPlatform* GetInstance();

  // Opens the main window with its GL context and takes its messages from
  // the system. False (and the reason logged and in *error) on failure.
  bool CreateMainWindow(const sys::WindowOptions& options, TString* error = nullptr);
  // Takes messages from the given source instead (not owned), without a
  // window: headless runs and tests.
  void UseMessageSource(sys::NativeMessageSource* source);

  sys::Window* GetMainWindow() const { return window_.get(); }
  TEventPump& GetEventPump() { return *pump_; }

  // One event per call (see TEventPump).
  void GetEvent(TPlatformEvent* event);
  // Milliseconds since the platform started (wraps modulo 2^32).
  uint32_t GetTimer() const;
  void Sleep(uint32_t ms);
  // Ends the message loop: a kEventQuit after the messages already waiting.
  void PostQuit(int exitCode);
  void SetWindowTitle(const TString& title);
  // The main window has the input focus; without a window, false (or the
  // pump's activation flag with windowlessForeground).
  bool IsForeground() const;
  bool SetFullScreen(bool fullScreen);
  bool IsFullScreen();
  // Opens an http or https address in the browser; anything else is refused
  // and logged.
  void LaunchBrowser(const TString& url);
  bool StringToClipboard(const TString& text);
  TString StringFromClipboard();
  // Shows or hides the system pointer over the window (when the wish changes).
  void SetCursorVisible(bool visible);
  bool IsCursorVisible() const { return cursorVisible_; }
  int GetMouseMode() const { return 0; }  // absolute coordinates, always

  // The per-frame task list: run by the window manager each frame and by
  // the pump on every idle tick (pass 0).
  void AddTask(TTask* task) { tasks_.AddTask(task); }
  // False when the task was not in the list.
  bool RemoveTask(TTask* task) { return tasks_.RemoveTask(task); }
  TTaskList& GetTaskList() { return tasks_; }

  // The next number of the platform's generator.
  uint32_t Random() { return random_.Next(); }

  // The display (registered by the renderer; null: none). Not owned. A
  // "vsync" stored before it comes reaches it on registration.
  void SetDisplay(IPlatformDisplay* display);
  IPlatformDisplay* GetDisplay() const { return display_; }
  // Display set-up: the display (window or full screen), the one-time device
  // test, the cursors again, and the whole display as the clip rectangle.
  void InitDisplay(int width, int height, bool fullScreen);
  // The display's size and mode (zeros without a display).
  void GetDisplayMode(int* width, int* height, bool* fullScreen);
  // False while the last frame is still being shown; the window manager
  // starts no frame before it is true.
  bool IsPresentDone();
  // Video memory ran out: the display drops to its low-memory mode.
  void OutOfVideoMemory();
  TViewportScale GetViewportScale() const {
    return TViewportScale{options_.hosted, viewScaleX_, viewScaleY_};
  }

  // The cursor slots: the normal cursor and the second cursor, each an
  // image with its hot spot. An empty normal image shows the system cursor
  // (the slot stays empty); nothing is shown while the cursor is hidden.
  void SetMouseCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool second);
  // Shows both slots again (after a display change).
  void RefreshCursors();

  bool IsUtf8Mode() const { return options_.utf8Mode; }
  // The GUID byte source of the options (empty: the system's).
  const std::function<void(uint8_t*, size_t)>& GetGuidBytes() const { return options_.guidBytes; }

  // The maker of the sound manager (installed by the sound layer; an empty
  // one removes it). Process-wide, so it may be set before a platform exists.
  static void SetSoundMaker(TSoundMaker maker);
  // Makes the sound manager on the first call (nothing without a maker) and
  // returns its Init result; false without a manager.
  bool InitSound();
  // The manager, null until InitSound made one. It is deleted at shutdown
  // after the windows.
  IPlatformSound* GetSoundManager() const { return sound_.get(); }

 private:
  class SystemTime;
  class GameStateLink;

  TPlatformOptions options_;
  std::unique_ptr<SystemTime> systemTime_;
  TTimeSource* previousTime_ = nullptr;
  bool timeInstalled_ = false;
  const TTimeSource* time_ = nullptr;
  std::unique_ptr<GameStateLink> gameState_;
  std::unique_ptr<IPlatformSound> sound_;
  std::unique_ptr<sys::Window> window_;
  std::unique_ptr<sys::NativeMessageSource> ownSource_;
  std::unique_ptr<sys::NativeMessageSource> nullSource_;
  sys::NativeMessageSource* source_ = nullptr;
  std::unique_ptr<TEventPump> pump_;
  TTaskList tasks_;
  TMersenneTwister random_;
  bool cursorVisible_ = true;
  TPlatformSettingHooks settingHooks_;
  IPlatformDisplay* display_ = nullptr;
  float viewScaleX_ = 1.0f, viewScaleY_ = 1.0f;
  struct CursorSlot {
    std::shared_ptr<TTexture> image;
    int hotX = 0, hotY = 0;
  };
  CursorSlot normalCursor_, secondCursor_;
  std::shared_ptr<TTexture> systemCursor_;
};
