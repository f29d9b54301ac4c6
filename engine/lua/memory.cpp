// Allocation through the state's hook, with the byte count the collector uses.
#include "engine/lua/memory.h"

#include <cstdlib>
#include <cstring>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

#include "engine/lua/calls.h"
#include "engine/lua/debuginfo.h"
#include "engine/lua/gc.h"
#include "engine/lua/state.h"

namespace {

// Process-wide settings copied into every new state.
lua_Allocator g_alloc = luaM_defaultalloc;
void* g_allocdata = nullptr;
std::size_t g_initialbuffer = 0;

// ---- small blocks ----
//
// With the default hook, glibc's malloc gives a request of n bytes a chunk
// of max(32, (n + 23) rounded down to 16) bytes, 8 of them its header. Every
// block of up to kSmallMax bytes is asked for at its chunk's full capacity,
// so that any two blocks of one chunk size can stand in for each other:
// a freed one goes onto its class's list in the global state and the next
// request of that class takes it back, without malloc's and free's bin
// upkeep (which, after a sweep has freed thousands of objects, is where an
// allocation-heavy script spent its time). The chunk sizes are the ones
// malloc would have used anyway, so no memory is added per block. At the
// start of a collection the lists become the old lists, which later
// requests still draw on. While the listed blocks come to more bytes than
// the objects in use (a heap that shrank), the collector's sweep steps hand
// old blocks back to malloc, a few hundred at a time (handing them all back
// at once would lengthen the collection's pause). Below that they stay
// listed: between two collections a program allocates about as many bytes
// as it has in use, and blocks given back to malloc would only be asked for
// again, each at the price of malloc's and free's bin upkeep. Everything
// goes back when the state closes. A state with a hook of its own never
// uses them; the hook sees every call.

constexpr lu_mem kSmallMax = 248;  // capacity of the largest class (chunk of 256)

inline int small_class(lu_mem n) { return n <= 24 ? 0 : static_cast<int>((n + 7) >> 4) - 1; }
inline std::size_t class_capacity(int c) { return 16 * static_cast<std::size_t>(c) + 24; }
inline bool is_small(lu_mem n) { return n - 1 < kSmallMax; }  // 1 .. kSmallMax

// Under AddressSanitizer a listed block is poisoned whole and a handed-out
// one beyond the bytes asked for, so that stray accesses are still reported.
inline void poison(const void* p, std::size_t n) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_POISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}
inline void unpoison(const void* p, std::size_t n) {
#if defined(__SANITIZE_ADDRESS__)
  ASAN_UNPOISON_MEMORY_REGION(p, n);
#else
  (void)p;
  (void)n;
#endif
}

void* take_small(global_State* g, lu_mem n) {
  const int c = small_class(n);
  const std::size_t capacity = class_capacity(c);
  void* block = g->smallfree[c];
  if (block != nullptr) {
    g->smallbytes -= capacity;
    unpoison(block, capacity);
    g->smallfree[c] = *static_cast<void**>(block);
    // The next request of the class reads the link of the block now at the
    // head: a block the sweep freed long ago is rarely still in the cache,
    // so it is fetched while the program uses this one.
    __builtin_prefetch(g->smallfree[c], 1);
  } else if ((block = g->smallold[c]) != nullptr) {
    g->smallbytes -= capacity;
    unpoison(block, capacity);
    g->smallold[c] = *static_cast<void**>(block);
    __builtin_prefetch(g->smallold[c], 1);
  } else {
    block = std::malloc(capacity);
    if (block == nullptr) return nullptr;
  }
  poison(static_cast<char*>(block) + n, capacity - n);
  return block;
}

void put_small(global_State* g, void* block, lu_mem n) {
  const int c = small_class(n);
  g->smallbytes += class_capacity(c);
  unpoison(block, class_capacity(c));
  if (g->smallfree[c] == nullptr) g->smalltail[c] = block;
  *static_cast<void**>(block) = g->smallfree[c];
  g->smallfree[c] = block;
  poison(block, class_capacity(c));
}

// Frees a list's blocks, up to `budget` of them and while more than `keep`
// bytes are listed; returns the rest of the list and lowers the budget.
void* free_blocks(global_State* g, void* block, int c, long* budget, lu_mem keep) {
  while (block != nullptr && *budget > 0 && g->smallbytes > keep) {
    unpoison(block, class_capacity(c));
    void* next = *static_cast<void**>(block);
    std::free(block);
    g->smallbytes -= class_capacity(c);
    block = next;
    --*budget;
  }
  return block;
}

// Size to ask the hook for: a small block's full class capacity (see above).
inline lu_mem hook_size(const global_State* g, lu_mem n) {
  return g->smallcache && is_small(n) ? class_capacity(small_class(n)) : n;
}

}  // namespace

void luaM_initsmall(global_State* g) {
  g->smallcache = g->alloc == luaM_defaultalloc;
  for (int c = 0; c < SMALLBLOCK_CLASSES; c++) {
    g->smallfree[c] = nullptr;
    g->smallold[c] = nullptr;
    g->smalltail[c] = nullptr;
  }
  g->smallbytes = 0;
}

void luaM_agesmall(global_State* g) {
  for (int c = 0; c < SMALLBLOCK_CLASSES; c++) {
    void* fresh = g->smallfree[c];
    if (fresh == nullptr) continue;
    // The fresh list goes in front of what is left of the old one.
    void* tail = g->smalltail[c];
    unpoison(tail, sizeof(void*));
    *static_cast<void**>(tail) = g->smallold[c];
    poison(tail, sizeof(void*));
    g->smallold[c] = fresh;
    g->smallfree[c] = nullptr;
  }
}

bool luaM_releaseold(global_State* g, long budget) {
  bool left = false;
  for (int c = 0; c < SMALLBLOCK_CLASSES; c++) {
    if (budget > 0) g->smallold[c] = free_blocks(g, g->smallold[c], c, &budget, g->nblocks);
    left = left || g->smallold[c] != nullptr;
  }
  return left && g->smallbytes > g->nblocks;
}

void luaM_releasesmall(global_State* g) {
  for (int c = 0; c < SMALLBLOCK_CLASSES; c++) {
    long all = 1L << 62;
    g->smallfree[c] = free_blocks(g, g->smallfree[c], c, &all, 0);
    g->smallold[c] = free_blocks(g, g->smallold[c], c, &all, 0);
  }
}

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
  global_State* g = G(L);
  if (g->smallcache) {
    if (block == nullptr) {
      if (newsize == 0) return nullptr;
      if (is_small(newsize)) {
        void* result = take_small(g, newsize);
        if (result == nullptr && g->sweeping) {
          luaC_finishsweep(L);  // the dead objects not yet swept go first
          result = take_small(g, newsize);
        }
        if (result == nullptr) luaD_throw(L, LUA_ERRMEM);
        g->nblocks += newsize;
        return result;
      }
    } else if (newsize == 0 && is_small(oldsize)) {
      put_small(g, block, oldsize);
      g->nblocks -= oldsize;
      return nullptr;
    }
  } else if (block == nullptr && newsize == 0) {
    return nullptr;
  }
  if (g->sweeping && newsize > oldsize + kSweepStepBytes) {
    // A large block: the dead objects the sweep has yet to free go back
    // first (a step in proportion), so that malloc can reuse their memory.
    const int scratch = L->scratch;
    L->scratch = 0;
    luaC_sweepbefore(L, newsize - oldsize);
    L->scratch = scratch;
  }
  void* result = g->alloc(g->allocdata, block, oldsize, hook_size(g, newsize), 0, L->scratch);
  if (result == nullptr && newsize > 0 && g->sweeping) {
    luaC_finishsweep(L);  // the dead objects not yet swept go first
    result = g->alloc(g->allocdata, block, oldsize, hook_size(g, newsize), 0, L->scratch);
  }
  if (result == nullptr && newsize > 0) luaD_throw(L, LUA_ERRMEM);
  g->nblocks = g->nblocks - oldsize + newsize;
  return result;
}

void* luaM_newzeroed(lua_State* L, lu_mem size) {
  global_State* g = G(L);
  // Below this size calloc clears the memory itself (and skips malloc's
  // per-thread cache): clearing here is as cheap.
  constexpr lu_mem kCallocMin = 32 * 1024;
  if (!g->smallcache || size < kCallocMin || size >= MAX_SIZET) {
    void* block = luaM_realloc(L, nullptr, 0, size);
    if (block != nullptr) std::memset(block, 0, size);
    return block;
  }
  if (g->sweeping && size > kSweepStepBytes) {
    // As luaM_realloc does for a large block: the dead objects go first.
    const int scratch = L->scratch;
    L->scratch = 0;
    luaC_sweepbefore(L, size);
    L->scratch = scratch;
  }
  void* result = std::calloc(1, size);
  if (result == nullptr && g->sweeping) {
    luaC_finishsweep(L);
    result = std::calloc(1, size);
  }
  if (result == nullptr) luaD_throw(L, LUA_ERRMEM);
  g->nblocks += size;
  return result;
}

void* luaM_tryrealloc(lua_State* L, void* block, lu_mem oldsize, lu_mem newsize) {
  if (newsize >= MAX_SIZET) return nullptr;
  global_State* g = G(L);
  if (g->smallcache && newsize == 0 && block != nullptr && is_small(oldsize)) {
    put_small(g, block, oldsize);
    g->nblocks -= oldsize;
    return nullptr;
  }
  void* result = g->alloc(g->allocdata, block, oldsize, hook_size(g, newsize), 0, L->scratch);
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
