/*
 * Runs the particle library in two forms, its Lua source and the embedded chunk, and checks that
 * both leave the same globals and behave alike. Each form runs in a Lua state of its own, and the
 * outcome is boiled down to one string: a sorted list of global names with their types, then the
 * result of a probe script. The test compares the two strings, then looks for known entries in the
 * chunk's string.
 */
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include "engine/lua/lauxlib.h"
#include "engine/lua/lua.h"
#include "engine/lua/lualib.h"
#include "engine/particles/particles_library.h"
#include "tests/support/source_dir.h"

namespace {

// The library's globals after it ran in a fresh state: name and type, and a
// few values that show the functions work.
std::string RunLibrary(const char* bytes, size_t size, const char* name) {
  lua_State* L = lua_open();
  luaopen_base(L);
  luaopen_table(L);
  luaopen_string(L);
  luaopen_math(L);
  lua_settop(L, 0);
  lua_pushstring(L, "ParticleMemberMT");
  lua_newtable(L);
  lua_rawset(L, LUA_GLOBALSINDEX);
  std::string out;
  // Both calls leave their message on top of the stack when they fail, so one branch serves both.
  // Two equal errors would compare equal, but the name checks in the test would then fail.
  if (luaL_loadbuffer(L, bytes, size, name) != 0 || lua_pcall(L, 0, 0, 0) != 0) {
    out = std::string("error: ") + lua_tostring(L, -1);
    lua_close(L);
    return out;
  }
  // A probe of the library's own behaviour, written into a global.
  const char probe[] = R"(
    local g = NewParticleGenerator()
    local t = NewTimeout(0.05)
    local v = Vec2(1, 2) + Value(3)
    probe = kBlendAdditiveAlpha .. kBlendMode .. g(30, 100) .. g(30, 100) .. g(0, 100) ..
      tostring(t(0.04)) .. tostring(t(0.04)) .. tostring(t(0)) .. v.cmd .. table.getn(v.params) ..
      tostring(getmetatable(v) == ValueMT) .. v[2].cmd .. GUI_Slider(7) .. GUI_ColorPick(1, 2, 3, 4)
  )";
  // The timeout of 0.05 gets 0.04 twice: the second call uses it up but still answers false, and
  // the next one answers true. The size leaves out the terminating zero.
  luaL_loadbuffer(L, probe, sizeof probe - 1, "probe");
  if (lua_pcall(L, 0, 0, 0) != 0) out += std::string("probe error: ") + lua_tostring(L, -1) + "\n";
  std::set<std::string> names;
  lua_pushnil(L);
  while (lua_next(L, LUA_GLOBALSINDEX) != 0) {
    // lua_tostring changes a number key in place, which would confuse lua_next, so only string
    // keys are converted.
    if (lua_type(L, -2) == LUA_TSTRING) {
      names.insert(std::string(lua_tostring(L, -2)) + ":" + lua_typename(L, lua_type(L, -1)));
    }
    // Pops the value only; lua_next needs the key to go on.
    lua_pop(L, 1);
  }
  for (const auto& n : names) out += n + "\n";
  lua_pushstring(L, "probe");
  lua_rawget(L, LUA_GLOBALSINDEX);
  out += std::string("probe=") + (lua_tostring(L, -1) ? lua_tostring(L, -1) : "nil");
  lua_close(L);
  return out;
}

TEST(ParticlesLibrary, SourceAndEmbeddedChunkDefineTheSameLibrary) {
  const std::string path = thornmere_test::SourceDir() + "/engine/particles/scripts/particles.lua";
  std::ifstream file(path, std::ios::binary);
  ASSERT_TRUE(file) << path;
  std::stringstream text;
  text << file.rdbuf();
  const std::string source = text.str();
  const std::string fromSource = RunLibrary(source.data(), source.size(), "particles.lua");
  const std::string fromChunk =
      RunLibrary(reinterpret_cast<const char*>(kParticlesLibrary), kParticlesLibrarySize, "particles.lua");
  EXPECT_EQ(fromSource, fromChunk);
  // The build embeds the compiled chunk (it starts with the escape byte).
  ASSERT_GT(kParticlesLibrarySize, 4u);
  EXPECT_EQ(kParticlesLibrary[0], 0x1B);
  for (const char* name : {"CompileParameters:function", "CreateValue:function", "ValueMT:table",
                           "NewParticleGenerator:function", "SetUpGravity:function", "Update:function",
                           "fGreater:function", "GUI_Graph:function", "kBlendMultiplicative:number"}) {
    EXPECT_NE(fromChunk.find(std::string(name) + "\n"), std::string::npos) << name;
  }
  // 30 per second over 100 ms: 3, then 3; rate 0 gives 0; the timeout runs out.
  EXPECT_NE(fromChunk.find("probe=2blendmode330falsefalsetrueadd2truevindex71"), std::string::npos)
      << fromChunk;
}

}  // namespace
