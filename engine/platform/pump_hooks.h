// What the event pump asks of the layers above it. Each layer registers its
// part with the pump (TEventPump::SetDisplay, ...); a part that is not
// registered counts as absent, as before that layer exists.
#pragma once

// The display handler and renderer.
class IPumpDisplay {
 public:
  virtual ~IPumpDisplay() = default;
  // False while the display is lost.
  virtual bool CheckDevice() = 0;
  // Rebuilds a lost display (it reports kEventDisplayRestored through
  // TEventPump::NotifyDisplayRestored when done).
  virtual void Restore() = 0;
  virtual void ResetFrameCount() = 0;
  // The display-area position of a point of the window's client area.
  virtual void CursorPosition(int clientX, int clientY, int* x, int* y) = 0;
  virtual bool SetFullScreen(bool fullScreen) = 0;
  virtual bool IsFullScreen() = 0;
  // The pointer moved to a client point: update the window bounds and draw
  // the software cursor there.
  virtual void MouseMoved(int clientX, int clientY) = 0;
  // The pointer left the window: erase the software cursor.
  virtual void MouseLeft() = 0;
  // The desktop mode changed while the window was hidden.
  virtual void ReadDesktopMode() = 0;
  // Alt+F1: the renderer's debug display.
  virtual void ToggleDebugInfo() = 0;
  // The platform's wish to show or hide the mouse cursor changed.
  virtual void ShowCursor(bool shown) { (void)shown; }
};

// The window manager.
class IPumpWindowManager {
 public:
  virtual ~IPumpWindowManager() = default;
  virtual void Invalidate() = 0;            // a redraw is due
  virtual bool IsSuspended() const = 0;     // a movie or web page covers the game
  virtual bool IsInputBlocked() const = 0;  // mouse buttons go to that movie or page
  virtual void StopMovieSafe() = 0;         // on a close request, when it has a script
};

// The sound manager.
class IPumpSound {
 public:
  virtual ~IPumpSound() = default;
  virtual void SetActive(bool active) = 0;  // hold or release every stream
  virtual void ServiceStreams() = 0;        // idle tick: stream ends and callbacks
};

// The game-state store.
class IPumpGameState {
 public:
  virtual ~IPumpGameState() = default;
  virtual void SetStateInt(const char* key, int value) = 0;
  virtual bool IsHandlerBusy() = 0;
};
