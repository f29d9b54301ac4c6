/*
 * Packs the opacity of a decoded picture into bits in two passes: the first finds the box around
 * the opaque pixels, the second sets a bit for each opaque pixel inside that box.
 */
#include "engine/render/alpha_mask.h"

#include <algorithm>

TAlphaMask::TAlphaMask(const uint8_t* pixels, int pitch, int width, int height, const TRect& part) {
  if (!pixels || pitch < width) return;
  const int32_t left = std::max<int32_t>(part.left, 0), top = std::max<int32_t>(part.top, 0);
  const int32_t right = std::min<int32_t>(part.right, width), bottom = std::min<int32_t>(part.bottom, height);
  auto alpha = [pixels, pitch](int32_t x, int32_t y) {
    return pixels[(static_cast<std::size_t>(y) * static_cast<std::size_t>(pitch) +
                   static_cast<std::size_t>(x)) *
                      4 +
                  3];
  };
  // First the box of the opaque pixels, then their bits over it.
  TRect box(right, bottom, left, top);
  // The box starts inside out, so the first opaque pixel sets all four edges: one at (5, 7) gives
  // left 5, top 7, right 6, bottom 8.
  bool any = false;
  for (int32_t y = top; y < bottom; ++y)
    for (int32_t x = left; x < right; ++x)
      if (alpha(x, y) >= kOpaque) {
        any = true;
        box.left = std::min(box.left, x);
        box.right = std::max(box.right, x + 1);
        box.top = std::min(box.top, y);
        box.bottom = std::max(box.bottom, y + 1);
      }
  if (!any) return;
  box_ = box;
  stride_ = static_cast<std::size_t>(box.Width());
  // Rows follow one another without padding, which is how At() counts; 10 x 3 pixels need 30 bits,
  // rounded up to 4 bytes.
  bits_.assign((stride_ * static_cast<std::size_t>(box.Height()) + 7) / 8, 0);
  for (int32_t y = box.top; y < box.bottom; ++y)
    for (int32_t x = box.left; x < box.right; ++x)
      if (alpha(x, y) >= kOpaque) {
        const std::size_t i =
            static_cast<std::size_t>(y - box.top) * stride_ + static_cast<std::size_t>(x - box.left);
        bits_[i >> 3] = static_cast<uint8_t>(bits_[i >> 3] | (1u << (i & 7)));
      }
}
