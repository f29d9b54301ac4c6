// The garden's effect content as the build lays it out in bin/assets: the
// five environments, the butterfly's and the poisoned cursors' animations,
// the two particle scripts, the fly-text font.
#include <gtest/gtest.h>

#include <string>

#include "engine/render/animated_texture.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/effects/garden_environment.h"
#include "tests/game/garden/effects/effects_test_support.h"

namespace {

class EffectContent : public fxtest::EffectsTest {
 protected:
  // Runs the platform's tasks (the animation scripts) for the given time.
  void Run(uint32_t ms) {
    for (uint32_t t = 0; t < ms; t += 10) {
      time_.Advance(10);
      scope_.Platform()->GetTaskList().DoAll(0);
    }
  }
};

TEST_F(EffectContent, EveryGardensEnvironmentLoadsWhole) {
  struct Case {
    int world;
    std::size_t drops;
  } cases[] = {{1, 2}, {2, 0}, {3, 2}, {4, 0}, {5, 0}};
  for (const Case& c : cases) {
    const std::string before = LogText();
    cGardenEnvironment env(TString::Format("config/world%d/environment.ini", c.world));
    EXPECT_FALSE(env.GetSprites().empty() && env.GetScrollers().empty()) << c.world;
    EXPECT_EQ(env.GetDrops().size(), c.drops) << c.world;
    EXPECT_NE(env.GetSpriteByHandle("night"), nullptr) << c.world;
    for (const auto& s : env.GetSprites()) EXPECT_NE(s.sprite->GetTexture(), nullptr) << c.world;
    for (const auto& s : env.GetScrollers()) EXPECT_NE(s.scroller->GetTexture(), nullptr) << c.world;
    for (const auto& p : env.GetParticles())
      EXPECT_FALSE(p.particles->GetFileName().IsEmpty()) << c.world << ": its script loads";
    const std::string added = LogText().substr(before.size());
    EXPECT_EQ(added.find("missing"), std::string::npos) << c.world << ": " << added;
    EXPECT_EQ(added.find("no layer"), std::string::npos) << c.world << ": " << added;
  }
}

// World 3's drops fall for 0.9 s, and the smoke follows when they land.
TEST_F(EffectContent, FireGardenDropsFallThenSmoke) {
  cGardenEnvironment env("config/world3/environment.ini");
  ASSERT_EQ(env.GetDrops().size(), 2u);
  for (int i = 0; i < 600 && cFxParticle::GetActiveCount() == 0; ++i) env.Update(0.01f);
  ASSERT_EQ(cFxParticle::GetActiveCount(), 2u);
  std::vector<float> delays;
  cFxParticle::Registry().ForEachActive([&](const cFxParticle& p) { delays.push_back(p.GetDelay()); });
  EXPECT_FLOAT_EQ(delays[0], 0.0f);
  EXPECT_NEAR(delays[1], 0.9f, 1e-5);
  float lowest = -1e9f;
  cFxParticle::Registry().ForEachActive([&](const cFxParticle& p) {
    if (p.GetDelay() == 0.0f) {
      for (int k = 0; k < 50; ++k) cFxParticle::UpdateAll(0.01f);
      lowest = p.GetSprite()->GetPosition().y - p.GetBasePosition().y;
    }
  });
  EXPECT_GT(lowest, 10.0f) << "the drop has fallen half a second in";
}

TEST_F(EffectContent, AnimationsPlayTheirNamedFunctions) {
  struct Case {
    const char* texture;
    const char* function;
    int frames;  // in the texture
    int shown;   // frames 0 .. shown - 1 appear within three seconds
  } cases[] = {
      {"game/common/plants/butterfly_plant/butterfly", "DoAnim", 6, 6},
      {"game/common/plants/butterfly_plant/butterfly", "DoAnimSlow", 6, 4},
      {"cursor/cursor_poison_2", "DoAnim", 4, 4},
      {"cursor/cursor_poison_3", "DoAnim", 4, 4},
      {"cursor/cursor_poison_4", "DoAnim", 4, 4},
      {"cursor/cursor_poison_5", "DoAnim", 4, 4},
  };
  for (const Case& c : cases) {
    auto sprite = cAnimatedSpriteExt::Create(0);
    sprite->SetAnimatedTexture(c.texture);
    ASSERT_EQ(sprite->GetFrameCount(), c.frames) << c.texture;
    const std::string before = LogText();
    sprite->Play(c.function);
    std::vector<bool> seen(c.frames, false);
    for (int i = 0; i < 300; ++i) {
      Run(10);
      const int frame = sprite->GetCurrentFrame();
      if (frame >= 0 && frame < c.frames) seen[frame] = true;
    }
    for (int f = 0; f < c.frames; ++f)
      EXPECT_EQ(seen[f], f < c.shown) << c.texture << " " << c.function << " frame " << f;
    EXPECT_EQ(LogText().substr(before.size()), "") << c.texture << " " << c.function;
  }
}

TEST_F(EffectContent, ParticleScriptsEmitWhereTheyAreTold) {
  auto dust = TFxSprite::Create(0, "fx/butterfly.lua", "");
  ASSERT_EQ(dust->GetFileName(), TString("fx/butterfly.lua")) << LogText();
  dust->locus.value = TVec2(300, 200);
  dust->locusPinned = true;
  dust->Draw(TDrawSpec(), -1);
  dust->Activate();
  dust->Advance(300);
  EXPECT_GT(dust->GetSystem().GetParticleCount(), 5);
  dust->Deactivate();
  dust->Advance(1000);
  EXPECT_EQ(dust->GetSystem().GetParticleCount(), 0) << "stopped, the last specks fade out";

  // The pollen runs without being switched on.
  auto pollen = TFxSprite::Create(0, "fx/garden_1_pollen.lua", "");
  ASSERT_EQ(pollen->GetFileName(), TString("fx/garden_1_pollen.lua")) << LogText();
  pollen->Draw(TDrawSpec(), -1);
  pollen->Advance(2000);
  EXPECT_GT(pollen->GetSystem().GetParticleCount(), 5);
}

}  // namespace
