// Markup layout: the input is a text laid out in the built-in font in a box
// whose width comes from its first byte, then measured, hit-tested and drawn
// into memory. Every line must consume some of the text.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "engine/render/minivec_draw.h"
#include "engine/ui/font_cache.h"
#include "engine/ui/text_graphic.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  const int width = 1 + data[0];
  const int flags = data[1] & 15;
  TString text(reinterpret_cast<const char*>(data + 2), int(size - 2));
  TTextGraphic* g = TTextGraphic::Create(text, width, 64, flags, "", 12, TColor(1, 1, 1, 1));
  if (g->GetLineCount() > int(size)) std::abort();  // a line that consumed nothing
  TRect r;
  g->Measure(&r, 1.0f);
  (void)g->GetLinkAt(TPoint(width / 2, 10), 2);
  (void)g->GetFirstLineOfLastPage(1.0f, 1);
  std::vector<uint32_t> pixels(128 * 64, 0);
  GetMiniVecDrawer()->SetPixelTarget(0, 0, pixels.data(), 128, 64, 128);
  g->Draw(TVec2(0, 0), -1, 1.0f, 0, 1.0f, nullptr);
  TTextGraphic::Delete(g);
  return 0;
}
