// Text <-> number conversions of the script runtime. None of them consults
// the C locale.
#pragma once

#include <cstddef>

#include "engine/lua/value.h"

// Narrow text to number: optional leading white space, optional sign, a
// decimal mantissa (at least one digit, optional point), optional decimal
// exponent, optional trailing white space, nothing else. Hexadecimal text,
// "inf", "nan" and comma separators are not numbers. Overflow gives +-inf.
// `len` is the byte length (embedded zero bytes make the text not a number).
bool luaO_str2d(const char* s, std::size_t len, lua_Number* result);
bool luaO_str2d(const char* s, lua_Number* result);  // zero-terminated

// The wide number reader over 16-bit units: decimal with optional sign,
// fraction and exponent, or "0x" hexadecimal with an optional fraction and,
// only after a fraction point, a binary "p" exponent. Reads at most `len`
// units; *consumed receives how many it used (0: none).
lua_Number lua_wstr2number(const char16_t* s, std::size_t len, std::size_t* consumed);
// Wide text to number: the reader above, then trailing white-space units
// below 256; anything else left means not a number. No leading white space.
bool luaO_wstr2d(const char16_t* s, std::size_t len, lua_Number* result);

// "%.14g" of a number without the locale (the decimal point is always '.').
// `out` needs LUAI_MAXNUMBER2STR bytes; returns the text length.
inline constexpr int LUAI_MAXNUMBER2STR = 32;
int luaO_num2str(lua_Number n, char* out);
// The same text widened to 16-bit units, one per byte.
int luaO_num2wstr(lua_Number n, char16_t* out);

// Number conversions used everywhere a double becomes an integer:
// truncation toward zero, saturating at the int range (NaN gives 0).
int luaO_num2int(lua_Number n);

// Value conversions of the virtual machine. A number converts to itself; a
// string or wide string that reads as a number converts into *n.
bool luaO_tonumber(const TObject* o, lua_Number* n);
