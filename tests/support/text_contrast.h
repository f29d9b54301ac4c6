// The contrast of drawn text against what it is drawn on, measured on a
// rendered screen read back as 0xAARRGGBB pixels: relative luminance and
// the contrast ratio of two luminances as the web's accessibility
// guidelines define them (text passes at 4.5 : 1).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/rect.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window.h"
#include "tests/engine/render/render_test_support.h"

namespace textcontrast {

// Relative luminance of an sRGB colour.
inline double Luminance(uint32_t pixel) {
  auto channel = [](uint32_t v) {
    const double c = v / 255.0;
    return c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
  };
  return 0.2126 * channel(pixel >> 16 & 0xFF) + 0.7152 * channel(pixel >> 8 & 0xFF) +
         0.0722 * channel(pixel & 0xFF);
}

inline double Contrast(double a, double b) { return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05); }

// The contrast of the text drawn in a rectangle of a rendered screen: its
// ground is the colour most of the rectangle has, its ink the pixel that
// stands out most from that ground (the middle of a stroke).
inline double DrawnTextContrast(const rtest::Image& screen, const TRect& r) {
  std::map<uint32_t, int> counts;
  for (int y = std::max(0, r.top); y < std::min(screen.height, r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(screen.width, r.right); ++x)
      ++counts[screen.At(x, y) & 0xFFFFFFu];
  if (counts.empty()) return 0.0;
  uint32_t ground = counts.begin()->first;
  for (const auto& [colour, n] : counts)
    if (n > counts[ground]) ground = colour;
  const double g = Luminance(ground);
  double best = 1.0;
  for (const auto& entry : counts) best = std::max(best, Contrast(g, Luminance(entry.first)));
  return best;
}

// Where a text's words are drawn on the screen: the laid-out lines' box
// with a margin of two pixels, inside the window. A frame or a band of a
// panel the window's box reaches over is then no part of what is measured.
inline TRect InkRect(TText* text) {
  const TRect box = text->GetScreenRect();
  const TRect lines = text->MeasureText();
  constexpr int kMargin = 2;
  return TRect(std::max(box.left, box.left + lines.left - kMargin),
               std::max(box.top, box.top + lines.top - kMargin),
               std::min(box.right, box.left + lines.right + kMargin),
               std::min(box.bottom, box.top + lines.bottom + kMargin));
}

// Whether a text's words lie inside every window above it (a row scrolled
// out of a pane's view is not shown, whatever its own box holds).
inline bool InkInsideItsParents(TText* text) {
  const TRect ink = InkRect(text);
  for (TWindow* w = text->GetParent(); w; w = w->GetParent()) {
    const TRect r = w->GetScreenRect();
    if (ink.left < r.left || ink.top < r.top || ink.right > r.right || ink.bottom > r.bottom) return false;
  }
  return true;
}

// The contrast of a text's words where they are drawn.
inline double TextInkContrast(const rtest::Image& screen, TText* text) {
  return DrawnTextContrast(screen, InkRect(text));
}

// Expects a shown text to stand out from its ground by 4.5 : 1 where its
// words are drawn and to be no taller than its box (a taller one is cut);
// `where` says over what, for the message.
inline void ExpectReadable(const rtest::Image& screen, TText* text, const std::string& where = "") {
  const std::string what =
      "\"" + std::string(text->GetText().CStr()) + "\" in " + text->GetName().CStr() + where;
  EXPECT_GE(TextInkContrast(screen, text), 4.5) << what;
  EXPECT_LE(text->MeasureText().Height(), text->GetScreenRect().Height()) << what;
}

// The texts with words under a window (itself included) that are shown.
inline void VisibleTexts(TWindow* w, std::vector<TText*>* out) {
  if (!w->IsVisible()) return;
  if (TText* text = w->CastToText(); text && !text->GetText().IsEmpty()) out->push_back(text);
  for (TWindow* child : w->GetChildren()) VisibleTexts(child, out);
}

}  // namespace textcontrast
