// The magic object at level 3 drawn on the OpenGL device (Mesa llvmpipe
// under the offscreen video driver), read back and compared with the picture
// tools/golden/make_magic_golden.py computes from the generated pictures and
// the object's drawing rules: two installed potions with their charge rows
// (3 and 2 charges), and the pulsing previews of a potion being bought. The
// particle effects are left out of the shot (hidden): only the pictures are
// compared. Tolerance 2 per channel: the GPU blends in 8 bits.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>

#include "engine/files/file_index.h"
#include "engine/render/renderer.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/world/world.h"
#include "game/plants/buildings/magic_object.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

const TRect kMagicArea(30, 360, 170, 520);

// Draws the garden world's layers, as the garden screen does.
class MagicWorldView : public TWindow {
 public:
  void Draw() override {
    TRenderer* renderer = TRenderer::GetInstance();
    if (!renderer || !renderer->Begin2d()) return;
    cWorld::GetInstance()->Draw();
    renderer->End2d();
  }
};

class MagicGolden : public thornmere_test::GardenScreenTest {
 protected:
  MagicGolden() { useGl = true; }
  void SetUp() override {
    GardenScreenTest::SetUp();
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
    root->SetClearColor(TColor(0, 0, 0, 1));
    root->SetAlwaysClear(true);
    view = new MagicWorldView();
    view->SetSize(1024, 768);
    root->AddChild(view, false);
  }
  rtest::Image Shoot() {
    manager->Invalidate();
    Tick(20);
    return rtest::ReadBackBuffer(TRenderer::GetInstance()->GetDisplayHandler(), kMagicArea);
  }
  // The largest difference of a channel between the shot and the model's
  // picture, and where.
  void Compare(const char* shot) {
    const rtest::Image got = Shoot();
    const auto hex = thornmere_test::RunPython("import runpy, sys\nsys.argv = ['make_magic_golden.py', '" +
                                               thornmere_test::BuildDir() + "/bin/assets', '" + shot +
                                               "']\nrunpy.run_path('" + thornmere_test::SourceDir() +
                                               "/tools/golden/make_magic_golden.py', run_name='__main__')\n");
    ASSERT_TRUE(hex.has_value());
    const int w = kMagicArea.right - kMagicArea.left, h = kMagicArea.bottom - kMagicArea.top;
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
    EXPECT_LE(worst, 2) << shot << " at pixel (" << kMagicArea.left + at % w << ", "
                        << kMagicArea.top + at / w << ")";
  }
  MagicWorldView* view = nullptr;
};

TEST_F(MagicGolden, PotionsChargesAndPreviewsAreTheModelsPicture) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  Set("lvl_magic_object", 3);
  Set("lock_magic_object", 0);
  cGardenMagicObject object(TString("config/world1/magic_object.lua"));
  (*vars)->NotifyAll();
  for (const auto& fire : object.GetFires()) fire->SetVisible(false);
  object.GetInstallEffect()->SetVisible(false);
  for (int s = 0; s < 2; ++s) object.GetSlotEffect(s)->SetVisible(false);
  Set("magic_object_slot_count_1", 3);
  Set("magic_object_slot_1", 1);
  Set("magic_object_slot_count_2", 2);
  Set("magic_object_slot_2", 2);
  DeleteAllEffects();  // the install leaves
  object.OnAction(TString("ShopClick"), 1);
  Compare("potions");

  Set("magic_object_slot_1", 0);
  Set("magic_object_slot_2", 0);
  DeleteAllEffects();
  object.OnAction(TString("BuyPotion"), 1);
  Set("selected_potion", 2);
  object.Update(0.0f);
  Compare("preview");
}

}  // namespace
