/*
 * Turns a texture name and optional mask name into decoded pixels on a surface held by the
 * caller's texture data. LoadTextureFiles first settles which files exist, calling itself with
 * extensions added, and only then decodes, merges the mask, picks the surface size and uploads.
 * The flags in the texture data are shared state: name words, a mask found automatically and the
 * decoded image may each change them before the surface is created. InstallTextureLoader registers
 * this path as the loader callback.
 */
#include "engine/render/texture_load.h"

#include <cstdint>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/image/image_file.h"
#include "engine/render/renderer.h"
#include "engine/render/texture_data.h"
#include "engine/render/texture_name.h"

namespace {

std::uint32_t PowerOfTwoAtLeast(std::uint32_t n) {
  // Doubling from 1 means 0 and 1 both give 1, 256 stays 256 and 300 gives 512.
  std::uint32_t p = 1;
  while (p < n) p <<= 1;
  return p;
}

}  // namespace

bool LoadTextureFiles(TTextureData& data, const TString& name, const TString& maskName,
                      bool squareTexturesOnly) {
  const TTextureNameParts parts = SplitTextureName(name);
  if (!parts.parameters.IsEmpty()) data.flags = ApplyTextureFlagWords(parts.parameters, data.flags);
  const TString& file = parts.file;
  TString mask = maskName;

  if (!FileExists(file)) {
    if (HasImageExtension(file)) return false;
    bool loaded = false;
    for (const char* extension : {".png", ".jpg", ".jp2"}) {
      // The parameter part goes back on the end, so the nested call splits it off again; setting
      // the same flag bits twice changes nothing.
      loaded = LoadTextureFiles(data, file + extension + parts.parameters, mask, squareTexturesOnly);
      if (loaded) return true;
    }
    return loaded;
  }

  if (!mask.IsEmpty() && !FileExists(mask)) {
    if (HasMaskExtension(mask)) return false;
    // The parameter part was applied above; the flags it set stay.
    if (LoadTextureFiles(data, file, mask + ".jpg", squareTexturesOnly)) return true;
    return LoadTextureFiles(data, file, mask + ".png", squareTexturesOnly);
  }

  const TImageKind kind = ImageKindOfName(file);
  if (kind == TImageKind::kNone) return false;

  // A mask found this way replaces one the caller passed.
  if (kind == TImageKind::kJpeg && IsEnabled("automergemask")) {
    const TString automatic = AutoMaskName(file);
    if (FileExists(automatic)) {
      mask = automatic;
      data.flags |= TTextureData::kAlpha;
      data.flags &= static_cast<std::uint8_t>(~TTextureData::kAlphaFromImage);
    }
  }

  TDecodedImage image;
  if (!image.Decode(kind, file, kind != TImageKind::kJpeg)) return false;
  // Whether the image has alpha is known only after decoding, so kAlpha is settled here, before
  // the surface is created.
  if (kind != TImageKind::kJpeg && (data.flags & TTextureData::kAlphaFromImage)) {
    if (image.hasAlpha)
      data.flags |= TTextureData::kAlpha;
    else
      data.flags &= static_cast<std::uint8_t>(~TTextureData::kAlpha);
  }

  if (!mask.IsEmpty()) {
    const TImageKind maskKind = ImageKindOfName(mask);
    if (maskKind == TImageKind::kPng || maskKind == TImageKind::kJpeg) {
      TDecodedImage maskImage;
      if (!maskImage.Decode(maskKind, mask, false)) return false;
      if (maskImage.side == image.side) MergeMaskRed(image.pixels, maskImage.pixels, image.side);
    }
  }

  if (data.readPicture) data.readPicture(image.pixels, image.side, image.width, image.height);

  const std::uint32_t side = static_cast<std::uint32_t>(image.side);
  std::uint32_t surfaceWidth = side, surfaceHeight = side;
  // A 300 by 100 image gets a 512 by 128 surface here; otherwise both sides are the decoded
  // buffer's side.
  if ((data.flags & TTextureData::kPlainSurface) || !squareTexturesOnly) {
    surfaceWidth = PowerOfTwoAtLeast(static_cast<std::uint32_t>(image.width));
    surfaceHeight = PowerOfTwoAtLeast(static_cast<std::uint32_t>(image.height));
  }
  // The limit applies to the rounded size: a width of 1025 becomes 2048 and is refused, while 1024
  // passes.
  if ((surfaceWidth > kMaxTextureSide || surfaceHeight > kMaxTextureSide) &&
      !(data.flags & TTextureData::kNoSizeLimit))
    return false;

  // Rows of a narrower surface move up to lie surfaceWidth pixels apart.
  CompactImageRows(image.pixels, image.side, surfaceWidth, surfaceHeight);

  data.firstName = name;
  data.secondName = mask;
  const bool made = data.CreateSurface(surfaceWidth, surfaceHeight, false);
  // Without a device the surface size stays unknown; the borders are then
  // measured against the size asked for.
  const std::int64_t madeWidth = data.surfaceWidth ? data.surfaceWidth : surfaceWidth;
  const std::int64_t madeHeight = data.surfaceHeight ? data.surfaceHeight : surfaceHeight;
  // An image 300 wide on a 512 surface gets a border of 106. The signed 64-bit sizes let a surface
  // smaller than the image give a negative border instead of wrapping.
  data.borderX = static_cast<std::int32_t>((madeWidth - image.width) / 2);
  data.borderY = static_cast<std::int32_t>((madeHeight - image.height) / 2);
  data.imageWidth = static_cast<std::uint32_t>(image.width);
  data.imageHeight = static_cast<std::uint32_t>(image.height);
  if (made) data.UploadPixels(static_cast<int>(surfaceWidth), static_cast<int>(surfaceHeight), image.pixels);
  return true;
}

void InstallTextureLoader() {
  TTextureData::SetLoader([](TTextureData& data, const TString& name, const TString& mask) {
    // Looked up at each load rather than at installation, so a renderer created later still
    // counts; with none, square textures are not required.
    const TRenderer* renderer = TRenderer::GetExistingInstance();
    return LoadTextureFiles(data, name, mask, renderer && renderer->RequiresSquareTextures());
  });
}
