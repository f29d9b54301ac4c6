/*
 * Draws the mouse cursor in software and removes it again by saving the pixels beneath it.
 * SetCursorImage turns a texture into spans of visible pixels and sizes the save buffers;
 * DrawCursor saves the background, blends the spans onto a copy and puts the result on the front
 * surface, or on the back buffer when forced. Save buffers 0 and 1 take turns holding the
 * background, with saveIndex_ naming the one in use, and buffer 2 is where the picture is put
 * together. BeforePresent and AfterPresent go around a present. The mutex is recursive because
 * methods that hold it call one another.
 */
#include "engine/render/software_cursor.h"

#include <algorithm>
#include <chrono>
#include <cmath>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/render/display_handler.h"
#include "engine/render/render_host.h"
#include "engine/render/texture.h"
#include "engine/sys/gl/gfx_pixels.h"

namespace {

// Halves go up, for negative values too: 2.5 gives 3 and -1.5 gives -1. A plain cast would cut
// toward zero and shift positions left of or above the origin.
int RoundCursorPixel(double v) { return static_cast<int>(std::floor(v + 0.5)); }

bool Overlap(const TRect& a, const TRect& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

TGfxRect CursorGfxRect(const TRect& r) { return TGfxRect{r.left, r.top, r.right, r.bottom}; }

float CursorViewScale() {
  TDxDisplayHandler* h = TDxDisplayHandler::GetInstance();
  return h ? h->ViewScale() : 1.0f;
}

}  // namespace

MouseTextureListener::~MouseTextureListener() {
  if (cursor_) cursor_->restoreListener_ = nullptr;
}

bool MouseTextureListener::Run() {
  if (cursor_) cursor_->RestoreMouseImage();
  return true;
}

TSoftwareCursor::TSoftwareCursor(TDXContext& context) : context_(context) { ResetCursorState(); }

TSoftwareCursor::~TSoftwareCursor() {
  // The listener belongs to the restore list; it only forgets this cursor.
  if (restoreListener_) {
    restoreListener_->Detach();
    restoreListener_ = nullptr;
  }
  cursorIcon_ = false;
  ReleaseSaveBuffers();
}

void TSoftwareCursor::ForgetPosition() {
  mousePosition_ = TPoint(-1, -1);
  positionKnown_ = false;
}

// Repairs come first: images are loaded again, then the save buffers are made. While either is
// still outstanding the result is false and no cursor is drawn.
bool TSoftwareCursor::BeforePresent() {
  if (surfacesLost_) RestoreMouseImage();
  if (saveBuffersNeedRecreation_ && cursorWidth_ > 0) {
    if (CreateSaveBuffers()) saveBuffersNeedRecreation_ = false;
  }
  if (surfacesLost_ || saveBuffersNeedRecreation_) return false;
  cursorDrawn_ = false;
  DrawCursor(-1, -1, true);
  return true;
}

// In windowed mode the cursor is taken off the back buffer again. cursorDrawn_ must keep its value
// through this, because the next unforced draw works on the front surface and uses the flag to put
// the old background back there.
void TSoftwareCursor::AfterPresent() {
  if (!Display().windowed) return;
  const bool drawn = cursorDrawn_;
  EraseCursorFromSurface();
  // The shown surface still carries the cursor.
  cursorDrawn_ = drawn;
}

void TSoftwareCursor::ResetCursorState() {
  mousePosition_ = TPoint(-1, -1);
  drawnPosition_ = TPoint(-1, -1);
  positionKnown_ = false;
  cursorDrawn_ = false;
  saveIndex_ = 0;
}

void TSoftwareCursor::ResetCursor() {
  std::lock_guard<std::recursive_timed_mutex> lock(mutex_);
  ResetCursorState();
  Display().ReadWindowRect();
}

void TSoftwareCursor::ReadMousePosition() {
  TPoint p;
  if (!GetRenderHost().GetMousePosition(&p)) {
    mousePosition_ = TPoint(-1, -1);
    return;
  }
  const double scale = CursorViewScale();
  // Screen pixels become window units: with the mouse at x 500, the window at 100 and a scale of
  // 2, the result is 200.
  mousePosition_ = TPoint(static_cast<int32_t>((p.x - Display().windowRect.left) / scale),
                          static_cast<int32_t>((p.y - Display().windowRect.top) / scale));
}

TPoint TSoftwareCursor::GetCursorPosition() {
  std::lock_guard<std::recursive_timed_mutex> lock(mutex_);
  ReadMousePosition();
  return mousePosition_;
}

void TSoftwareCursor::UpdateWindowBounds() {
  std::lock_guard<std::recursive_timed_mutex> lock(mutex_);
  TRect before = Display().windowRect;
  Display().ReadWindowRect();
  // The saved background belongs to the window's old place; clearing cursorDrawn_ keeps it from
  // being pasted at the new one.
  if (!(before == Display().windowRect)) {
    cursorDrawn_ = false;
    ReadMousePosition();
  }
}

// Places the cursor and clips it to the bounds, cutting dst and src by the same amount. With
// bounds from 0, offset -4, p.x 2, scale 1 and width 32, dst starts as -2..30 and becomes 0..30,
// while src becomes 2..32. src also addresses the save buffers, which have the cursor's size. Test
// valid before using either rectangle.
TSoftwareCursor::CursorRects TSoftwareCursor::ComputeCursorRects(TPoint p, const TRect& bounds) const {
  CursorRects r;
  const double scale = CursorViewScale();
  const int px = RoundCursorPixel(p.x * scale), py = RoundCursorPixel(p.y * scale);
  r.dst = TRect(bounds.left + cursorOffsetX_ + px, bounds.top + cursorOffsetY_ + py, 0, 0);
  r.dst.right = r.dst.left + cursorWidth_;
  r.dst.bottom = r.dst.top + cursorHeight_;
  r.src = TRect(0, 0, cursorWidth_, cursorHeight_);
  if (!Overlap(r.dst, bounds)) return r;
  if (r.dst.left < bounds.left) {
    r.src.left += bounds.left - r.dst.left;
    r.dst.left = bounds.left;
  }
  if (r.dst.top < bounds.top) {
    r.src.top += bounds.top - r.dst.top;
    r.dst.top = bounds.top;
  }
  if (r.dst.right > bounds.right) {
    r.src.right -= r.dst.right - bounds.right;
    r.dst.right = bounds.right;
  }
  if (r.dst.bottom > bounds.bottom) {
    r.src.bottom -= r.dst.bottom - bounds.bottom;
    r.dst.bottom = bounds.bottom;
  }
  r.valid = true;
  return r;
}

void TSoftwareCursor::ReleaseSaveBuffers() {
  for (CDisplaySurface& s : saveBuffers_) s.Free(Device());
}

// True means there is nothing to retry, not that the buffers exist: it is also returned without an
// open device and when video memory is too small. Other failures return false and ask for a new
// attempt through saveBuffersNeedRecreation_.
bool TSoftwareCursor::CreateSaveBuffers() {
  ReleaseSaveBuffers();
  if (saveBuffersImpossible_ || !Device() || !Device()->IsOpen()) return true;
  TGfxSurfaceDesc d;
  d.width = cursorWidth_;
  d.height = cursorHeight_;
  d.caps = kGfxCapsOffscreenPlain;
  d.hasFormat = true;
  d.format = context_.GetDisplayFormat();
  for (CDisplaySurface& s : saveBuffers_) {
    TGfxResult r = s.Make(Device(), d);
    if (r == kGfxErrOutOfVideoMemory) {
      Device()->EvictManagedTextures();
      r = s.Make(Device(), d);
      if (r == kGfxErrOutOfVideoMemory) {
        // Too little video memory even so: no software cursor, and no error.
        saveBuffersImpossible_ = true;
        saveBuffersNeedRecreation_ = false;
        ReleaseSaveBuffers();
        return true;
      }
    }
    if (GfxFailed(r)) {
      ReportDxError(r);
      ReleaseSaveBuffers();
      saveBuffersNeedRecreation_ = true;
      return false;
    }
  }
  return true;
}

// Turns the picture into horizontal runs of visible pixels, so blending need not test
// transparency. A row with pixels visible at 2, 3 and 5 gives one span at x 2 with two pixels and
// one at x 5. With alphaSpans, visible means nonzero alpha; otherwise near-magenta is the
// transparent colour and the rest is opaque.
void TSoftwareCursor::BuildSpans(const std::shared_ptr<TTexture>& texture, bool alphaSpans,
                                 std::vector<TCursorSpan>* out) {
  out->clear();
  if (!texture) return;
  uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!texture->Lock(&pixels, &pitch)) {
    surfacesLost_ = true;
    saveBuffersNeedRecreation_ = true;
    return;
  }
  const TGfxPixelFormat& f = context_.GetDisplayFormat();
  const bool packed16 = f.bitCount <= 16;
  const uint32_t masks[3] = {f.rMask, f.gMask, f.bMask};
  // Colours are stored already multiplied by alpha. The product is at most 255 * 255 = 65025, so
  // it fits 16 bits. For packed formats it is cut to the channel's width and moved into place:
  // 65025 in a 5-bit channel at shift 11 becomes 31, stored as 63488.
  auto makePixel = [&](uint32_t argb, uint32_t alpha) {
    TCursorPixel p;
    const uint32_t channels[3] = {(argb >> 16) & 0xFF, (argb >> 8) & 0xFF, argb & 0xFF};
    for (int i = 0; i < 3; ++i) {
      uint32_t product = channels[i] * alpha;
      if (packed16) {
        int bits = GfxMaskBits(masks[i]);
        product = (product >> (16 - bits)) << GfxMaskShift(masks[i]);
      }
      p.color[i] = static_cast<uint16_t>(product);
    }
    p.inverseAlpha = static_cast<uint8_t>(255 - alpha);
    return p;
  };
  // The spans cover the picture; the rest of the surface stays transparent.
  TTextureData* data = texture->GetTextureData();
  const int w = static_cast<int>(data->imageWidth);
  const int h = static_cast<int>(data->imageHeight);
  for (int y = 0; y < h; ++y) {
    // pitch counts pixels here, since it steps a uint32_t pointer; in BlendSpans it counts bytes.
    const uint32_t* row = pixels + size_t(y) * size_t(pitch);
    int x = 0;
    while (x < w) {
      auto opaque = [&](uint32_t px) {
        if (alphaSpans) return (px >> 24) != 0;
        uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        return !(r > 239 && g == 0 && b > 239);
      };
      if (!opaque(row[x])) {
        ++x;
        continue;
      }
      TCursorSpan span;
      span.x = static_cast<uint16_t>(x);
      span.y = static_cast<uint16_t>(y);
      while (x < w && opaque(row[x])) {
        span.pixels.push_back(makePixel(row[x], alphaSpans ? (row[x] >> 24) : 255u));
        ++x;
      }
      out->push_back(std::move(span));
    }
  }
  texture->Unlock();
}

// Adds background * inverseAlpha to the premultiplied colour and divides by 256. On the byte path,
// channel 200 at alpha 128 over 100 gives (100 * 127 + 25600) >> 8 = 149. Since the two weights
// add up to 255, no sum there passes 65025 and no clamp is needed.
void TSoftwareCursor::BlendSpans(const std::vector<TCursorSpan>& spans, uint8_t* bits, int pitch,
                                 const TGfxPixelFormat& f) {
  const int bpp = GfxBytesPerPixel(f);
  const uint32_t masks[3] = {f.rMask, f.gMask, f.bMask};
  for (const TCursorSpan& span : spans) {
    // Spans are cut at the cursor's width and height because the save buffer is no larger; writing
    // further would leave its memory.
    if (span.y >= cursorHeight_) continue;
    uint8_t* p = bits + size_t(span.y) * size_t(pitch) + size_t(span.x) * size_t(bpp);
    for (size_t i = 0; i < span.pixels.size() && span.x + int(i) < cursorWidth_; ++i, p += bpp) {
      const TCursorPixel& px = span.pixels[i];
      const uint32_t ia = px.inverseAlpha;
      if (bpp == 2) {
        uint32_t v = GfxReadPixel(p, 2);
        uint32_t out = v & ~(masks[0] | masks[1] | masks[2]);
        for (int c = 0; c < 3; ++c) {
          out |= ((((v & masks[c]) * ia) >> 8) + px.color[c]) & masks[c];
        }
        GfxWritePixel(p, 2, out);
      } else {
        // Blue, green and red in memory order.
        p[0] = static_cast<uint8_t>((p[0] * ia + px.color[2]) >> 8);
        p[1] = static_cast<uint8_t>((p[1] * ia + px.color[1]) >> 8);
        p[2] = static_cast<uint8_t>((p[2] * ia + px.color[0]) >> 8);
      }
    }
  }
}

// Sends the top left 32 by 32 pixels to the host. The copy buffer is at least 32 each way and
// starts zeroed, so an 8 by 8 texture is read within bounds and the remainder stays zero. The
// second slot is recorded first and stays set even if the host refuses.
bool TSoftwareCursor::MakeHardwareCursor(const std::shared_ptr<TTexture>& texture, int hotX, int hotY) {
  secondImage_ = texture;
  secondHotX_ = hotX;
  secondHotY_ = hotY;
  std::vector<uint8_t> pixels(std::size_t{32} * 32 * 4, 0);
  if (texture) {
    if (auto* data = dynamic_cast<TDxTextureData*>(texture->GetTextureData())) {
      std::vector<uint8_t> whole(size_t(std::max<uint32_t>(data->surfaceWidth, 32)) *
                                     std::max<uint32_t>(data->surfaceHeight, 32) * 4,
                                 0);
      int pitch = static_cast<int>(std::max<uint32_t>(data->surfaceWidth, 32));
      if (data->CopyToBuffer(pitch, whole.data())) {
        for (int y = 0; y < 32; ++y) {
          std::copy_n(&whole[size_t(y) * pitch * 4], 32 * 4, &pixels[size_t(y) * 32 * 4]);
        }
      }
    }
  }
  if (!GetRenderHost().SetHardwareCursor(pixels.data(), 32, 32, hotX, hotY)) return false;
  cursorIcon_ = true;
  GetRenderHost().SetSystemCursorVisible(true);
  return true;
}

bool TSoftwareCursor::SetCursorImage(const std::shared_ptr<TTexture>& texture, int hotX, int hotY,
                                     bool second) {
  if (!context_.HasDevice()) return false;
  std::unique_lock<std::recursive_timed_mutex> lock(mutex_);
  // The old cursor must go while its size, offsets and save buffers are still the ones it was
  // drawn with.
  EraseCursor();
  if (second && GetConfig("activex") == TString("1")) return MakeHardwareCursor(texture, hotX, hotY);
  // Decides whether to redraw at once, and is read from the slots before they change. A first
  // normal image waits for a later draw, and one set under an active second image causes no redraw
  // either.
  bool changed;
  if (second) {
    changed = secondActive_ || normalImage_ != nullptr;
    secondImage_ = texture;
    BuildSpans(texture, true, &secondSpans_);
  } else {
    changed = normalImage_ != nullptr && !secondActive_;
    normalImage_ = texture;
    normalHotX_ = hotX;
    normalHotY_ = hotY;
    BuildSpans(texture, false, &normalSpans_);
  }
  if (texture) {
    secondActive_ = secondActive_ || second;
  } else if (second) {
    secondActive_ = false;
  }
  if (texture && second) {
    secondHotX_ = hotX;
    secondHotY_ = hotY;
  }
  // Without a normal image the size stays 0, and DrawCursor draws nothing at that size, even if
  // the second slot is filled.
  cursorWidth_ = cursorHeight_ = 0;
  if (normalImage_) {
    if (!restoreListener_) {
      restoreListener_ = new MouseTextureListener(this);
      GetRenderHost().AddRestoreListener(restoreListener_);
    }
    // The shown slot decides the size and hot spot, whichever slot was set:
    // a normal image set under an active second one leaves the second shown,
    // and clearing the second slot brings the normal image back.
    const std::shared_ptr<TTexture>& active = secondActive_ && secondImage_ ? secondImage_ : normalImage_;
    const bool activeIsSecond = active == secondImage_ && secondActive_;
    // A hot spot of 4 gives an offset of -4, which puts that pixel of the image under the mouse.
    cursorOffsetX_ = -(activeIsSecond ? secondHotX_ : normalHotX_);
    cursorOffsetY_ = -(activeIsSecond ? secondHotY_ : normalHotY_);
    TPoint size = active->GetSurfaceSize();
    cursorWidth_ = size.x;
    cursorHeight_ = size.y;
    if (!CreateSaveBuffers()) {
      surfacesLost_ = true;
      saveBuffersNeedRecreation_ = true;
      return false;
    }
    Display().ReadWindowRect();
    if (changed) {
      ResetCursorState();
      Display().ReadWindowRect();
      ReadMousePosition();
      DrawCursor(mousePosition_.x, mousePosition_.y, false);
    }
  }
  return true;
}

// Gate for unforced draws. The first needs a given position; later ones without a position are
// limited to one per 16 ms. The desktop test uses the position last read, and a cursor that would
// reach past the desktop is not drawn.
bool TSoftwareCursor::ShouldDrawCursor(bool positionGiven) {
  TRenderHost& host = GetRenderHost();
  if (cursorIcon_ && Display().windowed) {
    ReadMousePosition();
    return false;
  }
  if (!positionKnown_) {
    if (!positionGiven) return false;
    ReadMousePosition();
    positionKnown_ = true;
  }
  if (!positionGiven && host.GetTimer() - lastDrawTime_ < 16) return false;
  const TRect& b = Display().windowRect;
  if (!saveBuffersImpossible_ && mousePosition_.x + b.left >= 0 && mousePosition_.y + b.top >= 0 &&
      mousePosition_.x + b.left + cursorWidth_ <= context_.GetDesktopWidth() &&
      mousePosition_.y + b.top + cursorHeight_ <= context_.GetDesktopHeight()) {
    if (positionGiven) return !Display().windowed && !host.IsPqMode();
    return true;
  }
  host.InvalidateWindows();
  return false;
}

// x mainly tells, by -1, that no position was given; the cursor is drawn at mousePosition_,
// whatever x and y say. Forced draws skip the gate in ShouldDrawCursor and treat the back buffer
// as holding no old cursor.
TPoint TSoftwareCursor::DrawCursor(int x, int y, bool force) {
  TRenderHost& host = GetRenderHost();
  const bool given = x != -1;
  if (surfacesLost_ || host.IsMinimized()) return mousePosition_;
  if (cursorIcon_ && Display().windowed) {
    ReadMousePosition();
    return mousePosition_;
  }
  if (!cursorVisible_) return mousePosition_;
  TRect bounds = Display().windowRect;
  if (!force && !ShouldDrawCursor(given)) return mousePosition_;
  if (cursorWidth_ == 0) return TPoint(x, y);

  // Forced draws and those with a position wait for the lock. Others give up after 5 ms, so they
  // do not stall behind a long operation; a later call catches up.
  std::unique_lock<std::recursive_timed_mutex> lock(mutex_, std::defer_lock);
  if (force || given) {
    lock.lock();
  } else if (!lock.try_lock_for(std::chrono::milliseconds(5))) {
    return mousePosition_;
  }
  if (!given) ReadMousePosition();
  if (!Device() || Display().back == kGfxNoSurface) return mousePosition_;
  bool fine = true;
  if (!Display().windowed) {
    fine = GfxSucceeded(Device()->TestCooperativeLevel()) &&
           GfxSucceeded(Device()->GetFlipStatus(Display().back));
  }
  if (!fine && !force && positionKnown_) return mousePosition_;
  if (saveBuffers_[0].surface == kGfxNoSurface || saveBuffers_[1].surface == kGfxNoSurface)
    return mousePosition_;
  TGfxSurfaceId surface = Display().front;
  if (force) {
    cursorDrawn_ = false;
    surface = Display().back;
  }
  if (!force && mousePosition_ == drawnPosition_ && cursorDrawn_ && positionKnown_) return mousePosition_;
  const TPoint pos = mousePosition_;
  const double scale = CursorViewScale();
  if (Display().windowed) {
    const int sx = RoundCursorPixel(pos.x * scale), sy = RoundCursorPixel(pos.y * scale);
    const TRect& wr = Display().windowRect;
    if (!(sx >= 0 && sy >= 0 && sx + wr.left < wr.right && sy + wr.top < wr.bottom)) {
      EraseCursor();
      ReadMousePosition();
      return pos;
    }
  }
  TRect root;
  if (force && host.GetRootWindowRect(&root)) {
    bounds = TRect(0, 0, RoundCursorPixel(root.right * scale), RoundCursorPixel(root.bottom * scale));
  }
  const bool usable = saveBuffers_[0].surface && saveBuffers_[1].surface && !saveBuffersImpossible_;
  // The other buffer takes the new background, because the current one is still needed to remove
  // the old cursor.
  const int next = 1 - saveIndex_;
  CursorRects nr = ComputeCursorRects(pos, bounds);
  if (nr.valid && usable) {
    TGfxRect s = CursorGfxRect(nr.dst), d = CursorGfxRect(nr.src);
    TGfxResult r = Device()->Blt(saveBuffers_[next].surface, &d, surface, &s);
    if (r == kGfxErrSurfaceLost) {
      surfacesLost_ = true;
      cursorDrawn_ = false;
      return pos;
    }
    if (GfxFailed(r)) ReportDxError(r);
  }
  CursorRects orr;
  if (cursorDrawn_) orr = ComputeCursorRects(drawnPosition_, bounds);
  drawIntoBack_ = force;
  if (nr.valid) {
    if (cursorDrawn_ && orr.valid && Overlap(orr.dst, nr.dst)) {
      // The new background was read with the old cursor on it: take those
      // pixels from the old background instead.
      TRect in;
      in.Intersect(orr.dst, nr.dst);
      // Both rectangles name the same screen pixels in buffer coordinates: with unclipped cursors
      // 32 wide at 10 and 15, the overlap 15..42 is read from x 5 and written to x 0, 27 wide.
      TGfxRect from{in.left - orr.dst.left + orr.src.left, in.top - orr.dst.top + orr.src.top, 0, 0};
      from.right = from.left + int32_t(in.Width());
      from.bottom = from.top + int32_t(in.Height());
      TGfxRect to{in.left - nr.dst.left + nr.src.left, in.top - nr.dst.top + nr.src.top, 0, 0};
      to.right = to.left + int32_t(in.Width());
      to.bottom = to.top + int32_t(in.Height());
      TGfxResult r = Device()->Blt(saveBuffers_[next].surface, &to, saveBuffers_[saveIndex_].surface, &from);
      if (GfxFailed(r)) ReportDxError(r);
    }
    // The picture is put together in buffer 2, so next keeps its background unblended and the
    // surface receives the finished cursor in one copy.
    TGfxResult r = Device()->Blt(saveBuffers_[2].surface, nullptr, saveBuffers_[next].surface, nullptr);
    if (GfxFailed(r)) ReportDxError(r);
    TGfxLockedRect locked;
    r = Device()->Lock(saveBuffers_[2].surface, nullptr, &locked);
    if (GfxFailed(r)) {
      ReportDxError(r);
    } else {
      BlendSpans(secondActive_ ? secondSpans_ : normalSpans_, static_cast<uint8_t*>(locked.bits),
                 locked.pitch, locked.format);
      Device()->Unlock(saveBuffers_[2].surface);
    }
    // The old background goes back before the new cursor is drawn; in the other order it would
    // wipe the part where they overlap.
    if (cursorDrawn_ && orr.valid) {
      TGfxRect od = CursorGfxRect(orr.dst), os = CursorGfxRect(orr.src);
      r = Device()->Blt(surface, &od, saveBuffers_[saveIndex_].surface, &os);
      if (GfxFailed(r)) {
        if (r == kGfxErrSurfaceLost) surfacesLost_ = true;
        cursorDrawn_ = false;
        ReportDxError(r);
        host.InvalidateWindows();
        return pos;
      }
    }
    TGfxRect nd = CursorGfxRect(nr.dst), ns = CursorGfxRect(nr.src);
    r = Device()->Blt(surface, &nd, saveBuffers_[2].surface, &ns);
    if (GfxFailed(r)) ReportDxError(r);
  }
  // From here on next holds the background under the cursor just drawn. PutBackground relies on
  // drawnPosition_, saveIndex_ and cursorDrawn_ matching, so they change together.
  drawnPosition_ = pos;
  drawIntoBack_ = force;
  saveIndex_ = next;
  cursorDrawn_ = usable;
  lastDrawTime_ = host.GetTimer();
  return pos;
}

// Puts the saved pixels back at drawnPosition_. cursorDrawn_ is left alone, since the cursor may
// still be on another surface; callers decide.
void TSoftwareCursor::PutBackground(TGfxSurfaceId surface) {
  if (!cursorDrawn_ || !Device() || surface == kGfxNoSurface) return;
  if (saveBuffers_[saveIndex_].surface == kGfxNoSurface) return;
  CursorRects r = ComputeCursorRects(drawnPosition_, Display().windowRect);
  if (!r.valid) return;
  TGfxRect d = CursorGfxRect(r.dst), s = CursorGfxRect(r.src);
  TGfxResult res = Device()->Blt(surface, &d, saveBuffers_[saveIndex_].surface, &s);
  if (res == kGfxErrSurfaceLost) surfacesLost_ = true;
}

// Works on the front surface. A known position is forgotten as well, so unforced draws need a
// given position to start again.
void TSoftwareCursor::EraseCursor() {
  std::lock_guard<std::recursive_timed_mutex> lock(mutex_);
  PutBackground(Display().front);
  cursorDrawn_ = false;
  if (positionKnown_) {
    ResetCursorState();
    Display().ReadWindowRect();
    GetRenderHost().InvalidateWindows();
  }
}

void TSoftwareCursor::EraseCursorFromSurface() {
  std::lock_guard<std::recursive_timed_mutex> lock(mutex_);
  if (cursorWidth_ > 0) PutBackground(drawIntoBack_ ? Display().back : Display().front);
  cursorDrawn_ = false;
}

// In full screen, copies the front surface to the back buffer and takes the cursor off the copy.
// cursorDrawn_ stays set because the front surface still shows the cursor.
bool TSoftwareCursor::RestoreBackground() {
  if (Display().windowed) return true;
  std::lock_guard<std::recursive_timed_mutex> lock(mutex_);
  if (!Device()) return false;
  TGfxResult r = Device()->BltFast(Display().back, 0, 0, Display().front, nullptr);
  if (GfxFailed(r)) {
    ReportDxError(r);
    return false;
  }
  if (cursorDrawn_) {
    const bool before = drawIntoBack_;
    drawIntoBack_ = true;
    PutBackground(Display().back);
    drawIntoBack_ = before;
    cursorDrawn_ = true;
  }
  return true;
}

// The system cursor may show only when it stands in for the drawn one; otherwise two cursors could
// be seen.
void TSoftwareCursor::ApplyCursorVisibility(bool visible) {
  GetRenderHost().SetSystemCursorVisible(visible && cursorIcon_ && Display().windowed);
}

void TSoftwareCursor::ShowCursor(bool visible) {
  ApplyCursorVisibility(visible);
  if (cursorIcon_ && Display().windowed) {
    GetRenderHost().SetSystemCursorVisible(visible);
  } else if (visible == cursorVisible_) {
    return;
  }
  // Set before drawing, since DrawCursor returns early while this is false.
  cursorVisible_ = visible;
  if (visible) {
    DrawCursor(-1, -1, true);
  } else {
    EraseCursor();
  }
}

// Loads the images again through SetCursorImage, which rebuilds spans and save buffers, and clears
// surfacesLost_ on success. A nested call is logged and dropped.
void TSoftwareCursor::RestoreMouseImage() {
  if (restoringMouseImage_) {
    LogPrintf("Second concurrent call to RestoreMouseImage");
    return;
  }
  restoringMouseImage_ = true;
  TRenderHost& host = GetRenderHost();
  // surfacesLost_ is left as it is, so BeforePresent tries again later.
  if (host.IsUpdateSuspended()) {
    cursorDrawn_ = false;
    restoringMouseImage_ = false;
    return;
  }
  if (normalImage_ && !(cursorIcon_ && Display().windowed)) {
    // The local copy keeps the texture alive and separate from the member that SetCursorImage
    // assigns to.
    std::shared_ptr<TTexture> image = normalImage_;
    if (SetCursorImage(image, normalHotX_, normalHotY_, false)) {
      surfacesLost_ = false;
      if (HasCursorImage()) host.SetSystemCursorVisible(false);
    }
  }
  if (secondImage_) {
    if (cursorIcon_ && Display().windowed) {
      surfacesLost_ = false;
    } else {
      std::shared_ptr<TTexture> image = secondImage_;
      if (SetCursorImage(image, secondHotX_, secondHotY_, true)) {
        surfacesLost_ = false;
        if (HasCursorImage()) host.SetSystemCursorVisible(false);
      }
    }
  }
  restoringMouseImage_ = false;
}
