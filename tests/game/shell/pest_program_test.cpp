// Pests in the real program, headless on a recording display: a returning
// player goes from the main menu over the world map into the fourth garden,
// starts the day, and with the debug keys on presses V: a pair of eyes
// peeks out of the ground at one of the garden's decoy places, stays a
// moment and sinks away; the day's pest plan came from the garden's
// schedule.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/render/render_host.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/paths/graph.h"
#include "game/garden/screen/game_window.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/aura_beetle.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/pests/kinds/path_walkers.h"
#include "game/pests/kinds/spider_beetle.h"
#include "game/pests/kinds/walk_stand_beetle.h"
#include "game/pests/kinds/wanderers.h"
#include "game/plants/flower/planted_flower.h"
#include "game/shell/game_main.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

class PestProgram : public shelltest::InProcessProgram {
 protected:
  PestProgram() : InProcessProgram("pest_program", Display::kRecording) {}

  // Runs the game; step is called at each wait of the pump with no input
  // pending and answers false to close the window. A run longer than two
  // minutes of the game's clock is closed as stuck.
  int Run(std::function<bool()> step) {
    bool closing = false;
    const uint64_t start = clock_.GetMilliseconds();
    source_.SetWaitCallback([&](uint32_t ms) {
      clock_.Advance(ms);
      if (closing || source_.Pending() > 0) return;
      if (clock_.GetMilliseconds() > start + 120000 || !step()) {
        closing = true;
        source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
      }
    });
    auto game = [](TPlatform* platform, const char* line) {
      shelltest::KeepAReturningPlayer();
      SetConfig(kSettingCheatMode, "1");
      return GameMain(platform, line);
    };
    const int status = EngineMain("--multiple", game, options_);
    source_.SetWaitCallback([this](uint32_t ms) { clock_.Advance(ms); });
    return status;
  }
};

TEST_F(PestProgram, KeyVInTheFourthGardenBringsEyesThatPeekOutAndSink) {
  enum Stage { kWalk, kShop, kDay, kEyes, kDone } stage = kWalk;
  GardenWalk walk{4, TPoint(730, 330)};
  uint64_t settled = 0;
  std::string lastTop;
  bool onPlace = false, planned = false, schedule = false;
  float highest = 0.0f, firstAlpha = -1.0f;
  int eyesState = -1, peeks = 0;
  std::size_t pestsBefore = 0;
  const cBeetleFake* eyes = nullptr;
  const int status = Run([&] {
    std::string name;
    TWindow* top = WatchTop(name, lastTop, settled);
    const uint64_t now = clock_.GetMilliseconds();
    const bool rested = now >= settled + 300;
    switch (stage) {
      case kWalk:
        if (WalkIntoGarden(walk, top, name, rested)) stage = kShop;
        return true;
      case kShop: {
        cGameWindow* garden = Garden();
        if (!garden || garden->GetPhase() != cGameWindow::kShop || now < settled + 500) return true;
        schedule = cPestSpawnManager::From(garden->GetBugManager()) != nullptr;
        Click(930, 650);  // start the day
        stage = kDay;
        return true;
      }
      case kDay: {
        cGameWindow* garden = Garden();
        if (!garden || garden->GetPhase() != cGameWindow::kDay) return true;
        cPestSpawnManager* manager = cPestSpawnManager::From(garden->GetBugManager());
        planned = manager && !manager->GetTimeline().empty();
        pestsBefore = garden->GetPests().size();
        Key('V', 'v');
        stage = kEyes;
        return true;
      }
      case kEyes: {
        cGameWindow* garden = Garden();
        if (!garden) return false;
        if (!eyes) {
          if (garden->GetPests().size() <= pestsBefore) return true;
          const cBeetle* made = garden->GetPests()[pestsBefore].get();
          if (!made->IsKindOf(cBeetleFake::TypeId())) return false;
          eyes = static_cast<const cBeetleFake*>(made);
          firstAlpha = eyes->GetEyes()->GetAlpha();
          cPestSpawnManager* manager = cPestSpawnManager::From(garden->GetBugManager());
          cGraph* places = manager ? manager->GetDecoyGraph() : nullptr;
          for (std::size_t i = 0; places && i < places->GetPointCount(); ++i)
            onPlace = onPlace || places->GetPoint(i)->GetPosition().x == eyes->GetPosition().x;
          return true;
        }
        const float alpha = eyes->GetEyes()->GetAlpha();
        if (alpha > highest) highest = alpha;
        if (alpha > 0.5f) ++peeks;
        if (eyes->GetState() != cBeetle::kGone && now < settled + 20000) return true;
        eyesState = eyes->GetState();
        stage = kDone;
        return false;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << LogText();
  EXPECT_TRUE(schedule) << "the garden's pest schedule is the spawn manager";
  EXPECT_TRUE(planned) << "the fourth garden's day has pests planned";
  EXPECT_TRUE(onPlace) << "the eyes sit on a decoy place";
  EXPECT_EQ(firstAlpha, 0.0f) << "they start unseen";
  EXPECT_GT(highest, 0.9f) << "they peek out";
  EXPECT_GT(peeks, 3);
  EXPECT_EQ(eyesState, cBeetle::kGone) << "and sink away";
}

// The fifth garden: a flower in the right-hand bed of the upper row, the
// day started, X: a spider appears over the bed just above the top edge,
// lowers itself on its thread, eats the flower and climbs back out without
// a bounty ("bug_count" counts the pests still about).
TEST_F(PestProgram, KeyXInTheFifthGardenLowersASpiderThatEatsAndClimbsOut) {
  enum Stage { kWalk, kShop, kDay, kSpider, kDone } stage = kWalk;
  GardenWalk walk{5, TPoint(880, 570)};
  uint64_t settled = 0;
  std::string lastTop;
  cPlantBed* bed = nullptr;
  const cSpiderBeetle* spider = nullptr;
  std::size_t pestsBefore = 0;
  TVec2 start;
  float firstAlpha = -1.0f, deepest = -100.0f, threadAtDeepest = 0.0f;
  bool ate = false, plantGone = false, threadShown = true;
  uint64_t eatingSince = 0;
  int countAfter = -1, livePests = -1, moneyBefore = -1, moneyAfter = -1, finalState = -1;
  const int status = Run([&] {
    std::string name;
    TWindow* top = WatchTop(name, lastTop, settled);
    const uint64_t now = clock_.GetMilliseconds();
    const bool rested = now >= settled + 300;
    cContextManager* vars = cContextManager::GetInstance();
    switch (stage) {
      case kWalk:
        if (WalkIntoGarden(walk, top, name, rested)) stage = kShop;
        return true;
      case kShop: {
        cGameWindow* garden = Garden();
        if (!garden || garden->GetPhase() != cGameWindow::kShop || now < settled + 500) return true;
        cPestSpawnManager* manager = cPestSpawnManager::From(garden->GetBugManager());
        for (cPlantBed* b : manager ? manager->GetBeds() : std::vector<cPlantBed*>())
          if (b->GetPosition() == TPoint(725, 346)) bed = b;  // the flower's point 6 above
        if (!bed) return false;
        bed->PlantFlower(TString("config/world5/plant_1.lua"), true);
        if (!bed->GetCurrentPlant()) return false;
        Click(930, 650);  // start the day
        stage = kDay;
        return true;
      }
      case kDay: {
        cGameWindow* garden = Garden();
        if (!garden || garden->GetPhase() != cGameWindow::kDay) return true;
        pestsBefore = garden->GetPests().size();
        moneyBefore = vars->GetCount(TString("money"));
        Key('X', 'x');
        stage = kSpider;
        return true;
      }
      case kSpider: {
        cGameWindow* garden = Garden();
        if (!garden) return false;
        if (!spider) {
          if (garden->GetPests().size() <= pestsBefore) return true;
          const cBeetle* made = garden->GetPests()[pestsBefore].get();
          if (!made->IsKindOf(cSpiderBeetle::TypeId())) return false;
          spider = static_cast<const cSpiderBeetle*>(made);
          start = spider->GetFloatPosition();
          firstAlpha = spider->GetBody()->GetAlpha();
          return true;
        }
        const TVec2 at = spider->GetFloatPosition();
        if (at.y > deepest) {
          deepest = at.y;
          threadAtDeepest = spider->GetThread()->GetScale().y;
        }
        if (spider->GetState() == cBeetleBase::kEat && !ate) {
          ate = true;
          eatingSince = now;
        }
        // After a few of its bites, the rest of the flower goes at once (as
        // to a second pest's), to keep the run short.
        if (ate && now > eatingSince + 250 && bed->GetCurrentPlant()) bed->DamagePlant(1000.0f);
        // Its bites fail once the flower has died: it lets go of the bed.
        plantGone = plantGone || (ate && spider->GetTargetBed() == nullptr);
        if (spider->GetState() != cBeetle::kGone) {
          threadShown = threadShown && spider->GetThread()->IsVisible();
          return now < settled + 100000;
        }
        finalState = spider->GetState();
        countAfter = vars->GetCount(TString("bug_count"));
        livePests = 0;
        for (const auto& pest : garden->GetPests()) livePests += pest->GetState() != cBeetle::kGone ? 1 : 0;
        moneyAfter = vars->GetCount(TString("money"));
        stage = kDone;
        return false;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << LogText();
  EXPECT_EQ(start, TVec2(725.0f, -30.0f)) << "over its bed, just above the top edge";
  EXPECT_EQ(firstAlpha, 0.0f) << "unseen at first";
  EXPECT_EQ(deepest, 346.0f) << "down onto the bed";
  EXPECT_EQ(threadAtDeepest, 752.0f) << "the thread stretched from above the edge";
  EXPECT_TRUE(threadShown);
  EXPECT_TRUE(ate);
  EXPECT_TRUE(plantGone);
  EXPECT_EQ(finalState, cBeetle::kGone) << "climbed out";
  EXPECT_EQ(countAfter, livePests) << "counted out once: the pests still about";
  EXPECT_EQ(moneyAfter, moneyBefore) << "no bounty";
}

// The third garden: Z brings a golem that walks and stops; a click on it
// while it stands does nothing, one while it walks takes a hit point. C
// brings lizards (the pest tutorial is over), until one peeks out as a
// pair of eyes at a decoy place first and then comes up there itself.
TEST_F(PestProgram, TheThirdGardensGolemStandsOutOfReachAndALizardPeeksOutAsEyes) {
  enum Stage { kWalk, kShop, kDay, kGolem, kLizards, kDone } stage = kWalk;
  GardenWalk walk{3, TPoint(540, 560)};
  uint64_t settled = 0, lastLizard = 0;
  std::string lastTop;
  std::size_t pestsBefore = 0;
  const cWalkStandBeetle* golem = nullptr;
  const cWalkStandBeetle* peeker = nullptr;
  int standingClicks = 0, standingHitPoints = -1, hitPointsBefore = -1, hitPointsAfter = -1;
  int lizards = 0;
  bool clickedWalking = false, eyesOnPlace = false, cameUp = false;
  const int status = Run([&] {
    std::string name;
    TWindow* top = WatchTop(name, lastTop, settled);
    const uint64_t now = clock_.GetMilliseconds();
    const bool rested = now >= settled + 300;
    cContextManager* vars = cContextManager::GetInstance();
    switch (stage) {
      case kWalk:
        if (WalkIntoGarden(walk, top, name, rested)) stage = kShop;
        return true;
      case kShop: {
        cGameWindow* garden = Garden();
        if (!garden || garden->GetPhase() != cGameWindow::kShop || now < settled + 500) return true;
        cPestSpawnManager* manager = cPestSpawnManager::From(garden->GetBugManager());
        if (!manager || manager->GetBeds().empty()) return false;
        manager->GetBeds()[1]->PlantFlower(TString("config/world3/plant_1.lua"), true);
        Click(930, 650);  // start the day
        stage = kDay;
        return true;
      }
      case kDay: {
        cGameWindow* garden = Garden();
        if (!garden || garden->GetPhase() != cGameWindow::kDay) return true;
        vars->SetItemCount(TString("hint_pest"), 2);
        pestsBefore = garden->GetPests().size();
        Key('Z', 'z');
        stage = kGolem;
        return true;
      }
      case kGolem: {
        cGameWindow* garden = Garden();
        if (!garden) return false;
        if (!golem) {
          if (garden->GetPests().size() <= pestsBefore) return true;
          const cBeetle* made = garden->GetPests()[pestsBefore].get();
          if (!made->IsKindOf(cGolemBeetle::TypeId())) return false;
          golem = static_cast<const cWalkStandBeetle*>(made);
          return true;
        }
        if (now > settled + 60000) return false;
        if (golem->GetState() == cWalkStandBeetle::kStand && golem->GetPauseTimer() > 0.5f &&
            standingClicks < 3) {
          if (standingHitPoints < 0) standingHitPoints = golem->GetHitPoints();
          Click(golem->GetPosition().x, golem->GetPosition().y - 20);
          ++standingClicks;
          return true;
        }
        if (standingClicks < 3) return true;
        if (!clickedWalking) {
          if (golem->GetState() != cBeetleBase::kWalk || golem->GetWalkTimer() < 0.5f) return true;
          hitPointsBefore = golem->GetHitPoints();
          const TPoint at = golem->GetPosition();
          source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y - 20);
          source_.Push(sys::MessageType::kLButtonDown, 0, 0, at.x, at.y - 20);
          source_.Push(sys::MessageType::kLButtonUp, 0, 0, at.x, at.y - 20);
          clickedWalking = true;
          return true;
        }
        hitPointsAfter = golem->GetHitPoints();
        pestsBefore = garden->GetPests().size();
        stage = kLizards;
        return true;
      }
      case kLizards: {
        cGameWindow* garden = Garden();
        if (!garden || now > settled + 90000) return false;
        for (std::size_t i = pestsBefore; i < garden->GetPests().size() && !peeker; ++i) {
          const cBeetle* made = garden->GetPests()[i].get();
          if (!made->IsKindOf(cLizardBeetle::TypeId())) continue;  // the day's own pests
          const auto* lizard = static_cast<const cWalkStandBeetle*>(made);
          if (lizard->GetEyes() && lizard->GetEyesPlace()) {
            peeker = lizard;
            eyesOnPlace = lizard->GetFloatPosition() == lizard->GetEyesPlace()->GetPosition();
          }
        }
        if (!peeker) {
          if (lizards < 20 && now > lastLizard + 1000) {
            Key('C', 'c');
            ++lizards;
            lastLizard = now;
          }
          return lizards < 20 || now < lastLizard + 1000;
        }
        if (peeker->GetState() == cBeetleBase::kAppear) return true;
        cameUp = peeker->GetEyes()->GetState() == cBeetle::kGone && peeker->GetBody()->GetAlpha() == 1.0f;
        stage = kDone;
        return false;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << LogText();
  EXPECT_EQ(standingClicks, 3);
  EXPECT_EQ(hitPointsBefore, standingHitPoints) << "clicks on a standing golem do nothing";
  EXPECT_EQ(hitPointsAfter, hitPointsBefore - 1) << "a click on a walking one hurts it";
  EXPECT_TRUE(eyesOnPlace) << "the lizard waits at its eyes' decoy place";
  EXPECT_TRUE(cameUp) << "and comes up there when they have sunk";
}

// The first garden in the real program: a planted bed, the day started,
// Z brings a stag beetle that comes in at the garden's edge, walks to the
// flower and eats it (its life falls); clicks on the beetle slow it down
// and kill it for its coins. Past the pest tutorial, C brings wandering
// beetles until one hides behind a pair of eyes.
TEST_F(PestProgram, KeyZInTheFirstGardenBringsABeetleThatEatsAndDiesOfClicks) {
  enum Stage { kMenu, kShop, kDay, kWalking, kEating, kClicking, kHiding, kDone } stage = kMenu;
  uint64_t settled = 0, stageAt = 0;
  std::string lastTop;
  std::size_t pestsBefore = 0;
  cPathWalkerBeetle* stag = nullptr;
  cPlantedFlower* flower = nullptr;
  TVec2 start;
  float flowerBefore = 0.0f, flowerEaten = 0.0f, slowed = -1.0f;
  int moneyBefore = 0, moneyAfter = 0, clicks = 0, hidden = 0, wanderers = 0, hitPoints = 0;
  bool walked = false, ate = false;
  const int status = Run([&] {
    TWindowManager* wm = TWindowManager::GetInstance();
    std::string name;
    WatchTop(name, lastTop, settled);
    const uint64_t now = clock_.GetMilliseconds();
    const bool rested = now >= settled + 300;
    cContextManager* vars = cContextManager::GetInstance();
    switch (stage) {
      case kMenu:
        if (name != "dialogs/mainmenu.lua" || !rested) return true;
        vars->SetItemCount(TString("tutorial_skipped"), 1);
        wm->GetScript()->DoLuaString(
            TString("SetItemCount('curr_garden', 1); DoModal('scripts/garden.lua')"));
        stage = kShop;
        return true;
      case kShop: {
        cGameWindow* garden = Garden();
        if (!garden || garden->GetPhase() != cGameWindow::kShop || now < settled + 500) return true;
        // A bed dug and planted, as a player would have it.
        cPlantBed& bed = *garden->GetBeds().at(6);  // bed_7, near the lower edge
        bed.OnAction(TString("RemoveWeedNoFx"), kActionEffectArrived);
        bed.PlantFlower(TString("config/world1/plant_1.lua"), true);
        flower = dynamic_cast<cPlantedFlower*>(bed.GetCurrentPlant());
        if (!flower) return false;
        wm->GetScript()->DoLuaString(TString("StartDay()"));
        stage = kDay;
        return true;
      }
      case kDay: {
        cGameWindow* garden = Garden();
        if (!garden || garden->GetPhase() != cGameWindow::kDay) return true;
        pestsBefore = garden->GetPests().size();
        Key('Z', 'z');
        stage = kWalking;
        stageAt = now;
        return true;
      }
      case kWalking: {
        cGameWindow* garden = Garden();
        if (!garden) return false;
        if (!stag) {
          if (garden->GetPests().size() <= pestsBefore) return now < stageAt + 5000;
          stag = dynamic_cast<cPathWalkerBeetle*>(garden->GetPests()[pestsBefore].get());
          if (!stag) return false;
          start = stag->GetFloatPosition();
          return true;
        }
        walked = walked || (stag->GetState() == cBeetleBase::kWalk && stag->GetFloatPosition().y != start.y);
        if (stag->GetState() != cBeetleBase::kEat) return now < stageAt + 60000;
        ate = true;
        flowerBefore = flower->GetHitPoints();
        stage = kEating;
        stageAt = now;
        return true;
      }
      case kEating:
        if (now < stageAt + 1000) return true;
        flowerEaten = flowerBefore - flower->GetHitPoints();
        moneyBefore = vars->GetCount(TString("money"));
        stage = kClicking;
        return true;
      case kClicking: {
        if (stag->GetState() == cBeetle::kGone) {
          moneyAfter = vars->GetCount(TString("money"));
          vars->SetItemCount(TString("hint_pest"), 2);
          vars->SetItemCount(TString("hint_click_magnet_plant"), 2);
          pestsBefore = Garden()->GetPests().size();
          stage = kHiding;
          stageAt = now;
          return true;
        }
        if (!rested) return true;
        // The first whack that landed.
        if (clicks > 0 && slowed < 0.0f && stag->GetHitPoints() < hitPoints) slowed = stag->GetWalkSpeed();
        if (clicks > 10) return false;
        hitPoints = stag->GetHitPoints();
        const TPoint at = stag->GetPosition();
        Click(at.x, at.y - 10);
        ++clicks;
        settled = now;
        return true;
      }
      case kHiding: {
        cGameWindow* garden = Garden();
        if (!garden) return false;
        const auto& pests = garden->GetPests();
        for (std::size_t i = pestsBefore; i < pests.size(); ++i) {
          auto* wanderer = dynamic_cast<cBeetle3*>(pests[i].get());
          if (!wanderer) continue;
          ++wanderers;
          if (wanderer->GetDecoy()) ++hidden;
        }
        pestsBefore = pests.size();
        if (hidden > 0 || wanderers >= 40) {
          stage = kDone;
          return false;
        }
        if (now < stageAt + 200) return true;
        Key('C', 'c');
        stageAt = now;
        return true;
      }
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << LogText();
  EXPECT_GE(start.y, 580.0f) << "the first stag comes in at the garden's lower edge";
  EXPECT_TRUE(walked);
  EXPECT_TRUE(ate) << "it reaches the planted bed and eats";
  EXPECT_GT(flowerEaten, 0.5f) << "the flower's life falls";
  EXPECT_EQ(slowed, 10.0f) << "a click slows it down";
  EXPECT_EQ(moneyAfter - moneyBefore, 5) << "the stag's coins";
  EXPECT_GE(clicks, 3) << "three whacks for three hit points";
  EXPECT_GT(hidden, 0) << "past the tutorial a wanderer hides behind eyes";
}

// A pest with an aura in the real program, reached as a player reaches it:
// from the main menu over the world map into its garden, the day started,
// the garden's own pest schedule off (B) and the debug key of the kind
// pressed. The pointer rests on the pest while it walks and a press whacks
// it (one hit point); once it stands inside its aura (fully shown, turning),
// a press is a bite instead: it keeps its hit points, the cursor is
// poisoned (the object manager takes no mouse input and the cursor is
// hidden behind the poison) for the 2.5 s of its section, a press
// meanwhile is swallowed, and then the mouse works again.
struct AuraGarden {
  int garden;
  TPoint onMap;  // the garden's place on the world map
  char key;
  cGameClassId (*kind)();
  int hitPoints;
};

void PrintTo(const AuraGarden& g, std::ostream* os) { *os << "garden " << g.garden << ", key " << g.key; }

struct AuraVisit {
  int stage = 0, step = 0, status = -1;
  int maxHitPoints = 0, beforeWhack = -1, afterWhack = -1, afterBite = -1, afterSwallowed = -1;
  bool mouseOffWhileBiting = false, cursorHidden = false, cursorBack = false, auraTurned = false;
  float standingAlpha = -1.0f;
  uint64_t poisonMs = 0;
};

class AuraPestProgram : public PestProgram, public ::testing::WithParamInterface<AuraGarden> {
 protected:
  AuraVisit Visit(const AuraGarden& g) {
    enum Stage { kWalk, kShop, kDay, kKey, kPest, kDone } stage = kWalk;
    GardenWalk walk{g.garden, g.onMap};
    enum Step { kToWalking, kWhack, kWhacked, kToStanding, kBite, kBitten, kPoisoned } step = kToWalking;
    AuraVisit visit;
    uint64_t settled = 0, pressedAt = 0;
    std::string lastTop;
    std::size_t pestsBefore = 0;
    const cAuraBeetle* pest = nullptr;
    TPoint aim;
    float lastTurn = 0.0f;
    options_.platform.startTime = 20261215u;
    visit.status = Run([&] {
      std::string name;
      TWindow* top = WatchTop(name, lastTop, settled);
      const uint64_t now = clock_.GetMilliseconds();
      const bool rested = now >= settled + 300;
      switch (stage) {
        case kWalk:
          if (WalkIntoGarden(walk, top, name, rested)) stage = kShop;
          return true;
        case kShop: {
          cGameWindow* garden = Garden();
          if (!garden || garden->GetPhase() != cGameWindow::kShop || now < settled + 500) return true;
          Click(930, 650);  // start the day
          stage = kDay;
          return true;
        }
        case kDay: {
          cGameWindow* garden = Garden();
          if (!garden || garden->GetPhase() != cGameWindow::kDay) return true;
          Key('B', 'b');  // the day's own pests off
          stage = kKey;
          return true;
        }
        case kKey: {
          cGameWindow* garden = Garden();
          if (!garden) return false;
          pestsBefore = garden->GetPests().size();
          Key(g.key, std::tolower(g.key));
          stage = kPest;
          return true;
        }
        case kPest: {
          cGameWindow* garden = Garden();
          cGameObjectManager* objects = cGameObjectManager::GetInstance();
          if (!garden || !objects || now > settled + 60000) return false;
          if (!pest) {
            if (garden->GetPests().size() <= pestsBefore) return true;
            const cBeetle* made = garden->GetPests()[pestsBefore].get();
            if (!made->IsKindOf(g.kind())) return false;
            pest = static_cast<const cAuraBeetle*>(made);
            visit.maxHitPoints = pest->GetMaxHitPoints();
            return true;
          }
          if (pest->GetState() == cBeetle::kGone) return false;
          const int state = pest->GetState();
          const TPoint at = pest->GetPosition();
          const bool onScreen = at.x > 60 && at.x < 960 && at.y > 60 && at.y < 700;
          // The pointer comes to rest on the pest first: the garden finds
          // what lies under it at its next frame, and a press goes to that.
          const auto pointAt = [&] {
            aim = TPoint(at.x, at.y - 10);
            source_.Push(sys::MessageType::kMouseMove, 0, 0, aim.x, aim.y);
          };
          const auto press = [&] {
            pressedAt = now;
            source_.Push(sys::MessageType::kLButtonDown, 0, 0, aim.x, aim.y);
            source_.Push(sys::MessageType::kLButtonUp, 0, 0, aim.x, aim.y);
          };
          const bool hovered = objects->GetHoveredObject() == pest;
          switch (step) {
            case kToWalking:
              if (state != cBeetleBase::kWalk || !onScreen || pest->GetWalkTimer() < 1.0f) return true;
              pointAt();
              step = kWhack;
              return true;
            case kWhack:
              if (state != cBeetleBase::kWalk) return false;
              if (!hovered) {
                pointAt();  // it walked on
                return true;
              }
              visit.beforeWhack = pest->GetHitPoints();
              press();
              step = kWhacked;
              return true;
            case kWhacked:
              visit.afterWhack = pest->GetHitPoints();
              step = kToStanding;
              return true;
            case kToStanding:
              if (state != cAuraBeetle::kStand || pest->GetPauseTimer() < 1.0f) return true;
              visit.standingAlpha = pest->GetAura()->GetAlpha();
              lastTurn = pest->GetAura()->GetRotation();
              pointAt();
              step = kBite;
              return true;
            case kBite:
              if (state != cAuraBeetle::kStand) {
                step = kToStanding;
                return true;
              }
              // The press once the aura has been seen to turn.
              visit.auraTurned = visit.auraTurned || pest->GetAura()->GetRotation() != lastTurn;
              if (!hovered || !visit.auraTurned) return true;
              press();
              step = kBitten;
              return true;
            case kBitten:
              visit.afterBite = pest->GetHitPoints();
              visit.mouseOffWhileBiting = state == cAuraBeetle::kBite && !objects->IsMouseEnabled();
              if (const cCursorManager* cursor = cCursorManager::FindInstance())
                visit.cursorHidden = !cursor->IsCursorAllowed();
              source_.Push(sys::MessageType::kLButtonDown, 0, 0, aim.x, aim.y);  // swallowed
              source_.Push(sys::MessageType::kLButtonUp, 0, 0, aim.x, aim.y);
              step = kPoisoned;
              return true;
            case kPoisoned:
              if (!objects->IsMouseEnabled()) {
                visit.afterSwallowed = pest->GetHitPoints();
                return now < pressedAt + 10000;
              }
              visit.poisonMs = now - pressedAt;
              if (const cCursorManager* cursor = cCursorManager::FindInstance())
                visit.cursorBack = cursor->IsCursorAllowed();
              stage = kDone;
              return false;
          }
          return false;
        }
        case kDone: return false;
      }
      return false;
    });
    visit.stage = stage == kDone ? 1 : 0;
    visit.step = step;
    return visit;
  }

  void ExpectBitesWhileItStands(const AuraGarden& g, const AuraVisit& v) {
    SCOPED_TRACE("garden " + std::to_string(g.garden));
    EXPECT_EQ(v.status, 0);
    ASSERT_EQ(v.stage, 1) << "at step " << v.step << "\n" << LogText();
    EXPECT_EQ(v.maxHitPoints, g.hitPoints);
    EXPECT_EQ(v.beforeWhack, v.maxHitPoints);
    EXPECT_EQ(v.afterWhack, v.maxHitPoints - 1) << "a press on a walking pest whacks it";
    EXPECT_GE(v.standingAlpha, 0.9f) << "standing, its aura shows";
    EXPECT_TRUE(v.auraTurned) << "and turns";
    EXPECT_EQ(v.afterBite, v.maxHitPoints - 1) << "a bite costs it nothing";
    EXPECT_TRUE(v.mouseOffWhileBiting) << "it bites and the cursor is poisoned";
    EXPECT_TRUE(v.cursorHidden) << "the poison stands in for the cursor";
    EXPECT_EQ(v.afterSwallowed, v.maxHitPoints - 1) << "presses are swallowed meanwhile";
    EXPECT_GE(v.poisonMs, 2450u) << "the section's 2.5 s";
    EXPECT_LE(v.poisonMs, 2600u);
    EXPECT_TRUE(v.cursorBack);
  }
};

// The second garden's scorpion (Z), the third garden's burning golem (X),
// the fourth garden's toad (Z) and the fifth garden's firefly (Z): each
// comes in at the garden's edge, takes a whack while it walks and bites
// while it stands.
TEST_P(AuraPestProgram, TheKeyBringsAPestThatBitesWhileItStands) {
  ExpectBitesWhileItStands(GetParam(), Visit(GetParam()));
}

INSTANTIATE_TEST_SUITE_P(Gardens, AuraPestProgram,
                         ::testing::Values(AuraGarden{2, TPoint(350, 340), 'Z', &cBeetle4::TypeId, 3},
                                           AuraGarden{3, TPoint(540, 560), 'X', &cBurningGolemBeetle::TypeId,
                                                      5},
                                           AuraGarden{4, TPoint(730, 330), 'Z', &cToadBeetle::TypeId, 4},
                                           AuraGarden{5, TPoint(880, 570), 'Z', &cFireflyBeetle::TypeId, 4}),
                         [](const ::testing::TestParamInfo<AuraGarden>& info) {
                           return "Garden" + std::to_string(info.param.garden);
                         });

}  // namespace

// The second garden: a press beyond the screen's right edge (where pests
// come in, x 1059) at the height of the start-day button reaches no
// button: in the shop it starts no day, and once the day runs it leaves it
// running. The start-day button lies wholly on the screen (its script
// gives its centre, 930, and its width, 160).
TEST_F(PestProgram, APressBeyondTheRightEdgeStartsNoDayAndEndsNone) {
  enum Stage { kWalk, kShop, kShopPressed, kDay, kDayPressed, kDone } stage = kWalk;
  GardenWalk walk{2, TPoint(350, 340)};
  TRect startButton(-1, -1, -1, -1);
  uint64_t settled = 0, stageAt = 0;
  std::string lastTop;
  int phaseInShop = -1, phaseInDay = -1, dayBefore = -1, dayAfter = -1;
  const int status = Run([&] {
    std::string name;
    TWindow* top = WatchTop(name, lastTop, settled);
    const uint64_t now = clock_.GetMilliseconds();
    const bool rested = now >= settled + 300;
    cContextManager* vars = cContextManager::GetInstance();
    cGameWindow* garden = Garden();
    switch (stage) {
      case kWalk:
        if (WalkIntoGarden(walk, top, name, rested)) stage = kShop;
        return true;
      case kShop:
        if (!garden || garden->GetPhase() != cGameWindow::kShop || now < settled + 500) return true;
        if (TWindow* button = garden->FindChild(TString("start_day"), -1))
          startButton = button->GetScreenRect();
        Click(1059, 670);
        stage = kShopPressed;
        stageAt = now;
        return true;
      case kShopPressed:
        if (now < stageAt + 500) return true;
        phaseInShop = garden ? garden->GetPhase() : -1;
        if (phaseInShop != cGameWindow::kShop) return false;
        Click(930, 650);  // start the day
        stage = kDay;
        return true;
      case kDay:
        if (!garden || garden->GetPhase() != cGameWindow::kDay) return true;
        dayBefore = vars->GetCount(TString("day_elapsed"));
        Click(1059, 670);
        stage = kDayPressed;
        stageAt = now;
        return true;
      case kDayPressed:
        if (now < stageAt + 500) return true;
        phaseInDay = garden ? garden->GetPhase() : -1;
        dayAfter = vars->GetCount(TString("day_elapsed"));
        stage = kDone;
        return false;
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(phaseInShop, cGameWindow::kShop) << "no day started";
  ASSERT_EQ(stage, kDone) << LogText();
  EXPECT_EQ(phaseInDay, cGameWindow::kDay);
  EXPECT_EQ(dayAfter, dayBefore);
  EXPECT_TRUE(startButton.left >= 0 && startButton.top >= 0 && startButton.right <= 1024 &&
              startButton.bottom <= 768 && startButton.left < startButton.right)
      << "the start-day button spans " << startButton.left << "," << startButton.top << " to "
      << startButton.right << "," << startButton.bottom;
}

namespace {

// Where a pest is drawn and where a press finds it. Each kind a garden's
// debug keys bring in (the day's own pests off) is watched until it stands
// whole on the screen past its entrance: the middle of its body's picture
// (the engine's rectangle of the body sprite) is inside the pest's own hit
// test, and its shadow lies under the body: about the body's middle across,
// below that middle and touching the picture. Its health bar (shown after
// a whack) lies above that picture, about its middle across, clear of it.
struct PestKind {
  char key;
  const char* name;  // its section of bugs.ini, for the messages
};

struct PestGarden {
  int garden;
  TPoint onMap;
  std::vector<PestKind> kinds;
};

void PrintTo(const PestGarden& g, std::ostream* os) { *os << "garden " << g.garden; }

struct PestSight {
  bool seen = false;
  TRect body, shadow, bar;
  bool hasShadow = false, hasBar = false, hitAtMiddle = false;
  TPoint position;
};

// The body, shadow and health bar (its back) sprites of a pest of any kind
// (the eyes have no shadow).
struct PestSprites {
  cAnimatedSpriteExt* body = nullptr;
  cSpriteExt* shadow = nullptr;
  cSpriteExt* bar = nullptr;
};

PestSprites SpritesOf(const cBeetle* pest) {
  if (const auto* p = dynamic_cast<const cAuraBeetle*>(pest))
    return {p->GetBody().get(), p->GetShadow().get(), p->GetHealthBarBack().get()};
  if (const auto* p = dynamic_cast<const cWalkStandBeetle*>(pest))
    return {p->GetBody().get(), p->GetShadow().get(), p->GetHealthBarBack().get()};
  if (const auto* p = dynamic_cast<const cPathWalkerBeetle*>(pest))
    return {p->GetBody().Body().get(), p->GetBody().Shadow().get(), p->GetBody().HealthBarBack().get()};
  if (const auto* p = dynamic_cast<const cWanderingBeetle*>(pest))
    return {p->GetBody().Body().get(), p->GetBody().Shadow().get(), p->GetBody().HealthBarBack().get()};
  if (const auto* p = dynamic_cast<const cSpiderBeetle*>(pest))
    return {p->GetBody().get(), p->GetShadow().get(), p->GetHealthBarBack().get()};
  if (const auto* p = dynamic_cast<const cBeetleFake*>(pest))
    return {p->GetEyes().get(), nullptr, p->GetHealthBarBack().get()};
  return {};
}

TPoint RectMiddle(const TRect& r) { return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

class PestPictureProgram : public PestProgram, public ::testing::WithParamInterface<PestGarden> {
 protected:
  // Brings in each kind of the garden in turn and looks at each pest until
  // it has been seen whole on the screen.
  std::vector<PestSight> Look(const PestGarden& g, int* stageOut) {
    enum Stage { kWalk, kShop, kDay, kKeys, kWatch, kDone } stage = kWalk;
    GardenWalk walk{g.garden, g.onMap};
    std::vector<PestSight> sights(g.kinds.size());
    std::vector<const cBeetle*> pests(g.kinds.size(), nullptr);
    std::size_t next = 0, pestsBefore = 0;
    uint64_t settled = 0, keyAt = 0;
    std::string lastTop;
    const int status = Run([&] {
      std::string name;
      TWindow* top = WatchTop(name, lastTop, settled);
      const uint64_t now = clock_.GetMilliseconds();
      const bool rested = now >= settled + 300;
      cGameWindow* garden = Garden();
      switch (stage) {
        case kWalk:
          if (WalkIntoGarden(walk, top, name, rested)) stage = kShop;
          return true;
        case kShop:
          if (!garden || garden->GetPhase() != cGameWindow::kShop || now < settled + 500) return true;
          Click(930, 650);  // start the day
          stage = kDay;
          return true;
        case kDay:
          if (!garden || garden->GetPhase() != cGameWindow::kDay) return true;
          cContextManager::GetInstance()->SetItemCount(TString("hint_pest"), 2);
          Key('B', 'b');  // the day's own pests off
          stage = kKeys;
          return true;
        case kKeys:
          if (!garden) return false;
          if (next > 0 && !pests[next - 1]) {
            // The pest of the last key, once made.
            if (garden->GetPests().size() <= pestsBefore) return now < keyAt + 5000;
            pests[next - 1] = garden->GetPests()[pestsBefore].get();
          }
          if (next == g.kinds.size()) {
            stage = kWatch;
            return true;
          }
          pestsBefore = garden->GetPests().size();
          Key(g.kinds[next].key, std::tolower(g.kinds[next].key));
          keyAt = now;
          ++next;
          return true;
        case kWatch: {
          if (!garden) return false;
          bool all = true;
          for (std::size_t i = 0; i < pests.size(); ++i) {
            PestSight& sight = sights[i];
            if (sight.seen) continue;
            all = false;
            const cBeetle* pest = pests[i];
            // A pest that left is not looked at (nor its pointer followed).
            const auto& held = garden->GetPests();
            if (std::none_of(held.begin(), held.end(), [&](const auto& p) { return p.get() == pest; }))
              continue;
            const int state = pest->GetState();
            // The eyes are shown while they appear; the others once they came in.
            const bool eyes = dynamic_cast<const cBeetleFake*>(pest) != nullptr;
            if ((state == cBeetleBase::kAppear && !eyes) || state == cBeetleBase::kFrozen ||
                state == cBeetle::kGone)
              continue;
            const auto [body, shadow, bar] = SpritesOf(pest);
            if (!body || !body->IsVisible() || body->GetAlpha() < 0.9f) continue;
            const TPoint at = pest->GetPosition();
            if (at.x < 60 || at.x > 964 || at.y < 60 || at.y > 708) continue;
            sight.seen = true;
            sight.position = at;
            body->GetRect(sight.body, TDrawSpec(), 0);
            sight.hitAtMiddle = pest->HitTest(RectMiddle(sight.body));
            if (shadow && shadow->IsVisible()) {
              sight.hasShadow = true;
              shadow->GetRect(sight.shadow, TDrawSpec(), 0);
            }
            // Where the bar is drawn once a whack shows it.
            if (bar && bar->GetTexture()) {
              sight.hasBar = true;
              bar->GetRect(sight.bar, TDrawSpec(), 0);
            }
          }
          if (all) stage = kDone;
          return !all && now < keyAt + 60000;
        }
        case kDone: return false;
      }
      return false;
    });
    EXPECT_EQ(status, 0);
    *stageOut = stage;
    return sights;
  }
};

TEST_P(PestPictureProgram, APressOnTheDrawnBodyHitsThePestAndItsShadowLiesUnderIt) {
  const PestGarden& g = GetParam();
  int stage = -1;
  const std::vector<PestSight> sights = Look(g, &stage);
  ASSERT_GE(stage, 4) << "the keys brought in no pests\n" << LogText();
  for (std::size_t i = 0; i < sights.size(); ++i) {
    const PestSight& s = sights[i];
    SCOPED_TRACE(std::string("garden ") + std::to_string(g.garden) + ", " + g.kinds[i].name);
    ASSERT_TRUE(s.seen) << "never seen whole on the screen";
    const TPoint middle = RectMiddle(s.body);
    EXPECT_TRUE(s.hitAtMiddle) << "at " << s.position.x << "," << s.position.y << " the body is drawn over "
                               << s.body.left << "," << s.body.top << " to " << s.body.right << ","
                               << s.body.bottom << "; a press at its middle misses the pest";
    ASSERT_TRUE(s.hasBar);
    EXPECT_LE(s.bar.bottom, s.body.top) << "health bar over " << s.bar.left << "," << s.bar.top << " to "
                                        << s.bar.right << "," << s.bar.bottom << " covers the body's picture";
    EXPECT_LE(std::abs(RectMiddle(s.bar).x - middle.x), s.body.Width() / 4)
        << "health bar from " << s.bar.left << " to " << s.bar.right << " is not over the body's middle "
        << middle.x;
    if (std::string(g.kinds[i].name) == "eyes") continue;
    ASSERT_TRUE(s.hasShadow);
    const TPoint under = RectMiddle(s.shadow);
    EXPECT_LE(std::abs(under.x - middle.x), s.body.Width() / 4)
        << "shadow at " << under.x << "," << under.y << ", body's middle " << middle.x << "," << middle.y;
    EXPECT_GT(under.y, middle.y) << "the shadow lies below the body's middle";
    EXPECT_TRUE(s.shadow.left < s.body.right && s.body.left < s.shadow.right &&
                s.shadow.top < s.body.bottom && s.body.top < s.shadow.bottom)
        << "the shadow touches the body's picture";
  }
}

INSTANTIATE_TEST_SUITE_P(
    Gardens, PestPictureProgram,
    ::testing::Values(
        PestGarden{1,
                   TPoint(170, 560),
                   {{'Z', "stag"}, {'X', "fallen_beetle"}, {'C', "wanderer"}, {'V', "beetle5_g1"}}},
        PestGarden{2, TPoint(350, 340), {{'Z', "g2_scorpion"}, {'X', "beetle5_g2"}, {'C', "wanderer_g2"}}},
        PestGarden{3,
                   TPoint(540, 560),
                   {{'Z', "g3_golem"}, {'X', "g3_burning_golem"}, {'C', "g3_lizard"}, {'V', "wanderer_g3"}}},
        PestGarden{4, TPoint(730, 330), {{'Z', "g4_toad"}, {'X', "beetle5_g4"}, {'C', "rat"}, {'V', "eyes"}}},
        PestGarden{5,
                   TPoint(880, 570),
                   {{'Z', "g5_firefly"}, {'X', "g5_spider"}, {'C', "wanderer_g5"}, {'V', "eyes"}}}),
    [](const ::testing::TestParamInfo<PestGarden>& info) {
      return "Garden" + std::to_string(info.param.garden);
    });

}  // namespace
