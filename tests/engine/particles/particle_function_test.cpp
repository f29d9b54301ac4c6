#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "engine/particles/particle_function.h"
#include "engine/particles/particle_system.h"
#include "tests/engine/particles/particle_test_support.h"

namespace {

using ptest::Load;
using ptest::Member;

class ParticleFunctions : public ptest::ParticleTest {};

constexpr float kUnset = -7.0f;

// An expression compiled from script text into pOut:Init (pOut: 4 floats,
// preset to -7 so that a failing statement shows), evaluated on the first
// new particle.
struct Case {
  const char* expression;
  std::vector<float> expected;  // pOut's four floats; all -7 when it fails
};

// Without an expression, statements is script text run after the preset.
std::vector<float> Evaluate(const std::string& expression, const std::string& statements = "") {
  TLuaParticleSystem system;
  std::string text =
      "pOut = Allocate(4)\npBig = Allocate(8)\nSetNumParticles(1)\npBig:Init(fVec(1, 2, 3, 4))\n"
      "pOut:Init(Color(-7, -7, -7, -7))\n";
  text += expression.empty() ? statements : "pOut:Init(" + expression + ")";
  if (!Load(system, text)) return {};
  system.CreateParticles(1);
  return Member(system, 0, 10, 4);
}

TEST_F(ParticleFunctions, EdgeCasesCompiledFromScript) {
  const Case cases[] = {
      // Scalar multiplier on the right only.
      {"Vec2(1, 2) * 2", {2, 4, kUnset, kUnset}},
      {"CreateValue('mul', {2, Vec2(1, 2)})", {kUnset, kUnset, kUnset, kUnset}},
      {"Vec2(1, 2) / 4", {0.25f, 0.5f, kUnset, kUnset}},
      {"-Vec3(1, -2, 3)", {-1, 2, -3, kUnset}},
      // The second operand is the n floats after the first, n = first's size.
      {"Vec2(1, 2) + Vec3(10, 20, 30)", {11, 22, kUnset, kUnset}},
      {"Vec3(1, 2, 3) - Vec3(1, 1, 1)", {0, 1, 2, kUnset}},
      // Component reads: 1-based, inside the vector.
      {"(Vec3(5, 6, 7) * 1)[1]", {5, kUnset, kUnset, kUnset}},
      {"(Vec3(5, 6, 7) * 1)[3]", {7, kUnset, kUnset, kUnset}},
      {"(Vec3(5, 6, 7) * 1)[0]", {kUnset, kUnset, kUnset, kUnset}},
      {"(Vec3(5, 6, 7) * 1)[4]", {kUnset, kUnset, kUnset, kUnset}},
      // Member reads: 1-based, inside the particle.
      {"pBig[2]", {2, kUnset, kUnset, kUnset}},
      {"pBig[0]", {kUnset, kUnset, kUnset, kUnset}},
      {"pBig[-3]", {kUnset, kUnset, kUnset, kUnset}},
      {"pOut[13]", {kUnset, kUnset, kUnset, kUnset}},
      {"fLess(1, 2)", {1, kUnset, kUnset, kUnset}},
      {"fLess(2, 2)", {0, kUnset, kUnset, kUnset}},
      {"fLessEqual(2, 2)", {1, kUnset, kUnset, kUnset}},
      {"fGreater(3, 2)", {1, kUnset, kUnset, kUnset}},
      {"fGreaterEqual(1, 2)", {0, kUnset, kUnset, kUnset}},
      {"fLess(Vec2(1, 1), 2)", {kUnset, kUnset, kUnset, kUnset}},
      {"fVec(1, 2, 3)", {1, 2, 3, kUnset}},
      // As many floats as arguments, read on from the first one's.
      {"fVec(Vec2(1, 2), 3)", {1, 2, kUnset, kUnset}},
      {"fExpire(0)", {0, kUnset, kUnset, kUnset}},
      {"fExpire(1)", {1, kUnset, kUnset, kUnset}},
      {"fDistance(Vec2(1, 1), Vec2(4, 5))", {5, kUnset, kUnset, kUnset}},
      {"fAlpha(Vec3(0.25, 0.5, 0.75), 0.125)", {0.25f, 0.5f, 0.75f, 0.125f}},
      {"fAlpha(Value(1), 2)", {kUnset, kUnset, kUnset, kUnset}},
      {"f2dRotation(0)", {1, 0, kUnset, kUnset}},
      // Keyframes t, V0, D1, V1.
      {"fFade(500, 0, 1000, 1)", {0.5f, kUnset, kUnset, kUnset}},
      {"fFade(1000, 0, 1000, 1)", {1, kUnset, kUnset, kUnset}},
      {"fFade(5000, 0, 1000, 1)", {1, kUnset, kUnset, kUnset}},
      {"fFade(-5, 0, 1000, 1)", {0, kUnset, kUnset, kUnset}},
      {"fFade(1500, Vec2(0, 10), 1000, Vec2(10, 20), 1000, Vec2(20, 40))", {15, 30, kUnset, kUnset}},
      {"fFade(1500, 4, 1000)", {4, kUnset, kUnset, kUnset}},
      // Without arguments there is nothing to pick or fade.
      {"fPick()", {kUnset, kUnset, kUnset, kUnset}},
      {"fFade()", {kUnset, kUnset, kUnset, kUnset}},
      {"fFade(3)", {kUnset, kUnset, kUnset, kUnset}},
      {"fPick(Vec2(8, 9))", {8, 9, kUnset, kUnset}},
      // No elapsed time in the init stream.
      {"fAge()", {0, kUnset, kUnset, kUnset}},
      {"fTimeScale(Vec2(1, 2))", {0, 0, kUnset, kUnset}},
      // Computed values have at most 4 floats: an 8-float member is refused.
      {"fTimeScale(pBig)", {kUnset, kUnset, kUnset, kUnset}},
      {"pBig + pBig", {kUnset, kUnset, kUnset, kUnset}},
      {"pBig * 2", {kUnset, kUnset, kUnset, kUnset}},
      {"-pBig", {kUnset, kUnset, kUnset, kUnset}},
      // Assigning a larger value copies as many floats as the member holds.
      {"pBig", {1, 2, 3, 4}},
      // Operands that were never pushed (a one-number table compiles to
      // nothing) leave the function without a window.
      {"fTimeScale(Value(3))", {kUnset, kUnset, kUnset, kUnset}},
      {"Value(3) + Vec2(1, 1)", {kUnset, kUnset, kUnset, kUnset}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate(c.expression), c.expected) << c.expression;
  }
}

TEST_F(ParticleFunctions, AssignAndNewIndexStayInsideTheParticle) {
  const Case cases[] = {
      // Assign with a base or size beyond the particle writes only what fits.
      {"CompileParameters({CreateValue('assign', {Color(1, 2, 3, 4), 19, 4})}) AccumulateInitStream()",
       {kUnset, kUnset, kUnset, kUnset}},
      {"CompileParameters({CreateValue('assign', {Vec2(1, 2), -1, 2})}) AccumulateInitStream()",
       {kUnset, kUnset, kUnset, kUnset}},
      {"CompileParameters({CreateValue('newindex', {10, 2, 9})}) AccumulateInitStream()",
       {kUnset, 9, kUnset, kUnset}},
      {"CompileParameters({CreateValue('newindex', {10, 0, 9})}) AccumulateInitStream()",
       {kUnset, kUnset, kUnset, kUnset}},
      {"CompileParameters({CreateValue('newindex', {10, 300, 9})}) AccumulateInitStream()",
       {kUnset, kUnset, kUnset, kUnset}},
      {"CompileParameters({CreateValue('newindex', {-1, 1, 9})}) AccumulateInitStream()",
       {kUnset, kUnset, kUnset, kUnset}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Evaluate("", c.expression), c.expected) << c.expression;
  }
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system,
                   "pTail = Allocate(2)\nSetNumParticles(1)\n"
                   "CompileParameters({CreateValue('assign', {Color(1, 2, 3, 4), 10, 4})})\n"
                   "AccumulateInitStream()"));
  system.CreateParticles(1);
  // Only pTail's two floats exist past base 10: the stride stops the copy.
  EXPECT_EQ(system.GetStride(), 12);
  EXPECT_EQ(Member(system, 0, 10, 2), (std::vector<float>{1, 2}));
}

TEST_F(ParticleFunctions, OperandStackLimitsStopTheParticleNotTheProgram) {
  // 300 operands pass the 255 slots; 6 reads of a 200-float member pass the
  // 1020 scratch floats.
  std::string many = "CreateValue('fVec', {1";
  for (int i = 0; i < 299; ++i) many += ", 1";
  many += "})";
  EXPECT_EQ(Evaluate(many), (std::vector<float>{kUnset, kUnset, kUnset, kUnset}));

  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system,
                   "pOut = Allocate(4)\npHuge = Allocate(200)\nSetNumParticles(1)\n"
                   "pOut:Init(Color(-7, -7, -7, -7))\n"
                   "pOut:Init(fPick(pHuge, pHuge, pHuge, pHuge, pHuge, pHuge))"));
  system.CreateParticles(1);
  EXPECT_EQ(Member(system, 0, 10, 4), (std::vector<float>{kUnset, kUnset, kUnset, kUnset}));
}

TEST_F(ParticleFunctions, ExpireKillsAtTheEndOfTheAnimationPass) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system,
                   "SetNumParticles(4)\nAnim(fExpire(fLess(pPosition[1], 1)))\n"
                   "pScale:Anim(pScale + 1)"));
  system.CreateParticles(1);
  system.Update(16);
  // The stream ran to its end for the dying particle, then freed it.
  EXPECT_EQ(system.GetParticleCount(), 0);
  TLuaParticleSystem keeps;
  ASSERT_TRUE(Load(keeps, "SetNumParticles(4)\nAnim(fExpire(0))"));
  keeps.CreateParticles(1);
  keeps.Update(16);
  EXPECT_EQ(keeps.GetParticleCount(), 1);
}

TEST_F(ParticleFunctions, CyclesHandSuccessiveParticlesEvenlySpacedValues) {
  struct {
    const char* expression;
    std::vector<float> values;
  } cases[] = {
      {"fOpenCycle(0, 1, 4)", {0, 0.25f, 0.5f, 0.75f, 0, 0.25f}},
      {"fClosedCycle(0, 1, 5)", {0, 0.25f, 0.5f, 0.75f, 1, 0}},
  };
  for (const auto& c : cases) {
    TLuaParticleSystem system;
    ASSERT_TRUE(Load(system, std::string("SetNumParticles(6)\npScale:Init(") + c.expression + ")"));
    system.CreateParticles(6);
    std::vector<float> got;
    for (int i = 0; i < 6; ++i) got.push_back(Member(system, i, 4, 1)[0]);
    EXPECT_EQ(got, c.values) << c.expression;
  }
}

TEST_F(ParticleFunctions, TimeFunctionsSeeTheStepInTheAnimationStream) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system,
                   "SetNumParticles(1)\npPosition:Anim(pPosition + fTimeScale(Vec2(1000, 500)))\n"
                   "pScale:Anim(fAge())"));
  system.CreateParticles(1);
  system.Update(16);
  EXPECT_EQ(Member(system, 0, 0, 2), (std::vector<float>{16, 8}));
  EXPECT_EQ(Member(system, 0, 4, 1), (std::vector<float>{16}));
}

TEST_F(ParticleFunctions, PickChoosesEachOfThreeArgumentsAThirdOfTheTime) {
  TLuaParticleSystem system;
  TLuaParticleSystem::SeedSharedRandom(20261214);
  constexpr int kDraws = 30000;
  ASSERT_TRUE(Load(system, "SetNumParticles(30000)\npScale:Init(fPick(1, 2, 3))"));
  system.CreateParticles(kDraws);
  ASSERT_EQ(system.GetParticleCount(), kDraws);
  int counts[3] = {0, 0, 0};
  for (const auto& p : ptest::LiveParticles(system)) {
    const int v = static_cast<int>(p[4]);
    ASSERT_TRUE(v >= 1 && v <= 3) << p[4];
    ++counts[v - 1];
  }
  double chi2 = 0;
  for (int c : counts) {
    const double expected = kDraws / 3.0;
    chi2 += (c - expected) * (c - expected) / expected;
  }
  // Two degrees of freedom: 13.82 is the 0.1% critical value.
  EXPECT_LT(chi2, 13.82) << counts[0] << " " << counts[1] << " " << counts[2];
}

TEST_F(ParticleFunctions, RangeAndRadiusDrawFromTheSharedGenerator) {
  TLuaParticleSystem system;
  TLuaParticleSystem::SeedSharedRandom(77);
  ASSERT_TRUE(Load(system,
                   "SetNumParticles(2)\npPosition:Init(fRange(Vec2(10, 20), Vec2(20, 60)))\n"
                   "pUp:Init(f2dRadius(2))"));
  system.CreateParticles(1);
  TMersenneTwister reference;
  uint32_t seed = 77;
  reference.SeedArray(&seed, 1);
  const float r0 = TMersenneTwister::UnitFloat(reference.Next());
  const float r1 = TMersenneTwister::UnitFloat(reference.Next());
  EXPECT_EQ(Member(system, 0, 0, 2), (std::vector<float>{10 + r0 * 10, 20 + r1 * 40}));
  const float angle = TMersenneTwister::UnitFloat(reference.Next()) * 2.0f * 3.14159265358979f;
  const auto up = Member(system, 0, 2, 2);
  EXPECT_NEAR(up[0], std::cos(angle) * 2, 1e-6);
  EXPECT_NEAR(up[1], std::sin(angle) * 2, 1e-6);
}

TEST_F(ParticleFunctions, DebugLogsEveryArgument) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "SetNumParticles(1)\nInit(fDebug(Vec2(1, 2.5), 3))"));
  system.CreateParticles(1);
  EXPECT_TRUE(Contains("Particle Values: (1.000000,2.500000) (3.000000) "));
}

TEST_F(ParticleFunctions, ClassIdentityIsTheFactory) {
  auto add = FAdd::ClassId();
  EXPECT_STREQ(add->GetClassName(), "FAdd");
  EXPECT_TRUE(add->IsKindOf(&FAdd::ClassId));
  EXPECT_TRUE(add->IsKindOf(&TParticleFunction::ClassId));
  EXPECT_FALSE(add->IsKindOf(&FSub::ClassId));
  auto closed = FClosedCycle::ClassId();
  EXPECT_FALSE(closed->IsKindOf(&FOpenCycle::ClassId));
  EXPECT_EQ(TParticleFunction::ClassId(), nullptr);
}

TEST_F(ParticleFunctions, PushResultRefusesToPassTheStack) {
  TParticleEvalContext context;
  const float v[4] = {1, 2, 3, 4};
  for (int i = 0; i < 255; ++i) {
    context.SetArgs(0);
    ASSERT_TRUE(context.PushResult(v, 4)) << i;  // 255 slots, 1020 floats: exactly full
  }
  context.SetArgs(0);
  EXPECT_FALSE(context.PushResult(v, 1));
  context.SetArgs(1);
  EXPECT_FALSE(context.PushResult(v, 4 + 1));
  EXPECT_TRUE(context.PushResult(v, 4));
}

}  // namespace
