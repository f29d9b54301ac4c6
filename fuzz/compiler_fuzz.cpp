// Feeds arbitrary bytes to the script compiler as source text (8-bit, or
// 16-bit after FF FE). Whatever compiles must pass the chunk verifier,
// survive a dump and reload unchanged, and list without trouble.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/lua/chunk.h"
#include "engine/lua/listing.h"
#include "engine/lua/lua.h"
#include "engine/lua/state.h"

namespace {

struct Block {
  const char* data;
  std::size_t size;
};

const char* ReadBlock(lua_State*, void* ud, std::size_t* size) {
  auto* b = static_cast<Block*>(ud);
  *size = b->size;
  const char* d = b->data;
  b->data = nullptr;
  b->size = 0;
  return d;
}

int Append(lua_State*, const void* p, std::size_t n, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), n);
  return 0;
}

const Proto* TopProto(lua_State* L) { return toL(clvalue(L->top - 1))->p; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // A leading escape byte would select the chunk loader; that reader has
  // its own target.
  if (size > 0 && data[0] == 0x1B) {
    data++;
    size--;
  }
  lua_State* L = lua_open();
  if (L == nullptr) return 0;
  Block b{reinterpret_cast<const char*>(data), size};
  if (lua_load(L, ReadBlock, &b, "=fuzz") == 0) {
    const Proto* p = TopProto(L);
    if (luaU_verify(p) != nullptr) __builtin_trap();
    std::string listing = luaU_listing(p, kListNested | kListLines | kListDetails);
    std::string chunk;
    luaU_dump(L, p, Append, &chunk);
    Block c{chunk.data(), chunk.size()};
    if (lua_load(L, ReadBlock, &c, "=fuzz") != 0) __builtin_trap();
    if (luaU_listing(TopProto(L), kListNested | kListLines | kListDetails) != listing) __builtin_trap();
  }
  lua_close(L);
  return 0;
}
