#include "engine/render/render_assets.h"

#include <memory>

#include "engine/files/asset_manager.h"
#include "engine/render/animated_texture.h"
#include "engine/render/model.h"
#include "engine/render/texture.h"

void RegisterRenderAssetLoaders() {
  // A texture named through an asset map is cached under the map's full name
  // followed by its parameter part, loaded with no getter flags.
  TAssetLoader textures;
  textures.classId = &TTexture::ClassId;
  textures.makeKey = [](const TString& fullName, const TString& parameters) {
    return TTexture::MakeAssetName(fullName + parameters, false, false, false);
  };
  textures.load = [](const TString& loadName) -> std::shared_ptr<TAsset> {
    return TTexture::Get(loadName, 0);
  };
  SetAssetLoader(TAssetKind::kTexture, std::move(textures));

  // Animated textures likewise, with no image or mask override.
  TAssetLoader animated;
  animated.classId = &TAnimatedTexture::ClassId;
  animated.makeKey = [](const TString& fullName, const TString& parameters) {
    return TAnimatedTexture::MakeAssetName(fullName + parameters, TString(), TString());
  };
  animated.load = [](const TString& loadName) -> std::shared_ptr<TAsset> {
    return TAnimatedTexture::Get(loadName, TString(), TString());
  };
  SetAssetLoader(TAssetKind::kAnimatedTexture, std::move(animated));

  TAssetLoader models;
  models.classId = &TModel::ClassId;
  models.load = [](const TString& loadName) -> std::shared_ptr<TAsset> { return TModel::Get(loadName); };
  SetAssetLoader(TAssetKind::kModel, std::move(models));
}
