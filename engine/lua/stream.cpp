// Buffered chunk streams and scratch buffers.
#include "engine/lua/stream.h"

#include <cstring>

#include "engine/lua/memory.h"
#include "engine/lua/state.h"

// Serves bytes from the blocks a reader callback hands out, and resizes scratch buffers. The
// unread part of the current block is p and n; once n is 0, nextblock moves to the parked rest of
// a split block, then to the reader. No block is requested here, so the first read fetches it. The
// buffer functions raise L->scratch around each allocation and keep bufferbytes in step with
// buffsize.
void luaZ_init(lua_State* L, ZIO* z, lua_Chunkreader reader, void* data, const char* name) {
  z->n = 0;
  z->p = nullptr;
  z->reader = reader;
  z->data = data;
  z->name = name;
  z->L = L;
  z->wide = 0;
  z->joint[0] = z->joint[1] = 0;
  z->pending = nullptr;
  z->npending = 0;
}

// Makes the next block current without consuming anything; false at the end.
static bool nextblock(ZIO* z) {
  // Left by luaZ_lookahead16. It may be empty, when the second block had a single byte; then the
  // reader is asked.
  if (z->pending != nullptr) {
    z->p = z->pending;
    z->n = z->npending;
    z->pending = nullptr;
    z->npending = 0;
    if (z->n > 0) return true;
  }
  for (;;) {
    std::size_t size = 0;
    const char* block = z->reader(z->L, z->data, &size);
    if (block == nullptr || size == 0) return false;
    z->p = block;
    z->n = size;
    return true;
  }
}

int luaZ_fill(ZIO* z) {
  if (z->n == 0 && !nextblock(z)) return EOZ;
  z->n--;
  // The unsigned cast keeps byte 0xFF at 255, distinct from EOZ.
  return static_cast<unsigned char>(*z->p++);
}

int luaZ_lookahead(ZIO* z) {
  if (z->n == 0 && !nextblock(z)) return EOZ;
  return static_cast<unsigned char>(*z->p);
}

int luaZ_lookahead16(ZIO* z) {
  if (z->n == 0 && !nextblock(z)) return EOZ;
  if (z->n == 1) {
    // The unit straddles two blocks: join its halves in z->joint and keep
    // the rest of the following block for later.
    char first = *z->p;
    z->n = 0;
    if (!nextblock(z)) {
      // Keep the lone byte readable: the reader's block may be gone.
      z->joint[0] = first;
      z->p = z->joint;
      z->n = 1;
      return EOZ;
    }
    // Blocks "..41" and "00 42" give joint 41 00, with 42 left pending; the unit is 0x0041.
    z->joint[0] = first;
    z->joint[1] = *z->p;
    z->pending = z->p + 1;
    z->npending = z->n - 1;
    z->p = z->joint;
    z->n = 2;
  }
  unsigned lo = static_cast<unsigned char>(z->p[0]);
  unsigned hi = static_cast<unsigned char>(z->p[1]);
  return static_cast<int>(lo | (hi << 8));
}

// Wanting 10 bytes from blocks of 4 and 3 copies 7 and returns 3.
std::size_t luaZ_read(ZIO* z, void* b, std::size_t n) {
  char* out = static_cast<char*>(b);
  while (n > 0) {
    if (z->n == 0 && !nextblock(z)) return n;
    std::size_t m = n < z->n ? n : z->n;
    std::memcpy(out, z->p, m);
    z->n -= m;
    z->p += m;
    out += m;
    n -= m;
  }
  return 0;
}

void luaZ_resizebuffer(lua_State* L, Mbuffer* buff, std::size_t size) {
  L->scratch = 1;
  try {
    buff->buffer = static_cast<char*>(luaM_realloc(L, buff->buffer, buff->buffsize, size));
  } catch (...) {
    L->scratch = 0;
    throw;
  }
  L->scratch = 0;
  // buffsize must still be the old size here. A failed resize never gets this far, so the count
  // stays right.
  G(L)->bufferbytes += size - buff->buffsize;
  buff->buffsize = size;
}

bool luaZ_tryresizebuffer(lua_State* L, Mbuffer* buff, std::size_t size) {
  L->scratch = 1;
  void* block = luaM_tryrealloc(L, buff->buffer, buff->buffsize, size);
  L->scratch = 0;
  // Null is a success when size is 0: the block was freed.
  if (block == nullptr && size > 0) return false;
  buff->buffer = static_cast<char*>(block);
  G(L)->bufferbytes += size - buff->buffsize;
  buff->buffsize = size;
  return true;
}

char* luaZ_openspace(lua_State* L, Mbuffer* buff, std::size_t n) {
  if (n > buff->buffsize) {
    if (n < static_cast<std::size_t>(LUA_MINBUFFER)) n = LUA_MINBUFFER;
    luaZ_resizebuffer(L, buff, n);
  }
  return buff->buffer;
}
