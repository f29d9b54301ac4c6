// Where the display appears in the window (for mapping mouse positions), without
// needing the device: the last rectangle the GL device presented into, in
// drawable pixels with a top-left origin, and the display size it scales from.
#pragma once

#include "engine/sys/gl/gfx_device.h"

struct TGlPresentInfo {
  TGfxRect rect;         // inside the drawable
  int displayWidth = 0;  // the display the engine draws
  int displayHeight = 0;
};

TGlPresentInfo GlCurrentPresentRect();
void GlSetCurrentPresentRect(const TGlPresentInfo& info);
