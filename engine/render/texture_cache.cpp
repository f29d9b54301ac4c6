// The texture getters: textures are cached in the asset manager under names
// derived from the file name and the load choices, loaded on a miss, and
// written back to PNG or JPEG files.
#include <memory>

#include "engine/core/log.h"
#include "engine/files/asset_manager.h"
#include "engine/image/image_codec.h"
#include "engine/render/texture.h"
#include "engine/render/texture_load.h"
#include "engine/render/texture_name.h"

namespace {

void SetFlag(TTextureData& data, std::uint8_t bit, bool on) {
  if (on)
    data.flags |= bit;
  else
    data.flags &= static_cast<std::uint8_t>(~bit);
}

// Makes a texture under the asset name, lets choose set its flags, and loads
// it; null (the new texture dies with its last handle) when that fails.
template <class ChooseFlags>
std::shared_ptr<TTexture> LoadNew(const TString& assetName, const TString& name, const TString& mask,
                                  ChooseFlags choose) {
  InstallTextureLoader();
  std::shared_ptr<TTexture> texture = TTexture::CreateRegistered(assetName);
  TTextureData* data = texture ? texture->GetTextureData() : nullptr;
  if (!data) return nullptr;
  choose(*data);
  if (!data->Load(name, mask)) return nullptr;
  return texture;
}

}  // namespace

const char* TTexture::ClassId() { return "TTexture"; }

TString TTexture::MakeAssetName(const TString& name, bool alpha, bool mipmap, bool plain) {
  return MakeTextureAssetName(name, alpha, mipmap, plain);
}

TString TTexture::MakeMaskedAssetName(const TString& name, const TString& mask, bool mipmap, bool plain) {
  return MakeMaskedTextureAssetName(name, mask, mipmap, plain);
}

TString TTexture::MakeAnonymousName(const TTexture* texture) { return MakeAnonymousTextureName(texture); }

std::shared_ptr<TTexture> TTexture::FindCached(const TString& assetName) {
  TAssetManager* manager = TAssetManager::GetInstance();
  if (!manager) return nullptr;
  // The ":tex" ending keeps texture names apart from other assets; the cast
  // still makes sure nothing else is handed out as a texture.
  return std::dynamic_pointer_cast<TTexture>(manager->FindAsset(assetName));
}

std::shared_ptr<TTexture> TTexture::Get(const TString& name, int flags) {
  const TString assetName =
      MakeAssetName(name, (flags & getflags::kAlpha) != 0, (flags & getflags::kMipmaps) != 0, false);
  if (std::shared_ptr<TTexture> cached = FindCached(assetName)) return cached;
  return LoadNew(assetName, name, TString(), [flags](TTextureData& data) {
    if (flags & getflags::kAlpha)
      data.flags |= TTextureData::kAlpha;
    else if (flags & getflags::kNoAlpha)
      data.flags &= static_cast<std::uint8_t>(~TTextureData::kAlpha);
    else
      data.flags |= TTextureData::kAlphaFromImage;
    SetFlag(data, TTextureData::kMipmaps, (flags & getflags::kMipmaps) != 0);
  });
}

std::shared_ptr<TTexture> TTexture::GetWithMask(const TString& name, const TString& mask, int flags) {
  const TString assetName = MakeMaskedAssetName(name, mask, (flags & getflags::kMipmaps) != 0, false);
  if (std::shared_ptr<TTexture> cached = FindCached(assetName)) return cached;
  return LoadNew(assetName, name, mask, [flags](TTextureData& data) {
    data.flags |= TTextureData::kAlpha;
    SetFlag(data, TTextureData::kMipmaps, (flags & getflags::kMipmaps) != 0);
  });
}

std::shared_ptr<TTexture> TTexture::GetOffscreenImage(const TString& name) {
  const TString assetName = MakeAssetName(name, false, false, true);
  if (std::shared_ptr<TTexture> cached = FindCached(assetName)) return cached;
  return LoadNew(assetName, name, TString(), [](TTextureData& data) {
    data.flags |= TTextureData::kPlainSurface | TTextureData::kAlphaFromImage;
  });
}

bool TTexture::Save(const TString& name, float quality) {
  const bool jpeg = name.Find(".jpg") >= 0;
  if (!jpeg && name.Find(".png") < 0) {
    LogPrintf("TTexture::Save only supports .jpg and .png files");
    return false;
  }
  std::uint32_t* pixels = nullptr;
  int pitch = 0;
  if (!Lock(&pixels, &pitch)) return false;
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels);
  const int stride = pitch * 4;
  const bool saved = jpeg ? SaveJpegImage(name, quality, GetWidth(), GetHeight(), stride, bytes)
                          : SavePngImage(name, quality, GetWidth(), GetHeight(), stride, bytes);
  Unlock();
  return saved;
}
