// Saturating float-to-integer conversion.
//
// Every conversion of a float or double that may lie outside the target
// integer's range (colours built from NaN or huge values, screen positions,
// script numbers) goes through SaturateCast: NaN becomes 0, values beyond the
// range clamp to its ends, everything else truncates toward zero exactly as a
// plain cast does for in-range values.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

template <typename Int>
inline Int SaturateCast(double v) noexcept {
  static_assert(std::is_integral_v<Int> && !std::is_same_v<Int, bool>,
                "SaturateCast converts to integer types");
  using Limits = std::numeric_limits<Int>;
  if (std::isnan(v)) return 0;
  // The lowest value of every integer type is 0 or a power of two, so its
  // double is exact. The highest value may round up to the next power of
  // two (64-bit types); ">=" keeps such a value out of the plain cast.
  if (v <= static_cast<double>(Limits::lowest())) return Limits::lowest();
  if (v >= static_cast<double>(Limits::max())) return Limits::max();
  return static_cast<Int>(v);
}

// The common case: a 32-bit signed int.
inline int32_t SaturateToInt(double v) noexcept { return SaturateCast<int32_t>(v); }

// a + b held to the 32-bit range (coordinates read from files).
inline int32_t SaturatedSum(int32_t a, int32_t b) noexcept {
  const int64_t sum = int64_t{a} + int64_t{b};
  if (sum > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (sum < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(sum);
}
