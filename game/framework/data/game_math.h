// Small conversions between the game's integer and float points, and the
// clamp and angle helpers the garden code shares.
#pragma once

#include <vector>

#include "engine/core/rect.h"
#include "engine/core/vec.h"

// The minimum when it is above the value, else the maximum when it is below
// the value, else the value (the minimum is tested first, so crossed bounds
// give the minimum).
float ClampFloat(float value, float minimum, float maximum);

// Each coordinate truncated toward zero; beyond the integer range it
// saturates, and NaN gives 0.
TPoint Vec2ToPoint(const TVec2& v);
// The sprite layer depth places below a point at height y: y + depth, held
// at the ends of the integer range (a point read from a broken file may lie
// there).
int LayerBelow(int y, int depth);

// Each coordinate as a float.
TVec2 PointToVec2(const TPoint& p);

// Degrees times 3.1415927410125732 / 180, worked in double and rounded to
// float once.
float DegToRad(float degrees);

// Appends the point to the list.
void PointVectorPushBack(std::vector<TPoint>& points, const TPoint& point);
