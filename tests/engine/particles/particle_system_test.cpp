/*
 * Tests the scripted particle system without drawing: how script text compiles into statements,
 * how particles spawn, move and expire, and what survives a script that fails. Load runs text in a
 * system; Init expressions become statements run at spawn and Anim expressions statements run in
 * each Update. Update calls the script's own Update first and then animates, so a particle spawned
 * there already moves in that step. Results are read back as floats with Member, by particle,
 * offset and count, or looked for in the log with Contains.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/random.h"
#include "engine/lua/lua.h"
#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_system.h"
#include "tests/engine/particles/particle_test_support.h"

namespace {

using ptest::ClassNames;
using ptest::LiveParticles;
using ptest::Load;
using ptest::Member;

class ParticleSystem : public ptest::ParticleTest {};

// The sizes add up to the stride of 10 and fix the offsets used throughout these tests: position
// 0, up vector 2, scale 4, colour 5, frame 9. A script's own members start at offset 10.
TEST_F(ParticleSystem, RendererMembersComeFirstWithTheirDefaults) {
  TLuaParticleSystem system;
  EXPECT_EQ(system.GetStride(), 10);
  EXPECT_EQ(system.GetMemberSizes(), (std::vector<uint8_t>{2, 2, 1, 4, 1}));
  ASSERT_TRUE(Load(system, "SetNumParticles(4)"));
  system.CreateParticles(1);
  ASSERT_EQ(system.GetParticleCount(), 1);
  EXPECT_EQ(LiveParticles(system)[0], (std::vector<float>{0, 0, 0, -1, 1, 1, 1, 1, 1, 0}));
}

TEST_F(ParticleSystem, SpawnAccumulatorCarriesFractionsAndDebts) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "SetNumParticles(20)"));
  // Spawning goes on while the accumulator is above zero: 2.5, 1.5 and 0.5 each give a particle
  // and leave -0.5. Adding 0.4 makes -0.1, still a debt, so nothing spawns.
  system.CreateParticles(2.5f);
  EXPECT_EQ(system.GetParticleCount(), 3);
  EXPECT_FLOAT_EQ(system.GetSpawnAccumulator(), -0.5f);
  system.CreateParticles(0.4f);
  EXPECT_EQ(system.GetParticleCount(), 3);

  TLuaParticleSystem ten;
  ASSERT_TRUE(Load(ten, "SetNumParticles(10)"));
  ten.CreateParticles(15);
  EXPECT_EQ(ten.GetParticleCount(), 10);
  // Ten particles found a place and the attempt that found none cost one as well: 15 - 11 = 4
  // stays for later.
  EXPECT_FLOAT_EQ(ten.GetSpawnAccumulator(), 4.0f);
}

TEST_F(ParticleSystem, SpawningWithoutStorageDoesNothing) {
  TLuaParticleSystem system;
  system.CreateParticles(5);
  EXPECT_EQ(system.GetParticleCount(), 0);
  // The request is dropped, not saved up, so a later SetNumParticles does not release a burst.
  EXPECT_FLOAT_EQ(system.GetSpawnAccumulator(), 0.0f);
}

// Statements are in postfix order, operands before the function that takes them: read the
// velocity, push (0, 98), scale it by time, add, push two more operands, assign. FAssign's three
// arguments are the sum and those two.
TEST_F(ParticleSystem, GravityCompilesToSevenAnimationStatements) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "pVelocity = Allocate(2)\npVelocity:Anim(pVelocity + fTimeScale(Vec2(0, 98)))"));
  EXPECT_TRUE(system.GetInitStream().empty());
  EXPECT_TRUE(system.GetPendingStatements().empty());
  const auto& anim = system.GetAnimStream();
  EXPECT_EQ(ClassNames(anim),
            (std::vector<std::string>{"TParticleFunction", "TParticleFunction", "FTimeScale", "FAdd",
                                      "TParticleFunction", "TParticleFunction", "FAssign"}));
  ASSERT_EQ(anim.size(), 7u);
  EXPECT_NE(dynamic_cast<FGetParticleParam*>(anim[0].function.get()), nullptr);
  EXPECT_NE(dynamic_cast<FPush<2>*>(anim[1].function.get()), nullptr);
  EXPECT_EQ(anim[2].argCount, 1);
  EXPECT_EQ(anim[3].argCount, 2);
  EXPECT_EQ(anim[6].argCount, 3);
}

TEST_F(ParticleSystem, ConstantsCompileToOneStatementAndOneNumberTablesToNothing) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system,
                   "size2 = CompileParam(Vec2(1, 2))\nsize1 = CompileParam(Value(3))\n"
                   "size4 = CompileParam(Color(1, 2, 3, 4))\nsizeN = CompileParam(5)"));
  lua_State* L = system.GetState();
  // Gives -1 for a global that is not set, because lua_tonumber alone would turn nil into 0. The
  // pop leaves the stack as it was.
  auto global = [&](const char* name) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    const int type = lua_type(L, -1);
    const double v = lua_tonumber(L, -1);
    lua_pop(L, 1);
    return type == LUA_TNIL ? -1.0 : v;
  };
  EXPECT_EQ(global("size2"), 2);
  EXPECT_EQ(global("size1"), -1);  // nothing returned
  EXPECT_EQ(global("size4"), 4);
  EXPECT_EQ(global("sizeN"), 1);
  // The vector, the colour and the plain 5 left one statement each and Value(3) none. They stay
  // pending because neither Init nor Anim took them.
  EXPECT_EQ(system.GetPendingStatements().size(), 3u);
}

TEST_F(ParticleSystem, MemberInitRunsOnSpawnAndAnimRunsEveryStep) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, R"(
    SetNumParticles(4)
    pPosition:Init(Vec2(10, 20))
    pPosition:Anim(pPosition + Vec2(1, -1))
  )"));
  system.CreateParticles(1);
  EXPECT_EQ(Member(system, 0, 0, 2), (std::vector<float>{10, 20}));
  system.Update(16);
  system.Update(16);
  EXPECT_EQ(Member(system, 0, 0, 2), (std::vector<float>{12, 18}));
}

TEST_F(ParticleSystem, GlobalInitFillsTheInitStream) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, R"(
    SetNumParticles(4)
    Init(CreateValue("newindex", {0, 1, 5}))
    Anim(CreateValue("newindex", {0, 2, 7}))
  )"));
  // Three operands and the function make four statements. The operands act as member offset, index
  // from 1 and value: {0, 1, 5} sets x to 5 and {0, 2, 7} sets y to 7.
  EXPECT_EQ(system.GetInitStream().size(), 4u);
  EXPECT_EQ(system.GetAnimStream().size(), 4u);
  system.CreateParticles(1);
  system.Update(16);
  system.Update(16);
  // Set once at spawn; the animation's write does not undo it.
  EXPECT_EQ(Member(system, 0, 0, 2), (std::vector<float>{5, 7}));
}

TEST_F(ParticleSystem, UpdateWithTheLibrarysEmptyUpdateStillAnimates) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "SetNumParticles(2)\npScale:Anim(pScale + fAge())"));
  system.CreateParticles(1);
  system.Update(16);
  // Age counts in milliseconds and has already advanced when the statement runs: scale 1 + 16 =
  // 17.
  EXPECT_EQ(Member(system, 0, 4, 1), (std::vector<float>{17}));
}

TEST_F(ParticleSystem, ScriptUpdateSpawnsWithTheStepInSeconds) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, R"(
    SetNumParticles(100)
    function Update(seconds) seen = seconds CreateParticles(seconds * 100) end
  )"));
  system.Update(50);
  EXPECT_EQ(system.GetParticleCount(), 5);
  lua_State* L = system.GetState();
  lua_pushstring(L, "seen");
  lua_rawget(L, LUA_GLOBALSINDEX);
  EXPECT_DOUBLE_EQ(lua_tonumber(L, -1), 0.05);
  lua_pop(L, 1);
}

// The cycle hands out lives 1, 2 and 3. The countdown is listed before the expiry test and so runs
// first: after one step the lives are 0, 1 and 2, and only the first particle goes.
TEST_F(ParticleSystem, ExpiredParticlesReturnToTheEndOfTheFreeList) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, R"(
    SetNumParticles(3)
    pLife = Allocate(1)
    pLife:Init(fOpenCycle(1, 4, 3))
    pLife:Anim(pLife - 1)
    Anim(fExpire(fLessEqual(pLife, 0)))
  )"));
  system.CreateParticles(3);  // lives 1, 2, 3
  ASSERT_EQ(system.GetParticleCount(), 3);
  system.Update(16);
  EXPECT_EQ(system.GetParticleCount(), 2);
  const TParticleCollection& c = system.GetCollection();
  // The dead run is the only free one; the next spawn reuses it.
  ASSERT_GE(c.FirstFree(), 0);
  EXPECT_EQ(c.NextFree(c.FirstFree()), -1);
  system.CreateParticles(1);
  EXPECT_EQ(system.GetParticleCount(), 3);
}

TEST_F(ParticleSystem, MemberAllocatedAfterSetNumParticlesRebuildsTheBlock) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "SetNumParticles(8)"));
  system.CreateParticles(8);
  // A second load adds to the system. Six more floats make the stride 16, which moves each run in
  // the block, so the living are dropped while the capacity of 8 stays.
  ASSERT_TRUE(Load(system, "pLate = Allocate(6)\npLate:Init(Color(1, 2, 3, 4))"));
  EXPECT_EQ(system.GetStride(), 16);
  EXPECT_EQ(system.GetParticleCount(), 0);
  EXPECT_TRUE(Contains("live particles dropped"));
  system.CreateParticles(8);
  ASSERT_EQ(system.GetParticleCount(), 8);
  EXPECT_EQ(system.GetCollection().GetFloatsPerParticle(), 16);
  EXPECT_EQ(Member(system, 7, 10, 4), (std::vector<float>{1, 2, 3, 4}));
}

TEST_F(ParticleSystem, MemberAllocatedBeforeAnyParticleLivesRebuildsWithoutALogLine) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "SetNumParticles(8)\npLate = Allocate(6)"));
  EXPECT_EQ(system.GetStride(), 16);
  EXPECT_EQ(system.GetCollection().GetCapacity(), 8);
  EXPECT_FALSE(Contains("SetNumParticles")) << "a resize before any particle lives is no fault";
  system.CreateParticles(8);
  EXPECT_EQ(system.GetParticleCount(), 8);
}

// The 10 built-in floats and 245 more reach the limit exactly. The refused calls must leave the
// stride alone, whatever their load returns.
TEST_F(ParticleSystem, AllocateRefusesMoreThan255FloatsPerParticle) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "pBig = Allocate(245)"));
  EXPECT_EQ(system.GetStride(), 255);
  Load(system, "pMore = Allocate(1)");
  EXPECT_EQ(system.GetStride(), 255);
  EXPECT_TRUE(Contains("at most 255 floats"));
  Load(system, "pOdd = Allocate(-1)");
  EXPECT_EQ(system.GetStride(), 255);
}

TEST_F(ParticleSystem, SetNumParticlesRefusesNegativeAndHugeCounts) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "SetNumParticles(5)"));
  // 0/0 is NaN, for which a test for too small and a test for too large are both false, so it
  // needs a case of its own.
  for (const char* text : {"SetNumParticles(-1)", "SetNumParticles(1e12)", "SetNumParticles(0/0)"}) {
    Load(system, text);
    EXPECT_EQ(system.GetCollection().GetCapacity(), 5) << text;
  }
  EXPECT_TRUE(Contains("SetNumParticles"));
}

// The name holds a quote, a bracket and script syntax, and must reach the log as plain text
// without ending a string or running as code.
TEST_F(ParticleSystem, UnknownTypeAlertsWithItsNameAndCompilesNoStatement) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "n = CompileParam(CreateValue(\"no');x=('\", {1, 2}))"));
  // The operands' statements stay; the function has none.
  EXPECT_EQ(system.GetPendingStatements().size(), 2u);
  EXPECT_TRUE(Contains("Type not found: no');x=('"));
}

TEST_F(ParticleSystem, FailedLoadsKeepTheOldStatements) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "SetNumParticles(4)\npScale:Anim(pScale + 1)"));
  const size_t before = system.GetAnimStream().size();
  system.CreateParticles(2);
  EXPECT_FALSE(system.LoadScript("no/such/effect.lua"));
  EXPECT_FALSE(Load(system, "pScale:Anim(pScale + 2) this is not script"));
  // This script changes the stride, the capacity and the statements before it fails on its last
  // line, so the checks below show that all three are put back and that the two particles live on.
  EXPECT_FALSE(
      Load(system, "pExtra = Allocate(3)\nSetNumParticles(1)\npScale:Anim(pScale * 3)\nerror('late')"));
  EXPECT_EQ(system.GetAnimStream().size(), before);
  EXPECT_EQ(system.GetStride(), 10);
  EXPECT_EQ(system.GetCollection().GetCapacity(), 4);
  EXPECT_EQ(system.GetParticleCount(), 2);
  system.Update(16);
  // One step gives 1 + 1 = 2, so just the first load's statement ran.
  EXPECT_EQ(Member(system, 0, 4, 1), (std::vector<float>{2}));
}

TEST_F(ParticleSystem, UpdateErrorsAreReportedAndParticlesStillMove) {
  TLuaParticleSystem system;
  ASSERT_TRUE(
      Load(system, "SetNumParticles(4)\npScale:Anim(pScale + 1)\nfunction Update() error('boom') end"));
  system.CreateParticles(1);
  system.Update(16);
  EXPECT_TRUE(Contains("boom"));
  EXPECT_EQ(Member(system, 0, 4, 1), (std::vector<float>{2}));
}

TEST_F(ParticleSystem, ZeroRateGeneratorYieldsNothingAndRecovers) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, R"(
    gen = NewParticleGenerator()
    a = gen(0, 16)
    b = gen(100, 16)
    c = gen(100, 16)
    d = gen(100, 16)
  )"));
  lua_State* L = system.GetState();
  std::vector<double> got;
  for (const char* name : {"a", "b", "c", "d"}) {
    lua_pushstring(L, name);
    lua_rawget(L, LUA_GLOBALSINDEX);
    got.push_back(lua_tonumber(L, -1));
    lua_pop(L, 1);
  }
  // 100 per second: 1.6, then 3.2 - 1 ... whole particles only, no NaN.
  EXPECT_EQ(got, (std::vector<double>{0, 1, 2, 1}));
}

TEST_F(ParticleSystem, DoneFlagIsSetByScriptAndClearedByLoad) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "function Update() Done() end"));
  EXPECT_FALSE(system.IsDone());
  system.Update(16);
  EXPECT_TRUE(system.IsDone());
  ASSERT_TRUE(Load(system, "x = 1"));
  EXPECT_FALSE(system.IsDone());
}

// A game-side function: the emitter's position.
class FEmitter : public TParticleFunction {
 public:
  // Must agree with the number of floats Evaluate pushes, since expressions such as pEmitter[3]
  // are checked against it.
  uint8_t GetResultSize(uint8_t, const uint8_t*) const override { return 2; }
  bool Evaluate(TParticleValueBuffer&, TParticleEvalContext& context) override {
    ++calls;
    return context.PushResult(at, 2);
  }
  float at[2] = {300, 400};
  int calls = 0;
};

TEST_F(ParticleSystem, RegisteredFunctionsTakePartInExpressions) {
  TLuaParticleSystem system;
  FEmitter emitter;
  EXPECT_EQ(system.AddParticleFunction("pEmitter", &emitter), -1);
  EXPECT_EQ(emitter.GetName(), TString("pEmitter"));
  ASSERT_TRUE(Load(system, R"(
    SetNumParticles(4)
    pPosition:Init(pEmitter + Vec2(1, 2))
    pScale:Init(pEmitter[2])
    pColor:Init(Color(0, 0, 0, 0))
    pColor:Init(fVec(pEmitter[3], 1, 1, 1))
    b, s = GetParticleMemberParts(pEmitter)
  )"));
  system.CreateParticles(1);
  EXPECT_EQ(Member(system, 0, 0, 2), (std::vector<float>{301, 402}));
  // Script indices count from 1, so pEmitter[2] is the second float, 400. The colour is first set
  // to zeros because its default is all ones, which the failing statement could otherwise appear
  // to have written.
  EXPECT_EQ(Member(system, 0, 4, 1), (std::vector<float>{400}));
  // Index 3 is past the function's two floats: that statement fails.
  EXPECT_EQ(Member(system, 0, 5, 4), (std::vector<float>{0, 0, 0, 0}));
  EXPECT_TRUE(Contains("Out of range parameter index [3] when indexing pEmitter"));
}

// Two systems in one shared state, made and loaded in either order.
class SharedScript : public ptest::ParticleTest, public ::testing::WithParamInterface<bool> {};

// Both scripts define a global Update in the same Lua state, so the later load could replace the
// earlier one's function; running both orders shows that it does not. Each system spawns first and
// then animates: a goes from (1, 1) to (2, 1), b from (-1, -1) to (-1, -2).
TEST_P(SharedScript, EachSystemRunsItsOwnStatementsAndUpdate) {
  SetConfig(kSettingParticlesOneScript, "1");
  TLuaParticleSystem a;
  TLuaParticleSystem b;
  EXPECT_EQ(a.GetState(), b.GetState());
  const char* textA = R"(
    SetNumParticles(5)
    pPosition:Init(Vec2(1, 1))
    pPosition:Anim(pPosition + Vec2(1, 0))
    function Update(s) CreateParticles(1) end
  )";
  const char* textB = R"(
    SetNumParticles(7)
    pPosition:Init(Vec2(-1, -1))
    pPosition:Anim(pPosition + Vec2(0, -1))
    function Update(s) CreateParticles(2) end
  )";
  if (GetParam()) {
    ASSERT_TRUE(Load(a, textA));
    ASSERT_TRUE(Load(b, textB));
  } else {
    ASSERT_TRUE(Load(b, textB));
    ASSERT_TRUE(Load(a, textA));
  }
  EXPECT_EQ(a.GetCollection().GetCapacity(), 5);
  EXPECT_EQ(b.GetCollection().GetCapacity(), 7);
  a.Update(16);
  b.Update(16);
  EXPECT_EQ(a.GetParticleCount(), 1);
  EXPECT_EQ(b.GetParticleCount(), 2);
  EXPECT_EQ(Member(a, 0, 0, 2), (std::vector<float>{2, 1}));
  EXPECT_EQ(Member(b, 0, 0, 2), (std::vector<float>{-1, -2}));
}

INSTANTIATE_TEST_SUITE_P(EitherOrder, SharedScript, ::testing::Bool());

TEST_F(ParticleSystem, LastSharedUserClosesTheStateOthersDropTheirUpdate) {
  SetConfig(kSettingParticlesOneScript, "1");
  auto a = std::make_unique<TLuaParticleSystem>();
  TLuaParticleSystem b;
  ASSERT_TRUE(Load(*a, "function Update() end"));
  lua_State* L = b.GetState();
  // In a shared state a system's update function is kept under Update plus its id. The name is
  // built before the reset, while the id can still be asked for.
  const std::string name = "Update" + std::to_string(a->GetId());
  a.reset();
  lua_pushstring(L, name.c_str());
  lua_rawget(L, LUA_GLOBALSINDEX);
  // The state is still open for b, but a's function must be gone from it.
  EXPECT_TRUE(lua_isnil(L, -1));
  lua_pop(L, 1);
  // b still runs.
  ASSERT_TRUE(Load(b, "SetNumParticles(2)\nfunction Update() CreateParticles(1) end"));
  b.Update(16);
  EXPECT_EQ(b.GetParticleCount(), 1);
}

TEST_F(ParticleSystem, SharedGeneratorLivesWithTheSystems) {
  EXPECT_EQ(TLuaParticleSystem::GetLiveSystemCount(), 0);
  {
    TLuaParticleSystem a;
    TLuaParticleSystem::SeedSharedRandom(5489);
    // Made after seeding on purpose: the first number checked below is still the seed's first, so
    // a further system does not restart the generator.
    TLuaParticleSystem b;
    EXPECT_EQ(TLuaParticleSystem::GetLiveSystemCount(), 2);
    // Key seeding with one word, as Python's random.seed(5489) does.
    EXPECT_EQ(TLuaParticleSystem::SharedRandom().Next(), 3382763572u);
  }
  EXPECT_EQ(TLuaParticleSystem::GetLiveSystemCount(), 0);
}

}  // namespace
