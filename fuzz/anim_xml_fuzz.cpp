// Reads arbitrary bytes as an animation file in the XML form.
#include <cstddef>
#include <cstdint>

#include "engine/render/animation_file.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  TAnimationRecord record;
  ReadAnimationXml(reinterpret_cast<const char*>(data), size, TString("fuzz"), &record);
  return 0;
}
