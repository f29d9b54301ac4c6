// The magic object at level 3 drawn on the OpenGL device (Mesa llvmpipe
// under the offscreen video driver), read back and compared with the picture
// tools/golden/make_magic_golden.py computes from the generated pictures and
// the object's drawing rules: two installed potions with their charge rows
// (3 and 2 charges), and the pulsing previews of a potion being bought. The
// particle effects are left out of the shot (hidden): only the pictures are
// compared. Tolerance 2 per channel: the GPU blends in 8 bits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/framework/fx/fx_sprite.h"
#include "game/garden/effects/effect_registries.h"
#include "game/plants/buildings/magic_object.h"
#include "tests/support/garden/garden_golden.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

const TRect kMagicArea(30, 360, 170, 520);

class MagicGolden : public thornmere_test::GardenGoldenTest {
 protected:
  void SetUp() override {
    GardenGoldenTest::SetUp();
    ShowWorldLayers();
  }
  // The shot against the model's picture.
  void Compare(const char* shot) {
    const rtest::Image got = Shoot(kMagicArea);
    const auto hex = thornmere_test::RunPython("import runpy, sys\nsys.argv = ['make_magic_golden.py', '" +
                                               thornmere_test::BuildDir() + "/bin/assets', '" + shot +
                                               "']\nrunpy.run_path('" + thornmere_test::SourceDir() +
                                               "/tools/golden/make_magic_golden.py', run_name='__main__')\n");
    ASSERT_TRUE(hex.has_value());
    EXPECT_TRUE(thornmere_test::NearModelPicture(got, *hex, 2)) << shot;
  }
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
