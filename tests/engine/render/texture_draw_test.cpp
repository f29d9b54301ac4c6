// A masked texture on the OpenGL device (Mesa llvmpipe under the offscreen
// video driver): drawn with draw specs and compared with the golden
// image that tools/golden/make_texture_golden.py computes from the drawing
// rules alone, saved to PNG, and restored after its surface was dropped.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/settings.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/image/image_codec.h"
#include "render_test_support.h"
#include "tests/support/python_oracle.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace fs = std::filesystem;

namespace {

using rtest::Image;
using rtest::MatchesGolden;
using rtest::TestHost;

// The pictures of tests/data/render (written by tools/golden/make_texture_golden.py).
constexpr int kW = 8, kH = 6;
int PictureR(int x, int) { return 40 + 25 * x; }
int PictureG(int, int y) { return 20 + 30 * y; }
int PictureB(int x, int y) { return 200 - 20 * x - 10 * y; }
int MaskRed(int x, int y) {
  static const int kSteps[8] = {255, 255, 192, 128, 64, 0, 255, 32};
  return kSteps[(x + y) % 8];
}

class TextureDraw : public ::testing::Test {
 protected:
  void SetUp() override {
    scope_.UseFileIndex().UseAssetManager();
    dir_ = thornmere_test::ScratchFolder("thornmere-texdraw");
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    SetFileRoots(TString(dir_.string().c_str()), TString(), TString());
    ScanAssetDirectory(TString((thornmere_test::SourceDir() + "/tests/data/render").c_str()), ".");

    r_ = scope_.UseHost(&host_).UseHiddenGlWindow().OpenDisplay();
    ASSERT_NE(r_, nullptr);
    h_ = r_->GetDisplayHandler();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::shared_ptr<TTexture> Leaf() { return TTexture::GetWithMask("leaf.png", "leaf_mask.png", 0); }

  Image ReadBack(const TRect& area) { return rtest::ReadBackBuffer(h_, area); }

  // Expects the texture's locked pixels to be the picture with the mask's red
  // channel as alpha.
  void ExpectLeafPixels(const std::shared_ptr<TTexture>& t) {
    uint32_t* px = nullptr;
    int pitch = 0;
    ASSERT_TRUE(t->Lock(&px, &pitch));
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        const auto* b = reinterpret_cast<const uint8_t*>(&px[size_t(y) * pitch + x]);
        EXPECT_EQ(b[0], PictureB(x, y)) << x << "," << y;
        EXPECT_EQ(b[1], PictureG(x, y)) << x << "," << y;
        EXPECT_EQ(b[2], PictureR(x, y)) << x << "," << y;
        EXPECT_EQ(b[3], MaskRed(x, y)) << x << "," << y;
      }
    }
    t->Unlock();
  }

  fs::path dir_;
  TestHost host_;
  thornmere_test::TEngineScope scope_;
  TRenderer* r_ = nullptr;
  TDxDisplayHandler* h_ = nullptr;
};

// The scene of make_texture_golden.py: anchored, mirrored both ways with an
// offset, a mirrored source rectangle centred on its position with a tint and
// half alpha, and an additive draw. Tolerance 2: the GPU blends in 8 bits.
TEST_F(TextureDraw, MaskedTextureDrawnWithDrawSpecsMatchesTheGoldenImage) {
  std::shared_ptr<TTexture> leaf = Leaf();
  ASSERT_TRUE(leaf);
  ASSERT_TRUE(leaf->HasAlpha());
  ASSERT_TRUE(r_->BeginDraw(false));
  {
    TBegin2dGuard block;
    ASSERT_TRUE(block.Began());
    r_->FillRect(TRect(0, 0, 64, 32), TColor(0.2f, 0.4f, 0.6f, 1.0f), nullptr);

    TDrawSpec anchored(TVec2(4, 4), 1.0f, 1.0f, TDrawSpec::kAnchorOffset);
    leaf->Draw(anchored);

    TDrawSpec mirrored(TVec2(24, 8), 1.0f, 1.0f,
                       TDrawSpec::kAnchorOffset | TDrawSpec::kMirrorX | TDrawSpec::kMirrorY);
    mirrored.offset = TVec2(2, 1);
    leaf->Draw(mirrored);

    TDrawSpec part(TVec2(44, 16), 0.5f, 1.0f, TDrawSpec::kSourceRect | TDrawSpec::kMirrorX);
    part.sourceRect = TRect(2, 1, 8, 5);
    part.color = TColor(1.0f, 0.5f, 0.25f, 1.0f);
    leaf->Draw(part);

    TDrawSpec additive(TVec2(52, 20), 1.0f, 1.0f, TDrawSpec::kAnchorOffset);
    additive.blendMode = kBlendAdditiveAlpha;
    leaf->Draw(additive);
  }
  r_->EndDraw(false);
  EXPECT_TRUE(MatchesGolden("texture_masked_quads", ReadBack(TRect(0, 0, 64, 32)), 2, false));
}

// The golden image in the tree is the one the script computes (so it cannot
// drift from the rules it states).
TEST_F(TextureDraw, GoldenImageIsTheScriptsOwn) {
  auto hex = thornmere_test::RunPython(
      "import runpy, sys\n"
      "sys.argv = ['make_texture_golden.py', '--print']\n"
      "runpy.run_path('" +
      thornmere_test::SourceDir() + "/tools/golden/make_texture_golden.py', run_name='__main__')\n");
  if (!hex) GTEST_SKIP() << "no /usr/bin/python3";
  Image golden;
  ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("texture_masked_quads"), &golden));
  ASSERT_EQ(hex->size(), size_t(golden.width) * golden.height * 6 + 1);
  for (size_t i = 0; i < golden.px.size(); ++i) {
    const uint32_t want = uint32_t(std::stoul(hex->substr(i * 6, 6), nullptr, 16));
    ASSERT_EQ(golden.px[i] & 0xFFFFFF, want) << "pixel " << i;
  }
}

TEST_F(TextureDraw, MaskedTextureHoldsTheMaskAsAlphaAndSavesIt) {
  std::shared_ptr<TTexture> leaf = Leaf();
  ASSERT_TRUE(leaf);
  ExpectLeafPixels(leaf);

  ASSERT_TRUE(leaf->Save("user:leaf_saved.png", 1.0f));
  std::uint8_t* pixels = nullptr;
  int w = 0, h = 0, side = 0, alpha = 0;
  ASSERT_TRUE(LoadPngImage("user:leaf_saved.png", &pixels, &w, &h, &side, nullptr, &alpha));
  EXPECT_EQ(w, kW);
  EXPECT_EQ(h, kH);
  EXPECT_EQ(alpha, 1);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const std::uint8_t* p = pixels + (size_t(y) * side + x) * 4;
      EXPECT_EQ(p[2], PictureR(x, y));
      EXPECT_EQ(p[3], MaskRed(x, y));
    }
  FreePngImage(pixels);

  // JPEG keeps the colours (within the codec's loss) and drops the alpha.
  ASSERT_TRUE(leaf->Save("user:leaf_saved.jpg", 0.95f));
  ASSERT_TRUE(LoadJpegImage("user:leaf_saved.jpg", &pixels, &w, &h, &side));
  EXPECT_EQ(w, kW);
  EXPECT_NEAR(pixels[(size_t(2) * side + 3) * 4 + 2], PictureR(3, 2), 12);
  FreeJpegImage(pixels);
}

// A dropped surface (display change) comes back from the image files.
TEST_F(TextureDraw, RestoredTextureIsLoadedAgainFromItsFiles) {
  std::shared_ptr<TTexture> leaf = Leaf();
  ASSERT_TRUE(leaf);
  scope_.Assets()->ReleaseAll();
  uint32_t* px = nullptr;
  int pitch = 0;
  EXPECT_FALSE(leaf->Lock(&px, &pitch));
  scope_.Assets()->RestoreAll();
  ExpectLeafPixels(leaf);
}

}  // namespace
