// Auxiliary library: argument checks, error helpers, table sizes, the
// string buffer and chunk loading from memory.
#include "engine/lua/lauxlib.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "engine/lua/gc.h"
#include "engine/lua/state.h"
#include "engine/lua/strings.h"
#include "engine/lua/table.h"

namespace {

// The stack slot of a (positive) argument that was passed, else null: the
// checks below read strings and numbers there directly and leave every
// other case to the general API path.
inline const TObject* passed_arg(lua_State* L, int narg) {
  if (narg <= 0) return nullptr;
  const TObject* o = L->base + (narg - 1);
  return o < L->top ? o : nullptr;
}

// Turns a stack-relative index into one that stays valid while values are
// pushed.
int absindex(lua_State* L, int idx) {
  return (idx > 0 || idx <= LUA_REGISTRYINDEX) ? idx : lua_gettop(L) + idx + 1;
}

// Registry integer key of the table that records sizes set by luaL_setn.
constexpr int kSizesKey = 2;

// Pushes the size table, creating it (with weak keys) on first use.
void push_sizes_table(lua_State* L) {
  lua_rawgeti(L, LUA_REGISTRYINDEX, kSizesKey);
  if (lua_istable(L, -1)) return;
  lua_pop(L, 1);
  lua_newtable(L);
  lua_pushvalue(L, -1);
  lua_setmetatable(L, -2);  // the table is its own metatable
  lua_pushliteral(L, "__mode");
  lua_pushliteral(L, "k");
  lua_rawset(L, -3);
  lua_pushvalue(L, -1);
  lua_rawseti(L, LUA_REGISTRYINDEX, kSizesKey);
}

// Pieces on the stack above which the buffer starts joining regardless of
// their lengths.
constexpr int kPieceLimit = LUA_MINSTACK / 2;

size_t buffer_used(const luaL_Buffer* B) { return static_cast<size_t>(B->p - B->buffer); }
size_t buffer_free(const luaL_Buffer* B) { return LUAL_BUFFERSIZE - buffer_used(B); }

// Pushes the bytes collected in the array as one more piece.
bool flush_array(luaL_Buffer* B) {
  size_t n = buffer_used(B);
  if (n == 0) return false;
  if (B->wide) {
    lua_WChar units[LUAL_BUFFERSIZE / 2];
    size_t count = n / 2;  // an odd trailing byte is dropped
    std::memcpy(units, B->buffer, count * sizeof(lua_WChar));
    lua_pushlwstring(B->L, units, count);
  } else {
    lua_pushlstring(B->L, B->buffer, n);
  }
  B->p = B->buffer;
  B->lvl++;
  return true;
}

// Joins the top pieces so that the stack stays shallow: a piece is merged
// into the one above it while many pieces remain or while the pieces above
// are longer than it.
void join_pieces(luaL_Buffer* B) {
  if (B->lvl <= 1) return;
  lua_State* L = B->L;
  int take = 1;
  size_t above = lua_strlen(L, -1);
  while (take < B->lvl) {
    size_t below = lua_strlen(L, -(take + 1));
    if (B->lvl - take + 1 >= kPieceLimit || above > below) {
      above += below;
      take++;
    } else {
      break;
    }
  }
  lua_concat(L, take);
  B->lvl = B->lvl - take + 1;
}

struct BlockSource {
  const char* data;
  size_t size;
};

const char* read_block(lua_State*, void* ud, size_t* size) {
  auto* src = static_cast<BlockSource*>(ud);
  if (src->size == 0) return nullptr;
  *size = src->size;
  src->size = 0;
  return src->data;
}

}  // namespace

int luaL_numbertoint(lua_Number n) {
  if (std::isnan(n)) return 0;
  if (n >= 2147483647.0) return 2147483647;
  if (n <= -2147483648.0) return -2147483647 - 1;
  return static_cast<int>(n);
}

// ---- registration and metafields -----------------------------------------------

void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup) {
  if (libname) {
    lua_pushstring(L, libname);
    lua_gettable(L, LUA_GLOBALSINDEX);
    if (lua_isnil(L, -1)) {
      lua_pop(L, 1);
      lua_newtable(L);
      lua_pushstring(L, libname);
      lua_pushvalue(L, -2);
      lua_settable(L, LUA_GLOBALSINDEX);
    }
    lua_insert(L, -(nup + 1));  // library table below the upvalues
  }
  for (; l->name; l++) {
    lua_pushstring(L, l->name);
    for (int i = 0; i < nup; i++) lua_pushvalue(L, -(nup + 1));
    lua_pushcclosure(L, l->func, nup);
    lua_settable(L, -(nup + 3));
  }
  lua_pop(L, nup);
}

int luaL_getmetafield(lua_State* L, int obj, const char* e) {
  obj = absindex(L, obj);
  if (!lua_getmetatable(L, obj)) return 0;
  lua_pushstring(L, e);
  lua_rawget(L, -2);
  if (lua_isnil(L, -1)) {
    lua_pop(L, 2);
    return 0;
  }
  lua_remove(L, -2);
  return 1;
}

int luaL_callmeta(lua_State* L, int obj, const char* e) {
  obj = absindex(L, obj);
  if (!luaL_getmetafield(L, obj, e)) return 0;
  lua_pushvalue(L, obj);
  lua_call(L, 1, 1);
  return 1;
}

// ---- errors -----------------------------------------------------------------------

int luaL_argerror(lua_State* L, int narg, const char* extramsg) {
  lua_Debug ar;
  if (!lua_getstack(L, 0, &ar)) luaL_error(L, "bad argument #%d (%s)", narg, extramsg);
  lua_getinfo(L, "n", &ar);
  if (ar.namewhat && std::strcmp(ar.namewhat, "method") == 0) {
    narg--;
    if (narg == 0) luaL_error(L, "calling `%s' on bad self (%s)", ar.name ? ar.name : "?", extramsg);
  }
  luaL_error(L, "bad argument #%d to `%s' (%s)", narg, ar.name ? ar.name : "?", extramsg);
}

int luaL_typerror(lua_State* L, int narg, const char* tname) {
  const char* msg = lua_pushfstring(L, "%s expected, got %s", tname, lua_typename(L, lua_type(L, narg)));
  luaL_argerror(L, narg, msg);
}

void luaL_where(lua_State* L, int level) {
  lua_Debug ar;
  if (lua_getstack(L, level, &ar)) {
    lua_getinfo(L, "Sl", &ar);
    if (ar.currentline > 0) {
      lua_pushfstring(L, "%s:%d: ", ar.short_src, ar.currentline);
      return;
    }
  }
  lua_pushliteral(L, "");
}

int luaL_error(lua_State* L, const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  luaL_where(L, 1);
  lua_pushvfstring(L, fmt, args);
  va_end(args);
  lua_concat(L, 2);
  lua_error(L);
}

// ---- argument checks ------------------------------------------------------------------

void luaL_checkstack(lua_State* L, int space, const char* mes) {
  if (!lua_checkstack(L, space)) luaL_error(L, "stack overflow (%s)", mes);
}

void luaL_checktype(lua_State* L, int narg, int t) {
  if (lua_type(L, narg) != t) luaL_typerror(L, narg, lua_typename(L, t));
}

void luaL_checkany(lua_State* L, int narg) {
  if (lua_type(L, narg) == LUA_TNONE) luaL_argerror(L, narg, "value expected");
}

const char* luaL_checklstring(lua_State* L, int narg, size_t* len) {
  if (const TObject* o = passed_arg(L, narg); o != nullptr && ttisstring(o)) {
    if (len) *len = tsvalue(o)->len;
    return svalue(o);
  }
  const char* s = lua_tostring(L, narg);
  if (!s) luaL_typerror(L, narg, lua_typename(L, LUA_TSTRING));
  if (len) *len = lua_strlen(L, narg);
  return s;
}

const char* luaL_optlstring(lua_State* L, int narg, const char* def, size_t* len) {
  if (lua_isnoneornil(L, narg)) {
    if (len) *len = def ? std::strlen(def) : 0;
    return def;
  }
  return luaL_checklstring(L, narg, len);
}

const lua_WChar* luaL_checklwstring(lua_State* L, int narg, size_t* len) {
  const lua_WChar* w = lua_towstring(L, narg);
  if (!w) luaL_typerror(L, narg, "wstring");
  if (len) *len = lua_strlen(L, narg);
  return w;
}

lua_Number luaL_checknumber(lua_State* L, int narg) {
  if (const TObject* o = passed_arg(L, narg); o != nullptr && ttisnumber(o)) return nvalue(o);
  lua_Number d = lua_tonumber(L, narg);
  if (d == 0 && !lua_isnumber(L, narg)) luaL_typerror(L, narg, lua_typename(L, LUA_TNUMBER));
  return d;
}

lua_Number luaL_optnumber(lua_State* L, int narg, lua_Number def) {
  if (const TObject* o = passed_arg(L, narg); o != nullptr && ttisnumber(o)) return nvalue(o);
  if (lua_isnoneornil(L, narg)) return def;
  return luaL_checknumber(L, narg);
}

// ---- table sizes ----------------------------------------------------------------------

namespace {

// The table at a positive stack index, or null: the sizes of such tables
// are read and written directly below; any other index takes the general
// path through the API.
Table* table_arg(lua_State* L, int t) {
  if (t <= 0) return nullptr;
  const TObject* o = L->base + (t - 1);
  return o < L->top && ttistable(o) ? hvalue(o) : nullptr;
}

// The size table, or null while it does not exist.
Table* sizes_table(lua_State* L) {
  if (!ttistable(registry(L))) return nullptr;
  const TObject* o = luaH_getnum(hvalue(registry(L)), kSizesKey);
  return ttistable(o) ? hvalue(o) : nullptr;
}

int getn_general(lua_State* L, int t) {
  lua_pushliteral(L, "n");
  lua_rawget(L, t);
  if (lua_type(L, -1) == LUA_TNUMBER) {
    int n = luaL_numbertoint(lua_tonumber(L, -1));
    lua_pop(L, 1);
    return n;
  }
  lua_pop(L, 1);
  push_sizes_table(L);
  lua_pushvalue(L, t);
  lua_rawget(L, -2);
  if (lua_type(L, -1) == LUA_TNUMBER) {
    int n = luaL_numbertoint(lua_tonumber(L, -1));
    lua_pop(L, 2);
    return n;
  }
  lua_pop(L, 2);
  int n = 0;
  for (;;) {
    lua_rawgeti(L, t, n + 1);
    bool absent = lua_isnil(L, -1);
    lua_pop(L, 1);
    if (absent) break;
    n++;
  }
  return n;
}

void setn_general(lua_State* L, int t, int n) {
  lua_pushliteral(L, "n");
  lua_rawget(L, t);
  bool has_n = lua_type(L, -1) == LUA_TNUMBER;
  lua_pop(L, 1);
  if (has_n) {
    lua_pushliteral(L, "n");
    lua_pushnumber(L, n);
    lua_rawset(L, t);
  } else {
    push_sizes_table(L);
    lua_pushvalue(L, t);
    lua_pushnumber(L, n);
    lua_rawset(L, -3);
    lua_pop(L, 1);
  }
}

}  // namespace

int luaL_getn(lua_State* L, int t) {
  t = absindex(L, t);
  Table* h = table_arg(L, t);
  if (h == nullptr) return getn_general(L, t);
  const TObject* n = luaH_getstr(h, luaS_new(L, "n"));
  if (ttisnumber(n)) return luaL_numbertoint(nvalue(n));
  Table* sizes = sizes_table(L);
  if (sizes == nullptr) {
    push_sizes_table(L);  // made on first use, as the general path does
    lua_pop(L, 1);
    sizes = sizes_table(L);
  }
  if (sizes != nullptr) {
    TObject key;
    sethvalue(&key, h);
    n = luaH_get(sizes, &key);
    if (ttisnumber(n)) return luaL_numbertoint(nvalue(n));
  }
  int count = 0;
  while (!ttisnil(luaH_getnum(h, count + 1))) count++;
  return count;
}

void luaL_setn(lua_State* L, int t, int n) {
  t = absindex(L, t);
  Table* h = table_arg(L, t);
  Table* sizes = sizes_table(L);
  if (h == nullptr || sizes == nullptr) {
    setn_general(L, t, n);
    return;
  }
  TLuaString* name = luaS_new(L, "n");
  const TObject* field = luaH_getstr(h, name);
  TObject* slot;
  if (ttisnumber(field)) {
    slot = luaH_setstr(L, h, name);
  } else {
    TObject key;
    sethvalue(&key, h);
    luaC_barriert(L, sizes);  // a new key (the table) may be added
    slot = luaH_set(L, sizes, &key);
  }
  setnvalue(slot, static_cast<lua_Number>(n));
}

// ---- string buffer ----------------------------------------------------------------------

void luaL_buffinit(lua_State* L, luaL_Buffer* B) {
  B->L = L;
  B->p = B->buffer;
  B->lvl = 0;
  B->wide = 0;
}

void luaL_wbuffinit(lua_State* L, luaL_Buffer* B) {
  luaL_buffinit(L, B);
  B->wide = 1;
}

char* luaL_prepbuffer(luaL_Buffer* B) {
  if (flush_array(B)) join_pieces(B);
  return B->buffer;
}

void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l) {
  while (l > 0) {
    if (buffer_free(B) == 0) luaL_prepbuffer(B);
    size_t n = buffer_free(B) < l ? buffer_free(B) : l;
    std::memcpy(B->p, s, n);
    B->p += n;
    s += n;
    l -= n;
  }
}

void luaL_addstring(luaL_Buffer* B, const char* s) { luaL_addlstring(B, s, std::strlen(s)); }

void luaL_addlwstring(luaL_Buffer* B, const lua_WChar* s, size_t l) {
  for (size_t i = 0; i < l; i++) {
    if (buffer_free(B) < sizeof(lua_WChar)) luaL_prepbuffer(B);
    std::memcpy(B->p, &s[i], sizeof(lua_WChar));
    B->p += sizeof(lua_WChar);
  }
}

void luaL_addvalue(luaL_Buffer* B) {
  lua_State* L = B->L;
  // A value joins the buffer only in its own kind: narrow text (or a number)
  // in a narrow buffer, wide text (or a number) in a wide one.
  int t = lua_type(L, -1);
  if (B->wide) {
    if (t != LUA_TWSTRING && t != LUA_TNUMBER)
      luaL_error(L, "wide buffer cannot take a %s value", lua_typename(L, t));
    size_t units = 0;
    const lua_WChar* w = lua_towstring(L, -1);
    units = lua_strlen(L, -1);
    if (units * sizeof(lua_WChar) <= buffer_free(B)) {
      std::memcpy(B->p, w, units * sizeof(lua_WChar));
      B->p += units * sizeof(lua_WChar);
      lua_pop(L, 1);
      return;
    }
  } else {
    if (t != LUA_TSTRING && t != LUA_TNUMBER)
      luaL_error(L, "buffer cannot take a %s value", lua_typename(L, t));
    size_t len = 0;
    const char* s = lua_tostring(L, -1);
    len = lua_strlen(L, -1);
    if (len <= buffer_free(B)) {
      std::memcpy(B->p, s, len);
      B->p += len;
      lua_pop(L, 1);
      return;
    }
  }
  // Too long for the array: the value becomes a piece of its own, after the
  // bytes collected so far.
  if (flush_array(B)) lua_insert(L, -2);
  B->lvl++;
  join_pieces(B);
}

void luaL_pushresult(luaL_Buffer* B) {
  flush_array(B);
  lua_concat(B->L, B->lvl);
  B->lvl = 1;
}

// ---- loading and running chunks -----------------------------------------------------------

int luaL_loadbuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  BlockSource src{buff, size};
  return lua_load(L, read_block, &src, name);
}

int lua_dobuffer(lua_State* L, const char* buff, size_t size, const char* name) {
  int status = luaL_loadbuffer(L, buff, size, name);
  if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
  if (status == 0) return 0;
  // The message is on top: hand it to _ALERT when the script installed one.
  lua_pushliteral(L, "_ALERT");
  lua_gettable(L, LUA_GLOBALSINDEX);
  if (lua_isfunction(L, -1)) {
    lua_insert(L, -2);
    if (lua_pcall(L, 1, 0, 0) == 0) return status;
    // _ALERT itself failed: its message is all that is left to report.
  } else {
    lua_pop(L, 1);
  }
  const char* msg = lua_tostring(L, -1);
  if (msg)
    std::fprintf(stderr, "%s\n", msg);
  else
    std::fprintf(stderr, "(error object is a %s value)\n", lua_typename(L, lua_type(L, -1)));
  lua_pop(L, 1);
  return status;
}

int lua_dostring(lua_State* L, const char* str) { return lua_dobuffer(L, str, std::strlen(str), str); }
