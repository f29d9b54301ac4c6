// The garden's pictures on the OpenGL device (Mesa llvmpipe under the
// offscreen video driver) for comparison with a model's: a garden screen
// test over the built assets on a black screen that takes shots of an
// area, a window that draws the garden world's layers, and a model's
// printed pictures read and compared.
//
//   class MyGolden : public thornmere_test::GardenGoldenTest {};
//   TEST_F(MyGolden, ...) {
//     ShowWorldLayers();
//     const rtest::Image shot = Shoot(kArea);
//     EXPECT_TRUE(thornmere_test::NearModelPicture(shot, *hex, 2));
//   }
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <istream>
#include <string>

#include "engine/files/file_index.h"
#include "engine/render/renderer.h"
#include "game/garden/world/world.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/source_dir.h"

namespace thornmere_test {

// Draws the garden world's layers as the garden screen does: between a
// begin and an end of 2D drawing, the world's origin on the screen's.
class WorldLayersView : public TWindow {
 public:
  WorldLayersView() { SetSize(1024, 768); }
  void Draw() override {
    cWorld* world = cWorld::GetInstance();
    TRenderer* renderer = TRenderer::GetInstance();
    if (!world || !renderer || !renderer->Begin2d()) return;
    world->Draw();
    renderer->End2d();
  }
};

class GardenGoldenTest : public GardenScreenTest {
 protected:
  GardenGoldenTest() { useGl = true; }
  void SetUp() override {
    GardenScreenTest::SetUp();
    if (HasFatalFailure()) return;
    ScanAssetDirectory(TString((BuildDir() + "/bin/assets").c_str()), TString("."));
    root->SetClearColor(TColor(0, 0, 0, 1));
    root->SetAlwaysClear(true);
  }
  // The world's layers over the whole screen.
  void ShowWorldLayers() { root->AddChild(new WorldLayersView(), false); }
  // The area of the screen after a fresh drawing.
  rtest::Image Shoot(const TRect& area) {
    manager->Invalidate();
    Tick(20);
    return rtest::ReadBackBuffer(TRenderer::GetInstance()->GetDisplayHandler(), area);
  }
};

// Whether no colour channel of shot differs by more than tolerance from a
// model's picture of its size in hex (RRGGBB per pixel, rows top-down, then
// a line end); names the first pixel of the largest difference otherwise.
inline ::testing::AssertionResult NearModelPicture(const rtest::Image& shot, const std::string& hex,
                                                   int tolerance) {
  const std::size_t pixels = static_cast<std::size_t>(shot.width) * shot.height;
  if (hex.size() != pixels * 6 + 1)
    return ::testing::AssertionFailure() << "the model printed " << hex.size() << " characters for a shot of "
                                         << shot.width << " x " << shot.height;
  int worst = 0;
  std::size_t at = 0;
  for (std::size_t i = 0; i < pixels; ++i) {
    const uint32_t want = static_cast<uint32_t>(std::stoul(hex.substr(i * 6, 6), nullptr, 16));
    for (int shift : {0, 8, 16}) {
      const int d =
          std::abs(static_cast<int>((shot.px[i] >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF));
      if (d > worst) {
        worst = d;
        at = i;
      }
    }
  }
  if (worst <= tolerance) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "a difference of " << worst << " at pixel (" << at % shot.width
                                       << ", " << at / shot.width << ") of the shot";
}

// The next picture of a model's listing: its screen area ("left top right
// bottom"), then its pixels as RRGGBB hex digits, rows top-down; the
// picture is opaque.
inline ::testing::AssertionResult ReadModelPicture(std::istream& lines, TRect* area, rtest::Image* picture) {
  lines >> area->left >> area->top >> area->right >> area->bottom;
  std::string hex;
  lines >> hex;
  picture->width = area->right - area->left;
  picture->height = area->bottom - area->top;
  picture->px.clear();
  if (!lines || hex.size() != static_cast<std::size_t>(picture->width) * picture->height * 6)
    return ::testing::AssertionFailure() << "the model's picture of " << picture->width << " x "
                                         << picture->height << " has " << hex.size() << " hex digits";
  for (std::size_t i = 0; i < hex.size(); i += 6)
    picture->px.push_back(0xFF000000u | static_cast<uint32_t>(std::stoul(hex.substr(i, 6), nullptr, 16)));
  return ::testing::AssertionSuccess();
}

}  // namespace thornmere_test
