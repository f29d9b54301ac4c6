// The string table: one intern table for strings (tag 4) and wide strings
// (tag 9). Interned text is compared by address everywhere.
// Also the creation of full userdata and the runtime's formatted messages.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstring>

#include "engine/lua/value.h"

// Hashes as stored in TLuaString::hash (at most 32 positions sampled, from the
// end towards the start).
lu_int32 luaS_hash(const char* s, std::size_t len);
lu_int32 luaS_whash(const char16_t* s, std::size_t len);

// Resizes the bucket array (a power of two).
void luaS_resize(lua_State* L, int newsize);
// The same without raising; false (table unchanged) when memory is refused.
bool luaS_tryresize(lua_State* L, int newsize);

// Interns text. These never run a collection step themselves.
TLuaString* luaS_newlstr(lua_State* L, const char* s, std::size_t len);
TLuaString* luaS_newlwstr(lua_State* L, const char16_t* s, std::size_t len);
// A string whose text is written in place, for results whose length is
// known before their bytes: luaS_reserve returns an object of `len` bytes
// (terminated) that is not interned yet and must not escape; the caller
// fills getstr() and then calls luaS_intern, which returns the interned
// string with that text: the reserved object, or an equal string that was
// already interned (the reserved one is then freed). Nothing may raise in
// between (the reserved object would leak).
TLuaString* luaS_reserve(lua_State* L, std::size_t len);
TLuaString* luaS_intern(lua_State* L, TLuaString* reserved);
// Interns a zero-terminated text. Native code pushes the same few texts
// (field and metamethod names) over and over, so the result is first
// looked up in a small cache indexed by the text's address and confirmed
// by comparing the text.
TLuaString* luaS_newcstr(lua_State* L, const char* s);
inline TLuaString* luaS_new(lua_State* L, const char* s) { return luaS_newcstr(L, s); }
template <std::size_t N>
inline TLuaString* luaS_newliteral(lua_State* L, const char (&s)[N]) {
  return luaS_newlstr(L, s, N - 1);
}
// Interns the narrow text as a wide string, one unit per byte.
TLuaString* luaS_newwidened(lua_State* L, const char* s, std::size_t len);

// Keeps a string from ever being collected.
void luaS_fix(lua_State* L, TLuaString* s);

// Frees every string (closing the state).
void luaS_freeall(lua_State* L);

// New full userdata with `size` bytes of data, rounded up to an even length;
// its metatable is the per-type table of userdata. Not pushed.
Udata* luaS_newudata(lua_State* L, std::size_t size);
// New boxed pointer (length 1) holding p.
Udata* luaS_newboxed(lua_State* L, void* p);

// Formats like lua_pushfstring (%% %c %d %f %s; %s of null gives "(null)";
// %f uses "%.14g"), pushes the result on L's stack and returns its text.
const char* luaO_pushvfstring(lua_State* L, const char* fmt, va_list argp);
const char* luaO_pushfstring(lua_State* L, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Short form of a chunk's source name for messages (at most bufflen bytes
// with the terminator): "=name" gives name, "@file" gives the file name
// (shortened from the left with "..."), other text gives [string "first
// line..."].
void luaO_chunkid(char* out, const char* source, int bufflen);
