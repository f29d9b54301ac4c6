// Stack and call-record management, calls, protected calls, errors and
// coroutines.
//
// Errors are C++ exceptions (LuaError) carrying the status and the error
// value; they never cross a frame by longjmp. Each protected call installs
// a lua_longjmp recovery point on the running thread so that a throw can
// tell whether anything will catch it (if not, the panic function runs and
// the process exits with code 1).
#pragma once

#include <cstddef>

#include "engine/lua/state.h"

// ---- errors ---------------------------------------------------------------------

// The exception of a script error. `value` is the error object (for status 1
// and 3 the value on top of the stack when raised; the fixed messages for
// statuses 4 and 5 are supplied by the catcher).
struct LuaError {
  int status;
  TObject value;
};

struct lua_longjmp {
  lua_longjmp* previous;
  int status;
};

// Raises `status` with the value on top of L's stack as the error object
// (nil when the stack is empty). Never returns.
[[noreturn]] void luaD_throw(lua_State* L, int status);

// Runs f(L, ud) under a recovery point; returns 0 or the error status.
// The error value is NOT placed anywhere: see luaD_pcall.
using Pfunc = void (*)(lua_State* L, void* ud);
int luaD_rawrunprotected(lua_State* L, Pfunc f, void* ud);

// Protected call: on error closes the upvalues above `oldtop` (a stack
// offset), puts the error object at oldtop ("not enough memory" for
// status 4, "error in error handling" for status 5), restores the call
// state and returns the status. `ef` is the stack offset of the error
// handler (0: none).
int luaD_pcall(lua_State* L, Pfunc func, void* u, std::ptrdiff_t oldtop, std::ptrdiff_t ef);

// ---- stack ----------------------------------------------------------------------

void luaD_reallocstack(lua_State* L, int newsize);
void luaD_growstack(lua_State* L, int n);
void luaD_reallocCI(lua_State* L, int newsize);
// Shrinking for the collector: never raise; false when memory is refused.
bool luaD_shrinkstack(lua_State* L, int newsize);
bool luaD_shrinkCI(lua_State* L, int newsize);
// Makes room for n more slots above L->top (may move the stack).
inline void luaD_checkstack(lua_State* L, int n) {
  if (reinterpret_cast<char*>(L->stack_last) - reinterpret_cast<char*>(L->top) <=
      static_cast<std::ptrdiff_t>(n) * static_cast<std::ptrdiff_t>(sizeof(TObject)))
    luaD_growstack(L, n);
}
// Pushes one slot (top must already hold the value).
inline void incr_top(lua_State* L) {
  luaD_checkstack(L, 1);
  L->top++;
}

// ---- calls ----------------------------------------------------------------------

// Outcome of luaD_precall.
enum PrecallResult {
  PCR_LUA = 0,   // a script frame was pushed; run the interpreter on L->ci
  PCR_C = 1,     // a native function ran; its results are in place
  PCR_YIELD = 2  // a native function yielded (its record is flagged CI_YIELD)
};

// Prepares the call of the value at `func` with the arguments above it up to
// L->top. A non-function is replaced by its __call metamethod (type error
// "call" when there is none). For a script function: pushes a call record
// (nresults stored in it, flagged CI_LOOPENTRY: a caller that runs it
// inside its own interpreter loop clears the flag), fixes the parameters
// (nil for missing, `arg` table for varargs), clears the registers and
// returns PCR_LUA. For a
// native function: pushes a record with LUA_MINSTACK free slots, calls it,
// and unless it yielded performs luaD_poscall and returns PCR_C.
int luaD_precall(lua_State* L, StkId func, int nresults);

// Ends the running call record: moves the values from firstResult up to
// L->top into the function's slot, adjusted to the record's nresults (nil
// fill / drop; LUA_MULTRET keeps all), pops the record, restores L->base and
// leaves L->top just above the last result.
void luaD_poscall(lua_State* L, StkId firstResult);

// Calls the value at `func` (arguments above it) and leaves `nresults`
// results from func on (all for LUA_MULTRET). Counts nested native calls
// ("C stack overflow" at 200, status 5 from 225), runs a collection step
// when due afterwards.
void luaD_call(lua_State* L, StkId func, int nresults);

// The nesting count of luaD_call on its own, for a native function that
// calls script functions many times in a row (table.sort's comparator): it
// enters once, then runs each call with luaD_precall/luaV_execute and
// luaC_checkGC, then leaves. Entering raises as luaD_call does.
void luaD_enternative(lua_State* L);
inline void luaD_leavenative(lua_State* L) {
  L->nCcalls--;
  G(L)->ccalls--;
}

// Loads a chunk in protected mode (recognising the FF FE signature of 16-bit
// text) and pushes the new closure; on error the error object is pushed
// instead. Returns the status.
int luaD_protectedparser(lua_State* L, ZIO* z, int bin);

// Hooks never run in this runtime (there is no way to install one).
inline void luaD_callhook(lua_State*, int, int) {}
