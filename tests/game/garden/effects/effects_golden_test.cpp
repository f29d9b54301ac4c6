// The garden's effects drawn headless on the OpenGL device (Mesa llvmpipe
// under the offscreen video driver), read back and compared with pictures:
// computed by tools/golden/make_fx_golden.py from the effect rules for a
// flying coin with its additive trail over the fire garden's falling drop
// at two moments (the scene constants here and there must agree), and
// checked by eye once for a moment with a fly text, the butterfly and the
// eaten cursor.
//
// Tolerance 2 per channel: the GPU blends in 8 bits and may round a step
// differently from exact arithmetic.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/files/file_index.h"
#include "engine/files/xml.h"
#include "engine/particles/particle_system.h"
#include "engine/platform/platform.h"
#include "engine/ui/string_table.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/eat_cursor.h"
#include "game/garden/effects/butterfly.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/garden/effects/effects_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace {

using rtest::Image;

// A picture of one colour, opaque.
void WriteSolid(const std::filesystem::path& path, int w, int h, uint32_t rgb) {
  Image img;
  img.width = w;
  img.height = h;
  img.px.assign(size_t(w) * h, 0xFF000000u | rgb);
  std::filesystem::create_directories(path.parent_path());
  ASSERT_TRUE(rtest::WritePng(path.string(), img));
}

class EffectsGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options).UseAssetManager().UseFileIndex();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    folder_ = thornmere_test::ScratchFolder("thornmere-fxgolden");
    WriteSolid(folder_ / "golden" / "fx_coin.png", 16, 16, 0xECBC34u);
    WriteSolid(folder_ / "golden" / "fx_drop.png", 12, 12, 0xFA7828u);
    ScanAssetDirectory(TString(folder_.string().c_str()), TString("."));
    r_ = scope_.UseHost(&host_).UseHiddenGlWindow().OpenDisplay();
    ASSERT_NE(r_, nullptr);
    cResourceManager::CreateWithTable({});
  }
  void TearDown() override {
    DeleteAllEffects();
    cResourceManager::Destroy();
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }

  Image DrawEffectLayer() {
    EXPECT_TRUE(r_->BeginDraw(false));
    {
      TBegin2dGuard block;
      EXPECT_TRUE(block.Began());
      r_->SetTextureFilter(kFilterPoint);
      r_->FillRect(TRect(0, 0, 200, 160), TColor(0.2f, 0.4f, 0.6f, 1.0f), nullptr);
      r_->SetBlendMode(kBlendNormal);
      world_.Layer("effect").Draw();
    }
    r_->EndDraw(false);
    return rtest::ReadBackBuffer(r_->GetDisplayHandler(), TRect(0, 0, 200, 160));
  }

  TManualTimeSource time_{0};
  TScopedPlatformTimeSource platformTime_{&time_};
  rtest::TestHost host_;
  thornmere_test::TEngineScope scope_;
  std::filesystem::path folder_;
  TRenderer* r_ = nullptr;
  fxtest::TestWorld world_;
};

TEST_F(EffectsGolden, FlightWithItsTrailOverTheFireGardensDrop) {
  new cFxParticle({120, 60}, "golden/fx_drop", "curves/fx_g3_drops.xml", "drop", "effect", 0, 0.0f);
  new cFxFlyImage("golden/fx_coin.png", {24, 136}, {180, 28}, "", "", "", "", 0, 0.35f, "effect", 0.5f);
  int frame = 0;
  for (int shot : {41, 47}) {
    for (; frame < shot; ++frame) UpdateGardenEffects(0.01f);
    ASSERT_EQ(cFxParticle::GetActiveCount(), 1u);
    ASSERT_EQ(cFxFlyImage::GetActiveCount(), 1u) << "still in the air";
    EXPECT_GT(cFxMoution::GetActiveCount(), 3u);
    EXPECT_TRUE(rtest::MatchesGolden("fx_flight_" + std::to_string(shot), DrawEffectLayer(), 2, false))
        << shot;
  }
}

// A garden moment with the other effects: a bud's fly text half way up, the
// butterfly resting on a bed with its dust, and the eaten cursor's poison
// with its countdown ("3"). The golden picture was drawn by this test and
// checked by eye once (tests/golden/fx_moment.png): the text sits centred
// over its point, the butterfly's wings and dust show, the poison blob
// bubbles with the digit under it.
TEST_F(EffectsGolden, FlyTextButterflyAndPoisonedCursor) {
  GetGameRandom().Seed(5489u);
  TStringTable strings;
  ASSERT_TRUE(strings.Load(TString("strings.xml")));
  SetStringTable(&strings);
  TXmlNode contexts;
  contexts.ParseString(fxtest::kTestContexts);
  cContextManager::CreateFrom(contexts, nullptr)->SetItemCount(TString("curr_garden"), 3);
  cTimerManager::Create()->AddTimer(TString("game"), TString("game"));
  cCursorManager* cursor = cCursorManager::Create();
  cursor->SetCursorAllowed(true);
  TPlatformEvent move;
  move.type = kEventMouseMove;
  move.x = 240;
  move.y = 70;
  cursor->HandleEvent(move);
  auto tick = [this](int ms) {
    for (int t = 0; t < ms; t += 10) {
      time_.Advance(10);
      scope_.Platform()->GetTaskList().DoAll(0);
    }
  };
  new cFxFlyText(TPoint(90, 70), "+25", "bud_2");
  cFxButterfly butterfly({40, 150}, {150, 130});
  // The dust's generator exists once a particle system lives.
  TLuaParticleSystem::SeedSharedRandom(2026u);
  // An effect sprite starts at its first draw.
  EXPECT_TRUE(r_->BeginDraw(false));
  {
    TBegin2dGuard block;
    cWorld::GetInstance()->Draw();
  }
  r_->EndDraw(false);
  for (int i = 0; i < 300 && butterfly.GetState() == cFxButterfly::kFlyingIn; ++i) {
    butterfly.Update(0.01f);
    tick(10);
  }
  ASSERT_EQ(butterfly.GetState(), cFxButterfly::kResting);
  cActEatCursor eaten(2.5f);
  for (int i = 0; i < 30; ++i) {
    UpdateGardenEffects(0.01f);
    butterfly.Update(0.01f);
    tick(10);
  }
  EXPECT_GT(butterfly.GetParticles()->GetSystem().GetParticleCount(), 0) << "its dust";
  ASSERT_TRUE(eaten.Update(0.0f));
  ASSERT_EQ(std::string(eaten.GetText().CStr()), "3");

  EXPECT_TRUE(r_->BeginDraw(false));
  {
    TBegin2dGuard block;
    EXPECT_TRUE(block.Began());
    r_->FillRect(TRect(0, 0, 320, 200), TColor(0.55f, 0.75f, 0.45f, 1.0f), nullptr);
    r_->SetBlendMode(kBlendNormal);
    cWorld::GetInstance()->Draw();
    world_.Layer("interface_post_draw").Draw();
  }
  r_->EndDraw(false);
  EXPECT_TRUE(rtest::MatchesGolden(
      "fx_moment", rtest::ReadBackBuffer(r_->GetDisplayHandler(), TRect(0, 0, 320, 200)), 2, false));
  cCursorManager::Destroy();
  cTimerManager::Destroy();
  cContextManager::Destroy();
  SetStringTable(nullptr);
}

// The golden pictures in the tree are the script's own.
TEST(EffectsGoldenFiles, PicturesAreTheScriptsOwn) {
  for (int shot : {41, 47}) {
    auto hex = thornmere_test::RunPython(
        "import runpy, sys\n"
        "sys.argv = ['make_fx_golden.py', '--print', '" +
        std::to_string(shot) +
        "']\n"
        "runpy.run_path('" +
        thornmere_test::SourceDir() + "/tools/golden/make_fx_golden.py', run_name='__main__')\n");
    if (!hex) GTEST_SKIP() << "no /usr/bin/python3";
    Image golden;
    ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("fx_flight_" + std::to_string(shot)), &golden));
    ASSERT_EQ(hex->size(), size_t(golden.width) * golden.height * 6 + 1);
    for (size_t i = 0; i < golden.px.size(); ++i) {
      const uint32_t want = uint32_t(std::stoul(hex->substr(i * 6, 6), nullptr, 16));
      ASSERT_EQ(golden.px[i] & 0xFFFFFF, want) << "pixel " << i;
    }
  }
}

}  // namespace
