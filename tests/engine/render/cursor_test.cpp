// The software cursor on the recording device, whose surfaces are plain memory:
// slots, colour key and alpha, moving without traces, the cursor thread's
// bounded wait, and restores.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/core/settings.h"
#include "engine/render/software_cursor.h"
#include "render_test_support.h"

namespace {

using rtest::LogCapture;
using rtest::TestHost;

// The three colour bytes differ, so a blend that swaps channels gives a wrong result instead of
// passing by luck.
constexpr uint32_t kBackground = 0xFF204060u;

// SetUp stops short of opening a display: a test calls Display with the mode it wants before it
// uses Frame, Front or FrontAt. host_ is declared before scope_, so it is destroyed after it and
// outlives the scope that refers to it.
class CursorTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_.UseHost(&host_).UseRecordingDevice(nullptr, &device_);
    r_ = TRenderer::GetInstance();
    h_ = r_->GetDisplayHandler();
  }
  // A failed ASSERT_TRUE leaves only this function, not the calling test, which then carries on
  // with no clip rectangle pushed.
  void Display(bool fullScreen) {
    h_->SetDisplay(1024, 768, fullScreen, true, true, false);
    ASSERT_TRUE(h_->IsReady());
    r_->PushClipRect(TRect(0, 0, 1024, 768));
  }
  // Builds a texture by asking pixel(x, y) for each ARGB value. The pitch counts pixels, not
  // bytes, because it is added to a uint32_t pointer.
  template <class F>
  std::shared_ptr<TTexture> Image(int w, int h, F pixel) {
    std::shared_ptr<TTexture> t = TTexture::CreateEmpty(w, h, true);
    uint32_t* px = nullptr;
    int pitch = 0;
    EXPECT_TRUE(t->Lock(&px, &pitch));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) px[size_t(y) * pitch + x] = pixel(x, y);
    }
    t->Unlock();
    return t;
  }
  // A frame whose whole back buffer is the background.
  void Frame() {
    // The fill goes straight to the device before BeginDraw, and nothing else is drawn, so any
    // other colour on the front buffer comes from the cursor. The colour is packed first because
    // the display may run at 16 bits.
    device_->ColorFill(h_->GetContext()->GetBackBuffer(), nullptr,
                       GfxPackArgb(h_->GetContext()->GetDisplayFormat(), kBackground));
    ASSERT_TRUE(r_->BeginDraw(false));
    r_->EndDraw(true);
  }
  std::vector<uint32_t> Front() { return device_->ReadArgb(h_->GetContext()->GetFrontBuffer()); }
  // Each call reads back the whole front buffer and indexes it with the 1024 pixel width set in
  // Display. Loops over many pixels should take one copy from Front instead.
  uint32_t FrontAt(int x, int y) { return Front()[size_t(y) * 1024 + x]; }

  TestHost host_;
  TRecordingDevice* device_ = nullptr;
  thornmere_test::TEngineScope scope_;
  TRenderer* r_ = nullptr;
  TDxDisplayHandler* h_ = nullptr;
};

TEST_F(CursorTest, NormalSlotIsOpaqueExceptTheKeyColourWhateverTheAlpha) {
  Display(false);
  // The alphas 0, 16, 255 and 0 are mixed on purpose: only the colour may decide whether a pixel
  // of the normal slot shows.
  auto normal = Image(4, 1, [](int x, int) {
    const uint32_t px[4] = {0x00FF00FFu, 0x10FFFFFFu, 0xFFF000F0u, 0x00EF00F0u};
    return px[x];
  });
  host_.mouse = TPoint(100, 100);
  ASSERT_TRUE(h_->SetCursorImage(normal, 0, 0, false));
  Frame();
  EXPECT_EQ(FrontAt(100, 100), kBackground);  // magenta: the key
  EXPECT_EQ(FrontAt(101, 100), 0xFFFEFEFEu);  // white with alpha 16: opaque (255 x 255 >> 8)
  EXPECT_EQ(FrontAt(102, 100), kBackground);  // (240, 0, 240) is key too
  // The opaque path scales too: 239 x 255 >> 8 = 238 (0xEE) and 240 x 255 >> 8 = 239 (0xEF).
  EXPECT_EQ(FrontAt(103, 100), 0xFFEE00EFu);  // (239, 0, 240) is not
  // The back buffer is left without the cursor.
  EXPECT_EQ(device_->ReadArgb(h_->GetContext()->GetBackBuffer())[100 * 1024 + 101], kBackground);
}

TEST_F(CursorTest, SecondSlotBlendsByAlphaAndSlotsSwitchAsTheyAreSetAndCleared) {
  Display(false);
  auto normal = Image(2, 2, [](int, int) { return 0xFF0000FFu; });
  // The left column has alpha 0 and must let the background through; the right column is red at
  // alpha 128.
  auto second = Image(2, 2, [](int x, int) { return x == 0 ? 0x00FFFFFFu : 0x80FF0000u; });
  host_.mouse = TPoint(50, 60);
  ASSERT_TRUE(h_->SetCursorImage(second, 0, 0, true));
  ASSERT_TRUE(h_->SetCursorImage(normal, 0, 0, false));  // the second stays shown
  Frame();
  EXPECT_EQ(FrontAt(50, 60), kBackground);
  // (d x (255 - a) + c x a) >> 8 per byte with a = 128.
  const uint32_t d = kBackground;
  // With d = 0x204060 red gives (32 x 127 + 255 x 128) >> 8 = 143, green 64 x 127 >> 8 = 31 and
  // blue 96 x 127 >> 8 = 47, so the expected pixel is 0xFF8F1F2F.
  auto mix = [](uint32_t dc, uint32_t sc) { return (dc * 127 + sc * 128) >> 8; };
  const uint32_t expected =
      0xFF000000u | mix((d >> 16) & 0xFF, 0xFF) << 16 | mix((d >> 8) & 0xFF, 0) << 8 | mix(d & 0xFF, 0);
  EXPECT_EQ(FrontAt(51, 60), expected);
  ASSERT_TRUE(h_->SetCursorImage(nullptr, 0, 0, true));  // clearing the second slot
  Frame();
  // The normal image set earlier was kept while hidden. It now covers the left column too, where
  // the second image was transparent.
  EXPECT_EQ(FrontAt(50, 60), 0xFF0000FEu);
  EXPECT_EQ(FrontAt(51, 61), 0xFF0000FEu);
}

TEST_F(CursorTest, SixteenBitDisplayComposesInTheDisplayFormat) {
  // Must be set before Display, since it is what makes the full-screen set-up choose 16 bits.
  h_->Data().lowMemoryVideo = true;
  Display(true);
  ASSERT_EQ(h_->GetContext()->GetDisplayFormat().bitCount, 16);
  auto normal = Image(1, 1, [](int, int) { return 0xFFFFFFFFu; });
  auto second = Image(1, 1, [](int, int) { return 0x80FF8000u; });
  host_.mouse = TPoint(10, 10);
  // A cursor shows only once the normal slot has an image.
  ASSERT_TRUE(h_->SetCursorImage(second, 0, 0, true));
  Frame();
  // Both sides are packed to R5G6B5 because the front pixel has already lost its low bits and
  // would not equal the 32-bit constant.
  EXPECT_EQ(GfxPackArgb(GfxFormatR5G6B5(), FrontAt(10, 10)), GfxPackArgb(GfxFormatR5G6B5(), kBackground));
  ASSERT_TRUE(h_->SetCursorImage(normal, 0, 0, false));
  Frame();
  // Against R5G6B5: each channel (dst & mask) x 127 >> 8 plus (c x a) >> (16 - bits) at its place.
  const uint32_t dst = GfxPackArgb(GfxFormatR5G6B5(), kBackground);
  uint32_t out = 0;
  const uint32_t masks[3] = {0xF800, 0x07E0, 0x001F};
  const uint32_t c[3] = {0xFF, 0x80, 0x00};
  const int bits[3] = {5, 6, 5}, shift[3] = {11, 5, 0};
  for (int i = 0; i < 3; ++i) {
    // The background packs to 0x220C. Red is 4064 + (15 << 11) = 34784, which the mask cuts to
    // 0x8000; green is 254 + (16 << 5) = 766, cut to 0x2E0; blue is 12 x 127 >> 8 = 5. Together
    // that is 0x82E5. The mask comes after the sum so that fractions do not spill into the next
    // channel.
    out |= ((((dst & masks[i]) * 127) >> 8) + (((c[i] * 128) >> (16 - bits[i])) << shift[i])) & masks[i];
  }
  TGfxLockedRect lr;
  // Reads the raw 16-bit value, since a conversion to ARGB could hide a wrong low bit. Here the
  // pitch counts bytes.
  ASSERT_EQ(device_->Lock(h_->GetContext()->GetFrontBuffer(), nullptr, &lr), kGfxOk);
  EXPECT_EQ(GfxReadPixel(static_cast<uint8_t*>(lr.bits) + 10 * lr.pitch + 10 * 2, 2), out);
  device_->Unlock(h_->GetContext()->GetFrontBuffer());
}

TEST_F(CursorTest, MovingTheCursorLeavesNoTrace) {
  Display(true);
  // The gradient makes each cursor pixel depend on its position, so an image drawn one pixel off
  // is caught. Its brightest red and blue are 7 x 30 = 210, short of the key colour.
  auto image =
      Image(8, 8, [](int x, int y) { return 0xFF000000u | uint32_t(x * 30) << 16 | uint32_t(y * 30); });
  host_.mouse = TPoint(200, 100);
  ASSERT_TRUE(h_->SetCursorImage(image, 0, 0, false));
  Frame();
  ASSERT_NE(FrontAt(201, 101), kBackground);
  bool first = true;
  // The first two moves overlap the place just left, where restoring and drawing touch the same
  // pixels; the third lands clear of it.
  for (TPoint p : {TPoint(203, 102), TPoint(199, 99), TPoint(230, 100)}) {
    host_.mouse = p;
    host_.now += 20;
    // A mouse-move message makes the position known; from then on the cursor
    // thread's draws read the mouse themselves.
    if (first) {
      h_->DrawCursor(p.x, p.y);
    } else {
      h_->DrawCursor(-1, -1);
    }
    first = false;
    std::vector<uint32_t> front = Front();
    // The window from (190, 90) to (244, 119) holds the start and all three targets, so leftovers
    // from any earlier position are seen.
    for (int y = 90; y < 120; ++y) {
      for (int x = 190; x < 245; ++x) {
        const bool inCursor = x >= p.x && x < p.x + 8 && y >= p.y && y < p.y + 8;
        if (inCursor) {
          const uint32_t r = uint32_t((x - p.x) * 30) * 255 >> 8, b = uint32_t((y - p.y) * 30) * 255 >> 8;
          EXPECT_EQ(front[size_t(y) * 1024 + x], 0xFF000000u | r << 16 | b) << x << "," << y;
        } else {
          EXPECT_EQ(front[size_t(y) * 1024 + x], kBackground) << x << "," << y << " after moving to " << p.x;
        }
      }
    }
  }
}

TEST_F(CursorTest, CursorThreadGivesUpAfterFiveMillisecondsWhileTheMutexIsHeld) {
  Display(true);
  auto image = Image(4, 4, [](int, int) { return 0xFFFFFFFFu; });
  host_.mouse = TPoint(300, 300);
  ASSERT_TRUE(h_->SetCursorImage(image, 0, 0, false));
  Frame();
  h_->DrawCursor(300, 300);  // the position is known from here on
  host_.mouse = TPoint(320, 300);
  host_.now += 100;
  const std::vector<uint32_t> before = Front();
  std::chrono::steady_clock::duration waited{};
  {
    // The mutex is recursive: a draw from this same thread would simply lock it again, so the
    // attempt has to come from a second thread.
    std::lock_guard<std::recursive_timed_mutex> hold(h_->GetContext()->CursorMutex());
    std::thread cursorThread([&] {
      const auto start = std::chrono::steady_clock::now();
      h_->DrawCursor(-1, -1);
      waited = std::chrono::steady_clock::now() - start;
    });
    // Joining inside the block keeps the mutex held for the whole attempt and makes waited ready
    // to read afterwards.
    cursorThread.join();
  }
  // The lower bound leaves a millisecond of slack under the five; the upper one is loose for busy
  // machines and only catches a draw that blocks.
  EXPECT_GE(waited, std::chrono::milliseconds(4));
  EXPECT_LT(waited, std::chrono::seconds(2));
  EXPECT_EQ(Front(), before);
  // Once the mutex is free the same draw moves the cursor.
  h_->DrawCursor(-1, -1);
  EXPECT_EQ(FrontAt(320, 300), 0xFFFEFEFEu);
  EXPECT_EQ(FrontAt(300, 300), kBackground);
}

TEST_F(CursorTest, NestedRestoreOfTheCursorImagesIsReportedAndRunsOnce) {
  struct ReenteringHost : TestHost {
    TSoftwareCursor* cursor = nullptr;
    int reenter = 1;
    bool IsUpdateSuspended() override {
      // While cursor is null the test short-circuits and reenter is not used up, so calls during
      // set-up do not count. Afterwards the counter lets exactly one nested call through.
      if (cursor && reenter-- > 0) cursor->RestoreMouseImage();
      return false;
    }
  } host;
  SetRenderHost(&host);
  // The renderer is remade under the new host, and r_ and h_ are fetched again because the old
  // pointers died with the old instance.
  TRenderer::DestroyInstance();
  r_ = TRenderer::GetInstance();
  h_ = r_->GetDisplayHandler();
  Display(false);
  LogCapture log;
  auto image = Image(4, 4, [](int, int) { return 0xFF00FF00u; });
  ASSERT_TRUE(h_->SetCursorImage(image, 0, 0, false));
  host.cursor = &h_->GetContext()->Cursor();
  const int made = device_->Count("CreateSurface");
  h_->GetContext()->Cursor().RestoreMouseImage();
  EXPECT_EQ(log.CountOf("Second concurrent call to RestoreMouseImage"), 1);
  EXPECT_EQ(device_->Count("CreateSurface"), made + 3);  // one set of save buffers
  // host is a local object, so the renderer that uses it must go, and host_ must be put back,
  // before this function returns.
  TRenderer::DestroyInstance();
  SetRenderHost(&host_);
}

TEST_F(CursorTest, RestoreListenerRebuildsTheCursorAfterADisplayRestore) {
  Display(false);
  auto image = Image(4, 4, [](int, int) { return 0xFF00FF00u; });
  host_.mouse = TPoint(40, 40);
  ASSERT_TRUE(h_->SetCursorImage(image, 0, 0, false));
  EXPECT_EQ(host_.listeners.Size(), 1u);
  // Three frames are enough for Restore to bring surfaces back in place; with too few it would set
  // the display up again.
  for (int i = 0; i < 3; ++i) Frame();
  device_->SimulateDeviceLoss();
  EXPECT_FALSE(r_->BeginDraw(false));
  // The empty texture comes back cleared: its spans are rebuilt from that.
  h_->Restore();
  Frame();
  // The cleared texture has alpha 0, yet black shows: the normal slot ignores alpha and black is
  // not the key colour. The background here would mean the cursor was not rebuilt.
  EXPECT_EQ(FrontAt(40, 40), 0xFF000000u);
}

}  // namespace
