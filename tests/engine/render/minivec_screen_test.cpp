// The vector drawer on display devices: calibration on a device that lights
// nothing and on headless OpenGL, segments through the renderer, and writing
// into a locked texture.
#include <gtest/gtest.h>

#include "engine/render/minivec_draw.h"
#include "render_test_support.h"
#include "tests/support/mvec_builder.h"

namespace {

using rtest::Image;
using rtest::TestHost;
using thornmere_test::ShapeBuilder;

// Runs the vector drawer against two kinds of display and checks what comes out. On the recording
// device the tests read the logged draw calls, or lock the target texture and look at its pixels.
// On headless OpenGL a shape is drawn into memory and to the screen, and the two pictures are
// compared. Each test sets the drawer's scale before using it otherwise, and the tests that draw a
// shape call Flush before they look at the result.
class MiniVecRecording : public rtest::RecordingDisplayTest {};

TEST_F(MiniVecRecording, CalibrationOnADeviceThatLightsNothingFallsBackAndRetriesAt64) {
  ASSERT_NE(scope_.OpenDisplay(800, 600), nullptr);
  rtest::LogCapture log;
  TLkMiniVecDraw drawer;
  drawer.Params().xScale = drawer.Params().yScale = 128.0f;  // stored units to quarter pixels
  // Drops the calls recorded while the display was opened, so the loop below counts calibration
  // draws alone.
  device_->ClearCalls();
  drawer.Calibrate();
  EXPECT_FLOAT_EQ(drawer.GetStartCalibration(), -0.75f);
  EXPECT_FLOAT_EQ(drawer.GetEndCalibration(), -0.75f);
  EXPECT_FLOAT_EQ(drawer.GetYCalibration(), 0.25f);
  EXPECT_EQ(drawer.GetBatchSize(), 64);
  EXPECT_TRUE(log.Contains("batches of 64"));
  // 256 one-pixel runs a round: in batches of 256 vertices (less the room
  // check), then of 64.
  int draws = 0, lines = 0;
  bool sawSmall = false;
  for (const TRecordedCall& c : device_->Calls()) {
    if (c.op != "DrawPrimitive" || c.args.at(0) != int64_t(kPrimitiveLineList)) continue;
    ++draws;
    // A line list takes two vertices per line, so the byte size gives the vertex count and half of
    // that the lines.
    lines += int(c.vertices.size() / sizeof(TTransformedVertex)) / 2;
    if (c.vertices.size() / sizeof(TTransformedVertex) <= 64) sawSmall = true;
  }
  // Two rounds of 256 lines: the first at the full batch size, then the retry at 64.
  EXPECT_EQ(lines, 2 * 256);
  EXPECT_TRUE(sawSmall);
  // The retry alone has 512 vertices, which need at least 8 draws of 64. The loose bound leaves
  // the exact split free.
  EXPECT_GT(draws, 4);
}

TEST_F(MiniVecRecording, ScreenSegmentsReachTheDeviceAsLineLists) {
  TRenderer* r = scope_.OpenDisplay(800, 600);
  ASSERT_NE(r, nullptr);
  TLkMiniVecDraw drawer;
  drawer.Params().xScale = drawer.Params().yScale = 128.0f;  // stored units to quarter pixels
  // Three different offsets, so a mix-up of start, end and row would show. All are exact in binary
  // floating point.
  drawer.SetCalibration(0.25f, 0.5f, 0.125f);
  drawer.SetColor(1, TColor(1, 0, 0, 1), 1.0f);
  std::vector<std::tuple<int, int, int, uint32_t>> expected;
  // The expected list comes from the drawer's own segments, so this test checks how they become
  // vertices, not how the shape is cut into rows.
  drawer.SetSegmentSink(
      [&](int x0, int x1, int row, int, int, uint32_t argb) { expected.emplace_back(x0, x1, row, argb); });
  const auto shape = ShapeBuilder().Fill(1).Polygon({{0, 0}, {40, 4}, {12, 30}}).End().Bytes();
  ASSERT_TRUE(r->BeginDraw(false));
  ASSERT_TRUE(r->Begin2d());
  device_->ClearCalls();
  drawer.SetTarget(100.5f, 50.25f, nullptr);
  drawer.DrawShape(TVecShape{shape.data(), shape.size()}, 0, 0);
  drawer.Flush();
  r->End2d();
  r->EndDraw(true);
  std::vector<TTransformedVertex> got;
  for (const TRecordedCall& c : device_->Calls()) {
    if (c.op != "DrawPrimitive") continue;
    ASSERT_EQ(c.args.at(0), int64_t(kPrimitiveLineList));
    const auto* v = reinterpret_cast<const TTransformedVertex*>(c.vertices.data());
    got.insert(got.end(), v, v + c.vertices.size() / sizeof(TTransformedVertex));
  }
  // Must stop the test on a mismatch, because the loop reads two vertices for every expected
  // segment.
  ASSERT_EQ(got.size(), expected.size() * 2);
  ASSERT_FALSE(expected.empty());
  for (size_t i = 0; i < expected.size(); ++i) {
    auto [x0, x1, row, argb] = expected[i];
    // The start and end of a segment take their own offsets: a run from 100 to 104 becomes 100.25
    // to 104.5.
    EXPECT_FLOAT_EQ(got[2 * i].x, float(x0) + 0.25f);
    EXPECT_FLOAT_EQ(got[2 * i + 1].x, float(x1) + 0.5f);
    EXPECT_FLOAT_EQ(got[2 * i].y, float(row) + 0.125f);
    EXPECT_FLOAT_EQ(got[2 * i].z, 0.1f);
    EXPECT_FLOAT_EQ(got[2 * i].rhw, 0.5f);
    EXPECT_EQ(got[2 * i].diffuse, argb);
  }
}

TEST_F(MiniVecRecording, TextureTargetIsLockedWrittenAndUnlocked) {
  ASSERT_NE(scope_.OpenDisplay(800, 600), nullptr);
  std::shared_ptr<TTexture> texture = TTexture::CreateEmpty(32, 32, true);
  ASSERT_NE(texture, nullptr);
  TLkMiniVecDraw drawer;
  drawer.Params().xScale = drawer.Params().yScale = 128.0f;  // stored units to quarter pixels
  drawer.SetColor(1, TColor(0, 0, 1, 1), 1.0f);
  drawer.Params().replace = true;
  const auto shape = ShapeBuilder().Fill(1).Rect(0, 0, 16, 16).End().Bytes();
  // Taken after the texture is made, so the check below sees just the change caused by drawing.
  const int invalidates = host_.invalidates;
  drawer.SetTarget(2, 3, texture);
  drawer.DrawShape(TVecShape{shape.data(), shape.size()}, 0, 0);
  drawer.Flush();
  EXPECT_EQ(host_.invalidates, invalidates + 1);
  uint32_t* px = nullptr;
  int pitch = 0;
  ASSERT_TRUE(texture->Lock(&px, &pitch));
  // At this scale 16 stored units are 4 pixels, so a square placed at (2, 3) covers x 2 to 5 and y
  // 3 to 6. The two zero checks sit just past its bottom and right edges.
  EXPECT_EQ(px[size_t(3) * pitch + 2], 0xFF0000FFu);
  EXPECT_EQ(px[size_t(6) * pitch + 5], 0xFF0000FFu);
  EXPECT_EQ(px[size_t(7) * pitch + 2], 0u);
  EXPECT_EQ(px[size_t(3) * pitch + 6], 0u);
  texture->Unlock();
}

class MiniVecGl : public ::testing::Test {
 protected:
  void SetUp() override {
    r_ = scope_.UseHost(&host_).UseHiddenGlWindow().OpenDisplay(800, 600);
    ASSERT_NE(r_, nullptr);
    h_ = r_->GetDisplayHandler();
  }
  Image ReadBack(const TRect& area) { return rtest::ReadBackBuffer(h_, area); }
  // Declared before scope_, so it is destroyed after the scope that was given its address.
  TestHost host_;
  thornmere_test::TEngineScope scope_;
  TRenderer* r_ = nullptr;
  TDxDisplayHandler* h_ = nullptr;
};

// After calibration a shape drawn as lines on the screen matches the same
// shape written into memory (over black, blended): the device lights exactly
// the pixels of every segment.
TEST_F(MiniVecGl, CalibratedLinesMatchTheMemoryPicture) {
  TLkMiniVecDraw drawer;
  drawer.Params().xScale = drawer.Params().yScale = 128.0f;  // stored units to quarter pixels
  drawer.Calibrate();
  EXPECT_EQ(drawer.GetBatchSize(), 256);

  drawer.SetColor(1, TColor(1, 1, 1, 1), 1.0f);
  const auto shape =
      ShapeBuilder().Fill(1).Polygon({{0, 0}, {120, 8}, {60, 100}}).Rect(140, 10, 180, 90).End().Bytes();
  const TVecShape s{shape.data(), shape.size()};

  Image memory;
  memory.width = 64;
  memory.height = 40;
  // Opaque black, the same background that FillRect puts on the screen below; blended edges would
  // differ over another one.
  memory.px.assign(64 * 40, 0xFF000000u);
  drawer.SetPixelTarget(3.25f, 4.5f, memory.px.data(), 64, 40, 64);
  drawer.DrawShape(s, 1, 0);
  drawer.Flush();

  ASSERT_TRUE(r_->BeginDraw(false));
  r_->FillRect(TRect(0, 0, 64, 40), TColor(0, 0, 0, 1), nullptr);
  ASSERT_TRUE(r_->Begin2d());
  r_->SetBlendMode(kBlendNormal);
  // The same fractional position as in memory. Another fraction would change the partly covered
  // edge pixels.
  drawer.SetTarget(3.25f, 4.5f, nullptr);
  drawer.DrawShape(s, 1, 0);
  drawer.Flush();
  r_->End2d();
  r_->EndDraw(false);
  const Image screen = ReadBack(TRect(0, 0, 64, 40));
  int worst = 0;
  // The shift stops before 24, so blue, green and red are compared and alpha is left out.
  for (size_t i = 0; i < screen.px.size(); ++i)
    for (int sh = 0; sh < 24; sh += 8)
      worst = std::max(worst, std::abs(int((screen.px[i] >> sh) & 0xFF) - int((memory.px[i] >> sh) & 0xFF)));
  // The GPU blends with its own 8-bit rounding.
  EXPECT_LE(worst, 2);
}

}  // namespace
