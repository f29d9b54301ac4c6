// Pixel-format arithmetic shared by the device backends: converting between
// 32-bit A8R8G8B8 and a surface's packed format, and plain memory fills and copies.
#pragma once

#include <cstdint>

#include "engine/sys/gl/gfx_device.h"

// Index of the lowest set bit (0 for an empty mask).
int GfxMaskShift(uint32_t mask);
// Number of set bits.
int GfxMaskBits(uint32_t mask);
// Bytes per pixel of a format (bitCount rounded up to whole bytes).
int GfxBytesPerPixel(const TGfxPixelFormat& f);

// A8R8G8B8 -> the format: each channel keeps its top bits. Formats without an alpha
// mask drop alpha.
uint32_t GfxPackArgb(const TGfxPixelFormat& f, uint32_t argb);
// The format -> A8R8G8B8: each channel widened to 8 bits by repeating its bits, so
// that packing the result again gives the same value. No alpha mask gives 255.
uint32_t GfxUnpackToArgb(const TGfxPixelFormat& f, uint32_t packed);
// The same value after a round trip through the format.
inline uint32_t GfxQuantizeArgb(const TGfxPixelFormat& f, uint32_t argb) {
  return GfxUnpackToArgb(f, GfxPackArgb(f, argb));
}

uint32_t GfxReadPixel(const uint8_t* p, int bytesPerPixel);
void GfxWritePixel(uint8_t* p, int bytesPerPixel, uint32_t value);

// Clips a copy of srcRect (in a src surface of srcW x srcH) to position (x, y) of a
// destination dstW x dstH. False when nothing remains.
bool GfxClipCopy(TGfxRect* srcRect, int* x, int* y, int srcW, int srcH, int dstW, int dstH);
