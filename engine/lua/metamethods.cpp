// Metamethod events and their lookup.
#include "engine/lua/metamethods.h"

#include "engine/lua/state.h"
#include "engine/lua/strings.h"
#include "engine/lua/table.h"

// Indexed directly by type tag, so the order must match the LUA_T constants: tags 2 and 7 both
// read "userdata", and LUA_TNONE (-1) has no entry.
const char* const luaT_typenames[] = {"nil",      "boolean",  "userdata", "number",  "string", "table",
                                      "function", "userdata", "thread",   "wstring", "proto",  "upval"};

void luaT_init(lua_State* L) {
  // tmname is indexed by TMS, so these names must stay in the enum's order.
  static const char* const kEventNames[TM_N] = {"__index", "__newindex", "__gc",  "__mode",   "__eq",
                                                "__add",   "__sub",      "__mul", "__div",    "__pow",
                                                "__unm",   "__lt",       "__le",  "__concat", "__call"};
  for (int i = 0; i < TM_N; i++) {
    TLuaString* name = luaS_new(L, kEventNames[i]);
    // tmname holds bare pointers, so the names must never be collected.
    luaS_fix(L, name);
    G(L)->tmname[i] = name;
  }
}

const TObject* luaT_gettm(Table* events, TMS e, TLuaString* ename) {
  const TObject* tm = luaH_getstr(events, ename);
  if (ttisnil(tm)) {
    // Remembers the absence in a one-byte mask, hence only events up to TM_EQ: a missing __gc (2)
    // sets bit value 4.
    if (e <= TM_EQ) events->flags = static_cast<lu_byte>(events->flags | (1u << e));
    return nullptr;
  }
  return tm;
}

TLuaString* luaT_eventname(lua_State* L, TMS e) { return G(L)->tmname[e]; }

TMetaSource luaT_metasource(lua_State* L, const TObject* o) {
  switch (ttype(o)) {
    case LUA_TTABLE: return {hvalue(o)->metatable, &luaO_nilobject};
    case LUA_TUSERDATA: return {uvalue(o)->metatable, &luaO_nilobject};
    default:
      // Guards the per-type slots 0 to 10; LUA_TUPVAL (11) gets nil.
      if (ttype(o) < 0 || ttype(o) >= LUA_NUMTYPETABLES) return {nullptr, &luaO_nilobject};
      return {nullptr, typetable(L, ttype(o))};
  }
}

// Never returns null, unlike luaT_gettm: a table without a metatable yields luaO_nilobject.
const TObject* luaT_gettmbyobj(lua_State* L, const TObject* o, TMS event) {
  TMetaSource m = luaT_metasource(L, o);
  // Values that cannot carry a metatable: their per-type table stands for
  // every metamethod (nil for nil values).
  if (m.own == nullptr) return m.shared;
  return luaH_getstr(m.own, G(L)->tmname[event]);
}
