// The decoy: a pair of eyes of its own (type 4 of gardens 4 and 5, from the
// pest factory) at a shipped decoy place, which nothing but its curve ends;
// the companion of a pest hiding behind it, whose hit points its bar shows;
// and a garden without decoy places.
#include "game/pests/kinds/beetle_fake.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>

#include "game/framework/data/game_math.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/paths/graph.h"
#include "game/garden/screen/game_window.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/pest_factories.h"
#include "tests/support/log_capture.h"
#include "tests/support/plants/plant_scene.h"

namespace {

struct NoOwner : IPestOwner {
  void GenerateBug(int) override {}
};

class BeetleFake : public thornmere_test::PlantScene {
 protected:
  void SetUp() override {
    PlantScene::SetUp();
    if (HasFatalFailure()) return;
    RegisterPestFactories();
    Set("day_elapsed", 3);
  }
  void TearDown() override {
    garden_makers::Clear();
    PlantScene::TearDown();
  }
  // A decoy of its own in the garden, made by the pest factory after the
  // day's plan.
  std::unique_ptr<cBeetleFake> OwnDecoy(int garden) {
    Set("curr_garden", garden);
    manager.PlanDay(60.0f);
    std::unique_ptr<cBeetle> pest = cBeetle::Create(4, &manager);
    if (!pest || !pest->IsKindOf(cBeetleFake::TypeId())) return nullptr;
    return std::unique_ptr<cBeetleFake>(static_cast<cBeetleFake*>(pest.release()));
  }
  // The decoy place at the point, or null.
  cGraphPoint* PlaceAt(const TPoint& p) {
    cGraph* places = manager.GetDecoyGraph();
    for (std::size_t i = 0; places && i < places->GetPointCount(); ++i)
      if (Vec2ToPoint(places->GetPoint(i)->GetPosition()) == p) return places->GetPoint(i);
    return nullptr;
  }

  NoOwner owner;
  cPestSpawnManager manager{&owner};
};

TEST_F(BeetleFake, PeeksOutAtADecoyPlaceAndGoesWhenItsCurveEnds) {
  for (int garden : {4, 5}) {
    SCOPED_TRACE(garden);
    Set("money", 0);
    std::unique_ptr<cBeetleFake> eyes = OwnDecoy(garden);
    ASSERT_NE(eyes, nullptr);
    EXPECT_EQ(Get("bug_count"), 1) << "counted while it lives";
    cGraphPoint* place = PlaceAt(eyes->GetPosition());
    ASSERT_NE(place, nullptr) << "on a decoy place";
    const TString freeBefore = place->GetProperty(TString("free"));
    EXPECT_TRUE(eyes->GetEyes()->GetTexture() || eyes->GetEyes()->IsVisible());
    EXPECT_EQ(eyes->GetEyes()->GetAlpha(), 0.0f) << "the eyes start unseen";
    EXPECT_TRUE(eyes->GetHealthBarBack()->IsVisible()) << "the bar shows from the start";

    // Nothing the player does reaches it.
    Press(eyes->GetPosition());
    eyes->MoveTo(TVec2(10.0f, 10.0f));
    eyes->Killed();  // the bug-killing potion
    eyes->Stop();
    EXPECT_EQ(eyes->GetState(), cBeetleBase::kAppear);
    EXPECT_EQ(Get("money"), 0);
    EXPECT_EQ(eyes->GetPosition(), Vec2ToPoint(place->GetPosition()));

    float highest = 0.0f;
    int frames = 0;
    while (eyes->GetState() == cBeetleBase::kAppear && frames < 400) {
      eyes->Update(0.02f);
      highest = std::max(highest, eyes->GetEyes()->GetAlpha());
      ++frames;
    }
    EXPECT_EQ(eyes->GetState(), cBeetle::kGone);
    EXPECT_NEAR(frames * 0.02f, 2.5f, 0.05f) << "the shipped curve lasts 2.5 s";
    EXPECT_EQ(highest, 1.0f) << "fully seen in between";
    EXPECT_FALSE(eyes->GetEyes()->IsVisible());
    EXPECT_FALSE(eyes->GetHealthBarBack()->IsVisible());
    EXPECT_EQ(Get("bug_count"), 0);
    EXPECT_EQ(place->GetProperty(TString("free")), freeBefore) << "its place stays as it was";
    eyes->SetState(cBeetleBase::kAppear);
    EXPECT_EQ(eyes->GetState(), cBeetle::kGone) << "gone for good";
    EXPECT_EQ(Get("bug_count"), 0);
  }
}

TEST_F(BeetleFake, ShowsTheHitPointsOfThePestBehindIt) {
  // A companion made with the hiding pest's type (garden 1's stag: 3 hit
  // points) starts with a full bar and shows what it is told.
  Set("curr_garden", 1);
  Set("day_elapsed", 4);
  manager.PlanDay(60.0f);
  cBeetleFake eyes(1, &manager);
  const std::shared_ptr<cSpriteExt>& bar = eyes.GetHealthBar();
  ASSERT_GT(bar->GetTexture()->GetWidth(), 0);
  const int width = bar->GetTexture()->GetWidth();
  EXPECT_FALSE(bar->HasSourceRect()) << "full at first";
  eyes.SetHitPoints(2);
  EXPECT_EQ(bar->GetSourceRect().right - bar->GetSourceRect().left, width * 2 / 3);
  eyes.SetHitPoints(1);
  EXPECT_EQ(bar->GetSourceRect().right - bar->GetSourceRect().left, width / 3);
  eyes.PlaceSprites(TPoint(300, 500));
  EXPECT_EQ(eyes.GetPosition(), TPoint(300, 500));
  EXPECT_EQ(eyes.GetHealthBarBack()->GetPosition().x, 280.0f) << "at the eyes' bar offset";
}

TEST_F(BeetleFake, GoesAtOnceWithoutADecoyPlace) {
  thornmere_test::LogCapture log;
  WriteAsset("config/world4/fake_beetle.xml", "<root><points/></root>");
  std::unique_ptr<cBeetleFake> eyes = OwnDecoy(4);
  ASSERT_NE(eyes, nullptr);
  EXPECT_EQ(eyes->GetState(), cBeetle::kGone);
  EXPECT_EQ(Get("bug_count"), 0);
  EXPECT_NE(log.LogText().find("no decoy place"), std::string::npos) << log.LogText();
}

// The garden screen with the real pest makers: the day's plan releases its
// pests through the screen, the cheat key's eyes join them, a second start
// of the day plans again while eyes of the first plan still peek out, and
// the garden closes mid-day (under the sanitizers: nothing is read after it
// is freed).
TEST_F(BeetleFake, LiveInTheGardenScreenThroughReplansAndAClosingMidDay) {
  Set("curr_garden", 4);
  Set("day_elapsed", 3);
  Set("plant_count", 4);
  WriteAsset("config/world4/seedbed.ini", "[LAYOUT]\ncount = 1\nposition_1 = 500,600\n");
  WriteAsset("config/world4/initial_resources.lua", "initial_resources = { level_time = 40 }");
  Run("function fn_InterfacePanels_Hide() end function fn_InterfacePanels_Show() end");
  Run("return function() while true do WaitForMessage() end end");
  cGameWindow* screen = OpenGarden("config_seedbed = 'config/world4/seedbed.ini',");
  ASSERT_NE(screen, nullptr);
  Tick(10);
  ASSERT_EQ(screen->GetPhase(), cGameWindow::kShop);
  cPestSpawnManager* manager = cPestSpawnManager::From(screen->GetBugManager());
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(manager->GetBeds().size(), 1u) << "the screen's beds";
  Run("StartDay()");
  ASSERT_EQ(screen->GetPhase(), cGameWindow::kDay);
  const std::size_t planned = manager->GetTimeline().size();
  EXPECT_GT(planned, 0u);
  for (int i = 0; i < 3; ++i) Run("GenerateBug(4)");
  EXPECT_EQ(screen->GetPests().size(), 3u);
  for (int i = 0; i < 100; ++i) Tick(100);  // ten seconds: the first wave (at 8 s)
  EXPECT_LT(manager->GetTimeline().size(), planned) << "released through the screen";
  Run("GenerateBug(4)");
  Run("StartDay()");  // planned again while eyes still peek out
  for (int i = 0; i < 20; ++i) Tick(100);
  for (const auto& pest : screen->GetPests()) {
    // The plan's own pests (toads) among them die; eyes stay.
    pest->Killed();  // the bug-killing potion leaves eyes alone
  }
  EXPECT_GT(Get("bug_count"), 0);
  CloseGarden();
  EXPECT_EQ(Get("bug_count"), 0);
}

}  // namespace
