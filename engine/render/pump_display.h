// The display as the event pump sees it (IPumpDisplay): device checks and
// restores, full screen, the debug overlay switch, and the mouse, whose window
// positions are mapped into the display (which may be scaled and letterboxed
// inside the window).
#pragma once

#include "engine/core/rect.h"
#include "engine/platform/pump_hooks.h"

class TRenderPumpDisplay : public IPumpDisplay {
 public:
  bool CheckDevice() override;
  void Restore() override;
  void ResetFrameCount() override;
  void CursorPosition(int clientX, int clientY, int* x, int* y) override;
  bool SetFullScreen(bool fullScreen) override;
  bool IsFullScreen() override;
  void MouseMoved(int clientX, int clientY) override;
  void MouseLeft() override;
  void ReadDesktopMode() override;
  void ToggleDebugInfo() override;
  void ShowCursor(bool shown) override;
};

// A point of the window's client area (screen units, clientW x clientH) in
// display coordinates, when the drawable is drawableW x drawableH pixels and
// the display (displayW x displayH) is shown in presentRect of the drawable.
TPoint MapClientToDisplay(int clientX, int clientY, int clientW, int clientH, int drawableW, int drawableH,
                          const TRect& presentRect, int displayW, int displayH);
