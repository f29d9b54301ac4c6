// Fixture fonts for the text tests, served as memory files: "fonts/round.mvec"
// of round metrics (ascent 24, descent 8 font units, so size 10 gives one
// quarter pixel per font unit: letters 16 = 4 px, blank 8 = 2 px) and a
// stand-in "fonts/default.mvec" that also has "é"; both have the ellipsis.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/render/minivec_draw.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/text_graphic.h"
#include "tests/support/engine_scope.h"
#include "tests/support/mvec_builder.h"

namespace text_test {

using thornmere_test::BuildFont;
using thornmere_test::FontGlyph;
using thornmere_test::ShapeBuilder;

inline std::vector<uint8_t> Box(int w, int top, int bottom) {
  return ShapeBuilder().Fill(1).Rect(0, top, w, bottom).End().Bytes();
}

inline std::vector<FontGlyph> RoundGlyphs(bool withAcute) {
  std::vector<FontGlyph> g;
  g.push_back({' ', 0, 0, 0, 0, 8 * 128, ShapeBuilder().End().Bytes()});
  g.push_back({'-', 0, 8 * 128, -8 * 128, -6 * 128, 8 * 128, Box(8 * 128, -8 * 128, -6 * 128)});
  g.push_back({'W', 0, 16 * 128, -24 * 128, 0, 16 * 128, Box(16 * 128, -24 * 128, 0)});
  for (char c = 'a'; c <= 'z'; ++c) {
    const int bottom = c == 'g' ? 8 * 128 : 0;
    g.push_back({uint32_t(c), 0, 16 * 128, -16 * 128, bottom, 16 * 128, Box(14 * 128, -16 * 128, bottom)});
  }
  g.push_back({0xAD, 0, 8 * 128, -8 * 128, -6 * 128, 8 * 128, Box(8 * 128, -8 * 128, -6 * 128)});
  if (withAcute) g.push_back({0xE9, 0, 16 * 128, -20 * 128, 0, 16 * 128, Box(14 * 128, -20 * 128, 0)});
  // The ellipsis: a low bar as wide as a letter.
  g.push_back({0x2026, 0, 16 * 128, -4 * 128, 0, 16 * 128, Box(14 * 128, -4 * 128, 0)});
  return g;
}

class TextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_.UseFileIndex();
    round_ = BuildFont(RoundGlyphs(false));
    fallback_ = BuildFont(RoundGlyphs(true));
    AddMemoryFile("fonts/round.mvec", round_.data(), round_.size());
    AddMemoryFile("fonts/default.mvec", fallback_.data(), fallback_.size());
  }
  void TearDown() override {
    ResetFontCache();
    ResetMiniVecDrawer();
  }
  TTextGraphic* Make(const char* text, int width, int height = 100, int flags = 0, int size = 10) {
    TTextGraphic* g =
        TTextGraphic::Create(text, width, height, flags, "fonts/round.mvec", size, TColor(0, 0, 0, 1));
    made_.emplace_back(g);
    return g;
  }

  thornmere_test::TEngineScope scope_;
  std::vector<uint8_t> round_, fallback_;
  std::vector<std::unique_ptr<TTextGraphic>> made_;
};

// One line as "height baseline startX xOffset | start-end xStart-xEnd flags ..."
// with flags b, i, u, c (cursor), s<size>, F (fallback font), t<tab>.
inline std::string Describe(const TTextLine& line) {
  std::string s = std::to_string(line.height) + " " + std::to_string(line.baseline) + " " +
                  std::to_string(line.startX) + " " + std::to_string(line.xOffset).substr(0, 5) + " |";
  for (const TTextRun& r : line.runs) {
    s += " " + std::to_string(r.start) + "-" + std::to_string(r.end) + ":" + std::to_string(r.xStart) + "-" +
         std::to_string(r.xEnd);
    if (r.bold) s += "b";
    if (r.italic) s += "i";
    if (r.underline) s += "u";
    if (r.cursor) s += "c";
    if (r.size != 10) s += "s" + std::to_string(r.size);
    if (r.requestedFont) s += "F";
    if (r.tab) s += "t" + std::to_string(r.tab);
  }
  return s;
}

inline std::vector<std::string> DescribeAll(const TTextGraphic& g) {
  std::vector<std::string> out;
  for (const auto& line : g.GetLines()) out.push_back(Describe(*line));
  return out;
}

}  // namespace text_test
