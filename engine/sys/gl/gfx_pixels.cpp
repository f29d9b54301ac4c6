/*
 * Converts colours between A8R8G8B8 and packed formats described by channel masks, moves single
 * pixels to and from memory, and clips copy rectangles. The conversions take position and width of
 * a channel from its mask alone, so a new RGB layout needs no new code. Nothing is kept between
 * calls.
 */
#include "engine/sys/gl/gfx_pixels.h"

#include <algorithm>
#include <bit>

int GfxMaskShift(uint32_t mask) { return mask == 0 ? 0 : std::countr_zero(mask); }
int GfxMaskBits(uint32_t mask) { return std::popcount(mask); }
int GfxBytesPerPixel(const TGfxPixelFormat& f) { return (f.bitCount + 7) / 8; }

namespace {

// Packs the 8-bit channel value c into mask.
uint32_t PackChannel(uint32_t mask, uint32_t c) {
  if (mask == 0) return 0;
  int bits = GfxMaskBits(mask);
  // A 5-bit channel keeps the top 5 bits: 200 becomes 25, which mask 0x7C00 then places as 0x6400.
  uint32_t v = bits >= 8 ? (c << (bits - 8)) : (c >> (8 - bits));
  return (v << GfxMaskShift(mask)) & mask;
}

// Widens the channel in mask to 8 bits by bit repetition.
uint32_t UnpackChannel(uint32_t mask, uint32_t packed) {
  int bits = GfxMaskBits(mask);
  if (bits == 0) return 0;
  uint32_t v = (packed & mask) >> GfxMaskShift(mask);
  if (bits >= 8) return v >> (bits - 8);
  uint32_t out = 0;
  int filled = 0;
  // Each pass puts a copy of the value below the previous one until 8 bits are filled. For 5 bits,
  // 25 gives 200 first, then 25 >> 2 = 6 fills the low bits, making 206; full scale 31 reaches
  // 255.
  while (filled < 8) {
    int shift = 8 - filled - bits;
    out |= shift >= 0 ? (v << shift) : (v >> -shift);
    filled += bits;
  }
  return out & 0xFF;
}

}  // namespace

uint32_t GfxPackArgb(const TGfxPixelFormat& f, uint32_t argb) {
  uint32_t a = argb >> 24, r = (argb >> 16) & 0xFF, g = (argb >> 8) & 0xFF, b = argb & 0xFF;
  uint32_t v = PackChannel(f.rMask, r) | PackChannel(f.gMask, g) | PackChannel(f.bMask, b);
  if ((f.flags & kGfxPfAlphaPixels) && f.aMask) v |= PackChannel(f.aMask, a);
  return v;
}

uint32_t GfxUnpackToArgb(const TGfxPixelFormat& f, uint32_t packed) {
  uint32_t a = ((f.flags & kGfxPfAlphaPixels) && f.aMask) ? UnpackChannel(f.aMask, packed) : 0xFF;
  return (a << 24) | (UnpackChannel(f.rMask, packed) << 16) | (UnpackChannel(f.gMask, packed) << 8) |
         UnpackChannel(f.bMask, packed);
}

// Assembles the value low byte first, so neither the host's byte order nor the pointer's alignment
// matters. Sizes other than 1 to 3 read four bytes.
uint32_t GfxReadPixel(const uint8_t* p, int bpp) {
  switch (bpp) {
    case 1: return p[0];
    case 2: return uint32_t(p[0]) | uint32_t(p[1]) << 8;
    case 3: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16;
    default: return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
  }
}

void GfxWritePixel(uint8_t* p, int bpp, uint32_t v) {
  for (int i = 0; i < bpp && i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

bool GfxClipCopy(TGfxRect* s, int* x, int* y, int srcW, int srcH, int dstW, int dstH) {
  s->left = std::max(s->left, 0);
  s->top = std::max(s->top, 0);
  s->right = std::min(s->right, srcW);
  s->bottom = std::min(s->bottom, srcH);
  // A copy starting left of the destination loses those source columns: x = -10 moves left from 0
  // to 10 and x to 0.
  if (*x < 0) {
    s->left -= *x;
    *x = 0;
  }
  if (*y < 0) {
    s->top -= *y;
    *y = 0;
  }
  // Needs the final left and x. With left 0, x 80 and a destination 100 wide, right is at most 20;
  // an x past the edge leaves an empty rectangle and returns false, with the arguments already
  // changed.
  s->right = std::min(s->right, s->left + (dstW - *x));
  s->bottom = std::min(s->bottom, s->top + (dstH - *y));
  return !s->IsEmpty();
}
