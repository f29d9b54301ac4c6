// 3 x 3 and 4 x 4 float matrices.
//
// TMat3 is a 2D affine transform in the row-vector convention: the point
// (x, y) is the row (x, y, 1); the linear part is m[0..1][0..1] and the
// translation is the last row (m[2][0], m[2][1]). Stored row by row, so the
// flat indices 0..8 run m00, m01, m02, m10, ... m22 (6 and 7 are the
// translation).
#pragma once

#include "engine/core/vec.h"

struct TMat3 {
  float m[3][3] = {{1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f}};

  constexpr TMat3() = default;
  constexpr TMat3(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                  float m22)
      : m{{m00, m01, m02}, {m10, m11, m12}, {m20, m21, m22}} {}

  void SetIdentity() { *this = TMat3(); }

  TVec3 Row(int r) const { return TVec3(m[r][0], m[r][1], m[r][2]); }
  void SetRow(int r, const TVec3& v) {
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
  }

  // Flat access in row order (0..8).
  float& operator[](int i) { return m[i / 3][i % 3]; }
  float operator[](int i) const { return m[i / 3][i % 3]; }

  // Rotations and scales act after the current linear part and leave the
  // translation row alone.
  void Rotate(float radians);
  void Scale(float sx, float sy);
  void Scale(float s) { Scale(s, s); }
};

// Row-vector transform (the convention of sprites and text):
// x' = x m00 + y m10 + m20, y' = x m01 + y m11 + m21.
inline TVec2 operator*(const TVec2& p, const TMat3& t) {
  return TVec2(p.x * t.m[0][0] + p.y * t.m[1][0] + t.m[2][0], p.x * t.m[0][1] + p.y * t.m[1][1] + t.m[2][1]);
}

// Column-vector transform: x' = m00 x + m01 y + m02, y' = m10 x + m11 y + m12.
inline TVec2 operator*(const TMat3& t, const TVec2& p) {
  return TVec2(t.m[0][0] * p.x + t.m[0][1] * p.y + t.m[0][2], t.m[1][0] * p.x + t.m[1][1] * p.y + t.m[1][2]);
}

// Full product a x b. In the row-vector convention p * (a * b) applies a
// first, then b.
TMat3 operator*(const TMat3& a, const TMat3& b);

// Product of the 2 x 2 linear parts; column 2 of rows 0-1 becomes 0 and the
// last row is a's.
TMat3 MultiplyLinear(const TMat3& a, const TMat3& b);

// Rows (cos, sin, 0), (-sin, cos, 0), (0, 0, 1).
TMat3 RotationMatrix(float radians);

bool operator==(const TMat3& a, const TMat3& b);

struct TMat4 {
  float m[4][4] = {
      {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 0.0f, 1.0f}};

  constexpr TMat4() = default;

  TVec4 Row(int r) const { return TVec4(m[r][0], m[r][1], m[r][2], m[r][3]); }
  void SetRow(int r, const TVec4& v) {
    m[r][0] = v.x;
    m[r][1] = v.y;
    m[r][2] = v.z;
    m[r][3] = v.w;
  }

  // The display's projection. fov in radians; offset moves the vanishing
  // point (each component in -1..1; exactly +-1 pushes it far out).
  void SetPerspective(float nearPlane, float farPlane, float fov, float aspect, const TVec2& offset);
};
