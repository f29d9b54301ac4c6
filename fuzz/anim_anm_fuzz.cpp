// Reads arbitrary bytes as an animation file in the binary (".anm") form, then as an
// animated texture whose every frame is measured and drawn.
#include <cstddef>
#include <cstdint>

#include "engine/render/animation_file.h"
#include "fuzz/anim_draw_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TAnimationRecord record;
  ReadAnimationAnm(reinterpret_cast<const char*>(data), size, TString("fuzz"), &record);
  anim_fuzz::MeasureAndDraw(data, size, ".anm");
  return 0;
}
