// The small conversions and helpers: clamping order, truncation with
// saturation, and degrees to radians against Python's double arithmetic
// rounded to float32.
#include "game/framework/data/game_math.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/python_oracle.h"

namespace {

TEST(GameMath, ClampTestsTheMinimumFirst) {
  struct Case {
    float value, minimum, maximum, want;
  } cases[] = {
      {5, 0, 10, 5},   {-1, 0, 10, 0},  {11, 0, 10, 10},
      {0, 0, 10, 0},   {10, 0, 10, 10}, {5, 10, 0, 10},  // crossed bounds: the minimum wins
      {-5, 10, 0, 10}, {20, 10, 0, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClampFloat(c.value, c.minimum, c.maximum), c.want)
        << c.value << " in [" << c.minimum << ", " << c.maximum << "]";
  // A NaN value fails both tests and comes back as it is.
  EXPECT_TRUE(std::isnan(ClampFloat(std::numeric_limits<float>::quiet_NaN(), 0, 1)));
}

TEST(GameMath, PointsConvertByTruncationAndSaturate) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x, y;
    int32_t wantX, wantY;
  } cases[] = {
      {-1.7f, 2.7f, -1, 2},
      {0.999f, -0.999f, 0, 0},
      {1e30f, -1e30f, INT32_MAX, INT32_MIN},
      {inf, -inf, INT32_MAX, INT32_MIN},
      {nan, 3.0f, 0, 3},
      {2147483520.0f, -2147483648.0f, 2147483520, INT32_MIN},
  };
  for (const Case& c : cases) {
    const TPoint p = Vec2ToPoint(TVec2(c.x, c.y));
    EXPECT_EQ(p.x, c.wantX) << c.x;
    EXPECT_EQ(p.y, c.wantY) << c.y;
  }
  const TVec2 v = PointToVec2(TPoint(-7, INT32_MAX));
  EXPECT_EQ(v.x, -7.0f);
  EXPECT_EQ(v.y, 2147483648.0f);
  std::vector<TPoint> points;
  PointVectorPushBack(points, TPoint(1, 2));
  PointVectorPushBack(points, TPoint(3, 4));
  ASSERT_EQ(points.size(), 2u);
  EXPECT_EQ(points[1], TPoint(3, 4));
}

// A point from a broken file may sit at the integer range's end (the
// conversion above saturates); the layers below it stay there rather than
// wrap around to the top of the scene.
TEST(GameMath, LayersBelowAPointHoldAtTheIntegerRangesEnds) {
  constexpr int32_t kMax = std::numeric_limits<int32_t>::max(), kMin = std::numeric_limits<int32_t>::min();
  struct Case {
    int32_t y, depth, want;
  } cases[] = {
      {300, 20, 320},       {0, 0, 0},        {-40, 21, -19},        {kMax - 20, 20, kMax}, {kMax, 20, kMax},
      {kMax, -5, kMax - 5}, {kMin, -3, kMin}, {kMin, 23, kMin + 23},
  };
  for (const Case& c : cases) EXPECT_EQ(LayerBelow(c.y, c.depth), c.want) << c.y << " + " << c.depth;
  const float far = 1e30f;
  EXPECT_EQ(LayerBelow(Vec2ToPoint(TVec2(0.0f, far)).y, 20), kMax);
}

TEST(GameMath, DegreesToRadiansMatchPythonRoundedToFloat) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no python3";
  const char* const script = R"PY(
import struct
def f32(v):
    return struct.unpack('<f', struct.pack('<f', v))[0]
values = [0.0, 1.0, -1.0, 45.0, 90.0, 180.0, -180.0, 270.0, 360.0, 720.5, 0.1, 33.3, 1e-30, 3.4e38, -3.4e38]
values += [f32(i * 7.77 - 500.0) for i in range(200)]
for d in values:
    d = f32(d)
    r = f32(d * 3.1415927410125732 / 180.0)
    print(struct.unpack('<I', struct.pack('<f', d))[0], struct.unpack('<I', struct.pack('<f', r))[0])
)PY";
  const auto out = thornmere_test::RunPython(script);
  ASSERT_TRUE(out.has_value());
  std::istringstream lines(*out);
  uint32_t degreeBits, radianBits;
  int count = 0;
  while (lines >> degreeBits >> radianBits) {
    float degrees;
    std::memcpy(&degrees, &degreeBits, 4);
    const float got = DegToRad(degrees);
    uint32_t gotBits;
    std::memcpy(&gotBits, &got, 4);
    ASSERT_EQ(gotBits, radianBits) << degrees << " degrees";
    ++count;
  }
  EXPECT_EQ(count, 215);
}

}  // namespace
