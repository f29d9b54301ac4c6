// Decodes arbitrary bytes as a JPEG-2000 image and loads them as a texture.
#include <cstddef>
#include <cstdint>

#include "fuzz/image_fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::DecodeAndLoad(data, size, 2);
  return 0;
}
