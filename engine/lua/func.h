// Prototypes, closures and upvalues.
#pragma once

#include "engine/lua/value.h"

Proto* luaF_newproto(lua_State* L);
void luaF_freeproto(lua_State* L, Proto* f);
// Bytes a prototype holds through the allocation hook (what luaF_freeproto gives back).
lu_mem luaF_protosize(const Proto* f);

// New closures (linked to the collector). Upvalue slots are left for the
// caller to fill: native upvalues are set to nil, script upvalue pointers to
// null. `env` is the environment (globals table value).
Closure* luaF_newCclosure(lua_State* L, int nelems, const TObject* env);
Closure* luaF_newLclosure(lua_State* L, int nelems, const TObject* env);
void luaF_freeclosure(lua_State* L, Closure* c);
// Bytes of a closure (what luaF_freeclosure gives back).
lu_mem luaF_closuresize(const Closure* c);

// The open upvalue of stack slot `level`, created when there is none yet.
UpVal* luaF_findupval(lua_State* L, StkId level);
// Closes every open upvalue at or above `level`: the value moves into the
// upvalue, which joins the collector's list.
void luaF_close(lua_State* L, StkId level);

// Name of the local_number-th (1-based) local variable active at pc, or null.
const char* luaF_getlocalname(const Proto* func, int local_number, int pc);
