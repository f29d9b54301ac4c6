// Small parsers from configuration text to numbers, points, vectors and
// colours, and a few string helpers.
#pragma once

#include <vector>

#include "engine/core/color.h"
#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"

// Walks a text from its start, picking out one number after another. A
// number is the next run of bytes from the number set ("+-0123456789" for
// integers, with ".Ee" added for reals); every other byte separates numbers.
class cNumberScanner {
 public:
  explicit cNumberScanner(TString text) : text_(std::move(text)) {}

  // The next run read as a decimal integer (sign and digits up to the first
  // other byte, so "3-4" gives 3 and a lone "-" gives 0); the default when
  // no run is left, and then the position does not move.
  int NextInt(int defaultValue);
  // The same for reals.
  float NextFloat(float defaultValue);

  int Position() const { return position_; }

 private:
  // The next run of bytes of the set, or false; moves past it.
  bool NextRun(const TString& set, TString& run);

  TString text_;
  int position_ = 0;
};

// x and y as the first two integers; a missing one keeps the default's.
TPoint ParsePoint(TString text, TPoint defaultValue);
// x and y as the first two reals; missing ones are 0.
TVec2 ParseVec2(TString text);
// Red, green, blue (default 0) and alpha (default 255) as integers, each
// divided by 255 without clamping.
TColor ParseColor(TString text);

// The text with the suffix appended unless it already ends with it.
TString EnsureSuffix(TString text, const TString& suffix);
// The part after the last "/" (the whole text when there is none).
TString StripDirectory(const TString& path);
// The default when the text is empty, else the text.
TString StringOrDefault(const TString& text, const TString& defaultValue);
// Appends the pieces of the text between separators to the list. Each
// search resumes one byte after where the separator began. A trailing
// separator adds no empty last piece and an empty text adds nothing. With
// removeSpace the first space of each piece (one only, wherever it is) is
// removed. An empty separator gives the whole text as one piece.
void SplitString(const TString& text, const TString& separator, std::vector<TString>& pieces,
                 bool removeSpace);
