/*
 * Converts points, angles and layers with functions that keep no state; integer results that would
 * leave the int range are held at its ends.
 */
#include "game/framework/data/game_math.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/saturate.h"

float ClampFloat(float value, float minimum, float maximum) {
  if (minimum > value) return minimum;
  if (maximum < value) return maximum;
  return value;
}

TPoint Vec2ToPoint(const TVec2& v) { return TPoint(SaturateToInt(v.x), SaturateToInt(v.y)); }

int LayerBelow(int y, int depth) {
  // Added in 64 bits because int overflow is undefined: 2147483647 + 10 is held at 2147483647.
  const int64_t layer = static_cast<int64_t>(y) + depth;
  return static_cast<int>(std::clamp<int64_t>(layer, INT32_MIN, INT32_MAX));
}

TVec2 PointToVec2(const TPoint& p) { return TVec2(static_cast<float>(p.x), static_cast<float>(p.y)); }

float DegToRad(float degrees) {
  // Pi as a float, widened: the constant the game's angles were tuned with.
  constexpr double kPi = 3.1415927410125732;
  return static_cast<float>(static_cast<double>(degrees) * kPi / 180.0);
}

void PointVectorPushBack(std::vector<TPoint>& points, const TPoint& point) { points.push_back(point); }
