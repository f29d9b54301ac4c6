// Table library: array-style operations on tables whose size comes from
// luaL_getn/luaL_setn.
#include "engine/lua/lauxlib.h"
#include "engine/lua/lualib.h"

namespace {

int checked_size(lua_State* L, int idx) {
  luaL_checktype(L, idx, LUA_TTABLE);
  return luaL_getn(L, idx);
}

int tab_foreachi(lua_State* L) {
  int n = checked_size(L, 1);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  for (int i = 1; i <= n; i++) {
    lua_pushvalue(L, 2);
    lua_pushnumber(L, i);
    lua_rawgeti(L, 1, i);
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 1);
  }
  return 0;
}

int tab_foreach(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_pushnil(L);
  while (lua_next(L, 1)) {
    lua_pushvalue(L, 2);
    lua_pushvalue(L, -3);  // key
    lua_pushvalue(L, -3);  // value
    lua_call(L, 2, 1);
    if (!lua_isnil(L, -1)) return 1;
    lua_pop(L, 2);  // result and value; the key stays for lua_next
  }
  return 0;
}

int tab_getn(lua_State* L) {
  lua_pushnumber(L, checked_size(L, 1));
  return 1;
}

int tab_setn(lua_State* L) {
  luaL_checktype(L, 1, LUA_TTABLE);
  luaL_setn(L, 1, luaL_checkint(L, 2));
  return 0;
}

int tab_insert(lua_State* L) {
  int value_idx = lua_gettop(L);
  int n = checked_size(L, 1) + 1;
  int pos;
  if (value_idx == 2) {
    pos = n;  // append
  } else {
    pos = luaL_checkint(L, 2);
    if (pos > n) n = pos;  // inserting past the end grows the size
    value_idx = 3;
  }
  luaL_setn(L, 1, n);
  for (int i = n - 1; i >= pos; i--) {  // shift t[pos .. n-1] up by one
    lua_rawgeti(L, 1, i);
    lua_rawseti(L, 1, i + 1);
  }
  lua_pushvalue(L, value_idx);
  lua_rawseti(L, 1, pos);
  return 0;
}

int tab_remove(lua_State* L) {
  int n = checked_size(L, 1);
  int pos = luaL_optint(L, 2, n);
  if (n <= 0) return 0;
  luaL_setn(L, 1, n - 1);
  lua_rawgeti(L, 1, pos);  // the result
  for (; pos < n; pos++) {
    lua_rawgeti(L, 1, pos + 1);
    lua_rawseti(L, 1, pos);
  }
  lua_pushnil(L);
  lua_rawseti(L, 1, n);
  return 1;
}

int tab_concat(lua_State* L) {
  size_t sep_len;
  const char* sep = luaL_optlstring(L, 2, "", &sep_len);
  int i = luaL_optint(L, 3, 1);
  int last = luaL_optint(L, 4, 0);
  luaL_checktype(L, 1, LUA_TTABLE);
  if (last == 0) last = luaL_getn(L, 1);
  luaL_Buffer b;
  luaL_buffinit(L, &b);
  for (; i <= last; i++) {
    lua_rawgeti(L, 1, i);
    // Wide strings have no narrow text to join.
    int t = lua_type(L, -1);
    luaL_argcheck(L, t == LUA_TSTRING || t == LUA_TNUMBER, 1, "table contains non-strings");
    luaL_addvalue(&b);
    if (i != last) luaL_addlstring(&b, sep, sep_len);
  }
  luaL_pushresult(&b);
  return 1;
}

// ---- sort --------------------------------------------------------------------
//
// Quicksort with a median-of-three pivot on t[1 .. n]. The order of the
// comparisons and exchanges is fixed, so that elements that compare equal end
// up in the same places on every run.

class Sorter {
 public:
  explicit Sorter(lua_State* L) : L_(L), has_cmp_(!lua_isnil(L, 2)) {}

  void sort(int lo, int hi) {
    while (lo < hi) {
      // Order t[lo], t[mid], t[hi] among themselves.
      if (less_elems(hi, lo)) swap(lo, hi);
      if (hi - lo == 1) return;
      int mid = (lo + hi) / 2;
      if (less_elems(mid, lo)) {
        swap(mid, lo);
      } else if (less_elems(hi, mid)) {
        swap(mid, hi);
      }
      if (hi - lo == 2) return;
      // The pivot moves to hi - 1; t[lo] <= pivot <= t[hi] already hold.
      swap(mid, hi - 1);
      lua_rawgeti(L_, 1, hi - 1);
      int pivot = lua_gettop(L_);
      int i = lo;
      int j = hi - 1;
      for (;;) {
        while (less_than_pivot(++i, pivot)) {
          if (i > hi) luaL_error(L_, "invalid order function for sorting");
        }
        while (pivot_less_than(--j, pivot)) {
          if (j < lo) luaL_error(L_, "invalid order function for sorting");
        }
        if (j < i) break;
        swap(i, j);
      }
      lua_pop(L_, 1);  // pivot
      swap(hi - 1, i);
      // Recurse into the smaller part, loop on the larger one.
      if (i - lo < hi - i) {
        sort(lo, i - 1);
        lo = i + 1;
      } else {
        sort(i + 1, hi);
        hi = i - 1;
      }
    }
  }

 private:
  // Compares the values at stack indices a and b (a < b in the sort order).
  bool less_values(int a, int b) {
    if (has_cmp_) {
      lua_pushvalue(L_, 2);
      lua_pushvalue(L_, a);
      lua_pushvalue(L_, b);
      lua_call(L_, 2, 1);
      bool r = lua_toboolean(L_, -1);
      lua_pop(L_, 1);
      return r;
    }
    return lua_lessthan(L_, a, b);
  }

  bool less_elems(int i, int j) {
    lua_rawgeti(L_, 1, i);
    lua_rawgeti(L_, 1, j);
    int top = lua_gettop(L_);
    bool r = less_values(top - 1, top);
    lua_pop(L_, 2);
    return r;
  }

  bool less_than_pivot(int i, int pivot) {
    lua_rawgeti(L_, 1, i);
    bool r = less_values(lua_gettop(L_), pivot);
    lua_pop(L_, 1);
    return r;
  }

  bool pivot_less_than(int j, int pivot) {
    lua_rawgeti(L_, 1, j);
    bool r = less_values(pivot, lua_gettop(L_));
    lua_pop(L_, 1);
    return r;
  }

  void swap(int i, int j) {
    lua_rawgeti(L_, 1, i);
    lua_rawgeti(L_, 1, j);
    lua_rawseti(L_, 1, i);
    lua_rawseti(L_, 1, j);
  }

  lua_State* L_;
  bool has_cmp_;
};

int tab_sort(lua_State* L) {
  int n = checked_size(L, 1);
  luaL_checkstack(L, 40, "");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 2);
  Sorter(L).sort(1, n);
  return 0;
}

const luaL_reg kTableFunctions[] = {
    {"concat", tab_concat}, {"foreach", tab_foreach}, {"foreachi", tab_foreachi},
    {"getn", tab_getn},     {"setn", tab_setn},       {"sort", tab_sort},
    {"insert", tab_insert}, {"remove", tab_remove},   {nullptr, nullptr},
};

}  // namespace

int luaopen_table(lua_State* L) {
  luaL_openlib(L, LUA_TABLIBNAME, kTableFunctions, 0);
  return 1;
}
