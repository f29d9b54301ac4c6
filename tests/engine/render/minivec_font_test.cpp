// The "MVC4" font reader: metrics, glyph scales, and damaged data.
#include <gtest/gtest.h>

#include "engine/render/minivec_font.h"
#include "tests/support/mvec_builder.h"

namespace {

using thornmere_test::BuildFont;
using thornmere_test::FontGlyph;
using thornmere_test::ShapeBuilder;

std::vector<uint8_t> Box() { return ShapeBuilder().Fill(1).Rect(0, -1000, 800, 0).End().Bytes(); }

// A font of round metrics: "W" 1024 units (8 font units) tall, "g" reaching
// 256 units (2) below the baseline, "_" lower still, a tall accented capital.
std::vector<FontGlyph> RoundGlyphs() {
  return {
      {'A', 0, 896, -1024, 0, 1024, Box()},  {'W', 0, 1024, -1024, 0, 1152, Box()},
      {'_', 0, 1024, 0, 512, 1024, Box()},   {'g', 0, 768, -768, 256, 896, Box()},
      {0xC9, 0, 896, -1536, 0, 1024, Box()},  // taller than ascent + top padding
  };
}

TEST(MiniVecFont, MetricsOfARoundFont) {
  TMiniVecFont font(BuildFont(RoundGlyphs()));
  ASSERT_EQ(font.GetGlyphCount(), 5);
  EXPECT_FLOAT_EQ(font.GetAscent(), 8.0f);
  EXPECT_FLOAT_EQ(font.GetDescent(), 2.0f);  // "_" does not count
  EXPECT_FLOAT_EQ(font.GetBodyFraction(), 0.8f);
  EXPECT_FLOAT_EQ(font.GetPadding(true), 0.15f * 10.0f / 0.8f);
  EXPECT_FLOAT_EQ(font.GetPadding(false), 0.05f * 10.0f / 0.8f);
  const int w = font.FindGlyph('W');
  EXPECT_EQ(w, 1);
  EXPECT_FLOAT_EQ(font.GetGlyphAdvance(w), 9.0f);
  EXPECT_FLOAT_EQ(font.GetGlyphMinX(w), 0.0f);
  EXPECT_FLOAT_EQ(font.GetGlyphMaxX(w), 8.0f);
  EXPECT_FLOAT_EQ(font.GetGlyphScale(w), 1.0f);
  // 12 font units over an ascent + padding of 8 + 1.875.
  EXPECT_FLOAT_EQ(font.GetGlyphScale(font.FindGlyph(0xC9)), 9.875f / 12.0f);
  EXPECT_FALSE(font.IsBold());
  EXPECT_FLOAT_EQ(font.GetBoldScale(), 1.0f);
}

TEST(MiniVecFont, LookupsOutOfRangeAndMissing) {
  TMiniVecFont font(BuildFont(RoundGlyphs()));
  EXPECT_EQ(font.FindGlyph('B'), -1);
  EXPECT_EQ(font.FindGlyph(0), -1);
  EXPECT_EQ(font.FindGlyph(0xFFFFFFFFu), -1);
  EXPECT_FALSE(font.GetGlyphOutline(-1));
  EXPECT_FALSE(font.GetGlyphOutline(5));
  EXPECT_EQ(font.GetGlyphAdvance(9), 0.0f);
  EXPECT_EQ(font.GetGlyphScale(-3), 1.0f);
  const TVecShape a = font.GetGlyphOutline(0);
  ASSERT_TRUE(a);
  EXPECT_EQ(a.data[0], 2);
}

TEST(MiniVecFont, DamagedDataGivesAnEmptyFont) {
  std::vector<uint8_t> good = BuildFont(RoundGlyphs());
  struct Case {
    const char* what;
    std::vector<uint8_t> data;
  };
  std::vector<uint8_t> wrongMagic = good;
  wrongMagic[3] = '3';
  std::vector<uint8_t> tooMany = good;
  tooMany[4] = 6;  // six records claimed, five present and then shapes: they do not fit
  tooMany.resize(12 + 18 * 5 + 10);
  const Case cases[] = {
      {"empty", {}},
      {"magic only", {'M', 'V', 'C', '4'}},
      {"wrong magic", wrongMagic},
      {"records cut", std::vector<uint8_t>(good.begin(), good.begin() + 12 + 18 * 3)},
      {"count beyond the records", tooMany},
  };
  for (const Case& c : cases) {
    TMiniVecFont font(c.data);
    EXPECT_EQ(font.GetGlyphCount(), 0) << c.what;
    EXPECT_EQ(font.FindGlyph('A'), -1) << c.what;
    EXPECT_EQ(font.GetAscent(), 0.0f) << c.what;
    EXPECT_FALSE(font.HasLineBox()) << c.what;
  }
  TMiniVecFont none(nullptr, 0);
  EXPECT_EQ(none.FindGlyph('A'), -1);
}

TEST(MiniVecFont, ShapeOffsetsPastTheDataAndShapesCutAtTheEnd) {
  std::vector<uint8_t> data = BuildFont(RoundGlyphs());
  // Glyph 0's offset points past the data; glyph 4's shape is the last bytes.
  const size_t record0 = 12 + 14;
  data[record0] = 0xFF;
  data[record0 + 1] = 0xFF;
  data[record0 + 2] = 0x00;
  data[record0 + 3] = 0x01;
  TMiniVecFont font(data);
  EXPECT_FALSE(font.GetGlyphOutline(0));
  const TVecShape last = font.GetGlyphOutline(4);
  ASSERT_TRUE(last);
  EXPECT_EQ(last.data + last.size, font.Data().data() + font.Data().size());
}

TEST(MiniVecFont, WithoutWTheTallestAsciiGlyphGivesTheAscent) {
  std::vector<FontGlyph> glyphs = RoundGlyphs();
  glyphs.erase(glyphs.begin() + 1);  // "W"
  TMiniVecFont font(BuildFont(glyphs));
  EXPECT_FLOAT_EQ(font.GetAscent(), 8.0f);  // "A"; the taller 0xC9 is not ASCII
  EXPECT_TRUE(font.HasLineBox());
}

TEST(MiniVecFont, NoLineBoxKeepsEveryGlyphAtScaleOne) {
  // Only glyphs hanging below the baseline... and "W" above it at zero height.
  TMiniVecFont font(BuildFont({{'W', 0, 100, 0, 0, 100, Box()}, {0xC9, 0, 100, -5000, 0, 100, Box()}}));
  EXPECT_FALSE(font.HasLineBox());
  EXPECT_FLOAT_EQ(font.GetGlyphScale(1), 1.0f);
}

}  // namespace
