/*
 * Implements the matrix products, the 2D rotation and scaling built on them, and the perspective
 * projection. Rotate and Scale go through MultiplyLinear, so they change the linear part only.
 */
#include "engine/core/mat.h"

#include <cmath>

TMat3 operator*(const TMat3& a, const TMat3& b) {
  TMat3 c;
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j] + a.m[i][2] * b.m[2][j];
    }
  }
  return c;
}

// Keeps a's last row where the full product would transform it: a translation of (10, 0) turned by
// 90 degrees stays (10, 0) instead of becoming (0, 10).
TMat3 MultiplyLinear(const TMat3& a, const TMat3& b) {
  TMat3 c;
  for (int i = 0; i < 2; ++i) {
    for (int j = 0; j < 2; ++j) {
      c.m[i][j] = a.m[i][0] * b.m[0][j] + a.m[i][1] * b.m[1][j];
    }
    c.m[i][2] = 0.0f;
  }
  c.m[2][0] = a.m[2][0];
  c.m[2][1] = a.m[2][1];
  c.m[2][2] = a.m[2][2];
  return c;
}

TMat3 RotationMatrix(float radians) {
  const float c = std::cos(radians);
  const float s = std::sin(radians);
  return TMat3(c, s, 0.0f, -s, c, 0.0f, 0.0f, 0.0f, 1.0f);
}

// Exact comparison without tolerance; a matrix holding a NaN does not even equal itself.
bool operator==(const TMat3& a, const TMat3& b) {
  for (int i = 0; i < 3; ++i) {
    for (int j = 0; j < 3; ++j) {
      if (a.m[i][j] != b.m[i][j]) return false;
    }
  }
  return true;
}

void TMat3::Rotate(float radians) { *this = MultiplyLinear(*this, RotationMatrix(radians)); }

void TMat3::Scale(float sx, float sy) {
  *this = MultiplyLinear(*this, TMat3(sx, 0.0f, 0.0f, 0.0f, sy, 0.0f, 0.0f, 0.0f, 1.0f));
}

namespace {

// A vanishing-point shift of magnitude exactly 1 would divide by zero; it is
// pushed to a far fixed value instead.
float OffsetTerm(float numerator, float component) {
  const float mag = std::fabs(component);
  if (mag == 1.0f) return -10000.0f;
  return numerator / (1.0f - mag);
}

}  // namespace

void TMat4::SetPerspective(float nearPlane, float farPlane, float fov, float aspect, const TVec2& offset) {
  const float half = fov / 2.0f;
  // The cotangent of half the angle: 1 for a right angle. A fov of 0 would divide by zero, as
  // would equal planes below.
  const float c = std::cos(half) / std::sin(half);
  const float range = farPlane - nearPlane;
  SetRow(0, TVec4(c / (1.0f / aspect), 0.0f, 0.0f, 0.0f));
  SetRow(1, TVec4(0.0f, c, 0.0f, 0.0f));
  // An offset of (0.5, 0.5) gives -1 and 1 here. For row vectors w becomes z, and the depth after
  // division runs from 0 at the near plane to 1 at the far plane.
  SetRow(2, TVec4(OffsetTerm(-offset.x, offset.x), OffsetTerm(offset.y, offset.y), farPlane / range, 1.0f));
  SetRow(3, TVec4(0.0f, 0.0f, -nearPlane * farPlane / range, 0.0f));
}
