/*
 * Parses a glyph table held in one byte vector and answers metric and outline queries from it.
 * Both constructors fill data_ and then call Parse, which works out the glyph count, code points,
 * line box and per-glyph scales once; the per-glyph metric getters then read their records in
 * place. Data that Parse turns down leaves count_ at 0, so the getters' index tests also guard the
 * raw record reads. Outlines are pointers into data_ and are valid only as long as those bytes
 * are.
 */
#include "engine/render/minivec_font.h"

#include <algorithm>
#include <cstring>

namespace {
// Shares of a line around the glyph body.
constexpr float kTopPadding = 0.15f;
constexpr float kBottomPadding = 0.05f;

// Built byte by byte because records are 18 bytes long and their fields need not be aligned:
// record 1 starts at byte 12 + 18 = 30.
uint32_t Read32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
// The signed cast matters for extents: bytes 80 FF make 0xFF80, which is -128, or -1.0 after
// kUnit.
int16_t Read16(const uint8_t* p) { return static_cast<int16_t>(uint16_t(p[0] | (p[1] << 8))); }
}  // namespace

TMiniVecFont::TMiniVecFont(std::vector<uint8_t> data) : data_(std::move(data)) { Parse(); }

TMiniVecFont::TMiniVecFont(const uint8_t* data, size_t size) {
  if (data && size) data_.assign(data, data + size);
  Parse();
}

float TMiniVecFont::GetBodyFraction() { return 1.0f - kTopPadding - kBottomPadding; }

// The body fills 0.8 of the line, so body / 0.8 is the full line height. With ascent 0.75 and
// descent 0.25 the line is 1.25, with 0.1875 above and 0.0625 below.
float TMiniVecFont::GetPadding(bool top) const {
  return (top ? kTopPadding : kBottomPadding) * (ascent_ + descent_) / GetBodyFraction();
}

// Does not check the index; callers must have tested it against count_.
int16_t TMiniVecFont::Field16(int index, size_t offset) const {
  return Read16(data_.data() + kHeaderSize + size_t(index) * kRecordSize + offset);
}

void TMiniVecFont::Parse() {
  if (data_.size() < 6 || std::memcmp(data_.data(), "MVC4", 4) != 0) return;
  const int n = data_[4] | (data_[5] << 8);
  // Records that do not fit in the data make the font empty: nothing past the
  // end is ever read.
  if (data_.size() < kHeaderSize + size_t(n) * kRecordSize) return;
  // Must be set before the getters are used below, since they answer 0 for an index at or beyond
  // count_.
  count_ = n;
  codePoints_.resize(size_t(n));
  scales_.assign(size_t(n), 1.0f);
  for (int i = 0; i < n; ++i)
    codePoints_[size_t(i)] = Read32(data_.data() + kHeaderSize + size_t(i) * kRecordSize);

  const int w = FindGlyph('W');
  if (w >= 0) {
    // Heights above the baseline are stored as negative y, hence the minus sign.
    ascent_ = -GetGlyphMinY(w);
  } else {
    // Without a "W" the tallest ASCII glyph sets the ascent.
    float top = 0.0f;
    // Stops at the first code point from 128 up, which relies on the table being sorted.
    for (int i = 0; i < n && codePoints_[size_t(i)] < 128; ++i) top = std::max(top, -GetGlyphMinY(i));
    ascent_ = top;
  }
  float descent = 0.0f;
  // The underscore is left out so that its low stroke does not deepen the line for the whole font.
  for (int i = 0; i < n && codePoints_[size_t(i)] < 128; ++i)
    if (codePoints_[size_t(i)] != '_') descent = std::max(descent, GetGlyphMaxY(i));
  descent_ = descent;

  if (!HasLineBox()) return;  // every glyph keeps scale 1
  const float above = ascent_ + GetPadding(true);
  const float below = descent_ + GetPadding(false);
  // Glyphs that stick out of the padded line are shrunk to fit. With 0.9375 available above the
  // baseline, a glyph 1.25 high overshoots by 1.333 and gets scale 0.75; smaller glyphs are not
  // enlarged.
  for (int i = 0; i < n; ++i) {
    const float top = above > 0.0f ? -GetGlyphMinY(i) / above : 0.0f;
    const float bottom = below > 0.0f ? GetGlyphMaxY(i) / below : 0.0f;
    const float larger = std::max(top, bottom);
    if (larger > 1.0f) scales_[size_t(i)] = 1.0f / larger;
  }
}

uint32_t TMiniVecFont::GetCodePoint(int index) const {
  return index >= 0 && index < count_ ? codePoints_[size_t(index)] : 0;
}

int TMiniVecFont::FindGlyph(uint32_t codePoint) const {
  // The binary search needs ascending code points; among duplicates the first record wins.
  auto it = std::lower_bound(codePoints_.begin(), codePoints_.end(), codePoint);
  if (it == codePoints_.end() || *it != codePoint) return -1;
  return static_cast<int>(it - codePoints_.begin());
}

TVecShape TMiniVecFont::GetGlyphOutline(int index) const {
  if (index < 0 || index >= count_) return {};
  const size_t offset = Read32(data_.data() + kHeaderSize + size_t(index) * kRecordSize + 14);
  if (offset >= data_.size()) return {};
  return TVecShape{data_.data() + offset, data_.size() - offset};
}

float TMiniVecFont::GetGlyphAdvance(int index) const {
  return index >= 0 && index < count_ ? Field16(index, 12) * kUnit : 0.0f;
}
float TMiniVecFont::GetGlyphMinX(int index) const {
  return index >= 0 && index < count_ ? Field16(index, 4) * kUnit : 0.0f;
}
float TMiniVecFont::GetGlyphMaxX(int index) const {
  return index >= 0 && index < count_ ? Field16(index, 6) * kUnit : 0.0f;
}
float TMiniVecFont::GetGlyphMinY(int index) const {
  return index >= 0 && index < count_ ? Field16(index, 8) * kUnit : 0.0f;
}
float TMiniVecFont::GetGlyphMaxY(int index) const {
  return index >= 0 && index < count_ ? Field16(index, 10) * kUnit : 0.0f;
}
float TMiniVecFont::GetGlyphScale(int index) const {
  return index >= 0 && index < count_ ? scales_[size_t(index)] : 1.0f;
}
