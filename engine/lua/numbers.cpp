// Text <-> number conversions, independent of the C locale.
#include "engine/lua/numbers.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>

namespace {

// White space as the "C" locale classifies bytes.
bool is_space(unsigned c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool num_is_digit(unsigned c) { return c >= '0' && c <= '9'; }
int num_hex_value(unsigned c) {
  if (c >= '0' && c <= '9') return static_cast<int>(c - '0');
  if (c >= 'a' && c <= 'f') return static_cast<int>(c - 'a' + 10);
  if (c >= 'A' && c <= 'F') return static_cast<int>(c - 'A' + 10);
  return -1;
}

// Scans a decimal floating numeral at s[i..len): sign, digits with an
// optional point (at least one digit), optional exponent (only taken when
// digits follow it). Returns the end of the numeral, or `i` when there is
// none. *e10 receives an estimate of the decimal exponent of the first
// significant digit (for results out of the double range) and *allzero
// whether every mantissa digit is zero.
std::size_t scan_decimal(const char* s, std::size_t i, std::size_t len, long* e10, bool* allzero) {
  std::size_t start = i;
  if (i < len && (s[i] == '+' || s[i] == '-')) i++;
  std::size_t ndigits = 0;
  long intdigits = 0;  // significant digits before the point
  long leadzeros = 0;  // zeros after the point before the first significant digit
  bool seen_nonzero = false;
  while (i < len && num_is_digit(static_cast<unsigned char>(s[i]))) {
    if (s[i] != '0') seen_nonzero = true;
    if (seen_nonzero && intdigits < LONG_MAX / 4) intdigits++;
    i++;
    ndigits++;
  }
  if (i < len && s[i] == '.') {
    i++;
    while (i < len && num_is_digit(static_cast<unsigned char>(s[i]))) {
      if (s[i] != '0') {
        seen_nonzero = true;
      } else if (!seen_nonzero && leadzeros < LONG_MAX / 4) {
        leadzeros++;
      }
      i++;
      ndigits++;
    }
  }
  if (ndigits == 0) return start;
  long exponent = 0;
  if (i < len && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    bool negative = false;
    if (j < len && (s[j] == '+' || s[j] == '-')) {
      negative = s[j] == '-';
      j++;
    }
    if (j < len && num_is_digit(static_cast<unsigned char>(s[j]))) {
      while (j < len && num_is_digit(static_cast<unsigned char>(s[j]))) {
        if (exponent < 1000000000L) exponent = exponent * 10 + (s[j] - '0');
        j++;
      }
      if (negative) exponent = -exponent;
      i = j;
    }
  }
  *allzero = !seen_nonzero;
  *e10 = (intdigits > 0 ? intdigits - 1 : -leadzeros - 1) + exponent;
  return i;
}

}  // namespace

bool luaO_str2d(const char* s, std::size_t len, lua_Number* result) {
  std::size_t i = 0;
  while (i < len && is_space(static_cast<unsigned char>(s[i]))) i++;
  {
    // Plain decimal integers of up to 15 digits (the common case) are exact
    // in a double: read them directly.
    std::size_t j = i;
    const bool minus = j < len && s[j] == '-';
    if (j < len && (s[j] == '-' || s[j] == '+')) j++;
    const std::size_t first = j;
    std::uint64_t v = 0;
    while (j < len && j - first < 16 && num_is_digit(static_cast<unsigned char>(s[j]))) {
      v = v * 10 + static_cast<unsigned>(s[j] - '0');
      j++;
    }
    const std::size_t digits = j - first;
    if (digits > 0 && digits <= 15 &&
        (j == len ||
         !(num_is_digit(static_cast<unsigned char>(s[j])) || s[j] == '.' || s[j] == 'e' || s[j] == 'E'))) {
      while (j < len && is_space(static_cast<unsigned char>(s[j]))) j++;
      if (j != len) return false;
      const lua_Number value = static_cast<lua_Number>(v);
      *result = minus ? -value : value;
      return true;
    }
  }
  long e10 = 0;
  bool allzero = true;
  std::size_t end = scan_decimal(s, i, len, &e10, &allzero);
  if (end == i) return false;
  bool negative = s[i] == '-';
  std::size_t from = (s[i] == '+' || s[i] == '-') ? i + 1 : i;
  double value = 0.0;
  auto [ptr, ec] = std::from_chars(s + from, s + end, value, std::chars_format::general);
  if (ptr != s + end) return false;
  if (ec == std::errc::result_out_of_range) {
    value = (!allzero && e10 > 0) ? HUGE_VAL : 0.0;
  } else if (ec != std::errc()) {
    return false;
  }
  if (negative) value = -value;
  while (end < len && is_space(static_cast<unsigned char>(s[end]))) end++;
  if (end != len) return false;
  *result = value;
  return true;
}

bool luaO_str2d(const char* s, lua_Number* result) { return luaO_str2d(s, std::strlen(s), result); }

lua_Number lua_wstr2number(const char16_t* s, std::size_t len, std::size_t* consumed) {
  std::size_t i = 0;
  double mantissa = 0.0;
  double base = 10.0;
  lu_int32 exponent = 0;
  bool negexp = false;
  bool negate = false;
  auto unit = [&](std::size_t k) -> unsigned { return k < len ? s[k] : 0u; };
  if (len >= 2 && s[0] == u'0' && (s[1] == u'x' || s[1] == u'X')) {
    i = 2;
    base = 2.0;
    int d;
    while (i < len && (d = num_hex_value(s[i])) >= 0) {
      mantissa = mantissa * 16.0 + d;
      i++;
    }
    if (unit(i) == '.') {
      i++;
      double weight = 1.0;
      while (i < len && (d = num_hex_value(s[i])) >= 0) {
        weight /= 16.0;
        mantissa += d * weight;
        i++;
      }
      if (unit(i) == 'p' || unit(i) == 'P') {
        i++;
        if (unit(i) == '+' || unit(i) == '-') negexp = unit(i++) == '-';
        while (i < len && num_is_digit(s[i])) exponent = exponent * 10u + (s[i++] - u'0');
      }
    }
  } else {
    if (unit(0) == '+' || unit(0) == '-') {
      negate = unit(0) == '-';
      i = 1;
    }
    while (i < len && num_is_digit(s[i])) mantissa = mantissa * 10.0 + (s[i++] - u'0');
    if (unit(i) == '.') {
      i++;
      double weight = 1.0;
      while (i < len && num_is_digit(s[i])) {
        weight /= 10.0;
        mantissa += (s[i++] - u'0') * weight;
      }
    }
    if (unit(i) == 'e' || unit(i) == 'E') {
      i++;
      if (unit(i) == '+' || unit(i) == '-') negexp = unit(i++) == '-';
      while (i < len && num_is_digit(s[i])) exponent = exponent * 10u + (s[i++] - u'0');
    }
  }
  double value = mantissa;
  if (exponent != 0) {
    double scale = std::pow(base, static_cast<double>(exponent));
    value = negexp ? mantissa / scale : mantissa * scale;
  }
  if (negate) value = -value;
  *consumed = i;
  return value;
}

bool luaO_wstr2d(const char16_t* s, std::size_t len, lua_Number* result) {
  std::size_t consumed = 0;
  double value = lua_wstr2number(s, len, &consumed);
  if (consumed == 0) return false;
  std::size_t i = consumed;
  while (i < len && s[i] < 256 && is_space(s[i])) i++;
  if (i != len) return false;
  *result = value;
  return true;
}

int luaO_num2str(lua_Number n, char* out) {
  // Integers below 10^14 in magnitude print as their plain digits under
  // "%.14g" (at most 14 significant digits, no exponent); they are by far
  // the most common numbers turned into text, so they skip the general
  // formatter. -0 keeps its sign through the general path.
  if (n > -1e14 && n < 1e14) {
    long long v = static_cast<long long>(n);
    if (static_cast<lua_Number>(v) == n && (v != 0 || !std::signbit(n))) {
      char digits[16];
      int count = 0;
      unsigned long long u =
          v < 0 ? 0ull - static_cast<unsigned long long>(v) : static_cast<unsigned long long>(v);
      do {
        digits[count++] = static_cast<char>('0' + u % 10);
        u /= 10;
      } while (u != 0);
      int len = 0;
      if (v < 0) out[len++] = '-';
      while (count > 0) out[len++] = digits[--count];
      out[len] = '\0';
      return len;
    }
  }
  auto [ptr, ec] = std::to_chars(out, out + LUAI_MAXNUMBER2STR - 1, n, std::chars_format::general, 14);
  if (ec != std::errc()) {  // cannot happen for 14 significant digits; stay safe
    std::memcpy(out, "nan", 4);
    return 3;
  }
  *ptr = '\0';
  return static_cast<int>(ptr - out);
}

int luaO_num2wstr(lua_Number n, char16_t* out) {
  char buf[LUAI_MAXNUMBER2STR];
  int len = luaO_num2str(n, buf);
  for (int i = 0; i <= len; i++) out[i] = static_cast<unsigned char>(buf[i]);
  return len;
}

int luaO_num2int(lua_Number n) {
  if (std::isnan(n)) return 0;
  if (n >= static_cast<lua_Number>(INT_MAX)) return INT_MAX;
  if (n <= static_cast<lua_Number>(INT_MIN)) return INT_MIN;
  return static_cast<int>(n);
}

bool luaO_tonumber(const TObject* o, lua_Number* n) {
  switch (o->tt) {
    case LUA_TNUMBER: *n = nvalue(o); return true;
    case LUA_TSTRING: return luaO_str2d(svalue(o), tsvalue(o)->len, n);
    case LUA_TWSTRING: return luaO_wstr2d(wsvalue(o), tsvalue(o)->len, n);
    default: return false;
  }
}
