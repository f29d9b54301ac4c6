// Helpers for the compiler tests: a state, compiling text to a listing or an
// error message, running the lexer alone, and loading chunks.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/lua/calls.h"
#include "engine/lua/chunk.h"
#include "engine/lua/lauxlib.h"
#include "engine/lua/lexer.h"
#include "engine/lua/listing.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"
#include "engine/lua/parser.h"
#include "engine/lua/state.h"
#include "engine/lua/stream.h"
#include "engine/lua/strings.h"

namespace compiler_test {

// A chunk reader over one block of bytes.
struct Bytes {
  const char* data;
  size_t size;
  bool done = false;
  static const char* Read(lua_State*, void* ud, size_t* size) {
    auto* b = static_cast<Bytes*>(ud);
    if (b->done) {
      *size = 0;
      return nullptr;
    }
    b->done = true;
    *size = b->size;
    return b->data;
  }
};

// A chunk reader that hands out one byte per call (exercises block edges).
struct ByteByByte {
  const std::string* text;
  size_t pos = 0;
  static const char* Read(lua_State*, void* ud, size_t* size) {
    auto* b = static_cast<ByteByByte*>(ud);
    if (b->pos >= b->text->size()) {
      *size = 0;
      return nullptr;
    }
    *size = 1;
    return b->text->data() + b->pos++;
  }
};

inline int StringWriter(lua_State*, const void* p, size_t size, void* ud) {
  static_cast<std::string*>(ud)->append(static_cast<const char*>(p), size);
  return 0;
}

// Text as 16-bit little-endian units (each byte of `ascii` widened), with the
// FF FE signature in front when `bom` is set.
inline std::string Wide(const std::u16string& text, bool bom = true) {
  std::string out;
  if (bom) out += "\xFF\xFE";
  for (char16_t u : text) {
    out += static_cast<char>(u & 0xFF);
    out += static_cast<char>(u >> 8);
  }
  return out;
}

struct LexedToken {
  int token;
  int line;
  std::string text;     // name or string contents (narrow), number as %.14g
  std::u16string wide;  // wide string contents
  double number = 0;
};

class CompilerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
  }
  void TearDown() override { lua_close(L); }

  // Loads a chunk (text or binary) through lua_load; returns the status and
  // leaves the function or the message on top.
  int Load(const std::string& chunk, const char* name = "=test") {
    Bytes b{chunk.data(), chunk.size()};
    return lua_load(L, Bytes::Read, &b, name);
  }

  // The message on top of the stack (popped).
  std::string PopMessage() {
    const char* s = lua_tostring(L, -1);
    std::string m = s ? s : "(not a string)";
    lua_pop(L, 1);
    return m;
  }

  const Proto* TopProto() {
    const TObject* o = L->top - 1;
    if (!ttisfunction(o) || clvalue(o)->isC) return nullptr;
    return toL(clvalue(o))->p;
  }

  // Listing of the compiled chunk (nested functions included), or
  // "ERROR: <message>".
  std::string Compile(const std::string& source, unsigned flags = kListNested) {
    if (Load(source) != 0) return "ERROR: " + PopMessage();
    std::string out = luaU_listing(TopProto(), flags);
    lua_pop(L, 1);
    return out;
  }

  // The error message of compiling `source`, or "OK".
  std::string CompileError(const std::string& source, const char* name = "=test") {
    if (Load(source, name) == 0) {
      lua_pop(L, 1);
      return "OK";
    }
    return PopMessage();
  }

  std::string Dump(const std::string& source, bool strip = false) {
    EXPECT_EQ(Load(source), 0);
    std::string out;
    EXPECT_EQ(luaU_dump(L, TopProto(), StringWriter, &out, strip), 0);
    lua_pop(L, 1);
    return out;
  }

  // Runs a chunk with the base library open; returns "" or the message.
  std::string Run(const std::string& source) {
    if (Load(source) != 0) return PopMessage();
    if (lua_pcall(L, 0, 0, 0) != 0) return PopMessage();
    return "";
  }

  // Scans `source` with the lexer alone. Stops at the end of the stream or
  // at an error, whose message goes to *error.
  std::vector<LexedToken> Lex(const std::string& source, std::string* error = nullptr, bool wide = false) {
    struct Job {
      const std::string* source;
      bool wide;
      std::vector<LexedToken>* out;
    };
    std::vector<LexedToken> out;
    Job job{&source, wide, &out};
    auto body = [](lua_State* L, void* ud) {
      auto* job = static_cast<Job*>(ud);
      Bytes b{job->source->data(), job->source->size()};
      ZIO z;
      luaZ_init(L, &z, Bytes::Read, &b, "=lex");
      z.wide = job->wide ? 1 : 0;
      Mbuffer buff;
      luaZ_initbuffer(L, &buff);
      LexState ls;
      ls.buff = &buff;
      ls.nestlevel = 0;
      luaX_setinput(L, &ls, &z, luaS_new(L, "=lex"));
      try {
        for (;;) {
          SemInfo si;
          int t = luaX_lex(&ls, &si);
          LexedToken tok{t, ls.linenumber, "", u"", 0};
          if (t == TK_NAME || t == TK_STRING) tok.text.assign(getstr(si.ts), si.ts->len);
          if (t == TK_WSTRING) tok.wide.assign(getwstr(si.ts), si.ts->len);
          if (t == TK_NUMBER) tok.number = si.r;
          job->out->push_back(tok);
          if (t == TK_EOS) break;
        }
      } catch (...) {
        luaZ_freebuffer(L, &buff);
        throw;
      }
      luaZ_freebuffer(L, &buff);
    };
    int status = luaD_pcall(L, body, &job, savestack(L, L->top), 0);
    if (error)
      *error = status == 0 ? "" : PopMessage();
    else if (status != 0)
      lua_pop(L, 1);
    return out;
  }

  lua_State* L = nullptr;
};

}  // namespace compiler_test
