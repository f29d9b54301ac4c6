// The display as the platform sees it. The renderer, above this layer,
// registers one with TPlatform::SetDisplay when it is made and removes it when
// it goes; until then the platform's display operations do nothing (or
// answer as a display that does not exist).
#pragma once

#include <memory>

class TTexture;

class IPlatformDisplay {
 public:
  virtual ~IPlatformDisplay() = default;
  // Sets the display up (or changes it): a window or full screen of the size.
  virtual void SetDisplay(int width, int height, bool fullScreen) = 0;
  // The one-time device test; later calls do nothing.
  virtual void TestDevice() = 0;
  // After a set-up: the clip stack drops its top (never its bottom entry)
  // and takes {0, 0, width, height}.
  virtual void ResetClip(int width, int height) = 0;
  virtual void GetDisplaySize(int* width, int* height, bool* fullScreen) = 0;
  // False while the last frame is still being shown.
  virtual bool IsPresentDone() = 0;
  virtual void OutOfVideoMemory() = 0;
  virtual void SetVSync(bool on) = 0;
  // Shows a cursor slot's image (an empty one clears the slot).
  virtual bool SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool second) = 0;
  // The system cursor image, "__systemcursor__.png"; the built-in arrow
  // when that cannot be read. Null only without a display.
  virtual std::shared_ptr<TTexture> LoadSystemCursor() = 0;
};
