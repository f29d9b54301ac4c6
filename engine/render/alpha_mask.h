// TAlphaMask: which pixels of part of a decoded picture are opaque, one bit
// a pixel, kept on the CPU side so that a press can be tested against what
// a texture draws without reading anything back from the display device.
// A pixel is opaque where its alpha is at least kOpaque (half of 255). The
// bits cover only the smallest rectangle that holds the opaque pixels of
// the part, so a frame with a wide clear margin costs little.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/core/rect.h"

class TAlphaMask {
 public:
  static constexpr uint8_t kOpaque = 128;

  // A mask that holds no opaque pixel.
  TAlphaMask() = default;
  // The opaque pixels of `part` (in the picture's coordinates, clipped to
  // the picture) of a picture of width x height pixels given as B, G, R, A
  // bytes whose rows lie `pitch` pixels apart.
  TAlphaMask(const uint8_t* pixels, int pitch, int width, int height, const TRect& part);

  // Whether the picture's pixel (x, y) is opaque; false outside the part.
  bool At(int32_t x, int32_t y) const {
    if (x < box_.left || y < box_.top || x >= box_.right || y >= box_.bottom) return false;
    const std::size_t i =
        static_cast<std::size_t>(y - box_.top) * stride_ + static_cast<std::size_t>(x - box_.left);
    return (bits_[i >> 3] >> (i & 7)) & 1u;
  }
  // The smallest rectangle holding every opaque pixel (empty when none).
  const TRect& Bounds() const { return box_; }
  // The bytes the bits take.
  std::size_t Bytes() const { return bits_.size(); }

 private:
  TRect box_;
  std::size_t stride_ = 0;  // pixels a row of bits
  std::vector<uint8_t> bits_;
};
