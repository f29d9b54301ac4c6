// The first garden's two other walkers and the three tool buds that act on
// pests, in the real program on the recording display: a returning player
// past the tutorial enters the first garden with a camomile and the
// magnet, might and butterfly plants in four beds and starts the day with
// the garden's own pests off (B). X brings a cBeetle2, V a cBeetle5 (and a
// second one later). The might bud pressed gives the cursor its power, and
// a press then kills a cBeetle5 with all its hit points at once; the magnet
// bud pressed calls the others to it, where each freezes in the ice with
// one hit point and a single press kills it; the butterfly bud pressed and
// then the camomile: the butterfly flies there and the flower climbs a
// level. Every press comes as a player's: the pointer rests on the thing
// first and the press goes to what the garden found under it.
#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "game/framework/cursor/cursor_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/pests/kinds/path_walkers.h"
#include "game/pests/kinds/walk_stand_beetle.h"
#include "game/pests/kinds/wanderers.h"
#include "game/plants/buds/tool_buds.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/game/shell/program_fixture.h"

namespace {

class PestToolsProgram : public shelltest::InProcessProgram {
 protected:
  PestToolsProgram() : InProcessProgram("pest_tools_program", Display::kRecording) {}

  // The plant's one bud place brings its bud out at the next update.
  static void RipenNow(cPlantedFlower* plant) { plant->GetPlace(0).SetHarvestWait(0); }
  // The plant's bud that is out, or null.
  static aBud* RipeBud(cPlantedFlower* plant) {
    const cBudPlace& place = plant->GetPlace(0);
    if (place.GetCurrent() < 0) return nullptr;
    aBud* bud = place.GetBuds()[static_cast<std::size_t>(place.GetCurrent())].get();
    return bud->IsRipe() ? bud : nullptr;
  }

  // Runs the program from the main menu into the garden (past the
  // tutorial), where, once the shop has rested, prepare sets what the test
  // needs, the first beds are dug and planted with the plant scripts in
  // turn (plants_) and the day starts with the garden's own pests off (B).
  // Then day is called at each wait of the pump while the day lasts, until
  // it answers false; it may set extraMs_ for that wait. The stage reached
  // before the day: 3 once the day ran.
  int RunDay(int gardenNumber, std::initializer_list<const char*> scripts,
             const std::function<void()>& prepare, const std::function<bool(cGameWindow&)>& day) {
    int stage = 0;
    uint64_t settled = 0;
    std::string lastTop;
    const int status = Run(
        [&] {
          TWindowManager* wm = TWindowManager::GetInstance();
          std::string name;
          WatchTop(name, lastTop, settled);
          const uint64_t now = clock_.GetMilliseconds();
          extraMs_ = 0;
          cGameWindow* garden = Garden();
          switch (stage) {
            case 0:
              if (name != "dialogs/mainmenu.lua" || now < settled + 300) return true;
              cContextManager::GetInstance()->SetItemCount(TString("tutorial_skipped"), 1);
              wm->GetScript()->DoLuaString(TString::Format(
                  "SetItemCount('curr_garden', %d); DoModal('scripts/garden.lua')", gardenNumber));
              stage = 1;
              return true;
            case 1: {
              if (!garden || garden->GetPhase() != cGameWindow::kShop || now < settled + 500) return true;
              for (const char* done : {"hint_pest", "hint_click_magnet_plant"})
                cContextManager::GetInstance()->SetItemCount(TString(done), 2);
              prepare();
              std::size_t i = 0;
              for (const char* script : scripts) {
                cPlantBed& bed = *garden->GetBeds().at(i++);
                bed.OnAction(TString("RemoveWeedNoFx"), kActionEffectArrived);
                bed.PlantFlower(TString(script), true);
                plants_.push_back(dynamic_cast<cPlantedFlower*>(bed.GetCurrentPlant()));
                if (!plants_.back()) return false;
              }
              wm->GetScript()->DoLuaString(TString("StartDay()"));
              stage = 2;
              return true;
            }
            case 2:
              if (!garden || garden->GetPhase() != cGameWindow::kDay) return true;
              Key('B', 'b');  // the day's own pests off
              stage = 3;
              return true;
            default: return garden && garden->GetPhase() == cGameWindow::kDay && day(*garden);
          }
        },
        12000);
    EXPECT_EQ(stage, 3) << "the day did not start\n" << LogText();
    return status;
  }

  static constexpr uint32_t kFastMs = 40;
  std::vector<cPlantedFlower*> plants_;
};

// The first garden: a camomile and the magnet, might and butterfly plants;
// X brings a cBeetle2, V (twice) two cBeetle5.
TEST_F(PestToolsProgram, TheFirstGardensWalkersUnderTheMightTheMagnetAndTheButterfly) {
  enum Stage {
    kPests,
    kWalkers,
    kMight,
    kMightPress,
    kMagnet,
    kFrozen,
    kFinalBlows,
    kButterfly,
    kButterflyTarget,
    kLevelUp,
    kDone
  } stage = kPests;
  std::size_t pestsBefore = 0;
  cPathWalkerBeetle* walker = nullptr;                     // cBeetle2
  cWalkStandBeetle *mighty = nullptr, *stander = nullptr;  // the two cBeetle5
  int mightyHitPoints = -1, mightyAfter = -1, moneyBefore = -1, moneyAfterMight = -1;
  int walkerFrozenHp = -1, standerFrozenHp = -1, killedTotal = -1, levelBefore = -1, levelAfter = -1;
  bool mightOn = false, walkerIce = false, standerIce = false, butterflyTool = false, walkerSeen = false;
  const auto prepare = [] {
    // Past the short tutorial days, the camomile's second level open.
    cContextManager::GetInstance()->SetItemCount(TString("day_elapsed"), 5);
    cContextManager::GetInstance()->SetItemCount(TString("lock_camomile_lvl_2"), 0);
  };
  const int status =
      RunDay(1,
             {"config/world1/plant_1.lua", "config/common/plant_pest_magnet.lua",
              "config/common/plant_might.lua", "config/common/plant_butterfly.lua"},
             prepare, [&](cGameWindow& garden) {
               cContextManager* vars = cContextManager::GetInstance();
               cPlantedFlower *camomile = plants_[0], *magnet = plants_[1], *might = plants_[2],
                              *butterfly = plants_[3];
               const auto next = [&](Stage s) { stage = s; };
               switch (stage) {
                 case kPests:
                   pestsBefore = garden.GetPests().size();
                   Key('X', 'x');
                   Key('V', 'v');
                   Key('V', 'v');
                   next(kWalkers);
                   return true;
                 case kWalkers: {
                   const auto& pests = garden.GetPests();
                   for (std::size_t i = pestsBefore; i < pests.size(); ++i) {
                     cBeetle* pest = pests[i].get();
                     if (pest->IsKindOf(cBeetle2::TypeId()))
                       walker = static_cast<cPathWalkerBeetle*>(pest);
                     else if (pest->IsKindOf(cBeetle5::TypeId()))
                       (mighty ? stander : mighty) = static_cast<cWalkStandBeetle*>(pest);
                   }
                   pestsBefore = pests.size();
                   if (!walker || !mighty || !stander) return true;
                   RipenNow(might);
                   next(kMight);
                   return true;
                 }
                 case kMight: {
                   walkerSeen = walkerSeen || walker->GetState() == cBeetleBase::kWalk;
                   aBud* bud = RipeBud(might);
                   if (!bud || !PressOn(bud, bud->GetPosition())) return true;
                   next(kMightPress);
                   return true;
                 }
                 case kMightPress: {
                   const cCursorManager* cursor = cCursorManager::FindInstance();
                   mightOn = mightOn || (cursor && cursor->IsMightActive());
                   if (!mightOn) return true;
                   // Once the cBeetle5 is up and walking, on screen, a press with the
                   // might.
                   const TPoint at = mighty->GetPosition();
                   const bool onScreen = at.x > 60 && at.x < 960 && at.y > 60 && at.y < 700;
                   if (mightyHitPoints < 0) {
                     if (mighty->GetState() != cBeetleBase::kWalk || !onScreen) {
                       extraMs_ = kFastMs;
                       return true;
                     }
                     if (!PressOn(mighty, TPoint(at.x, at.y - 10))) return true;
                     mightyHitPoints = mighty->GetHitPoints();
                     moneyBefore = vars->GetCount(TString("money"));
                     return true;
                   }
                   if (mighty->GetState() != cBeetle::kGone) return true;
                   mightyAfter = mighty->GetHitPoints();
                   moneyAfterMight = vars->GetCount(TString("money"));
                   RipenNow(magnet);
                   next(kMagnet);
                   return true;
                 }
                 case kMagnet: {
                   walkerSeen = walkerSeen || walker->GetState() == cBeetleBase::kWalk;
                   aBud* bud = RipeBud(magnet);
                   // The cursor's might over first: the final blows below are plain.
                   const cCursorManager* cursor = cCursorManager::FindInstance();
                   if (cursor && cursor->IsMightActive()) {
                     extraMs_ = kFastMs;
                     return true;
                   }
                   if (!bud || !PressOn(bud, bud->GetPosition())) return true;
                   next(kFrozen);
                   return true;
                 }
                 case kFrozen:
                   if (walker->GetState() == cBeetleBase::kFrozen && walkerFrozenHp < 0) {
                     walkerFrozenHp = walker->GetHitPoints();
                     walkerIce = walker->GetIce()->IsVisible();
                   }
                   if (stander->GetState() == cBeetleBase::kFrozen && standerFrozenHp < 0) {
                     standerFrozenHp = stander->GetHitPoints();
                     standerIce = stander->GetIce()->IsVisible();
                   }
                   if (walkerFrozenHp < 0 || standerFrozenHp < 0) {
                     extraMs_ = kFastMs;
                     return true;
                   }
                   killedTotal = vars->GetCount(TString("pest_killed_total"));
                   next(kFinalBlows);
                   return true;
                 case kFinalBlows: {
                   // One plain press each while it still holds one hit point.
                   for (cBeetleBase* pest :
                        {static_cast<cBeetleBase*>(walker), static_cast<cBeetleBase*>(stander)}) {
                     if (pest->GetState() == cBeetle::kGone) continue;
                     const TPoint at = pest->GetPosition();
                     PressOn(pest, TPoint(at.x, at.y - 10));
                     return true;
                   }
                   killedTotal = vars->GetCount(TString("pest_killed_total")) - killedTotal;
                   RipenNow(butterfly);
                   next(kButterfly);
                   return true;
                 }
                 case kButterfly: {
                   aBud* bud = RipeBud(butterfly);
                   if (!bud || !PressOn(bud, bud->GetPosition())) return true;
                   next(kButterflyTarget);
                   return true;
                 }
                 case kButterflyTarget: {
                   cGameObjectManager* objects = cGameObjectManager::GetInstance();
                   butterflyTool = butterflyTool || (objects && objects->GetActionName() == "Butterfly");
                   if (!butterflyTool) return true;
                   levelBefore = camomile->GetLevel();
                   const TPoint at = camomile->GetPosition();
                   if (!PressOn(garden.GetBeds().at(0).get(), TPoint(at.x, at.y - 40))) return true;
                   next(kLevelUp);
                   return true;
                 }
                 case kLevelUp:
                   if (camomile->GetLevel() == levelBefore) {
                     extraMs_ = kFastMs;
                     return true;
                   }
                   levelAfter = camomile->GetLevel();
                   next(kDone);
                   return false;
                 case kDone: return false;
               }
               return false;
             });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped at stage " << stage << "\n" << LogText();
  EXPECT_TRUE(walkerSeen) << "the cBeetle2 walks";
  EXPECT_TRUE(mightOn) << "the might bud gives the cursor its power";
  EXPECT_GT(mightyHitPoints, 1);
  EXPECT_EQ(mightyAfter, 0) << "one press with the might kills";
  EXPECT_GT(moneyAfterMight, moneyBefore) << "for its bounty";
  EXPECT_EQ(walkerFrozenHp, 1) << "the magnet freezes the cBeetle2 with one hit point";
  EXPECT_TRUE(walkerIce);
  EXPECT_EQ(standerFrozenHp, 1) << "and the cBeetle5";
  EXPECT_TRUE(standerIce);
  EXPECT_EQ(killedTotal, 2) << "a plain press each ends them";
  EXPECT_EQ(levelAfter, levelBefore + 1) << "the butterfly lifts the camomile a level";
}

// The fourth garden's rat (C), with a camomile and the magnet planted and
// the rat quest's count on: a press while it walks takes a hit point, the
// magnet bud pressed calls it in to freeze in the ice with one hit point
// left, and a press then kills it for its bounty and the rat quest.
TEST_F(PestToolsProgram, TheFourthGardensRatTakesAWhackAndFreezesAtTheMagnet) {
  enum Stage { kPests, kRat, kWhack, kMagnet, kFrozen, kBlow, kDone } stage = kPests;
  std::size_t pestsBefore = 0;
  cWanderingBeetle* rat = nullptr;
  int maxHitPoints = -1, afterWhack = -1, frozenHitPoints = -1, ratsBefore = -1, ratsAfter = -1;
  // The rat is freed with its day: its bounty is read while it is in the garden.
  int moneyBefore = -1, moneyAfter = -1, bounty = -1;
  bool ice = false;
  const auto prepare = [] {
    cContextManager::GetInstance()->SetItemCount(TString("count_rat_kills"), 1);  // the rat quest counts
  };
  const int status = RunDay(
      4, {"config/world4/plant_1.lua", "config/common/plant_pest_magnet.lua"}, prepare,
      [&](cGameWindow& garden) {
        cContextManager* vars = cContextManager::GetInstance();
        cPlantedFlower* magnet = plants_[1];
        const auto next = [&](Stage s) { stage = s; };
        switch (stage) {
          case kPests:
            pestsBefore = garden.GetPests().size();
            Key('C', 'c');
            next(kRat);
            return true;
          case kRat: {
            const auto& pests = garden.GetPests();
            for (std::size_t i = pestsBefore; i < pests.size() && !rat; ++i)
              if (pests[i]->IsKindOf(cRatBeetle::TypeId()))
                rat = static_cast<cWanderingBeetle*>(pests[i].get());
            if (!rat) return true;
            const TPoint at = rat->GetPosition();
            if (rat->GetState() != cBeetleBase::kWalk || at.x < 60 || at.x > 960 || at.y < 60 || at.y > 700) {
              extraMs_ = kFastMs;
              return true;
            }
            maxHitPoints = rat->GetHitPoints();
            next(kWhack);
            return true;
          }
          case kWhack: {
            if (rat->GetHitPoints() < maxHitPoints) {
              afterWhack = rat->GetHitPoints();
              magnet->GetPlace(0).SetHarvestWait(0);
              next(kMagnet);
              return true;
            }
            const TPoint at = rat->GetPosition();
            PressOn(rat, TPoint(at.x, at.y - 10));
            return true;
          }
          case kMagnet: {
            aBud* bud = RipeBud(magnet);
            if (!bud || !PressOn(bud, bud->GetPosition())) return true;
            next(kFrozen);
            return true;
          }
          case kFrozen:
            if (rat->GetState() != cBeetleBase::kFrozen) {
              extraMs_ = kFastMs;
              return true;
            }
            frozenHitPoints = rat->GetHitPoints();
            ice = rat->GetIce()->IsVisible();
            bounty = rat->GetCost();
            ratsBefore = vars->GetCount(TString("killed_rat"));
            moneyBefore = vars->GetCount(TString("money"));
            next(kBlow);
            return true;
          case kBlow: {
            if (rat->GetState() != cBeetle::kGone) {
              const TPoint at = rat->GetPosition();
              PressOn(rat, TPoint(at.x, at.y - 10));
              return true;
            }
            ratsAfter = vars->GetCount(TString("killed_rat"));
            moneyAfter = vars->GetCount(TString("money"));
            next(kDone);
            return false;
          }
          case kDone: return false;
        }
        return false;
      });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped at stage " << stage << "\n" << LogText();
  EXPECT_GT(maxHitPoints, 1);
  EXPECT_EQ(afterWhack, maxHitPoints - 1) << "a press while it walks";
  EXPECT_EQ(frozenHitPoints, 1) << "frozen at the magnet with one hit point";
  EXPECT_TRUE(ice);
  EXPECT_EQ(ratsAfter, ratsBefore + 1) << "the rat quest counts it";
  EXPECT_GT(bounty, 0);
  EXPECT_EQ(moneyAfter - moneyBefore, bounty) << "its bounty";
}

}  // namespace
