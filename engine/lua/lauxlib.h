// Auxiliary library of the script runtime: argument checks, error helpers,
// table sizes, chunk loading from buffers and files, and the string buffer
// used by the standard libraries to build results piece by piece.
//
// Every function runs in the calling state; check failures raise a script
// error (lua_error) and never return.
#pragma once

#include "engine/lua/lua.h"

#include <cstddef>
#include <cstdio>

// Size of the in-line array of a luaL_Buffer.
#define LUAL_BUFFERSIZE 512

struct luaL_reg {
  const char* name;
  lua_CFunction func;
};

// Registers the functions of `l` (terminated by a null name). With a library
// name the functions go into the global table of that name (created unless a
// table is already there), which is left on the stack; without one they go
// into the table just below the `nup` upvalues on the stack. Each function
// receives copies of the `nup` values on top of the stack, which are popped.
void luaL_openlib(lua_State* L, const char* libname, const luaL_reg* l, int nup);

// Pushes field `e` of the metatable of the value at `obj` and returns 1;
// returns 0 and pushes nothing when there is no such field.
int luaL_getmetafield(lua_State* L, int obj, const char* e);
// Calls metafield `e` of the value at `obj` with that value; returns 1 with
// the result pushed, or 0 when there is no such field.
int luaL_callmeta(lua_State* L, int obj, const char* e);

[[noreturn]] int luaL_typerror(lua_State* L, int narg, const char* tname);
[[noreturn]] int luaL_argerror(lua_State* L, int numarg, const char* extramsg);

const char* luaL_checklstring(lua_State* L, int numArg, size_t* l);
const char* luaL_optlstring(lua_State* L, int numArg, const char* def, size_t* l);
// The units of a wide-string argument (a number is converted in place).
const lua_WChar* luaL_checklwstring(lua_State* L, int numArg, size_t* l);
lua_Number luaL_checknumber(lua_State* L, int numArg);
lua_Number luaL_optnumber(lua_State* L, int nArg, lua_Number def);

void luaL_checkstack(lua_State* L, int sz, const char* msg);
void luaL_checktype(lua_State* L, int narg, int t);
void luaL_checkany(lua_State* L, int narg);

// Pushes "chunk:line: " for the function running at `lvl` when it is a
// script function with line information, else the empty string.
void luaL_where(lua_State* L, int lvl);
// Raises the formatted message (lua_pushfstring directives) prefixed with
// the position of the calling script function.
[[noreturn]] int luaL_error(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Table sizes: the numeric field "n", else the size recorded by luaL_setn,
// else the count of consecutive non-nil elements from 1.
int luaL_getn(lua_State* L, int t);
void luaL_setn(lua_State* L, int t, int n);

// Loaders: status 0 with the chunk's function pushed, otherwise the status
// (LUA_ERRFILE, LUA_ERRSYNTAX, LUA_ERRMEM) with the message pushed.
int luaL_loadfile(lua_State* L, const char* filename);

// Where luaL_loadfile (and so loadfile, dofile and require) finds files. With
// no opener set it goes through the engine's file layer, whose logical names
// stay inside the game's folders. A host that runs scripts as a command-line
// program sets an opener of plain paths instead: it returns a stream open for
// reading in binary mode, or null with errno saying why (the reason then
// appears in the "cannot read" message). The stream is read in large blocks
// and closed by the loader. A null opener restores the file layer.
using luaL_FileOpener = std::FILE* (*)(const char* filename);
void luaL_setfileopener(lua_State* L, luaL_FileOpener opener);
int luaL_loadbuffer(lua_State* L, const char* buff, size_t sz, const char* name);

// Load and run; an error message goes to the global _ALERT when that is a
// function, else to the standard error stream. Returns the status.
int lua_dobuffer(lua_State* L, const char* buff, size_t sz, const char* name);
int lua_dostring(lua_State* L, const char* str);

#define luaL_argcheck(L, cond, numarg, extramsg)     \
  do {                                               \
    if (!(cond)) luaL_argerror(L, numarg, extramsg); \
  } while (0)
#define luaL_checkstring(L, n) (luaL_checklstring(L, (n), nullptr))
#define luaL_optstring(L, n, d) (luaL_optlstring(L, (n), (d), nullptr))
#define luaL_checkint(L, n) (luaL_numbertoint(luaL_checknumber(L, n)))
#define luaL_checklong(L, n) (static_cast<long>(luaL_numbertoint(luaL_checknumber(L, n))))
#define luaL_optint(L, n, d) (luaL_numbertoint(luaL_optnumber(L, n, static_cast<lua_Number>(d))))
#define luaL_optlong(L, n, d) \
  (static_cast<long>(luaL_numbertoint(luaL_optnumber(L, n, static_cast<lua_Number>(d)))))

// Truncates toward zero into the range of int (NaN gives 0, values beyond
// the range saturate).
int luaL_numbertoint(lua_Number n);

// ---- string buffer ---------------------------------------------------------
//
// While a buffer is in use it owns the stack slots above the position it
// started at: full arrays are pushed there as pieces (strings for a narrow
// buffer, wide strings for a wide one) and joined with lua_concat.

struct luaL_Buffer {
  char* p;   // current write position in `buffer`
  int lvl;   // pieces pushed on the stack so far
  int wide;  // 1 for a wide buffer, 0 for a narrow one
  lua_State* L;
  char buffer[LUAL_BUFFERSIZE];
};

void luaL_buffinit(lua_State* L, luaL_Buffer* B);
void luaL_wbuffinit(lua_State* L, luaL_Buffer* B);
// Flushes the array and returns it empty (LUAL_BUFFERSIZE bytes of room).
char* luaL_prepbuffer(luaL_Buffer* B);
void luaL_addlstring(luaL_Buffer* B, const char* s, size_t l);
void luaL_addstring(luaL_Buffer* B, const char* s);
void luaL_addlwstring(luaL_Buffer* B, const lua_WChar* s, size_t l);
// Adds the string or number on top of the stack (and pops it).
void luaL_addvalue(luaL_Buffer* B);
void luaL_pushresult(luaL_Buffer* B);

inline void luaL_putchar(luaL_Buffer* B, char c) {
  if (B->p >= B->buffer + LUAL_BUFFERSIZE) luaL_prepbuffer(B);
  *B->p++ = c;
}
inline void luaL_addsize(luaL_Buffer* B, size_t n) { B->p += n; }
