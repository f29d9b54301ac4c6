// Base library: the global functions every script state has, `newproxy`
// and the coroutine table.
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "engine/lua/calls.h"
#include "engine/lua/gc.h"
#include "engine/lua/lauxlib.h"
#include "engine/lua/lualib.h"
#include "engine/lua/numbers.h"
#include "engine/lua/state.h"
#include "engine/lua/table.h"

namespace {

// Leaves the value on top, one slot higher than before. It uses lua_gettable rather than a raw
// read, so metamethods of the globals table take part.
void get_global(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_gettable(L, LUA_GLOBALSINDEX);
}

// Takes the value from the top of the stack. The name is slid beneath it because lua_settable
// wants the key below the value and pops both.
void set_global(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_insert(L, -2);
  lua_settable(L, LUA_GLOBALSINDEX);
}

// ---- text helpers ---------------------------------------------------------------------

// Appends the UTF-8 form of UTF-16 units; an unpaired surrogate becomes
// U+FFFD.
void append_utf8(std::string& out, const lua_WChar* w, size_t n) {
  for (size_t i = 0; i < n; i++) {
    unsigned long c = w[i];
    // The `i + 1 < n` test keeps the look-ahead inside the buffer, so a high surrogate in the last
    // unit takes the U+FFFD branch. For the pair D83D DE00 the sum is 0x10000 + 0xF400 + 0x200 =
    // 0x1F600, and the extra `i++` steps over the second unit.
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && w[i + 1] >= 0xDC00 && w[i + 1] <= 0xDFFF) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<unsigned long>(w[i + 1]) - 0xDC00);
      i++;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      c = 0xFFFD;
    }
    // The code point's size picks one to four bytes: 0xE9 becomes C3 A9, and 0x1F600 becomes F0 9F
    // 98 80.
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
}

// "name: address" for objects without a text of their own.
void push_object_text(lua_State* L, const char* tname, const void* p) {
  char buf[96];
  // The type name is cut at 40 bytes so that the address still has room in the buffer.
  std::snprintf(buf, sizeof buf, "%.40s: %p", tname, p);
  lua_pushstring(L, buf);
}

// Reads an unsigned number in `base` the way the C library's strtoul does
// on a 32-bit machine: leading blanks, an optional sign (a minus negates
// modulo 2^32), "0x" for base 16, saturation at 2^32 - 1. Returns the
// position after the digits, or `s` when there were none.
const char* read_unsigned32(const char* s, int base, unsigned long* out) {
  const char* p = s;
  while (std::isspace(static_cast<unsigned char>(*p))) p++;
  bool negative = false;
  if (*p == '+' || *p == '-') {
    negative = *p == '-';
    p++;
  }
  // The prefix is skipped only when a hex digit follows. For "0xg" the scan therefore reads the
  // single digit 0 and stops at the 'x', as strtoul does.
  if (base == 16 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X') &&
      std::isxdigit(static_cast<unsigned char>(p[2])))
    p += 2;
  unsigned long long value = 0;
  bool overflow = false;
  const char* digits = p;
  for (;; p++) {
    int c = static_cast<unsigned char>(*p);
    int d;
    if (c >= '0' && c <= '9')
      d = c - '0';
    else if (c >= 'a' && c <= 'z')
      d = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
      d = c - 'A' + 10;
    else
      break;
    if (d >= base) break;
    // At most 0xFFFFFFFF * 36 + 35, which fits 64 bits, because the value is clamped after each
    // step. The loop goes on after an overflow so that the returned position lies past all the
    // digits.
    value = value * static_cast<unsigned>(base) + static_cast<unsigned>(d);
    if (value > 0xFFFFFFFFull) {
      overflow = true;
      value = 0xFFFFFFFFull;
    }
  }
  // Returning the original `s`, not the position after blanks and sign, lets the caller detect
  // failure by comparing pointers.
  if (p == digits) {
    *out = 0;
    return s;
  }
  // Overflow is tested before the sign, so a saturated value is never negated. Without overflow
  // "-1" gives 0x100000000 - 1 = 4294967295, and the mask turns "-0" back into 0.
  if (overflow)
    *out = 0xFFFFFFFFul;
  else
    *out = negative ? static_cast<unsigned long>((0x100000000ull - value) & 0xFFFFFFFFull)
                    : static_cast<unsigned long>(value);
  return p;
}

// ---- base functions ---------------------------------------------------------------------

int base_error(lua_State* L) {
  // The level is read before lua_settop drops it. Level 1, the default, blames the function that
  // called error; level 0 or less leaves the message as it is.
  int level = luaL_optint(L, 2, 1);
  lua_settop(L, 1);
  // Only strings and numbers get a position prefix. Other error values, such as tables, reach the
  // handler unchanged.
  if (lua_isstring(L, 1) && level > 0) {
    luaL_where(L, level);
    lua_pushvalue(L, 1);
    lua_concat(L, 2);
  }
  lua_error(L);
}

int base_getmetatable(lua_State* L) {
  luaL_checkany(L, 1);
  if (!lua_getmetatable(L, 1)) {
    lua_pushnil(L);
    return 1;
  }
  // Pushes only when the field exists, so the top of the stack is either the field's value or the
  // metatable itself, and one return serves both cases.
  luaL_getmetafield(L, 1, "__metatable");  // when present it hides the metatable
  return 1;
}

int base_setmetatable(lua_State* L) {
  // The common case read on the stack: a table whose metatable is not
  // protected gets a table or nil; the table is the result.
  const StkId arg = L->base;
  // The stack size is tested first so that a missing second argument is not read from a stale
  // slot. Whatever fails these tests goes to the checked path below, which raises the fitting
  // error message.
  if (L->top - arg >= 2 && ttistable(arg) && (ttistable(arg + 1) || ttisnil(arg + 1))) {
    Table* h = hvalue(arg);
    if (ttisnil(luaH_getstr(h->metatable, G(L)->protectkey))) {
      // The barrier comes before the metatable pointer is changed, and is needed here because this
      // path writes the field directly instead of going through lua_setmetatable.
      luaC_barriert(L, h);
      // Nil stores the state's default metatable rather than a null pointer; the lookup above
      // reads h->metatable without a null test and relies on this.
      h->metatable = ttisnil(arg + 1) ? hvalue(defaultmeta(L)) : hvalue(arg + 1);
      // Cuts the stack down to the table, which is then the one result.
      L->top = arg + 1;
      return 1;
    }
  }
  int t = lua_type(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_argcheck(L, t == LUA_TNIL || t == LUA_TTABLE, 2, "nil or table expected");
  if (luaL_getmetafield(L, 1, "__metatable")) luaL_error(L, "cannot change a protected metatable");
  // Drops extra arguments so that the new metatable is on top, where lua_setmetatable takes it,
  // leaving the table as the result.
  lua_settop(L, 2);
  lua_setmetatable(L, 1);
  return 1;
}

// Pushes the function whose environment getfenv/setfenv address: the
// argument itself or the function running at the given level.
void push_fenv_subject(lua_State* L) {
  if (lua_isfunction(L, 1)) {
    lua_pushvalue(L, 1);
    return;
  }
  // Without an argument the level is 1, the function that called getfenv or setfenv; level 0 is
  // that library function itself.
  int level = luaL_optint(L, 1, 1);
  luaL_argcheck(L, level >= 0, 1, "level must be non-negative");
  lua_Debug ar;
  if (lua_getstack(L, level, &ar) == 0) luaL_argerror(L, 1, "invalid level");
  lua_getinfo(L, "f", &ar);
  // A level lost to a tail call still counts as a valid level but has no function, so lua_getinfo
  // pushes nil for it.
  if (lua_isnil(L, -1)) luaL_error(L, "no function environment for tail call at level %d", level);
}

// Pushes the environment of the function on top and its "__fenv" field;
// returns whether that field is set.
bool push_env_and_guard(lua_State* L) {
  // Adds two values above the function, the environment and then the guard, and callers must pop
  // to match. The raw read keeps a metatable of the environment from supplying or hiding the
  // guard.
  lua_getfenv(L, -1);
  lua_pushliteral(L, "__fenv");
  lua_rawget(L, -2);
  return !lua_isnil(L, -1);
}

int base_getfenv(lua_State* L) {
  push_fenv_subject(L);
  // When the guard is set it stays on top and is returned in place of the environment, so a script
  // sees only what the guard offers.
  if (!push_env_and_guard(L)) lua_pop(L, 1);  // no guard: return the environment itself
  return 1;
}

int base_setfenv(lua_State* L) {
  luaL_checktype(L, 2, LUA_TTABLE);
  push_fenv_subject(L);
  if (push_env_and_guard(L)) luaL_error(L, "`setfenv' cannot change a protected environment");
  // Removes the nil guard and the old environment, leaving the function on top; the new table then
  // goes above it, where lua_setfenv expects it at -2.
  lua_pop(L, 2);
  lua_pushvalue(L, 2);
  // Level 0 passes through the guard check too, with setfenv itself as the subject, before the
  // thread's globals are replaced.
  if (lua_isnumber(L, 1) && lua_tonumber(L, 1) == 0) {
    lua_replace(L, LUA_GLOBALSINDEX);  // level 0: the thread's globals
  } else if (lua_setfenv(L, -2) == 0) {
    luaL_error(L, "`setfenv' cannot change environment of given function");
  }
  return 0;
}

int base_next(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // Pads a missing key with nil, which starts the traversal, and puts the key on top for lua_next.
  lua_settop(L, 2);
  // lua_next replaces the key with the next key and its value. At the end it pushes nothing, so a
  // single nil is returned to stop the loop.
  if (lua_next(L, 1)) return 2;
  lua_pushnil(L);
  return 1;
}

int base_pairs(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  // `next` is looked up when pairs is called, so a script that replaces the global also changes
  // what pairs iterates with.
  lua_pushliteral(L, "next");
  lua_rawget(L, LUA_GLOBALSINDEX);
  lua_pushvalue(L, 1);
  lua_pushnil(L);
  return 3;
}

// ipairs is its own iterator: called with the table alone it starts the
// loop, called with a control value it steps.
int base_ipairs(lua_State* L) {
  // A missing control value reads as 0, and so does a real 0; lua_isnone tells them apart.
  // ipairs(t) returns ipairs, t, 0; the loop then calls ipairs(t, 0), which returns 1, t[1].
  lua_Number i = lua_tonumber(L, 2);
  luaL_checktype(L, 1, LUA_TTABLE);
  if (i == 0 && lua_isnone(L, 2)) {
    lua_pushliteral(L, "ipairs");
    lua_rawget(L, LUA_GLOBALSINDEX);
    lua_pushvalue(L, 1);
    lua_pushnumber(L, 0);
    return 3;
  }
  i += 1;
  lua_pushnumber(L, i);
  lua_rawgeti(L, 1, luaL_numbertoint(i));
  // No results at the first nil element makes the loop's control variable nil and ends it, so
  // elements after a hole are not visited.
  return lua_isnil(L, -1) ? 0 : 2;
}

int base_print(lua_State* L) {
  int n = lua_gettop(L);
  // Both converters are fetched once, as globals, so a script's own versions are used. They sit
  // just above the n arguments, at n + 1 and n + 2, and stay there for the whole loop.
  get_global(L, "towstring");
  get_global(L, "tostring");
  int towstring_idx = n + 1;
  int tostring_idx = n + 2;
  std::string wide_text;
  for (int i = 1; i <= n; i++) {
    bool wide = lua_type(L, i) == LUA_TWSTRING;
    lua_pushvalue(L, wide ? towstring_idx : tostring_idx);
    lua_pushvalue(L, i);
    lua_call(L, 1, 1);
    if (wide) {
      // A wide argument must convert to a wide string. The type test comes first because
      // lua_towstring could otherwise convert a number result in place and let it pass.
      const lua_WChar* w = lua_type(L, -1) == LUA_TWSTRING ? lua_towstring(L, -1) : nullptr;
      if (!w) luaL_error(L, "`tostring' must return a string to `print'");
      if (i > 1) std::fputs("\t", stdout);
      wide_text.clear();
      append_utf8(wide_text, w, lua_strlen(L, -1));
      std::fwrite(wide_text.data(), 1, wide_text.size(), stdout);
    } else {
      const char* s = lua_tostring(L, -1);
      if (!s) luaL_error(L, "`tostring' must return a string to `print'");
      if (i > 1) std::fputs("\t", stdout);
      std::fputs(s, stdout);
    }
    // Pops the converted text only after it is written, since the string pointers refer to the
    // value on the stack.
    lua_pop(L, 1);
  }
  std::fputs("\n", stdout);
  return 0;
}

int base_tonumber(lua_State* L) {
  int base = luaL_optint(L, 2, 10);
  // Base 10 uses the ordinary number conversion, so fractions and exponents work. Other bases go
  // through read_unsigned32 and give whole numbers from 0 to 4294967295: "ff" in base 16 is 255,
  // "-1" is 4294967295.
  if (base == 10) {
    luaL_checkany(L, 1);
    lua_Number n;
    if (luaO_tonumber(L->base, &n))  // one conversion of a string argument
      lua_pushnumber(L, n);
    else
      lua_pushnil(L);
    return 1;
  }
  std::string narrow;
  const char* text;
  if (lua_type(L, 1) == LUA_TWSTRING) {
    luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
    size_t len = lua_strlen(L, 1);
    // Wide strings of 100 units or more are answered with nil without being parsed.
    if (len >= 100) {
      lua_pushnil(L);
      return 1;
    }
    const lua_WChar* w = lua_towstring(L, 1);
    for (size_t i = 0; i < len; i++) narrow += static_cast<char>(w[i] & 0xFF);
    text = narrow.c_str();
  } else {
    text = luaL_checkstring(L, 1);
    luaL_argcheck(L, 2 <= base && base <= 36, 2, "base out of range");
  }
  unsigned long value = 0;
  const char* end = read_unsigned32(text, base, &value);
  // A number needs at least one digit and nothing but blanks after it: in base 16, "7f " gives
  // 127, while "7f z" and "" give nil.
  if (end != text) {
    while (std::isspace(static_cast<unsigned char>(*end))) end++;
    if (*end == '\0') {
      lua_pushnumber(L, static_cast<lua_Number>(value));
      return 1;
    }
  }
  lua_pushnil(L);
  return 1;
}

int base_tostring(lua_State* L) {
  luaL_checkany(L, 1);
  // A __tostring result is returned as it is, whatever its type; base_print makes its own check
  // for this reason.
  if (luaL_callmeta(L, 1, "__tostring")) return 1;
  switch (lua_type(L, 1)) {
    case LUA_TNUMBER: lua_pushstring(L, lua_tostring(L, 1)); break;
    case LUA_TSTRING: lua_pushvalue(L, 1); break;
    case LUA_TBOOLEAN: lua_pushstring(L, lua_toboolean(L, 1) ? "true" : "false"); break;
    case LUA_TNIL: lua_pushliteral(L, "nil"); break;
    case LUA_TWSTRING: {
      size_t len = lua_strlen(L, 1);
      const lua_WChar* w = lua_towstring(L, 1);
      std::string low(len, '\0');
      // Keeps the low byte of each unit, which undoes push_widened: byte E9 widens to FFE9 and
      // comes back as E9.
      for (size_t i = 0; i < len; i++) low[i] = static_cast<char>(w[i] & 0xFF);
      lua_pushlstring(L, low.data(), low.size());
      break;
    }
    case LUA_TTABLE: push_object_text(L, "table", lua_topointer(L, 1)); break;
    case LUA_TFUNCTION: push_object_text(L, "function", lua_topointer(L, 1)); break;
    case LUA_TUSERDATA:
    case LUA_TLIGHTUSERDATA: push_object_text(L, "userdata", lua_touserdata(L, 1)); break;
    case LUA_TTHREAD: push_object_text(L, "thread", lua_topointer(L, 1)); break;
    default: lua_pushliteral(L, "?"); break;
  }
  return 1;
}

// Pushes the wide string whose units are the bytes of `s` sign-extended.
void push_widened(lua_State* L, const char* s, size_t len) {
  std::u16string units(len, u'\0');
  for (size_t i = 0; i < len; i++) units[i] = static_cast<lua_WChar>(static_cast<signed char>(s[i]));
  lua_pushlwstring(L, units.data(), units.size());
}

int base_towstring(lua_State* L) {
  switch (lua_type(L, 1)) {
    case LUA_TWSTRING: lua_pushvalue(L, 1); break;
    case LUA_TNIL: {
      static const lua_WChar nil_text[] = u"nil";
      lua_pushlwstring(L, nil_text, 3);
      break;
    }
    case LUA_TNUMBER:
      // The conversion changes the stack slot of the argument, not the caller's variable; the copy
      // pushed next is the result.
      lua_towstring(L, 1);  // converts the argument in place
      lua_pushvalue(L, 1);
      break;
    case LUA_TSTRING: push_widened(L, lua_tostring(L, 1), lua_strlen(L, 1)); break;
    case LUA_TTABLE:
    case LUA_TFUNCTION:
    case LUA_TUSERDATA:
    case LUA_TTHREAD: {
      const void* p = lua_type(L, 1) == LUA_TUSERDATA ? lua_touserdata(L, 1) : lua_topointer(L, 1);
      push_object_text(L, lua_typename(L, lua_type(L, 1)), p);
      // The narrow text stays on the stack while it is read; only the wide copy above it is
      // returned.
      push_widened(L, lua_tostring(L, -1), lua_strlen(L, -1));
      break;
    }
    default: luaL_argerror(L, 1, "value expected");
  }
  return 1;
}

int base_type(lua_State* L) {
  luaL_checkany(L, 1);
  lua_pushstring(L, lua_typename(L, lua_type(L, 1)));
  return 1;
}

int base_assert(lua_State* L) {
  luaL_checkany(L, 1);
  // The message is passed as an argument to "%s" so that percent signs in it are not taken as
  // format directives.
  if (!lua_toboolean(L, 1)) luaL_error(L, "%s", luaL_optstring(L, 2, "assertion failed!"));
  // Only the tested value is returned; the message and further arguments are dropped.
  lua_settop(L, 1);
  return 1;
}

int base_unpack(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  int n = luaL_getn(L, 1);
  if (n <= 0) return 0;
  // Room is reserved before the loop because lua_rawgeti pushes without growing the stack.
  luaL_checkstack(L, n, "table too big to unpack");
  for (int i = 1; i <= n; i++) lua_rawgeti(L, 1, i);
  return n;
}

int base_rawequal(lua_State* L) {
  luaL_checkany(L, 1);
  luaL_checkany(L, 2);
  lua_pushboolean(L, lua_rawequal(L, 1, 2));
  return 1;
}

int base_rawget(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  // Drops extra arguments so that the key is on top, where lua_rawget takes it.
  lua_settop(L, 2);
  lua_rawget(L, 1);
  return 1;
}

int base_rawset(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checkany(L, 2);
  luaL_checkany(L, 3);
  lua_settop(L, 3);
  lua_rawset(L, 1);
  return 1;
}

int base_pcall(lua_State* L) {
  luaL_checkany(L, 1);
  // Everything above the function is an argument. The call replaces function and arguments with
  // the results, or with one error value.
  int status = lua_pcall(L, lua_gettop(L) - 1, LUA_MULTRET, 0);
  lua_pushboolean(L, status == 0);
  // The status goes below the results: for a function returning 7 and 8 the stack is true, 7, 8,
  // and three values are returned.
  lua_insert(L, 1);
  return lua_gettop(L);
}

int base_xpcall(lua_State* L) {
  luaL_checkany(L, 2);
  lua_settop(L, 2);
  lua_insert(L, 1);  // the handler goes below the function
  // The handler at index 1 survives the call with the results above it. Its slot is then
  // overwritten with the status, so no shifting is needed and the whole stack is the result.
  int status = lua_pcall(L, 0, LUA_MULTRET, 1);
  lua_pushboolean(L, status == 0);
  lua_replace(L, 1);
  return lua_gettop(L);
}

int base_collectgarbage(lua_State* L) {
  lua_setgcthreshold(L, luaL_optint(L, 1, 0));
  return 0;
}

int base_gcinfo(lua_State* L) {
  // Counted as a collection leaves them, never halfway through a mark.
  luaC_finishmark(L);
  lua_pushnumber(L, lua_getgccount(L));
  lua_pushnumber(L, lua_getgcthreshold(L));
  return 2;
}

// Result convention of the load functions: the chunk, or nil and the message.
int load_result(lua_State* L, int status) {
  if (status == 0) return 1;
  // The load left its message on top; nil is slid beneath it so that the script receives nil
  // first.
  lua_pushnil(L);
  lua_insert(L, -2);
  return 2;
}

int base_loadstring(lua_State* L) {
  size_t len;
  const char* s = luaL_checklstring(L, 1, &len);
  // Without a name the source text itself serves as the chunk name.
  const char* chunkname = luaL_optstring(L, 2, s);
  return load_result(L, luaL_loadbuffer(L, s, len, chunkname));
}

int base_loadfile(lua_State* L) {
  const char* fname = luaL_optstring(L, 1, nullptr);
  return load_result(L, luaL_loadfile(L, fname));
}

int base_dofile(lua_State* L) {
  const char* fname = luaL_optstring(L, 1, nullptr);
  int before = lua_gettop(L);
  if (luaL_loadfile(L, fname) != 0) lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  // The chunk is consumed by the call, so whatever lies above the original arguments is its
  // results. A failed load raises its message instead of returning it.
  return lua_gettop(L) - before;
}

// ---- require -----------------------------------------------------------------------------

std::string search_path(lua_State* L) {
  get_global(L, "LUA_PATH");
  // Only a narrow string is accepted; any other type of LUA_PATH selects the default path.
  std::string path = lua_type(L, -1) == LUA_TSTRING ? lua_tostring(L, -1) : "?;?.lua";
  lua_pop(L, 1);
  return path;
}

int base_require(lua_State* L) {
  luaL_checkstring(L, 1);
  lua_settop(L, 1);
  get_global(L, "_LOADED");  // index 2
  if (!lua_istable(L, 2)) luaL_error(L, "`_LOADED' is not a table");
  std::string path = search_path(L);
  lua_pushvalue(L, 1);
  lua_rawget(L, 2);                    // index 3
  if (lua_toboolean(L, -1)) return 1;  // loaded before: its recorded result
  std::string name = lua_tostring(L, 1);
  int status = LUA_ERRFILE;
  size_t pos = 0;
  // Only a file that can't be opened or read moves the search on; a file that fails to compile
  // ends it. With the default path and the name "ui" the tries are "ui", then "ui.lua".
  while (status == LUA_ERRFILE) {
    // Discards the message of the previous try, keeping the name, _LOADED and the looked-up value
    // at indices 1 to 3.
    lua_settop(L, 3);
    while (pos < path.size() && path[pos] == ';') pos++;
    // Leaves status at LUA_ERRFILE, so a path with no usable component ends in the "could not
    // load" error below.
    if (pos >= path.size()) break;
    size_t end = path.find(';', pos);
    if (end == std::string::npos) end = path.size();
    std::string templ = path.substr(pos, end - pos);
    pos = end;
    std::string file;
    int marks = 0;
    for (char c : templ) {
      if (c == '?') {
        file += name;
        marks++;
      } else {
        file += c;
      }
    }
    // Each mark takes the room of two pieces (the text before it and the
    // name), as if the file name were assembled on the stack.
    luaL_checkstack(L, 2 * marks + 1, "too many marks in a path component");
    status = luaL_loadfile(L, file.c_str());
  }
  if (status == 0) {
    get_global(L, "_REQUIREDNAME");  // previous name, restored afterwards
    // Puts the previous name below the chunk, so it is kept under the call and comes to light
    // again once the result is moved beneath it.
    lua_insert(L, -2);
    lua_pushvalue(L, 1);
    set_global(L, "_REQUIREDNAME");
    lua_call(L, 0, 1);
    lua_insert(L, -2);
    set_global(L, "_REQUIREDNAME");
    // A chunk that returns nothing is recorded as true; a stored nil would make the next require
    // run the file again.
    if (lua_isnil(L, -1)) {
      lua_pushboolean(L, 1);
      lua_replace(L, -2);
    }
    lua_pushvalue(L, 1);
    // After the name is pushed the result is at -2. A copy is stored, so the result itself remains
    // on top to be returned.
    lua_pushvalue(L, -2);
    lua_rawset(L, 2);
    return 1;
  }
  if (status == LUA_ERRFILE)
    luaL_error(L, "could not load package `%s' from path `%s'", name.c_str(), path.c_str());
  const char* msg = lua_tostring(L, -1);
  luaL_error(L, "error loading package `%s' (%s)", name.c_str(), msg ? msg : "?");
}

// ---- newproxy -------------------------------------------------------------------------------

int base_newproxy(lua_State* L) {
  // Fixes the layout: the argument, or nil, at index 1 and the new userdata at index 2.
  lua_settop(L, 1);
  lua_newuserdata(L, 0);
  if (!lua_toboolean(L, 1)) return 1;  // a proxy without a metatable of its own
  if (lua_isboolean(L, 1)) {
    lua_newtable(L);
    // The copy serves as the key of the record; the original stays on top for lua_setmetatable
    // below.
    lua_pushvalue(L, -1);
    lua_pushboolean(L, 1);
    lua_rawset(L, lua_upvalueindex(1));  // remember it as a proxy metatable
  } else {
    bool valid = false;
    if (lua_getmetatable(L, 1)) {
      // Only metatables that newproxy made are keys of the upvalue table, so a userdata or table
      // from elsewhere fails the argument check.
      lua_rawget(L, lua_upvalueindex(1));
      valid = lua_toboolean(L, -1);
      lua_pop(L, 1);
    }
    luaL_argcheck(L, valid, 1, "boolean or proxy expected");
    // The lookup consumed the metatable, so it is pushed again; the new proxy shares it with the
    // argument.
    lua_getmetatable(L, 1);
  }
  lua_setmetatable(L, 2);
  return 1;
}

// ---- coroutines --------------------------------------------------------------------------------

// Moves the top n values of `from` onto `to` (what lua_checkstack on `to`
// and lua_xmove do together, in one pass); false, with nothing moved, when
// `to` would hold more than LUA_MAXCSTACK values.
bool transfer(lua_State* from, lua_State* to, int n) {
  if ((to->top - to->base) + n > LUA_MAXCSTACK) return false;
  if (n <= 0) return true;
  // Growing the stack can move it, so the destination is computed only after this call.
  luaD_checkstack(to, n);
  from->top -= n;
  StkId dest = to->top;
  for (int j = 0; j < n; j++) setobj(dest + j, from->top + j);
  to->top = dest + n;
  // Raises the frame's limit to cover the new values, as lua_checkstack would.
  if (to->top > to->ci->top) to->ci->top = to->top;
  return true;
}

// Moves `narg` values to the coroutine and resumes it. Returns the number of
// results moved back, or -1 with the error object on top.
int resume_with(lua_State* L, lua_State* co, int narg) {
  if (!transfer(L, co, narg)) luaL_error(L, "too many arguments to resume");
  int status = lua_resume(co, narg);
  if (status == 0) {
    // Whether the coroutine yielded or finished, its results are the values from base to top.
    // Moving them all out leaves its stack empty, which co_status relies on to recognise a dead
    // coroutine.
    int nres = static_cast<int>(co->top - co->base);
    if (!transfer(co, L, nres)) luaL_error(L, "too many results to resume");
    return nres;
  }
  lua_xmove(co, L, 1);
  return -1;
}

int co_resume(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  // The coroutine at index 1 is not passed on, hence the minus one.
  int r = resume_with(L, co, lua_gettop(L) - 1);
  if (r < 0) {
    lua_pushboolean(L, 0);
    lua_insert(L, -2);
    return 2;
  }
  lua_pushboolean(L, 1);
  // Moves true below the r results: with r = 2 the index is -3 and the order becomes true, first,
  // second.
  lua_insert(L, -(r + 1));
  return r + 1;
}

int co_wrapped_call(lua_State* L) {
  // The coroutine is the wrapper's only upvalue.
  lua_State* co = thvalue(&toC(clvalue(L->base - 1))->upvalue[0]);
  int r = resume_with(L, co, lua_gettop(L));
  if (r < 0) {
    // Error values that are not strings or numbers are raised again unchanged.
    if (lua_isstring(L, -1)) {  // add the position of the caller
      luaL_where(L, 1);
      lua_insert(L, -2);
      lua_concat(L, 2);
    }
    lua_error(L);
  }
  return r;
}

int co_create(lua_State* L) {
  lua_State* co = lua_newthread(L);
  // The coroutine's body must be a Lua function; C functions are refused.
  luaL_argcheck(L, lua_isfunction(L, 1) && !lua_iscfunction(L, 1), 1, "Lua function expected");
  lua_pushvalue(L, 1);
  // Moves a copy of the function, which becomes the first thing the coroutine runs when resumed.
  // The thread is then on top again as the result.
  lua_xmove(L, co, 1);
  return 1;
}

int co_wrap(lua_State* L) {
  co_create(L);
  // co_create left the thread on top, and the closure takes it as its upvalue.
  lua_pushcclosure(L, co_wrapped_call, 1);
  return 1;
}

// The result of lua_yield must be returned directly, since it is what tells the interpreter to
// suspend the coroutine.
int co_yield_values(lua_State* L) { return lua_yield(L, lua_gettop(L)); }

int co_status(lua_State* L) {
  lua_State* co = lua_tothread(L, 1);
  luaL_argcheck(L, co, 1, "coroutine expected");
  if (L == co) {
    lua_pushliteral(L, "running");
  } else {
    lua_Debug ar;
    // A coroutine not yet started has no active call either, but its function is still on its
    // stack, so both tests are needed to tell it from a finished one.
    if (lua_getstack(co, 0, &ar) == 0 && lua_gettop(co) == 0)
      lua_pushliteral(L, "dead");
    else
      lua_pushliteral(L, "suspended");
  }
  return 1;
}

// newproxy is not listed because it needs an upvalue; luaopen_base registers it by hand. The null
// pair ends the list for luaL_openlib.
const luaL_reg kBaseFunctions[] = {
    {"error", base_error},
    {"getmetatable", base_getmetatable},
    {"setmetatable", base_setmetatable},
    {"getfenv", base_getfenv},
    {"setfenv", base_setfenv},
    {"next", base_next},
    {"ipairs", base_ipairs},
    {"pairs", base_pairs},
    {"print", base_print},
    {"tonumber", base_tonumber},
    {"tostring", base_tostring},
    {"towstring", base_towstring},
    {"type", base_type},
    {"assert", base_assert},
    {"unpack", base_unpack},
    {"rawequal", base_rawequal},
    {"rawget", base_rawget},
    {"rawset", base_rawset},
    {"pcall", base_pcall},
    {"xpcall", base_xpcall},
    {"collectgarbage", base_collectgarbage},
    {"gcinfo", base_gcinfo},
    {"loadfile", base_loadfile},
    {"dofile", base_dofile},
    {"loadstring", base_loadstring},
    {"require", base_require},
    {nullptr, nullptr},
};

const luaL_reg kCoroutineFunctions[] = {
    {"create", co_create},      {"wrap", co_wrap},     {"resume", co_resume},
    {"yield", co_yield_values}, {"status", co_status}, {nullptr, nullptr},
};

// Registry names of the per-type tables, in tag order from 1.
const char* const kTypeTableNames[] = {"_boolean",  "_lightuserdata", "_number", "_string", "_table",
                                       "_function", "_userdata",      "_thread", "_wstring"};

}  // namespace

// The key "_G" and the globals table stay at the bottom of the stack while the entries are added,
// so each raw store finds the table at -3. The final store consumes both.
int luaopen_base(lua_State* L) {
  lua_pushliteral(L, "_G");
  lua_pushvalue(L, LUA_GLOBALSINDEX);
  luaL_openlib(L, nullptr, kBaseFunctions, 0);  // into the globals table
  lua_pushliteral(L, "_VERSION");
  lua_pushliteral(L, LUA_VERSION);
  lua_rawset(L, -3);
  // newproxy keeps the metatables it made in a table with weak keys.
  lua_pushliteral(L, "newproxy");
  lua_newtable(L);
  lua_pushvalue(L, -1);
  // The table is its own metatable, so the __mode field set next makes its own keys weak. A
  // recorded metatable can then be collected once nothing else refers to it.
  lua_setmetatable(L, -2);
  lua_pushliteral(L, "__mode");
  lua_pushliteral(L, "k");
  lua_rawset(L, -3);
  lua_pushcclosure(L, base_newproxy, 1);
  lua_rawset(L, -3);
  lua_rawset(L, LUA_GLOBALSINDEX);  // globals._G = globals
  luaL_openlib(L, LUA_COLIBNAME, kCoroutineFunctions, 0);
  lua_newtable(L);
  set_global(L, "_LOADED");
  // The bound must match the length of kTypeTableNames, and the order of the names must follow the
  // type tags: tag 9, for example, is stored as "_wstring".
  for (int tag = 1; tag <= 9; tag++) {
    lua_pushstring(L, kTypeTableNames[tag - 1]);
    lua_pushtypetable(L, tag);
    lua_rawset(L, LUA_REGISTRYINDEX);
  }
  return 0;
}
