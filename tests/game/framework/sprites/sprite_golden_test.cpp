// Sprites and texture scrollers drawn headless on the OpenGL device (Mesa
// llvmpipe under the offscreen video driver) with the sample pictures the
// build lays out in bin/assets, read back and compared with
// tests/golden/sprite_scene.png, which tools/golden/make_sprite_golden.py
// computes from the pictures' pixels and the drawing rules. The scene
// constants here and there must agree.
//
// Tolerance 2 per channel: the GPU blends in 8 bits and may round a step
// differently from exact arithmetic.
#include <gtest/gtest.h>

#include <memory>
#include <numbers>
#include <string>

#include "engine/files/file_index.h"
#include "engine/render/texture.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

using rtest::Image;

class SpriteGolden : public ::testing::Test {
 protected:
  void SetUp() override {
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options).UseAssetManager().UseFileIndex();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    r_ = scope_.UseHost(&host_).UseHiddenGlWindow().OpenDisplay();
    ASSERT_NE(r_, nullptr);
    h_ = r_->GetDisplayHandler();
    cResourceManager::CreateWithTable({});
  }
  void TearDown() override { cResourceManager::Destroy(); }

  Image ReadBack(const TRect& area) { return rtest::ReadBackBuffer(h_, area); }

  TManualTimeSource time_{0};
  rtest::TestHost host_;
  thornmere_test::TEngineScope scope_;
  TRenderer* r_ = nullptr;
  TDxDisplayHandler* h_ = nullptr;
};

// Two scrollers of the cloud tile (one offset wrapped from a negative value,
// so its quad repeats the tile), two atlas frames, a source rectangle across
// four atlas cells mirrored and the same turned by 90 degrees, and the soft
// dot added over a scroller's corner.
TEST_F(SpriteGolden, ScrollersAtlasFramesMirroredTurnedAndAdditive) {
  struct ScrollerCase {
    float x, y, w, h, offsetX, offsetY;
  } scrollerCases[] = {{0, 0, 40, 40, 10, 20}, {44, 0, 40, 40, -6, 40}};
  std::vector<std::shared_ptr<TTextureScroller>> scrollers;
  for (const ScrollerCase& c : scrollerCases) {
    auto s = TTextureScroller::Create(0, TString("sprites/clouds"));
    ASSERT_NE(s->GetTexture(), nullptr);
    s->SetPosition(c.x, c.y);
    s->size = TVec2(c.w, c.h);
    s->SetOffset(TVec2(c.offsetX, c.offsetY));
    scrollers.push_back(s);
  }
  EXPECT_EQ(scrollers[1]->GetOffset().x, 58.0f);

  struct FrameCase {
    const char* frame;
    float x, y;
  } frameCases[] = {{"cell5.png", 100, 12}, {"cell2.png", 124, 12}};
  std::vector<std::shared_ptr<cSpriteExt>> sprites;
  for (const FrameCase& c : frameCases) {
    auto s = cSpriteExt::Create();
    ASSERT_TRUE(s->SetAtlasFrame("sprites/atlas", c.frame)) << c.frame;
    s->SetPosition(c.x, c.y);
    sprites.push_back(s);
  }

  const std::shared_ptr<TTexture> atlas = TTexture::Get("sprites/atlas", 0);
  ASSERT_NE(atlas, nullptr);
  auto mirrored = cSpriteExt::Create();
  mirrored->SetTexture(atlas);
  mirrored->SetSourceRect(8, 8, 40, 24);
  mirrored->SetHFlip();
  mirrored->SetPosition(104, 40);
  sprites.push_back(mirrored);

  auto turned = cSpriteExt::Create();
  turned->SetTexture(atlas);
  turned->SetSourceRect(8, 8, 40, 24);
  turned->SetRotation(std::numbers::pi_v<float> / 2);
  turned->SetPosition(140, 44);
  sprites.push_back(turned);

  auto dot = cSpriteExt::CreateTextured(0, "sprites/dot");
  ASSERT_NE(dot->GetTexture(), nullptr);
  dot->SetBlendMode(kBlendAdditiveAlpha);
  dot->SetPosition(40, 40);
  sprites.push_back(dot);

  ASSERT_TRUE(r_->BeginDraw(false));
  {
    TBegin2dGuard block;
    ASSERT_TRUE(block.Began());
    r_->SetTextureFilter(kFilterPoint);
    r_->FillRect(TRect(0, 0, 160, 64), TColor(0.2f, 0.4f, 0.6f, 1.0f), nullptr);
    r_->SetBlendMode(kBlendNormal);
    const TDrawSpec root;
    for (auto& s : scrollers) s->Draw(root, -1);
    for (auto& s : sprites) s->Draw(root, -1);
  }
  r_->EndDraw(false);
  EXPECT_TRUE(rtest::MatchesGolden("sprite_scene", ReadBack(TRect(0, 0, 160, 64)), 2, false));
}

// The golden image in the tree is the one the script computes.
TEST_F(SpriteGolden, GoldenImageIsTheScriptsOwn) {
  auto hex = thornmere_test::RunPython(
      "import runpy, sys\n"
      "sys.argv = ['make_sprite_golden.py', '--print']\n"
      "runpy.run_path('" +
      thornmere_test::SourceDir() + "/tools/golden/make_sprite_golden.py', run_name='__main__')\n");
  if (!hex) GTEST_SKIP() << "no /usr/bin/python3";
  Image golden;
  ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("sprite_scene"), &golden));
  ASSERT_EQ(hex->size(), size_t(golden.width) * golden.height * 6 + 1);
  for (size_t i = 0; i < golden.px.size(); ++i) {
    const uint32_t want = uint32_t(std::stoul(hex->substr(i * 6, 6), nullptr, 16));
    ASSERT_EQ(golden.px[i] & 0xFFFFFF, want) << "pixel " << i;
  }
}

}  // namespace
