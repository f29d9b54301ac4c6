#include "engine/ui/window_style.h"

#include <atomic>

#include "engine/core/log.h"
#include "engine/script/binding.h"
#include "engine/script/script.h"

namespace {

std::atomic<bool> gChainLogged{false};

// Runs protected (a style may carry __index metamethods that fail). Stack:
// 1 the window's table, 2 the key. Results: the value found (nil when
// none) and whether the default style's chain was cut off.
int StyleLookup(lua_State* L) {
  lua_settop(L, 2);
  lua_checkstack(L, 4);
  lua_pushvalue(L, 2);
  lua_gettable(L, 1);
  if (!lua_isnil(L, -1)) {
    lua_pushboolean(L, 0);
    return 2;
  }
  lua_pop(L, 1);
  lua_pushliteral(L, "gCurrentDefaultStyle");
  lua_gettable(L, LUA_GLOBALSINDEX);
  int links = 0;
  while (lua_istable(L, -1)) {
    lua_pushvalue(L, 2);
    lua_gettable(L, -2);
    if (!lua_isnil(L, -1)) {
      lua_pushboolean(L, 0);
      return 2;
    }
    lua_pop(L, 1);
    if (++links > TWindowStyle::kMaxStyleChain) {
      lua_pushnil(L);
      lua_pushboolean(L, 1);
      return 2;
    }
    lua_pushliteral(L, "parent");
    lua_gettable(L, -2);
    lua_remove(L, -2);
  }
  lua_pushnil(L);
  lua_pushboolean(L, 0);
  return 2;
}

}  // namespace

lua_State* TWindowStyle::Find(const char* key) const {
  if (!table_) return nullptr;
  lua_State* L = table_->GetState();
  if (!L) return nullptr;
  lua_checkstack(L, 6);
  const int top = lua_gettop(L);
  PushLuaErrorHandler(L);
  lua_pushcfunction(L, &StyleLookup);
  if (!table_->Push()) {
    lua_settop(L, top);
    return nullptr;
  }
  lua_pushstring(L, key);
  if (lua_pcall(L, 2, 2, top + 1) != 0) {
    LogPrintf("ERROR: Style key '%s' could not be read", key);
    lua_settop(L, top);
    return nullptr;
  }
  const bool cut = lua_toboolean(L, -1) != 0;
  if (cut && !gChainLogged.exchange(true)) {
    LogPrintf("ERROR: Style chain of \"parent\" tables longer than %d links (a cycle?); key '%s' not found",
              kMaxStyleChain, key);
  }
  if (cut || lua_isnil(L, -2)) {
    lua_settop(L, top);
    return nullptr;
  }
  // Keep only the value.
  lua_pop(L, 1);
  lua_remove(L, top + 1);
  return L;
}

bool TWindowStyle::Has(const char* key) const {
  lua_State* L = Find(key);
  if (!L) return false;
  lua_pop(L, 1);
  return true;
}

double TWindowStyle::GetNumber(const char* key, double fallback) const {
  lua_State* L = Find(key);
  if (!L) return fallback;
  const double v = lua_tonumber(L, -1);
  lua_pop(L, 1);
  return v;
}

int TWindowStyle::GetInt(const char* key, int fallback) const {
  return LuaNumberToInt(GetNumber(key, static_cast<double>(fallback)));
}

TString TWindowStyle::GetString(const char* key, const TString& fallback) const {
  lua_State* L = Find(key);
  if (!L) return fallback;
  TString s = GetLuaString(L, lua_gettop(L));
  lua_pop(L, 1);
  return s;
}

TColor TWindowStyle::GetColor(const char* key, const TColor& fallback) const {
  lua_State* L = Find(key);
  if (!L) return fallback;
  if (TScript* script = TScript::GetMainScript(L)) {
    if (script->GetState() == L) return script->PopColor();
  }
  float c[4] = {0, 0, 0, 0};
  if (lua_istable(L, -1)) {
    lua_checkstack(L, 1);
    for (int i = 0; i < 4; ++i) {
      lua_rawgeti(L, -1, i + 1);
      c[i] = LuaNumberToFloat(lua_tonumber(L, -1));
      lua_pop(L, 1);
    }
  }
  lua_pop(L, 1);
  return TColor(c[0], c[1], c[2], c[3]);
}

bool TWindowStyle::GetBool(const char* key, bool fallback) const {
  lua_State* L = Find(key);
  if (!L) return fallback;
  return PopLuaBool(L);
}

std::unique_ptr<TLuaTable> TWindowStyle::GetTable(const char* key) const {
  lua_State* L = Find(key);
  if (!L) return nullptr;
  if (!lua_istable(L, -1)) {
    lua_pop(L, 1);
    return nullptr;
  }
  return std::make_unique<TLuaTable>(L);
}

std::unique_ptr<TLuaFunction> TWindowStyle::GetFunction(const char* key) const {
  lua_State* L = Find(key);
  if (!L) return nullptr;
  if (!lua_isfunction(L, -1)) {
    lua_pop(L, 1);
    return nullptr;
  }
  return std::make_unique<TLuaFunction>(L);
}
