// The water barrel drawn on the OpenGL device (Mesa llvmpipe under the
// offscreen video driver), read back and compared with the picture
// tools/golden/make_barrel_golden.py computes from the generated pictures
// and the barrel's drawing rules: the gauge empty, a quarter full and full,
// and the open lid. The lid's particles are left out of the shot (hidden):
// only the pictures are compared. Tolerance 2 per channel: the GPU blends in
// 8 bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/files/file_index.h"
#include "engine/render/renderer.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/water_barrel.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

const TRect kBarrelArea(900, 470, 1024, 620);

// Draws the garden world's layers, as the garden screen does.
class WorldView : public TWindow {
 public:
  void Draw() override {
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer || !renderer->Begin2d()) return;
    cWorld::GetInstance()->Draw();
    renderer->End2d();
  }
};

class BarrelGolden : public thornmere_test::GardenScreenTest {
 protected:
  BarrelGolden() { useGl = true; }
  void SetUp() override {
    GardenScreenTest::SetUp();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    root->SetClearColor(TColor(0, 0, 0, 1));
    root->SetAlwaysClear(true);
    view = new WorldView();
    view->SetSize(1024, 768);
    root->AddChild(view, false);
  }
  rtest::Image Shoot() {
    manager->Invalidate();
    Tick(20);
    return rtest::ReadBackBuffer(TRenderer::GetInstance()->GetDisplayHandler(), kBarrelArea);
  }
  WorldView* view = nullptr;
};

TEST_F(BarrelGolden, GaugeAndLidAreTheModelsPicture) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  Set("lvl_water_barrel", 1);
  Set("water", 5);
  cGardenWaterBarrel barrel(TString("config/common/waterbarrel.lua"));
  (*vars)->NotifyAll();
  barrel.GetOpenEffect()->SetVisible(false);
  // Capacity 5 at level 1; the quarter is shown at level 3 (5 of 20).
  const struct {
    int level, water, capacity;
    bool open;
  } shots[] = {{1, 5, 5, false}, {1, 0, 5, true}, {3, 5, 20, true}, {3, 20, 20, false}};
  for (const auto& shot : shots) {
    SCOPED_TRACE(std::to_string(shot.water) + " of " + std::to_string(shot.capacity));
    Set("lvl_water_barrel", shot.level);
    Set("water", shot.water);
    barrel.OnAction(TString("EndDay"), 1);
    ASSERT_EQ(barrel.IsOpen(), shot.open);
    const rtest::Image got = Shoot();
    const auto hex = thornmere_test::RunPython(
        "import runpy, sys\nsys.argv = ['make_barrel_golden.py', '" + thornmere_test::BuildDir() +
        "/bin/assets', '" + std::to_string(shot.water) + "', '" + std::to_string(shot.capacity) + "', '" +
        (shot.open ? "1" : "0") + "']\nrunpy.run_path('" + thornmere_test::SourceDir() +
        "/tools/golden/make_barrel_golden.py', run_name='__main__')\n");
    ASSERT_TRUE(hex.has_value());
    const int w = kBarrelArea.right - kBarrelArea.left, h = kBarrelArea.bottom - kBarrelArea.top;
    ASSERT_EQ(hex->size(), static_cast<std::size_t>(w) * h * 6 + 1);
    ASSERT_EQ(got.width, w);
    ASSERT_EQ(got.height, h);
    int worst = 0, at = -1;
    for (int i = 0; i < w * h; ++i) {
      const uint32_t want =
          static_cast<uint32_t>(std::stoul(hex->substr(static_cast<std::size_t>(i) * 6, 6), nullptr, 16));
      const uint32_t px = got.px[static_cast<std::size_t>(i)];
      for (int shift : {0, 8, 16}) {
        const int g = static_cast<int>((px >> shift) & 0xFF);
        const int m = static_cast<int>((want >> shift) & 0xFF);
        if (std::abs(g - m) > worst) {
          worst = std::abs(g - m);
          at = i;
        }
      }
    }
    EXPECT_LE(worst, 2) << "at pixel (" << kBarrelArea.left + at % w << ", " << kBarrelArea.top + at / w
                        << ")";
  }
}

}  // namespace
