// Image codecs: PNG, JPEG and JPEG-2000 read from and written to logical files.
//
// Every decoder delivers the same layout: a square buffer of S x S pixels, S the
// smallest power of two not below the image's larger side, 4 bytes per pixel in the
// order blue, green, red, alpha, with the image in the top-left width x height
// pixels. Outside the image a PNG buffer is transparent black, a JPEG-2000 buffer
// repeats the last column and row, and a JPEG buffer is left as allocated (zero).
// Buffers are released with the Free function of the decoder that made them.
//
// Sizes are checked from the header before any pixel buffer is allocated: an
// image whose larger side exceeds kMaxImageSide is refused. Every library error
// (damaged file, short read, failed write) returns false with a log line.
#pragma once

#include <cstdint>

#include "engine/core/tstring.h"

constexpr int kMaxImageSide = 4096;

// The square side for an image: the smallest power of two >= max(w, h), at least 1.
int ImageSquareSide(int width, int height);

// colorKey is always 0 (kept for callers that pass a colour-key slot).
bool LoadPngImage(const TString& name, std::uint8_t** pixels, int* width, int* height, int* side,
                  std::uint32_t* colorKey, int* hasAlpha);
bool LoadJpegImage(const TString& name, std::uint8_t** pixels, int* width, int* height, int* side);
bool LoadJpeg2000Image(const TString& name, std::uint8_t** pixels, int* width, int* height, int* side,
                       int* hasAlpha);

void FreePngImage(std::uint8_t* pixels);
void FreeJpegImage(std::uint8_t* pixels);
void FreeJpeg2000Image(std::uint8_t* pixels);

// Pixels are rows of blue, green, red, alpha bytes, stride bytes apart.
// The PNG quality is ignored; the JPEG quality runs from 0 to 1 and becomes the
// library quality trunc(quality * 100) with a baseline file.
bool SavePngImage(const TString& name, float quality, int width, int height, int stride,
                  const std::uint8_t* pixels);
bool SaveJpegImage(const TString& name, float quality, int width, int height, int stride,
                   const std::uint8_t* pixels);

// Decoding from memory, for the fuzz targets and tests: the same code paths
// over a registered memory block.
bool DecodeImageFromMemory(const std::uint8_t* data, std::size_t size, int kind /*0 png, 1 jpeg, 2 jp2*/);
