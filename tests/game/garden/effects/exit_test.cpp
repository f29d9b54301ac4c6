// Effects still listed when the process ends: a shutdown that skipped their
// deletion leaves them to the registries' sweep at exit, after the world,
// the game variables, the audio manager and the window manager's script are
// gone. Each destructor finds those missing and does no harm (the sanitizer
// build checks the memory in the child process).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "tests/game/garden/effects/effects_test_support.h"

namespace {

class NullOwner : public IFlyImageOwner {
 public:
  void OnPotionArrived(const TString&, const TVec2&) override { std::abort(); }
  void BindSlot(const TString&) override { std::abort(); }
  void UpdateDisplays() override { std::abort(); }
};

class ExitSweep : public fxtest::EffectsTest {
 protected:
  // Effects of every kind, some in flight, then everything they lean on goes.
  [[noreturn]] void LeaveEffectsAndExit() {
    auto owner = std::make_unique<NullOwner>();
    new cFxFlyImage("fx/yellow_dot.png", {0, 0}, {300, 200}, "", "", "money", "Add", 5, 0, "effect", 1);
    new cFxFlyImageReward("fx/yellow_dot.png", {0, 0}, {300, 200}, 1, 2, "", "", "swept = true", 0, "effect");
    new cFxAFlyImage(owner.get(), "fx/yellow_dot.png", {0, 0}, {300, 200}, "potion_1", "slot_1", 1, 0, "", "",
                     "effect", 1);
    new cFxFlyText(TPoint(40, 40), "+5", "bud_2");
    new cFxParticle({10, 10}, "fx/yellow_dot", "curves/fx_text.xml", "bud_1", "effect", 2, 0.5f);
    new cFxMoution("fx/yellow_dot", {5, 5}, 0, 5, 1, "effect", 1);
    for (int i = 0; i < 3; ++i) {
      UpdateGardenEffects(0.01f);
      UpdateLabEffects(0.01f);
    }
    if (CountAllEffects() < 6) std::_Exit(3);
    owner.reset();
    windows_.reset();
    script_.reset();
    cAudioManager::Destroy();
    cContextManager::Destroy();
    cResourceManager::Destroy();
    SetWorldHolders(nullptr);
    std::exit(0);
  }
};

TEST_F(ExitSweep, EffectsLeftAtExitAreDeletedWithoutTheirWorldStoreOrScript) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(LeaveEffectsAndExit(), ::testing::ExitedWithCode(0), "");
}

// The ordinary shutdown: everything goes before the store is saved, so the
// changes of flights still in the air are kept.
TEST_F(ExitSweep, ShutdownDeletionMakesTheFlightsChanges) {
  new cFxFlyImage("fx/yellow_dot.png", {0, 0}, {300, 200}, "", "", "money", "Add", 5, 0, "effect", 1);
  new cFxAFlyImage(nullptr, "fx/yellow_dot.png", {0, 0}, {300, 200}, "money", "Add", 7, 0, "", "", "effect",
                   1);
  UpdateGardenEffects(0.01f);
  DeleteAllEffects();
  EXPECT_EQ(CountAllEffects(), 0u);
  EXPECT_EQ(Count("money"), 12);
  EXPECT_EQ(Count("money_total"), 7);
}

}  // namespace
