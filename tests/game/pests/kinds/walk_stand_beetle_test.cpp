// The walk-and-stand pests made by the pest factory, through the real
// object manager, cursor and animation clock, on the shipped path graphs:
// how each kind comes up, its stops after each walk (out of reach, only
// the might power hurts it then), the magnet during a stop, speeds, the
// lizard's eyes and its triple bounty, the golem's quest count, and a
// garden it cannot walk. Timing cases read a pest section of their own
// with fixed ranges.
#include "game/pests/kinds/walk_stand_beetle.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "game/framework/data/game_math.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/paths/graph.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/pests/pest_factories.h"
#include "tests/support/garden/content_figures.h"
#include "tests/support/log_capture.h"
#include "tests/support/pests/kill_count_probe.h"
#include "tests/support/pests/test_bed.h"
#include "tests/support/plants/plant_scene.h"

namespace {

// Where a press takes the pest: of the points it answers to (its picture,
// or its eyes' while it hides behind them), the one nearest its object
// point (that point when it answers nowhere near).
TPoint OnPicture(const cBeetleBase& pest) {
  const TPoint at = pest.GetPosition();
  for (int r = 0; r <= 60; ++r)
    for (int dy = -r; dy <= r; ++dy)
      for (int dx = -r; dx <= r; ++dx)
        if ((dx == -r || dx == r || dy == -r || dy == r) && pest.HitTest(TPoint(at.x + dx, at.y + dy)))
          return TPoint(at.x + dx, at.y + dy);
  return at;
}

using thornmere_test::TestBed;

struct StanderNoOwner : IPestOwner {
  void GenerateBug(int) override {}
};

// A pest section with fixed ranges: 80 pixels a second (10 a frame of
// 1/8 s), `walk` seconds between stops, a stand of 1 s, a whack down to 8
// with 16 a second back, 400 towards the magnet.
std::string StanderSection(const char* name, const char* walk, const char* eyes = "0") {
  return std::string("[") + name +
         "]\nhitpoints = 3\nprogress_off = 0,-60\nprogress_eyes_off = -20,-60\nprogress_delay = 1.5\n"
         "progress_disappear_speed = 2\nbounding_points = -30,-30;30,-30;30,20;-30,20\n"
         "speed_move = 80,80\nspeed_eat = 1,1\nspeed_after_hit = 8\nspeed_inc_after_hit = 16\n"
         "speed_force_to_magnet = 400\ntime_to_delay = " +
         walk + "\ndelay_in_point = 1,1\neyes_probability = " + eyes +
         "\nshadow_off_r = -6,4\npath_to_graphics = game/garden_3/beetle/pest02/\n";
}

class WalkStandBeetle : public thornmere_test::PlantScene {
 protected:
  static constexpr float kFrame = 0.125f;

  void SetUp() override {
    PlantScene::SetUp();
    if (HasFatalFailure()) return;
    RegisterPestFactories();
    Set("day_elapsed", 3);
    Set("hint_pest", 0);
    Set("hint_pest_die", 2);
    Set("hint_bug_final_blow", 2);
    Set("money", 0);
  }
  void TearDown() override {
    pests.clear();
    beds.clear();
    garden_makers::Clear();
    PlantScene::TearDown();
  }
  // The garden's day (its graphs) and one bed of its layout, planted.
  TestBed& Garden(int garden, const char* bed = "bed_2", float plantHitPoints = 1000.0f) {
    Set("curr_garden", garden);
    manager.PlanDay(60.0f);
    cGraphPoint* point = manager.GetPathGraph()->FindPointByProperty(TString("name"), TString(bed));
    EXPECT_NE(point, nullptr) << bed;
    beds.push_back(
        std::make_unique<TestBed>(bed, point ? Vec2ToPoint(point->GetPosition()) : TPoint(), plantHitPoints));
    beds.back()->shortPath = {TString("short_1")};
    manager.SetBeds({beds.back().get()});
    return *beds.back();
  }
  cWalkStandBeetle& Pest(int type, const char* kind) {
    std::unique_ptr<cBeetle> pest = cBeetle::Create(type, &manager);
    EXPECT_NE(pest, nullptr);
    EXPECT_STREQ(pest ? pest->GetClassName() : "", kind);
    pests.emplace_back(static_cast<cWalkStandBeetle*>(pest.release()));
    Apply();
    return *pests.back();
  }
  void Frame(cWalkStandBeetle& pest, float seconds = kFrame) {
    Tick(static_cast<uint32_t>(seconds * 1000.0f + 0.5f));
    pest.Update(seconds);
    Apply();
  }
  bool RunUntil(cWalkStandBeetle& pest, int state, int frames = 400) {
    for (int i = 0; i < frames && pest.GetState() != state; ++i) Frame(pest);
    return pest.GetState() == state;
  }
  static bool Clickable(const cWalkStandBeetle& pest) { return pest.HasActionTag(TString("GameClick")); }
  TVec2 PointOf(const char* name) {
    cGraphPoint* p = manager.GetPathGraph()->FindPointByProperty(TString("name"), TString(name));
    return p ? p->GetPosition() : TVec2(-1.0f, -1.0f);
  }
  void Might(bool on) {
    cCursorManager::GetInstance()->StartMight(TString(on ? "cursor/might_aura" : ""), on ? 5 : 0);
  }

  StanderNoOwner owner;
  cPestSpawnManager manager{&owner};
  std::vector<std::unique_ptr<TestBed>> beds;
  std::vector<std::unique_ptr<cWalkStandBeetle>> pests;
};

// Each kind of the factory's table comes up at its bed's short entry as
// the shipped files say, out of reach until it is up (the lizard without
// eyes too), then walks its legs.
TEST_F(WalkStandBeetle, EachKindComesUpAtItsEntryAndWalksOn) {
  struct Case {
    int garden, type;
    const char* kind;
    const char* section;
    const char* graphics;  // its pictures' folder
    bool rises;            // comes up with "ToMove" (else its stand animation)
    bool effectAtStart;
  } const cases[] = {
      {1, 4, "cBeetle5", "beetle5_g1", "game/garden_2/beetle/pest02/", false, false},
      {2, 2, "cBeetle5", "beetle5_g2", "game/garden_2/beetle/pest02/", false, false},
      {4, 2, "cBeetle5", "beetle5_g4", "game/garden_4/beetle/pest02/", false, false},
      {3, 1, "cGolemBeetle", "g3_golem", "game/garden_3/beetle/pest01/", true, true},
      {3, 3, "cLizardBeetle", "g3_lizard", "game/garden_3/beetle/pest02/", true, true},
  };
  static const char* const kFacing[8] = {"u", "ur", "r", "dr", "d", "dr", "r", "ur"};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind + std::string(" ") + c.section);
    pests.clear();
    beds.clear();
    Garden(c.garden, "bed_3");
    cWalkStandBeetle& pest = Pest(c.type, c.kind);
    EXPECT_EQ(pest.GetBeetleType(), TString(c.section));
    EXPECT_EQ(pest.GetFloatPosition(), PointOf("short_1")) << "at its bed's short entry";
    EXPECT_EQ(pest.GetState(), cBeetleBase::kAppear);
    ASSERT_LT(pest.GetDirection(), 8);
    const TVec2 toward(pest.GetWaypoint().x - pest.GetFloatPosition().x,
                       pest.GetWaypoint().y - pest.GetFloatPosition().y);
    EXPECT_EQ(pest.GetDirection(), cBeetleBase::DirectionIndex(toward / toward.Length()));
    EXPECT_EQ(pest.GetAnimation(), TString(c.graphics) + TString(c.rises ? "to_stand_" : "stand_") +
                                       TString(kFacing[pest.GetDirection()]))
        << "facing its first waypoint";
    EXPECT_EQ((pest.GetBody()->GetDrawSpec().flags & TDrawSpec::kMirrorX) != 0, pest.GetDirection() >= 5);
    const char* function = c.rises ? "ToMove" : "DoAnim";
    EXPECT_EQ(pest.GetAnimationFunction(), TString(function));
    EXPECT_EQ(pest.GetBody()->GetAlpha(), 0.0f);
    EXPECT_FALSE(Clickable(pest));
    EXPECT_EQ(pest.GetEyes(), nullptr);
    EXPECT_EQ(pest.GetAppearEffect()->fxState == TFxSprite::kActive, c.effectAtStart);
    // Whacks while it comes up do nothing, even with the might power: the
    // click does not reach it, and the small beetle and the golem ignore
    // even one that would.
    Might(true);
    Press(OnPicture(pest));
    if (c.type != 3) pest.OnAction(TString("GameClick"), 3);
    Might(false);
    EXPECT_EQ(pest.GetHitPoints(), pest.GetMaxHitPoints());
    ASSERT_TRUE(RunUntil(pest, cWalkStandBeetle::kToMove, 40));
    EXPECT_EQ(pest.GetBody()->GetAlpha(), 1.0f);
    EXPECT_TRUE(Clickable(pest));
    EXPECT_TRUE(pest.GetHealthBarBack()->IsVisible());
    EXPECT_EQ(pest.GetAppearEffect()->fxState, TFxSprite::kActive);
    EXPECT_EQ(pest.GetAppearOffset(), TVec2()) << "the curve ends on the ground";
    ASSERT_TRUE(RunUntil(pest, cBeetleBase::kWalk, 40));
    EXPECT_EQ(pest.GetPriority(), 20);
    EXPECT_GT(pest.GetPath().size(), 0u) << "legs along the graph";
    const TVec2 before = pest.GetFloatPosition();
    Frame(pest);
    EXPECT_NE(pest.GetFloatPosition(), before);
  }
}

// Stops come after the walk time (walking only), with the stand effect at
// both ends; stopped, it is out of reach, and only the might power hurts
// it (then fatally). The small beetle sinks behind the others meanwhile.
TEST_F(WalkStandBeetle, StopsAfterItsWalkAndOnlyTheMightReachesItThen) {
  WriteAsset("config/common/bugs.ini",
             StanderSection("beetle5_g2", "1,1") + StanderSection("g3_golem", "1,1"));
  struct Case {
    int garden, type;
    const char* kind;
    int stopPriority;
  } const cases[] = {{2, 2, "cBeetle5", 0}, {3, 1, "cGolemBeetle", 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    for (int stopped : {cWalkStandBeetle::kToStand, cWalkStandBeetle::kStand, cWalkStandBeetle::kToMove}) {
      SCOPED_TRACE(stopped);
      pests.clear();
      beds.clear();
      Garden(c.garden, "bed_2");
      Set("money", 0);
      cWalkStandBeetle& pest = Pest(c.type, c.kind);
      ASSERT_TRUE(RunUntil(pest, cBeetleBase::kWalk));
      const int effects = pest.GetStandEffectStarts();
      EXPECT_EQ(effects, 1) << "the stand effect came with the first ToMove";
      MoveTo(pest.GetPosition());
      int walking = 0;
      while (pest.GetState() == cBeetleBase::kWalk && walking < 100) {
        Frame(pest);
        ++walking;
      }
      EXPECT_EQ(walking, 8) << "one second of walking";
      EXPECT_EQ(pest.GetState(), cWalkStandBeetle::kToStand);
      EXPECT_FALSE(Clickable(pest));
      EXPECT_FALSE(pest.GetHighlight()->IsVisible()) << "the hover ends";
      EXPECT_EQ(pest.GetPriority(), c.stopPriority);
      EXPECT_EQ(pest.GetAnimationFunction(), TString("ToStand"));
      EXPECT_EQ(pest.GetStandEffectStarts(), effects + 1);
      MoveTo(TPoint(0, 700));
      ASSERT_TRUE(RunUntil(pest, stopped));
      EXPECT_EQ(Clickable(pest), stopped == cWalkStandBeetle::kToMove);
      pest.OnAction(TString("GameClick"), 3);
      EXPECT_EQ(pest.GetHitPoints(), 3) << "no might: nothing";
      EXPECT_EQ(pest.GetState(), stopped);
      Might(true);
      pest.OnAction(TString("GameClick"), 3);
      Might(false);
      EXPECT_EQ(pest.GetState(), cBeetle::kGone) << "the might kills";
      EXPECT_GT(Get("money"), 0);
    }
  }
  // A whole stop: a stand of its pause, a new walk drawn as it begins, the
  // stand effect again as it moves on, and no way lost while stopped.
  pests.clear();
  beds.clear();
  Garden(3, "bed_2");
  cWalkStandBeetle& golem = Pest(1, "cGolemBeetle");
  ASSERT_TRUE(RunUntil(golem, cWalkStandBeetle::kStand));
  const TVec2 at = golem.GetFloatPosition();
  EXPECT_EQ(golem.GetWalkTimer(), 1.0f);
  EXPECT_EQ(golem.GetPauseTimer(), 1.0f);
  int standing = 0;
  while (golem.GetState() == cWalkStandBeetle::kStand && standing < 100) {
    Frame(golem);
    ++standing;
  }
  EXPECT_EQ(standing, 8);
  EXPECT_EQ(golem.GetStandEffectStarts(), 3) << "up, stopping, moving on";
  ASSERT_TRUE(RunUntil(golem, cBeetleBase::kWalk));
  EXPECT_EQ(golem.GetFloatPosition(), at);
}

// The magnet during a stand: it walks untagged towards a point within 50
// of the magnet at the magnet's speed, without stops, and freezes there
// with one hit point and its click back; the next whack kills it. Frozen,
// gone or behind its eyes it ignores the magnet.
TEST_F(WalkStandBeetle, TheMagnetDuringAStandDrawsItUntaggedUntilItFreezes) {
  WriteAsset("config/common/bugs.ini", StanderSection("g3_golem", "1,1"));
  TestBed& bed = Garden(3, "bed_2");
  cWalkStandBeetle& golem = Pest(1, "cGolemBeetle");
  ASSERT_TRUE(RunUntil(golem, cWalkStandBeetle::kStand));
  const TVec2 magnet(520.0f, 300.0f);
  golem.MoveTo(magnet);
  EXPECT_EQ(golem.GetState(), cBeetleBase::kWalk);
  EXPECT_FALSE(Clickable(golem)) << "untagged on its way";
  EXPECT_EQ(bed.lifeBarHidden, 1);
  EXPECT_EQ(golem.GetTargetBed(), &bed) << "its bed stays";
  const TVec2 goal = golem.GetWaypoint();
  EXPECT_LE(TVec2(goal.x - magnet.x, goal.y - magnet.y).Length(), 50.0f);
  int frames = 0;
  while (golem.GetState() == cBeetleBase::kWalk && frames < 200) {
    const TVec2 from = golem.GetFloatPosition();
    Frame(golem);
    ++frames;
    if (golem.GetState() == cBeetleBase::kWalk) {
      ASSERT_NEAR(TVec2(golem.GetFloatPosition().x - from.x, golem.GetFloatPosition().y - from.y).Length(),
                  50.0f, 1e-3f);
    }
  }
  EXPECT_EQ(golem.GetState(), cBeetleBase::kFrozen);
  EXPECT_EQ(golem.GetFloatPosition(), goal);
  EXPECT_EQ(golem.GetHitPoints(), 1);
  EXPECT_TRUE(Clickable(golem));
  EXPECT_FALSE(golem.IsDrawnByMagnet());
  golem.MoveTo(TVec2(100.0f, 100.0f));
  EXPECT_EQ(golem.GetWaypoint(), goal) << "frozen: ignored";
  Press(OnPicture(golem));
  EXPECT_EQ(golem.GetState(), cBeetle::kGone);
  golem.MoveTo(TVec2(100.0f, 100.0f));
  EXPECT_EQ(golem.GetState(), cBeetle::kGone);
}

// currentSpeed: a whack drops it to speed_after_hit, walking wins back
// speed_inc_after_hit a second up to the leg's top speed.
TEST_F(WalkStandBeetle, AWhackSlowsItAndWalkingWinsTheSpeedBack) {
  WriteAsset("config/common/bugs.ini", StanderSection("beetle5_g4", "60,60"));
  Garden(4, "bed_2");
  cWalkStandBeetle& beetle = Pest(2, "cBeetle5");
  ASSERT_TRUE(RunUntil(beetle, cBeetleBase::kWalk));
  Frame(beetle);
  EXPECT_EQ(beetle.GetCurrentSpeed(), 80.0f) << "the first frame holds it to the leg's speed";
  Press(OnPicture(beetle));
  EXPECT_EQ(beetle.GetHitPoints(), 2);
  EXPECT_EQ(beetle.GetCurrentSpeed(), 8.0f);
  for (int n = 1; n <= 40 && beetle.GetState() == cBeetleBase::kWalk; ++n) {
    Frame(beetle);
    ASSERT_NEAR(beetle.GetCurrentSpeed(), std::min(8.0f + 2.0f * static_cast<float>(n), 80.0f), 1e-3f) << n;
  }
}

// The lizard behind its eyes: clickable at the eyes' place from the start,
// a whack hurts it there (the eyes' bar shows it, its own stays hidden),
// and a kill pays three times its bounty and frees the place; eyes that
// sink by themselves free the place at its next update, and it comes up
// there itself, worth its plain bounty.
TEST_F(WalkStandBeetle, TheLizardPeeksOutAsEyesFirst) {
  WriteAsset("config/common/bugs.ini", StanderSection("g3_lizard", "50,50", "1"));
  Garden(3, "bed_6");
  Set("hint_pest", 2);
  ASSERT_NE(manager.GetDecoyGraph(), nullptr);
  cWalkStandBeetle& lizard = Pest(3, "cLizardBeetle");
  ASSERT_NE(lizard.GetEyes(), nullptr);
  cGraphPoint* place = lizard.GetEyesPlace();
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->GetProperty(TString("free")), TString("0")) << "taken";
  EXPECT_EQ(lizard.GetFloatPosition(), place->GetPosition()) << "waiting at the eyes";
  EXPECT_EQ(lizard.GetEyes()->GetPosition(), Vec2ToPoint(place->GetPosition()));
  EXPECT_TRUE(Clickable(lizard));
  EXPECT_EQ(lizard.GetHealthBarAlpha(), 0.0f);
  // Pressed once the eyes have come up out of nothing (a press takes the
  // pest only where it shows).
  for (int i = 0; i < 20 && lizard.GetEyes()->GetEyes()->GetAlpha() <= 0.0f; ++i) Frame(lizard);
  // Behind its eyes only the eyes take a press: not a press beside them
  // inside its outline, where a pest on the move takes one.
  const TPoint eyes = OnPicture(lizard);
  std::optional<TPoint> beside;
  for (int dx = 1; dx < 60 && !beside; ++dx)
    for (const int x : {eyes.x + dx, eyes.x - dx})
      if (!beside && lizard.cGameObject::HitTest(TPoint(x, eyes.y)) && !lizard.HitTest(TPoint(x, eyes.y)))
        beside = TPoint(x, eyes.y);
  ASSERT_TRUE(beside) << "its eyes fill its outline across";
  Press(*beside);
  EXPECT_EQ(lizard.GetHitPoints(), 3) << "hit beside its eyes at " << beside->x << "," << beside->y;
  Press(eyes);
  EXPECT_EQ(lizard.GetHitPoints(), 2);
  EXPECT_EQ(lizard.GetEyes()->GetHitPoints(), 2) << "the eyes show it";
  EXPECT_EQ(lizard.GetHealthBarAlpha(), 0.0f);
  lizard.MoveTo(TVec2(500.0f, 500.0f));
  EXPECT_EQ(lizard.GetState(), cBeetleBase::kAppear) << "the magnet leaves it behind its eyes";
  Frame(lizard);
  EXPECT_EQ(lizard.GetBody()->GetAlpha(), 0.0f) << "unseen behind its eyes";
  Press(OnPicture(lizard));
  Press(OnPicture(lizard));
  EXPECT_EQ(lizard.GetState(), cBeetle::kGone);
  EXPECT_EQ(Get("money"), 3 * thornmere_test::PestBounty(3, "g3_lizard")) << "three times its bounty";
  EXPECT_EQ(lizard.GetEyes()->GetState(), cBeetle::kGone);
  EXPECT_EQ(place->GetProperty(TString("free")), TString("1"));
  EXPECT_EQ(Get("bug_count"), 0) << "the lizard and its eyes counted out";

  // Eyes that sink by themselves.
  Set("money", 0);
  cWalkStandBeetle& second = Pest(3, "cLizardBeetle");
  ASSERT_NE(second.GetEyes(), nullptr);
  cGraphPoint* secondPlace = second.GetEyesPlace();
  int frames = 0;
  while (second.GetEyes()->GetState() != cBeetle::kGone && frames < 100) {
    Frame(second);
    ++frames;
  }
  EXPECT_NEAR(frames * kFrame, 2.5f, kFrame) << "the garden's eyes curve";
  EXPECT_EQ(secondPlace->GetProperty(TString("free")), TString("1")) << "given back at once";
  EXPECT_EQ(second.GetEyesPlace(), nullptr);
  ASSERT_TRUE(RunUntil(second, cWalkStandBeetle::kToMove, 40)) << "comes up itself";
  EXPECT_EQ(second.GetBody()->GetAlpha(), 1.0f);
  ASSERT_TRUE(RunUntil(second, cBeetleBase::kWalk, 40));
  Might(true);
  Press(OnPicture(second));
  Might(false);
  EXPECT_EQ(Get("money"), thornmere_test::PestBounty(3, "g3_lizard")) << "its plain bounty";
}

// When eyes are tried: after the pest tutorial, not during the magnet
// plant's hint, and with a free place (a chance of 1 here).
TEST_F(WalkStandBeetle, EyesOnlyWhenTheirRulesAllowThem) {
  struct Case {
    int hintPest, magnetHint;
    bool placesFree, eyes;
  } const cases[] = {
      {2, 0, true, true}, {0, 0, true, false}, {1, 0, true, false}, {2, 1, true, false}, {2, 0, false, false},
  };
  WriteAsset("config/common/bugs.ini", StanderSection("g3_lizard", "50,50", "1"));
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.hintPest) + " " + std::to_string(c.magnetHint) +
                 (c.placesFree ? " free" : " taken"));
    pests.clear();
    beds.clear();
    Garden(3, "bed_1");
    Set("hint_pest", c.hintPest);
    Set("hint_click_magnet_plant", c.magnetHint);
    cGraph* places = manager.GetDecoyGraph();
    if (!c.placesFree)
      for (std::size_t i = 0; i < places->GetPointCount(); ++i)
        places->GetPoint(i)->SetProperty(TString("free"), TString("0"));
    cWalkStandBeetle& lizard = Pest(3, "cLizardBeetle");
    EXPECT_EQ(lizard.GetEyes() != nullptr, c.eyes);
    EXPECT_EQ(lizard.GetEyesProbability(), 1.0f);
    if (!c.eyes) {
      EXPECT_EQ(lizard.GetFloatPosition(), PointOf("short_1"));
    }
  }
}

TEST_F(WalkStandBeetle, KillsCountForTheGolemQuestWhileItCounts) {
  for (int counting : {0, 1}) {
    pests.clear();
    beds.clear();
    Garden(3, "bed_4");
    Set("count_golem_kills", counting);
    Set("killed_golem", 0);
    cWalkStandBeetle& golem = Pest(1, "cGolemBeetle");
    thornmere_test::KillCountProbe probe("killed_golem");
    golem.Killed();  // the bug-killing potion
    EXPECT_EQ(golem.GetState(), cBeetle::kGone);
    EXPECT_EQ(Get("killed_golem"), counting);
    if (counting) {
      EXPECT_EQ(probe.totalsSeen, std::vector<int>{Get("pest_killed_total")})
          << "the common total comes first";
    }
    golem.Killed();
    EXPECT_EQ(Get("killed_golem"), counting) << "once";
  }
}

// The eat animation faces down unmirrored; a flower that dies under it
// sends it to another bed from where it stands.
TEST_F(WalkStandBeetle, EatsUnmirroredAndGoesOnWhenTheFlowerDies) {
  WriteAsset("config/common/bugs.ini", StanderSection("beetle5_g2", "50,50"));
  TestBed& bed = Garden(2, "bed_2", 0.5f);
  cWalkStandBeetle& beetle = Pest(2, "cBeetle5");
  ASSERT_TRUE(RunUntil(beetle, cBeetleBase::kEat, 800));
  EXPECT_EQ(beetle.GetFloatPosition(), PointOf("bed_2"));
  EXPECT_EQ(beetle.GetPriority(), 1000);
  EXPECT_EQ(beetle.GetHeading(), TVec2());
  EXPECT_EQ(beetle.GetAnimation(), TString("game/garden_3/beetle/pest02/eat"));
  EXPECT_EQ(beetle.GetBody()->GetDrawSpec().flags & TDrawSpec::kMirrorX, 0u);
  Frame(beetle);
  ASSERT_TRUE(RunUntil(beetle, cBeetleBase::kWalk, 10));
  EXPECT_GE(bed.bites, 1);
  EXPECT_EQ(Get("bug_count"), 1) << "still about";
}

// A garden it cannot walk: no bed, or a bed or an entry that names no
// point of the path graph: it goes at its next update, logged once.
TEST_F(WalkStandBeetle, LeavesAGardenItCannotWalk) {
  thornmere_test::LogCapture capture;
  Set("curr_garden", 3);
  manager.PlanDay(60.0f);
  cWalkStandBeetle& alone = Pest(1, "cGolemBeetle");
  TestBed nowhere("no_such_bed", TPoint(300, 300), 10.0f);
  nowhere.shortPath = {TString("short_1")};
  manager.SetBeds({&nowhere});
  cWalkStandBeetle& lost = Pest(1, "cGolemBeetle");
  TestBed stray("bed_1", TPoint(260, 350), 10.0f);
  stray.shortPath = {TString("no_such_entry")};
  manager.SetBeds({&stray});
  cWalkStandBeetle& astray = Pest(3, "cLizardBeetle");
  EXPECT_EQ(Get("bug_count"), 3);
  const std::pair<cWalkStandBeetle*, const char*> cases[] = {
      {&alone, "no bed to go for"},
      {&lost, "its bed is not in the path graph"},
      {&astray, "an entry of its bed is not in the path graph"}};
  for (const auto& [pest, reason] : cases) {
    Frame(*pest);
    EXPECT_EQ(pest->GetState(), cBeetle::kGone) << reason;
    EXPECT_EQ(pest->GetLeavingReason(), reason);
  }
  EXPECT_EQ(Get("bug_count"), 0);
  // Each reason is logged once per kind in the program's life, so an
  // earlier test may have logged it already: never twice.
  const std::string text = capture.LogText();
  for (const auto& [pest, reason] : cases) {
    const std::string line = std::string("leaves the garden: ") + reason;
    EXPECT_EQ(text.find(line), text.rfind(line)) << reason;
  }
  pests.clear();
}

}  // namespace
