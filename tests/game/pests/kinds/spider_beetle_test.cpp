// The spider on its thread, made by the pest factory (garden 5, type 2)
// through the real object manager, cursor and animation clock: its descent
// from above its bed, its stops and the reach rule at their start, whacks,
// the climb out without a bounty (also when its walk runs out in the frame
// it leaves), the magnet, and a garden without beds. Timing cases read a
// section of their own with fixed ranges; the others the shipped one.
#include "game/pests/kinds/spider_beetle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/render/texture.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/pest_factories.h"
#include "tests/support/garden/content_figures.h"
#include "tests/support/garden/garden_standins.h"
#include "tests/support/log_capture.h"
#include "tests/support/pests/kill_count_probe.h"
#include "tests/support/plants/plant_scene.h"

namespace {

struct SpiderNoOwner : IPestOwner {
  void GenerateBug(int) override {}
};

// A bed whose flower lasts for so many bites.
class SpiderBed : public thornmere_test::StandInBed {
 public:
  SpiderBed(thornmere_test::GardenLog* log, int number, const TPoint& at)
      : StandInBed(log, TString(), number, nullptr) {
    PlaceAt(at);
  }
  bool DamagePlant(float amount) override {
    if (!plant) return false;
    life -= amount;
    ++bites;
    if (life <= 0.0f) {
      plant.reset();
      return false;
    }
    return true;
  }
  void HideLifeBar() override { ++barsHidden; }
  float life = 1000.0f;
  int bites = 0;
  int barsHidden = 0;
};

// Fixed ranges: 80 pixels a second (10 a frame of 1/8 s), a walk of
// `walk` seconds between stops, a stand of 1 s, a whack down to 8 with 16
// a second back.
std::string SpiderSection(const char* walk, const char* speed = "80,80") {
  return std::string(
             "[g5_spider]\nhitpoints = 3\nprogress_off = 0,-60\nprogress_delay = 1.5\n"
             "progress_disappear_speed = 2\nbounding_points = -30,-30;30,-30;30,20;-30,20\n"
             "speed_move = ") +
         speed + "\nspeed_eat = 1,1\nspeed_after_hit = 8\nspeed_inc_after_hit = 16\n" +
         "speed_force_to_magnet = 400\ntime_to_delay = " + walk + "\ndelay_in_point = 1,1\n" +
         "shadow_off_d = 0,8\npath_to_graphics = game/garden_5/beetle/pest02/\n";
}

class SpiderBeetle : public thornmere_test::PlantScene {
 protected:
  static constexpr float kFrame = 0.125f;

  void SetUp() override {
    PlantScene::SetUp();
    if (HasFatalFailure()) return;
    RegisterPestFactories();
    Set("curr_garden", 5);
    Set("day_elapsed", 3);
    Set("hint_pest", 2);
    Set("hint_pest_die", 2);
    Set("hint_bug_final_blow", 2);
    Set("money", 0);
  }
  void TearDown() override {
    spiders.clear();
    beds.clear();
    garden_makers::Clear();
    PlantScene::TearDown();
  }
  // A bed at the point, planted unless told otherwise, the only bed of the
  // manager's day.
  SpiderBed& Bed(const TPoint& at, bool planted = true) {
    beds.push_back(std::make_unique<SpiderBed>(&log, static_cast<int>(beds.size()) + 1, at));
    if (planted) beds.back()->PlantFlower(TString("config/world5/plant_1.lua"), true);
    manager.PlanDay(60.0f);
    std::vector<cPlantBed*> list;
    for (const auto& bed : beds) list.push_back(bed.get());
    manager.SetBeds(list);
    Apply();
    return *beds.back();
  }
  cSpiderBeetle& Spider() {
    std::unique_ptr<cBeetle> pest = cBeetle::Create(2, &manager);
    EXPECT_NE(pest, nullptr);
    EXPECT_STREQ(pest->GetClassName(), "cSpiderBeetle");
    spiders.emplace_back(static_cast<cSpiderBeetle*>(pest.release()));
    Apply();
    return *spiders.back();
  }
  // One frame: the game clock (animations) and the spider.
  void Frame(cSpiderBeetle& spider, float seconds = kFrame) {
    Tick(static_cast<uint32_t>(seconds * 1000.0f + 0.5f));
    spider.Update(seconds);
    Apply();
  }
  // Frames until the spider is in the state (at most the frames given);
  // false when it never got there.
  bool RunUntil(cSpiderBeetle& spider, int state, int frames = 400) {
    for (int i = 0; i < frames && spider.GetState() != state; ++i) Frame(spider);
    return spider.GetState() == state;
  }
  bool Clickable(const cSpiderBeetle& spider) { return spider.HasActionTag(TString("GameClick")); }

  thornmere_test::GardenLog log;
  SpiderNoOwner owner;
  cPestSpawnManager manager{&owner};
  std::vector<std::unique_ptr<SpiderBed>> beds;
  std::vector<std::unique_ptr<cSpiderBeetle>> spiders;
};

TEST_F(SpiderBeetle, LowersItselfOntoItsBedOnItsThreadAndEats) {
  SpiderBed& bed = Bed(TPoint(410, 510));
  cSpiderBeetle& spider = Spider();
  EXPECT_EQ(spider.GetBeetleType(), TString("g5_spider"));
  EXPECT_EQ(spider.GetMaxHitPoints(), 4);
  EXPECT_EQ(spider.GetCost(), thornmere_test::PestBounty(5, "g5_spider"));
  EXPECT_GT(spider.GetCost(), 0);
  EXPECT_EQ(Get("bug_count"), 1);
  EXPECT_EQ(spider.GetFloatPosition(), TVec2(410.0f, -30.0f)) << "just above the top edge, over its bed";
  EXPECT_EQ(spider.GetThreadAnchor(), TVec2(410.0f, -30.0f));
  EXPECT_EQ(spider.GetThread()->GetPosition(), TVec2(410.0f, -30.0f));
  EXPECT_EQ(spider.GetState(), cBeetleBase::kAppear);
  EXPECT_EQ(spider.GetBody()->GetAlpha(), 0.0f) << "unseen until its first frame";
  EXPECT_FALSE(Clickable(spider));
  EXPECT_FALSE(spider.GetHealthBarBack()->IsVisible());
  EXPECT_EQ(spider.GetPriority(), 20);
  EXPECT_GE(spider.GetWalkTimer(), 3.0f);
  EXPECT_LE(spider.GetWalkTimer(), 5.0f);
  EXPECT_EQ(spider.GetAppearEffect()->fxState, TFxSprite::kActive);

  Frame(spider);
  EXPECT_EQ(spider.GetState(), cSpiderBeetle::kToMove);
  EXPECT_EQ(spider.GetBody()->GetAlpha(), 1.0f);
  EXPECT_TRUE(Clickable(spider));
  EXPECT_TRUE(spider.GetHealthBarBack()->IsVisible());
  EXPECT_EQ(spider.GetAnimation(), TString("game/garden_5/beetle/pest02/to_stand_d"));
  EXPECT_EQ(spider.GetAnimationFunction(), TString("ToMove"));
  EXPECT_TRUE(spider.GetBody()->IsPlaying(-1)) << "the placeholder's ToMove plays";

  ASSERT_TRUE(RunUntil(spider, cBeetleBase::kWalk, 40));
  EXPECT_EQ(spider.GetPriority(), 999);
  EXPECT_EQ(spider.GetDirection(), 4) << "straight down";
  EXPECT_EQ(spider.GetAnimation(), TString("game/garden_5/beetle/pest02/walk_d"));
  EXPECT_GE(spider.GetMoveSpeed(), 50.0f);
  EXPECT_LE(spider.GetMoveSpeed(), 65.0f);
  float lastY = spider.GetFloatPosition().y;
  float walked = 0.0f;
  const float walkTime = spider.GetWalkTimer();
  while (spider.GetState() == cBeetleBase::kWalk) {
    Frame(spider);
    walked += kFrame;
    const TVec2 at = spider.GetFloatPosition();
    EXPECT_EQ(at.x, 410.0f) << "straight down";
    EXPECT_GT(at.y, lastY);
    lastY = at.y;
    // The one-pixel thread, centred on its anchor, reaches the spider.
    EXPECT_EQ(spider.GetThread()->GetScale().y, (at.y + 30.0f) * 2.0f);
    ASSERT_LT(walked, 20.0f);
  }
  EXPECT_EQ(spider.GetState(), cSpiderBeetle::kToStand) << "a stop, long before the bed";
  EXPECT_NEAR(walked, walkTime, kFrame);
  // Drawn centred on its anchor, the one-pixel thread ends at the spider.
  ASSERT_EQ(spider.GetThread()->GetTexture()->GetHeight(), 1);
  EXPECT_NEAR(spider.GetThreadAnchor().y + spider.GetThread()->GetScale().y / 2.0f, lastY, 1e-3f);

  // Down to the bed (its stops on the way), then it eats.
  ASSERT_TRUE(RunUntil(spider, cBeetleBase::kEat, 800));
  EXPECT_EQ(spider.GetFloatPosition(), TVec2(410.0f, 510.0f));
  EXPECT_EQ(spider.GetPriority(), 1000);
  EXPECT_EQ(spider.GetAnimation(), TString("game/garden_5/beetle/pest02/eat"));
  EXPECT_GE(spider.GetEatSpeed(), 1.0f);
  EXPECT_LE(spider.GetEatSpeed(), 1.4f);
  EXPECT_NE(TakeSounds().find("pest_eats_plant"), std::string::npos);
  Frame(spider);
  EXPECT_EQ(bed.bites, 1);
  EXPECT_EQ(spider.GetHealthBarTimer(), 1.5f) << "the bar stays while it eats";
}

// The stop's start: a spider high above the right-hand beds (x at least
// 720, y at most 215) stays in reach; elsewhere it loses its click and its
// hover highlight until it moves again. Stops come at y 130 and 290.
TEST_F(SpiderBeetle, StopsOutOfReachExceptHighOnTheRight) {
  WriteAsset("config/common/bugs.ini", SpiderSection("2,2"));
  struct Case {
    int bedX;
    bool firstKeeps, secondKeeps;
  } const cases[] = {{725, true, false}, {720, true, false}, {719, false, false}, {300, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bedX);
    beds.clear();
    Bed(TPoint(c.bedX, 600));
    cSpiderBeetle& spider = Spider();
    ASSERT_TRUE(RunUntil(spider, cBeetleBase::kWalk));
    for (bool keeps : {c.firstKeeps, c.secondKeeps}) {
      MoveTo(spider.GetPosition());  // hovered while it walks
      ASSERT_TRUE(spider.GetHighlight()->IsVisible());
      ASSERT_TRUE(RunUntil(spider, cSpiderBeetle::kToStand));
      EXPECT_EQ(Clickable(spider), keeps) << spider.GetPosition().y;
      EXPECT_EQ(spider.GetHighlight()->IsVisible(), keeps);
      MoveTo(TPoint(0, 700));
      const int hitPoints = spider.GetHitPoints();
      TakeSounds();
      // Whacks in every part of the stop do nothing at all.
      for (int state : {cSpiderBeetle::kToStand, cSpiderBeetle::kStand, cSpiderBeetle::kToMove}) {
        ASSERT_TRUE(RunUntil(spider, state));
        spider.OnAction(TString("GameClick"), 3);
        EXPECT_EQ(spider.GetHitPoints(), hitPoints);
      }
      EXPECT_EQ(Clickable(spider), true) << "back in reach to move on";
      ASSERT_TRUE(RunUntil(spider, cBeetleBase::kWalk));
      EXPECT_EQ(TakeSounds().find("whacks"), std::string::npos);
    }
    EXPECT_EQ(spider.GetPosition().y, 290);
    spiders.clear();
  }
}

TEST_F(SpiderBeetle, StandsForItsPauseAndGoesOnWithTheSameLeg) {
  WriteAsset("config/common/bugs.ini", SpiderSection("1,1"));
  Bed(TPoint(410, 600));
  cSpiderBeetle& spider = Spider();
  ASSERT_TRUE(RunUntil(spider, cSpiderBeetle::kStand));
  const TVec2 stoppedAt = spider.GetFloatPosition();
  EXPECT_EQ(spider.GetPauseTimer(), 1.0f);
  EXPECT_EQ(spider.GetWalkTimer(), 1.0f) << "a new walk is drawn when the stand begins";
  int frames = 0;
  while (spider.GetState() == cSpiderBeetle::kStand && frames < 100) {
    Frame(spider);
    ++frames;
  }
  EXPECT_EQ(frames, 8) << "one second of stand";
  EXPECT_EQ(spider.GetAnimationFunction(), TString("ToMove"));
  ASSERT_TRUE(RunUntil(spider, cBeetleBase::kWalk));
  EXPECT_EQ(spider.GetFloatPosition(), stoppedAt) << "no move while stopped";
  EXPECT_EQ(spider.GetWaypoint(), TVec2(410.0f, 600.0f)) << "the same leg";
  EXPECT_EQ(spider.GetPath().size(), 0u);
  Frame(spider);
  EXPECT_EQ(spider.GetFloatPosition().y, stoppedAt.y + 10.0f);
}

// A whack slows it to speed_after_hit; it wins back speed_inc_after_hit a
// second up to its top speed, and its state stays.
TEST_F(SpiderBeetle, AWhackSlowsItAndItRecoversLinearly) {
  WriteAsset("config/common/bugs.ini", SpiderSection("50,50"));
  Bed(TPoint(410, 700));
  cSpiderBeetle& spider = Spider();
  ASSERT_TRUE(RunUntil(spider, cBeetleBase::kWalk));
  for (int i = 0; i < 4; ++i) Frame(spider);
  EXPECT_EQ(spider.GetCurrentSpeed(), 80.0f);
  TakeSounds();
  Press(spider.GetPosition());
  EXPECT_EQ(spider.GetHitPoints(), 2);
  EXPECT_EQ(spider.GetState(), cBeetleBase::kWalk);
  EXPECT_EQ(spider.GetCurrentSpeed(), 8.0f);
  EXPECT_NE(TakeSounds().find("player_whacks_a_pest"), std::string::npos);
  for (int n = 1; n <= 40; ++n) {
    const float y = spider.GetFloatPosition().y;
    Frame(spider);
    const float expected = std::min(8.0f + 16.0f * kFrame * static_cast<float>(n), 80.0f);
    ASSERT_NEAR(spider.GetCurrentSpeed(), expected, 1e-3f) << n;
    ASSERT_NEAR(spider.GetFloatPosition().y - y, expected * kFrame, 1e-3f) << n;
  }
  // Might kills at once: the bounty, and "killed_spider" while the quest
  // counts spiders.
  for (int counting : {0, 1}) {
    SCOPED_TRACE(counting);
    Set("count_spider_kills", counting);
    Set("killed_spider", 0);
    Set("money", 0);
    cSpiderBeetle& prey = counting ? Spider() : spider;
    if (counting) {
      ASSERT_TRUE(RunUntil(prey, cBeetleBase::kWalk));
    }
    thornmere_test::KillCountProbe probe("killed_spider");
    cCursorManager::GetInstance()->StartMight(TString("cursor/might_aura"), 5.0f);
    Press(prey.GetPosition());
    cCursorManager::GetInstance()->StartMight(TString(), 0.0f);
    EXPECT_EQ(prey.GetState(), cBeetle::kGone);
    EXPECT_EQ(Get("money"), thornmere_test::PestBounty(5, "g5_spider"));
    EXPECT_EQ(Get("killed_spider"), counting);
    if (counting) {
      EXPECT_EQ(probe.totalsSeen, std::vector<int>{Get("pest_killed_total")})
          << "the common total comes first";
    }
    EXPECT_FALSE(prey.GetBody()->IsVisible());
    EXPECT_FALSE(prey.GetThread()->IsVisible());
  }
  EXPECT_EQ(Get("bug_count"), 0);
}

// The plant dies under the spider and its walk runs out in the very frame
// it climbs out at the top: it is gone once ("bug_count" falls once), and
// for ten seconds afterwards clicks where it was change nothing.
TEST_F(SpiderBeetle, ClimbsOutForGoodWithoutABounty) {
  // Ten pixels a frame: down -30, -20, -10, 0 (the bed), a bite that kills
  // the flower, back up 0, -10, -20: the sixth walking frame (0.75 s) is the
  // one that takes it out.
  WriteAsset("config/common/bugs.ini", SpiderSection("0.75,0.75"));
  SpiderBed& bed = Bed(TPoint(600, 0));
  bed.life = 0.01f;
  const int killedBefore = Get("pest_killed_total");
  cSpiderBeetle& spider = Spider();
  ASSERT_TRUE(RunUntil(spider, cBeetleBase::kEat));
  EXPECT_EQ(spider.GetWalkTimer(), 0.375f);
  Frame(spider);  // the bite that kills the flower: back up the thread
  EXPECT_EQ(spider.GetState(), cBeetleBase::kWalk);
  EXPECT_EQ(spider.GetTargetBed(), nullptr);
  EXPECT_EQ(spider.GetWaypoint(), TVec2(600.0f, -30.0f));
  EXPECT_EQ(spider.GetDirection(), 0) << "climbing up";
  Frame(spider);
  Frame(spider);
  EXPECT_EQ(spider.GetFloatPosition().y, -20.0f);
  EXPECT_EQ(spider.GetWalkTimer(), 0.125f);
  EXPECT_EQ(Get("bug_count"), 1);
  Frame(spider);  // out, in the frame its walk would run out
  EXPECT_EQ(spider.GetState(), cBeetle::kGone);
  EXPECT_EQ(Get("bug_count"), 0);
  EXPECT_FALSE(Clickable(spider));
  EXPECT_FALSE(spider.GetBody()->IsVisible());
  EXPECT_FALSE(spider.GetThread()->IsVisible());
  TakeSounds();
  const TPoint last = spider.GetPosition();
  for (int i = 0; i < 80; ++i) {
    Frame(spider);
    if (i % 8 == 0) Press(last);
  }
  EXPECT_EQ(spider.GetState(), cBeetle::kGone);
  EXPECT_EQ(Get("bug_count"), 0) << "counted out once";
  EXPECT_EQ(Get("money"), 0) << "no bounty";
  EXPECT_EQ(Get("pest_killed_total"), killedBefore);
  EXPECT_EQ(spider.GetHitPoints(), 3);
  EXPECT_EQ(TakeSounds().find("pest"), std::string::npos);
}

TEST_F(SpiderBeetle, HangsOnOverABedWithoutAPlant) {
  WriteAsset("config/common/bugs.ini", SpiderSection("0.5,0.5"));
  Bed(TPoint(300, 100), false);
  cSpiderBeetle& spider = Spider();
  int stops = 0;
  for (int i = 0; i < 240; ++i) {
    const int before = spider.GetState();
    Frame(spider);
    if (before != cSpiderBeetle::kToStand && spider.GetState() == cSpiderBeetle::kToStand) ++stops;
  }
  EXPECT_EQ(spider.GetFloatPosition(), TVec2(300.0f, 100.0f)) << "over the bed, for ever";
  EXPECT_NE(spider.GetState(), cBeetle::kGone);
  EXPECT_GE(stops, 5) << "stopping and moving on the spot";
  EXPECT_EQ(Get("bug_count"), 1);
}

// The magnet tears it off its thread: it runs to a point within 50 of the
// magnet, freezes in the ice ("SpiderFreeze") with one hit point, and after
// the thaw stays there; one whack kills it. Drawn while still at the top
// edge (y -20, where a spider without a bed climbing its thread leaves), it
// goes to the magnet all the same.
TEST_F(SpiderBeetle, TheMagnetTearsItOffItsThreadAndFreezesIt) {
  WriteAsset("config/common/bugs.ini", SpiderSection("2,2"));
  SpiderBed& bed = Bed(TPoint(300, 600));
  cSpiderBeetle& spider = Spider();
  ASSERT_TRUE(RunUntil(spider, cBeetleBase::kWalk));
  Frame(spider);
  ASSERT_EQ(spider.GetFloatPosition().y, -20.0f);
  const TVec2 magnet(700.0f, 400.0f);
  spider.MoveTo(magnet);
  EXPECT_TRUE(spider.IsDrawnByMagnet());
  EXPECT_EQ(spider.GetTargetBed(), nullptr);
  EXPECT_FALSE(spider.GetThread()->IsVisible());
  EXPECT_EQ(bed.barsHidden, 1);
  const TVec2 goal = spider.GetWaypoint();
  EXPECT_LE((goal - magnet).Length(), 50.0f);
  ASSERT_TRUE(RunUntil(spider, cBeetleBase::kFrozen, 40)) << "no stops on the way";
  EXPECT_EQ(spider.GetFloatPosition(), goal);
  EXPECT_EQ(spider.GetHitPoints(), 1);
  EXPECT_FALSE(spider.IsDrawnByMagnet());
  EXPECT_TRUE(spider.GetIce()->IsVisible());
  spider.MoveTo(TVec2(100.0f, 100.0f));  // frozen: ignored
  EXPECT_EQ(spider.GetWaypoint(), goal);
  int frozen = 0;
  while (spider.GetState() == cBeetleBase::kFrozen && frozen < 400) {
    Frame(spider);
    ++frozen;
  }
  EXPECT_GT(frozen * kFrame, 2.0f) << "held by the ice's SpiderFreeze";
  EXPECT_EQ(spider.GetState(), cBeetleBase::kWalk);
  EXPECT_FALSE(spider.GetIce()->IsVisible());
  for (int i = 0; i < 120; ++i) Frame(spider);
  EXPECT_EQ(spider.GetFloatPosition(), goal) << "it stays at the magnet";
  EXPECT_NE(spider.GetState(), cBeetle::kGone);
  ASSERT_TRUE(RunUntil(spider, cBeetleBase::kWalk));
  Press(spider.GetPosition());
  EXPECT_EQ(spider.GetState(), cBeetle::kGone);
  EXPECT_EQ(Get("money"), thornmere_test::PestBounty(5, "g5_spider"));
}

TEST_F(SpiderBeetle, LeavesAGardenWithoutBedsAtItsFirstUpdate) {
  thornmere_test::LogCapture capture;
  manager.PlanDay(60.0f);
  cSpiderBeetle& first = Spider();
  cSpiderBeetle& second = Spider();
  EXPECT_EQ(Get("bug_count"), 2);
  Frame(first);
  Frame(second);
  EXPECT_EQ(first.GetState(), cBeetle::kGone);
  EXPECT_EQ(second.GetState(), cBeetle::kGone);
  EXPECT_EQ(Get("bug_count"), 0);
  EXPECT_EQ(Get("money"), 0);
  EXPECT_EQ(first.GetLeavingReason(), "no bed to hang over");
  EXPECT_EQ(second.GetLeavingReason(), "no bed to hang over");
  // Logged once per kind and reason in the program's life (an earlier test
  // may have logged it): never twice.
  const std::string text = capture.LogText();
  EXPECT_EQ(text.find("cSpiderBeetle leaves"), text.rfind("cSpiderBeetle leaves")) << "logged once";
}

// Deleted with the garden while it climbs out: its sprites leave the world
// (the sanitizers check nothing is touched afterwards).
TEST_F(SpiderBeetle, IsDeletedMidClimb) {
  WriteAsset("config/common/bugs.ini", SpiderSection("9,9"));
  SpiderBed& bed = Bed(TPoint(500, 60));
  bed.life = 0.01f;
  cSpiderBeetle& spider = Spider();
  ASSERT_TRUE(RunUntil(spider, cBeetleBase::kEat));
  Frame(spider);
  Frame(spider);
  ASSERT_EQ(spider.GetState(), cBeetleBase::kWalk);
  const std::size_t held = cWorld::GetInstance()->GetHolder(TString("objects"))->Size();
  spiders.clear();
  EXPECT_EQ(cWorld::GetInstance()->GetHolder(TString("objects"))->Size(), held - 7);
  Tick(500);
  Press(TPoint(500, 40));
}

}  // namespace
