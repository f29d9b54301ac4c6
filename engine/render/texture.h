// TTexture: the engine's image asset, an image on the display device shared by
// handle. Textures are loaded from PNG, JPEG or JPEG-2000 files (with "?" flag
// words and optional masks, see texture_load.h) and cached in the asset
// manager under names made from the file name and the load choices; unnamed
// ones are drawing targets. A texture draws as one quad, copies, locks,
// saves to PNG or JPEG, and is released and restored with the display.
#pragma once

#include <memory>

#include "engine/files/asset.h"

#include "engine/core/drawspec.h"
#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/render/texture_data.h"

class TTexture : public TAsset {
 public:
  static const char* ClassId();
  ~TTexture() override;

  // Getter flags: 1 mipmaps, 2 alpha channel, 4 no alpha channel (only
  // without 2; without either the image decides). Cached as
  // MakeAssetName(name, flags & 2, flags & 1, false); null when the load fails.
  static std::shared_ptr<TTexture> Get(const TString& name, int flags);
  // With a mask whose red channel becomes the alpha; cached as
  // MakeMaskedAssetName(name, mask, flags & 1, false).
  static std::shared_ptr<TTexture> GetWithMask(const TString& name, const TString& mask, int flags);
  // A plain offscreen image (never drawn as a texture), cached as
  // MakeAssetName(name, false, false, true).
  static std::shared_ptr<TTexture> GetOffscreenImage(const TString& name);
  // The live texture cached under an asset name, or null.
  static std::shared_ptr<TTexture> FindCached(const TString& assetName);
  // "name" with "\" as "/", then ":a", ":m", ":s" as chosen, then ":tex".
  static TString MakeAssetName(const TString& name, bool alpha, bool mipmap, bool plain);
  // "name:mask", then ":m", ":s" as chosen, then ":tex".
  static TString MakeMaskedAssetName(const TString& name, const TString& mask, bool mipmap, bool plain);

  // A new texture with fresh surface data under the name (an empty name
  // becomes the anonymous name), known to the live-texture list.
  static std::shared_ptr<TTexture> CreateRegistered(const TString& name);
  // An unnamed drawing target; null when its surface cannot be made.
  static std::shared_ptr<TTexture> CreateEmpty(int width, int height, bool alpha);
  static TString MakeAnonymousName(const TTexture* texture);

  const char* GetClassName() const override { return "TTexture"; }
  bool IsKindOf(TClassId id) const override { return id == &TTexture::ClassId || TAsset::IsKindOf(id); }
  void Release() override;
  void Restore() override;
  // Restore with its result: reloaded from the files, or an empty surface
  // made again; false without surface data.
  bool RestoreSurface();
  virtual void Draw(const TDrawSpec& spec);
  virtual void DrawAt(float x, float y, float alpha, float scale, float angle, int flags);
  // Copies (part of) the image to (x, y) of the target, or of the back buffer.
  virtual void Blit(int x, int y, const TRect* rect, const std::shared_ptr<TTexture>& target);
  virtual int GetWidth() const;
  virtual int GetHeight() const;
  // Whether the texture, drawn with the spec as Draw draws it, puts an
  // opaque pixel at the screen point: the point's middle falls inside the
  // drawn quad on a texel whose alpha is at least TAlphaMask::kOpaque, and
  // the spec's alpha, in 255ths as the device takes it, is not 0 (a picture
  // fading in shows where it is). Read on the CPU side, with no device. A plain texture keeps no
  // alpha mask: every texel of its quad counts (an animation's frames keep
  // one each, see TAnimatedTexture).
  virtual bool OpaqueAt(const TDrawSpec& spec, const TPoint& point) const;

  // Writes the image to a ".png" or ".jpg" file (quality 0 to 1 for JPEG);
  // any other name logs a line and fails.
  bool Save(const TString& name, float quality);

  bool Lock(uint32_t** pixels, int* pitch);
  void Unlock();
  TPoint GetSurfaceSize() const;
  bool IsOffscreenImage() const;
  bool HasAlpha() const;
  TTextureData* GetTextureData() const { return data_.get(); }
  const TString& GetName() const { return name_; }
  TString GetFileName() const;
  // A shared handle to this texture (empty when no handle owns it).
  std::shared_ptr<TTexture> SharedTexture() { return AssetCast<TTexture>(this); }

  // Every live texture released or restored (the display code's stand-in for
  // the asset manager until one takes the textures over).
  static void ReleaseAllLive();
  static void RestoreAllLive();
  static int LiveCount();

 protected:
  TTexture();
  // The texel (in the image's coordinates) that the spec draws at the
  // middle of the screen point, as Draw places the source rectangle;
  // false when the point lies outside the drawn quad or the spec draws
  // nothing (alpha 0).
  bool DrawnTexelAt(const TDrawSpec& spec, const TPoint& point, TPoint* texel) const;
  // Gives a new texture of a subclass its name (an empty name becomes the
  // anonymous name), registers it with the asset manager under that name
  // and adds it to the live-texture list, as CreateRegistered does.
  static void Register(const std::shared_ptr<TTexture>& texture, const TString& name);

 private:
  std::unique_ptr<TTextureData> data_;
  TString name_;
};
