/*
 * Carries the event pump's requests to the display handler and the renderer, and converts mouse
 * positions from window to display coordinates. A mouse move runs through CursorPosition, is
 * stored with SetRenderPointerPosition for the render host to report, and then reaches the
 * handler, which draws the cursor. Without a handler, requests do nothing or answer false, but the
 * pointer position is still recorded.
 */
#include "engine/render/pump_display.h"

#include <cmath>

#include "engine/render/display_handler.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/gl_present.h"
#include "engine/sys/sdl/window.h"

namespace {
TDxDisplayHandler* DisplayHandler() { return TDxDisplayHandler::GetInstance(); }
}  // namespace

// Scales client units to drawable pixels, then maps the present rectangle onto the display. With
// client 1000 x 600, drawable 2000 x 1200, a rectangle 1600 x 1200 starting at x = 200 and display
// 800 x 600, point (300, 150) becomes (600, 300) and then (200, 150).
TPoint MapClientToDisplay(int clientX, int clientY, int clientW, int clientH, int drawableW, int drawableH,
                          const TRect& presentRect, int displayW, int displayH) {
  double x = clientX, y = clientY;
  if (clientW > 0 && clientH > 0) {
    x = x * drawableW / clientW;
    y = y * drawableH / clientH;
  }
  // A step with an empty size is skipped, which also avoids dividing by zero.
  if (presentRect.Width() > 0 && presentRect.Height() > 0 && displayW > 0 && displayH > 0) {
    x = (x - presentRect.left) * displayW / double(presentRect.Width());
    y = (y - presentRect.top) * displayH / double(presentRect.Height());
  }
  // Rounds down instead of towards zero, so -0.5 in the left border becomes -1 and not column 0.
  // Nothing is clamped: border points come out negative or beyond the display size.
  return TPoint(static_cast<int32_t>(std::floor(x)), static_cast<int32_t>(std::floor(y)));
}

// False means either a failed check or no handler.
bool TRenderPumpDisplay::CheckDevice() { return DisplayHandler() && DisplayHandler()->CheckDevice(); }

void TRenderPumpDisplay::Restore() {
  if (DisplayHandler()) DisplayHandler()->Restore();
}

void TRenderPumpDisplay::ResetFrameCount() {
  if (DisplayHandler()) DisplayHandler()->ResetFrameCount();
}

void TRenderPumpDisplay::CursorPosition(int clientX, int clientY, int* x, int* y) {
  TPoint p(clientX, clientY);
  sys::Window* w = GetRenderHost().GetMainWindow();
  const TGlPresentInfo info = GlCurrentPresentRect();
  // Without a window or a display width to map to, the client position is passed on unchanged.
  if (w && info.displayWidth > 0) {
    int cw = 0, ch = 0, dw = 0, dh = 0;
    w->GetClientSize(&cw, &ch);
    w->GetDrawableSize(&dw, &dh);
    p = MapClientToDisplay(clientX, clientY, cw, ch, dw, dh,
                           TRect(info.rect.left, info.rect.top, info.rect.right, info.rect.bottom),
                           info.displayWidth, info.displayHeight);
  }
  *x = p.x;
  *y = p.y;
}

bool TRenderPumpDisplay::SetFullScreen(bool fullScreen) {
  return DisplayHandler() && DisplayHandler()->SetFullScreen(fullScreen);
}

bool TRenderPumpDisplay::IsFullScreen() { return DisplayHandler() && DisplayHandler()->IsFullScreen(); }

void TRenderPumpDisplay::MouseMoved(int clientX, int clientY) {
  int x = 0, y = 0;
  CursorPosition(clientX, clientY, &x, &y);
  // Stored before the handler is looked up, so the position is known even when no cursor can be
  // drawn.
  SetRenderPointerPosition(TPoint(x, y));
  if (TDxDisplayHandler* h = DisplayHandler()) {
    h->UpdateWindowBounds();
    h->DrawCursor(x, y);
  }
}

void TRenderPumpDisplay::MouseLeft() {
  if (TDxDisplayHandler* h = DisplayHandler()) h->EraseCursor();
}

void TRenderPumpDisplay::ReadDesktopMode() {
  if (DisplayHandler()) DisplayHandler()->ReadDesktopMode();
}

void TRenderPumpDisplay::ToggleDebugInfo() {
  if (TRenderer* r = TRenderer::GetExistingInstance()) r->ToggleDebugInfo();
}

void TRenderPumpDisplay::ShowCursor(bool shown) {
  if (TDxDisplayHandler* h = DisplayHandler()) h->ShowCursor(shown);
}
