// Builds vector shapes and "MVC4" fonts byte by byte for the text tests.
#pragma once

#include <cstdint>
#include <vector>

namespace thornmere_test {

// Each call appends an opcode and its operands to one byte buffer and returns the builder, so
// calls chain in drawing order. Nothing checks that order or adds the final End, so the caller
// must. The finished bytes can serve as a FontGlyph's shape, which BuildFont packs behind a header
// and a table of glyph records.
class ShapeBuilder {
 public:
  ShapeBuilder& Op(uint8_t op) {
    b_.push_back(op);
    return *this;
  }
  ShapeBuilder& Layer() { return Op(1); }
  ShapeBuilder& Fill(uint8_t n) { return Op(2).Byte(n); }
  ShapeBuilder& Alt(uint8_t n) { return Op(3).Byte(n); }
  ShapeBuilder& Move(int x, int y) { return Op(4).Pt(x, y); }
  ShapeBuilder& Line(int x, int y) { return Op(5).Pt(x, y); }
  ShapeBuilder& Quad(int cx, int cy, int x, int y) { return Op(6).Pt(cx, cy).Pt(x, y); }
  ShapeBuilder& Color(uint8_t r, uint8_t g, uint8_t b) { return Op(7).Byte(r).Byte(g).Byte(b); }
  ShapeBuilder& End() { return Op(8); }
  // A closed axis-aligned rectangle (clockwise on screen).
  ShapeBuilder& Rect(int x0, int y0, int x1, int y1) {
    return Move(x0, y0).Line(x1, y0).Line(x1, y1).Line(x0, y1).Line(x0, y0);
  }
  // Needs at least one point; the last Line returns to the first point, so the caller must not
  // repeat it.
  ShapeBuilder& Polygon(const std::vector<std::pair<int, int>>& points) {
    Move(points[0].first, points[0].second);
    for (size_t i = 1; i < points.size(); ++i) Line(points[i].first, points[i].second);
    return Line(points[0].first, points[0].second);
  }
  ShapeBuilder& Byte(uint8_t v) {
    b_.push_back(v);
    return *this;
  }
  // Refers to the builder's own buffer, so copy it if it must outlive the builder.
  const std::vector<uint8_t>& Bytes() const { return b_; }

 private:
  // Low byte first, negatives in two's complement: 300 gives 2C 01, -2 gives FE FF.
  ShapeBuilder& Pt(int x, int y) {
    b_.push_back(uint8_t(x & 0xFF));
    b_.push_back(uint8_t((x >> 8) & 0xFF));
    b_.push_back(uint8_t(y & 0xFF));
    b_.push_back(uint8_t((y >> 8) & 0xFF));
    return *this;
  }
  std::vector<uint8_t> b_;
};

struct FontGlyph {
  uint32_t codePoint;
  int minX, maxX, minY, maxY, advance;  // stored units (1/128 font units)
  std::vector<uint8_t> shape;
};

// The glyphs must be sorted by code point.
inline std::vector<uint8_t> BuildFont(const std::vector<FontGlyph>& glyphs) {
  std::vector<uint8_t> f = {
      'M', 'V', 'C', '4', uint8_t(glyphs.size() & 0xFF), uint8_t(glyphs.size() >> 8), 0, 0, 0, 0, 0, 0};
  auto p16 = [&](int v) {
    f.push_back(uint8_t(v & 0xFF));
    f.push_back(uint8_t((v >> 8) & 0xFF));
  };
  auto p32 = [&](uint32_t v) {
    for (int i = 0; i < 4; ++i) f.push_back(uint8_t(v >> (8 * i)));
  };
  // Offsets count from the font's start: 12 header bytes, then 18 per record (4 + 5 * 2 + 4). With
  // two glyphs the first shape lies at 48; if it has 10 bytes, the second lies at 58.
  uint32_t offset = uint32_t(12 + 18 * glyphs.size());
  for (const FontGlyph& g : glyphs) {
    p32(g.codePoint);
    p16(g.minX);
    p16(g.maxX);
    p16(g.minY);
    p16(g.maxY);
    p16(g.advance);
    p32(offset);
    offset += uint32_t(g.shape.size());
  }
  // Same order as the records, or the offsets written above would point at other shapes.
  for (const FontGlyph& g : glyphs) f.insert(f.end(), g.shape.begin(), g.shape.end());
  return f;
}

}  // namespace thornmere_test
