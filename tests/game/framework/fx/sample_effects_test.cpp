// The sample effects under assets/fx/spells, loaded from the source tree:
// they compile, take the owner's parameters and make their trail child.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "game/framework/fx/fx_sprite.h"
#include "tests/support/engine_scope.h"
#include "tests/support/log_capture.h"
#include "tests/support/source_dir.h"

namespace {

// Runs the harvest effect through its life on a manual clock, once with a tint and an alpha and
// once with no parameters. SetUp starts the file index and platform, then maps the names the
// sprites load to scripts in the source tree. The test places, draws, activates and advances the
// sprite, inspects its first live particle and its trail child, then deactivates it and lets the
// particles die.
class SampleEffects : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    TPlatformOptions options;
    options.time = &time_;
    scope_.UseFileIndex().UsePlatform(options);
    // Both scripts need an entry, because harvest brings in its trail child under that file's own
    // name.
    for (const char* file : {"harvest.lua", "trail.lua"}) {
      const std::string path = thornmere_test::SourceDir() + "/assets/fx/spells/" + file;
      AddFileIndexEntry(TString(("fx/spells/" + std::string(file)).c_str()), TString(path.c_str()));
    }
  }
  TManualTimeSource time_{0};
  TScopedPlatformTimeSource platformTime_{&time_};
  thornmere_test::TEngineScope scope_;
};

TEST_F(SampleEffects, HarvestTakesTintAndAlphaAndAddsItsTrail) {
  auto tint = std::make_shared<TParticleParamColor>(TColor(0.2f, 0.4f, 0.6f, 1.0f));
  auto alpha = std::make_shared<TParticleParam1>();
  alpha->value = 0.5f;
  TFxParameterMap parameters{{"dTint", tint}, {"dTotalAlpha", alpha}};
  for (const TFxParameterMap* given : std::initializer_list<const TFxParameterMap*>{&parameters, nullptr}) {
    auto fx = TFxSprite::Create(0, "fx/spells/harvest.lua", "", given);
    ASSERT_EQ(fx->GetFileName(), TString("fx/spells/harvest.lua")) << LogText();
    // Row 2 holds the translation, which puts the emitter at (300, 200).
    fx->GetDrawSpec().transform.SetRow(2, TVec3(300, 200, 1));
    fx->Draw(TDrawSpec(), -1);
    fx->Activate();
    fx->Advance(100);
    ASSERT_GT(fx->GetSystem().GetParticleCount(), 0);
    ASSERT_EQ(fx->GetChildren().size(), 1u);
    auto* trail = dynamic_cast<TFxSprite*>(fx->GetChildren()[0].get());
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(trail->GetFileName(), TString("fx/spells/trail.lua"));
    EXPECT_EQ(trail->GetLayer(), -1);
    const TParticleCollection& c = fx->GetSystem().GetCollection();
    const float* run = c.Run(c.FirstLive());
    // Emitted around the emitter; rising (up is (0, -1)); tinted.
    EXPECT_NEAR(run[0], 300.0f, 12.0f);
    // Rising lowers y, and the limit of 205 leaves 5 units of spread below the emitter.
    EXPECT_LT(run[1], 205.0f);
    if (given) {
      EXPECT_FLOAT_EQ(run[5], 0.2f);
      EXPECT_FLOAT_EQ(run[7], 0.6f);
      // The particle may be fainter than the 0.5 given, so only the upper limit is checked.
      EXPECT_LE(run[8], 0.5f);
    } else {
      EXPECT_FLOAT_EQ(run[5], 1.0f);
      EXPECT_FLOAT_EQ(run[6], 0.8f);
    }
    // Deactivated, it runs dry.
    fx->Deactivate();
    // The count reaches 0 only if nothing new is emitted during this advance.
    fx->Advance(2000);
    EXPECT_EQ(fx->GetSystem().GetParticleCount(), 0);
  }
}

}  // namespace
