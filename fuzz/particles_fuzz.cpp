// Fuzzes the particle system's compiler and evaluator: bytes drive member
// allocation, storage size, compilation of nested value tables (operators,
// value types, unknown names, members, numbers, constant vectors), spawning
// and updates. Every step runs inside a protected script call, as effect
// scripts do.
//
// Input: a stream of steps; each step's first byte picks the action and the
// following bytes are its payload.
#include <cstddef>
#include <cstdint>

#include "engine/lua/lua.h"
#include "engine/particles/particle_system.h"

namespace {

struct Reader {
  const uint8_t* data;
  size_t size;
  size_t at = 0;
  bool More() const { return at < size; }
  uint8_t Byte() { return at < size ? data[at++] : 0; }
};

const char* const kNames[] = {
    "assign",       "lt",     "le",         "add",        "sub",       "mul",         "div",   "unm",
    "index",        "vindex", "newindex",   "fTimeScale", "fAge",      "fPick",       "fFade", "fOpenCycle",
    "fClosedCycle", "fAlpha", "fDebug",     "fDistance",  "f2dRadius", "f2dRotation", "fVec",  "fRange",
    "fExpire",      "fLess",  "fLessEqual", "noSuchType", ""};
const char* const kMembers[] = {"pPosition", "pUp", "pScale", "pColor", "pFrame", "pA", "pB", "pC"};

// Pushes a value built from the bytes: a number, a member, a constant
// vector or a function table with nested operands.
void PushValue(lua_State* L, Reader& r, int depth) {
  lua_checkstack(L, 6);
  const uint8_t kind = r.Byte();
  switch (depth > 6 ? kind % 3 : kind % 5) {
    case 0: lua_pushnumber(L, static_cast<int8_t>(r.Byte()) / 4.0); return;
    case 1:
      lua_pushstring(L, kMembers[r.Byte() % (sizeof kMembers / sizeof *kMembers)]);
      lua_rawget(L, LUA_GLOBALSINDEX);
      return;
    case 2: {
      const int n = r.Byte() % 6;
      lua_newtable(L);
      for (int i = 1; i <= n; ++i) {
        lua_pushnumber(L, static_cast<int8_t>(r.Byte()));
        lua_rawseti(L, -2, i);
      }
      return;
    }
    default: {
      lua_newtable(L);
      lua_pushstring(L, "cmd");
      lua_pushstring(L, kNames[r.Byte() % (sizeof kNames / sizeof *kNames)]);
      lua_rawset(L, -3);
      lua_pushstring(L, "params");
      lua_newtable(L);
      const int n = r.Byte() % 7;
      for (int i = 1; i <= n; ++i) {
        PushValue(L, r, depth + 1);
        lua_rawseti(L, -2, i);
      }
      lua_rawset(L, -3);
      return;
    }
  }
}

struct Step {
  TLuaParticleSystem* system;
  Reader* reader;
};

int RunStep(lua_State* L) {
  auto* step = static_cast<Step*>(lua_touserdata(L, 1));
  TLuaParticleSystem& system = *step->system;
  Reader& r = *step->reader;
  switch (r.Byte() % 7) {
    case 0: {
      const char* name = kMembers[5 + r.Byte() % 3];
      lua_pushstring(L, "Allocate");
      lua_rawget(L, LUA_GLOBALSINDEX);
      lua_pushnumber(L, static_cast<int8_t>(r.Byte()));
      lua_call(L, 1, 1);
      lua_pushstring(L, name);
      lua_insert(L, -2);
      lua_rawset(L, LUA_GLOBALSINDEX);
      break;
    }
    case 1: system.SetNumParticles((r.Byte() % 64) * 8 - 16); break;
    case 2:
    case 3: {
      lua_pushstring(L, "CompileParam");
      lua_rawget(L, LUA_GLOBALSINDEX);
      PushValue(L, r, 0);
      lua_call(L, 1, 0);
      if (r.Byte() & 1)
        system.AccumulateInitStream();
      else
        system.AccumulateAnimStream();
      break;
    }
    case 4: system.CreateParticles(static_cast<int8_t>(r.Byte()) / 8.0f); break;
    case 5: system.Update(r.Byte()); break;
    default: system.SetDrawFactor(r.Byte() / 64.0f); break;
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TLuaParticleSystem system;
  TLuaParticleSystem::SeedSharedRandom(1);
  lua_State* L = system.GetState();
  Reader reader{data, size};
  Step step{&system, &reader};
  while (reader.More()) {
    lua_settop(L, 0);
    lua_pushcfunction(L, RunStep);
    lua_pushlightuserdata(L, &step);
    lua_pcall(L, 1, 0, 0);
  }
  lua_settop(L, 0);
  return 0;
}
