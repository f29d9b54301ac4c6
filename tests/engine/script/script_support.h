// Shared helpers of the script-layer tests: a state with the libraries, and
// running snippets with a clear failure message.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"

namespace script_test {

// Runs code on L; an error is returned as text ("" on success). The stack
// is left as it was found.
inline std::string RunLua(lua_State* L, const std::string& code) {
  int top = lua_gettop(L);
  std::string error;
  if (luaL_loadbuffer(L, code.data(), code.size(), "test") != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    const char* m = lua_tostring(L, -1);
    error = m ? m : "(error without text)";
  }
  lua_settop(L, top);
  return error;
}

// The global as text (lua_tostring), or "<nil>" / "<type>" for other values.
inline std::string Global(lua_State* L, const char* name) {
  lua_pushstring(L, name);
  lua_rawget(L, LUA_GLOBALSINDEX);
  std::string out;
  if (lua_isnil(L, -1))
    out = "<nil>";
  else if (lua_type(L, -1) == LUA_TSTRING || lua_type(L, -1) == LUA_TNUMBER)
    out = lua_tostring(L, -1);
  else if (lua_isboolean(L, -1))
    out = lua_toboolean(L, -1) ? "true" : "false";
  else
    out = std::string("<") + lua_typename(L, lua_type(L, -1)) + ">";
  lua_pop(L, 1);
  return out;
}

// A bare state with the base, string and table libraries.
class BareState {
 public:
  BareState() : L(lua_open()) {
    luaopen_base(L);
    luaopen_string(L);
    luaopen_table(L);
    lua_settop(L, 0);
  }
  ~BareState() {
    if (L) lua_close(L);
  }
  BareState(const BareState&) = delete;
  BareState& operator=(const BareState&) = delete;
  // Closes early (for tests of what outlives the state).
  void Close() {
    lua_close(L);
    L = nullptr;
  }
  lua_State* L;
};

}  // namespace script_test
