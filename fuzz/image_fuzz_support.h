// Shared by the image fuzz targets: the bytes are decoded by the codec, then
// loaded as a texture (with themselves as the mask) into surface data that
// keeps the uploaded pixels in memory, so the loader's merge and row
// compaction run on whatever the decoder made of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/files/file_index.h"
#include "engine/render/image_codec.h"
#include "engine/render/texture_data.h"
#include "engine/render/texture_load.h"

namespace fuzzing {

class TMemorySurface : public TTextureData {
 public:
  void Release() override {}
  bool Restore() override { return false; }
  bool UploadPixels(int sourcePitch, int height, const std::uint8_t* pixels) override {
    if (sourcePitch <= 0 || height <= 0) return false;
    copy.assign(pixels,
                pixels + static_cast<std::size_t>(sourcePitch) * static_cast<std::size_t>(height) * 4);
    return true;
  }
  bool CreateSurface(std::uint32_t width, std::uint32_t height, bool) override {
    surfaceWidth = width;
    surfaceHeight = height;
    return true;
  }
  void Copy(int, int, const TRect*, const std::shared_ptr<TTexture>&) override {}
  void Clear() override {}
  bool Lock(std::uint32_t**, int*) override { return false; }
  void Unlock() override {}

  std::vector<std::uint8_t> copy;
};

// kind: 0 PNG, 1 JPEG, 2 JPEG-2000.
inline void DecodeAndLoad(const std::uint8_t* data, std::size_t size, int kind) {
  DecodeImageFromMemory(data, size, kind);

  static const char* const kNames[] = {"fuzz/texture.png", "fuzz/texture.jpg", "fuzz/texture.jp2"};
  const char* name = kNames[kind];
  const std::uint8_t* bytes = data ? data : reinterpret_cast<const std::uint8_t*>("");
  AddMemoryFile(name, bytes, static_cast<unsigned long>(size));
  // Non-square surfaces, so narrow pictures take the in-place row compaction.
  TMemorySurface surface;
  surface.flags = TTextureData::kAlphaFromImage;
  LoadTextureFiles(surface, TString(name) + "?mipmap", kind == 2 ? TString() : TString(name), false);
  AddMemoryFile(name, nullptr, 0);
}

}  // namespace fuzzing
