// The walking kinds where their garden fails them: the only flower dies
// under a pest standing on its bed's point (each pest then waits there,
// frame after frame, on a small thread stack where a walk entry that
// entered itself again would overflow it), one flower dying under two
// pests, and the first garden's screen closed in the middle of a day with
// every kind walking, eating, hiding and frozen.
#include <gtest/gtest.h>
#include <pthread.h>

#include <memory>
#include <string>
#include <vector>

#include "game/garden/screen/game_window.h"
#include "game/pests/kinds/path_walkers.h"
#include "game/pests/kinds/wanderers.h"
#include "tests/support/pests/pest_scene.h"

namespace {

class WalkerEdges : public thornmere_test::PestScene {
 public:
  // Frames, for a thread of its own.
  void RunFrames(int count) { Frames(count); }

 protected:
  bool UntilState(const cBeetleBase& pest, int state, int limit = 3000) {
    for (int i = 0; i < limit && pest.GetState() != state; ++i) Frames(1);
    return pest.GetState() == state;
  }
};

struct SmallStackRun {
  WalkerEdges* scene;
  void (*frames)(WalkerEdges*);
};

void* RunOnSmallStack(void* arg) {
  auto* run = static_cast<SmallStackRun*>(arg);
  run->frames(run->scene);
  return nullptr;
}

TEST_F(WalkerEdges, TheOnlyFlowerDyingUnderAPestLeavesItWaitingOnItsBed) {
  for (int type : {1, 2}) {
    Garden(1);
    thornmere_test::TestBed& bed = Bed("bed_3", 1000.0f);
    Done();
    cBeetleBase& pest = Spawn(type);
    ASSERT_TRUE(UntilState(pest, cBeetleBase::kEat, 8000))
        << type << " state " << pest.GetState() << " at " << pest.GetFloatPosition().x << ","
        << pest.GetFloatPosition().y << " bed " << PointOf("bed_3").x << "," << PointOf("bed_3").y << " path "
        << pest.GetPath().size() << " leaving " << pest.IsLeaving();
    bed.hitPoints = 0.01f;
    SmallStackRun run{this, [](WalkerEdges* scene) { scene->RunFrames(300); }};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, &RunOnSmallStack, &run), 0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_EQ(bed.GetCurrentPlant(), nullptr);
    EXPECT_NE(pest.GetState(), cBeetle::kGone) << type;
    EXPECT_EQ(pest.GetState(), cBeetleBase::kWalk) << type << ": waiting";
    EXPECT_EQ(pest.GetFloatPosition(), PointOf("bed_3")) << type << ": on its bed";
    pests.clear();
    beds.clear();
  }
}

TEST_F(WalkerEdges, AFlowerDyingUnderTwoPestsSendsBothAway) {
  Garden(1);
  thornmere_test::TestBed& bed = Bed("bed_6", 1000.0f);
  thornmere_test::TestBed& other = Bed("bed_2", 1000.0f);
  Done();
  cBeetleBase& first = Spawn(1);
  cBeetleBase& second = Spawn(2);
  ASSERT_EQ(first.GetTargetBed(), &bed);
  ASSERT_EQ(second.GetTargetBed(), &other);
  ASSERT_TRUE(UntilState(first, cBeetleBase::kEat, 8000));
  ASSERT_TRUE(UntilState(second, cBeetleBase::kEat, 8000));
  // Both end up at the one flower left.
  other.Kill();
  Frames(1);
  ASSERT_TRUE(UntilState(second, cBeetleBase::kEat, 8000));
  EXPECT_EQ(second.GetTargetBed(), &bed);
  bed.hitPoints = 0.05f;
  Frames(2);
  EXPECT_EQ(bed.GetCurrentPlant(), nullptr);
  EXPECT_EQ(first.GetState(), cBeetleBase::kWalk);
  EXPECT_EQ(second.GetState(), cBeetleBase::kWalk);
  Frames(30);
  bed.Plant(3.0f);
  ASSERT_TRUE(UntilState(first, cBeetleBase::kEat, 8000))
      << first.GetState() << " " << first.GetFloatPosition().x << "," << first.GetFloatPosition().y;
  for (cBeetleBase* pest : {&first, &second})
    while (pest->GetState() != cBeetle::kGone) ASSERT_TRUE(Whack(*pest));
}

TEST_F(WalkerEdges, TheFirstGardenClosesMidDayWithEveryKindAbout) {
  Set("curr_garden", 1);
  Set("hint_click_magnet_plant", 0);
  Run("function fn_InterfacePanels_Hide() end function fn_InterfacePanels_Show() end");
  Run("return function() while true do WaitForMessage() end end");
  cGameWindow* screen = OpenGarden("config_seedbed = 'config/world1/seedbed.ini',");
  ASSERT_NE(screen, nullptr);
  Tick(10);
  ASSERT_EQ(screen->GetPhase(), cGameWindow::kShop);
  Run("StartDay()");
  ASSERT_EQ(screen->GetPhase(), cGameWindow::kDay);
  for (int type : {1, 2, 3, 1, 3, 3}) Run("GenerateBug(" + std::to_string(type) + ")");
  for (int i = 0; i < 60; ++i) Tick(50);
  std::size_t walking = 0;
  for (const auto& pest : screen->GetPests()) {
    if (pest->GetState() == cBeetleBase::kWalk) ++walking;
    pest->MoveTo(TVec2(500.0f, 500.0f));
  }
  EXPECT_GT(walking, 0u);
  for (int i = 0; i < 40; ++i) Tick(50);
  EXPECT_GT(Get("bug_count"), 0);
  CloseGarden();
  EXPECT_EQ(Get("bug_count"), 0);
}

}  // namespace
