/*
 * Picks numbers out of loosely written text and cuts strings into parts. cNumberScanner keeps one
 * position, and each read moves it past the run it took, so the order of the reads decides which
 * number becomes which component. Text without enough numbers is not reported; the missing ones
 * take their defaults.
 */
#include "game/framework/data/parsers.h"

namespace {

const TString& IntegerBytes() {
  static const TString set("+-0123456789");
  return set;
}

const TString& RealBytes() {
  static const TString set("+-0123456789.Ee");
  return set;
}

}  // namespace

bool cNumberScanner::NextRun(const TString& set, TString& run) {
  const char* text = text_.CStr();
  const int length = static_cast<int>(text_.Length());
  auto inSet = [&](char c) { return c != '\0' && set.FindChar(c) >= 0; };
  int start = position_;
  while (start < length && !inSet(text[start])) ++start;
  if (start >= length) return false;
  int end = start;
  while (end < length && inSet(text[end])) ++end;
  run = text_.Substring(start, end - start);
  // Moved only when a run was found, so a failed read leaves the position where it was.
  position_ = end;
  return true;
}

int cNumberScanner::NextInt(int defaultValue) {
  TString run;
  return NextRun(IntegerBytes(), run) ? run.ToInt() : defaultValue;
}

float cNumberScanner::NextFloat(float defaultValue) {
  TString run;
  return NextRun(RealBytes(), run) ? run.ToFloat() : defaultValue;
}

TPoint ParsePoint(TString text, TPoint defaultValue) {
  cNumberScanner scanner(std::move(text));
  // Separate statements fix the order, which the arguments of one call would not. "12, 34" gives
  // (12, 34); "5" gives 5 and the default's y.
  const int x = scanner.NextInt(defaultValue.x);
  const int y = scanner.NextInt(defaultValue.y);
  return TPoint(x, y);
}

TVec2 ParseVec2(TString text) {
  cNumberScanner scanner(std::move(text));
  const float x = scanner.NextFloat(0.0f);
  const float y = scanner.NextFloat(0.0f);
  return TVec2(x, y);
}

TColor ParseColor(TString text) {
  cNumberScanner scanner(std::move(text));
  const int red = scanner.NextInt(0);
  const int green = scanner.NextInt(0);
  const int blue = scanner.NextInt(0);
  // "255,128,0" has no fourth run, so its alpha is 255.
  const int alpha = scanner.NextInt(255);
  TColor color;
  color.SetBytes(static_cast<uint32_t>(red), static_cast<uint32_t>(green), static_cast<uint32_t>(blue),
                 static_cast<uint32_t>(alpha));
  return color;
}

TString EnsureSuffix(TString text, const TString& suffix) {
  const unsigned length = text.Length();
  const unsigned suffixLength = suffix.Length();
  // The lengths are unsigned, so they are compared first; subtracting a longer suffix would wrap
  // around.
  if (suffixLength <= length && text.Substring(static_cast<int>(length - suffixLength)) == suffix)
    return text;
  return text + suffix;
}

TString StripDirectory(const TString& path) {
  const int slash = path.FindChar('/', TString::kBackward);
  return slash < 0 ? path : path.Substring(slash + 1);
}

TString StringOrDefault(const TString& text, const TString& defaultValue) {
  return text.IsEmpty() ? defaultValue : text;
}

void SplitString(const TString& text, const TString& separator, std::vector<TString>& pieces,
                 bool removeSpace) {
  auto add = [&](TString piece) {
    if (removeSpace) {
      const int space = piece.FindChar(' ');
      if (space >= 0) piece.Erase(space, 1);
    }
    pieces.push_back(std::move(piece));
  };
  const int length = static_cast<int>(text.Length());
  int begin = 0;
  if (!separator.IsEmpty()) {
    for (int found = text.Find(separator, 0, begin); found >= 0; found = text.Find(separator, 0, begin)) {
      add(text.Substring(begin, found - begin));
      // Steps one byte whatever the separator's length: splitting "a, b" at ", " gives "a" and "
      // b", and removeSpace then makes the second piece "b".
      begin = found + 1;
      // Ends the search once the separator was the last byte, so "a,b," gives just "a" and "b".
      if (begin >= length) break;
    }
  }
  if (begin < length) add(text.Substring(begin));
}
