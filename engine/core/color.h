// Colours: four floats (each nominally 0 to 1) and the packed 32-bit ARGB
// form the display uses.
#pragma once

#include <cstdint>

struct TColor {
  float r = 0.0f;
  float g = 0.0f;
  float b = 0.0f;
  float a = 0.0f;

  constexpr TColor() = default;
  constexpr TColor(float r_, float g_, float b_, float a_) : r(r_), g(g_), b(b_), a(a_) {}

  // Each byte-scale value divided by 255; nothing is clamped.
  void SetBytes(uint32_t red, uint32_t green, uint32_t blue, uint32_t alpha) {
    r = static_cast<float>(red) / 255.0f;
    g = static_cast<float>(green) / 255.0f;
    b = static_cast<float>(blue) / 255.0f;
    a = static_cast<float>(alpha) / 255.0f;
  }
};

constexpr bool operator==(const TColor& x, const TColor& y) {
  return x.r == y.r && x.g == y.g && x.b == y.b && x.a == y.a;
}

// Alpha in bits 24-31, red 16-23, green 8-15, blue 0-7.
struct TColor32 {
  uint32_t value = 0;

  constexpr TColor32() = default;
  constexpr explicit TColor32(uint32_t packed) : value(packed) {}
  constexpr TColor32(uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha)
      : value((uint32_t{alpha} << 24) + (uint32_t{red} << 16) + (uint32_t{green} << 8) + uint32_t{blue}) {}
  // Each channel times 255, truncated toward zero, and packed without
  // masking: a channel outside 0..1 spills into its neighbours' bits.
  explicit TColor32(const TColor& c);

  constexpr uint8_t GetAlpha() const { return static_cast<uint8_t>(value >> 24); }
  constexpr uint8_t GetRed() const { return static_cast<uint8_t>(value >> 16); }
  constexpr uint8_t GetGreen() const { return static_cast<uint8_t>(value >> 8); }
  constexpr uint8_t GetBlue() const { return static_cast<uint8_t>(value); }

  void SetAlpha(uint8_t v) { SetByte(24, v); }
  void SetRed(uint8_t v) { SetByte(16, v); }
  void SetGreen(uint8_t v) { SetByte(8, v); }
  void SetBlue(uint8_t v) { SetByte(0, v); }

 private:
  void SetByte(int shift, uint8_t v) { value = (value & ~(0xFFu << shift)) | (uint32_t{v} << shift); }
};

constexpr bool operator==(const TColor32& a, const TColor32& b) { return a.value == b.value; }
