// Shared between the parts of the string library: number conversions used by
// `format` and by `pack`, and the binary packing functions.
#pragma once

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "engine/lua/lua.h"

// Truncates toward zero to a signed 64-bit integer; values that do not fit
// (and NaN) give 0.
inline std::int64_t str_truncate64(lua_Number d) {
  if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0)) return 0;
  return static_cast<std::int64_t>(d);
}

inline std::uint32_t str_low32(lua_Number d) { return static_cast<std::uint32_t>(str_truncate64(d)); }

// Rounds a double to the nearest single, overflowing to infinity as the
// hardware conversion does.
inline float str_to_single(double d) {
  if (std::isnan(d) || std::isinf(d) || std::fabs(d) <= FLT_MAX) return static_cast<float>(d);
  const double overflow_edge = 340282356779733661637539395458142568448.0;  // 2^128 - 2^103
  float big = std::fabs(d) < overflow_edge ? FLT_MAX : INFINITY;
  return d < 0 ? -big : big;
}

// Largest fixed-size block `pack` pads to ("@N"); larger sizes are refused
// with an argument error rather than building a string of that size.
inline constexpr std::uint64_t kMaxPackBlock = 16u << 20;  // 16 MiB

// string.pack(format, ...) and string.unpack(data, format [, start]).
int str_pack(lua_State* L);
int str_unpack(lua_State* L);
