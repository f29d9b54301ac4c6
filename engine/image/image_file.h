// Image files by name: which decoder a name stands for, the mask merged into
// a JPEG beside it, and a decoded picture that frees itself, with the two
// steps that shape it for a texture surface (mask merge, row compaction).
//
// All tests on names are plain, case-sensitive substring tests: "bg.jpg?slow"
// is a JPEG.
#pragma once

#include <cstdint>

#include "engine/core/tstring.h"

enum class TImageKind { kNone, kPng, kJpeg, kJpeg2000 };

// The decoder for a file name: ".png" anywhere in it wins over ".jpg", which
// wins over ".jp2"; none of them gives kNone.
TImageKind ImageKindOfName(const TString& name);

// True when the name holds ".png", ".jpg" or ".jp2" (an image name is then
// never completed with another extension).
bool HasImageExtension(const TString& name);
// True when a mask name holds ".png" or ".jpg".
bool HasMaskExtension(const TString& name);

// The mask that is merged into a JPEG automatically: the name up to its last
// ".jpg" followed by ".mask.png"; empty when the name holds no ".jpg".
TString AutoMaskName(const TString& name);

// A decoded S x S picture (see image_codec.h), released by the decoder that
// made it.
class TDecodedImage {
 public:
  TDecodedImage() = default;
  TDecodedImage(const TDecodedImage&) = delete;
  TDecodedImage& operator=(const TDecodedImage&) = delete;
  ~TDecodedImage() { Free(); }

  // Decodes the logical file; hasAlpha is filled only when wantAlpha (a JPEG
  // never has one). False, with pixels null, when the decoder fails.
  bool Decode(TImageKind kind, const TString& name, bool wantAlpha);
  void Free();

  std::uint8_t* pixels = nullptr;
  int width = 0, height = 0, side = 0, hasAlpha = 0;

 private:
  TImageKind kind_ = TImageKind::kNone;
};

// Every pixel of the picture's side x side buffer takes the red byte of the
// mask pixel at the same place as its alpha.
void MergeMaskRed(std::uint8_t* pixels, const std::uint8_t* mask, int side);

// Moves the rows of a side x side buffer up in place so that they lie
// surfaceWidth pixels apart, for the first surfaceHeight rows (nothing when
// the surface is not narrower than the buffer).
void CompactImageRows(std::uint8_t* pixels, int side, std::uint32_t surfaceWidth,
                      std::uint32_t surfaceHeight);
