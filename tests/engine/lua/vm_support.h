// Shared fixture of the interpreter tests: a state with the standard
// libraries, chunk running, and values described as short text so that
// expectations can be tables of cases.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"

namespace vmtest {

// "nil", "true", "5", "2.5", "'text'", "L'text'" (wide text shown one byte
// per unit, units above 255 as \u{hex}), or the type name.
inline std::string Describe(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNUMBER: {
      char buf[64];
      std::snprintf(buf, sizeof buf, "%.17g", lua_tonumber(L, idx));
      return buf;
    }
    case LUA_TSTRING: return "'" + std::string(lua_tostring(L, idx), lua_strlen(L, idx)) + "'";
    case LUA_TWSTRING: {
      const lua_WChar* w = lua_towstring(L, idx);
      std::string out = "L'";
      for (size_t i = 0; i < lua_strlen(L, idx); i++) {
        if (w[i] < 256) {
          out.push_back(static_cast<char>(w[i]));
        } else {
          char buf[16];
          std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(w[i]));
          out += buf;
        }
      }
      return out + "'";
    }
    default: return lua_typename(L, lua_type(L, idx));
  }
}

class VmTest : public ::testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
    OpenLibraries();
    lua_settop(L, 0);
  }
  void TearDown() override { lua_close(L); }

  virtual void OpenLibraries() {
    lua_pushcfunction(L, [](lua_State* S) {
      luaopen_base(S);
      luaopen_table(S);
      luaopen_string(S);
      luaopen_math(S);
      return 0;
    });
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
  }

  int Load(const std::string& text) {
    struct Src {
      const std::string* s;
      bool done;
    } src{&text, false};
    return lua_load(
        L,
        [](lua_State*, void* d, size_t* size) -> const char* {
          auto* s = static_cast<Src*>(d);
          if (s->done) return nullptr;
          s->done = true;
          *size = s->s->size();
          return s->s->data();
        },
        &src, "=t");
  }

  // Runs a chunk; returns its results described and joined with ", ", or
  // "error: <message>" when loading or running fails.
  std::string Run(const std::string& code) {
    lua_settop(L, 0);
    int status = Load(code);
    if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    std::string out;
    if (status != 0) {
      const char* msg = lua_tostring(L, -1);
      out = "error: " + std::string(msg != nullptr ? msg : Describe(L, -1));
    } else {
      for (int i = 1; i <= lua_gettop(L); i++) {
        if (i > 1) out += ", ";
        out += Describe(L, i);
      }
    }
    lua_settop(L, 0);
    return out;
  }

  // Value of one expression.
  std::string Eval(const std::string& expr) { return Run("return " + expr); }

  lua_State* L = nullptr;
};

struct Case {
  const char* code;
  const char* expected;
};

inline void PrintTo(const Case& c, std::ostream* os) { *os << c.code; }

}  // namespace vmtest
