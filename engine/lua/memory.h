// Every block of the script runtime comes from the state's allocation hook,
// and the bytes in use are counted for the collector.
#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/lua/value.h"

// The default hook: realloc/free, sizes ignored.
void* luaM_defaultalloc(void* datum, void* block, std::size_t oldsize, std::size_t newsize, int reserved,
                        int scratch);

// Process-wide settings that lua_open copies (set with lua_setallocator and
// lua_setinitialbuffersize from lua.h).
lua_Allocator luaM_processalloc(void** datum);
std::size_t luaM_processbuffersize();

// Reallocates a block through the hook of L's global state and keeps the
// byte count. A new size of 0 frees. Raises "memory allocation error: block
// too big" for 4294967293 bytes or more, and status 4 ("not enough memory")
// when the hook fails.
void* luaM_realloc(lua_State* L, void* block, lu_mem oldsize, lu_mem newsize);

// Like luaM_realloc but never raises: returns null when the hook refuses
// (the old block then stays valid and counted). For optional shrinking.
void* luaM_tryrealloc(lua_State* L, void* block, lu_mem oldsize, lu_mem newsize);

// The state's lists of freed small blocks (see memory.cpp): set up once the
// hook is known; at the start of every collection the blocks listed become
// old ones, which luaM_releaseold (called by the collector's steps) gives
// back to malloc while the lists hold more bytes than are in use, unless
// requests take them first; all are freed when the state closes.
void luaM_initsmall(global_State* g);
void luaM_agesmall(global_State* g);
// Frees up to `budget` old blocks while the listed blocks come to more
// bytes than are in use; true while that is still so.
bool luaM_releaseold(global_State* g, long budget);
void luaM_releasesmall(global_State* g);

// A new block of `size` bytes, all zero (counted like luaM_realloc's). With
// the default hook a block of 32 KB or more comes from calloc, which need not clear
// memory fresh from the system: a big vector whose empty state is all zero
// bytes is then not written twice.
void* luaM_newzeroed(lua_State* L, lu_mem size);

// Raises "memory allocation error: block too big".
[[noreturn]] void luaM_toobig(lua_State* L);

inline void luaM_free(lua_State* L, void* block, lu_mem size) { luaM_realloc(L, block, size, 0); }

template <class T>
T* luaM_new(lua_State* L) {
  return static_cast<T*>(luaM_realloc(L, nullptr, 0, sizeof(T)));
}
template <class T>
void luaM_freeobj(lua_State* L, T* p) {
  luaM_realloc(L, p, sizeof(T), 0);
}

// Vector of n elements; n * sizeof(T) beyond the largest block raises
// "memory allocation error: block too big".
template <class T>
T* luaM_reallocvector(lua_State* L, T* v, std::size_t oldn, std::size_t n) {
  if (n > MAX_SIZET / sizeof(T)) luaM_toobig(L);
  return static_cast<T*>(luaM_realloc(L, v, oldn * sizeof(T), n * sizeof(T)));
}
template <class T>
T* luaM_newvector(lua_State* L, std::size_t n) {
  return luaM_reallocvector<T>(L, nullptr, 0, n);
}
template <class T>
void luaM_freearray(lua_State* L, T* v, std::size_t n) {
  luaM_realloc(L, v, n * sizeof(T), 0);
}

// Grows `v` (with `size` allocated elements) so that element `nelems` fits:
// doubles it (at least 4 elements); when doubling would pass `limit` takes
// the limit if at least 4 more elements then fit, else raises `errormsg`
// as a runtime error.
void* luaM_growaux(lua_State* L, void* block, int* size, std::size_t elemsize, int limit,
                   const char* errormsg);
template <class T>
void luaM_growvector(lua_State* L, T*& v, int nelems, int& size, int limit, const char* errormsg) {
  if (nelems + 1 > size) v = static_cast<T*>(luaM_growaux(L, v, &size, sizeof(T), limit, errormsg));
}
