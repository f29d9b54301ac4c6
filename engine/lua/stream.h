// Buffered chunk streams (the lexer's and the chunk loader's input) and the
// growable scratch buffers.
#pragma once

#include <cstddef>

#include "engine/lua/lua.h"

// End of stream for zgetc / luaZ_lookahead / luaZ_lookahead16.
inline constexpr int EOZ = -1;

struct ZIO {
  std::size_t n;  // bytes still unread in the current block
  const char* p;  // next byte of the current block
  lua_Chunkreader reader;
  void* data;        // reader's datum
  const char* name;  // chunk name
  lua_State* L;      // handed to the reader
  int wide;          // 1: the chunk text is 16-bit little-endian units
  // Private to stream.cpp: a unit split across two reader blocks is joined
  // here, and the rest of the second block waits in pending/npending.
  char joint[2];
  const char* pending;
  std::size_t npending;
};

void luaZ_init(lua_State* L, ZIO* z, lua_Chunkreader reader, void* data, const char* name);
// Asks the reader for the next block and returns its first byte (consumed),
// or EOZ when the reader has nothing more.
int luaZ_fill(ZIO* z);
// Next byte (0..255) or EOZ, consumed.
inline int zgetc(ZIO* z) {
  if (z->n > 0) {
    z->n--;
    return static_cast<unsigned char>(*z->p++);
  }
  return luaZ_fill(z);
}
// Next byte without consuming it, or EOZ.
int luaZ_lookahead(ZIO* z);
// Next two bytes as one little-endian unit without consuming them, or EOZ
// when fewer than two bytes remain. May keep a byte carried across a block
// boundary; later reads see it first.
int luaZ_lookahead16(ZIO* z);
// Reads n bytes into b; returns how many could NOT be read (0 on success).
std::size_t luaZ_read(ZIO* z, void* b, std::size_t n);

// Growable byte buffer. Its blocks come through the allocation hook with the
// thread's scratch flag set.
struct Mbuffer {
  char* buffer;
  std::size_t buffsize;
};

inline void luaZ_initbuffer(lua_State*, Mbuffer* buff) {
  buff->buffer = nullptr;
  buff->buffsize = 0;
}
// Makes the buffer hold at least n bytes (never fewer than 32) and returns it.
char* luaZ_openspace(lua_State* L, Mbuffer* buff, std::size_t n);
void luaZ_resizebuffer(lua_State* L, Mbuffer* buff, std::size_t size);
// Shrinks without raising; false (buffer unchanged) when memory is refused.
bool luaZ_tryresizebuffer(lua_State* L, Mbuffer* buff, std::size_t size);
inline void luaZ_freebuffer(lua_State* L, Mbuffer* buff) { luaZ_resizebuffer(L, buff, 0); }
