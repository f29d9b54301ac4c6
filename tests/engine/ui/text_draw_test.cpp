// Drawing laid-out text: the glyph boxes of the fixture font land where the
// layout rules put them (coverage per pixel against the boxes' exact overlap),
// underline, rotation, height limits, bad scales, and the debug overlay.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <tuple>

#include "engine/render/renderer.h"
#include "tests/support/source_dir.h"
#include "text_fixture.h"

namespace {

using text_test::TextTest;
using Coverage = std::map<std::pair<int, int>, int>;

// A rectangle in quarter pixels (right and bottom exclusive).
struct QRect {
  int x0, y0, x1, y1;
};

// Sixteenths of each pixel the rectangles cover.
Coverage Exact(const std::vector<QRect>& rects) {
  Coverage c;
  for (const QRect& r : rects)
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x) {
        const int px = x >= 0 ? x / 4 : -((-x + 3) / 4), py = y >= 0 ? y / 4 : -((-y + 3) / 4);
        ++c[{px, py}];
      }
  return c;
}

class TextDraw : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    GetMiniVecDrawer()->SetSegmentSink([this](int x0, int x1, int row, int, int level, uint32_t) {
      for (int x = x0; x < x1; ++x) got_[{x, row}] += level + 1;
      ++segments_;
    });
  }
  void TearDown() override {
    GetMiniVecDrawer()->SetSegmentSink(nullptr);
    TextTest::TearDown();
  }
  void DrawToMemory(TTextGraphic* g, TVec2 pos, int limit = -1, float scale = 1.0f) {
    GetMiniVecDrawer()->SetPixelTarget(0, 0, pixels_.data(), 256, 256, 256);
    g->Draw(pos, limit, scale, 0, 1.0f, nullptr);
  }
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(256 * 256, 0);
  Coverage got_;
  int segments_ = 0;
};

TEST_F(TextDraw, GlyphBoxesLandWhereTheLayoutPutsThem) {
  // "ab" at size 10: one quarter pixel per font unit; the line's x offset is
  // 1.5 px and its baseline 30 quarter pixels; letters are 14 x 16 boxes on
  // the baseline, 16 apart. Drawn at (10, 20).
  DrawToMemory(Make("ab", 100), TVec2(10, 20));
  const int ox = 4 * 10 + 6, oy = 4 * 20 + 30;
  EXPECT_EQ(got_, Exact({{ox, oy - 16, ox + 14, oy}, {ox + 16, oy - 16, ox + 30, oy}}));

  // Twice the size: twice the scale, baseline 60.
  got_.clear();
  DrawToMemory(Make("a", 100, 100, 0, 20), TVec2(0, 0));
  EXPECT_EQ(got_, Exact({{6, 60 - 32, 6 + 28, 60}}));
}

TEST_F(TextDraw, UnderlineRunsUnderTheAdvancesOfTheRun) {
  DrawToMemory(Make("<u>ab</u>", 100), TVec2(0, 0));
  // The bar: from the run's start for 2 x 16 quarter pixels, 8 to 11 below the baseline.
  EXPECT_EQ(got_, Exact({{6, 14, 20, 30}, {22, 14, 36, 30}, {6, 38, 38, 41}}));
}

TEST_F(TextDraw, QuarterTurnTurnsBoxesAboutTheOrigin) {
  TTextGraphic* g = Make("a", 100);
  g->SetRotation(90.0f, 0, 0);
  DrawToMemory(g, TVec2(100, 100));
  // The origin (1.5, 7.5) turns to (-7.5, 1.5); the box x 0..14, y -16..0
  // turns to x 0..16, y 0..14 from there.
  const int ox = 4 * 100 - 30, oy = 4 * 100 + 6;
  EXPECT_EQ(got_, Exact({{ox, oy, ox + 16, oy + 14}}));
}

TEST_F(TextDraw, HeightLimitAndScalesThatCannotDraw) {
  TTextGraphic* g = Make("a\nb\nc", 100);
  DrawToMemory(Make("a", 100), TVec2(0, 0));
  const int oneLine = segments_;
  EXPECT_GT(oneLine, 0);
  segments_ = 0;
  DrawToMemory(g, TVec2(0, 0), -1);
  EXPECT_EQ(segments_, 3 * oneLine);
  // Cut after its first line, which ends with the ellipsis: "a" and a low
  // bar 16 quarter pixels on (the line's x offset is 1.5 px, 6 quarters).
  got_.clear();
  DrawToMemory(g, TVec2(0, 0), 15);
  EXPECT_EQ(got_, Exact({{6, 14, 20, 30}, {22, 26, 36, 30}}));
  for (float scale :
       {0.0f, -1.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()}) {
    segments_ = 0;
    DrawToMemory(g, TVec2(0, 0), -1, scale);
    EXPECT_EQ(segments_, 0) << scale;
  }
  g->SetScaledLayout(true);
  segments_ = 0;
  DrawToMemory(g, TVec2(0, 0), -1, 0.0f);
  EXPECT_EQ(segments_, 0);
}

// The recording device receives exactly the segments that
// tools/golden/make_text_golden.py computes from the layout and coverage rules.
TEST(TextGoldenLine, RecordingDeviceGetsTheComputedSegments) {
  std::ifstream in(thornmere_test::SourceDir() + "/tests/golden/text_line_segments.txt");
  ASSERT_TRUE(in) << "run tools/golden/make_text_golden.py";
  std::vector<std::tuple<int, int, int, int>> expected;
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream f(line);
    int x0, x1, row, level;
    f >> x0 >> x1 >> row >> level;
    expected.emplace_back(x0, x1, row, level);
  }
  TRecordingDevice* device = nullptr;
  thornmere_test::TEngineScope scope;
  scope.UseFileIndex().UseRecordingDevice(nullptr, &device);
  const std::vector<uint8_t> font = text_test::BuildFont(text_test::RoundGlyphs(false));
  AddMemoryFile("fonts/round.mvec", font.data(), font.size());
  TRenderer* r = scope.OpenDisplay(800, 600);
  ASSERT_NE(r, nullptr);
  std::unique_ptr<TTextGraphic> g(
      TTextGraphic::Create("W<u>ag</u>", 200, 50, 0, "fonts/round.mvec", 10, TColor(1, 1, 1, 1)));
  TLkMiniVecDraw* d = GetMiniVecDrawer();
  d->SetCalibration(0.25f, 0.5f, 0.125f);
  ASSERT_TRUE(r->BeginDraw(false));
  ASSERT_TRUE(r->Begin2d());
  device->ClearCalls();
  g->Draw(TVec2(10, 20), -1, 1.0f, 0, 1.0f, nullptr);
  r->End2d();
  r->EndDraw(true);
  // Alpha of each coverage level for an opaque colour.
  std::map<uint32_t, int> levelOf;
  for (int k = 0; k < 32; ++k) levelOf.emplace((255u * (k < 16 ? 16u * uint32_t(k + 1) : 255u)) >> 8, k);
  std::vector<std::tuple<int, int, int, int>> got;
  for (const TRecordedCall& c : device->Calls()) {
    if (c.op != "DrawPrimitive" || c.args.at(0) != int64_t(kPrimitiveLineList)) continue;
    const auto* v = reinterpret_cast<const TTransformedVertex*>(c.vertices.data());
    const size_t n = c.vertices.size() / sizeof(TTransformedVertex);
    for (size_t i = 0; i + 1 < n; i += 2)
      got.emplace_back(int(v[i].x - 0.25f), int(v[i + 1].x - 0.5f), int(v[i].y - 0.125f),
                       levelOf[v[i].diffuse >> 24]);
  }
  EXPECT_EQ(got, expected);
  ResetMiniVecDrawer();
  ResetFontCache();
}

TEST(TextDebugOverlay, DrawsItsTextAsLineSegments) {
  TRecordingDevice* device = nullptr;
  thornmere_test::TEngineScope scope;
  scope.UseRecordingDevice(nullptr, &device);
  TRenderer* r = scope.OpenDisplay(800, 600);
  ASSERT_NE(r, nullptr);
  InstallTextDebugOverlay();
  r->ToggleDebugInfo();
  ASSERT_TRUE(r->BeginDraw(false));
  device->ClearCalls();
  r->EndDraw(true);
  int lines = 0;
  for (const TRecordedCall& c : device->Calls())
    if (c.op == "DrawPrimitive" && c.args.at(0) == int64_t(kPrimitiveLineList)) ++lines;
  EXPECT_GT(lines, 0);
  TRenderer::SetDebugTextFactory(nullptr);
  ResetMiniVecDrawer();
  ResetFontCache();
}

}  // namespace
