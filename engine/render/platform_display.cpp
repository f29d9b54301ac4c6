/*
 * Forwards the platform's display requests to the display handler, or to the renderer for the clip
 * stack. The target is looked up anew at each call, so requests made while there is none do
 * nothing or get a neutral answer. Loading the system cursor is the exception with logic of its
 * own: it tries the image file and falls back to a built-in picture.
 */
#include "engine/render/platform_display.h"

#include "engine/core/log.h"
#include "engine/files/system_cursor.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"

namespace {
TDxDisplayHandler* Handler() { return TDxDisplayHandler::GetInstance(); }
}  // namespace

void TRenderPlatformDisplay::SetDisplay(int width, int height, bool fullScreen) {
  if (TDxDisplayHandler* h = Handler()) h->SetDisplay(width, height, fullScreen, false, false, false);
}

void TRenderPlatformDisplay::TestDevice() {
  if (TDxDisplayHandler* h = Handler()) h->TestDevice();
}

void TRenderPlatformDisplay::ResetClip(int width, int height) {
  if (TRenderer* r = TRenderer::GetExistingInstance()) {
    // Popping first replaces the top rectangle, so repeated set-ups do not pile up entries.
    r->PopClipRect();
    r->PushClipRect(TRect(0, 0, width, height));
  }
}

// Without a handler the outputs are still written, as 0 x 0 and windowed, so the pointers must not
// be null.
void TRenderPlatformDisplay::GetDisplaySize(int* width, int* height, bool* fullScreen) {
  if (TDxDisplayHandler* h = Handler()) {
    h->GetDisplaySize(width, height, fullScreen);
    return;
  }
  *width = *height = 0;
  *fullScreen = false;
}

bool TRenderPlatformDisplay::IsPresentDone() {
  TDxDisplayHandler* h = Handler();
  // With no handler no present can be pending, so a caller waiting for it may go on.
  return h ? h->IsPresentDone() : true;
}

void TRenderPlatformDisplay::OutOfVideoMemory() {
  if (TDxDisplayHandler* h = Handler()) h->OutOfVideoMemory();
}

void TRenderPlatformDisplay::SetVSync(bool on) {
  if (TDxDisplayHandler* h = Handler()) h->SetVSync(on);
}

bool TRenderPlatformDisplay::SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY,
                                            bool second) {
  TDxDisplayHandler* h = Handler();
  // False also when there is no handler to take the image.
  return h && h->SetCursorImage(texture, hotX, hotY, second);
}

std::shared_ptr<TTexture> TRenderPlatformDisplay::LoadSystemCursor() {
  if (std::shared_ptr<TTexture> image = TTexture::GetOffscreenImage(kSystemCursorFileName)) return image;
  LogPrintf("The cursor image \"%s\" cannot be read; the built-in arrow is used", kSystemCursorFileName);
  // Must precede the second lookup, which asks for the same name again and relies on this
  // registration.
  RegisterBuiltinCursorImage();
  return TTexture::GetOffscreenImage(kSystemCursorFileName);
}
