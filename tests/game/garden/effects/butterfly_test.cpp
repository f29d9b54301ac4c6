// The butterfly tool's butterfly: a thousand seeded legs (a few of length 0
// among them) land, never pass the target on either axis, stay finite and
// rest 0.3 to 0.7 s; the way out; its sprites in the world's layer.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "engine/files/file_index.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/timers/timer.h"
#include "game/garden/effects/butterfly.h"
#include "tests/game/garden/effects/effects_test_support.h"

namespace {

class Butterfly : public fxtest::EffectsTest {};

bool Between(float v, float a, float b) { return std::min(a, b) <= v && v <= std::max(a, b); }

// A thousand legs in four shards of 250 (each shard its own seed), so that
// a sanitized run spreads them over its workers.
class ButterflyLegs : public fxtest::EffectsTest, public ::testing::WithParamInterface<int> {};

TEST_P(ButterflyLegs, LandWithoutPassingTheTargetAndRest) {
  // The flight is the subject here, not the dust: a script that makes none
  // keeps a thousand butterflies cheap (the sanitizer build included).
  static const char kNoDust[] = "function Update(seconds) end\n";
  AddMemoryFile("fx/butterfly.lua", kNoDust, sizeof kNoDust - 1);
  std::mt19937 random(20240611u + static_cast<unsigned>(GetParam()));
  std::uniform_real_distribution<float> coordinate(-50.0f, 1100.0f);
  std::uniform_real_distribution<float> nudge(-0.02f, 0.02f);
  std::uniform_real_distribution<float> frame(0.004f, 0.034f);
  int longest = 0;
  for (int leg = 0; leg < 250; ++leg) {
    TVec2 start(coordinate(random), coordinate(random));
    TVec2 target(coordinate(random), coordinate(random));
    switch (leg % 10) {
      case 0: target = start; break;                                                  // length 0
      case 1: target = start + TVec2(nudge(random), nudge(random)); break;            // a hair
      case 2: target.y = start.y; break;                                              // level
      case 3: target.x = start.x; break;                                              // plumb
      case 4: target = TVec2(start.x + 700.0f, start.y + nudge(random) * 10); break;  // nearly level
      default: break;
    }
    cFxButterfly b(start, target);
    ASSERT_GE(b.GetSpeed(), 270.0f);
    ASSERT_LT(b.GetSpeed(), 320.0f);
    int steps = 0;
    while (b.GetState() == cFxButterfly::kFlyingIn && steps < 100000) {
      b.Update(frame(random));
      ++steps;
      const TVec2 p = b.GetGroundPosition();
      ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(b.GetArcHeight())) << leg;
      ASSERT_TRUE(Between(p.x, start.x, target.x) && Between(p.y, start.y, target.y))
          << "leg " << leg << " step " << steps << " passed its target";
      ASSERT_GE(b.GetArcHeight(), 0.0f);
      ASSERT_LE(b.GetArcHeight(), cFxButterfly::kMaxArcHeight);
    }
    ASSERT_EQ(b.GetState(), cFxButterfly::kResting) << "leg " << leg << " never landed";
    ASSERT_TRUE(b.GetGroundPosition() == target);
    if (start == target) {
      ASSERT_EQ(steps, 1) << "a leg of length 0 lands at its first step";
    }
    longest = std::max(longest, steps);
    const float rest = b.GetRestTimer().GetDuration();
    ASSERT_GE(rest, 0.3f);
    ASSERT_LT(rest, 0.7f);
    float rested = 0.0f;
    for (int i = 0; i < 1000 && !b.IsRestOver(); ++i) {
      b.Update(0.01f);
      rested += 0.01f;
    }
    ASSERT_TRUE(b.IsRestOver());
    ASSERT_NEAR(rested, rest, 0.0101f);
    ASSERT_EQ(b.GetState(), cFxButterfly::kResting) << "resting lasts until the owner sends it off";
  }
  // The longest leg of the table (about 1,600 units) takes a few seconds.
  EXPECT_LT(longest, 2000);
}

INSTANTIATE_TEST_SUITE_P(Shards, ButterflyLegs, ::testing::Range(0, 4));

// A nearly plumb leg whose level axis arrives first: the last hundredth of
// a unit on the other axis is below the float resolution of a crawling
// step, yet the butterfly lands (found by a search over seeded legs).
TEST_F(Butterfly, LandsWhenTheLastStepIsBelowFloatResolution) {
  GetGameRandom().Seed(81306u);
  const TVec2 start(0x1.3e63dap+9f, 0x1.ec34fep+5f);
  const TVec2 target(0x1.3e6282p+9f, 0x1.f9194ap+9f);
  cFxButterfly b(start, target);
  ASSERT_FLOAT_EQ(b.GetSpeed(), 274.565796f);
  int steps = 0;
  while (b.GetState() == cFxButterfly::kFlyingIn && steps < 20000) {
    b.Update(0.01f);
    ++steps;
  }
  EXPECT_EQ(b.GetState(), cFxButterfly::kResting);
  EXPECT_LT(steps, 1000);
  // A paused timer (dt 0) moves nothing and lands nothing.
  cFxButterfly paused(start, target);
  for (int i = 0; i < 100; ++i) paused.Update(0.0f);
  EXPECT_EQ(paused.GetState(), cFxButterfly::kFlyingIn);
  EXPECT_TRUE(paused.GetGroundPosition() == start);
}

// The arc: 0 at both ends of a leg, 60 in its middle; faster at the top.
TEST_F(Butterfly, ArcRisesToSixtyInTheMiddleOfTheLeg) {
  cFxButterfly b({0, 500}, {600, 500});
  float highest = 0.0f;
  float fastestX = 0.0f;
  TVec2 last = b.GetGroundPosition();
  while (b.GetState() == cFxButterfly::kFlyingIn) {
    b.Update(0.01f);
    const TVec2 p = b.GetGroundPosition();
    if (b.GetArcHeight() > highest) {
      highest = b.GetArcHeight();
      fastestX = last.x;
    }
    const TVec2 drawn = b.GetSprite()->GetPosition();
    EXPECT_EQ(drawn.x, p.x);
    EXPECT_EQ(drawn.y, p.y - b.GetArcHeight()) << "drawn above the ground line";
    EXPECT_TRUE(b.GetParticles()->locusPinned);
    EXPECT_EQ(b.GetParticles()->locus.value.y, drawn.y) << "the particles follow the butterfly";
    last = p;
  }
  EXPECT_NEAR(highest, 60.0f, 0.05f);
  EXPECT_NEAR(fastestX, 300.0f, 5.0f);
  EXPECT_LT(b.GetArcHeight(), 2.0f) << "landed (the landing step still used the rest of the leg)";
}

// The owner's protocol: rest, then off to (2000, 2000), then gone; the
// sprites sit in "objects" until the butterfly is deleted.
TEST_F(Butterfly, FliesAwayOffTheScreenAndLeavesItsLayer) {
  cTimerManager::Create()->AddTimer(TString("game"), TString("game"));
  std::shared_ptr<cAnimatedSpriteExt> sprite;
  std::shared_ptr<TFxSprite> particles;
  {
    cFxButterfly b({500, 400}, {520, 380});
    sprite = b.GetSprite();
    particles = b.GetParticles();
    EXPECT_TRUE(world_.Holds("objects", sprite.get()));
    EXPECT_TRUE(world_.Holds("objects", particles.get()));
    EXPECT_EQ(particles->fxState, TFxSprite::kActive);
    EXPECT_NEAR(sprite->GetRotation(), std::atan2(-1.0f, 1.0f) + 1.57f, 1e-6) << "heading up and right";
    for (int i = 0; i < 1000 && b.GetState() == cFxButterfly::kFlyingIn; ++i) b.Update(0.01f);
    ASSERT_EQ(b.GetState(), cFxButterfly::kResting);
    b.FlyAway();
    EXPECT_EQ(b.GetState(), cFxButterfly::kFlyingAway);
    EXPECT_TRUE(b.GetTarget() == cFxButterfly::kAway);
    for (int i = 0; i < 5000 && b.GetState() == cFxButterfly::kFlyingAway; ++i) b.Update(0.01f);
    EXPECT_EQ(b.GetState(), cFxButterfly::kGone);
    EXPECT_TRUE(b.GetGroundPosition() == cFxButterfly::kAway);
    b.Update(0.01f);
    EXPECT_EQ(b.GetState(), cFxButterfly::kGone) << "gone stays gone";
  }
  EXPECT_FALSE(world_.Holds("objects", sprite.get()));
  EXPECT_FALSE(world_.Holds("objects", particles.get()));
}

// Without a world the butterfly flies unseen; its deletion touches nothing.
TEST_F(Butterfly, NoWorldNoLayers) {
  SetWorldHolders(nullptr);
  {
    cFxButterfly b({0, 0}, {10, 0});
    for (int i = 0; i < 100; ++i) b.Update(0.01f);
    EXPECT_EQ(b.GetState(), cFxButterfly::kResting);
  }
  SetWorldHolders(world_.World());
}

}  // namespace
