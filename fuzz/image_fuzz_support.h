// Shared by the image fuzz targets: the bytes are decoded by the codec, then
// decoded again as a logical file with themselves as the mask, and shaped the
// way the texture loader shapes a picture for a narrower surface, so the mask
// merge and the row compaction run on whatever the decoder made of them.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/files/file_index.h"
#include "engine/image/image_codec.h"
#include "engine/image/image_file.h"

namespace fuzzing {

// kind: 0 PNG, 1 JPEG, 2 JPEG-2000.
inline void DecodeAndLoad(const std::uint8_t* data, std::size_t size, int kind) {
  DecodeImageFromMemory(data, size, kind);

  static const char* const kNames[] = {"fuzz/texture.png", "fuzz/texture.jpg", "fuzz/texture.jp2"};
  static const TImageKind kKinds[] = {TImageKind::kPng, TImageKind::kJpeg, TImageKind::kJpeg2000};
  const char* name = kNames[kind];
  const std::uint8_t* bytes = data ? data : reinterpret_cast<const std::uint8_t*>("");
  AddMemoryFile(name, bytes, static_cast<unsigned long>(size));
  TDecodedImage image;
  if (image.Decode(kKinds[kind], name, kind != 1)) {
    if (kind != 2) {
      TDecodedImage mask;
      if (mask.Decode(kKinds[kind], name, false) && mask.side == image.side)
        MergeMaskRed(image.pixels, mask.pixels, image.side);
    }
    // Non-square surfaces (power-of-two width and height), so narrow
    // pictures take the in-place row compaction.
    std::uint32_t width = 1, height = 1;
    while (width < static_cast<std::uint32_t>(image.width)) width <<= 1;
    while (height < static_cast<std::uint32_t>(image.height)) height <<= 1;
    CompactImageRows(image.pixels, image.side, width, height);
  }
  AddMemoryFile(name, nullptr, 0);
}

}  // namespace fuzzing
