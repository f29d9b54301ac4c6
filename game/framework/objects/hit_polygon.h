// cHitPolygon: the clickable area of a game object, a list of integer
// corners relative to the object's position with their bounding box, and
// its readers from configuration text.
//
// Point-list text: points written "x,y", each ended by ";" (a trailing ";"
// adds nothing, an empty piece between two ";" is the point (0, 0)). An INI
// section holds the same points one per key "v0", "v1", ...
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"

class cIniFile;

struct cHitPolygon {
  std::vector<TPoint> points;
  // The box is kept by the readers below; nothing else recomputes it.
  int32_t top = 0;
  int32_t left = 0;
  int32_t right = 0;
  int32_t bottom = 0;
};

// Whether the point (already relative to the object) lies inside: fewer
// than 3 points never hit; the box test first (its edges count as inside);
// then the even-odd rule with a ray towards smaller x, in which an edge
// counts for min(a.y, b.y) <= y < max(a.y, b.y) and flips the state when
// its crossing x (a truncating integer division) is left of the point.
// All arithmetic is 64-bit (the product of the crossing exact in 128), so
// any 32-bit coordinates give the exact answer.
bool HitPolygonContains(const TPoint& point, const cHitPolygon& polygon);
// The same for a point given in 64 bits (an object's hit test subtracts its
// position without overflowing).
bool HitPolygonContains64(int64_t x, int64_t y, const cHitPolygon& polygon);

// Whether the polygon can hold a point at all: at least 3 points, not all
// on one line (a missing or broken outline is neither).
bool HitPolygonHasArea(const cHitPolygon& polygon);

// Fills the polygon from point-list text. An empty text leaves it as it
// was; otherwise the points are replaced and the box recomputed.
void ParseHitPolygon(const TString& text, cHitPolygon& polygon);
// ParseHitPolygon on the key's value (no fallback section, no default).
void ReadHitPolygonKey(const cIniFile& file, const TString& section, const TString& key,
                       cHitPolygon& polygon);
// Appends the points of the section's keys "v0", "v1", ... up to the first
// missing or empty one after "v0" ("v0" itself always adds a point, (0, 0)
// when missing). The box starts at the "v0" point; points already held
// stay in front.
void ReadHitPolygonSection(const cIniFile& file, const TString& section, cHitPolygon& polygon);
