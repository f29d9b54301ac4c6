// The font cache: faces by exact name, the default file and the built-in font
// standing in for missing faces, damaged files, and clearing.
#include <gtest/gtest.h>

#include "tests/support/log_capture.h"
#include "text_fixture.h"

namespace {

using text_test::TextTest;

class FontCache : public TextTest {};

TEST_F(FontCache, BuiltInFontHoldsExactlyItsCodePointsInOrder) {
  TFontCache cache;
  ClearFileIndex();  // nothing on the file system at all
  TMiniVecFont* font = cache.GetFont("__DEFAULT");
  ASSERT_NE(font, nullptr);
  ASSERT_EQ(font->GetGlyphCount(), 468);
  std::vector<uint32_t> expected;
  auto range = [&](uint32_t a, uint32_t b) {
    for (uint32_t c = a; c <= b; ++c) expected.push_back(c);
  };
  range(32, 126);
  range(161, 255);
  range(710, 710);
  range(732, 732);
  range(8206, 8231);
  range(8234, 8303);
  range(8352, 8399);
  range(8448, 8579);
  for (int i = 0; i < 468; ++i) EXPECT_EQ(font->GetCodePoint(i), expected[size_t(i)]);
  EXPECT_GT(font->GetAscent(), 40.0f);  // about three quarters of the 64-unit em
  EXPECT_EQ(font, cache.GetFont("__DEFAULT"));
}

TEST_F(FontCache, MissingFacesFallBackAndAreCachedUnderTheirOwnName) {
  TFontCache cache;
  TMiniVecFont* round = cache.GetFont("fonts/round.mvec");
  ASSERT_NE(round, nullptr);
  EXPECT_EQ(round->FindGlyph(0xE9), -1);
  TMiniVecFont* missing = cache.GetFont("fonts/none.mvec");
  ASSERT_NE(missing, nullptr);
  EXPECT_GE(missing->FindGlyph(0xE9), 0);                // the default file's font
  EXPECT_EQ(cache.GetFont("fonts/none.mvec"), missing);  // read once, then cached
  EXPECT_TRUE(cache.Holds("fonts/none.mvec"));
  // Faces that differ only in case are different entries (the file layer
  // matches the names without regard to case).
  TMiniVecFont* upper = cache.GetFont("fonts/ROUND.mvec");
  EXPECT_NE(upper, round);
  EXPECT_EQ(upper->GetGlyphCount(), round->GetGlyphCount());
  EXPECT_EQ(cache.Size(), 3u);  // round, none, ROUND (the default file is read, not cached)
  // Without the default file: the built-in font.
  ClearFileIndex();
  TMiniVecFont* builtin = cache.GetFont("fonts/other.mvec");
  EXPECT_EQ(builtin->GetGlyphCount(), 468);
}

TEST_F(FontCache, DamagedFileGivesAnEmptyFontAndALogLine) {
  thornmere_test::LogCapture log;
  const char junk[] = "MVC3 not a font";
  AddMemoryFile("fonts/junk.mvec", junk, sizeof junk);
  TFontCache cache;
  TMiniVecFont* font = cache.GetFont("fonts/junk.mvec");
  ASSERT_NE(font, nullptr);
  EXPECT_EQ(font->GetGlyphCount(), 0);
  EXPECT_TRUE(log.Contains("fonts/junk.mvec"));
}

TEST_F(FontCache, ClearDeletesFontsAndTheDrawersShapes) {
  TFontCache cache;
  TMiniVecFont* font = cache.GetFont("fonts/round.mvec");
  TLkMiniVecDraw* drawer = GetMiniVecDrawer();
  std::vector<uint32_t> px(64 * 64, 0);
  drawer->SetPixelTarget(10, 40, px.data(), 64, 64, 64);
  drawer->DrawShape(font->GetGlyphOutline(font->FindGlyph('a')), 0, 0);
  drawer->Flush();
  EXPECT_EQ(drawer->GetCachedShapeCount(), 1u);
  cache.Clear();
  EXPECT_EQ(cache.Size(), 0u);
  EXPECT_EQ(drawer->GetCachedShapeCount(), 0u);
  EXPECT_NE(cache.GetFont("fonts/round.mvec"), nullptr);
  EXPECT_EQ(cache.Size(), 1u);
}

}  // namespace
