// The steps every walking kind shares (cWalkingPest), kind by kind where
// their Parts tell them apart and no other test looks: none can be clicked
// before it shows (the eyes aside); only the stag's shadow fades in with
// its body;
// while a pest rises its body stands at the ground point plus the rise
// truncated (the first garden's walkers and the wanderers) or at their sum
// truncated (the others); and a wanderer whacked at its meal goes back to
// it without the eating sound.
#include <gtest/gtest.h>

#include <string>

#include "game/framework/data/game_math.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/pests/kinds/walking_pest.h"
#include "game/pests/kinds/wanderers.h"
#include "tests/support/pests/pest_scene.h"

namespace {

class WalkingPest : public thornmere_test::PestScene {
 protected:
  // No eyes: the pests come up at once.
  void SetUp() override {
    PestScene::SetUp();
    if (HasFatalFailure()) return;
    Set("hint_click_magnet_plant", 1);
  }
};

TEST_F(WalkingPest, EachKindComesUpAsItsPartSays) {
  struct Kind {
    int garden, type;
    const char* name;
    bool shadowFades, riseTruncated;
  };
  const Kind kinds[] = {
      {1, 1, "cStagBeetle", true, true},
      {1, 2, "cBeetle2", false, true},
      {1, 3, "cBeetle3", false, true},
      {1, 4, "cBeetle5", false, false},
      {2, 1, "cBeetle4", false, false},
      {3, 1, "cGolemBeetle", false, false},
      {3, 2, "cBurningGolemBeetle", false, false},
      {3, 3, "cLizardBeetle", false, false},
      {4, 1, "cToadBeetle", false, false},
      {4, 3, "cRatBeetle", false, true},
      {5, 1, "cFireflyBeetle", false, false},
      {5, 2, "cSpiderBeetle", false, false},
  };
  // Frames in which the two ways of placing the body part, for each way.
  int telling[2] = {0, 0};
  for (const Kind& k : kinds) {
    SCOPED_TRACE(k.name);
    Garden(k.garden);
    Bed("bed_1", 5.0f);
    Done();
    const auto& pest = dynamic_cast<const cWalkingPest&>(Spawn(k.type));
    ASSERT_STREQ(pest.GetClassName(), k.name);
    EXPECT_FALSE(pest.HasActionTag(TString("GameClick"))) << "not clickable before it shows";
    for (int frame = 0; frame < 200 && pest.GetState() == cBeetleBase::kAppear; ++frame) {
      Frames(1);
      const float body = pest.GetBody()->GetAlpha(), shadow = pest.GetShadow()->GetAlpha();
      EXPECT_EQ(shadow, k.shadowFades ? body : 1.0f) << "frame " << frame;
      const TPoint at = pest.GetPosition();
      const TVec2 rise = pest.GetAppearOffset();
      const TPoint truncatedRise(at.x + Vec2ToPoint(rise).x, at.y + Vec2ToPoint(rise).y);
      const TPoint truncatedSum = Vec2ToPoint(PointToVec2(at) + rise);
      const TPoint drawn = Vec2ToPoint(pest.GetBody()->GetPosition());
      const TPoint want = k.riseTruncated ? truncatedRise : truncatedSum;
      EXPECT_TRUE(drawn == want) << "frame " << frame << ": at " << at.x << "," << at.y << " risen " << rise.y
                                 << " the body stands at " << drawn.x << "," << drawn.y << ", not " << want.x
                                 << "," << want.y;
      telling[k.riseTruncated ? 1 : 0] += truncatedRise != truncatedSum;
    }
    EXPECT_NE(pest.GetState(), cBeetleBase::kAppear) << "up within 200 frames";
    pests.clear();
    beds.clear();
  }
  EXPECT_GT(telling[0], 0) << "no frame told the sum truncated from the rise truncated";
  EXPECT_GT(telling[1], 0) << "no frame told the rise truncated from the sum truncated";
}

TEST_F(WalkingPest, AWandererWhackedAtItsMealGoesBackToItInSilence) {
  Garden(1);
  Bed("bed_7", 1000.0f).longPath = {TString("long_1")};
  Done();
  cBeetleBase& pest = Spawn(3);
  ASSERT_STREQ(pest.GetClassName(), "cBeetle3");
  for (int frame = 0; frame < 6000 && pest.GetState() != cBeetleBase::kEat; ++frame) Frames(1);
  ASSERT_EQ(pest.GetState(), cBeetleBase::kEat);
  EXPECT_NE(TakeSounds().find("pest_eats_plant"), std::string::npos) << "it sits down to eat with a sound";
  ASSERT_TRUE(Whack(pest));
  ASSERT_EQ(pest.GetState(), cWanderingBeetle::kStunned);
  for (int frame = 0; frame < 100 && pest.GetState() != cBeetleBase::kEat; ++frame) Frames(1);
  ASSERT_EQ(pest.GetState(), cBeetleBase::kEat) << "back at its meal";
  EXPECT_EQ(TakeSounds().find("pest_eats_plant"), std::string::npos);
}

}  // namespace
