// Pests in the real program, headless on a recording display: a returning
// player goes from the main menu over the world map into a garden, starts
// the day and, with the debug keys on, brings in the pests the tests look
// at. Each test is a story of steps; the steps every story takes (the walk
// into the garden, the shop, the day's start, a debug key and the pest it
// brings) are the fixture's.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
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
#include "tests/support/garden/drawn_place.h"
#include "tests/support/garden/hint_place.h"

namespace {

class PestProgram : public shelltest::InProcessProgram {
 protected:
  PestProgram() : InProcessProgram("pest_program", Display::kRecording) {}

  // Where a player presses the pest: the middle of what shows of its
  // picture (its body, or its eyes while it hides behind them), as the
  // game last drew it; a pest that shows nothing yet at its ground point.
  static TPoint OnItsPicture(const cGameObject& pest) {
    const thornmere_test::DrawnPlace place = thornmere_test::PlaceOf(pest);
    return place.Found() ? place.press : pest.GetPosition();
  }

  // What a step answers at a wait of the pump: ask it again at the next
  // wait; go on with the next step now (it only looked) or at the next wait
  // (it acted, and the game takes that first); or close the window now.
  enum class Go { kWait, kNow, kNext, kStop };
  using Step = std::function<Go()>;

  // Runs the game through the steps: at each wait of the pump with no input
  // pending the current step is asked. The window closes (as on a
  // termination signal) after the last step, when a step stops, or when
  // the game's clock has run limitMs_ (two minutes unless a story that
  // plays a whole day says otherwise: stuck). Returns the status.
  int Play(std::vector<Step> steps) {
    steps_ = std::move(steps);
    done_ = 0;
    waits_ = 0;
    bool closing = false;
    const uint64_t start = Now();
    stepAt_ = start;
    source_.SetWaitCallback([&](uint32_t ms) {
      Advance(ms);
      if (closing || source_.Pending() > 0) return;
      ++waits_;
      // A fresh garden's welcome is answered as it comes.
      if (Now() <= start + limitMs_ && AnsweringTheWelcome()) {
        PointerResting();
        return;
      }
      top_ = WatchTop(topName_, lastTop_, settled_);
      if (Now() > start + limitMs_ || !AskSteps()) {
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
    source_.SetWaitCallback([this](uint32_t ms) { Advance(ms); });
    return status;
  }
  // Whether every step was taken, and if not, where the run stopped.
  bool Finished() const { return done_ == steps_.size(); }
  std::string Stuck() const { return "stopped at step " + std::to_string(done_) + "\n" + LogText(); }

  uint64_t Now() const { return clock_.GetMilliseconds(); }
  // How long the current step has been asked.
  uint64_t StepAge() const { return Now() - stepAt_; }
  // The top window's name.
  const std::string& TopName() const { return topName_; }
  // The top window has stood still for a moment.
  bool Rested() const { return Now() >= settled_ + 300; }

  // ---- the steps every story takes ----

  // From the main menu over the world map into the garden, whose place on
  // the map is given.
  Step WalkInto(int garden, TPoint onMap) {
    auto walk = std::make_shared<GardenWalk>(GardenWalk{garden, onMap});
    return [this, walk] { return WalkIntoGarden(*walk, top_, topName_, Rested()) ? Go::kNext : Go::kWait; };
  }
  // Once the garden's shop has stood still for half a second, the action
  // (planting, say; false stops the run).
  Step InTheShop(std::function<bool(cGameWindow&)> action = {}) {
    return [this, action] {
      cGameWindow* garden = Garden();
      if (!garden || garden->GetPhase() != cGameWindow::kShop || Now() < settled_ + 500) return Go::kWait;
      if (!action) return Go::kNow;
      return action(*garden) ? Go::kNext : Go::kStop;
    };
  }
  // "Start the day" pressed; on once the day runs.
  Step StartTheDay() {
    auto pressed = std::make_shared<bool>(false);
    return [this, pressed] {
      if (!*pressed) {
        Click(930, 650);
        *pressed = true;
        return Go::kWait;
      }
      return DayRuns()();
    };
  }
  // On once the garden's day runs.
  static Step DayRuns() {
    return [] {
      cGameWindow* garden = Garden();
      return garden && garden->GetPhase() == cGameWindow::kDay ? Go::kNow : Go::kWait;
    };
  }
  // A debug key of the day pressed; once the garden holds a pest of the
  // kind (of any kind without one) made since, it is *made, arrived runs
  // and the story goes on. None within five seconds stops the run.
  template <class Kind>
  Step KeyBrings(char key, cGameClassId (*kind)(), const Kind** made, std::function<void()> arrived = {}) {
    auto before = std::make_shared<std::size_t>(SIZE_MAX);
    return [this, key, kind, made, arrived, before] {
      cGameWindow* garden = Garden();
      if (!garden) return Go::kStop;
      const auto& pests = garden->GetPests();
      if (*before == SIZE_MAX) {
        *before = pests.size();
        Key(key, std::tolower(key));
        return Go::kWait;
      }
      for (std::size_t i = *before; i < pests.size(); ++i)
        if (!kind || pests[i]->IsKindOf(kind())) {
          *made = static_cast<const Kind*>(pests[i].get());
          if (arrived) arrived();
          return Go::kNow;
        }
      return StepAge() < 5000 ? Go::kWait : Go::kStop;
    };
  }
  // The action (input, a change of the game); the next step comes at the
  // next wait.
  static Step Then(std::function<void()> action) {
    return [action] {
      action();
      return Go::kNext;
    };
  }
  // What the game shows now is noted; the next step goes on at once.
  static Step Note(std::function<void()> look) {
    return [look] {
      look();
      return Go::kNow;
    };
  }

  // The game time after which a run counts as stuck.
  uint64_t limitMs_ = 120000;

 private:
  bool AskSteps() {
    while (done_ < steps_.size()) {
      const Go go = steps_[done_]();
      if (go == Go::kWait) return true;
      if (go == Go::kStop) return false;
      ++done_;
      stepAt_ = Now();
      if (go == Go::kNext) return done_ < steps_.size();
    }
    return false;
  }

  std::vector<Step> steps_;
  std::size_t done_ = 0;
  uint64_t stepAt_ = 0, settled_ = 0;
  TWindow* top_ = nullptr;
  std::string topName_, lastTop_;
};

// The fourth garden's day and V: a pair of eyes peeks out of the ground at
// one of the garden's decoy places, stays a moment and sinks away; the
// day's pest plan came from the garden's schedule.
TEST_F(PestProgram, KeyVInTheFourthGardenBringsEyesThatPeekOutAndSink) {
  bool onPlace = false, planned = false, schedule = false;
  float highest = 0.0f, firstAlpha = -1.0f;
  int eyesState = -1, peeks = 0;
  const cBeetleFake* eyes = nullptr;
  const int status = Play({
      WalkInto(4, TPoint(730, 330)),
      InTheShop([&](cGameWindow& garden) {
        schedule = cPestSpawnManager::From(garden.GetBugManager()) != nullptr;
        return true;
      }),
      StartTheDay(),
      Note([&] {
        cPestSpawnManager* manager = cPestSpawnManager::From(Garden()->GetBugManager());
        planned = manager && !manager->GetTimeline().empty();
      }),
      KeyBrings('V', &cBeetleFake::TypeId, &eyes,
                [&] {
                  firstAlpha = eyes->GetEyes()->GetAlpha();
                  cPestSpawnManager* manager = cPestSpawnManager::From(Garden()->GetBugManager());
                  cGraph* places = manager ? manager->GetDecoyGraph() : nullptr;
                  for (std::size_t i = 0; places && i < places->GetPointCount(); ++i)
                    onPlace = onPlace || places->GetPoint(i)->GetPosition().x == eyes->GetPosition().x;
                }),
      // They peek out and sink away.
      [&] {
        const float alpha = eyes->GetEyes()->GetAlpha();
        highest = std::max(highest, alpha);
        if (alpha > 0.5f) ++peeks;
        if (eyes->GetState() != cBeetle::kGone && StepAge() < 20000) return Go::kWait;
        eyesState = eyes->GetState();
        return Go::kNext;
      },
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(Finished()) << Stuck();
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
  cPlantBed* bed = nullptr;
  const cSpiderBeetle* spider = nullptr;
  TVec2 start;
  float firstAlpha = -1.0f, deepest = -100.0f, threadAtDeepest = 0.0f;
  bool ate = false, plantGone = false, threadShown = true;
  uint64_t eatingSince = 0;
  int countAfter = -1, livePests = -1, moneyBefore = -1, moneyAfter = -1, finalState = -1;
  const int status = Play({
      WalkInto(5, TPoint(880, 570)),
      InTheShop([&](cGameWindow& garden) {
        cPestSpawnManager* manager = cPestSpawnManager::From(garden.GetBugManager());
        for (cPlantBed* b : manager ? manager->GetBeds() : std::vector<cPlantBed*>())
          if (b->GetPosition() == TPoint(725, 346)) bed = b;  // the flower's point 6 above
        if (!bed) return false;
        bed->PlantFlower(TString("config/world5/plant_1.lua"), true);
        return bed->GetCurrentPlant() != nullptr;
      }),
      StartTheDay(),
      Note([&] { moneyBefore = Count("money"); }),
      KeyBrings('X', &cSpiderBeetle::TypeId, &spider,
                [&] {
                  start = spider->GetFloatPosition();
                  firstAlpha = spider->GetBody()->GetAlpha();
                }),
      // Down its thread onto the bed, a few bites, and out at the top.
      [&] {
        if (!Garden()) return Go::kStop;
        const TVec2 at = spider->GetFloatPosition();
        if (at.y > deepest) {
          deepest = at.y;
          threadAtDeepest = spider->GetThread()->GetScale().y;
        }
        if (spider->GetState() == cBeetleBase::kEat && !ate) {
          ate = true;
          eatingSince = Now();
        }
        // After a few of its bites, the rest of the flower goes at once (as
        // to a second pest's), to keep the run short.
        if (ate && Now() > eatingSince + 250 && bed->GetCurrentPlant()) bed->DamagePlant(1000.0f);
        // Its bites fail once the flower has died: it lets go of the bed.
        plantGone = plantGone || (ate && spider->GetTargetBed() == nullptr);
        if (spider->GetState() != cBeetle::kGone) {
          threadShown = threadShown && spider->GetThread()->IsVisible();
          return StepAge() < 100000 ? Go::kWait : Go::kStop;
        }
        finalState = spider->GetState();
        countAfter = Count("bug_count");
        livePests = 0;
        for (const auto& pest : Garden()->GetPests()) livePests += pest->GetState() != cBeetle::kGone ? 1 : 0;
        moneyAfter = Count("money");
        return Go::kNext;
      },
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(Finished()) << Stuck();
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
  uint64_t lastLizard = 0;
  std::size_t pestsBefore = 0;
  const cWalkStandBeetle* golem = nullptr;
  const cWalkStandBeetle* peeker = nullptr;
  int standingClicks = 0, standingHitPoints = -1, hitPointsBefore = -1, hitPointsAfter = -1;
  int lizards = 0;
  bool eyesOnPlace = false, cameUp = false;
  const int status = Play({
      WalkInto(3, TPoint(540, 560)),
      InTheShop([&](cGameWindow& garden) {
        cPestSpawnManager* manager = cPestSpawnManager::From(garden.GetBugManager());
        if (!manager || manager->GetBeds().empty()) return false;
        manager->GetBeds()[1]->PlantFlower(TString("config/world3/plant_1.lua"), true);
        return true;
      }),
      StartTheDay(),
      Note([&] { cContextManager::GetInstance()->SetItemCount(TString("hint_pest"), 2); }),
      KeyBrings('Z', &cGolemBeetle::TypeId, &golem),
      // Three clicks while it stands.
      [&] {
        if (StepAge() > 60000) return Go::kStop;
        if (standingClicks == 3) return Go::kNow;
        if (golem->GetState() != cWalkStandBeetle::kStand || golem->GetPauseTimer() <= 0.5f) return Go::kWait;
        if (standingHitPoints < 0) standingHitPoints = golem->GetHitPoints();
        const TPoint at = OnItsPicture(*golem);
        Click(at.x, at.y);
        ++standingClicks;
        return Go::kWait;
      },
      // One while it walks.
      [&] {
        if (StepAge() > 60000) return Go::kStop;
        if (golem->GetState() != cBeetleBase::kWalk || golem->GetWalkTimer() < 0.5f) return Go::kWait;
        hitPointsBefore = golem->GetHitPoints();
        const TPoint at = OnItsPicture(*golem);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
        source_.Push(sys::MessageType::kLButtonDown, 0, 0, at.x, at.y);
        source_.Push(sys::MessageType::kLButtonUp, 0, 0, at.x, at.y);
        return Go::kNext;
      },
      Then([&] {
        hitPointsAfter = golem->GetHitPoints();
        pestsBefore = Garden()->GetPests().size();
      }),
      // Lizards until one peeks out of the ground as eyes first.
      [&] {
        cGameWindow* garden = Garden();
        if (!garden || StepAge() > 90000) return Go::kStop;
        for (std::size_t i = pestsBefore; i < garden->GetPests().size() && !peeker; ++i) {
          const cBeetle* made = garden->GetPests()[i].get();
          if (!made->IsKindOf(cLizardBeetle::TypeId())) continue;  // the day's own pests
          const auto* lizard = static_cast<const cWalkStandBeetle*>(made);
          if (lizard->GetEyes() && lizard->GetEyesPlace()) {
            peeker = lizard;
            eyesOnPlace = lizard->GetFloatPosition() == lizard->GetEyesPlace()->GetPosition();
          }
        }
        if (peeker) return Go::kNow;
        if (lizards < 20 && Now() > lastLizard + 1000) {
          Key('C', 'c');
          ++lizards;
          lastLizard = Now();
        }
        return lizards < 20 || Now() < lastLizard + 1000 ? Go::kWait : Go::kStop;
      },
      // It comes up at their place once they have sunk.
      [&] {
        if (peeker->GetState() == cBeetleBase::kAppear) return Go::kWait;
        cameUp = peeker->GetEyes()->GetState() == cBeetle::kGone && peeker->GetBody()->GetAlpha() == 1.0f;
        return Go::kNext;
      },
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(Finished()) << Stuck();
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
  uint64_t lastClick = 0, lastKey = 0;
  std::size_t pestsBefore = 0;
  const cPathWalkerBeetle* stag = nullptr;
  cPlantedFlower* flower = nullptr;
  TVec2 start;
  float flowerBefore = 0.0f, flowerEaten = 0.0f, slowed = -1.0f;
  int moneyBefore = 0, moneyAfter = 0, clicks = 0, hidden = 0, wanderers = 0, hitPoints = 0;
  bool walked = false, ate = false;
  const int status = Play({
      // Into the first garden from the menu, by its script.
      [&] {
        if (TopName() != "dialogs/mainmenu.lua" || !Rested()) return Go::kWait;
        cContextManager::GetInstance()->SetItemCount(TString("tutorial_skipped"), 1);
        TWindowManager::GetInstance()->GetScript()->DoLuaString(
            TString("SetItemCount('curr_garden', 1); DoModal('scripts/garden.lua')"));
        return Go::kNext;
      },
      // A bed dug and planted, as a player would have it; the day started.
      InTheShop([&](cGameWindow& garden) {
        cPlantBed& bed = *garden.GetBeds().at(6);  // bed_7, near the lower edge
        bed.OnAction(TString("RemoveWeedNoFx"), kActionEffectArrived);
        bed.PlantFlower(TString("config/world1/plant_1.lua"), true);
        flower = dynamic_cast<cPlantedFlower*>(bed.GetCurrentPlant());
        if (!flower) return false;
        TWindowManager::GetInstance()->GetScript()->DoLuaString(TString("StartDay()"));
        return true;
      }),
      DayRuns(),
      KeyBrings('Z', &cStagBeetle::TypeId, &stag, [&] { start = stag->GetFloatPosition(); }),
      // It walks to the flower and eats.
      [&] {
        walked = walked || (stag->GetState() == cBeetleBase::kWalk && stag->GetFloatPosition().y != start.y);
        if (stag->GetState() != cBeetleBase::kEat) return StepAge() < 60000 ? Go::kWait : Go::kStop;
        ate = true;
        flowerBefore = flower->GetHitPoints();
        return Go::kNext;
      },
      // A second of its eating.
      [&] {
        if (StepAge() < 1000) return Go::kWait;
        flowerEaten = flowerBefore - flower->GetHitPoints();
        moneyBefore = Count("money");
        return Go::kNext;
      },
      // Clicks on it until it dies.
      [&] {
        if (stag->GetState() == cBeetle::kGone) {
          moneyAfter = Count("money");
          return Go::kNow;
        }
        if (Now() < lastClick + 300) return Go::kWait;
        // The first whack that landed.
        if (clicks > 0 && slowed < 0.0f && stag->GetHitPoints() < hitPoints) slowed = stag->GetCurrentSpeed();
        if (clicks > 10) return Go::kStop;
        hitPoints = stag->GetHitPoints();
        const TPoint at = OnItsPicture(*stag);
        Click(at.x, at.y);
        ++clicks;
        lastClick = Now();
        return Go::kWait;
      },
      Then([&] {
        cContextManager* vars = cContextManager::GetInstance();
        vars->SetItemCount(TString("hint_pest"), 2);
        vars->SetItemCount(TString("hint_click_magnet_plant"), 2);
        pestsBefore = Garden()->GetPests().size();
        lastKey = Now();
      }),
      // Wanderers until one hides behind eyes.
      [&] {
        cGameWindow* garden = Garden();
        if (!garden) return Go::kStop;
        const auto& pests = garden->GetPests();
        for (std::size_t i = pestsBefore; i < pests.size(); ++i) {
          const auto* wanderer = dynamic_cast<const cBeetle3*>(pests[i].get());
          if (!wanderer) continue;
          ++wanderers;
          if (wanderer->GetDecoy()) ++hidden;
        }
        pestsBefore = pests.size();
        if (hidden > 0 || wanderers >= 40) return Go::kNext;
        if (Now() < lastKey + 200) return Go::kWait;
        Key('C', 'c');
        lastKey = Now();
        return Go::kWait;
      },
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(Finished()) << Stuck();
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
  int status = -1;
  bool finished = false;
  std::string stuck;
  int maxHitPoints = 0, beforeWhack = -1, afterWhack = -1, afterBite = -1, afterSwallowed = -1;
  bool mouseOffWhileBiting = false, cursorHidden = false, cursorBack = false, auraTurned = false;
  float standingAlpha = -1.0f;
  uint64_t poisonMs = 0;
};

class AuraPestProgram : public PestProgram, public ::testing::WithParamInterface<AuraGarden> {
 protected:
  AuraVisit Visit(const AuraGarden& g) {
    AuraVisit visit;
    const cAuraBeetle* pest = nullptr;
    uint64_t cameAt = 0, pressedAt = 0;
    TPoint aim;
    float lastTurn = 0.0f;
    bool aiming = false;
    // Where the pest is; false when it has gone or the minute is up.
    bool onScreen = false;
    auto follow = [&] {
      const TPoint at = pest->GetPosition();
      onScreen = at.x > 60 && at.x < 960 && at.y > 60 && at.y < 700;
      return Garden() && cGameObjectManager::GetInstance() && pest->GetState() != cBeetle::kGone &&
             Now() < cameAt + 60000;
    };
    // The pointer comes to rest on the pest first: the garden finds what
    // lies under it at its next frame, and a press goes to that.
    auto pointAt = [&] {
      aim = OnItsPicture(*pest);
      source_.Push(sys::MessageType::kMouseMove, 0, 0, aim.x, aim.y);
    };
    auto press = [&] {
      pressedAt = Now();
      source_.Push(sys::MessageType::kLButtonDown, 0, 0, aim.x, aim.y);
      source_.Push(sys::MessageType::kLButtonUp, 0, 0, aim.x, aim.y);
    };
    auto hovered = [&] { return cGameObjectManager::GetInstance()->GetHoveredObject() == pest; };
    options_.platform.startTime = 20261215u;
    visit.status = Play({
        WalkInto(g.garden, g.onMap),
        InTheShop(),
        StartTheDay(),
        Then([&] { Key('B', 'b'); }),  // the day's own pests off
        KeyBrings(g.key, g.kind, &pest,
                  [&] {
                    visit.maxHitPoints = pest->GetMaxHitPoints();
                    cameAt = Now();
                  }),
        // Walking on the screen, the pointer comes to rest on it.
        [&] {
          if (!follow()) return Go::kStop;
          if (pest->GetState() != cBeetleBase::kWalk || !onScreen || pest->GetWalkTimer() < 1.0f)
            return Go::kWait;
          pointAt();
          return Go::kNext;
        },
        // Hovered, a press whacks it.
        [&] {
          if (!follow() || pest->GetState() != cBeetleBase::kWalk) return Go::kStop;
          if (!hovered()) {
            pointAt();  // it walked on
            return Go::kWait;
          }
          visit.beforeWhack = pest->GetHitPoints();
          press();
          return Go::kNext;
        },
        Then([&] { visit.afterWhack = pest->GetHitPoints(); }),
        // Standing in its aura, hovered, once the aura was seen to turn: a
        // press is a bite.
        [&] {
          if (!follow()) return Go::kStop;
          if (!aiming) {
            if (pest->GetState() != cAuraBeetle::kStand || pest->GetPauseTimer() < 1.0f) return Go::kWait;
            visit.standingAlpha = pest->GetAura()->GetAlpha();
            lastTurn = pest->GetAura()->GetRotation();
            pointAt();
            aiming = true;
            return Go::kWait;
          }
          if (pest->GetState() != cAuraBeetle::kStand) {
            aiming = false;
            return Go::kWait;
          }
          visit.auraTurned = visit.auraTurned || pest->GetAura()->GetRotation() != lastTurn;
          if (!hovered() || !visit.auraTurned) return Go::kWait;
          press();
          return Go::kNext;
        },
        // Bitten: the cursor is poisoned, and a press meanwhile is swallowed.
        [&] {
          if (!follow()) return Go::kStop;
          visit.afterBite = pest->GetHitPoints();
          visit.mouseOffWhileBiting =
              pest->GetState() == cAuraBeetle::kBite && !cGameObjectManager::GetInstance()->IsMouseEnabled();
          if (const cCursorManager* cursor = cCursorManager::FindInstance())
            visit.cursorHidden = !cursor->IsCursorAllowed();
          source_.Push(sys::MessageType::kLButtonDown, 0, 0, aim.x, aim.y);
          source_.Push(sys::MessageType::kLButtonUp, 0, 0, aim.x, aim.y);
          return Go::kNext;
        },
        // The mouse works again once the poison has run out.
        [&] {
          if (!follow()) return Go::kStop;
          if (!cGameObjectManager::GetInstance()->IsMouseEnabled()) {
            visit.afterSwallowed = pest->GetHitPoints();
            return Now() < pressedAt + 10000 ? Go::kWait : Go::kStop;
          }
          visit.poisonMs = Now() - pressedAt;
          if (const cCursorManager* cursor = cCursorManager::FindInstance())
            visit.cursorBack = cursor->IsCursorAllowed();
          return Go::kNext;
        },
    });
    visit.finished = Finished();
    visit.stuck = Stuck();
    return visit;
  }

  void ExpectBitesWhileItStands(const AuraGarden& g, const AuraVisit& v) {
    SCOPED_TRACE("garden " + std::to_string(g.garden));
    EXPECT_EQ(v.status, 0);
    ASSERT_TRUE(v.finished) << v.stuck;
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

// The second garden: a press beyond the screen's right edge (where pests
// come in, x 1059) at the height of the start-day button reaches no
// button: in the shop it starts no day, and once the day runs it leaves it
// running. The start-day button lies wholly on the screen (its script
// gives its centre, 930, and its width, 160).
TEST_F(PestProgram, APressBeyondTheRightEdgeStartsNoDayAndEndsNone) {
  TRect startButton(-1, -1, -1, -1);
  int phaseInShop = -1, phaseInDay = -1, dayBefore = -1, dayAfter = -1;
  const int status = Play({
      WalkInto(2, TPoint(350, 340)),
      InTheShop([&](cGameWindow& garden) {
        if (TWindow* button = garden.FindChild(TString("start_day"), -1))
          startButton = button->GetScreenRect();
        Click(1059, 670);
        return true;
      }),
      // Half a second later the shop is still open.
      [&] {
        if (StepAge() < 500) return Go::kWait;
        phaseInShop = Garden() ? Garden()->GetPhase() : -1;
        return phaseInShop == cGameWindow::kShop ? Go::kNow : Go::kStop;
      },
      StartTheDay(),
      Then([&] {
        dayBefore = Count("day_elapsed");
        Click(1059, 670);
      }),
      // Half a second later the day still runs.
      [&] {
        if (StepAge() < 500) return Go::kWait;
        phaseInDay = Garden() ? Garden()->GetPhase() : -1;
        dayAfter = Count("day_elapsed");
        return Go::kNext;
      },
  });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(phaseInShop, cGameWindow::kShop) << "no day started";
  ASSERT_TRUE(Finished()) << Stuck();
  EXPECT_EQ(phaseInDay, cGameWindow::kDay);
  EXPECT_EQ(dayAfter, dayBefore);
  EXPECT_TRUE(startButton.left >= 0 && startButton.top >= 0 && startButton.right <= 1024 &&
              startButton.bottom <= 768 && startButton.left < startButton.right)
      << "the start-day button spans " << startButton.left << "," << startButton.top << " to "
      << startButton.right << "," << startButton.bottom;
}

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
  if (const auto* p = dynamic_cast<const cWalkingPest*>(pest))
    return {p->GetBody().get(), p->GetShadow().get(), p->GetHealthBarBack().get()};
  if (const auto* p = dynamic_cast<const cBeetleFake*>(pest))
    return {p->GetEyes().get(), nullptr, p->GetHealthBarBack().get()};
  return {};
}

TPoint RectMiddle(const TRect& r) { return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

class PestPictureProgram : public PestProgram, public ::testing::WithParamInterface<PestGarden> {
 protected:
  // Brings in each kind of the garden in turn and looks at each pest until
  // it has been seen whole on the screen. *broughtIn: the keys brought in
  // every pest.
  std::vector<PestSight> Look(const PestGarden& g, bool* broughtIn) {
    std::vector<PestSight> sights(g.kinds.size());
    std::vector<const cBeetle*> pests(g.kinds.size(), nullptr);
    *broughtIn = false;
    std::vector<Step> steps = {
        WalkInto(g.garden, g.onMap),
        InTheShop(),
        StartTheDay(),
        Then([this] {
          cContextManager::GetInstance()->SetItemCount(TString("hint_pest"), 2);
          Key('B', 'b');  // the day's own pests off
        }),
    };
    for (std::size_t i = 0; i < g.kinds.size(); ++i)
      steps.push_back(KeyBrings(g.kinds[i].key, nullptr, &pests[i]));
    steps.push_back([&] {
      *broughtIn = true;
      cGameWindow* garden = Garden();
      if (!garden) return Go::kStop;
      bool all = true;
      for (std::size_t i = 0; i < pests.size(); ++i) {
        PestSight& sight = sights[i];
        if (sight.seen) continue;
        all = false;
        const cBeetle* pest = pests[i];
        // A pest that left is not looked at (nor its pointer followed).
        const auto& held = garden->GetPests();
        if (std::none_of(held.begin(), held.end(), [&](const auto& p) { return p.get() == pest; })) continue;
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
      if (all) return Go::kNext;
      return StepAge() < 60000 ? Go::kWait : Go::kStop;
    });
    EXPECT_EQ(Play(std::move(steps)), 0);
    return sights;
  }
};

TEST_P(PestPictureProgram, APressOnTheDrawnBodyHitsThePestAndItsShadowLiesUnderIt) {
  const PestGarden& g = GetParam();
  bool broughtIn = false;
  const std::vector<PestSight> sights = Look(g, &broughtIn);
  ASSERT_TRUE(broughtIn) << "the keys brought in no pests\n" << Stuck();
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

// The fifth garden's firefly burns the hand that presses it while it rests:
// the card that says so names the firefly, stands in the band above the
// beds (over none of the garden's beds), stays through two more burns
// without showing again, and once closed with its OK does not come back at
// the next burn.
TEST_F(PestProgram, TheFireflysBurnIsToldOnceAboveTheBeds) {
  const cAuraBeetle* pest = nullptr;
  uint64_t cameAt = 0, lastPress = 0;
  int bites = 0, bitesAfterOk = 0;
  bool okPressed = false;
  std::string card, text;
  thornmere_test::PlaceBox panel{-1, -1, -1, -1};
  std::vector<thornmere_test::GardenBed> beds;
  options_.platform.startTime = 20261215u;
  auto current = [] {
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    cHintWrapper* hint = overlay ? overlay->GetCurrentHint() : nullptr;
    return hint && !overlay->IsCovered() ? hint : nullptr;
  };
  Play({
      WalkInto(5, TPoint(880, 570)),
      InTheShop([&](cGameWindow&) {
        beds = thornmere_test::GardenBedsOf(5);
        return true;
      }),
      StartTheDay(),
      Then([&] { Key('B', 'b'); }),  // the day's own pests off
      KeyBrings('Z', &cFireflyBeetle::TypeId, &pest, [&] { cameAt = Now(); }),
      // Pressed while it rests, three times; the card's OK after the third;
      // then a fourth burn.
      [&] {
        if (!Garden() || pest->GetState() == cBeetle::kGone || Now() > cameAt + 60000) return Go::kStop;
        if (cHintWrapper* hint = current(); hint && card.empty()) {
          card = hint->GetName().CStr();
          text = hint->GetText().CStr();
          TWindow* shown = cHintManager::FindInstance()->GetOverlay()->FindChild(TString("hint"), -1);
          const TRect r = shown->GetScreenRect();
          panel = {r.left, r.top, r.right, r.bottom};
        }
        if (bites == 3 && !okPressed) {
          cHintWrapper* hint = current();
          if (!hint || Now() < lastPress + 500) return Go::kWait;
          okPressed = true;
          lastPress = Now();
          const TRect r =
              cHintManager::FindInstance()->GetOverlay()->FindChild(TString("hint_ok"), -1)->GetScreenRect();
          Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
          return Go::kWait;
        }
        if (bitesAfterOk == 1) return Now() > lastPress + 3000 ? Go::kNext : Go::kWait;
        const TPoint aim = OnItsPicture(*pest);
        source_.Push(sys::MessageType::kMouseMove, 0, 0, aim.x, aim.y);
        cGameObjectManager* objects = cGameObjectManager::GetInstance();
        if (pest->GetState() == cAuraBeetle::kStand && pest->GetPauseTimer() > 1.0f &&
            objects->GetHoveredObject() == pest && objects->IsMouseEnabled() && Now() > lastPress + 3000) {
          source_.Push(sys::MessageType::kLButtonDown, 0, 0, aim.x, aim.y);
          source_.Push(sys::MessageType::kLButtonUp, 0, 0, aim.x, aim.y);
          lastPress = Now();
          if (okPressed)
            ++bitesAfterOk;
          else
            ++bites;
        }
        return Go::kWait;
      },
  });
  ASSERT_TRUE(Finished()) << Stuck();
  EXPECT_EQ(card, "hint_attack_firefly");
  EXPECT_NE(text.find("firefly"), std::string::npos) << text;
  ASSERT_FALSE(beds.empty());
  for (const thornmere_test::GardenBed& bed : beds)
    EXPECT_FALSE(thornmere_test::BoxesOverlap(panel, bed.click))
        << "the card " << thornmere_test::DescribeBox(panel) << " over bed " << bed.number;
  // Shown once: not again at the next burns, nor after its OK.
  int shown = 0;
  std::istringstream lines(LogText());
  for (std::string line; std::getline(lines, line);)
    shown += line.find("hints: \"hint_attack_firefly\" shown") != std::string::npos;
  EXPECT_EQ(shown, 1) << LogText();
}

}  // namespace

namespace {

// The third garden's burning golem pressed while it stands, in the day's
// last seconds (the cards no longer start then: a sting waits for its turn):
// the golem burns the hand, and the card that says so does not come up over
// the shop after dusk (it did, after "phase 1 -> 2" and "phase 2 -> 3", and
// the shop took no press until its OK), nor at the next change of the
// shop's screen. Golems are brought some seconds before the day's end so
// that one stands in its last seconds; the press is a person's: on the
// golem's picture a few pixels off its middle, a quarter of a second after
// the pointer came to rest there.
TEST_F(PestProgram, AStingInTheDaysLastSecondsIsNotToldOverTheShop) {
  limitMs_ = 200000;  // the garden's 110 s day, and the walk there
  options_.platform.startTime = 20261215u;
  std::vector<const cAuraBeetle*> golems;
  const cAuraBeetle* aimed = nullptr;
  TPoint aim;
  uint64_t restedAt = 0, keyAt = 0, shopAt = 0;
  float stungWithLeft = -1.0f;
  bool noneWaiting = false;
  int dayLogAt = -1;
  auto left = [] {
    const cRandomPool& day = Garden()->GetDayTimer();
    return day.GetDuration() - day.GetElapsed();
  };
  auto standing = [](const cAuraBeetle* golem) {
    return golem->GetState() == cAuraBeetle::kStand && golem->GetPauseTimer() > 0.4f;
  };
  const int status = Play({
      WalkInto(3, TPoint(540, 560)),
      InTheShop(),
      StartTheDay(),
      Then([&] { Key('B', 'b'); }),  // the day's own pests off
      // Four golems, a second and a half apart, from nine seconds before
      // the day's end.
      [&] {
        if (!Garden() || Garden()->GetPhase() != cGameWindow::kDay) return Go::kStop;
        const std::size_t due = left() > 9.0f ? 0 : std::min<std::size_t>(4, 1 + (9.0f - left()) / 1.5f);
        for (const auto& pest : Garden()->GetPests())
          if (pest->IsKindOf(cBurningGolemBeetle::TypeId()) &&
              std::find(golems.begin(), golems.end(), pest.get()) == golems.end())
            golems.push_back(static_cast<const cAuraBeetle*>(pest.get()));
        if (golems.size() >= 4) return Go::kNow;
        if (golems.size() < due && Now() > keyAt + 300) {
          Key('X', 'x');
          keyAt = Now();
        }
        return Go::kWait;
      },
      // In the day's last seconds, a golem that stands: the pointer rests on
      // its picture, then the press.
      [&] {
        if (!Garden() || Garden()->GetPhase() != cGameWindow::kDay) return Go::kStop;
        if (left() > 2.4f) return Go::kWait;
        if (left() < 0.6f) return Go::kStop;  // none stood in time
        if (aimed && (!standing(aimed) || cGameObjectManager::GetInstance()->GetHoveredObject() != aimed))
          aimed = nullptr;
        if (!aimed) {
          for (const cAuraBeetle* golem : golems) {
            if (!standing(golem)) continue;
            const thornmere_test::DrawnPlace place = thornmere_test::PlaceOf(*golem);
            if (!place.Found()) continue;
            aim = place.press;
            for (const TPoint off : {TPoint(4, -3), TPoint(-3, 4), TPoint(2, 2)})
              if (place.Shows(TPoint(aim.x + off.x, aim.y + off.y))) {
                aim = TPoint(aim.x + off.x, aim.y + off.y);
                break;
              }
            aimed = golem;
            restedAt = Now();
            source_.Push(sys::MessageType::kMouseMove, 0, 0, aim.x, aim.y);
            return Go::kWait;
          }
          return Go::kWait;
        }
        if (Now() < restedAt + 250) return Go::kWait;
        source_.Push(sys::MessageType::kLButtonDown, 0, 0, aim.x, aim.y);
        source_.Push(sys::MessageType::kLButtonUp, 0, 0, aim.x, aim.y);
        return Go::kNext;
      },
      Then([&] { stungWithLeft = Count("hint_attack_scorpion") == 1 ? left() : -1.0f; }),
      // Dusk, the shop, and three seconds in it.
      [&] {
        if (!Garden()) return Go::kStop;
        if (Garden()->GetPhase() != cGameWindow::kShop) return StepAge() < 10000 ? Go::kWait : Go::kStop;
        if (!shopAt) {
          shopAt = Now();
          dayLogAt = static_cast<int>(LogText().find("garden: phase 1 -> 2"));
        }
        return Now() > shopAt + 3000 ? Go::kNext : Go::kWait;
      },
      // The laboratory opened from the shop and closed again: the card's
      // conditions are looked at once more as the shop comes back.
      [&] {
        TWindow* top = TWindowManager::GetInstance()->GetTopModal();
        if (Count("pnl_sell_screen_state") == 1) return Go::kNext;
        if (top && Now() > shopAt + 3000 && StepAge() % 1000 < 40 &&
            shelltest::ControlUp("btn_laboratory", top))
          ClickChild(top, "btn_laboratory");
        return StepAge() < 10000 ? Go::kWait : Go::kStop;
      },
      [&] {
        TWindow* top = TWindowManager::GetInstance()->GetTopModal();
        if (Count("pnl_sell_screen_state") == 0) return Go::kNext;
        if (top && StepAge() > 1000 && StepAge() % 1000 < 40 && shelltest::ControlUp("lab_close", top))
          ClickChild(top, "lab_close");
        return StepAge() < 10000 ? Go::kWait : Go::kStop;
      },
      [&] {
        if (StepAge() < 3000) return Go::kWait;
        cHintManager* hints = cHintManager::FindInstance();
        noneWaiting = hints && hints->GetWaiting().empty();
        return Go::kNext;
      },
  });
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(Finished()) << Stuck();
  ASSERT_GT(stungWithLeft, 0.0f) << "the press did not burn the hand in the day's last seconds";
  EXPECT_LE(stungWithLeft, 2.5f);
  const std::string log = LogText();
  ASSERT_GE(dayLogAt, 0) << "no dusk in the log";
  ASSERT_NE(log.find("garden: phase 2 -> 3", static_cast<std::size_t>(dayLogAt)), std::string::npos);
  EXPECT_EQ(log.find("hints: \"hint_attack_golem\" shown", static_cast<std::size_t>(dayLogAt)),
            std::string::npos)
      << "the sting's card came up over the shop:\n"
      << log.substr(static_cast<std::size_t>(dayLogAt));
  EXPECT_TRUE(noneWaiting) << "a card still waits for its turn in the shop";
}

}  // namespace
