// Helpers for the standard-library tests: a state with the libraries open
// and a way to run a chunk and read its results as text.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"

namespace lib_test {

inline int open_all(lua_State* L) {
  luaopen_base(L);
  luaopen_table(L);
  luaopen_math(L);
  luaopen_string(L);
  return 0;
}

// Text of the value at idx for comparisons: tostring's text, with wide
// strings shown as L"..." of their low bytes.
inline std::string describe(lua_State* L, int idx) {
  switch (lua_type(L, idx)) {
    case LUA_TNIL: return "nil";
    case LUA_TBOOLEAN: return lua_toboolean(L, idx) ? "true" : "false";
    case LUA_TNUMBER: {
      lua_pushvalue(L, idx);
      std::string s = lua_tostring(L, -1);
      lua_pop(L, 1);
      return s;
    }
    case LUA_TSTRING: return std::string(lua_tostring(L, idx), lua_strlen(L, idx));
    case LUA_TWSTRING: {
      const lua_WChar* w = lua_towstring(L, idx);
      std::string s = "L\"";
      for (size_t i = 0; i < lua_strlen(L, idx); i++) s += static_cast<char>(w[i] & 0xFF);
      return s + "\"";
    }
    default: return lua_typename(L, lua_type(L, idx));
  }
}

class LibState : public testing::Test {
 protected:
  void SetUp() override {
    L = lua_open();
    ASSERT_NE(L, nullptr);
    lua_pushcfunction(L, open_all);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0);
    lua_settop(L, 0);
  }
  void TearDown() override {
    if (L) lua_close(L);
  }

  // Runs a chunk; returns its results joined by tabs, or "error: <message>"
  // (the position "test:<line>: " of errors raised in the chunk left out).
  std::string run(const std::string& code) {
    lua_settop(L, 0);
    int status = luaL_loadbuffer(L, code.data(), code.size(), "=test");
    if (status == 0) status = lua_pcall(L, 0, LUA_MULTRET, 0);
    std::string out;
    if (status != 0) {
      std::string msg = describe(L, -1);
      if (msg.rfind("test:", 0) == 0) {
        size_t colon = msg.find(": ", 5);
        if (colon != std::string::npos && msg.find_first_not_of("0123456789", 5) == colon)
          msg = msg.substr(colon + 2);
      }
      out = "error: " + msg;
    } else {
      for (int i = 1; i <= lua_gettop(L); i++) {
        if (i > 1) out += "\t";
        out += describe(L, i);
      }
    }
    lua_settop(L, 0);
    return out;
  }

  lua_State* L = nullptr;
};

}  // namespace lib_test
