// The event pump: native messages in, engine events out, one per call.
//
// It plays two parts. As the main window's procedure it sees every message
// (sent ones only there) and records what changed: visibility, activation,
// a close request, a pending paint, the mouse leaving. As the pump proper
// (GetEvent) it reports those records first, one per call and in a fixed
// order, then takes one waiting message and turns it into an event; with
// nothing waiting it services the sound streams, runs the per-frame tasks,
// returns an idle tick and waits up to 1 ms.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/core/timesource.h"
#include "engine/platform/platform_event.h"
#include "engine/platform/pump_hooks.h"
#include "engine/sys/sdl/native_message.h"

namespace sys {
class Window;
}

struct TEventPumpOptions {
  bool utf8Mode = true;  // characters as code points (kEventUnicodeChar), else 8-bit
  bool hosted = false;   // inside another program's window
  bool pqMode = false;   // hosted, reporting full-screen wishes to the host
};

class TEventPump {
 public:
  // The pump reads time from `time` and waits through `sleep` (a test
  // advances its manual clock there). Neither is owned.
  TEventPump(sys::NativeMessageSource& source, const TTimeSource& time, std::function<void(uint32_t)> sleep,
             TEventPumpOptions options = {});

  // One event per call.
  void GetEvent(TPlatformEvent* event);

  // The window procedure: what a message changes in the window's state.
  void WindowProc(const sys::NativeMessage& message);

  // Where messages come from (not owned; must outlive its use here).
  void SetSource(sys::NativeMessageSource& source) { source_ = &source; }
  sys::NativeMessageSource& Source() { return *source_; }

  // Parts of the layers above (null: absent). Not owned.
  void SetWindow(sys::Window* window) { window_ = window; }
  void SetDisplay(IPumpDisplay* display) { display_ = display; }
  void SetWindowManager(IPumpWindowManager* wm) { windowManager_ = wm; }
  void SetSound(IPumpSound* sound) { sound_ = sound; }
  void SetGameState(IPumpGameState* gameState) { gameState_ = gameState; }
  void SetCloseListeners(std::function<void()> notifyAll) { notifyClose_ = std::move(notifyAll); }
  void SetFrameTasks(std::function<void()> runAll) { frameTasks_ = std::move(runAll); }
  IPumpDisplay* Display() const { return display_; }
  sys::Window* MainWindow() const { return window_; }

  // The display handler finished restoring a lost display.
  void NotifyDisplayRestored() { displayRestoredPending_ = true; }

  // Full screen through the display handler (false without one).
  bool SetFullScreen(bool fullScreen);
  bool IsFullScreen();

  // Visibility and activation, as the window procedure changes them.
  void SetVisible(bool visible);
  void SetAppActive(bool active);

  bool IsWindowVisible() const { return windowVisible_; }
  bool IsAppActive() const { return appActive_; }
  bool IsInactiveFullScreen() const { return inactiveFullScreen_; }
  const TEventPumpOptions& Options() const { return options_; }
  void SetOptions(const TEventPumpOptions& options) { options_ = options; }

  // A click that activates the window, and anything within this time of it,
  // never reaches the game.
  static constexpr uint32_t kActivationClickGuardMs = 400;

 private:
  bool PeekPosted(sys::NativeMessage* message);
  void FillFromMessage(const sys::NativeMessage& m, TPlatformEvent* e);
  void IdleTick(TPlatformEvent* e);
  void KeepInFront();
  bool ButtonGuard(bool release);
  void Position(const sys::NativeMessage& m, TPlatformEvent* e);
  void Sleep(uint32_t ms) {
    if (sleep_) sleep_(ms);
  }

  sys::NativeMessageSource* source_;
  const TTimeSource& time_;
  std::function<void(uint32_t)> sleep_;
  TEventPumpOptions options_;

  sys::Window* window_ = nullptr;
  IPumpDisplay* display_ = nullptr;
  IPumpWindowManager* windowManager_ = nullptr;
  IPumpSound* sound_ = nullptr;
  IPumpGameState* gameState_ = nullptr;
  std::function<void()> notifyClose_;
  std::function<void()> frameTasks_;

  // Window state kept by the window procedure and reported by the pump.
  bool displayRestoredPending_ = false;
  bool windowVisible_ = true;
  bool visibilityChanged_ = false;
  bool closeRequested_ = false;
  bool displayLossLogged_ = false;
  int closeCode_ = 0;
  bool appActive_ = true;
  int windowFocus_ = -1;  // as last logged: -1 not yet known, 0 lost, 1 gained
  bool activationChanged_ = false;
  bool inactiveFullScreen_ = false;
  bool paintPending_ = false;
  bool mouseActivation_ = false;
  uint32_t mouseActivationTime_ = 0;
  bool hoverTracking_ = false;
  bool mouseLeftPending_ = false;
  bool leaveTracking_ = false;
  bool movedAway_ = false;
  bool firstCall_ = true;
  uint32_t leadingSurrogate_ = 0;
  int lastClientX_ = 0;
  int lastClientY_ = 0;
};
