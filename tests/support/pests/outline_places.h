// Where a press must miss a pest as it stands: the corners of its
// outline's box that the outline leaves out, and points a gap past the
// outline's farthest reach on each side (in the row or column of that
// reach nearest the middle of the box). The pest kinds' tests and the
// program's drawn-press test press there.
#pragma once

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/rect.h"
#include "game/framework/objects/game_object.h"

namespace thornmere_test {

// A point off the outline, and where it lies ("top left", "left", ...).
struct OffOutline {
  std::string where;
  TPoint at;
};

// The box of the object's outline where it stands.
inline TRect OutlineBox(const cGameObject& object) {
  const cHitPolygon& outline = object.GetHitPolygon();
  const TPoint at = object.GetPosition();
  return TRect(at.x + outline.left, at.y + outline.top, at.x + outline.right + 1, at.y + outline.bottom + 1);
}

// Whether the object's own outline (not its picture, nor a looser test)
// holds the point.
inline bool OutlineHolds(const cGameObject& object, TPoint at) { return object.cGameObject::HitTest(at); }

// The corners of the outline's box the outline leaves out: top left, top
// right, bottom left, bottom right, in that order.
inline std::vector<OffOutline> CornersOffTheOutline(const cGameObject& object) {
  const TRect box = OutlineBox(object);
  const struct {
    const char* where;
    TPoint at;
  } corners[] = {{"top left", TPoint(box.left, box.top)},
                 {"top right", TPoint(box.right - 1, box.top)},
                 {"bottom left", TPoint(box.left, box.bottom - 1)},
                 {"bottom right", TPoint(box.right - 1, box.bottom - 1)}};
  std::vector<OffOutline> off;
  for (const auto& c : corners)
    if (!OutlineHolds(object, c.at)) off.push_back({c.where, c.at});
  return off;
}

// The points `gap` pixels past the outline's farthest reach on each side:
// left, right, above, below, in that order; none when the outline holds
// nothing.
inline std::vector<OffOutline> PastTheOutline(const cGameObject& object, int gap) {
  const TRect box = OutlineBox(object);
  const TPoint middle((box.left + box.right) / 2, (box.top + box.bottom) / 2);
  // The farthest reach on each side: {x or y of the reach, the row or
  // column it is met in}.
  std::pair<int, int> left{box.right, 0}, right{box.left - 1, 0}, top{box.bottom, 0}, bottom{box.top - 1, 0};
  const auto nearer = [](int a, int b, int to) { return std::abs(a - to) < std::abs(b - to); };
  for (int y = box.top; y < box.bottom; ++y)
    for (int x = box.left; x < box.right; ++x) {
      if (!OutlineHolds(object, TPoint(x, y))) continue;
      if (x < left.first || (x == left.first && nearer(y, left.second, middle.y))) left = {x, y};
      if (x > right.first || (x == right.first && nearer(y, right.second, middle.y))) right = {x, y};
      if (y < top.first || (y == top.first && nearer(x, top.second, middle.x))) top = {y, x};
      if (y > bottom.first || (y == bottom.first && nearer(x, bottom.second, middle.x))) bottom = {y, x};
    }
  if (left.first > right.first) return {};
  return {{"left", TPoint(left.first - gap, left.second)},
          {"right", TPoint(right.first + gap, right.second)},
          {"above", TPoint(top.second, top.first - gap)},
          {"below", TPoint(bottom.second, bottom.first + gap)}};
}

}  // namespace thornmere_test
