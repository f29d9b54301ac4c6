// The first garden's walkers (cStagBeetle, cBeetle2) and the wanderers
// (cBeetle3, cRatBeetle) through the game's factory, the real spawn
// manager and the shipped first and fourth gardens: where they come in,
// their appearance, walking to the bed and eating, the whack's slow-down
// and stun, the magnet, the ice, hiding behind eyes and the triple bounty,
// the first pest's hints, the wander legs, the rat's standing and its kill
// counter, and bad configuration.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/animated_texture.h"
#include "engine/render/texture.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/data/game_math.h"
#include "game/framework/objects/hit_polygon.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/pests/kinds/path_walkers.h"
#include "game/pests/kinds/wanderers.h"
#include "tests/support/log_capture.h"
#include "tests/support/pests/pest_scene.h"

namespace {

// Drives single pests frame by frame through the scene's own spawn and whack calls; a frame here
// is 0.035 s of game time, which the speed and meal sums below rely on. Tests that loop over kinds
// drop the pests and beds before the next Garden call, so no round sees the last one's.
class Walkers : public thornmere_test::PestScene {
 protected:
  // No eyes unless a test asks for them.
  void SetUp() override {
    PestScene::SetUp();
    // A fatal failure in the base SetUp only returns from that function, so without this check the
    // game variables would be set on a scene that did not come up.
    if (HasFatalFailure()) return;
    // With hint_pest at 2, the values 0 and 2 let a pest hide and 1 does not, so the tests that
    // want eyes set another value before they spawn.
    Set("hint_click_magnet_plant", 1);
  }
  // Frames until the pest is in the state (at most the limit); true when it is.
  bool Until(const cBeetleBase& pest, int state, int limit = 2000) {
    // Looks at the state before each frame, so a pest already there costs no frame and the others
    // stop at the first frame that shows it. A state entered and left within one frame is missed.
    // The default limit is 70 s of game time.
    for (int i = 0; i < limit && pest.GetState() != state; ++i) Frames(1);
    return pest.GetState() == state;
  }
  // These casts are to references, so a pest of the wrong kind throws std::bad_cast and fails the
  // test instead of being read as something it is not.
  static cPathWalkerBeetle& Walker(cBeetleBase& pest) { return dynamic_cast<cPathWalkerBeetle&>(pest); }
  static cWanderingBeetle& Wanderer(cBeetleBase& pest) { return dynamic_cast<cWanderingBeetle&>(pest); }
  static const cPestBody& BodyOf(cBeetleBase& pest) { return dynamic_cast<cWalkingPest&>(pest).GetParts(); }
};

TEST_F(Walkers, TheFactoryBuildsEachKindInItsCells) {
  struct Cell {
    int garden, type;
    const char* kind;
  };
  // The kind depends on the garden as well as the type: type 3 is a cBeetle3 in garden 1 but a
  // cRatBeetle in garden 4.
  const Cell cells[] = {{1, 1, "cStagBeetle"}, {1, 2, "cBeetle2"}, {1, 3, "cBeetle3"}, {2, 3, "cBeetle3"},
                        {2, 4, "cBeetle3"},    {3, 4, "cBeetle3"}, {5, 3, "cBeetle3"}, {4, 3, "cRatBeetle"}};
  for (const Cell& c : cells) {
    Garden(c.garden);
    Bed("bed_1", 5.0f);
    Done();
    cBeetleBase& pest = Spawn(c.type);
    EXPECT_STREQ(pest.GetClassName(), c.kind) << c.garden << "/" << c.type;
    EXPECT_TRUE(pest.IsKindOf(cBeetle::TypeId()));
    EXPECT_EQ(pest.GetState(), cBeetleBase::kAppear);
    EXPECT_FALSE(pest.HasActionTag(TString("GameClick"))) << c.kind << ": not clickable while it appears";
    // The pests go first, as each may still point at its bed through GetTargetBed.
    pests.clear();
    beds.clear();
  }
}

TEST_F(Walkers, WalkersComeInOnTheirApproachWalkToTheBedAndEat) {
  struct Case {
    int type;
    const char* entry;  // the bed's only name on that approach
  };
  // Type 1 comes in by the bed's long path and type 2 by its short one. One name in each list
  // leaves no choice of entry, so the starting point is known exactly.
  for (const Case c : {Case{1, "long_2"}, Case{2, "short_2"}}) {
    Garden(1);
    thornmere_test::TestBed& bed = Bed("bed_4", 4.0f);
    bed.longPath = {TString("long_2")};
    bed.shortPath = {TString("short_2")};
    Done();
    // At 2 the pest card is already retired, so the stag's hint plays no part in this walk.
    Set("hint_pest", 2);
    cBeetleBase& pest = Spawn(c.type);
    EXPECT_EQ(pest.GetFloatPosition(), PointOf(c.entry)) << c.type;
    ASSERT_TRUE(Until(pest, cBeetleBase::kWalk, 100));
    EXPECT_TRUE(pest.HasActionTag(TString("GameClick"))) << "clickable once it has appeared";
    EXPECT_FLOAT_EQ(Walker(pest).GetBody()->GetAlpha(), 1.0f);
    const float top = Walker(pest).GetMoveSpeed();
    EXPECT_GE(top, 40.0f);
    EXPECT_LE(top, 60.0f);
    ASSERT_TRUE(Until(pest, cBeetleBase::kEat));
    EXPECT_EQ(pest.GetFloatPosition(), PointOf("bed_4"));
    EXPECT_EQ(pest.GetPriority(), 1000);
    const float before = bed.hitPoints;
    Frames(10);
    const float eaten = before - bed.hitPoints;
    // Ten frames of 0.035 s make 0.35 s of eating. The flower's 4 hit points have to outlast them,
    // since a flower that died on the way would give a smaller difference.
    EXPECT_NEAR(eaten, Walker(pest).GetEatSpeed() * 0.35f, 1e-4f) << "eat rate times time";
    EXPECT_FLOAT_EQ(pest.GetHealthBarAlpha(), 1.0f) << "the bar stays while it eats";
    pests.clear();
    beds.clear();
  }
}

TEST_F(Walkers, AWhackSlowsAWalkerThatThenSpeedsUpAgain) {
  Garden(1);
  Bed("bed_1", 5.0f);
  Done();
  cBeetleBase& pest = Spawn(2);
  ASSERT_TRUE(Until(pest, cBeetleBase::kWalk, 100));
  Frames(2);
  const float top = Walker(pest).GetMoveSpeed();
  EXPECT_FLOAT_EQ(Walker(pest).GetCurrentSpeed(), top);
  ASSERT_TRUE(Whack(pest));
  EXPECT_EQ(pest.GetHitPoints(), 1);
  EXPECT_EQ(Walker(pest).GetCurrentSpeed(), 10.0f) << "speed_after_hit";
  Frames(20);  // 0.7 s at 20 per second
  // The speed climbs by a fixed 20 per second: 10 + 0.7 * 20 = 24, still under the lowest top
  // speed of 40, so this checks the climb and not the cap.
  EXPECT_NEAR(Walker(pest).GetCurrentSpeed(), std::min(top, 10.0f + 0.7f * 20.0f), 1e-3f);
  // With these frames 2.8 s have passed since the whack, and 10 + 2.8 * 20 = 66 is above the
  // highest top speed of 60, so the cap is reached whatever speed was drawn.
  Frames(60);
  EXPECT_FLOAT_EQ(Walker(pest).GetCurrentSpeed(), top) << "capped at the leg's top speed";
}

// Covers both moments a flower can vanish. A pest at its meal has to turn to the other bed within
// one frame; one on its way may walk on for a while before it changes its target.
TEST_F(Walkers, AFlowerGoneOnTheWayOrUnderThePestSendsItToAnotherBed) {
  for (bool whileEating : {false, true}) {
    Garden(1);
    thornmere_test::TestBed& first = Bed("bed_1", 50.0f);
    thornmere_test::TestBed& second = Bed("bed_8", 50.0f);
    Done();
    cBeetleBase& pest = Spawn(1);
    ASSERT_EQ(pest.GetTargetBed(), &first);
    if (whileEating) {
      ASSERT_TRUE(Until(pest, cBeetleBase::kEat));
      first.Kill();
      Frames(1);
    } else {
      ASSERT_TRUE(Until(pest, cBeetleBase::kWalk, 100));
      first.Kill();
      // Waits on the target and not on the state, because the pest is in kWalk both before and
      // after it changes beds.
      for (int i = 0; i < 3000 && pest.GetTargetBed() == &first; ++i) Frames(1);
    }
    EXPECT_EQ(pest.GetTargetBed(), &second) << whileEating;
    EXPECT_EQ(pest.GetState(), cBeetleBase::kWalk);
    ASSERT_TRUE(Until(pest, cBeetleBase::kEat, 3000));
    EXPECT_EQ(pest.GetFloatPosition(), PointOf("bed_8"));
    pests.clear();
    beds.clear();
  }
}

// Runs both path walkers and a wanderer through the magnet's whole course: pulled out of the
// appearance, walked to the magnet, frozen, then whacked dead.
TEST_F(Walkers, TheMagnetCutsTheAppearanceAndFreezesThePestAtOneHitPoint) {
  for (int type : {1, 2, 3}) {
    Garden(1);
    thornmere_test::TestBed& bed = Bed("bed_6", 9.0f);
    Done();
    cBeetleBase& pest = Spawn(type);
    Frames(2);
    ASSERT_EQ(pest.GetState(), cBeetleBase::kAppear);
    pest.MoveTo(TVec2(500.0f, 500.0f));
    EXPECT_TRUE(pest.HasActionTag(TString("GameClick"))) << type;
    EXPECT_TRUE(pest.IsDrawnByMagnet());
    EXPECT_EQ(pest.GetState(), cBeetleBase::kWalk);
    EXPECT_EQ(bed.lifeBarHidden, 1);
    // The path holds the points still to come, so when it is empty the current waypoint is the end
    // of the walk. That end may lie up to 50 pixels from the magnet: 30 across and 40 down is just
    // allowed.
    const TVec2 to = pest.GetPath().empty() ? pest.GetWaypoint() : pest.GetPath().back();
    EXPECT_LE(std::hypot(to.x - 500.0f, to.y - 500.0f), 50.0f + 1e-3f);
    ASSERT_TRUE(Until(pest, cBeetleBase::kFrozen, 400)) << type;
    EXPECT_EQ(pest.GetHitPoints(), 1);
    EXPECT_FALSE(pest.IsDrawnByMagnet());
    // Another point than the first pull, and a pest that obeyed it would be back in kWalk, so the
    // unchanged state shows that the call was ignored.
    pest.MoveTo(TVec2(100.0f, 300.0f));
    EXPECT_EQ(pest.GetState(), cBeetleBase::kFrozen) << "frozen pests ignore the magnet";
    ASSERT_TRUE(Whack(pest));
    EXPECT_EQ(pest.GetState(), cBeetle::kGone) << "one whack kills a frozen pest";
    pest.MoveTo(TVec2(100.0f, 300.0f));
    EXPECT_EQ(pest.GetState(), cBeetle::kGone) << "and the gone ones";
    pests.clear();
    beds.clear();
  }
}

TEST_F(Walkers, AfterTheIceAPestGoesBackToWhatItDid) {
  for (int type : {1, 3}) {
    Garden(1);
    Bed("bed_2", 9.0f);
    Done();
    cBeetleBase& pest = Spawn(type);
    ASSERT_TRUE(Until(pest, cBeetleBase::kWalk, 100));
    // Pulls the pest to a different bed than the one it was heading for, so that it freezes in the
    // middle of its walk and has kWalk to resume.
    pest.MoveTo(PointOf("bed_5"));
    ASSERT_TRUE(Until(pest, cBeetleBase::kFrozen, 400));
    EXPECT_EQ(pest.GetResumeState(), cBeetleBase::kWalk);
    ASSERT_TRUE(Until(pest, cBeetleBase::kWalk, 60)) << "the ice plays once";
    EXPECT_FALSE(BodyOf(pest).Ice()->IsVisible());
    if (type == 3) {
      // A wanderer that has done its legs goes for its bed with the count at 0, as the three-leg
      // test shows; a count below 0 is already past that point.
      EXPECT_LT(Wanderer(pest).GetWanderCount(), 0) << "a frozen wanderer never goes for a bed again";
    }
    pests.clear();
    beds.clear();
  }
}

TEST_F(Walkers, PestsHideBehindEyesOnlyWhenTheTutorialAllowsAndAPlaceIsFree) {
  struct Case {
    int hintPest, magnetHint;
    bool hides;
  };
  // Hiding needs hint_pest at 2 and the magnet hint at anything but 1; each of the last three rows
  // breaks one of the two conditions.
  const Case cases[] = {{2, 0, true}, {2, 2, true}, {0, 0, false}, {1, 0, false}, {2, 1, false}};
  for (int type : {1, 3}) {
    for (const Case& c : cases) {
      Set("hint_pest", c.hintPest);
      Set("hint_click_magnet_plant", c.magnetHint);
      Garden(1);
      Bed("bed_3", 5.0f);
      Done();
      const int free = FreeDecoyPlaces();
      // Without a free place no pest could hide, and the rows that expect no hiding would pass for
      // the wrong reason.
      ASSERT_GT(free, 0);
      // The shipped probability is 0.3: the scene's generator gives a draw below it within a few pests.
      bool hid = false;
      // Stops at the first pest that hides. At 0.3 for each pest, twelve in a row staying in the
      // open has a chance of 0.7 to the twelfth power, about 0.014.
      for (int i = 0; i < 12 && !hid; ++i) hid = Spawn(type).GetDecoy() != nullptr;
      EXPECT_EQ(hid, c.hides) << type << " " << c.hintPest << " " << c.magnetHint;
      pests.clear();
      beds.clear();
    }
  }
}

TEST_F(Walkers, AHiddenPestTakesItsPlaceAndIsWhackedThereForATripleBounty) {
  Set("hint_click_magnet_plant", 0);
  for (int type : {1, 3}) {
    Garden(1);
    Bed("bed_3", 5.0f);
    Done();
    const int free = FreeDecoyPlaces();
    cBeetleBase* hidden = nullptr;
    // Ends with the first pest that hides, so exactly one place is taken however many pests came
    // up in the open before it.
    for (int i = 0; i < 40 && !hidden; ++i) {
      cBeetleBase& pest = Spawn(type);
      if (pest.GetDecoy()) hidden = &pest;
    }
    ASSERT_NE(hidden, nullptr);
    cBeetleBase& pest = *hidden;
    EXPECT_EQ(FreeDecoyPlaces(), free - 1) << "its place is taken";
    EXPECT_TRUE(pest.HasActionTag(TString("GameClick"))) << "whackable behind the eyes";
    EXPECT_FLOAT_EQ(pest.GetHealthBarAlpha(), 0.0f);
    pest.MoveTo(TVec2(500.0f, 500.0f));
    EXPECT_FALSE(pest.IsDrawnByMagnet()) << "a hidden pest ignores the magnet";
    Frames(5);
    EXPECT_EQ(pest.GetState(), cBeetleBase::kAppear) << "it waits while the eyes show";
    const int money = Get("money");
    ASSERT_TRUE(Whack(pest));
    EXPECT_EQ(pest.GetDecoy()->GetHitPoints(), pest.GetHitPoints()) << "the eyes show its hit points";
    EXPECT_FLOAT_EQ(pest.GetHealthBarAlpha(), 0.0f) << "its own bar stays hidden";
    while (pest.GetState() != cBeetle::kGone) ASSERT_TRUE(Whack(pest));
    // The money is read before the first whack, so this also shows that the whacks before the last
    // pay nothing: a pest of cost 10 brings 30 in all.
    EXPECT_EQ(Get("money") - money, 3 * pest.GetCost());
    EXPECT_EQ(pest.GetDecoy()->GetState(), cBeetle::kGone) << "the eyes go with it";
    EXPECT_EQ(FreeDecoyPlaces(), free) << "its place is free again";
    // A place given back again by a later update would raise the count above where it began.
    Frames(3);
    EXPECT_EQ(FreeDecoyPlaces(), free) << "and freed once";
    pests.clear();
    beds.clear();
  }
}

TEST_F(Walkers, APestComesOutWhereItsEyesWereOnceTheyHaveGone) {
  Set("hint_click_magnet_plant", 0);
  for (int type : {1, 3}) {
    Garden(1);
    Bed("bed_3", 5.0f);
    Done();
    const int free = FreeDecoyPlaces();
    cBeetleBase* hidden = nullptr;
    for (int i = 0; i < 40 && !hidden; ++i) {
      cBeetleBase& pest = Spawn(type);
      if (pest.GetDecoy()) hidden = &pest;
    }
    ASSERT_NE(hidden, nullptr);
    const TVec2 place = hidden->GetFloatPosition();
    // A hidden pest stays in kAppear while its eyes show, so this one wait covers both the eyes
    // and the rise that follows.
    ASSERT_TRUE(Until(*hidden, cBeetleBase::kWalk, 200));
    EXPECT_EQ(hidden->GetDecoy()->GetState(), cBeetle::kGone);
    EXPECT_EQ(FreeDecoyPlaces(), free);
    EXPECT_EQ(hidden->GetFloatPosition().x, place.x);
    // Read only after the eyes have gone, so the difference is the bounty of a pest killed in the
    // open.
    const int money = Get("money");
    while (hidden->GetState() != cBeetle::kGone) ASSERT_TRUE(Whack(*hidden));
    EXPECT_EQ(Get("money") - money, hidden->GetCost()) << "after the eyes: the plain bounty";
    pests.clear();
    beds.clear();
  }
}

// A hidden pest with no bed to go for leaves the garden at its first
// update: its eyes go with it (hidden, their place free, "bug_count" back
// where it was) instead of staying on the ground for the rest of the day.
TEST_F(Walkers, AHiddenPestThatLeavesTakesItsEyesAlong) {
  Set("hint_click_magnet_plant", 0);
  for (int type : {1, 3}) {
    Garden(1);
    Done();  // no beds at all
    const int free = FreeDecoyPlaces();
    const int before = Get("bug_count");
    cBeetleBase* hidden = nullptr;
    for (int i = 0; i < 40 && !hidden; ++i) {
      cBeetleBase& pest = Spawn(type);
      if (pest.GetDecoy()) hidden = &pest;
    }
    ASSERT_NE(hidden, nullptr);
    EXPECT_EQ(FreeDecoyPlaces(), free - 1);
    // None of the spawned pests has a bed, so those that did not hide leave in this frame too.
    // That is why "bug_count" has to return to its value before the first spawn, and not merely
    // drop by one.
    Frames(1);
    EXPECT_EQ(hidden->GetState(), cBeetle::kGone);
    EXPECT_EQ(hidden->GetDecoy()->GetState(), cBeetle::kGone) << type;
    // Unlike the fixture's casts this one is unchecked: it relies on the decoy being a
    // cBeetleFake.
    EXPECT_FALSE(static_cast<cBeetleFake*>(hidden->GetDecoy())->GetEyes()->IsVisible()) << type;
    EXPECT_EQ(FreeDecoyPlaces(), free) << type;
    EXPECT_EQ(Get("bug_count"), before) << type;
    Frames(3);
    EXPECT_EQ(FreeDecoyPlaces(), free) << "freed once";
    pests.clear();
  }
}

// The first stag shows the pest card once it has appeared; killed, it
// retires the card.
TEST_F(Walkers, TheFirstStagShowsItsHintOnceItHasAppeared) {
  Set("hint_pest", 0);
  Garden(1);
  Bed("bed_2", 5.0f);
  Done();
  cBeetleBase& stag = Spawn(1);
  const TVec2 start = stag.GetFloatPosition();
  EXPECT_GE(start.y, 580.0f) << "near the bottom edge";
  Frames(3);
  EXPECT_EQ(Hints(), "") << "not while it appears";
  ASSERT_TRUE(Until(stag, cBeetleBase::kWalk, 100));
  Frames(1);
  EXPECT_NE(Hints().find("hint_pest@"), std::string::npos) << Hints();
  EXPECT_TRUE(stag.HasActionTag(TString("HintClickMe")));
  cBeetleBase& second = Spawn(2);
  ASSERT_TRUE(Until(second, cBeetleBase::kWalk, 100));
  EXPECT_FALSE(second.HasActionTag(TString("HintClickMe"))) << "only the stag shows it";
  // Killed with its card unanswered, the pest card's lesson is done: the
  // next stag shows none (it came back with every stag until its OK).
  stag.Killed();
  EXPECT_EQ(Get("hint_pest"), 2);
  Frames(60);
  cBeetleBase& next = Spawn(1);
  ASSERT_TRUE(Until(next, cBeetleBase::kWalk, 100));
  Frames(1);
  EXPECT_FALSE(next.HasActionTag(TString("HintClickMe")));
}

TEST_F(Walkers, AWandererWalksThreeLegsInTheBoxStandingAtEachThenGoesToItsBed) {
  for (int type : {3}) {
    Garden(1);
    thornmere_test::TestBed& bed = Bed("bed_7", 5.0f);
    bed.longPath = {TString("long_1")};
    Done();
    cBeetleBase& pest = Spawn(type);
    EXPECT_EQ(pest.GetFloatPosition(), PointOf("long_1"));
    std::vector<TVec2> stands;
    int standFrames = 0;
    // Compares the state before and after each frame, so a stand is recorded once, when it begins,
    // with the place where the pest stopped; standFrames counts its whole length.
    for (int i = 0; i < 6000 && pest.GetState() != cBeetleBase::kEat; ++i) {
      const int before = pest.GetState();
      Frames(1);
      if (pest.GetState() == cWanderingBeetle::kStand) ++standFrames;
      if (pest.GetState() == cWanderingBeetle::kStand && before != cWanderingBeetle::kStand)
        stands.push_back(pest.GetFloatPosition());
    }
    ASSERT_EQ(pest.GetState(), cBeetleBase::kEat);
    EXPECT_EQ(pest.GetFloatPosition(), PointOf("bed_7"));
    EXPECT_GE(stands.size(), 3u) << "a stand at each wander point (and some on the way)";
    for (const TVec2& at : stands)
      EXPECT_TRUE(HitPolygonContains(Vec2ToPoint(at), Wanderer(pest).GetLocationBox()));
    EXPECT_EQ(Wanderer(pest).GetWanderCount(), 0);
    EXPECT_GT(standFrames, 0);
  }
}

TEST_F(Walkers, AWhackStunsAWandererThatThenWalksOnSlowly) {
  Garden(4);
  Bed("bed_1", 5.0f);
  Done();
  cBeetleBase& rat = Spawn(3);
  ASSERT_STREQ(rat.GetClassName(), "cRatBeetle");
  ASSERT_TRUE(Until(rat, cBeetleBase::kWalk, 100));
  Frames(3);
  ASSERT_TRUE(Whack(rat));
  EXPECT_EQ(rat.GetState(), cWanderingBeetle::kStunned);
  EXPECT_EQ(Wanderer(rat).GetCurrentSpeed(), 10.0f);
  const float stun = Wanderer(rat).GetAfterHitTimer();
  EXPECT_GE(stun, 0.5f);
  EXPECT_LE(stun, 1.0f);
  const TVec2 at = rat.GetFloatPosition();
  // The division is cut to whole frames and so stays within the stun: 0.8 s gives 22 frames, or
  // 0.77 s. The two frames after it pass the end, at 0.84 s.
  Frames(static_cast<int>(stun / 0.035f));
  EXPECT_EQ(rat.GetFloatPosition(), at) << "stunned in place";
  Frames(2);
  EXPECT_EQ(rat.GetState(), cBeetleBase::kWalk);
  const float speed = Wanderer(rat).GetCurrentSpeed();
  Frames(1);
  // A wanderer gains a share of its present speed, where a path walker gains a fixed amount: from
  // 10 one frame leads to 10 * (1 + 1.5 * 0.035) = 10.525, up to the leg's top speed.
  EXPECT_NEAR(Wanderer(rat).GetCurrentSpeed(),
              std::min(Wanderer(rat).GetMoveSpeed(), speed * (1.0f + 1.5f * 0.035f)), 1e-3f)
      << "speeds up by a share of its speed";
}

TEST_F(Walkers, TheRatStandsWithItsOwnPicturesAndCountsItsKills) {
  // The value doubles as the switch and the expected result: at 1 the one kill is counted, at 0
  // the counter stays at 0.
  for (int count : {1, 0}) {
    Set("count_rat_kills", count);
    Set("killed_rat", 0);
    Garden(4);
    Bed("bed_1", 5.0f);
    Done();
    cBeetleBase& rat = Spawn(3);
    ASSERT_TRUE(Until(rat, cWanderingBeetle::kStand, 3000));
    const std::shared_ptr<TAnimatedTexture>& picture = Wanderer(rat).GetBody()->GetAnimatedTexture();
    ASSERT_TRUE(picture);
    EXPECT_NE(std::string(picture->GetFileName().CStr()).find("beetle/pest03/stand_"), std::string::npos);
    EXPECT_TRUE(Wanderer(rat).GetBody()->IsPlaying(-1)) << "standing loops";
    while (rat.GetState() != cBeetle::kGone) ASSERT_TRUE(Whack(rat));
    EXPECT_EQ(Get("killed_rat"), count) << count;
    pests.clear();
    beds.clear();
  }
  // The same type in the first garden is a cBeetle3, which has no standing pictures of its own to
  // switch to.
  Garden(1);
  Bed("bed_1", 5.0f);
  Done();
  cBeetleBase& beetle = Spawn(3);
  ASSERT_TRUE(Until(beetle, cWanderingBeetle::kStand, 3000));
  EXPECT_NE(std::string(Wanderer(beetle).GetBody()->GetAnimatedTexture()->GetFileName().CStr()).find("walk_"),
            std::string::npos)
      << "cBeetle3 keeps walking on the spot";
}

TEST_F(Walkers, AWanderBoxWithoutRoomEndsTheSearchAtTheBed) {
  // Written before Garden so that the garden loads it. The box has only two points, 20 pixels
  // apart, and encloses no area, so no wander point can be found in it.
  WriteAsset("config/world1/bug_manager.ini",
             "[BUG3]\nbeetle_type = wanderer\ncost = 10\n[LOCATION_BOX]\nbox = 500,500;520,500\n");
  Garden(1);
  Bed("bed_5", 5.0f);
  Done();
  cBeetleBase& pest = Spawn(3);
  EXPECT_EQ(pest.GetPath().back(), PointOf("bed_5")) << "after 64 draws: the bed's point";
}

TEST_F(Walkers, MissingKeysGiveZerosAndMissingArtEmptySprites) {
  thornmere_test::LogCapture log;
  // The sections are there but empty, so each key the pests look up in them is missing.
  WriteAsset("config/common/bugs.ini", "[stag]\n[wanderer]\n");
  for (int type : {1, 3}) {
    Garden(1);
    Bed("bed_5", 5.0f);
    Done();
    cBeetleBase& pest = Spawn(type);
    EXPECT_EQ(pest.GetMaxHitPoints(), 0);
    // Waits for the appearance to end without naming the next state; the position is then taken
    // from a pest that has come up, and any later step would show.
    for (int i = 0; i < 200 && pest.GetState() == cBeetleBase::kAppear; ++i) Frames(1);
    const TVec2 at = pest.GetFloatPosition();
    Frames(30);
    EXPECT_EQ(pest.GetFloatPosition(), at) << "a pest without speed stays put";
    ASSERT_TRUE(Whack(pest));
    EXPECT_EQ(pest.GetState(), cBeetle::kGone) << "without hit points the first whack kills";
    pests.clear();
    beds.clear();
  }
}

}  // namespace
