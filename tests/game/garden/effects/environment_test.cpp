// The garden environment from INI text served from memory: what each kind of
// section builds, the random start rotations and first countdowns against
// Python's random on the same generator, the drops' timing, handles, bad
// numbers, and the layers it leaves on deletion.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "engine/files/file_index.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/effects/garden_environment.h"
#include "tests/game/garden/effects/effects_test_support.h"
#include "tests/support/python_oracle.h"

namespace {

// Both curves of "fall" end at 0.5 s: y runs from 0 to 40, and alpha drops from 255 at 0.25 s to
// 0. The smoke delay of 0.5 expected further down comes from this end time, so moving the last
// points changes that number too.
const char kCurves[] = R"(<Curves><Folder name="fall">
  <Curve name="y" point_count="2"><Point1 position="0,0" left_anchor="0,0" right_anchor="0.1,10"/>
    <Point2 position="0.5,40" left_anchor="-0.1,-10" right_anchor="0,0"/></Curve>
  <Curve name="alpha" point_count="2"><Point1 position="0.25,255" left_anchor="0,0" right_anchor="0.1,0"/>
    <Point2 position="0.5,0" left_anchor="-0.1,0" right_anchor="0,0"/></Curve>
</Folder></Curves>)";

class Environment : public fxtest::EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    // The size leaves out the literal's closing zero byte, which is not part of the XML.
    AddMemoryFile("curves/env_test.xml", kCurves, sizeof kCurves - 1);
  }
  // Serves the text as the INI resource "config/env_<n>.ini".
  TString Ini(const std::string& text) {
    texts_.push_back(text);
    // The number is the count after the push, so the first text becomes config/env_1.ini and a
    // second one in the same test gets its own name.
    const TString name = TString::Format("config/env_%d.ini", static_cast<int>(texts_.size()));
    AddMemoryFile(name, texts_.back().data(), static_cast<unsigned long>(texts_.back().size()));
    return name;
  }
  std::vector<std::string> texts_;
};

TEST_F(Environment, EachKindOfSectionBuildsItsElement) {
  // Sections b, d and f each lack the key that names their picture, texture or script, and g has a
  // type that builds nothing. The counts below therefore expect one sprite, one scroller and one
  // particle effect, and one drop from h, which has only its type.
  cGardenEnvironment env(Ini(R"(
[a_tree]
type = sprite
imageName = fx/yellow_dot
position = 120, 80
rotation = 0.25
scale = 2, 3
holder = buildings
handle = tree
[b_no_image]
type = sprite
position = 1, 1
[c_clouds]
type = texture_scroller
tex_name = fx/yellow_dot
position = 0, 16
layer = 3
sprite_size = 320, 64
start_offset = 8, 4
scroll_speed = 12.5, -2
handle = clouds
[d_no_texture]
type = texture_scroller
[e_pollen]
type = particles
script = fx/garden_1_pollen.lua
position = 640, 300
layer = 12
holder = effect
[f_no_script]
type = particles
[g_note]
type = reminder
[h_drop]
type = drop
)"));
  ASSERT_EQ(env.GetSprites().size(), 1u);
  const cGardenEnvironment::EnvSprite& tree = env.GetSprites()[0];
  EXPECT_EQ(tree.spin, 0.0f);
  EXPECT_EQ(tree.sprite->GetRotation(), 0.25f) << "no spin: the section's rotation stays";
  EXPECT_EQ(tree.sprite->GetPosition().x, 120.0f);
  EXPECT_EQ(tree.sprite->GetScale().y, 3.0f);
  EXPECT_TRUE(world_.Holds("buildings", tree.sprite.get()));

  ASSERT_EQ(env.GetScrollers().size(), 1u);
  const auto& clouds = env.GetScrollers()[0].scroller;
  EXPECT_TRUE(world_.Holds("terrain", clouds.get())) << "the default layer";
  EXPECT_EQ(clouds->GetLayer(), 3);
  EXPECT_EQ(clouds->GetPosition().y, 16.0f);
  EXPECT_EQ(clouds->size.x, 320.0f);
  EXPECT_EQ(clouds->speed.x, 12.5f);
  EXPECT_EQ(clouds->speed.y, -2.0f);
  EXPECT_EQ(env.GetSpriteByHandle("clouds"), clouds);
  EXPECT_EQ(env.GetSpriteByHandle("tree"), tree.sprite);

  ASSERT_EQ(env.GetParticles().size(), 1u);
  const auto& pollen = env.GetParticles()[0].particles;
  EXPECT_TRUE(world_.Holds("effect", pollen.get()));
  EXPECT_EQ(pollen->GetLayer(), 12);
  EXPECT_EQ(pollen->particleOffset.x, 640.0f);
  EXPECT_EQ(pollen->particleOffset.y, 300.0f);
  EXPECT_EQ(pollen->fxState, TFxSprite::kLoaded) << "neither started nor stopped by the loader";

  ASSERT_EQ(env.GetDrops().size(), 1u) << "a drop needs no key";
  EXPECT_EQ(env.GetDrops()[0].holder, TString("terrain"));
  EXPECT_EQ(env.GetDrops()[0].period, 0.0f);

  // Asked before the count is read: a look-up that inserted its key would make the count 3 instead
  // of 2.
  EXPECT_EQ(env.GetSpriteByHandle("nothing"), nullptr);
  EXPECT_EQ(env.GetHandleCount(), 2u) << "asking for a handle stores nothing";
}

// Spinning sprites start at a random rotation and drops at a random point of
// their period, drawn in load order from the game's generator: Python's
// random seeded the same way (init_by_array, as random.seed does with a
// small integer) gives the same numbers.
TEST_F(Environment, StartRotationsAndCountdownsFollowTheGameGenerator) {
  // Sprites and drops alternate so that drawing in file order can be told from drawing type by
  // type. Section c has no spin_speed and must take no number; if it did, the values of d, e and f
  // would shift by one draw.
  const TString name = Ini(R"(
[a]
type = sprite
imageName = fx/yellow_dot
spin_speed = 0.5
[b]
type = drop
period = 6.5
[c]
type = sprite
imageName = fx/yellow_dot
rotation = 1
[d]
type = drop
period = 2
[e]
type = sprite
imageName = fx/yellow_dot
spin_speed = -0.125
[f]
type = drop
period = 9
)");
  std::ostringstream ours;
  for (uint32_t seed : {1u, 20240611u, 4000000000u}) {
    GetGameRandom().SeedArray(&seed, 1);
    cGardenEnvironment env(name);
    ASSERT_EQ(env.GetSprites().size(), 3u);
    ASSERT_EQ(env.GetDrops().size(), 3u);
    // Written in the order of the draws, a, b, d, e, f, which is why sprites and drops alternate
    // here and section c is left out.
    ours << fxtest::Hex(env.GetSprites()[0].sprite->GetRotation()) << ' '
         << fxtest::Hex(env.GetDrops()[0].countdown) << ' ' << fxtest::Hex(env.GetDrops()[1].countdown) << ' '
         << fxtest::Hex(env.GetSprites()[2].sprite->GetRotation()) << ' '
         << fxtest::Hex(env.GetDrops()[2].countdown) << '\n';
    EXPECT_EQ(env.GetSprites()[1].sprite->GetRotation(), 1.0f) << "a still sprite draws nothing";
  }
  // The model rounds to 32-bit floats because the lines are compared as bit patterns, where a
  // difference in the last place fails. A draw of 0.25 would start a spinning sprite at a quarter
  // turn, about 1.5708, and section b at 6.5 x 0.25 = 1.625 s.
  const auto expected = thornmere_test::RunPython(R"(
import random, struct
def f32(x): return struct.unpack('<f', struct.pack('<f', x))[0]
def hexf(x): return '%08x' % struct.unpack('<I', struct.pack('<f', f32(x)))[0]
def unit(): return f32(random.getrandbits(32) * 2.3283063671497593e-10)
turn = f32(2 * 3.141592653589793)
for seed in (1, 20240611, 4000000000):
    random.seed(seed)
    out = []
    out.append(f32(0 + turn * unit()))          # [a] spins
    out.append(f32(6.5 * f32(unit())))          # [b]
    out.append(f32(2 * f32(unit())))            # [d]
    out.append(f32(0 + turn * unit()))          # [e] spins
    out.append(f32(9 * f32(unit())))            # [f]
    print(' '.join(hexf(v) for v in out))
)");
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  EXPECT_TRUE(thornmere_test::SameLines(*expected, ours.str()));
}

TEST_F(Environment, SpinTurnsBySpinSpeedTurnsPerSecond) {
  cGardenEnvironment env(Ini(R"(
[half]
type = sprite
imageName = fx/yellow_dot
spin_speed = 0.5
[still]
type = sprite
imageName = fx/yellow_dot
rotation = 0.75
)"));
  const auto& half = env.GetSprites()[0];
  // Turns become radians: 0.5 turns per second x 2 pi = pi radians per second.
  EXPECT_FLOAT_EQ(half.spin, std::numbers::pi_v<float>);
  // The start rotation of a spinning sprite is random, so only the change from it can be checked.
  const float before = half.sprite->GetRotation();
  for (int i = 0; i < 100; ++i) env.Update(0.01f);
  EXPECT_NEAR(half.sprite->GetRotation() - before, std::numbers::pi, 1e-4) << "half a turn per second";
  env.Update(0.0f);
  EXPECT_EQ(env.GetSprites()[1].sprite->GetRotation(), 0.75f);
}

// Each firing makes a drop and, after the drop's curve time, its smoke; the
// next firing comes a full period after the frame that fired, however late
// that frame was.
TEST_F(Environment, DropsFireAPeriodAfterTheirLastFiring) {
  // Section two names no textures, smoke curves or holder, yet each of its firings is still
  // expected to add two particles, as the count in the loop shows.
  cGardenEnvironment env(Ini(R"(
[one]
type = drop
drop_texture = fx/yellow_dot
smoke_texture = fx/light_blue_dot
position = 100, 50
curve_file = curves/env_test.xml
drop_curve_set = fall
smoke_curve_set = fall
period = 2
holder = effect
[two]
type = drop
period = 2
curve_file = curves/env_test.xml
drop_curve_set = fall
)"));
  ASSERT_EQ(env.GetDrops().size(), 2u);
  EXPECT_NE(env.GetDrops()[0].countdown, env.GetDrops()[1].countdown) << "equal periods, different starts";
  // Steps of a quarter second (exact in binary), with one late frame.
  std::vector<int> firings[2];
  for (int step = 1; step <= 60; ++step) {
    const float before[2] = {env.GetDrops()[0].countdown, env.GetDrops()[1].countdown};
    const float dt = step == 30 ? 1.75f : 0.25f;
    const std::size_t made = cFxParticle::GetActiveCount();
    env.Update(dt);
    int fired = 0;
    for (int i = 0; i < 2; ++i) {
      // Predicts the firing from the old countdown; reaching exactly 0 counts. With 0.1 s left, a
      // 0.25 s step overshoots by 0.15 s, and the new countdown is still 2.0, not 1.85.
      if (before[i] - dt <= 0.0f) {
        firings[i].push_back(step);
        ++fired;
        EXPECT_EQ(env.GetDrops()[i].countdown, 2.0f) << "the full period, not what is left of the frame";
      }
    }
    EXPECT_EQ(cFxParticle::GetActiveCount() - made, std::size_t(2 * fired)) << step;
    // Runs the registries with no time passing. Particles this removes are gone before the next
    // step takes its starting count, so they do not disturb the difference.
    UpdateGardenEffects(0.0f);
  }
  for (const auto& times : firings) {
    ASSERT_GE(times.size(), 3u);
    for (std::size_t k = 1; k < times.size(); ++k) {
      // 8 quarter seconds, or the late frame plus what follows it.
      const bool acrossLate = times[k - 1] < 30 && times[k] >= 30;
      // From 2.0 the countdown reaches 0 after exactly eight quarter-second steps. A gap across
      // step 30 can be shorter: fired at step 28, a drop has 1.75 s left after step 29, and the
      // late frame uses that up at once.
      if (!acrossLate) {
        EXPECT_EQ(times[k] - times[k - 1], 8) << k;
      }
    }
  }
  // A drop's smoke waits for the drop's curves: 0.5 s here.
  DeleteAllEffects();
  // Period 0 makes the random first countdown 0 as well, whatever the draw, so the very first
  // update fires.
  cGardenEnvironment once(Ini(R"(
[d]
type = drop
drop_texture = fx/yellow_dot
smoke_texture = fx/yellow_dot
curve_file = curves/env_test.xml
drop_curve_set = fall
smoke_curve_set = fall
period = 0
)"));
  once.Update(0.01f);
  ASSERT_EQ(cFxParticle::GetActiveCount(), 2u);
  std::vector<float> delays;
  cFxParticle::Registry().ForEachActive([&](const cFxParticle& p) { delays.push_back(p.GetDelay()); });
  // Order matters here: the drop comes first with no delay, then its smoke with the 0.5 s at which
  // the curves of "fall" end.
  EXPECT_EQ(delays, (std::vector<float>{0.0f, 0.5f}));
  once.Update(0.01f);
  EXPECT_EQ(cFxParticle::GetActiveCount(), 4u) << "period 0 fires on every step";
}

// Without curves the drop ends at its first step and the smoke follows at
// once; the environment's deletion leaves fired drops to their registry.
TEST_F(Environment, DropWithoutCurvesEndsAtOnceAndOutlivesItsEnvironment) {
  auto env = std::make_unique<cGardenEnvironment>(Ini(R"(
[d]
type = drop
drop_texture = fx/yellow_dot
smoke_texture = fx/yellow_dot
curve_file = curves/none.xml
drop_curve_set = fall
period = 0
holder = effect
[s]
type = sprite
imageName = fx/yellow_dot
holder = objects
[t]
type = texture_scroller
tex_name = fx/yellow_dot
[u]
type = particles
script = fx/garden_1_pollen.lua
)"));
  env->Update(0.01f);
  std::vector<float> delays;
  cFxParticle::Registry().ForEachActive([&](const cFxParticle& p) { delays.push_back(p.GetDelay()); });
  EXPECT_EQ(delays, (std::vector<float>{0.0f, 0.0f}));
  // Counted after the firing, so the total includes whatever the drop put in its layer, and the
  // difference of 3 shows that only s, t and u went.
  const std::size_t held = world_.SpriteCount();
  env.reset();
  EXPECT_EQ(world_.SpriteCount(), held - 3) << "sprite, scroller and particles leave their layers";
  EXPECT_EQ(cFxParticle::GetActiveCount(), 2u);
  // Neither particle has curves or a delay, so a single step finishes both and the same call
  // removes them.
  UpdateGardenEffects(0.01f);
  EXPECT_EQ(cFxParticle::GetActiveCount(), 0u);
}

TEST_F(Environment, LaterSectionOfAHandleWinsAndBadNumbersReadZero) {
  // 1e39 is beyond the largest 32-bit float, about 3.4e38, so it cannot be kept as a finite
  // number. Each component is judged alone: a position of 1e39, 5 gives x 0 and keeps y 5.
  cGardenEnvironment env(Ini(R"(
[a]
type = sprite
imageName = fx/yellow_dot
handle = h
spin_speed = nan
[b]
type = texture_scroller
tex_name = fx/yellow_dot
handle = h
position = 1e39, 5
scroll_speed = -1e39, nan
[c]
type = drop
period = 1e39
position = -1e39, 7
[d]
type = sprite
imageName = fx/yellow_dot
position = 1e39, 2
scale = 1e39, 1
)"));
  EXPECT_EQ(env.GetSpriteByHandle("h"), env.GetScrollers()[0].scroller);
  EXPECT_EQ(env.GetSprites()[0].spin, 0.0f);
  EXPECT_EQ(env.GetScrollers()[0].scroller->GetPosition().x, 0.0f);
  EXPECT_EQ(env.GetScrollers()[0].scroller->GetPosition().y, 5.0f);
  EXPECT_EQ(env.GetScrollers()[0].scroller->speed.x, 0.0f);
  EXPECT_EQ(env.GetDrops()[0].period, 0.0f);
  EXPECT_EQ(env.GetDrops()[0].position.x, 0.0f);
  EXPECT_EQ(env.GetDrops()[0].position.y, 7.0f);
  EXPECT_EQ(env.GetSprites()[1].sprite->GetPosition().x, 0.0f);
  EXPECT_EQ(env.GetSprites()[1].sprite->GetScale().x, 0.0f);
  EXPECT_TRUE(Contains("not a finite number"));
  // The drop's period was read as 0, so each of the ten updates fires a pair, and without a
  // registry update none are removed: 10 x 2 = 20.
  for (int i = 0; i < 10; ++i) env.Update(0.01f);
  EXPECT_EQ(cFxParticle::GetActiveCount(), 20u);
}

TEST_F(Environment, EmptyOrMissingFileGivesAnEmptyEnvironment) {
  for (const char* name : {"", "config/missing.ini"}) {
    cGardenEnvironment env(name);
    EXPECT_TRUE(env.GetSprites().empty() && env.GetDrops().empty() && env.GetScrollers().empty());
    env.Update(1.0f);
  }
}

}  // namespace
