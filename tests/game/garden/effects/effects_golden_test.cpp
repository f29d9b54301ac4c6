// The garden's effects drawn headless on the OpenGL device (Mesa llvmpipe
// under the offscreen video driver), read back and compared with pictures
// computed by tools/golden/make_fx_golden.py from the effect rules: a flying
// coin with its additive trail over the fire garden's falling drop, at two
// moments. The scene constants here and there must agree.
//
// Tolerance 2 per channel: the GPU blends in 8 bits and may round a step
// differently from exact arithmetic.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "engine/files/file_index.h"
#include "game/framework/resources/resource_manager.h"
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
