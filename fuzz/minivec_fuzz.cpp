// The "MVC4" font reader and the vector drawer: the input is a font whose
// every glyph is drawn into memory with parameters taken from its first bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/render/minivec_draw.h"
#include "engine/render/minivec_font.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static TLkMiniVecDraw* drawer = new TLkMiniVecDraw();
  uint8_t knobs[8] = {};
  if (size >= 8) {
    std::memcpy(knobs, data, 8);
    data += 8;
    size -= 8;
  }
  TMiniVecFont font(data, size);
  TMiniVecParams& p = drawer->Params();
  p.xScale = p.yScale = 0.01f + float(knobs[0]) / 16.0f;
  if (knobs[1] & 1) p.yScale *= -1.0f;
  p.stroke[0] = float(knobs[2] & 7);
  p.stroke[1] = float(knobs[3] & 3);
  p.italic = (knobs[4] & 1) != 0;
  const float angle = float(knobs[5]) * 0.0245f;
  p.cosine = (knobs[4] & 2) ? __builtin_cosf(angle) : 1.0f;
  p.sine = (knobs[4] & 2) ? __builtin_sinf(angle) : 0.0f;
  p.compose = (knobs[6] & 1) != 0;
  p.replace = (knobs[6] & 2) != 0;
  drawer->SetColor(1, TColor(1, 0.5f, 0.25f, 1), 1.0f);
  std::vector<uint32_t> pixels(64 * 48, 0x80402010u);
  drawer->SetPixelTarget(float(knobs[7] % 32), 24.5f, pixels.data(), 64, 48, 64);
  for (int i = 0; i < font.GetGlyphCount() && i < 512; ++i) {
    drawer->DrawShape(font.GetGlyphOutline(i), (i * 5) & 3, i & 3);
    (void)font.GetGlyphAdvance(i);
    (void)font.GetGlyphScale(i);
  }
  drawer->Flush();
  // The inputs' shapes die with the font: the cache must not keep their addresses.
  drawer->ClearShapeCache();
  return 0;
}
