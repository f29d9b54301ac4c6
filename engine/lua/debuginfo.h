// Debug information for error messages and lua_getinfo: current lines,
// names of the values involved in an error, and the raising helpers used
// by the interpreter and the rest of the runtime.
#pragma once

#include "engine/lua/state.h"

// Program counter (instruction index) of a script call record, or -1 for a
// native one.
int luaG_currentpc(lua_State* L, CallInfo* ci);
// Source line being run by a script call record, or -1 when unknown.
int luaG_currentline(lua_State* L, CallInfo* ci);

// "attempt to %s a %s value", or, when the value is a named local, global,
// field or method of the running script function,
// "attempt to %s %s `%s' (a %s value)".
[[noreturn]] void luaG_typeerror(lua_State* L, const TObject* o, const char* opname);
// The concatenation error for a failing pair: names p1 unless it is a string.
[[noreturn]] void luaG_concaterror(lua_State* L, const TObject* p1, const TObject* p2);
// The arithmetic error: names p1 when it does not convert to a number, else p2.
[[noreturn]] void luaG_aritherror(lua_State* L, const TObject* p1, const TObject* p2);
// "attempt to compare two %s values" / "attempt to compare %s with %s".
[[noreturn]] void luaG_ordererror(lua_State* L, const TObject* p1, const TObject* p2);
// Formats the message (luaO_pushvfstring directives), prefixes "source:line: "
// when the running function is a script function, and raises it.
[[noreturn]] void luaG_runerror(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Raises the value on top of the stack as a runtime error, first passing it
// through the error handler of the innermost protected call, if any.
[[noreturn]] void luaG_errormsg(lua_State* L);
