// Small float vectors: plain values, copied freely.
#pragma once

#include <cmath>

// Plain float vectors with componentwise arithmetic, dot products and lengths; TVec4 is only
// stored and compared. TVec2 and TVec3 convert into each other: going up takes the missing z as an
// argument, going down drops it. The compound operators and Normalize change the vector in place,
// while the free operators return new values. TVec3 is declared ahead because a TVec2 constructor
// refers to it.
struct TVec3;

struct TVec2 {
  float x = 0.0f;
  float y = 0.0f;

  constexpr TVec2() = default;
  constexpr TVec2(float x_, float y_) : x(x_), y(y_) {}
  // Explicit, so z is never dropped by a silent conversion. The body has to wait until TVec3 is
  // complete.
  constexpr explicit TVec2(const TVec3& v);

  TVec2& operator+=(const TVec2& o) {
    x += o.x;
    y += o.y;
    return *this;
  }
  TVec2& operator-=(const TVec2& o) {
    x -= o.x;
    y -= o.y;
    return *this;
  }
  TVec2& operator*=(float s) {
    x *= s;
    y *= s;
    return *this;
  }
  TVec2& operator/=(float s) {
    x /= s;
    y /= s;
    return *this;
  }
  // A zero component becomes -0.0f, which still compares equal to 0.0f.
  constexpr TVec2 operator-() const { return TVec2(x * -1.0f, y * -1.0f); }

  // Enough for comparing distances, without the square root: (3, 4) gives 25, where Length gives
  // 5.
  float LengthSquared() const { return x * x + y * y; }
  float Length() const { return std::sqrt(LengthSquared()); }
  // Scales to unit length; the zero vector stays as it is.
  void Normalize() {
    // Taken once, before x changes; measuring again between the divisions would scale y by a
    // different length.
    const float len = Length();
    // Guards the division: (3, 4) becomes (0.6, 0.8), while (0, 0) would turn into NaNs.
    if (len != 0.0f) {
      x /= len;
      y /= len;
    }
  }
};

struct TVec3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr TVec3() = default;
  constexpr TVec3(float x_, float y_, float z_) : x(x_), y(y_), z(z_) {}
  constexpr TVec3(const TVec2& v, float z_) : x(v.x), y(v.y), z(z_) {}

  TVec3& operator+=(const TVec3& o) {
    x += o.x;
    y += o.y;
    z += o.z;
    return *this;
  }
  TVec3& operator-=(const TVec3& o) {
    x -= o.x;
    y -= o.y;
    z -= o.z;
    return *this;
  }
  TVec3& operator*=(float s) {
    x *= s;
    y *= s;
    z *= s;
    return *this;
  }
  TVec3& operator/=(float s) {
    x /= s;
    y /= s;
    z /= s;
    return *this;
  }

  float LengthSquared() const { return x * x + y * y + z * z; }
  float Length() const { return std::sqrt(LengthSquared()); }
  // Same rule as in TVec2: one length for the three divisions, and a zero vector is left alone.
  void Normalize() {
    const float len = Length();
    if (len != 0.0f) {
      x /= len;
      y /= len;
      z /= len;
    }
  }
};

struct TVec4 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;
  float w = 0.0f;

  constexpr TVec4() = default;
  constexpr TVec4(float x_, float y_, float z_, float w_) : x(x_), y(y_), z(z_), w(w_) {}
};

constexpr TVec2::TVec2(const TVec3& v) : x(v.x), y(v.y) {}

constexpr TVec2 operator+(const TVec2& a, const TVec2& b) { return TVec2(a.x + b.x, a.y + b.y); }
constexpr TVec2 operator-(const TVec2& a, const TVec2& b) { return TVec2(a.x - b.x, a.y - b.y); }
constexpr TVec2 operator*(const TVec2& a, float s) { return TVec2(a.x * s, a.y * s); }
constexpr TVec2 operator/(const TVec2& a, float s) { return TVec2(a.x / s, a.y / s); }
// Exact comparison without a tolerance, so results that differ only by rounding are unequal, and a
// NaN component makes a vector unequal even to itself.
constexpr bool operator==(const TVec2& a, const TVec2& b) { return a.x == b.x && a.y == b.y; }
constexpr float Dot(const TVec2& a, const TVec2& b) { return a.x * b.x + a.y * b.y; }

constexpr TVec3 operator+(const TVec3& a, const TVec3& b) { return TVec3(a.x + b.x, a.y + b.y, a.z + b.z); }
constexpr TVec3 operator-(const TVec3& a, const TVec3& b) { return TVec3(a.x - b.x, a.y - b.y, a.z - b.z); }
constexpr TVec3 operator*(const TVec3& a, float s) { return TVec3(a.x * s, a.y * s, a.z * s); }
constexpr bool operator==(const TVec3& a, const TVec3& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }
constexpr float Dot(const TVec3& a, const TVec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

constexpr bool operator==(const TVec4& a, const TVec4& b) {
  return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}
