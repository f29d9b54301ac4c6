// Standard libraries of the script runtime. Each opener registers its
// functions in the state and returns the number of values it left on the
// stack (the library table, or for the base library the coroutine table).
#pragma once

#include "engine/lua/lua.h"

#define LUA_COLIBNAME "coroutine"
#define LUA_TABLIBNAME "table"
#define LUA_STRLIBNAME "string"
#define LUA_MATHLIBNAME "math"

// Base functions in the globals table, `newproxy`, the coroutine table,
// `_LOADED`, and the per-type tables in the registry ("_boolean" ...
// "_wstring").
int luaopen_base(lua_State* L);
// The table "table".
int luaopen_table(lua_State* L);
// The table "math" and the global `__pow` used by `^` on non-numbers.
int luaopen_math(lua_State* L);
// The table "string", which also becomes the per-type table of strings.
int luaopen_string(lua_State* L);
