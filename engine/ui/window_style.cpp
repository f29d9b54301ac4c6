#include "engine/ui/window_style.h"

#include <algorithm>
#include <mutex>
#include <vector>

#include "engine/core/log.h"
#include "engine/script/binding.h"
#include "engine/script/script.h"

namespace {

// Tables whose cycles were logged (a few; later ones are logged once more).
std::mutex gLoggedCyclesLock;
std::vector<const void*> gLoggedCycles;

// True the first time a cycle through this table is reported.
bool FirstReportOf(const void* table) {
  std::lock_guard<std::mutex> lock(gLoggedCyclesLock);
  if (std::find(gLoggedCycles.begin(), gLoggedCycles.end(), table) != gLoggedCycles.end()) return false;
  if (gLoggedCycles.size() < 32) gLoggedCycles.push_back(table);
  return true;
}

// What ended a lookup in the default style's chain.
enum ChainEnd { kChainWhole = 0, kChainCycle = 1, kChainTooLong = 2 };

// Runs protected (a style may carry __index metamethods that fail). Stack:
// 1 the window's table, 2 the key. Results: the value found (nil when
// none), how the chain ended (ChainEnd) and, for a cycle, a table on it.
//
// A chain of any length resolves whole; a cycle (a style appended to a
// chain it already belongs to) is found by keeping one table of the walk
// as an anchor and moving the anchor forward at every power of two steps:
// once inside the cycle the walk comes back to the anchor within twice the
// chain's length. A chain that never repeats and never ends (a "parent"
// made anew by a metamethod each time) stops after kMaxStyleChainLinks.
int StyleLookup(lua_State* L) {
  lua_settop(L, 2);
  lua_checkstack(L, 6);
  lua_pushvalue(L, 2);
  lua_gettable(L, 1);
  if (!lua_isnil(L, -1)) {
    lua_pushnumber(L, kChainWhole);
    lua_pushnil(L);
    return 3;
  }
  lua_pop(L, 1);
  lua_pushnil(L);  // 3: the anchor
  lua_pushliteral(L, "gCurrentDefaultStyle");
  lua_gettable(L, LUA_GLOBALSINDEX);  // 4: the table being searched
  long steps = 0, power = 1, links = 0;
  while (lua_istable(L, 4)) {
    lua_pushvalue(L, 2);
    lua_gettable(L, 4);
    if (!lua_isnil(L, -1)) {
      lua_pushnumber(L, kChainWhole);
      lua_pushnil(L);
      return 3;
    }
    lua_pop(L, 1);
    if (lua_rawequal(L, 3, 4)) {
      lua_pushnil(L);
      lua_pushnumber(L, kChainCycle);
      lua_pushvalue(L, 4);
      return 3;
    }
    if (++links > TWindowStyle::kMaxStyleChainLinks) {
      lua_pushnil(L);
      lua_pushnumber(L, kChainTooLong);
      lua_pushnil(L);
      return 3;
    }
    if (++steps == power) {
      lua_pushvalue(L, 4);
      lua_replace(L, 3);
      power *= 2;
      steps = 0;
    }
    lua_pushliteral(L, "parent");
    lua_gettable(L, 4);
    lua_replace(L, 4);
  }
  lua_pushnil(L);
  lua_pushnumber(L, kChainWhole);
  lua_pushnil(L);
  return 3;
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
  if (lua_pcall(L, 2, 3, top + 1) != 0) {
    LogPrintf("ERROR: Style key '%s' could not be read", key);
    lua_settop(L, top);
    return nullptr;
  }
  const int end = static_cast<int>(lua_tonumber(L, -2));
  if (end == kChainCycle && FirstReportOf(lua_topointer(L, -1))) {
    LogPrintf(
        "ERROR: Style chain of \"parent\" tables runs in a cycle (a style appended to a chain that "
        "holds it already); keys it does not hold, such as '%s', read as missing",
        key);
  } else if (end == kChainTooLong && FirstReportOf(nullptr)) {
    LogPrintf("ERROR: Style chain of \"parent\" tables longer than %ld links; key '%s' not found",
              static_cast<long>(kMaxStyleChainLinks), key);
  }
  if (lua_isnil(L, -3)) {
    lua_settop(L, top);
    return nullptr;
  }
  // Keep only the value.
  lua_pop(L, 2);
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
