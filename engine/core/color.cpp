#include "engine/core/color.h"

#include "engine/core/saturate.h"

namespace {

// The channel as the signed int the packing works on, reinterpreted as 32
// bits so that the shifts below wrap instead of overflowing.
uint32_t Channel(float v) { return static_cast<uint32_t>(SaturateToInt(v * 255.0f)); }

}  // namespace

TColor32::TColor32(const TColor& c) {
  uint32_t packed = Channel(c.a);
  packed = (packed << 8) | Channel(c.r);
  packed = (packed << 8) | Channel(c.g);
  packed = (packed << 8) | Channel(c.b);
  value = packed;
}
