// The overlay drawn headless on the OpenGL device of a hidden window, with
// the shipped hints, scripts/hint.lua and the arrow sheet the build draws,
// against goldens rendered by this code and checked by eye: a panel with its
// skip controls and OK button placed across the screen's corner and kept
// whole on the screen, the arrows
// turned by 0, 90, -90 and 180 degrees, and a panel without either control.
// On a mismatch the actual picture and a diff are written next to the build.
#include <gtest/gtest.h>

#include "tests/game/garden/hints/hint_test_support.h"

namespace {

// Largest difference allowed in any colour channel of any pixel: the
// pictures are drawn at their own size with alpha 0 or 255 and the text as
// the start screen's is (anti-aliased glyph edges may round differently on
// another rasteriser version); a moved, missing or turned panel, control or
// arrow changes far more.
constexpr int kTolerance = 24;

class OverlayGolden : public hint_test::HintFixture {
 protected:
  std::string Document() const override { return hint_test::ReadSourceFile("assets/config/hints.xml"); }
  void SetUp() override {
    HintFixture::SetUp();
    if (HasFatalFailure()) return;
    root->SetClearColor(TColor(0.13f, 0.22f, 0.16f, 1.0f));
    root->SetAlwaysClear(true);
    // In the first garden, where its tutorial's cards show.
    store->SetItemCount(TString("curr_garden"), 1);
  }
};

TEST_F(OverlayGolden, PanelAtTheCornerStaysOnTheScreenWithSkipAndClose) {
  Run("HM_ForceHint('hint_group_welcome', 930, 700)");
  EXPECT_TRUE(PartVisible("skip_tutorial"));
  EXPECT_TRUE(PartVisible("skip_frame"));
  EXPECT_TRUE(rtest::MatchesGolden("hint_panel_corner", Shoot(), kTolerance, false));
}

TEST_F(OverlayGolden, ArrowsInFourTurnsAndAPanelWithoutControls) {
  Run("HM_ForceHint('hint_click_fountain', 512, 384)");
  EXPECT_FALSE(PartVisible("skip_tutorial"));
  EXPECT_FALSE(PartVisible("skip_frame"));
  // Their tips just outside the panel's edges (it spans 332..692 by
  // 299..469): above pointing down, left pointing right, right pointing
  // left, below pointing up.
  Run("HM_ShowArrow('arrow_click', 512, 295, 0)");
  Run("HM_ShowArrow('arrow_point', 328, 384, -90)");
  EXPECT_TRUE(rtest::MatchesGolden("hint_arrows_0_-90", Shoot(), kTolerance, false));
  Run("HM_ShowArrow('arrow_click', 696, 384, 90)");
  Run("HM_ShowArrow('arrow_point', 512, 473, 180)");
  EXPECT_TRUE(rtest::MatchesGolden("hint_arrows_90_180", Shoot(), kTolerance, false));
}

}  // namespace
