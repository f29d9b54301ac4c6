/*
 * Reads polygon outlines from text or INI keys and decides whether a point falls inside one. The
 * readers add corners and widen the bounding box with each of them; the hit test relies on that
 * box to reject points early, so corners changed without it give wrong answers. Coordinates are
 * 32-bit, so differences are taken in 64 bits and their products in 128.
 */
#include "game/framework/objects/hit_polygon.h"

#include <algorithm>

#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"

namespace {

// The starting box is inside out, so a first corner with coordinates between these two bounds sets
// all four sides.
constexpr int32_t kBoxStartMin = 100000000;
constexpr int32_t kBoxStartMax = -100000000;

void Widen(cHitPolygon& polygon, const TPoint& p) {
  polygon.top = std::min(polygon.top, p.y);
  polygon.left = std::min(polygon.left, p.x);
  polygon.right = std::max(polygon.right, p.x);
  polygon.bottom = std::max(polygon.bottom, p.y);
}

TPoint ReadPoint(const TString& text) { return ParsePoint(text, TPoint(0, 0)); }

}  // namespace

bool HitPolygonContains(const TPoint& point, const cHitPolygon& polygon) {
  return HitPolygonContains64(point.x, point.y, polygon);
}

bool HitPolygonContains64(int64_t x, int64_t y, const cHitPolygon& polygon) {
  const std::vector<TPoint>& pts = polygon.points;
  const std::size_t n = pts.size();
  if (n < 3) return false;
  if (y < polygon.top || y > polygon.bottom || x < polygon.left || x > polygon.right) return false;
  bool inside = false;
  for (std::size_t i = 0; i < n; ++i) {
    // Edges 0-1, 1-2, ..., then the closing edge from the last point.
    const TPoint& a = i + 1 < n ? pts[i] : pts[n - 1];
    const TPoint& b = i + 1 < n ? pts[i + 1] : pts[0];
    const int64_t ay = a.y, by = b.y;
    // An edge whose ends share one y is skipped here for every y, which also keeps the divisor
    // below from being zero.
    if (y < std::min(ay, by) || y >= std::max(ay, by)) continue;
    // |y - ay| <= |by - ay| < 2^32 and |bx - ax| < 2^32: the product needs
    // up to 64 bits of magnitude, so it is formed in 128.
    const __int128 product = static_cast<__int128>(y - ay) * (static_cast<int64_t>(b.x) - a.x);
    const int64_t ix = a.x + static_cast<int64_t>(product / (by - ay));
    // For the square (0,0), (10,0), (10,10), (0,10) and the point (5,5) the crossings are at x 10
    // and x 0; only the second is left of 5, so the state flips once and the point is inside.
    if (ix < x) inside = !inside;
  }
  return inside;
}

bool HitPolygonHasArea(const cHitPolygon& polygon) {
  const std::vector<TPoint>& pts = polygon.points;
  if (pts.size() < 3) return false;
  // Some point off the line through the first point and another point.
  const TPoint& a = pts[0];
  for (std::size_t i = 1; i < pts.size(); ++i) {
    const int64_t ux = static_cast<int64_t>(pts[i].x) - a.x, uy = static_cast<int64_t>(pts[i].y) - a.y;
    if (ux == 0 && uy == 0) continue;
    for (std::size_t j = i + 1; j < pts.size(); ++j) {
      const int64_t vx = static_cast<int64_t>(pts[j].x) - a.x, vy = static_cast<int64_t>(pts[j].y) - a.y;
      if (static_cast<__int128>(ux) * vy != static_cast<__int128>(uy) * vx) return true;
    }
    // The points before i equal the first one and those after it lie on the line through both, so
    // no other pair needs trying.
    return false;
  }
  return false;
}

void ParseHitPolygon(const TString& text, cHitPolygon& polygon) {
  if (text.IsEmpty()) return;
  polygon.points.clear();
  polygon.top = polygon.left = kBoxStartMin;
  polygon.right = polygon.bottom = kBoxStartMax;
  const int length = static_cast<int>(text.Length());
  int start = 0;
  while (start < length) {
    int end = text.FindChar(';', 0, start);
    if (end < 0) end = length;
    const TPoint p = ReadPoint(text.Substring(start, end - start));
    polygon.points.push_back(p);
    Widen(polygon, p);
    // Steps over the separator: for "1,2;3,4" the pieces start at 0 and 4, and start is 8 when the
    // loop ends.
    start = end + 1;
  }
}

void ReadHitPolygonKey(const cIniFile& file, const TString& section, const TString& key,
                       cHitPolygon& polygon) {
  ParseHitPolygon(file.GetValue(section, key, TString(), TString()), polygon);
}

void ReadHitPolygonSection(const cIniFile& file, const TString& section, cHitPolygon& polygon) {
  const TPoint first = ReadPoint(file.GetValue(section, TString("v0"), TString(), TString()));
  polygon.points.push_back(first);
  polygon.left = polygon.right = first.x;
  polygon.top = polygon.bottom = first.y;
  for (int n = 1;; ++n) {
    const TString value = file.GetValue(section, TString::Format("v%d", n), TString(), TString());
    if (value.IsEmpty()) break;
    const TPoint p = ReadPoint(value);
    polygon.points.push_back(p);
    Widen(polygon, p);
  }
}
