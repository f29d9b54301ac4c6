// The first garden's gates drawn on the OpenGL device (Mesa llvmpipe under
// the offscreen video driver), read back and compared with the picture
// tools/golden/make_gates_golden.py computes from the generated pictures
// and the gates' drawing rules: closed with three gems, and open once the
// valves' and the holder's curves have ended. The lit gems' glows are left
// out of the open shot (hidden): only the pictures are compared. Tolerance
// 2 per channel: the GPU blends in 8 bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/files/file_index.h"
#include "engine/render/renderer.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/garden_gates.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

const TRect kGatesArea(380, 60, 580, 270);

// Draws the garden world's layers, as the garden screen does.
class GatesWorldView : public TWindow {
 public:
  void Draw() override {
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer || !renderer->Begin2d()) return;
    cWorld::GetInstance()->Draw();
    renderer->End2d();
  }
};

class GatesGolden : public thornmere_test::GardenScreenTest {
 protected:
  GatesGolden() { useGl = true; }
  void SetUp() override {
    GardenScreenTest::SetUp();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    root->SetClearColor(TColor(0, 0, 0, 1));
    root->SetAlwaysClear(true);
    auto* view = new GatesWorldView();
    view->SetSize(1024, 768);
    root->AddChild(view, false);
  }
  rtest::Image Shoot() {
    manager->Invalidate();
    Tick(20);
    return rtest::ReadBackBuffer(TRenderer::GetInstance()->GetDisplayHandler(), kGatesArea);
  }
};

TEST_F(GatesGolden, ClosedWithThreeGemsAndOpenAfterTheCurves) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  Set("curr_garden", 1);
  Set("lvl_gates", 4);
  cGardenGatesBuilding gates(TString("config/world1/gates.ini"));
  (*vars)->NotifyAll();
  for (int shot = 0; shot < 2; ++shot) {
    const bool open = shot == 1;
    SCOPED_TRACE(open ? "open" : "closed");
    if (open) {
      Set("lvl_gates", 6);
      for (int frame = 0; frame < 100 && !gates.IsOpen(); ++frame) gates.Update(0.05f);
      ASSERT_TRUE(gates.IsOpen());
      for (int i = 1; i <= 5; ++i) gates.GetGemFx(i)->SetVisible(false);
    }
    const rtest::Image got = Shoot();
    const auto hex = thornmere_test::RunPython("import runpy, sys\nsys.argv = ['make_gates_golden.py', '" +
                                               thornmere_test::BuildDir() + "/bin/assets', '1', '" +
                                               std::string(open ? "6" : "4") + "', '" + (open ? "1" : "0") +
                                               "']\nrunpy.run_path('" + thornmere_test::SourceDir() +
                                               "/tools/golden/make_gates_golden.py', run_name='__main__')\n");
    ASSERT_TRUE(hex.has_value());
    const int w = kGatesArea.right - kGatesArea.left, h = kGatesArea.bottom - kGatesArea.top;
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
    EXPECT_LE(worst, 2) << "at pixel (" << kGatesArea.left + at % w << ", " << kGatesArea.top + at / w << ")";
  }
}

}  // namespace
