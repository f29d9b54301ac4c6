// Table library: array-style operations on tables whose size comes from
// luaL_getn/luaL_setn.
#include <cstdint>
#include <cstring>

#include "engine/lua/calls.h"
#include "engine/lua/gc.h"
#include "engine/lua/lauxlib.h"
#include "engine/lua/lualib.h"
#include "engine/lua/numbers.h"
#include "engine/lua/state.h"
#include "engine/lua/strings.h"
#include "engine/lua/table.h"
#include "engine/lua/vm.h"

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

// Whether t[from .. to] all lie in the array part, where moving elements is
// plain copying (the element-wise raw reads and writes would give the same).
bool in_array(const Table* t, int from, int to) { return from >= 1 && to <= t->sizearray; }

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
  Table* t = hvalue(L->base);
  if (in_array(t, pos, n)) {
    luaC_barriert(L, t);
    TObject* a = t->array;
    std::memmove(a + pos, a + pos - 1, sizeof(TObject) * static_cast<std::size_t>(n - pos));
    setobj(&a[pos - 1], L->base + (value_idx - 1));
    t->flags = 0;
    return 0;
  }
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
  Table* t = hvalue(L->base);
  if (pos <= n && in_array(t, pos, n)) {
    TObject* a = t->array;
    setobj(L->top, &a[pos - 1]);  // the result
    std::memmove(a + pos - 1, a + pos, sizeof(TObject) * static_cast<std::size_t>(n - pos));
    setnilvalue(&a[n - 1]);
    t->flags = 0;
    incr_top(L);
    return 1;
  }
  lua_rawgeti(L, 1, pos);  // the result
  for (; pos < n; pos++) {
    lua_rawgeti(L, 1, pos + 1);
    lua_rawseti(L, 1, pos);
  }
  lua_pushnil(L);
  lua_rawseti(L, 1, n);
  return 1;
}

// Text of one element of table.concat: a string's own bytes, or a number's
// "%.14g" text in `digits`. False for any other value (wide strings
// included: they have no narrow text).
bool element_text(const TObject* o, char (&digits)[LUAI_MAXNUMBER2STR], const char** text, std::size_t* len) {
  if (ttisstring(o)) {
    *text = svalue(o);
    *len = tsvalue(o)->len;
    return true;
  }
  if (ttisnumber(o)) {
    *len = static_cast<std::size_t>(luaO_num2str(nvalue(o), digits));
    *text = digits;
    return true;
  }
  return false;
}

// The result is measured first and then written once, straight into the new
// string: no partial pieces are interned and joined along the way.
int tab_concat(lua_State* L) {
  size_t sep_len;
  const char* sep = luaL_optlstring(L, 2, "", &sep_len);
  int first = luaL_optint(L, 3, 1);
  int last = luaL_optint(L, 4, 0);
  luaL_checktype(L, 1, LUA_TTABLE);
  if (last == 0) last = luaL_getn(L, 1);
  // Nothing below runs scripts or the collector, so the table (argument 1)
  // keeps its elements between the two passes.
  Table* t = hvalue(L->base);
  char digits[LUAI_MAXNUMBER2STR];
  const char* text;
  std::size_t len;
  std::uint64_t total = 0;
  for (long long i = first; i <= last; i++) {
    if (!element_text(luaH_getnum(t, static_cast<int>(i)), digits, &text, &len))
      luaL_argerror(L, 1, "table contains non-strings");
    total += len;
    if (i != last) total += sep_len;
  }
  if (total > MAX_SIZET) luaL_error(L, "string size overflow");
  TLuaString* result = luaS_reserve(L, static_cast<std::size_t>(total));
  char* out = getstr(result);
  std::size_t pos = 0;
  for (long long i = first; i <= last; i++) {
    element_text(luaH_getnum(t, static_cast<int>(i)), digits, &text, &len);
    if (len > 0) std::memcpy(out + pos, text, len);
    pos += len;
    if (i != last && sep_len > 0) {
      std::memcpy(out + pos, sep, sep_len);
      pos += sep_len;
    }
  }
  setsvalue(L->top, luaS_intern(L, result));
  incr_top(L);
  luaC_checkGC(L);
  return 1;
}

// ---- sort --------------------------------------------------------------------
//
// Quicksort with a median-of-three pivot on t[1 .. n]. The order of the
// comparisons and exchanges is fixed, so that elements that compare equal end
// up in the same places on every run.

// The sorter works on the stack directly: argument 1 is the table,
// argument 2 the order function (or nil), slot 3 holds the pivot and slots
// 4 and 5 the elements being compared; calls go above them. Elements are
// read again after every comparison, since an order function may change
// the table.
class Sorter {
 public:
  explicit Sorter(lua_State* L)
      : L_(L),
        has_cmp_(!ttisnil(L->base + 1)),
        script_cmp_(ttisfunction(L->base + 1) && !clvalue(L->base + 1)->isC) {}
  ~Sorter() {
    if (entered_) luaD_leavenative(L_);
  }
  Sorter(const Sorter&) = delete;
  Sorter& operator=(const Sorter&) = delete;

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
      setobj(pivot(), element(hi - 1));
      int i = lo;
      int j = hi - 1;
      for (;;) {
        while (less_than_pivot(++i)) {
          if (i > hi) luaL_error(L_, "invalid order function for sorting");
        }
        while (pivot_less_than(--j)) {
          if (j < lo) luaL_error(L_, "invalid order function for sorting");
        }
        if (j < i) break;
        swap(i, j);
      }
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
  // Stack positions are recomputed on every use: a call may move the stack.
  Table* table() const { return hvalue(L_->base); }
  StkId pivot() const { return L_->base + 2; }
  StkId first() const { return L_->base + 3; }
  StkId second() const { return L_->base + 4; }
  const TObject* element(int i) const {
    const Table* t = table();
    if (static_cast<unsigned>(i) - 1u < static_cast<unsigned>(t->sizearray)) return &t->array[i - 1];
    return luaH_getnum(table(), i);
  }

  // Whether a < b in the sort order; both are stack slots.
  bool less_values(const TObject* a, const TObject* b) {
    if (has_cmp_) {
      StkId func = L_->top;
      setobj(func, L_->base + 1);
      setobj(func + 1, a);
      setobj(func + 2, b);
      L_->top = func + 3;
      if (script_cmp_) {
        // A script comparator: the nesting is counted once for the whole
        // sort; each comparison is the rest of luaD_call.
        if (!entered_) {
          luaD_enternative(L_);
          entered_ = true;
        }
        if (luaD_precall(L_, func, 1) == PCR_LUA) luaV_execute(L_);
        if (collection_due()) {
          // Finalizers see the nesting luaD_call would leave them.
          luaD_leavenative(L_);
          entered_ = false;
          luaC_checkGC(L_);
        }
      } else {
        luaD_call(L_, func, 1);
      }
      L_->top--;
      return !l_isfalse(L_->top);
    }
    if (ttisnumber(a) && ttisnumber(b)) return nvalue(a) < nvalue(b);
    return luaV_lessthan(L_, a, b);
  }

  bool less_elems(int i, int j) {
    setobj(first(), element(i));
    setobj(second(), element(j));
    return less_values(first(), second());
  }

  bool less_than_pivot(int i) {
    setobj(first(), element(i));
    return less_values(first(), pivot());
  }

  bool pivot_less_than(int j) {
    setobj(first(), element(j));
    return less_values(pivot(), first());
  }

  void swap(int i, int j) {
    Table* t = table();
    luaC_barriert(L_, t);
    const unsigned size = static_cast<unsigned>(t->sizearray);
    if (static_cast<unsigned>(i) - 1u < size && static_cast<unsigned>(j) - 1u < size) {
      const TObject a = t->array[i - 1];
      setobj(&t->array[i - 1], &t->array[j - 1]);
      setobj(&t->array[j - 1], &a);
    } else {
      const TObject a = *element(i);
      const TObject b = *element(j);
      setobj(luaH_setnum(L_, t, i), &b);
      setobj(luaH_setnum(L_, t, j), &a);
    }
    t->flags = 0;
  }

  bool collection_due() const {
#if defined(THORNMERE_GC_STRESS) && THORNMERE_GC_STRESS
    return true;
#else
    return G(L_)->nblocks >= G(L_)->GCnext;
#endif
  }

  lua_State* L_;
  bool has_cmp_;
  bool script_cmp_;
  bool entered_ = false;
};

int tab_sort(lua_State* L) {
  int n = checked_size(L, 1);
  luaL_checkstack(L, 40, "");
  if (!lua_isnoneornil(L, 2)) luaL_checktype(L, 2, LUA_TFUNCTION);
  lua_settop(L, 5);  // the order function, then the sorter's three slots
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
