// The samples drawn headless on the OpenGL device (Mesa llvmpipe under the
// offscreen video driver) at 0, 250 and 1,000 ms, against pictures that
// tools/golden/make_particle_golden.py draws from the particle model and the
// renderer's rules. The scene constants here and there must agree.
//
// Tolerance: 3 per colour channel (the GPU's 8-bit blending may round
// differently from exact arithmetic, and overlapping particles add up), and
// at most 40 pixels beyond that: one quad side (up to 32 pixels long here)
// that falls within the rasteriser's sub-pixel precision of a row or column
// of pixel centres may go either way.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "engine/core/settings.h"
#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_system.h"
#include "engine/render/animated_texture.h"
#include "engine/render/render_assets.h"
#include "engine/render/texture.h"
#include "tests/engine/particles/particle_test_support.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/scratch_folder.h"

namespace {

using rtest::Image;

constexpr uint32_t kSeed = 2026;
constexpr int kWidth = 200, kHeight = 200;
constexpr float kOffsetX = 100, kOffsetY = 120;
constexpr int kChannelTolerance = 3;
constexpr int kEdgePixels = 40;

struct Sample {
  const char* name;
  int textureWidth, textureHeight;
  bool animated = false;
};

class ParticleGolden : public ::testing::TestWithParam<std::tuple<Sample, int>> {
 protected:
  void SetUp() override {
    r_ = scope_.UseHost(&host_).UseHiddenGlWindow().UseFileIndex().UseAssetManager().OpenDisplay();
    RegisterRenderAssetLoaders();
    ASSERT_NE(r_, nullptr);
    ptest::IndexSamples();
    // The model draws the frames of the sparkle sample's sheet as solid
    // white rectangles; the game's sheet draws a star in each: the sample
    // here reads a solid sheet of the same size in its place.
    folder_ = thornmere_test::ScratchFolder("thornmere-particle-golden");
    std::filesystem::create_directories(folder_);
    Image sheet;
    sheet.width = 46;
    sheet.height = 16;
    sheet.px.assign(size_t(sheet.width) * sheet.height, 0xFFFFFFFFu);
    const std::string solid = (folder_ / "sparkle.png").string();
    ASSERT_TRUE(rtest::WritePng(solid, sheet));
    AddFileIndexEntry(TString("fx/sparkle.png"), TString(solid.c_str()));
  }
  void TearDown() override {
    std::error_code error;
    std::filesystem::remove_all(folder_, error);
  }

  // A solid white texture of the sample's size (its generated PNG's content).
  std::shared_ptr<TTexture> White(int w, int h) {
    std::shared_ptr<TTexture> t = TTexture::CreateEmpty(w, h, true);
    EXPECT_NE(t, nullptr);
    uint32_t* px = nullptr;
    int pitch = 0;
    EXPECT_TRUE(t->Lock(&px, &pitch));
    for (int y = 0; y < h; ++y) std::fill(px + size_t(y) * pitch, px + size_t(y) * pitch + w, 0xFFFFFFFFu);
    t->Unlock();
    return t;
  }

  Image ReadBack() {
    TDxDisplayHandler* h = r_->GetDisplayHandler();
    Image img;
    img.width = kWidth;
    img.height = kHeight;
    TGfxDevice* dev = h->GetDevice();
    TGfxLockedRect lr;
    TGfxRect r{0, 0, kWidth, kHeight};
    const TGfxSurfaceId back = h->GetContext()->GetBackBuffer();
    EXPECT_EQ(dev->Lock(back, &r, &lr), kGfxOk);
    for (int y = 0; y < kHeight; ++y) {
      for (int x = 0; x < kWidth; ++x) {
        const uint8_t* p = static_cast<const uint8_t*>(lr.bits) + size_t(y) * lr.pitch + size_t(x) * 4;
        img.px.push_back(GfxUnpackToArgb(lr.format, GfxReadPixel(p, 4)));
      }
    }
    dev->Unlock(back);
    return img;
  }

  std::filesystem::path folder_;
  rtest::TestHost host_;
  thornmere_test::TEngineScope scope_;
  thornmere_test::LogCapture log_;
  TRenderer* r_ = nullptr;
};

// Counts pixels beyond the channel tolerance; on a mismatch writes the
// actual and difference images (as MatchesGolden does).
::testing::AssertionResult MatchesWithEdges(const std::string& name, const Image& actual) {
  Image golden;
  if (!rtest::ReadPng(rtest::GoldenPath(name), &golden)) {
    rtest::WritePng(rtest::FailureFolder() + "/" + name + ".actual.png", actual);
    return ::testing::AssertionFailure() << "no golden image " << rtest::GoldenPath(name);
  }
  if (golden.width != actual.width || golden.height != actual.height)
    return ::testing::AssertionFailure() << "golden size differs";
  int bad = 0;
  for (size_t i = 0; i < actual.px.size(); ++i) {
    for (int s = 0; s < 24; s += 8) {
      if (std::abs(int((actual.px[i] >> s) & 0xFF) - int((golden.px[i] >> s) & 0xFF)) > kChannelTolerance) {
        ++bad;
        break;
      }
    }
  }
  if (bad <= kEdgePixels) return ::testing::AssertionSuccess();
  // Reports through the full comparison, which writes the pictures.
  return rtest::MatchesGolden(name, actual, kChannelTolerance, false) << " (" << bad << " pixels)";
}

TEST_P(ParticleGolden, SampleMatchesTheModel) {
  const auto& [sample, ms] = GetParam();
  TLuaParticleSystem system;
  TLuaParticleSystem::SeedSharedRandom(kSeed);
  // The frame sheet is drawn with each frame at its own size.
  SetConfig(kSettingAnimatedParticles, "1");
  ASSERT_TRUE(system.LoadScript(ptest::SamplePath(sample.name))) << log_.LogText();
  auto* renderer = static_cast<T2dParticleRenderer*>(system.GetRenderer());
  if (sample.animated) {
    // The script's own texture: the animation file and its generated sheet.
    ASSERT_NE(renderer->GetTexture(), nullptr) << log_.LogText();
    EXPECT_TRUE(renderer->GetTexture()->IsKindOf(&TAnimatedTexture::ClassId));
  } else {
    renderer->SetTexture(White(sample.textureWidth, sample.textureHeight));
  }
  // Update(0), then 16 ms steps and the remainder.
  system.Update(0);
  for (int t = 0; t + 16 <= ms; t += 16) system.Update(16);
  if (ms % 16) system.Update(ms % 16);

  ASSERT_TRUE(r_->BeginDraw(false));
  ASSERT_TRUE(r_->Begin2d());
  r_->FillRect(TRect(0, 0, kWidth, kHeight), TColor(0, 0, 0, 1), nullptr);
  system.Draw(TVec3(kOffsetX, kOffsetY, 0));
  r_->End2d();
  r_->EndDraw(true);
  const std::string name = std::string("particles_") + sample.name + "_" + std::to_string(ms);
  EXPECT_TRUE(MatchesWithEdges(name, ReadBack()));
}

INSTANTIATE_TEST_SUITE_P(Samples, ParticleGolden,
                         ::testing::Combine(::testing::Values(Sample{"burst", 4, 4}, Sample{"fountain", 4, 8},
                                                              Sample{"smoke", 8, 8},
                                                              Sample{"sparkle", 46, 16, true}),
                                            ::testing::Values(0, 250, 1000)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param).name) + "_" +
                                  std::to_string(std::get<1>(info.param)) + "ms";
                         });

}  // namespace
