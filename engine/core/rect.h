// Integer points and rectangles (right and bottom exclusive).
#pragma once

#include <algorithm>
#include <cstdint>

struct TPoint {
  int32_t x = 0;
  int32_t y = 0;

  constexpr TPoint() = default;
  constexpr TPoint(int32_t x_, int32_t y_) : x(x_), y(y_) {}
};

constexpr bool operator==(const TPoint& a, const TPoint& b) { return a.x == b.x && a.y == b.y; }

struct TRect {
  int32_t left = 0;
  int32_t top = 0;
  int32_t right = 0;
  int32_t bottom = 0;

  constexpr TRect() = default;
  constexpr TRect(int32_t l, int32_t t, int32_t r, int32_t b) : left(l), top(t), right(r), bottom(b) {}

  // 64-bit so that extreme coordinates cannot overflow.
  constexpr int64_t Width() const { return int64_t{right} - left; }
  constexpr int64_t Height() const { return int64_t{bottom} - top; }

  // This = the smaller left and top and the larger right and bottom of a and b.
  void Union(const TRect& a, const TRect& b) {
    *this = TRect(std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right),
                  std::max(a.bottom, b.bottom));
  }
  // This = the larger left and top and the smaller right and bottom of a and
  // b (possibly an empty or inverted rectangle).
  void Intersect(const TRect& a, const TRect& b) {
    *this = TRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                  std::min(a.bottom, b.bottom));
  }
};

constexpr bool operator==(const TRect& a, const TRect& b) {
  return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}
