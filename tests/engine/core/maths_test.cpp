// Vectors, matrices, colours, rectangles and the saturating conversion.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <numbers>

#include "engine/core/color.h"
#include "engine/core/mat.h"
#include "engine/core/rect.h"
#include "engine/core/saturate.h"
#include "engine/core/vec.h"

namespace {

// The default tolerance of 0 demands equal values, which suits matrices whose entries are exact in
// floating point. Pass a tolerance once sines or cosines are involved.
void ExpectMatNear(const TMat3& actual, const TMat3& expected, float tolerance = 0.0f) {
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_NEAR(actual.m[r][c], expected.m[r][c], tolerance) << "m" << r << c;
    }
  }
}

// Scale by (2, 4), then move by (10, 20).
const TMat3 kScaleMove(2, 0, 0, 0, 4, 0, 10, 20, 1);
// Its inverse, worked by hand: move by (-10, -20), then scale by (1/2, 1/4).
const TMat3 kScaleMoveInverse(0.5f, 0, 0, 0, 0.25f, 0, -5, -5, 1);
// A quarter turn ((1, 0) goes to (0, 1)), then move by (5, -5).
const TMat3 kTurnMove(0, 1, 0, -1, 0, 0, 5, -5, 1);
// Its inverse: move by (-5, 5), then turn back.
const TMat3 kTurnMoveInverse(0, -1, 0, 1, 0, 0, 5, 5, 1);

}  // namespace

TEST(Vec, NormalizeScalesToUnitLengthAndLeavesZeroAlone) {
  TVec2 zero;
  // Dividing by a length of zero would give NaN, so a zero vector must stay as it is.
  zero.Normalize();
  EXPECT_EQ(zero, TVec2(0, 0));
  TVec2 v(3, 4);
  EXPECT_FLOAT_EQ(v.Length(), 5.0f);
  v.Normalize();
  EXPECT_FLOAT_EQ(v.x, 0.6f);
  EXPECT_FLOAT_EQ(v.y, 0.8f);
  TVec3 w(0, 0, 0);
  w.Normalize();
  EXPECT_EQ(w, TVec3(0, 0, 0));
  TVec3 u(2, 3, 6);
  // 4 + 9 + 36 = 49, so the length is exactly 7.
  EXPECT_FLOAT_EQ(u.LengthSquared(), 49.0f);
  u.Normalize();
  EXPECT_FLOAT_EQ(u.Length(), 1.0f);
}

TEST(Vec, ArithmeticAndConversions) {
  EXPECT_EQ(TVec2(1, 2) + TVec2(3, 5), TVec2(4, 7));
  EXPECT_EQ(TVec2(1, 2) - TVec2(3, 5), TVec2(-2, -3));
  EXPECT_EQ(TVec2(1, 2) * 3.0f, TVec2(3, 6));
  EXPECT_EQ(TVec2(3, 6) / 3.0f, TVec2(1, 2));
  EXPECT_EQ(-TVec2(1, -2), TVec2(-1, 2));
  EXPECT_FLOAT_EQ(Dot(TVec2(1, 2), TVec2(3, 4)), 11.0f);
  EXPECT_FLOAT_EQ(Dot(TVec3(1, 2, 3), TVec3(4, 5, 6)), 32.0f);
  // Traced: (1, 1) becomes (2, 3), then (4, 6), then (3, 5), and halves to (1.5, 2.5).
  TVec2 a(1, 1);
  a += TVec2(1, 2);
  a *= 2.0f;
  a -= TVec2(1, 1);
  a /= 2.0f;
  EXPECT_EQ(a, TVec2(1.5f, 2.5f));
  EXPECT_EQ(TVec2(TVec3(7, 8, 9)), TVec2(7, 8));
  EXPECT_EQ(TVec3(TVec2(7, 8), 9), TVec3(7, 8, 9));
  EXPECT_EQ(TVec3(1, 2, 3) * 2.0f + TVec3(1, 1, 1) - TVec3(0, 0, 7), TVec3(3, 5, 0));
  EXPECT_EQ(TVec4(), TVec4(0, 0, 0, 0));
}

TEST(Mat3, DefaultIsIdentityAndNineValuesFillRowByRow) {
  TMat3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  EXPECT_EQ(m.m[0][2], 3.0f);
  EXPECT_EQ(m.m[2][0], 7.0f);
  // The flat index counts along the rows: 5 is row 1, column 2.
  EXPECT_EQ(m[5], 6.0f);
  m.SetIdentity();
  EXPECT_EQ(m, TMat3());
  EXPECT_EQ(TMat3(), TMat3(1, 0, 0, 0, 1, 0, 0, 0, 1));
}

TEST(Mat3, RowAndColumnTransformsReadDifferentEntries) {
  const TMat3 m(1, 2, 3, 4, 5, 6, 7, 8, 9);
  // A point on the left is a row vector with an implied third value of 1, so the bottom row acts
  // as the move. On the right it is a column, and the last column takes that part.
  EXPECT_EQ(TVec2(1, 1) * m, TVec2(12, 15));  // (1 + 4 + 7, 2 + 5 + 8)
  EXPECT_EQ(m * TVec2(1, 1), TVec2(6, 15));   // (1 + 2 + 3, 4 + 5 + 6)
}

TEST(Mat3, ProductAppliesTheLeftTransformFirst) {
  // Worked by hand: (1, 1) -> scale (2, 4) -> move (12, 24) -> turn (-24, 12)
  // -> move (-19, 7).
  const TMat3 ab = kScaleMove * kTurnMove;
  ExpectMatNear(ab, TMat3(0, 2, 0, -4, 0, 0, -15, 5, 1));
  EXPECT_EQ(TVec2(1, 1) * ab, TVec2(-19, 7));
  EXPECT_EQ((TVec2(1, 1) * kScaleMove) * kTurnMove, TVec2(-19, 7));
  // The other order is another transform:
  // (1, 1) -> turn (-1, 1) -> move (4, -4) -> scale (8, -16) -> move (18, 4).
  const TMat3 ba = kTurnMove * kScaleMove;
  ExpectMatNear(ba, TMat3(0, 4, 0, -2, 0, 0, 20, 0, 1));
  EXPECT_EQ(TVec2(1, 1) * ba, TVec2(18, 4));
}

TEST(Mat3, HandWorkedInversesComposeToIdentity) {
  struct Case {
    const char* name;
    TMat3 m;
    TMat3 inverse;
  } cases[] = {
      {"scale-move", kScaleMove, kScaleMoveInverse},
      {"turn-move", kTurnMove, kTurnMoveInverse},
      // (AB)^-1 = B^-1 A^-1
      {"product", kScaleMove * kTurnMove, kTurnMoveInverse * kScaleMoveInverse},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Checked on both sides, since a true inverse undoes the matrix in either order. The entries
    // are halves, quarters and whole numbers, so no rounding gets in and exact comparison works.
    ExpectMatNear(c.m * c.inverse, TMat3());
    ExpectMatNear(c.inverse * c.m, TMat3());
    const TVec2 p(3, -7);
    EXPECT_EQ((p * c.m) * c.inverse, p);
  }
}

TEST(Mat3, RotateAndScaleActAfterTheLinearPartAndKeepTheTranslation) {
  TMat3 identity;
  identity.Rotate(std::numbers::pi_v<float> / 2);
  const TVec2 p = TVec2(1, 0) * identity;
  // The float nearest to half of pi is not exact, so its cosine is not quite 0 and a tolerance is
  // needed.
  EXPECT_NEAR(p.x, 0.0f, 1e-6f);
  EXPECT_NEAR(p.y, 1.0f, 1e-6f);
  EXPECT_EQ(identity.m[2][0], 0.0f);
  EXPECT_EQ(identity.m[2][1], 0.0f);

  TMat3 m(1, 0, 0, 0, 1, 0, 7, 9, 1);
  // Scale and Rotate act on the upper two rows only. If they acted on the whole transform, the
  // move (7, 9) would be scaled and turned as well.
  m.Scale(2);
  m.Rotate(std::numbers::pi_v<float> / 2);
  // (1, 0) scaled to (2, 0), turned to (0, 2), moved to (7, 11).
  const TVec2 q = TVec2(1, 0) * m;
  EXPECT_NEAR(q.x, 7.0f, 1e-5f);
  EXPECT_NEAR(q.y, 11.0f, 1e-5f);
  EXPECT_EQ(m.m[2][0], 7.0f);
  EXPECT_EQ(m.m[2][1], 9.0f);

  // Turning back and scaling back undo each other.
  m.Rotate(-std::numbers::pi_v<float> / 2);
  // An equal scale on both axes can be undone before or after the turn. With different factors per
  // axis the steps would have to be undone in reverse order.
  m.Scale(0.5f);
  ExpectMatNear(m, TMat3(1, 0, 0, 0, 1, 0, 7, 9, 1), 1e-6f);

  TMat3 s;
  s.Scale(3, 5);
  ExpectMatNear(s, TMat3(3, 0, 0, 0, 5, 0, 0, 0, 1));
}

TEST(Mat3, MultiplyLinearKeepsTheFirstMatrixTranslationRow) {
  // The 9s and 100s must leave no trace in the result. The top left entry is 1 * 5 + 2 * 7 = 19
  // and the one below it 3 * 5 + 4 * 7 = 43; the bottom row 5, 6, 3 is taken from a unchanged.
  const TMat3 a(1, 2, 9, 3, 4, 9, 5, 6, 3);
  const TMat3 b(5, 6, 8, 7, 8, 8, 100, 100, 100);
  ExpectMatNear(MultiplyLinear(a, b), TMat3(19, 22, 0, 43, 50, 0, 5, 6, 3));
  ExpectMatNear(RotationMatrix(0.5f),
                TMat3(std::cos(0.5f), std::sin(0.5f), 0, -std::sin(0.5f), std::cos(0.5f), 0, 0, 0, 1));
}

TEST(Mat4, PerspectiveRows) {
  struct Case {
    TVec2 offset;
    // The expected values follow -x / (1 - |x|) for ox and y / (1 - |y|) for oy: x = 0.5 gives -1
    // and y = 0.75 gives 3. At magnitude 1 the result matches a divisor of 0.0001 in place of 0.
    float ox, oy;
  } cases[] = {
      {TVec2(0, 0), 0.0f, 0.0f},
      {TVec2(0.5f, -0.5f), -1.0f, -1.0f},
      {TVec2(-0.75f, 0.75f), 3.0f, 3.0f},
      // A shift of magnitude exactly 1 would divide by zero.
      {TVec2(1, -1), -10000.0f, -10000.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "offset " << c.offset.x << "," << c.offset.y);
    TMat4 m;
    m.SetPerspective(1.0f, 101.0f, std::numbers::pi_v<float> / 2, 0.75f, c.offset);
    // Half of the quarter-turn view angle has a cotangent of 1, so the height entry is 1 and the
    // width entry is the 0.75 ratio itself.
    EXPECT_NEAR(m.m[0][0], 0.75f, 1e-6f);
    EXPECT_NEAR(m.m[1][1], 1.0f, 1e-6f);
    EXPECT_EQ(m.m[0][1], 0.0f);
    EXPECT_FLOAT_EQ(m.m[2][0], c.ox);
    EXPECT_FLOAT_EQ(m.m[2][1], c.oy);
    // Far over depth range: 101 / (101 - 1) = 1.01. The entry m[3][2] is the same figure times the
    // near distance 1, negated.
    EXPECT_FLOAT_EQ(m.m[2][2], 1.01f);
    // This 1 copies the view depth into w, which the later division uses; the 0 in m[3][3] keeps
    // anything else out of it.
    EXPECT_EQ(m.m[2][3], 1.0f);
    EXPECT_FLOAT_EQ(m.m[3][2], -1.01f);
    EXPECT_EQ(m.m[3][3], 0.0f);
  }
  const TMat4 identity;
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) EXPECT_EQ(identity.m[r][c], r == c ? 1.0f : 0.0f);
  }
}

TEST(Color32, PacksChannelsAsArgb) {
  // The arguments come as red, green, blue, alpha, but alpha ends up in the top byte.
  const TColor32 c(0x11, 0x22, 0x33, 0x44);
  EXPECT_EQ(c.value, 0x44112233u);
  EXPECT_EQ(c.GetAlpha(), 0x44);
  EXPECT_EQ(c.GetRed(), 0x11);
  EXPECT_EQ(c.GetGreen(), 0x22);
  EXPECT_EQ(c.GetBlue(), 0x33);
  TColor32 d = c;
  // Each setter has to clear its old byte and leave the other three alone, including when the new
  // value is 0.
  d.SetRed(0xAB);
  d.SetAlpha(0x00);
  d.SetBlue(0xFF);
  d.SetGreen(0x01);
  EXPECT_EQ(d.value, 0x00AB01FFu);
  EXPECT_EQ(TColor32().value, 0u);
  EXPECT_EQ(TColor32(0xDEADBEEFu).value, 0xDEADBEEFu);
}

TEST(Color32, FromFloatColour) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const float inf = std::numeric_limits<float>::infinity();
  // Channels are multiplied by 255 and truncated, so 0.5 becomes 127, or 0x7F. A red of 2 becomes
  // 510, or 0x1FE, whose top bit runs into alpha. A blue of -1 / 255 becomes -1, which sets all 32
  // bits.
  struct Case {
    TColor in;
    uint32_t out;
  } cases[] = {
      {TColor(1, 0.5f, 0, 1), 0xFFFF7F00u},
      {TColor(0, 0, 0, 0), 0x00000000u},
      {TColor(0.2f, 0.4f, 0.6f, 0.8f), 0xCC336699u},
      // Out-of-range channels spill into their neighbours.
      {TColor(2, 0, 0, 0), 0x01FE0000u},
      {TColor(0, 0, -1.0f / 255, 0), 0xFFFFFFFFu},
      {TColor(0, 0, -1, 0), 0xFFFFFF01u},
      // NaN counts as 0; huge values saturate before packing.
      {TColor(nan, nan, nan, nan), 0x00000000u},
      {TColor(0, 0, 1e30f, 0), 0x7FFFFFFFu},
      {TColor(0, 0, 0, inf), 0xFF000000u},
      {TColor(0, 0, -inf, 0), 0x80000000u},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.in.r << " " << c.in.g << " " << c.in.b << " " << c.in.a);
    EXPECT_EQ(TColor32(c.in).value, c.out);
  }
}

TEST(Color, SetBytesDividesBy255WithoutClamping) {
  TColor c;
  // 51 / 255 is 0.2, and 510 / 255 is 2, kept above 1.
  c.SetBytes(255, 0, 51, 510);
  EXPECT_EQ(c, TColor(1, 0, 0.2f, 2));
}

TEST(Saturate, ConvertsOutOfRangeValuesToTheNearestEnd) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Fractions are dropped towards zero. The range ends are tried on both sides, because converting
  // a double that does not fit is undefined behaviour in C++ and has to be caught beforehand.
  struct Case {
    double in;
    int32_t out;
  } cases[] = {
      {1.9, 1},
      {-1.9, -1},
      {nan, 0},
      {inf, INT32_MAX},
      {-inf, INT32_MIN},
      {2147483647.5, INT32_MAX},
      {2147483648.0, INT32_MAX},
      {-2147483648.0, INT32_MIN},
      {-2147483649.0, INT32_MIN},
      {1e300, INT32_MAX},
  };
  for (const Case& c : cases) EXPECT_EQ(SaturateToInt(c.in), c.out) << c.in;
  EXPECT_EQ(SaturateCast<uint8_t>(300.0), 255);
  EXPECT_EQ(SaturateCast<uint8_t>(-5.0), 0);
  EXPECT_EQ(SaturateCast<uint32_t>(4294967295.9), UINT32_MAX);
  // -0.5 truncates to 0, which is in range for an unsigned type.
  EXPECT_EQ(SaturateCast<uint32_t>(-0.5), 0u);
  // The input is 2^63, one more than INT64_MAX. The limit itself has no exact double and rounds up
  // to this value, so a plain "greater than" test against it would let this input through.
  EXPECT_EQ(SaturateCast<int64_t>(9223372036854775808.0), INT64_MAX);
  EXPECT_EQ(SaturateCast<int64_t>(-1e19), INT64_MIN);
  EXPECT_EQ(SaturateCast<int64_t>(-4.0e18), int64_t{-4000000000000000000});
  EXPECT_EQ(SaturateCast<uint64_t>(1e20), UINT64_MAX);
}

TEST(Rect, UnionAndIntersect) {
  const TRect a(0, 0, 10, 10);
  const TRect b(5, -5, 20, 8);
  TRect r;
  EXPECT_EQ(r, TRect(0, 0, 0, 0));
  // The union takes the smaller left and top and the larger right and bottom: -5 comes from b's
  // top, 10 from a's bottom. The intersection below does the opposite.
  r.Union(a, b);
  EXPECT_EQ(r, TRect(0, -5, 20, 10));
  r.Intersect(a, b);
  EXPECT_EQ(r, TRect(5, 0, 10, 8));
  EXPECT_EQ(r.Width(), 5);
  EXPECT_EQ(r.Height(), 8);
  // The inverted rectangle that any union replaces.
  const TRect none(10000000, 10000000, -10000000, -10000000);
  // Each edge of the inverted rectangle loses against a's, so it can serve as the starting value
  // when gathering bounds. That holds for coordinates within plus or minus 10000000.
  r.Union(none, a);
  EXPECT_EQ(r, a);
  // The full span is 4294967295, too large for a 32-bit int, so the subtraction must be done in 64
  // bits.
  EXPECT_EQ(TRect(INT32_MIN, 0, INT32_MAX, 0).Width(), int64_t{UINT32_MAX});
  EXPECT_EQ(TPoint(), TPoint(0, 0));
}
