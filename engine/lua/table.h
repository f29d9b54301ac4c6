// Tables: an array part for keys 1 .. sizearray and a chained hash part of
// 2^k nodes (Brent's variation: a colliding key that is not in its main
// position is moved to a free node). Wide strings and strings are distinct
// keys.
#pragma once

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

// Raw reads. They never create a slot and never raise; an absent key gives
// &luaO_nilobject.
const TObject* luaH_getnum(Table* t, int key);
const TObject* luaH_getstr(Table* t, TLuaString* key);   // tag 4 key
const TObject* luaH_getwstr(Table* t, TLuaString* key);  // tag 9 key
const TObject* luaH_get(Table* t, const TObject* key);

// Slot for a key, created (value nil) when absent; the caller stores the
// value. May rehash. A nil key raises "table index is nil", a NaN key
// "table index is NaN". luaH_set and luaH_setstr clear the table's
// metamethod cache (t->flags), since any table may serve as a metatable.
TObject* luaH_set(lua_State* L, Table* t, const TObject* key);
TObject* luaH_setnum(lua_State* L, Table* t, int key);
TObject* luaH_setstr(lua_State* L, Table* t, TLuaString* key);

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
