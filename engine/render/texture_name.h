// Texture names: how an image name given to the texture loader splits into a
// file name and a parameter part with flag words, and the names under which
// the asset manager caches textures (which decoder a name stands for is in
// engine/image/image_file.h).
//
// All tests on names are plain, case-sensitive substring tests: "bg.jpg?slow"
// is a JPEG with the flag word "slow", and so is "bg.jpg?x&slow".
#pragma once

#include <cstdint>

#include "engine/core/tstring.h"
#include "engine/image/image_file.h"

// Getter flags of TTexture::Get and TTexture::GetWithMask.
namespace getflags {
constexpr int kMipmaps = 1;
constexpr int kAlpha = 2;
constexpr int kNoAlpha = 4;  // only looked at without kAlpha
}  // namespace getflags

// The largest surface side a texture may have without the flag word "slow".
constexpr std::uint32_t kMaxTextureSide = 1024;

struct TTextureNameParts {
  TString file;        // the name before the last "?" (the whole name without one)
  TString parameters;  // from the last "?" on, or empty
};

// Splits at the last "?".
TTextureNameParts SplitTextureName(const TString& name);

// The flags after applying the flag words found anywhere in a parameter part:
// "slow" sets kPlainSurface and kNoSizeLimit, "simple" sets kPlainSurface,
// "alpha" sets kAlpha and clears kAlphaFromImage, "mipmap" sets kMipmaps
// (the bits of TTextureData).
std::uint8_t ApplyTextureFlagWords(const TString& parameters, std::uint8_t flags);

// Asset names (the keys of the asset manager's cache):
//   plain:  the name with "\" turned into "/", then ":a" (alpha), ":m"
//           (mipmaps), ":s" (plain offscreen image) as asked, then ":tex";
//   masked: the name, ":", the mask name (both unchanged), ":m", ":s" as
//           asked, then ":tex";
//   anonymous: the object's address in lower-case hexadecimal, ":tex:r".
TString MakeTextureAssetName(const TString& name, bool alpha, bool mipmap, bool plain);
TString MakeMaskedTextureAssetName(const TString& name, const TString& mask, bool mipmap, bool plain);
TString MakeAnonymousTextureName(const void* texture);
