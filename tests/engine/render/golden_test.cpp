// Pictures drawn headless on the OpenGL device (Mesa llvmpipe under the
// offscreen video driver), read back and compared with the expected images in
// tests/golden/, which tools/golden/make_render_golden.py computes from the
// drawing rules. The scene constants here and there must agree.
//
// Tolerances: 2 per channel where the GPU blends (its 8-bit rounding may
// differ from exact arithmetic by one or two), 0 where pixels are copied,
// filled, point-sampled or composed on the CPU.
#include <gtest/gtest.h>

#include "engine/core/settings.h"
#include "render_test_support.h"

namespace {

using rtest::Image;
using rtest::MatchesGolden;
using rtest::TestHost;

constexpr uint32_t kCheckA = 0xFFE6C828u;  // (230, 200, 40)
constexpr uint32_t kCheckB = 0xFF1E3C78u;  // (30, 60, 120)

// Does no masking or range check: each part must already lie in 0 to 255, or it spills into the
// channels next to it. Pixel functions that could leave the range therefore use & 255 or std::min
// first.
uint32_t Argb(int a, int r, int g, int b) {
  return uint32_t(a) << 24 | uint32_t(r) << 16 | uint32_t(g) << 8 | uint32_t(b);
}

// googletest builds a new fixture for each test, so options, clip rectangles and cursor images set
// in one test do not carry over through these members.
class GlGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    r_ = scope_.UseHost(&host_).UseHiddenGlWindow().OpenDisplay();
    // A fatal failure in SetUp keeps the test body from running, so the tests use r_ and h_
    // without checking them again.
    ASSERT_NE(r_, nullptr);
    h_ = r_->GetDisplayHandler();
  }

  // Calls pixel(x, y) once for each texel, row by row, and stores the ARGB value it returns. The
  // pitch counts pixels here, not bytes, because it indexes a uint32_t pointer. The checks are
  // EXPECT because the ASSERT macros need a function that returns void.
  template <class F>
  std::shared_ptr<TTexture> MakeTexture(int w, int h, bool alpha, F pixel) {
    std::shared_ptr<TTexture> t = TTexture::CreateEmpty(w, h, alpha);
    EXPECT_NE(t, nullptr);
    uint32_t* px = nullptr;
    int pitch = 0;
    EXPECT_TRUE(t->Lock(&px, &pitch));
    for (int y = 0; y < h; ++y) {
      for (int x = 0; x < w; ++x) px[size_t(y) * pitch + x] = pixel(x, y);
    }
    t->Unlock();
    return t;
  }

  std::shared_ptr<TTexture> Checker() {
    // Cells are 4 x 4 pixels and the pattern repeats every 8, so 32-pixel tiles placed side by
    // side join without a seam. Texel (0, 0) gives 0 + 0, even, so kCheckA; texel (4, 0) gives 1,
    // so kCheckB.
    return MakeTexture(32, 32, true, [](int x, int y) { return ((x / 4 + y / 4) % 2) ? kCheckB : kCheckA; });
  }

  void Draw(const std::shared_ptr<TTexture>& t, float x, float y, int blend, float alpha = 1.0f) {
    TDrawSpec spec(TVec2(x, y), alpha, 1.0f, TDrawSpec::kAnchorOffset);
    spec.blendMode = blend;
    t->Draw(spec);
  }

  // The corners run top left, top right, bottom right, bottom left, the order a triangle fan needs
  // to cover the rectangle. Texture coordinates outside 0 to 1 are passed through unchanged, which
  // the addressing test relies on.
  void Quad(float l, float t, float r, float b, uint32_t diffuse, float u0 = 0, float v0 = 0, float u1 = 1,
            float v1 = 1) {
    TColoredVertex v[4] = {{l, t, 0.1f, 0.5f, diffuse, 0xFF000000u, u0, v0},
                           {r, t, 0.1f, 0.5f, diffuse, 0xFF000000u, u1, v0},
                           {r, b, 0.1f, 0.5f, diffuse, 0xFF000000u, u1, v1},
                           {l, b, 0.1f, 0.5f, diffuse, 0xFF000000u, u0, v1}};
    r_->DrawVertices(kPrimitiveTriangleFan, TVertexSet::FromVertices(v, 4));
  }

  Image Read(TGfxSurfaceId surface, const TRect& area) { return rtest::ReadSurface(h_, surface, area); }
  Image ReadBack(const TRect& area) { return Read(h_->GetContext()->GetBackBuffer(), area); }
  Image ReadFront(const TRect& area) { return Read(h_->GetContext()->GetFrontBuffer(), area); }

  TestHost host_;
  // Declared after host_ and so destroyed before it: the engine never outlives the host it was
  // given.
  thornmere_test::TEngineScope scope_;
  TRenderer* r_ = nullptr;
  TDxDisplayHandler* h_ = nullptr;
};

TEST_F(GlGolden, DeviceTestFindsPixelCentresOnIntegers) {
  // Nothing is drawn first, so opening the display in SetUp must already have run the device test.
  EXPECT_TRUE(h_->Data().deviceTested);
  EXPECT_FLOAT_EQ(h_->Data().texelOffset, -0.5f);
}

TEST_F(GlGolden, EveryBlendModeOverACheckerBackground) {
  std::shared_ptr<TTexture> checker = Checker();
  // Red grows to the right and green downwards while alpha falls from 255 in the top row to 0 in
  // the bottom one, so each tile shows a mode at every strength. Row 10 has green 2550 / 31 = 82
  // and alpha 255 - 82 = 173.
  std::shared_ptr<TTexture> source = MakeTexture(
      32, 32, true, [](int x, int y) { return Argb(x * 255 / 31, y * 255 / 31, 160, 255 - y * 255 / 31); });
  ASSERT_TRUE(r_->BeginDraw(false));
  ASSERT_TRUE(r_->Begin2d());
  r_->SetTextureFilter(kFilterPoint);
  for (int row = 0; row < 3; ++row) {
    for (int mode = 0; mode < 5; ++mode) Draw(checker, float(32 * mode), float(32 * row), kBlendOpaque);
  }
  for (int row = 0; row < 3; ++row) {
    // Both options are written on every row, so the one switched on for row 1 is off again in row
    // 2. Row 0 shows the five modes with both off.
    r_->SetOption("new_subtractive", row == 1 ? "1" : "0");
    r_->SetOption("new_render_blend", row == 2 ? "1" : "0");
    for (int mode = 0; mode < 5; ++mode) Draw(source, float(32 * mode), float(32 * row), mode);
  }
  r_->End2d();
  r_->EndDraw(true);
  EXPECT_TRUE(MatchesGolden("render_blend_modes", ReadBack(TRect(0, 0, 160, 96)), 2, false));
}

TEST_F(GlGolden, ClipThirtyPixelsRightOfTheViewport) {
  ASSERT_TRUE(r_->BeginDraw(false));
  ASSERT_TRUE(r_->Begin2d());
  // The grey area is exactly what is read back and reaches 20 pixels past the viewport at the
  // sides and 10 above and below, so drawing that leaks out would show in the picture.
  r_->FillRect(TRect(80, 40, 320, 160), TColor(0.25f, 0.25f, 0.25f, 1), nullptr);
  r_->PushViewport(TRect(100, 50, 300, 150));
  r_->PushClipRect(TRect(130, 50, 300, 150));
  r_->SetTexture(nullptr);
  // Measured from the viewport corner (100, 50), this quad spans x 100 to 160 and loses its left
  // half to the clip at 130. The next one spans 250 to 320 and is cut at 300.
  Quad(0, 10, 60, 40, 0xFFFF0000u);
  Quad(150, 60, 220, 90, 0xFF0000FFu);
  r_->PopClipRect();
  r_->PopViewport();
  r_->End2d();
  r_->EndDraw(true);
  EXPECT_TRUE(MatchesGolden("render_clip", ReadBack(TRect(80, 40, 320, 160)), 0, false));
}

TEST_F(GlGolden, FillRectAsQuadAndAsBlitGiveTheSameColour) {
  const TColor c(0.2f, 0.4f, 0.6f, 0.5f);
  r_->FillRect(TRect(0, 0, 128, 32), TColor(0, 0, 0, 1), nullptr);
  r_->FillRect(TRect(4, 4, 60, 28), c, nullptr);  // not drawing: a colour fill
  ASSERT_TRUE(r_->BeginDraw(false));
  r_->FillRect(TRect(68, 4, 124, 28), c, nullptr);  // drawing: a quad
  r_->EndDraw(true);
  EXPECT_TRUE(MatchesGolden("render_fill", ReadBack(TRect(0, 0, 128, 32)), 0, false));

  // Into a texture every mask takes its share, alpha included.
  std::shared_ptr<TTexture> t = TTexture::CreateEmpty(8, 8, true);
  r_->FillRect(TRect(2, 2, 6, 6), TColor(1, 0.5f, 0.25f, 0.5f), t);
  uint32_t* px = nullptr;
  int pitch = 0;
  ASSERT_TRUE(t->Lock(&px, &pitch));
  // Fractions are cut off, not rounded: 0.5 * 255 = 127.5 gives 0x7F and 0.25 * 255 = 63.75 gives
  // 0x3F.
  EXPECT_EQ(px[2 * pitch + 2], 0x7FFF7F3Fu);
  // One pixel outside the filled rectangle: the new texture must start at zero and the fill must
  // not spread.
  EXPECT_EQ(px[1 * pitch + 1], 0u);
  t->Unlock();
}

TEST_F(GlGolden, RenderTargetModesIncludingTheAlphaMask) {
  std::shared_ptr<TTexture> gradient =
      MakeTexture(32, 32, true, [](int x, int) { return Argb(x * 255 / 31, 255, 255, 255); });
  Image all;
  all.width = 64;
  all.height = 32 * 6;
  for (int row = 0; row < 6; ++row) {
    // Rows 0 to 4 take modes 0 to 4; row 5 repeats mode 4, this time with new_render_blend on.
    const TRenderTargetMode mode = static_cast<TRenderTargetMode>(std::min(row, 4));
    std::shared_ptr<TTexture> target = TTexture::CreateEmpty(64, 32, true);
    ASSERT_NE(target, nullptr);
    // A known half-transparent blue in the target and a known grey on the screen make visible what
    // a mode keeps, clears or copies.
    r_->FillRect(TRect(0, 0, 64, 32), TColor(0, 0, 1, 0.5f), target);
    ASSERT_TRUE(r_->BeginDraw(false));
    r_->FillRect(TRect(0, 0, 64, 32), TColor(0.5f, 0.5f, 0.5f, 1), nullptr);
    r_->EndDraw(true);
    r_->SetOption("new_render_blend", row == 5 ? "1" : "0");
    ASSERT_TRUE(r_->BeginRenderTarget(target, mode)) << mode;
    ASSERT_TRUE(r_->Begin2d());
    r_->SetTextureFilter(kFilterPoint);
    r_->SetTexture(nullptr);
    Quad(0, 0, 32, 32, 0x7FFF0000u);
    // The red quad covers only the left half. Except in the alpha mask mode, the right half shows
    // what beginning and ending the target leave there.
    if (mode == kTargetAlphaMask) Draw(gradient, 32, 0, TDrawSpec::kInheritBlend, 0.5f);
    r_->End2d();
    r_->EndRenderTarget();
    uint32_t* px = nullptr;
    int pitch = 0;
    ASSERT_TRUE(target->Lock(&px, &pitch));
    for (int y = 0; y < 32; ++y) {
      for (int x = 0; x < 64; ++x) all.px.push_back(px[size_t(y) * pitch + x]);
    }
    target->Unlock();
  }
  EXPECT_TRUE(MatchesGolden("render_target_modes", all, 2, true));
}

TEST_F(GlGolden, WrapMirrorAndClampAddressing) {
  // Red and blue encode the column and green the row, so all 16 texels differ and a swapped or
  // mirrored one is noticed.
  std::shared_ptr<TTexture> t =
      MakeTexture(4, 4, true, [](int i, int j) { return Argb(255, 60 * i + 30, 60 * j + 30, 200 - 40 * i); });
  ASSERT_TRUE(r_->BeginDraw(false));
  ASSERT_TRUE(r_->Begin2d());
  r_->SetTextureFilter(kFilterPoint);
  r_->SetBlendMode(kBlendOpaque);
  r_->SetTexture(t);
  r_->SetTextureWrapMode(kWrapRepeat, kWrapRepeat);
  // Four repeats over 32 pixels make each copy 8 pixels wide and each texel 2 x 2 pixels.
  Quad(0, 0, 32, 32, 0xFFFFFFFFu, 0, 0, 4, 4);
  r_->SetTextureWrapMode(kWrapMirror, kWrapMirror);
  Quad(40, 0, 72, 32, 0xFFFFFFFFu, 0, 0, 4, 4);
  r_->SetTextureWrapMode(kWrapClamp, kWrapClamp);
  // Three texture widths over 32 pixels: the texture itself fills only the middle third, and the
  // edge texels stretch over the rest.
  Quad(80, 0, 112, 32, 0xFFFFFFFFu, -1, -1, 2, 2);
  r_->End2d();
  r_->EndDraw(true);
  EXPECT_TRUE(MatchesGolden("render_addressing", ReadBack(TRect(0, 0, 112, 32)), 0, false));
}

TEST_F(GlGolden, SoftwareCursorInBothSlots) {
  std::shared_ptr<TTexture> checker = Checker();
  std::shared_ptr<TTexture> normal = MakeTexture(16, 16, true, [](int x, int y) {
    if (x > y) return (x + y) % 3 ? Argb(255, 255, 0, 255) : Argb(17, 240, 0, 250);
    if (x == 0 && y == 15) return Argb(0, 239, 0, 240);
    return Argb((x * 37 + y * 11) & 255, 16 * x, 255 - 16 * y, 100);
  });
  std::shared_ptr<TTexture> second = MakeTexture(16, 16, true, [](int x, int y) {
    return Argb(x < 2 ? 0 : std::min(255, 16 * x + 15 - y), 255, 16 * x, 16 * y);
  });
  // A failed ASSERT in here leaves only the lambda; the test goes on after the call.
  auto frame = [&] {
    ASSERT_TRUE(r_->BeginDraw(false));
    ASSERT_TRUE(r_->Begin2d());
    r_->SetTextureFilter(kFilterPoint);
    for (int y = 0; y < 48; y += 32) {
      for (int x = 0; x < 96; x += 32) Draw(checker, float(x), float(y), kBlendOpaque);
    }
    r_->End2d();
    r_->EndDraw(true);
  };
  host_.mouse = TPoint(20, 20);
  ASSERT_TRUE(h_->SetCursorImage(normal, 2, 2, false));
  frame();
  EXPECT_TRUE(MatchesGolden("render_cursor_normal", ReadFront(TRect(0, 0, 96, 48)), 0, false));
  // The back buffer keeps the frame without the cursor.
  Image back = ReadBack(TRect(0, 0, 96, 48));
  // 20 / 4 + 20 / 4 = 10 is even, so the plain checker has kCheckA here.
  EXPECT_EQ(back.At(20, 20), kCheckA);

  host_.mouse = TPoint(60, 24);
  ASSERT_TRUE(h_->SetCursorImage(second, 1, 3, true));
  frame();
  EXPECT_TRUE(MatchesGolden("render_cursor_second", ReadFront(TRect(0, 0, 96, 48)), 0, false));
}

TEST_F(GlGolden, LowMemoryModeRunsFullScreenAtSixteenBits) {
  h_->OutOfVideoMemory();
  // The display stays unusable until Restore brings it up again in the new mode.
  EXPECT_FALSE(h_->IsReady());
  h_->Restore();
  ASSERT_TRUE(h_->IsReady());
  EXPECT_TRUE(h_->IsFullScreen());
  EXPECT_EQ(h_->GetOption("16bitmode"), TString("1"));
  ASSERT_EQ(h_->GetContext()->GetDisplayFormat(), GfxFormatR5G6B5());
  r_->PushClipRect(TRect(0, 0, 1024, 768));
  ASSERT_TRUE(r_->BeginDraw(false));
  r_->FillRect(TRect(0, 0, 8, 8), TColor(1, 0.5f, 0.25f, 1), nullptr);
  r_->EndDraw(true);
  TGfxDevice* dev = h_->GetDevice();
  TGfxLockedRect lr;
  // This pitch counts bytes, unlike that of a texture lock, so pixel (2, 2) lies two pitches plus
  // 2 * 2 bytes in.
  ASSERT_EQ(dev->Lock(h_->GetContext()->GetBackBuffer(), nullptr, &lr), kGfxOk);
  // (255, 127, 63) in 5-6-5: 31, 31, 7.
  EXPECT_EQ(GfxReadPixel(static_cast<uint8_t*>(lr.bits) + 2 * lr.pitch + 2 * 2, 2),
            (31u << 11) | (31u << 5) | 7u);
  dev->Unlock(h_->GetContext()->GetBackBuffer());
  // The mode change itself must save the settings, since the display is still open here.
  EXPECT_TRUE(host_.files.count("common:display.xml"));
}

TEST_F(GlGolden, BatchesDrawsThatShareTextureAndStates) {
  std::shared_ptr<TTexture> a = Checker(), b = Checker();
  ASSERT_TRUE(r_->BeginDraw(false));
  ASSERT_TRUE(r_->Begin2d());
  Draw(a, 0, 0, kBlendNormal);  // settles the states
  const TGfxFrameStats before = h_->GetFrameStats();
  for (int i = 0; i < 40; ++i) Draw(a, float(i), 0, kBlendNormal);
  // Waiting vertices reach the draw call counter only when flushed. The settling draw was not
  // flushed before the first count, so it may share this one call.
  h_->GetDevice()->Flush();
  TGfxFrameStats mid = h_->GetFrameStats();
  EXPECT_EQ(mid.drawCalls - before.drawCalls, 1u);
  EXPECT_EQ(mid.stateChanges, before.stateChanges);
  // Starts with b, after the batch of a, and then alternates, so every draw changes the texture
  // and needs its own call.
  for (int i = 0; i < 40; ++i) Draw(i % 2 ? a : b, float(i), 0, kBlendNormal);
  h_->GetDevice()->Flush();
  TGfxFrameStats after = h_->GetFrameStats();
  EXPECT_EQ(after.drawCalls - mid.drawCalls, 40u);
  r_->End2d();
  r_->EndDraw(true);
  // 1 + 40 calls at least; a lower bound, as ending the frame may add more.
  EXPECT_GE(r_->GetLastFrameStats().drawCalls, 41u);
}

}  // namespace
