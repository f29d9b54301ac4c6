// TSoftwareCursor: the mouse cursor the engine draws itself over the frame.
//
// The game's cursors are textures with alpha, which the system pointer cannot
// show, so the cursor is drawn into the shown surface (or, while presenting,
// the back surface), with the background under it kept in one of two save
// buffers and the cursor composed in a third from pre-multiplied spans. Two
// slots exist: the normal image (opaque apart from its magenta key colour)
// and a second image blended by its alpha, which, while hosted ("activex"),
// becomes a hardware cursor instead.
//
// It lives in a display context and draws on that context's surfaces. The
// main thread and the cursor thread both call it; every operation that
// touches the surfaces holds the cursor mutex, which display set-up and
// presentation hold as well.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/task.h"
#include "engine/render/dx_context.h"

class TTexture;
class TSoftwareCursor;

// One pixel of the cursor in drawing form: colour values already multiplied by
// alpha (in the display's channel layout) and 255 - alpha.
struct TCursorPixel {
  uint16_t color[3] = {0, 0, 0};  // red, green, blue
  uint8_t inverseAlpha = 255;
};
struct TCursorSpan {
  uint16_t x = 0, y = 0;
  std::vector<TCursorPixel> pixels;
};

// Runs after every display restore and rebuilds the cursor images.
class MouseTextureListener : public TTask {
 public:
  explicit MouseTextureListener(TSoftwareCursor* cursor) : cursor_(cursor) {}
  ~MouseTextureListener() override;
  bool Run() override;
  void Detach() { cursor_ = nullptr; }

 private:
  TSoftwareCursor* cursor_;
};

class TSoftwareCursor {
 public:
  explicit TSoftwareCursor(TDXContext& context);
  ~TSoftwareCursor();
  TSoftwareCursor(const TSoftwareCursor&) = delete;
  TSoftwareCursor& operator=(const TSoftwareCursor&) = delete;

  // Sets a slot; an empty texture clears it. False without a device or when
  // the save buffers cannot be made.
  bool SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY, bool second);
  // Draws the cursor at the stored mouse position. A given position (x not
  // -1) only changes how long it waits for the mutex and when it draws; with
  // force it draws into the back surface. Returns the mouse position used.
  TPoint DrawCursor(int x, int y, bool force);
  void EraseCursor();
  void ShowCursor(bool visible);
  void ApplyCursorVisibility(bool visible);
  void ResetCursor();
  TPoint GetCursorPosition();
  void UpdateWindowBounds();
  // Rebuilds both images after a display restore.
  void RestoreMouseImage();
  void EraseCursorFromSurface();
  // Full screen: the back surface becomes the shown frame without the cursor.
  bool RestoreBackground();

  bool HasCursorImage() const { return cursorWidth_ > 0; }
  bool IsCursorDrawn() const { return cursorDrawn_; }
  // Either slot holds an image.
  bool HasAnyImage() const { return normalImage_ != nullptr || secondImage_ != nullptr; }

  // The context's side: the state after a new display is made, the device
  // going away, and the two halves of presenting (the caller holds the mutex).
  void ResetCursorState();
  void ForgetPosition();
  void ReleaseSaveBuffers();
  // Before the back surface is shown: repairs lost images and save buffers
  // and draws the cursor into the back surface. False: skip this present.
  bool BeforePresent();
  // After it was shown: a window takes the cursor out of the back surface
  // again (the shown surface keeps it).
  void AfterPresent();

  // Re-entrant for its holder: display set-up and the cursor operations nest.
  std::recursive_timed_mutex& Mutex() { return mutex_; }

 private:
  friend class MouseTextureListener;
  struct CursorRects {
    TRect dst, src;
    bool valid = false;
  };
  TGfxDevice* Device() const { return context_.GetDevice(); }
  CDisplay& Display() { return context_.Display(); }
  CursorRects ComputeCursorRects(TPoint p, const TRect& bounds) const;
  void ReadMousePosition();
  bool CreateSaveBuffers();
  bool ShouldDrawCursor(bool positionGiven);
  void BuildSpans(const std::shared_ptr<TTexture>& texture, bool alphaSpans, std::vector<TCursorSpan>* out);
  void BlendSpans(const std::vector<TCursorSpan>& spans, uint8_t* bits, int pitch, const TGfxPixelFormat& f);
  void PutBackground(TGfxSurfaceId surface);
  bool MakeHardwareCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY);

  TDXContext& context_;
  MouseTextureListener* restoreListener_ = nullptr;
  int saveIndex_ = 0;
  uint32_t lastDrawTime_ = 0;
  bool drawIntoBack_ = false;
  CDisplaySurface saveBuffers_[3];  // two backgrounds and the composition
  bool cursorDrawn_ = false;
  bool saveBuffersImpossible_ = false;
  bool surfacesLost_ = false;
  bool saveBuffersNeedRecreation_ = false;
  TPoint mousePosition_{-1, -1};
  TPoint drawnPosition_{-1, -1};
  int cursorOffsetX_ = 0, cursorOffsetY_ = 0;
  int cursorWidth_ = 0, cursorHeight_ = 0;
  bool positionKnown_ = false;
  std::shared_ptr<TTexture> normalImage_;
  std::shared_ptr<TTexture> secondImage_;
  std::vector<TCursorSpan> normalSpans_, secondSpans_;
  bool secondActive_ = false;
  bool cursorVisible_ = true;
  bool cursorIcon_ = false;  // a hardware cursor was made from the second image
  int secondHotX_ = 0, secondHotY_ = 0;
  int normalHotX_ = 0, normalHotY_ = 0;
  bool restoringMouseImage_ = false;
  std::recursive_timed_mutex mutex_;
};
