// The game's constant particle sources: what each pushes, its size and
// class, and that a value written between updates reaches every effect.
#include "game/framework/fx/particle_params.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/particles/particle_system.h"

namespace {

// Evaluates parameter functions directly and through two running particle systems, and checks the
// floats they yield. Pushed gives a function a new context without operands and returns the floats
// of the first stack entry, which the first test compares with a table of defaults and given
// values. The second test tries five kinds against each other's identities. The last one writes a
// shared parameter after both scripts are loaded, so it passes only if the value is read when
// particles are made.
std::vector<float> Pushed(TParticleFunction& f) {
  TParticleEvalContext context;
  TParticleValueBuffer particle;
  context.SetArgs(0);
  EXPECT_TRUE(f.Evaluate(particle, context));
  const int n = context.stack.sizes[0];
  return std::vector<float>(context.scratch, context.scratch + n);
}

TEST(ParticleParams, FreshAndGivenValuesArePushedWhateverTheOperands) {
  auto colour = std::make_shared<TParticleParamColor>(TColor(0.5f, 0.25f, 0.0f, 1.0f));
  auto pair = std::make_shared<TParticleParam2>(TVec2(-3.0f, 9.5f));
  struct Case {
    std::shared_ptr<TParticleFunction> f;
    const char* name;
    std::vector<float> value;
  } cases[] = {
      {TEmitterLocus::ClassId(), "TEmitterLocus", {512, 384}},
      {TEmitterUp::ClassId(), "TEmitterUp", {0, -1}},
      {TParticleParam1::ClassId(), "TParticleParam1", {0}},
      {TParticleParam2::ClassId(), "TParticleParam2", {0, 0}},
      {TParticleParamColor::ClassId(), "TParticleParamColor", {1, 1, 1, 1}},
      {colour, "TParticleParamColor", {0.5f, 0.25f, 0.0f, 1.0f}},
      {pair, "TParticleParam2", {-3.0f, 9.5f}},
  };
  // Operands of 4, 4 and 1 floats must not alter the answer: a two-float parameter reports 2 here,
  // as it does with none.
  const uint8_t sizes[3] = {4, 4, 1};
  for (const Case& c : cases) {
    EXPECT_STREQ(c.f->GetClassName(), c.name);
    EXPECT_EQ(c.f->GetResultSize(0, nullptr), c.value.size()) << c.name;
    EXPECT_EQ(c.f->GetResultSize(3, sizes), c.value.size()) << c.name;
    EXPECT_EQ(Pushed(*c.f), c.value) << c.name;
  }
}

TEST(ParticleParams, KindsAcceptTheirOwnIdentityAndTheBaseOnly) {
  const TParticleFunctionFactory ids[] = {&TEmitterLocus::ClassId, &TEmitterUp::ClassId,
                                          &TParticleParam1::ClassId, &TParticleParam2::ClassId,
                                          &TParticleParamColor::ClassId};
  for (auto made : ids) {
    auto f = made();
    EXPECT_TRUE(f->IsKindOf(&TParticleFunction::ClassId));
    // The address of ClassId is the identity and calling it makes an instance, so each object must
    // match one entry of the five.
    for (auto other : ids) EXPECT_EQ(f->IsKindOf(other), other == made) << f->GetClassName();
  }
}

TEST(ParticleParams, SharedParameterReachesBothEffectsAtTheirNextUpdate) {
  ClearSettings();
  // Declared ahead of the systems that receive its raw pointer, so it is destroyed after them.
  auto shared = std::make_shared<TParticleParam1>();
  TLuaParticleSystem a, b;
  const char* script = "pK = Allocate(1)\nSetNumParticles(4)\npK:Init(kValue)\n";
  for (TLuaParticleSystem* s : {&a, &b}) {
    s->AddParticleFunction("kValue", shared.get());
    ASSERT_TRUE(s->LoadScript(script));
  }
  // A value captured during loading would still be the default 0 and fail below.
  shared->value = 4.25f;
  for (TLuaParticleSystem* s : {&a, &b}) {
    s->CreateParticles(1);
    const TParticleCollection& c = s->GetCollection();
    ASSERT_GE(c.FirstLive(), 0);
    EXPECT_EQ(c.Run(c.FirstLive())[10], 4.25f);
  }
}

}  // namespace
