// Allocation through the state's hook, with the byte count the collector uses.
#include "engine/lua/memory.h"

#include <cstdlib>

#include "engine/lua/calls.h"
#include "engine/lua/debuginfo.h"
#include "engine/lua/state.h"

namespace {

// Process-wide settings copied into every new state.
lua_Allocator g_alloc = luaM_defaultalloc;
void* g_allocdata = nullptr;
std::size_t g_initialbuffer = 0;

}  // namespace

void* luaM_defaultalloc(void*, void* block, std::size_t, std::size_t newsize, int, int) {
  if (newsize == 0) {
    std::free(block);
    return nullptr;
  }
  // New blocks skip realloc's own checks for a null block.
  return block == nullptr ? std::malloc(newsize) : std::realloc(block, newsize);
}

void lua_setallocator(lua_Allocator hook, void* datum) {
  g_alloc = hook ? hook : luaM_defaultalloc;
  g_allocdata = hook ? datum : nullptr;
}

lua_Allocator lua_getallocator(void** datum) {
  if (datum) *datum = g_allocdata;
  return g_alloc;
}

void lua_setinitialbuffersize(std::size_t bytes) { g_initialbuffer = bytes; }

lua_Allocator luaM_processalloc(void** datum) {
  *datum = g_allocdata;
  return g_alloc;
}

std::size_t luaM_processbuffersize() { return g_initialbuffer; }

void luaM_toobig(lua_State* L) { luaG_runerror(L, "memory allocation error: block too big"); }

void* luaM_realloc(lua_State* L, void* block, lu_mem oldsize, lu_mem newsize) {
  if (newsize >= MAX_SIZET) luaM_toobig(L);
  if (block == nullptr && newsize == 0) return nullptr;
  global_State* g = G(L);
  void* result = g->alloc(g->allocdata, block, oldsize, newsize, 0, L->scratch);
  if (result == nullptr && newsize > 0) luaD_throw(L, LUA_ERRMEM);
  g->nblocks = g->nblocks - oldsize + newsize;
  return result;
}

void* luaM_tryrealloc(lua_State* L, void* block, lu_mem oldsize, lu_mem newsize) {
  if (newsize >= MAX_SIZET) return nullptr;
  global_State* g = G(L);
  void* result = g->alloc(g->allocdata, block, oldsize, newsize, 0, L->scratch);
  if (result == nullptr && newsize > 0) return nullptr;
  g->nblocks = g->nblocks - oldsize + newsize;
  return result;
}

void* luaM_growaux(lua_State* L, void* block, int* size, std::size_t elemsize, int limit,
                   const char* errormsg) {
  constexpr int kMinGrow = 4;
  int newsize;
  if (*size >= limit / 2) {
    if (*size > limit - kMinGrow) luaG_runerror(L, "%s", errormsg);
    newsize = limit;
  } else {
    newsize = *size * 2;
    if (newsize < kMinGrow) newsize = kMinGrow;
  }
  if (static_cast<std::size_t>(newsize) > MAX_SIZET / elemsize) luaM_toobig(L);
  void* nb =
      luaM_realloc(L, block, static_cast<lu_mem>(*size) * elemsize, static_cast<lu_mem>(newsize) * elemsize);
  *size = newsize;
  return nb;
}
