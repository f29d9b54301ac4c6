// The first garden's gates drawn on the OpenGL device (Mesa llvmpipe under
// the offscreen video driver), read back and compared with the picture
// tools/golden/make_gates_golden.py computes from the generated pictures
// and the gates' drawing rules: closed with three gems, and open once the
// valves' and the holder's curves have ended. The lit gems' glows are left
// out of the open shot (hidden): only the pictures are compared. Tolerance
// 2 per channel: the GPU blends in 8 bits.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "game/framework/sprites/sprite_ext.h"
#include "game/plants/buildings/garden_gates.h"
#include "tests/support/garden/garden_golden.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

const TRect kGatesArea(380, 60, 580, 270);

class GatesGolden : public thornmere_test::GardenGoldenTest {
 protected:
  void SetUp() override {
    GardenGoldenTest::SetUp();
    ShowWorldLayers();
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
    const rtest::Image got = Shoot(kGatesArea);
    const auto hex = thornmere_test::RunPython("import runpy, sys\nsys.argv = ['make_gates_golden.py', '" +
                                               thornmere_test::BuildDir() + "/bin/assets', '1', '" +
                                               std::string(open ? "6" : "4") + "', '" + (open ? "1" : "0") +
                                               "']\nrunpy.run_path('" + thornmere_test::SourceDir() +
                                               "/tools/golden/make_gates_golden.py', run_name='__main__')\n");
    ASSERT_TRUE(hex.has_value());
    EXPECT_TRUE(thornmere_test::NearModelPicture(got, *hex, 2));
  }
}

}  // namespace
