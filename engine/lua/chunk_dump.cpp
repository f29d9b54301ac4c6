// Writing precompiled chunks.
#include <cstring>

#include "engine/lua/chunk.h"
#include "engine/lua/state.h"

namespace {

// Serialises a function tree depth first: luaU_dump writes the header, then the main function, and
// function() recurses into the nested ones at their place in the layout. All output funnels
// through bytes() into one 4096-byte buffer, which reaches the writer when it is full and more
// data arrives, so a last flush() is needed for the tail. The first non-zero writer result stays
// in status_ and turns the remaining writes into no-ops, which is why the writing methods return
// nothing.
class Dumper {
 public:
  Dumper(lua_State* L, lua_Chunkwriter writer, void* data, bool strip)
      : L_(L), writer_(writer), data_(data), strip_(strip) {}

  int status() const { return status_; }

  void header() {
    static const unsigned char kHeader[14] = {0x1B, 'L', 'u', 'a', 0x50, 1, 4, 4, 4, 6, 8, 9, 9, 8};
    bytes(kHeader, sizeof kHeader);
    number(31415926.535897933);
  }

  void function(const Proto* f, const TLuaString* parent_source) {
    // Sources are compared by pointer. A null string makes the loader take over the enclosing
    // function's source, or the load name for the main function.
    string(strip_ || f->source == parent_source ? nullptr : f->source);
    integer(f->lineDefined);
    byte(f->nups);
    byte(f->numparams);
    byte(f->is_vararg);
    byte(f->maxstacksize);
    if (strip_) {
      integer(0);  // line info
      integer(0);  // locals
      integer(0);  // upvalue names
    } else {
      integer(f->sizelineinfo);
      for (int i = 0; i < f->sizelineinfo; i++) integer(f->lineinfo[i]);
      integer(f->sizelocvars);
      for (int i = 0; i < f->sizelocvars; i++) {
        string(f->locvars[i].varname);
        integer(f->locvars[i].startpc);
        integer(f->locvars[i].endpc);
      }
      integer(f->sizeupvalues);
      for (int i = 0; i < f->sizeupvalues; i++) string(f->upvalues[i]);
    }
    integer(f->sizek);
    for (int i = 0; i < f->sizek; i++) constant(&f->k[i]);
    integer(f->sizep);
    // Passes this function's own source down even when stripping; the strip_ test above still
    // suppresses it in the child.
    for (int i = 0; i < f->sizep; i++) function(f->p[i], f->source);
    integer(f->sizecode);
    for (int i = 0; i < f->sizecode; i++) word(op_plain(f->code[i]));
  }

  void flush() {
    // After a failure the writer is not called again; the buffered bytes are simply dropped.
    if (used_ > 0 && status_ == 0) status_ = writer_(L_, buffer_, used_, data_);
    used_ = 0;
  }

 private:
  void bytes(const void* p, std::size_t n) {
    const auto* s = static_cast<const unsigned char*>(p);
    while (n > 0 && status_ == 0) {
      if (used_ == sizeof buffer_) flush();
      std::size_t m = sizeof buffer_ - used_;
      if (m > n) m = n;
      std::memcpy(buffer_ + used_, s, m);
      used_ += m;
      s += m;
      n -= m;
    }
  }
  void byte(unsigned v) {
    unsigned char b = static_cast<unsigned char>(v);
    bytes(&b, 1);
  }
  // Shifts fix the order as low byte first on any host, matching the byte order flag 1 in the
  // header.
  void word(std::uint32_t v) {
    unsigned char b[4] = {static_cast<unsigned char>(v), static_cast<unsigned char>(v >> 8),
                          static_cast<unsigned char>(v >> 16), static_cast<unsigned char>(v >> 24)};
    bytes(b, 4);
  }
  void integer(int v) { word(static_cast<std::uint32_t>(v)); }
  void number(lua_Number n) {
    std::uint64_t bits;
    std::memcpy(&bits, &n, sizeof bits);
    word(static_cast<std::uint32_t>(bits));
    word(static_cast<std::uint32_t>(bits >> 32));
  }
  void string(const TLuaString* s) {
    if (s == nullptr) {
      word(0);
      return;
    }
    // The count includes the final zero, so an empty string is written as 1 and stays distinct
    // from the 0 of a null string.
    word(s->len + 1);
    bytes(getstr(s), s->len + 1);
  }
  void wide_string(const TLuaString* s) {
    word(s->len + 1);
    const char16_t* u = getwstr(s);
    // Runs to len inclusive to write the zero unit: three units give a count of 4 and 8 bytes.
    for (lu_int32 i = 0; i <= s->len; i++) {
      unsigned char b[2] = {static_cast<unsigned char>(u[i]), static_cast<unsigned char>(u[i] >> 8)};
      bytes(b, 2);
    }
  }
  void constant(const TObject* o) {
    switch (ttype(o)) {
      case LUA_TNUMBER:
        byte(LUA_TNUMBER);
        number(nvalue(o));
        break;
      case LUA_TSTRING:
        byte(LUA_TSTRING);
        string(tsvalue(o));
        break;
      case LUA_TWSTRING:
        byte(LUA_TWSTRING);
        wide_string(tsvalue(o));
        break;
      default: byte(LUA_TNIL); break;
    }
  }

  lua_State* L_;
  lua_Chunkwriter writer_;
  void* data_;
  bool strip_;
  int status_ = 0;
  std::size_t used_ = 0;
  unsigned char buffer_[4096];
};

}  // namespace

int luaU_dump(lua_State* L, const Proto* f, lua_Chunkwriter writer, void* data, bool strip) {
  Dumper d(L, writer, data, strip);
  d.header();
  d.function(f, nullptr);
  d.flush();
  return d.status();
}

int lua_dumpstripped(lua_State* L, lua_Chunkwriter writer, void* data) {
  // An empty frame has no value at top - 1, so this test must come first.
  if (L->top <= L->base) return 0;
  const TObject* o = L->top - 1;
  if (!ttisfunction(o) || clvalue(o)->isC) return 0;
  luaU_dump(L, toL(clvalue(o))->p, writer, data, true);
  return 1;
}
