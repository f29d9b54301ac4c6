// The seedbed layout of a garden: an INI file whose section "LAYOUT" holds
// "count" (the number of beds), and for each bed i from 1 "position_<i>"
// (x,y; a missing number is 0) and "name_<i>" (the bed's section in the bed
// path file).
#pragma once

#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"

class cIniFile;

struct cSeedbedPlace {
  TPoint position;
  TString name;
};

// The most beds a layout may hold.
inline constexpr int kMaxSeedbeds = 64;

// The beds in order (bed number = index + 1). An absent or empty count
// gives none, as does a count below 1; a count above kMaxSeedbeds gives
// that many (logged). source names the file in log lines.
std::vector<cSeedbedPlace> ReadSeedbedLayout(const cIniFile* ini, const TString& source);
