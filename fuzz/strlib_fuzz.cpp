// Fuzzes the string library's readers of untrusted text: pack and unpack formats,
// unpack data, patterns (find/gsub/gfind), format directives and lualex.
//
// Input layout: byte 0 picks the operation, byte 1 is the length of the
// first text (format or pattern), the rest after it is the second text.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lib_string.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"

namespace {

int open_string(lua_State* L) {
  luaopen_base(L);
  luaopen_string(L);
  return 0;
}

lua_State* state() {
  static lua_State* L = [] {
    lua_State* s = lua_open();
    lua_pushcfunction(s, open_string);
    lua_pcall(s, 0, 0, 0);
    lua_settop(s, 0);
    return s;
  }();
  return L;
}

// Patterns with many quantifiers backtrack for a very long time on long
// subjects; that is expected and not what this target looks for.
bool too_slow(const char* p, size_t n) {
  int quantifiers = 0;
  for (size_t i = 0; i < n; i++)
    if (p[i] == '*' || p[i] == '-' || p[i] == '+' || p[i] == '?') quantifiers++;
  return quantifiers > 4;
}

// Padded pack blocks ("@N") up to the library's cap are legitimate but cost
// their size in time and memory; formats whose blocks add up to more than
// 1 MiB are skipped. Sizes above the cap are kept: they must fail at once.
bool pack_too_big(const char* f, size_t n) {
  std::uint64_t total = 0;
  for (size_t i = 0; i < n; i++) {
    if (f[i] != '@') continue;
    std::uint64_t size = 0;
    while (i + 1 < n && f[i + 1] >= '0' && f[i + 1] <= '9') {
      if (size < (1ull << 40)) size = size * 10 + static_cast<unsigned>(f[i + 1] - '0');
      i++;
    }
    if (size <= kMaxPackBlock) total += size;
  }
  return total > (1u << 20);
}

void call(lua_State* L, const char* field, const char* a, size_t na, const char* b, size_t nb, int extra) {
  lua_settop(L, 0);
  lua_pushliteral(L, "string");
  lua_gettable(L, LUA_GLOBALSINDEX);
  lua_pushstring(L, field);
  lua_gettable(L, -2);
  lua_pushlstring(L, a, na);
  int nargs = 1;
  if (b) {
    lua_pushlstring(L, b, nb);
    nargs++;
  }
  for (int i = 0; i < extra; i++) {
    if (i % 3 == 0)
      lua_pushnumber(L, 65 + i);
    else if (i % 3 == 1)
      lua_pushliteral(L, "text");
    else
      lua_pushboolean(L, 1);
    nargs++;
  }
  lua_pcall(L, nargs, LUA_MULTRET, 0);
  lua_settop(L, 0);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  lua_State* L = state();
  int op = data[0] % 6;
  size_t first = data[1];
  const char* rest = reinterpret_cast<const char*>(data + 2);
  size_t rest_len = size - 2;
  if (first > rest_len) first = rest_len;
  const char* a = rest;
  const char* b = rest + first;
  size_t nb = rest_len - first;
  switch (op) {
    case 0:  // unpack(data, format)
      call(L, "unpack", b, nb, a, first, 0);
      break;
    case 1:  // pack(format, values...)
      if (pack_too_big(a, first)) return 0;
      call(L, "pack", a, first, nullptr, 0, 6);
      break;
    case 2:  // find(subject, pattern)
      if (nb > 64 || too_slow(a, first)) return 0;
      call(L, "find", b, nb, a, first, 0);
      break;
    case 3:  // gsub(subject, pattern, replacement)
      if (nb > 64 || too_slow(a, first)) return 0;
      lua_settop(L, 0);
      lua_pushliteral(L, "string");
      lua_gettable(L, LUA_GLOBALSINDEX);
      lua_pushliteral(L, "gsub");
      lua_gettable(L, -2);
      lua_pushlstring(L, b, nb);
      lua_pushlstring(L, a, first);
      lua_pushliteral(L, "<%1>");
      lua_pcall(L, 3, LUA_MULTRET, 0);
      lua_settop(L, 0);
      break;
    case 4:  // format(format, values...)
      call(L, "format", a, first, nullptr, 0, 6);
      break;
    default:  // lualex(text, wide)
      lua_settop(L, 0);
      call(L, "lualex", b, nb, nullptr, 0, 0);
      break;
  }
  return 0;
}
