/*
 * Chooses an image decoder by file name, decodes into a square buffer and reshapes that buffer for
 * a texture. Decode records the kind it was given, and Free later uses it to pick the matching
 * release function. MergeMaskRed and CompactImageRows both work in place; the merge expects rows
 * at the full side pitch, so it has to run before compaction.
 */
#include "engine/image/image_file.h"

#include <cstring>
#include <string_view>

#include "engine/image/image_codec.h"

namespace {

bool Holds(const TString& text, const char* word) { return std::strstr(text.CStr(), word) != nullptr; }

}  // namespace

TImageKind ImageKindOfName(const TString& name) {
  if (Holds(name, ".png")) return TImageKind::kPng;
  if (Holds(name, ".jpg")) return TImageKind::kJpeg;
  if (Holds(name, ".jp2")) return TImageKind::kJpeg2000;
  return TImageKind::kNone;
}

bool HasImageExtension(const TString& name) { return ImageKindOfName(name) != TImageKind::kNone; }

bool HasMaskExtension(const TString& name) { return Holds(name, ".png") || Holds(name, ".jpg"); }

TString AutoMaskName(const TString& name) {
  const std::string_view text(name.CStr(), name.Length());
  // Text after the last ".jpg" is dropped too: "bg.jpg?slow" gives "bg.mask.png".
  const std::size_t at = text.rfind(".jpg");
  if (at == std::string_view::npos) return TString();
  return TString(text.substr(0, at)) + ".mask.png";
}

bool TDecodedImage::Decode(TImageKind kind, const TString& name, bool wantAlpha) {
  // Must come before kind_ changes, since the old buffer belongs to the decoder of the old kind.
  Free();
  kind_ = kind;
  int* alphaOut = wantAlpha ? &hasAlpha : nullptr;
  bool ok = false;
  switch (kind) {
    case TImageKind::kPng: {
      std::uint32_t colorKey = 0;
      ok = LoadPngImage(name, &pixels, &width, &height, &side, &colorKey, alphaOut);
      break;
    }
    case TImageKind::kJpeg: ok = LoadJpegImage(name, &pixels, &width, &height, &side); break;
    case TImageKind::kJpeg2000:
      if (wantAlpha) {
        ok = LoadJpeg2000Image(name, &pixels, &width, &height, &side, &hasAlpha);
      } else {
        int ignored = 0;
        ok = LoadJpeg2000Image(name, &pixels, &width, &height, &side, &ignored);
      }
      break;
    case TImageKind::kNone: break;
  }
  if (!ok) pixels = nullptr;
  return ok && pixels != nullptr;
}

void TDecodedImage::Free() {
  if (!pixels) return;
  switch (kind_) {
    case TImageKind::kPng: FreePngImage(pixels); break;
    case TImageKind::kJpeg: FreeJpegImage(pixels); break;
    case TImageKind::kJpeg2000: FreeJpeg2000Image(pixels); break;
    case TImageKind::kNone: break;
  }
  // Makes a repeated Free, such as the destructor's, a no-op.
  pixels = nullptr;
}

void MergeMaskRed(std::uint8_t* pixels, const std::uint8_t* mask, int side) {
  const std::size_t count = static_cast<std::size_t>(side) * static_cast<std::size_t>(side);
  // Pixels are blue, green, red, alpha, so offset 3 is alpha and 2 is red. Both buffers must hold
  // side x side pixels.
  for (std::size_t i = 0; i < count; ++i) pixels[i * 4 + 3] = mask[i * 4 + 2];
}

void CompactImageRows(std::uint8_t* pixels, int side, std::uint32_t surfaceWidth,
                      std::uint32_t surfaceHeight) {
  // Row r never overlaps the later rows it has not read yet.
  if (side <= 0 || surfaceWidth >= static_cast<std::uint32_t>(side) || surfaceHeight <= 1) return;
  const std::size_t newPitch = std::size_t{surfaceWidth} * 4, oldPitch = static_cast<std::size_t>(side) * 4;
  // Row 0 is already in place. With side 8 and surfaceWidth 5, row 1 moves from byte 32 to byte
  // 20; its 20 bytes overlap their destination, hence memmove. surfaceHeight must not exceed side.
  for (std::size_t r = 1; r < surfaceHeight; ++r)
    std::memmove(pixels + r * newPitch, pixels + r * oldPitch, newPitch);
}
