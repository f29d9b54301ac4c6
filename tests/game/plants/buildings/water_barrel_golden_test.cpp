// The water barrel drawn on the OpenGL device (Mesa llvmpipe under the
// offscreen video driver), read back and compared with the picture
// tools/golden/make_barrel_golden.py computes from the generated pictures
// and the barrel's drawing rules: the gauge empty, about a quarter full and full,
// and the open lid. The lid's particles are left out of the shot (hidden):
// only the pictures are compared. Tolerance 2 per channel: the GPU blends in
// 8 bits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/framework/fx/fx_sprite.h"
#include "game/plants/buildings/water_barrel.h"
#include "tests/support/garden/garden_golden.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

const TRect kBarrelArea(900, 470, 1024, 620);

class BarrelGolden : public thornmere_test::GardenGoldenTest {
 protected:
  void SetUp() override {
    GardenGoldenTest::SetUp();
    ShowWorldLayers();
  }
};

TEST_F(BarrelGolden, GaugeAndLidAreTheModelsPicture) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  Set("lvl_water_barrel", 1);
  Set("water", 0);
  cGardenWaterBarrel barrel(TString("config/common/waterbarrel.lua"));
  (*vars)->NotifyAll();
  barrel.GetOpenEffect()->SetVisible(false);
  // The shipped capacities of levels 1 and 3; a quarter is shown at level 3.
  const int one = barrel.GetLevelRecord(1).capacity, three = barrel.GetLevelRecord(3).capacity;
  ASSERT_GT(one, 0);
  ASSERT_GE(three, 4);
  const struct {
    int level, water, capacity;
    bool open;
  } shots[] = {
      {1, one, one, false}, {1, 0, one, true}, {3, three / 4, three, true}, {3, three, three, false}};
  for (const auto& shot : shots) {
    SCOPED_TRACE(std::to_string(shot.water) + " of " + std::to_string(shot.capacity));
    Set("lvl_water_barrel", shot.level);
    Set("water", shot.water);
    barrel.OnAction(TString("EndDay"), 1);
    ASSERT_EQ(barrel.IsOpen(), shot.open);
    const rtest::Image got = Shoot(kBarrelArea);
    const auto hex = thornmere_test::RunPython(
        "import runpy, sys\nsys.argv = ['make_barrel_golden.py', '" + thornmere_test::BuildDir() +
        "/bin/assets', '" + std::to_string(shot.water) + "', '" + std::to_string(shot.capacity) + "', '" +
        (shot.open ? "1" : "0") + "']\nrunpy.run_path('" + thornmere_test::SourceDir() +
        "/tools/golden/make_barrel_golden.py', run_name='__main__')\n");
    ASSERT_TRUE(hex.has_value());
    EXPECT_TRUE(thornmere_test::NearModelPicture(got, *hex, 2));
  }
}

}  // namespace
