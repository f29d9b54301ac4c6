// The converted DejaVu fonts against FreeType: every glyph read back through
// TMiniVecFont gives FreeType's outline points, advance and extents, and
// glyphs drawn by the vector drawer match FreeType's anti-aliased rendering.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/render/minivec_draw.h"
#include "engine/render/minivec_font.h"
#include "engine/ui/font_cache.h"

namespace {

// The trailing slash matters: Open() appends the bare file name to this folder.
const char* kDejaVu = "/usr/share/fonts/truetype/dejavu/";

// A file that cannot be opened gives an empty vector and no failure of its own here.
std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The assets folder is found as a sibling of the binary folder: with /b/bin set, "serif.mvec"
// becomes /b/bin/../assets/fonts/serif.mvec. Without the variable the path starts at the working
// directory.
std::string AssetPath(const char* name) {
  const char* bin = std::getenv("THORNMERE_BIN_DIR");
  return std::string(bin ? bin : ".") + "/../assets/fonts/" + name;
}

// One drawing step: opcode and its points (stored units, y down).
struct Step {
  // 4 moves to a point, 5 draws a line to one, 6 draws a quadratic curve; v holds x, y pairs, for
  // a curve the control point first and then the end point.
  int op;
  std::vector<long> v;
  bool operator==(const Step& o) const { return op == o.op && v == o.v; }
};

// Turns a glyph's byte stream into steps that compare directly with FreeTypeSteps(). The stream
// ends at opcode 8 or at the shape's size, whichever comes first.
std::vector<Step> ReadShape(TVecShape s) {
  std::vector<Step> steps;
  size_t i = 0;
  // Coordinates are 16 bits, low byte first. The cast through int16_t restores the sign: bytes FC
  // FF make 0xFFFC, which reads as -4.
  auto c = [&](size_t at) { return long(int16_t(uint16_t(s.data[at] | (s.data[at + 1] << 8)))); };
  while (i < s.size) {
    const int op = s.data[i];
    if (op == 8) break;
    // Opcode 2 takes one operand byte and yields no step, so it plays no part in the comparison.
    if (op == 2) {
      i += 2;
      continue;
    }
    if (op == 4 || op == 5) {
      steps.push_back({op, {c(i + 1), c(i + 3)}});
      // One opcode byte and two coordinates of two bytes; a curve has four coordinates, hence 9.
      i += 5;
    } else if (op == 6) {
      steps.push_back({op, {c(i + 1), c(i + 3), c(i + 5), c(i + 7)}});
      i += 9;
    } else {
      // The length of an unknown opcode is not known either, so reading cannot go on behind it.
      ADD_FAILURE() << "unexpected opcode " << op;
      break;
    }
  }
  return steps;
}

// State the FreeType callbacks share through their user pointer: (sx, sy) is where the contour
// began and (cx, cy) the pen, both in FreeType's units with y up. Close() adds a line back to the
// start only if the pen is not already there, so a closed contour gets no extra step.
struct Collect {
  std::vector<Step> steps;
  long sx = 0, sy = 0, cx = 0, cy = 0;
  void Close() {
    if (!steps.empty() && (cx != sx || cy != sy)) steps.push_back({5, {sx * 4, -sy * 4}});
  }
};

// FreeType's own decomposition, in stored units.
std::vector<Step> FreeTypeSteps(FT_Outline* outline) {
  Collect k;
  // Zeroed shift and delta make FreeType pass the points on unchanged.
  FT_Outline_Funcs f{};
  f.move_to = [](const FT_Vector* to, void* u) {
    auto* k = static_cast<Collect*>(u);
    // A new contour first closes the one before it. No move follows the last contour, which is why
    // Close() is called once more after the decomposition.
    k->Close();
    // Four stored units to one of FreeType's, and y turned over: (100, 200) becomes (400, -800).
    k->steps.push_back({4, {to->x * 4, -to->y * 4}});
    k->sx = k->cx = to->x;
    k->sy = k->cy = to->y;
    return 0;
  };
  f.line_to = [](const FT_Vector* to, void* u) {
    auto* k = static_cast<Collect*>(u);
    k->steps.push_back({5, {to->x * 4, -to->y * 4}});
    k->cx = to->x;
    k->cy = to->y;
    return 0;
  };
  f.conic_to = [](const FT_Vector* c, const FT_Vector* to, void* u) {
    auto* k = static_cast<Collect*>(u);
    k->steps.push_back({6, {c->x * 4, -c->y * 4, to->x * 4, -to->y * 4}});
    k->cx = to->x;
    k->cy = to->y;
    return 0;
  };
  // TrueType outlines have quadratic curves only. A cubic one returns non-zero, which stops the
  // decomposition and fails the check below.
  f.cubic_to = [](const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; };
  EXPECT_EQ(FT_Outline_Decompose(outline, &f, &k), 0);
  k.Close();
  return k.steps;
}

// Holds one library and at most one face. Open() overwrites face_ without releasing it, so a test
// that opens a second font must release the first itself.
class DejaVu : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(FT_Init_FreeType(&lib_), 0); }
  // The face goes first: closing the library also destroys the faces it still holds.
  void TearDown() override {
    if (face_) FT_Done_Face(face_);
    FT_Done_FreeType(lib_);
  }
  void Open(const char* ttf) {
    ASSERT_EQ(FT_New_Face(lib_, (std::string(kDejaVu) + ttf).c_str(), 0, &face_), 0) << ttf;
    // One em is 2048 units, so stored values are exactly four times FreeType's.
    ASSERT_EQ(face_->units_per_EM, 2048);
  }
  FT_Library lib_ = nullptr;
  FT_Face face_ = nullptr;
};

TEST_F(DejaVu, EveryConvertedGlyphReadsBackAsFreeTypesOutline) {
  const std::pair<const char*, const char*> fonts[] = {{"default.mvec", "DejaVuSans.ttf"},
                                                       {"serif.mvec", "DejaVuSerif.ttf"}};
  for (auto [mvec, ttf] : fonts) {
    if (face_) FT_Done_Face(face_);
    // Cleared so that TearDown() cannot release the same face again if Open() fails.
    face_ = nullptr;
    Open(ttf);
    TMiniVecFont font(ReadFile(AssetPath(mvec)));
    ASSERT_GT(font.GetGlyphCount(), 600) << mvec;
    // Latin, Greek and Cyrillic are there.
    for (uint32_t c : {uint32_t('A'), 0xE9u, 0x3A9u, 0x416u, 0x20ACu}) EXPECT_GE(font.FindGlyph(c), 0) << c;
    uint32_t previous = 0;
    for (int i = 0; i < font.GetGlyphCount(); ++i) {
      const uint32_t code = font.GetCodePoint(i);
      if (i > 0) {
        // Strictly ascending code points also rule out duplicates.
        ASSERT_GT(code, previous);
      }
      previous = code;
      const FT_UInt index = FT_Get_Char_Index(face_, code);
      // Index 0 is FreeType's missing glyph, so a converted code must exist in the source font.
      ASSERT_NE(index, 0u) << code;
      // Unscaled loading keeps metrics and points in whole font units, which the exact comparison
      // needs.
      ASSERT_EQ(FT_Load_Glyph(face_, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP), 0);
      const FT_Glyph_Metrics& m = face_->glyph->metrics;
      // Times 4 gives stored units, and 128 of those make one font unit: an em of 2048 becomes 64,
      // an advance of 1024 becomes 32.
      EXPECT_FLOAT_EQ(font.GetGlyphAdvance(i), float(m.horiAdvance) * 4 / 128) << code;
      EXPECT_FLOAT_EQ(font.GetGlyphMinX(i), float(m.horiBearingX) * 4 / 128) << code;
      EXPECT_FLOAT_EQ(font.GetGlyphMaxX(i), float(m.horiBearingX + m.width) * 4 / 128) << code;
      // The top edge is the minimum because y points down: a bearing of 1024 with a height of 1280
      // gives -32 here and 8 for the maximum.
      EXPECT_FLOAT_EQ(font.GetGlyphMinY(i), -float(m.horiBearingY) * 4 / 128) << code;
      EXPECT_FLOAT_EQ(font.GetGlyphMaxY(i), float(m.height - m.horiBearingY) * 4 / 128) << code;
      const std::vector<Step> expected = FreeTypeSteps(&face_->glyph->outline);
      const std::vector<Step> got = ReadShape(font.GetGlyphOutline(i));
      ASSERT_EQ(got, expected) << mvec << " glyph " << code;
      // Stops at the first glyph with a wrong metric instead of reporting the same fault for
      // hundreds.
      if (HasFailure()) return;
    }
  }
}

TEST_F(DejaVu, BuiltInFontIsDejaVuSansWithEmptyGlyphsWhereItHasNone) {
  Open("DejaVuSans.ttf");
  TMiniVecFont builtin(TFontCache::BuiltinData(), TFontCache::BuiltinSize());
  TMiniVecFont full(ReadFile(AssetPath("default.mvec")));
  ASSERT_EQ(builtin.GetGlyphCount(), 468);
  int lacking = 0;
  for (int i = 0; i < builtin.GetGlyphCount(); ++i) {
    const uint32_t code = builtin.GetCodePoint(i);
    // A code DejaVu Sans lacks must have no advance and an outline that starts with the end
    // opcode.
    if (FT_Get_Char_Index(face_, code) == 0) {
      ++lacking;
      EXPECT_EQ(builtin.GetGlyphAdvance(i), 0.0f) << code;
      EXPECT_EQ(builtin.GetGlyphOutline(i).data[0], 8) << code;
      continue;
    }
    // The two fonts number their glyphs differently, so they are matched by code point; only the
    // advances are compared.
    const int j = full.FindGlyph(code);
    ASSERT_GE(j, 0) << code;
    EXPECT_EQ(builtin.GetGlyphAdvance(i), full.GetGlyphAdvance(j)) << code;
  }
  EXPECT_EQ(lacking, 32);
}

// Alpha per pixel of a glyph drawn by the vector drawer (white, replacing).
std::vector<int> DrawnAlpha(const TMiniVecFont& font, uint32_t code, int size, int w, int h, int ox, int oy) {
  TLkMiniVecDraw d;
  d.SetColor(1, TColor(1, 1, 1, 1), 1.0f);
  d.Params().replace = true;
  // At 12 pixels the scale is 0.75, at 48 it is 3.
  d.Params().xScale = d.Params().yScale = 4.0f * float(size) / 64.0f;  // 64 font units to the em
  std::vector<uint32_t> px(size_t(w) * h, 0);
  d.SetPixelTarget(float(ox), float(oy), px.data(), w, h, w);
  d.DrawShape(font.GetGlyphOutline(font.FindGlyph(code)), 0, 0);
  d.Flush();
  std::vector<int> alpha(px.size());
  // Alpha is the top byte of a pixel.
  for (size_t i = 0; i < px.size(); ++i) alpha[i] = int(px[i] >> 24);
  return alpha;
}

// FreeType's anti-aliased rendering at the same size and origin.
std::vector<int> FreeTypeAlpha(FT_Face face, uint32_t code, int size, int w, int h, int ox, int oy) {
  std::vector<int> alpha(size_t(w) * h, 0);
  EXPECT_EQ(FT_Set_Pixel_Sizes(face, 0, FT_UInt(size)), 0);
  EXPECT_EQ(FT_Load_Char(face, code, FT_LOAD_NO_HINTING | FT_LOAD_RENDER), 0);
  const FT_Bitmap& b = face->glyph->bitmap;
  for (unsigned y = 0; y < b.rows; ++y)
    for (unsigned x = 0; x < b.width; ++x) {
      // bitmap_top counts upwards from the baseline, so it is subtracted: with oy 18 and a top of
      // 9, the first bitmap row lands on row 9.
      const int tx = ox + face->glyph->bitmap_left + int(x), ty = oy - face->glyph->bitmap_top + int(y);
      if (tx >= 0 && ty >= 0 && tx < w && ty < h)
        alpha[size_t(ty) * w + tx] = b.buffer[y * size_t(b.pitch) + x];
    }
  return alpha;
}

// Tolerance: the drawer samples 4 x 4 points per pixel and draws curves as
// three straight pieces, FreeType computes exact areas. Over the pixels either
// side inks, the mean difference stays within 15 of 255 at 12 pixels and 10
// above (measured: at most 13.9 and 8.3), the total ink within 6 % (measured:
// 5.1 %), and no pixel is off by more than 64 (measured: 47).
TEST_F(DejaVu, DrawnGlyphsMatchFreeTypesRendering) {
  Open("DejaVuSans.ttf");
  TMiniVecFont font(ReadFile(AssetPath("default.mvec")));
  for (uint32_t code : {uint32_t('a'), uint32_t('g'), uint32_t('@'), 0xC9u, 0xDFu}) {
    for (int size : {12, 24, 48}) {
      // At size 12 this is a 24 x 24 canvas with its origin at (4, 18), leaving room for
      // descenders below the baseline.
      const int w = size * 2, h = size * 2, ox = size / 3, oy = size * 3 / 2;
      const std::vector<int> ours = DrawnAlpha(font, code, size, w, h, ox, oy);
      const std::vector<int> theirs = FreeTypeAlpha(face_, code, size, w, h, ox, oy);
      long diff = 0, inkOurs = 0, inkTheirs = 0, pixels = 0;
      int worst = 0;
      for (size_t i = 0; i < ours.size(); ++i) {
        // Pixels blank on both sides would dilute the mean difference.
        if (ours[i] == 0 && theirs[i] == 0) continue;
        ++pixels;
        diff += std::abs(ours[i] - theirs[i]);
        worst = std::max(worst, std::abs(ours[i] - theirs[i]));
        inkOurs += ours[i];
        inkTheirs += theirs[i];
      }
      // Guards the division below, and fails when neither side drew anything.
      ASSERT_GT(pixels, 0) << code << " at " << size;
      EXPECT_LE(double(diff) / double(pixels), size == 12 ? 15.0 : 10.0) << code << " at " << size;
      EXPECT_NEAR(double(inkOurs), double(inkTheirs), 0.06 * double(inkTheirs)) << code << " at " << size;
      EXPECT_LE(worst, 64) << code << " at " << size;
    }
  }
}

}  // namespace
