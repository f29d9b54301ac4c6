// Metamethod events and their lookup, per-type tables included.
#pragma once

#include "engine/lua/value.h"

// Event order is fixed: the first five are cached as "absent" in
// Table::flags of a metatable.
enum TMS {
  TM_INDEX,
  TM_NEWINDEX,
  TM_GC,
  TM_MODE,
  TM_EQ,  // last event cached in Table::flags
  TM_ADD,
  TM_SUB,
  TM_MUL,
  TM_DIV,
  TM_POW,
  TM_UNM,
  TM_LT,
  TM_LE,
  TM_CONCAT,
  TM_CALL,
  TM_N
};

// Type names by tag (0 .. 11): "nil", "boolean", "userdata", "number",
// "string", "table", "function", "userdata", "thread", "wstring", "proto",
// "upval".
extern const char* const luaT_typenames[];
inline const char* luaT_typename(int tag) { return tag < 0 ? "no value" : luaT_typenames[tag]; }

// Interns the 15 event names into G(L)->tmname and fixes them.
void luaT_init(lua_State* L);

// Raw lookup of event `e` (name `ename`) in a metatable. For the cached
// events a miss sets the absent bit in events->flags and gives null; other
// misses give null as well. The result is never nil.
const TObject* luaT_gettm(Table* events, TMS e, TLuaString* ename);

// Where the metamethods of a value live. A table or full userdata carries a
// metatable of its own (`own`, null only before the state is open); a value
// of any other tag has none and shares the per-type table slot of its tag
// (`shared`: the slot itself, which may hold any value; the nil object for
// tags without a slot and for values with a metatable of their own).
struct TMetaSource {
  Table* own;
  const TObject* shared;
};
TMetaSource luaT_metasource(lua_State* L, const TObject* o);

// Metamethod of a value for an event: for a table or full userdata the field
// of its metatable (nil object when absent); for every other value the
// per-type table slot of its tag itself (the table, not a field of it; nil
// for nil values). Never null.
const TObject* luaT_gettmbyobj(lua_State* L, const TObject* o, TMS event);

// Fast check of a cached event in a metatable (may be null): null when absent.
// The names of the events are G(L)->tmname (state.h); luaT_eventname
// reads them without including the whole state here.
TLuaString* luaT_eventname(lua_State* L, TMS e);
inline const TObject* luaT_fasttm(lua_State* L, Table* et, TMS e) {
  if (et == nullptr || (e <= TM_EQ && (et->flags & (1u << e)) != 0)) return nullptr;
  return luaT_gettm(et, e, luaT_eventname(L, e));
}
