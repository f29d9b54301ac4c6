// Texture surfaces: the picture of one texture on the display device. The
// surface is made in a format the device accepts, filled with 32-bit pixels,
// locked as 32-bit pixels, copied to the screen or into another texture,
// cleared, released when the display changes and restored afterwards.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/sys/gl/gfx_device.h"

class TTexture;

class TTextureData {
 public:
  // Flag bits.
  static constexpr uint8_t kAlpha = 0x02;
  static constexpr uint8_t kAlphaFromImage = 0x04;
  static constexpr uint8_t kMipmaps = 0x08;
  static constexpr uint8_t kPlainSurface = 0x10;
  static constexpr uint8_t kNoSizeLimit = 0x20;
  static constexpr uint8_t kEmptyTexture = 0x80;

  virtual ~TTextureData();
  virtual void Release() = 0;
  virtual bool Restore() = 0;
  // Pixels are bytes B, G, R, A; rows sourcePitch pixels apart.
  virtual bool UploadPixels(int sourcePitch, int height, const uint8_t* pixels) = 0;
  virtual bool CreateSurface(uint32_t width, uint32_t height, bool clear) = 0;
  virtual void Copy(int x, int y, const TRect* source, const std::shared_ptr<TTexture>& target) = 0;
  virtual void Clear() = 0;
  // 32-bit pixels (B, G, R, A bytes), pitch in pixels.
  virtual bool Lock(uint32_t** pixels, int* pitch) = 0;
  virtual void Unlock() = 0;

  // Loads the image files into the surface (the texture loader fills this in;
  // without one nothing loads).
  bool Load(const TString& name, const TString& mask);
  using TLoader = std::function<bool(TTextureData& data, const TString& name, const TString& mask)>;
  static void SetLoader(TLoader loader);

  // Set by a texture around its own load (never on a restore): the loader
  // shows it the decoded picture, mask merged, before it goes to the
  // surface: B, G, R, A bytes, rows `pitch` pixels apart, width x height.
  // What the texture keeps on the CPU side (an animation's alpha masks)
  // is read from it there; the picture itself is not kept.
  using TPictureReader = std::function<void(const uint8_t* pixels, int pitch, int width, int height)>;
  TPictureReader readPicture;

  // (image size + twice the border), each rounded up to an even number.
  TPoint GetSurfaceSize() const;

  TString firstName;
  TString secondName;
  uint32_t imageWidth = 0, imageHeight = 0;
  uint32_t surfaceWidth = 0, surfaceHeight = 0;
  int32_t borderX = 0, borderY = 0;
  uint8_t flags = 0;
};

class TDxTextureData : public TTextureData {
 public:
  TDxTextureData();
  ~TDxTextureData() override;

  void Release() override;
  bool Restore() override;
  bool UploadPixels(int sourcePitch, int height, const uint8_t* pixels) override;
  bool CreateSurface(uint32_t width, uint32_t height, bool clear) override;
  void Copy(int x, int y, const TRect* source, const std::shared_ptr<TTexture>& target) override;
  void Clear() override;
  bool Lock(uint32_t** pixels, int* pitch) override;
  void Unlock() override;

  // Writes every pixel as B, G, R, A bytes (rows destinationPitch pixels apart).
  bool CopyToBuffer(int destinationPitch, uint8_t* bytes);

  TGfxSurfaceId GetSurface() const { return surface_; }
  bool IsDirect3DTexture() const { return direct3DTexture_; }
  // The display set-up forgets the chosen alpha format: the device changed.
  static void ForgetCachedFormats();

 private:
  TGfxDevice* Device() const;
  bool ChooseAlphaFormat(int bitCount);
  bool UploadConverted(int sourcePitch, int height, const uint8_t* pixels);
  void CopySlow(TGfxSurfaceId dst, int x, int y, const TRect& r);

  TGfxSurfaceId surface_ = kGfxNoSurface;
  uint32_t mipLevels_ = 0;
  bool direct3DTexture_ = false;
  std::vector<uint32_t> lockCopy_;
  bool hasLockCopy_ = false;
};
