// The display as the platform sees it (IPlatformDisplay): set-up, the device
// test, the clip stack after a set-up, presenting state, vsync and the cursor
// slots. The renderer registers one with the platform while both exist.
#pragma once

#include "engine/platform/platform_display.h"

class TRenderPlatformDisplay : public IPlatformDisplay {
 public:
  void SetDisplay(int width, int height, bool fullScreen) override;
  void TestDevice() override;
  void ResetClip(int width, int height) override;
  void GetDisplaySize(int* width, int* height, bool* fullScreen) override;
  bool IsPresentDone() override;
  void OutOfVideoMemory() override;
  void SetVSync(bool on) override;
  bool SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool second) override;
  std::shared_ptr<TTexture> LoadSystemCursor() override;
};
