// Feeds arbitrary bytes to the precompiled-chunk loader. Inputs that start
// with the escape byte are taken whole; any other input is put behind a
// valid 22-byte header so the fuzzer spends its time on function bodies.
// A chunk that loads is listed and dumped, and, when none of its code jumps
// backwards (so it must finish), run.
#include <cstddef>
#include <cstdint>
#include <string>

#include "engine/lua/chunk.h"
#include "engine/lua/listing.h"
#include "engine/lua/lua.h"
#include "engine/lua/opcodes.h"
#include "engine/lua/state.h"

namespace {

const char kHeader[22] = {'\x1b', 'L', 'u', 'a',    '\x50', 1,      4,      4,      4,      6,      8,
                          9,      9,   8,   '\xB6', '\x09', '\x93', '\x68', '\xE7', '\xF5', '\x7D', '\x41'};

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

int Discard(lua_State*, const void*, std::size_t, void*) { return 0; }

bool OnlyForwardJumps(const Proto* f) {
  for (int pc = 0; pc < f->sizecode; pc++) {
    Instruction i = f->code[pc];
    switch (op_of(i)) {
      case OP_JMP:
      case OP_FORLOOP:
      case OP_TFORPREP:
        if (arg_sbx(i) < 0) return false;
        break;
      default: break;
    }
  }
  for (int i = 0; i < f->sizep; i++) {
    if (!OnlyForwardJumps(f->p[i])) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string chunk;
  if (size > 0 && data[0] == 0x1B) {
    chunk.assign(reinterpret_cast<const char*>(data), size);
  } else {
    chunk.assign(kHeader, sizeof kHeader);
    chunk.append(reinterpret_cast<const char*>(data), size);
  }
  lua_State* L = lua_open();
  if (L == nullptr) return 0;
  Block b{chunk.data(), chunk.size()};
  if (lua_load(L, ReadBlock, &b, "=fuzz") == 0) {
    const Proto* p = toL(clvalue(L->top - 1))->p;
    luaU_listing(p, kListNested | kListLines | kListDetails);
    luaU_dump(L, p, Discard, nullptr);
    if (OnlyForwardJumps(p)) lua_pcall(L, 0, 0, 0);
  }
  lua_close(L);
  return 0;
}
