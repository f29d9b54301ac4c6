// Scan conversion of byte-coded vector shapes: coverage, fill rules, layers,
// sub-pixel placement, writing into memory, the shape cache and bad shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <tuple>

#include "engine/render/minivec_draw.h"
#include "tests/support/mvec_builder.h"

namespace {

using thornmere_test::ShapeBuilder;

struct Seg {
  int x0, x1, row, slot, level;
  uint32_t argb;
  bool operator<(const Seg& o) const {
    return std::tie(row, x0, x1, slot, level) < std::tie(o.row, o.x0, o.x1, o.slot, o.level);
  }
  bool operator==(const Seg& o) const {
    return std::tie(row, x0, x1, slot, level, argb) == std::tie(o.row, o.x0, o.x1, o.slot, o.level, o.argb);
  }
};

constexpr float kQ = 128.0f;

class MiniVecDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    d_.SetSegmentSink([this](int x0, int x1, int row, int slot, int level, uint32_t argb) {
      segs_.push_back({x0, x1, row, slot, level, argb});
    });
    d_.SetColor(1, TColor(1, 1, 1, 1), 1.0f);
    // One stored unit (1/128 font unit) to one quarter pixel.
    d_.Params().xScale = d_.Params().yScale = kQ;
  }
  void Draw(const std::vector<uint8_t>& shape, int dx = 0, int dy = 0) {
    d_.DrawShape(TVecShape{shape.data(), shape.size()}, dx, dy);
  }
  // Shapes made on the spot are kept, so that no later one takes the address
  // a cached one had.
  void Draw(std::vector<uint8_t>&& shape, int dx = 0, int dy = 0) {
    kept_.push_back(std::move(shape));
    Draw(kept_.back(), dx, dy);
  }
  // Sum of coverage over every segment, in sixteenths of a pixel.
  long Coverage() const {
    long sum = 0;
    for (const Seg& s : segs_) sum += long(s.x1 - s.x0) * (s.level + 1);
    return sum;
  }
  // Coverage per pixel (sixteenths).
  std::map<std::pair<int, int>, int> PerPixel() const {
    std::map<std::pair<int, int>, int> m;
    for (const Seg& s : segs_)
      for (int x = s.x0; x < s.x1; ++x) m[{x, s.row}] += s.level + 1;
    return m;
  }

  std::deque<std::vector<uint8_t>> kept_;
  TLkMiniVecDraw d_;
  std::vector<Seg> segs_;
};

int At(const std::map<std::pair<int, int>, int>& m, int x, int y) {
  auto it = m.find({x, y});
  return it == m.end() ? 0 : it->second;
}

double Shoelace(const std::vector<std::pair<int, int>>& p) {
  double a = 0;
  for (size_t i = 0; i < p.size(); ++i) {
    const auto& u = p[i];
    const auto& v = p[(i + 1) % p.size()];
    a += double(u.first) * v.second - double(v.first) * u.second;
  }
  return std::fabs(a) / 2;
}

TEST_F(MiniVecDraw, CoverageSumIsTheShoelaceAreaTimesSixteen) {
  struct Case {
    const char* what;
    std::vector<std::pair<int, int>> points;  // shape units
    float xScale, yScale;
    int dx, dy;
    double tolerance;  // share of the area
  };
  const Case cases[] = {
      {"rectangle", {{0, 0}, {40, 0}, {40, 24}, {0, 24}}, 1, 1, 0, 0, 0},
      {"rectangle off the grid", {{3, 5}, {43, 5}, {43, 30}, {3, 30}}, 1, 1, 1, 2, 0},
      {"scaled rectangle", {{0, 0}, {40, 0}, {40, 24}, {0, 24}}, 1.5f, 0.5f, 3, 3, 0},
      {"negative place", {{-50, -30}, {-10, -30}, {-10, -2}, {-50, -2}}, 1, 1, -7, -5, 0},
      {"triangle", {{0, 0}, {400, 0}, {0, 300}}, 1, 1, 0, 0, 0.01},
      {"concave polygon", {{0, 0}, {400, 0}, {400, 400}, {200, 100}, {0, 400}}, 0.5f, 0.5f, 1, 1, 0.02},
      {"thin sliver", {{0, 0}, {2000, 8}, {0, 16}}, 1, 1, 2, 0, 0.05},
  };
  for (const Case& c : cases) {
    segs_.clear();
    d_.ClearShapeCache();  // the cache knows shapes by address, and these come and go
    d_.Params().xScale = c.xScale * kQ;
    d_.Params().yScale = c.yScale * kQ;
    Draw(ShapeBuilder().Fill(1).Polygon(c.points).End().Bytes(), c.dx, c.dy);
    std::vector<std::pair<int, int>> scaled;
    const double area = Shoelace(c.points) * c.xScale * c.yScale;  // quarter pixels squared
    // One sixteenth of a pixel is one square quarter pixel.
    EXPECT_NEAR(double(Coverage()), area, area * c.tolerance + 1e-9) << c.what;
  }
}

TEST_F(MiniVecDraw, EvenOddRuleLeavesHoles) {
  // Two nested squares of the same direction: the inner one is a hole.
  Draw(ShapeBuilder().Fill(1).Rect(0, 0, 64, 64).Rect(16, 16, 48, 48).End().Bytes());
  auto px = PerPixel();
  EXPECT_EQ(At(px, 1, 1), 16);
  EXPECT_EQ(px.count(std::make_pair(8, 8)), 0u);
  EXPECT_EQ(At(px, 14, 14), 16);
  EXPECT_EQ(Coverage(), 64 * 64 - 32 * 32);
}

TEST_F(MiniVecDraw, HigherLayerWinsAndEachStretchTakesOneColour) {
  // Layer 2: red square 0..64 (colour 1); layer 3: blue square 16..48 (its colour 1 is entry 2).
  auto shape = ShapeBuilder()
                   .Color(255, 0, 0)
                   .Fill(1)
                   .Rect(0, 0, 64, 64)
                   .Layer()
                   .Color(0, 0, 255)
                   .Fill(1)
                   .Rect(16, 16, 48, 48)
                   .End()
                   .Bytes();
  std::vector<uint32_t> px(32 * 32, 0);
  d_.Params().replace = true;
  d_.SetPixelTarget(4, 4, px.data(), 32, 32, 32);
  Draw(shape);
  d_.Flush();
  EXPECT_EQ(px[size_t(6) * 32 + 6], 0xFFFF0000u);    // red only
  EXPECT_EQ(px[size_t(12) * 32 + 12], 0xFF0000FFu);  // blue over red: blue alone
  EXPECT_EQ(px[size_t(2) * 32 + 2], 0u);             // outside
  EXPECT_EQ(Coverage(), 64 * 64);                    // the overlap is counted once
}

TEST_F(MiniVecDraw, QuarterPixelOffsetsSplitCoverage) {
  // One pixel (4 x 4 quarter pixels) drawn at each quarter offset.
  const auto pixel = ShapeBuilder().Fill(1).Rect(0, 0, 4, 4).End().Bytes();
  for (int dx = 0; dx < 4; ++dx) {
    for (int dy = 0; dy < 4; ++dy) {
      segs_.clear();
      d_.SetTarget(10.0f, 20.0f, nullptr);
      Draw(pixel, dx, dy);
      auto px = PerPixel();
      EXPECT_EQ(At(px, 10, 20), (4 - dx) * (4 - dy)) << dx << "," << dy;
      EXPECT_EQ(At(px, 11, 20), dx * (4 - dy)) << dx << "," << dy;
      EXPECT_EQ(At(px, 10, 21), (4 - dx) * dy) << dx << "," << dy;
      EXPECT_EQ(At(px, 11, 21), dx * dy) << dx << "," << dy;
    }
  }
  // The origin's own quarter remainder adds to the offset (and keeps its sign).
  segs_.clear();
  d_.SetTarget(10.5f, 20.25f, nullptr);
  Draw(pixel, 1, 0);
  auto px = PerPixel();
  EXPECT_EQ(At(px, 10, 20), 1 * 3);
  EXPECT_EQ(At(px, 11, 21), 3 * 1);
  segs_.clear();
  d_.SetTarget(-0.25f, 0.0f, nullptr);  // remainder -1: one quarter left of pixel 0
  Draw(pixel);
  px = PerPixel();
  EXPECT_EQ(At(px, -1, 0), 4);
  EXPECT_EQ(At(px, 0, 0), 12);
}

TEST_F(MiniVecDraw, ComposeReplaceAndBlendIntoMemory) {
  const auto pixel = ShapeBuilder().Fill(1).Rect(0, 0, 4, 4).End().Bytes();
  const uint32_t dst = 0x640A141Eu;  // alpha 100, (10, 20, 30)
  d_.SetColor(1, TColor(200 / 255.0f, 100 / 255.0f, 50 / 255.0f, 1.0f), 128 / 255.0f + 1e-6f);
  struct Case {
    const char* what;
    bool replace, compose;
    uint32_t expected;
  };
  const uint32_t a = 128;
  auto pack = [](uint32_t al, uint32_t r, uint32_t g, uint32_t b) { return al << 24 | r << 16 | g << 8 | b; };
  const Case cases[] = {
      {"blend", false, false,
       pack(100, (10 * (255 - a) + 200 * a) / 255, (20 * (255 - a) + 100 * a) / 255,
            (30 * (255 - a) + 50 * a) / 255)},
      {"replace", true, false, pack(a, 200, 100, 50)},
      {"compose", false, true,
       pack(228, (10 * 100 + 200 * a) / 228, (20 * 100 + 100 * a) / 228, (30 * 100 + 50 * a) / 228)},
      {"both flags compose", true, true,
       pack(228, (10 * 100 + 200 * a) / 228, (20 * 100 + 100 * a) / 228, (30 * 100 + 50 * a) / 228)},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> px(4 * 4, dst);
    d_.Params().replace = c.replace;
    d_.Params().compose = c.compose;
    d_.SetPixelTarget(1, 1, px.data(), 4, 4, 4);
    Draw(pixel);
    d_.Flush();
    EXPECT_EQ(px[5], c.expected) << c.what << std::hex << " got " << px[5];
    EXPECT_EQ(px[0], dst) << c.what;
    EXPECT_EQ(px[6], dst) << c.what;
  }
  // Compose skips segments of alpha 0.
  d_.SetColor(1, TColor(1, 1, 1, 0), 1.0f);
  std::vector<uint32_t> px(16, 0);
  d_.Params().compose = true;
  d_.SetPixelTarget(1, 1, px.data(), 4, 4, 4);
  Draw(pixel);
  d_.Flush();
  EXPECT_EQ(px[5], 0u);  // 0/0 never computed
}

TEST_F(MiniVecDraw, SegmentsStopBeforeTheTargetsLastColumn) {
  std::vector<uint32_t> px(8 * 2, 0);
  d_.Params().replace = true;
  d_.SetPixelTarget(-3, 0, px.data(), 8, 2, 8);
  Draw(ShapeBuilder().Fill(1).Rect(0, 0, 80, 4).End().Bytes());  // 20 pixels from x = -3
  d_.Flush();
  for (int x = 0; x < 7; ++x) EXPECT_EQ(px[size_t(x)], 0xFFFFFFFFu) << x;
  EXPECT_EQ(px[7], 0u);
  EXPECT_EQ(px[8], 0u);  // the next row stays untouched
}

TEST_F(MiniVecDraw, EqualRemaindersAreRasterizedOnce) {
  const auto shape = ShapeBuilder().Fill(1).Polygon({{0, 0}, {90, 10}, {30, 70}}).End().Bytes();
  d_.SetTarget(0, 0, nullptr);
  Draw(shape, 0, 0);
  std::vector<Seg> first = segs_;
  segs_.clear();
  Draw(shape, 4 * 17, 4 * 5);  // same remainders, 17 and 5 pixels further
  EXPECT_EQ(d_.GetRasterizeCount(), 1u);
  ASSERT_EQ(segs_.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) {
    Seg moved = first[i];
    moved.x0 += 17, moved.x1 += 17, moved.row += 5;
    EXPECT_EQ(segs_[i], moved);
  }
  Draw(shape, 1, 0);  // another remainder
  EXPECT_EQ(d_.GetRasterizeCount(), 2u);
  d_.Params().xScale = 2 * kQ;  // other parameters
  Draw(shape, 0, 0);
  EXPECT_EQ(d_.GetRasterizeCount(), 3u);
  // A replay takes the colour that the slot holds now.
  segs_.clear();
  d_.Params().xScale = kQ;
  d_.SetColor(1, TColor(0, 1, 0, 1), 1.0f);
  Draw(shape, 0, 0);
  EXPECT_EQ(d_.GetRasterizeCount(), 3u);
  ASSERT_FALSE(segs_.empty());
  EXPECT_EQ(segs_.back().argb & 0x00FFFFFFu, 0x0000FF00u);
  d_.ClearShapeCache();
  EXPECT_EQ(d_.GetCachedShapeCount(), 0u);
  Draw(shape, 0, 0);
  EXPECT_EQ(d_.GetRasterizeCount(), 4u);
}

TEST_F(MiniVecDraw, CacheStaysBoundedUnderEndlessRotation) {
  // A rotating text adds an entry every frame.
  const auto shape = ShapeBuilder().Fill(1).Rect(0, 0, 400, 400).End().Bytes();
  for (int i = 0; i < 4000; ++i) {
    const float angle = float(i) * 0.001f;
    d_.Params().cosine = std::cos(angle);
    d_.Params().sine = std::sin(angle);
    Draw(shape);
    ASSERT_LE(d_.GetCachedRecordCount(), TLkMiniVecDraw::kMaxCachedRecords + 2000);
  }
  EXPECT_LT(d_.GetCachedShapeCount(), 4000u);
}

TEST_F(MiniVecDraw, StrokesOutlineAndLieBeneathTheFill) {
  d_.SetColor(255, TColor(1, 0, 0, 1), 1.0f);
  d_.SetColor(254, TColor(0, 1, 0, 1), 1.0f);
  d_.Params().stroke[0] = 2.0f;
  d_.Params().stroke[1] = 1.0f;
  Draw(ShapeBuilder().Fill(1).Rect(0, 0, 64, 64).End().Bytes());
  bool slot[4] = {};
  for (const Seg& s : segs_) slot[s.slot] = true;
  EXPECT_TRUE(slot[0] && slot[1] && slot[3]);
  EXPECT_FALSE(slot[2]);
  auto px = PerPixel();
  // Outside the square only the strokes show; inside, the fill.
  EXPECT_GT(At(px, -1, 8), 0);
  EXPECT_GT(At(px, 8, 8), 0);
  // A second width without a first draws no stroke.
  segs_.clear();
  d_.Params().stroke[0] = 0.0f;
  Draw(ShapeBuilder().Fill(1).Rect(0, 0, 64, 64).End().Bytes());
  for (const Seg& s : segs_) EXPECT_EQ(s.slot, 3);
}

TEST_F(MiniVecDraw, BadShapesDrawWhatTheyCanAndNeverReadOn) {
  struct Case {
    const char* what;
    std::vector<uint8_t> shape;
    long coverage;  // -1: only must not fail
  };
  const auto square = ShapeBuilder().Fill(1).Rect(0, 0, 16, 16);
  std::vector<uint8_t> cut = ShapeBuilder(square).Move(1, 1).Bytes();
  cut.resize(cut.size() - 2);  // a move without its y
  ShapeBuilder lots;
  for (int i = 0; i < 3; ++i) lots.Color(9, 9, 9);
  lots.Layer().Fill(254).Rect(0, 0, 16, 16).End();
  const Case cases[] = {
      {"unknown opcode ends the shape", ShapeBuilder(square).Op(9).Rect(100, 100, 200, 200).End().Bytes(),
       256},
      {"opcode zero ends the shape", ShapeBuilder(square).Op(0).Rect(100, 100, 200, 200).End().Bytes(), 256},
      {"no end opcode", square.Bytes(), 256},
      {"cut operand", cut, 256},
      {"fill index past the table is ignored", lots.Bytes(), 0},
      {"second new layer stays on layer 3",
       ShapeBuilder().Layer().Fill(1).Rect(0, 0, 16, 16).Layer().Fill(1).Rect(0, 0, 8, 8).End().Bytes(),
       256 - 64},
      {"zero-length pieces", ShapeBuilder().Fill(1).Move(5, 5).Line(5, 5).Line(5, 5).End().Bytes(), 0},
      {"empty", {}, 0},
  };
  d_.Params().stroke[0] = 0;
  for (const Case& c : cases) {
    segs_.clear();
    d_.ClearShapeCache();
    std::vector<uint8_t> exact = c.shape;  // heap block of exactly the shape's size
    d_.DrawShape(TVecShape{exact.empty() ? nullptr : exact.data(), exact.size()}, 0, 0);
    if (c.coverage >= 0) {
      EXPECT_EQ(Coverage(), c.coverage) << c.what;
    }
  }
  // A stroke on zero-length pieces has no direction: nothing, and no NaN.
  segs_.clear();
  d_.Params().stroke[0] = 1.0f;
  Draw(ShapeBuilder().Fill(1).Move(5, 5).Line(5, 5).End().Bytes());
  EXPECT_TRUE(segs_.empty());
}

TEST_F(MiniVecDraw, ColourDefinitionsNeverReachTheStrokeEntries) {
  d_.SetColor(255, TColor(0, 1, 0, 1), 1.0f);
  ShapeBuilder many;
  for (int i = 0; i < 300; ++i) many.Color(255, 0, 255);
  many.Fill(1).Rect(0, 0, 4, 4).End();
  Draw(many.Bytes());
  segs_.clear();
  d_.Params().stroke[0] = 1.0f;
  Draw(ShapeBuilder().Fill(1).Rect(0, 0, 32, 32).End().Bytes());
  bool sawStroke = false;
  for (const Seg& s : segs_)
    if (s.slot == 0) {
      sawStroke = true;
      EXPECT_EQ(s.argb & 0x00FFFFFFu, 0x0000FF00u);
    }
  EXPECT_TRUE(sawStroke);
}

TEST_F(MiniVecDraw, ScalesThatCannotDrawDrawNothing) {
  const auto shape = ShapeBuilder().Fill(1).Rect(0, 0, 64, 64).End().Bytes();
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::pair<float, float> scales[] = {{0, kQ}, {kQ, 0}, {inf, kQ}, {kQ, -inf}, {nan, kQ}, {kQ, nan}};
  for (auto [xs, ys] : scales) {
    segs_.clear();
    d_.Params().xScale = xs;
    d_.Params().yScale = ys;
    Draw(shape);
    EXPECT_TRUE(segs_.empty()) << xs << " " << ys;
  }
  // Larger than the span records can hold (over 32,768 pixels), up to rows
  // past the range of an int.
  for (float ys : {4096 * kQ, 1e8f * kQ, -1e9f * kQ, std::numeric_limits<float>::max()}) {
    segs_.clear();
    d_.Params().xScale = kQ;
    d_.Params().yScale = ys;
    Draw(shape);
    EXPECT_TRUE(segs_.empty()) << ys;
  }
}

TEST_F(MiniVecDraw, RotatedUnderlineKeepsItsArea) {
  // The underline rectangle: 1 x 4 units stretched 600 times along x, then
  // turned. (At exactly 45 degrees both long edges round alike on every row, so
  // the rounding error does not average out there.)
  const auto bar = ShapeBuilder().Fill(1).Rect(0, 8, 1, 12).End().Bytes();
  for (float degrees : {90.0f, 30.0f, 100.0f, -137.0f, 180.0f}) {
    segs_.clear();
    d_.ClearShapeCache();
    d_.Params().xScale = 600 * kQ;
    d_.Params().yScale = kQ;
    d_.Params().cosine = std::cos(degrees * 3.14159265f / 180);
    d_.Params().sine = std::sin(degrees * 3.14159265f / 180);
    Draw(bar);
    EXPECT_NEAR(double(Coverage()), 2400.0, 2400.0 * 0.05) << degrees;
  }
}

}  // namespace
