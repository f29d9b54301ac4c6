// Opens the renderer on a hidden GL window for the drawing benchmarks: the
// device factory, a windowed display of the given size, the device test and
// the bottom clip rectangle. False when no display could be made here.
#pragma once

#include <memory>

#include "engine/core/rect.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/gl_device.h"
#include "engine/sys/sdl/window.h"

inline bool OpenHeadlessDisplay(int width = 1024, int height = 768) {
  SetGfxDeviceFactory([] {
    sys::WindowOptions o;
    o.visible = false;
    return std::make_unique<TGlDevice>(sys::Window::Open(o));
  });
  TRenderer* r = TRenderer::GetInstance();
  TDxDisplayHandler* h = r->GetDisplayHandler();
  h->SetDisplay(width, height, false, true, true, false);
  if (!h->IsReady()) return false;
  h->TestDevice();
  r->PushClipRect(TRect(0, 0, width, height));
  return true;
}
