// TMiniVecFont: a vector font in the "MVC4" format. The file holds a sorted
// table of glyph records (code point, extents, advance, shape offset) and the
// byte-coded outline shapes the vector drawer (minivec_draw.h) rasterizes.
// Metrics are answered in font units (the stored integers / 128).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// A glyph's outline: its first byte and the bytes that may be read from there
// (the shape ends at its end opcode or at the end of the font's data).
struct TVecShape {
  const uint8_t* data = nullptr;
  size_t size = 0;
  explicit operator bool() const { return data != nullptr && size > 0; }
};

class TMiniVecFont {
 public:
  static constexpr size_t kHeaderSize = 12;
  static constexpr size_t kRecordSize = 18;
  static constexpr float kUnit = 0.0078125f;  // font units per stored integer

  // Takes the file's bytes. Data that does not begin with "MVC4", or whose
  // glyph records do not fit in it, gives a font without glyphs.
  explicit TMiniVecFont(std::vector<uint8_t> data);
  TMiniVecFont(const uint8_t* data, size_t size);

  int GetGlyphCount() const { return count_; }
  uint32_t GetCodePoint(int index) const;
  // Glyph index of the code point, or -1.
  int FindGlyph(uint32_t codePoint) const;
  // The glyph's shape; empty out of range or when its offset lies past the data.
  TVecShape GetGlyphOutline(int index) const;
  float GetGlyphAdvance(int index) const;
  float GetGlyphMinX(int index) const;
  float GetGlyphMaxX(int index) const;
  float GetGlyphMinY(int index) const;
  float GetGlyphMaxY(int index) const;
  float GetGlyphScale(int index) const;

  float GetAscent() const { return ascent_; }
  float GetDescent() const { return descent_; }
  // Whether ascent + descent is positive; a font without that lays its runs
  // out at scale 0 (nothing to scale a line box from).
  bool HasLineBox() const { return ascent_ + descent_ > 0.0f; }
  static float GetBodyFraction();
  // Share of the line above (top) or below the glyph body, in font units.
  float GetPadding(bool top) const;
  bool IsBold() const { return bold_; }
  float GetBoldScale() const { return boldScale_; }

  const std::vector<uint8_t>& Data() const { return data_; }

 private:
  void Parse();
  int16_t Field16(int index, size_t offset) const;

  std::vector<uint8_t> data_;
  int count_ = 0;
  std::vector<uint32_t> codePoints_;
  std::vector<float> scales_;
  float ascent_ = 0.0f;
  float descent_ = 0.0f;
  bool bold_ = false;
  float boldScale_ = 1.0f;
};
