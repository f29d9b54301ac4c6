// Tables: an array part for keys 1 .. sizearray and a chained hash part of
// 2^k nodes (Brent's variation: a colliding key that is not in its main
// position is moved to a free node). Wide strings and strings are distinct
// keys.
#pragma once

#include <bit>
#include <cstdint>

#include "engine/lua/value.h"

// Largest array part and largest node count (2^24 each).
inline constexpr int MAXABITS = 24;
inline constexpr int MAXASIZE = 1 << MAXABITS;
inline constexpr int MAXBITS = 24;

// New table with an array part of `narray` slots and a hash part of
// 2^lnhash nodes (lnhash 0: no hash part). Its metatable is the per-type
// table of tables (the default metatable while that does not exist yet).
// narray above 2^24 or lnhash above 24 raises "table overflow".
Table* luaH_new(lua_State* L, int narray, int lnhash);
void luaH_free(lua_State* L, Table* t);
// Bytes the table holds through the allocation hook (what luaH_free gives back).
lu_mem luaH_size(lua_State* L, const Table* t);
// Removes every key and value, keeping the parts' sizes (a table reused
// for a new purpose without allocating).
void luaH_clear(lua_State* L, Table* t);

// Raw reads. They never create a slot and never raise; an absent key gives
// &luaO_nilobject. The string and integer reads are inline: nearly every
// field access of a script comes through them.
// Main position of a number key: the two 32-bit halves of key + 1 (so that
// -0 and 0 agree) added, modulo ((2^k - 1) OR 1) for 2^k nodes. The divisor
// is one of MAXBITS + 1 values, so each gets its reciprocal
// M = floor((2^64 - 1) / d) + 1 once, and the remainder is the high half of
// (M * h mod 2^64) * d, exact for every 32-bit h and divisor (Lemire, Kaser
// and Kurz, "Faster remainder by direct computation"); for d = 1, M wraps
// to 0 and so does the remainder. Integer keys outside the array part (0,
// negatives, sparse keys) come here on every access.
struct NodeModuli {
  std::uint64_t reciprocal[MAXBITS + 1];
  constexpr NodeModuli() : reciprocal() {
    for (int k = 0; k <= MAXBITS; k++) {
      std::uint64_t d = ((std::uint64_t{1} << k) - 1) | 1;
      reciprocal[k] = UINT64_MAX / d + 1;
    }
  }
};
inline constexpr NodeModuli kNodeModuli;

inline lu_int32 luaH_nummainpos(const Table* t, lua_Number key) {
  const std::uint64_t bits = std::bit_cast<std::uint64_t>(key + 1.0);
  const lu_int32 sum = static_cast<lu_int32>(bits) + static_cast<lu_int32>(bits >> 32);
  const std::uint64_t d = ((std::uint64_t{1} << t->lsizenode) - 1) | 1;
  const std::uint64_t low = kNodeModuli.reciprocal[t->lsizenode] * sum;
  return static_cast<lu_int32>((static_cast<unsigned __int128>(low) * d) >> 64);
}

// Hash-part lookup of a number key (array part not consulted).
inline const TObject* luaH_getnumhash(Table* t, lua_Number key) {
  const Node* n = t->node + luaH_nummainpos(t, key);
  for (;;) {
    if (n->i_key.tt == LUA_TNUMBER && n->i_key.value.n == key) return gval(n);
    if (n->i_key.next == 0) return &luaO_nilobject;
    n += n->i_key.next;
  }
}
// Lookup of a key of any tag (the general case of luaH_get).
const TObject* luaH_getany(Table* t, const TObject* key);

// Walks the chain from a string's main position (hash AND node count - 1)
// for a key of tag `tag` that is the same object.
inline const TObject* luaH_getanystr(Table* t, const TLuaString* key, int tag) {
  const Node* n = t->node + (key->hash & static_cast<lu_int32>(sizenode(t) - 1));
  for (;;) {
    if (n->i_key.value.gc == key && n->i_key.tt == tag) return gval(n);
    if (n->i_key.next == 0) return &luaO_nilobject;
    n += n->i_key.next;
  }
}
inline const TObject* luaH_getstr(Table* t, TLuaString* key) {  // tag 4 key
  return luaH_getanystr(t, key, LUA_TSTRING);
}
inline const TObject* luaH_getwstr(Table* t, TLuaString* key) {  // tag 9 key
  return luaH_getanystr(t, key, LUA_TWSTRING);
}
inline const TObject* luaH_getnum(Table* t, int key) {
  if (static_cast<unsigned>(key) - 1u < static_cast<unsigned>(t->sizearray)) return &t->array[key - 1];
  return luaH_getnumhash(t, static_cast<lua_Number>(key));
}
inline const TObject* luaH_get(Table* t, const TObject* key) {
  if (key->tt == LUA_TSTRING) return luaH_getstr(t, static_cast<TLuaString*>(key->value.gc));
  return luaH_getany(t, key);
}

// Slot for a key, created (value nil) when absent; the caller stores the
// value. May rehash. A nil key raises "table index is nil", a NaN key
// "table index is NaN". luaH_set and luaH_setstr clear the table's
// metamethod cache (t->flags), since any table may serve as a metatable.
TObject* luaH_set(lua_State* L, Table* t, const TObject* key);
TObject* luaH_setnum(lua_State* L, Table* t, int key);
TObject* luaH_setstr(lua_State* L, Table* t, TLuaString* key);
// luaH_set for a key the caller has just looked up and found absent: the
// lookup is not repeated.
TObject* luaH_newkey(lua_State* L, Table* t, const TObject* key);

// Traversal: `key` is a stack slot holding the previous key (nil to start).
// On success writes the next key into key[0] and its value into key[1] and
// returns 1; returns 0 at the end. A key not in the table raises "invalid
// key for `next'".
int luaH_next(lua_State* L, Table* t, StkId key);

// Element count of lua_tablesize: the raw field "n" truncated toward zero
// when it is a number, else the larger of the last non-nil array position
// and the largest numeric key of the hash part with a non-nil value.
// Saturates at the int range.
int luaH_tablesize(lua_State* L, Table* t);

// Main position of a key in the hash part (exposed for tests).
Node* luaH_mainposition(const Table* t, const TObject* key);
