// The garden's water in the real program, headless (the game's own main
// loop under the real engine entry on a hidden OpenGL surface, with the
// content the build lays out): in the first garden's shop the water barrel
// holds the starting water at its first level's capacity and shows its
// rollover with the amount while the pointer rests on it; with the debug
// keys on, U restores the fountain, which fills during the day and gives
// its level's water for a click on its basin; a water plant bought in the
// shop and planted in a dug bed ripens a drop during the day, whose click
// puts one unit into the barrel. Before each day the barrel is set three
// below full (a garden starts with it full, where the fountain and the drop
// would find no room).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/render/render_host.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/ui/button_visual.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buds/water_bud.h"
#include "game/plants/buildings/fountain.h"
#include "game/shell/game_main.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/garden/content_figures.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

cGardenFountain* GardenFountain() {
  cGameWindow* garden = shelltest::GardenWindow();
  cFountain* fountain = garden ? garden->GetFountain() : nullptr;
  return fountain && fountain->IsKindOf(cGardenFountain::TypeId()) ? static_cast<cGardenFountain*>(fountain)
                                                                   : nullptr;
}

TWindow* GardenChild(const char* name) {
  cGameWindow* garden = shelltest::GardenWindow();
  return garden ? garden->FindChild(TString(name), -1) : nullptr;
}

// The first ripe drop of a water plant in the garden, if any.
cBudWater* RipeWaterDrop() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return nullptr;
  for (cGameObject* object : objects->GetObjects()) {
    if (!object->IsKindOf(cBudWater::TypeId())) continue;
    auto* drop = static_cast<cBudWater*>(object);
    if (drop->IsRipe()) return drop;
  }
  return nullptr;
}

class WaterProgram : public shelltest::InProcessProgram {
 protected:
  // The second test's steps answer the welcome.
  WaterProgram() : InProcessProgram("water-program") { answersWelcome_ = false; }
};

TEST_F(WaterProgram, TheBarrelInTheShopAndTheRestoredFountainsHarvest) {
  // The fresh garden's welcome is answered as it comes.
  answersWelcome_ = true;
  enum Stage { kStartScreen, kEntering, kBarrel, kRollover, kRestore, kDay, kFull, kHarvest, kDone };
  Stage stage = kStartScreen;
  StartScreenEntry entry;
  int stageWaits = 0;
  int capacity = -1, waterInShop = -1, fountainLevel = -1, waterBefore = -1, waterAfter = -1;
  std::string rolloverText;
  bool rolloverShown = false, filledInDay = false, clickable = false;
  // The fountain's upgrade badge: a window of the garden's interface, shown
  // in the shop while the fountain can still be upgraded, hidden by the day.
  bool badgeFound = false, badgeInShop = false, badgeInDay = true;
  float chargeAtStart = -1.0f;
  const int status = Run(
      [&] {
        ++stageWaits;
        if (PointerResting()) return true;
        switch (stage) {
          case kStartScreen:
            if (EnterFromStartScreen(entry)) stage = kEntering;
            return true;
          case kEntering:
            if (!shelltest::GardenWindow() || shelltest::GardenWindow()->GetPhase() != cGameWindow::kShop)
              return true;
            capacity = shelltest::GameCount("waterbarrel_capacity");
            waterInShop = shelltest::GameCount("water");
            PointAt(975, 565, false);  // onto the barrel
            stage = kBarrel;
            stageWaits = 0;
            return true;
          case kBarrel: {
            TWindow* panel = GardenChild("water_rollover");
            if (!panel || !panel->IsVisible()) return stageWaits < 400;
            rolloverShown = true;
            TWindow* amount = panel->FindChild(TString("amount"), -1);
            TText* text = amount ? amount->CastToText() : nullptr;
            rolloverText = text ? text->GetText().CStr() : "<none>";
            PointAt(512, 384, false);  // away again
            stage = kRollover;
            return true;
          }
          case kRollover:
            Key('U', 'u');
            stage = kRestore;
            stageWaits = 0;
            return true;
          case kRestore:
            if (!GardenFountain() || GardenFountain()->GetLevel() != 2) return stageWaits < 400;
            fountainLevel = GardenFountain()->GetLevel();
            chargeAtStart = GardenFountain()->GetWaterCharge();
            badgeFound =
                GardenChild("badge_fountain") &&
                GardenFountain()->GetBadge() == static_cast<const TWindow*>(GardenChild("badge_fountain"));
            badgeInShop = badgeFound && GardenChild("badge_fountain")->IsVisible();
            cContextManager::GetInstance()->SetItemCount(TString("water"), capacity - 3);
            PointAt(930, 650, true);  // start the day
            stage = kDay;
            return true;
          case kDay:
            if (shelltest::GardenWindow()->GetPhase() != cGameWindow::kDay) return true;
            extraMs_ = 150;
            stage = kFull;
            return true;
          case kFull: {
            cGardenFountain* fountain = GardenFountain();
            if (shelltest::GardenWindow()->GetPhase() != cGameWindow::kDay)
              return false;  // the day ended unfilled
            if (!fountain->IsFull()) return true;
            filledInDay = true;
            badgeInDay = badgeFound && GardenChild("badge_fountain")->IsVisible();
            extraMs_ = 0;
            clickable = fountain->HasActionTag(TString("GameClick"));
            waterBefore = shelltest::GameCount("water");
            PointAt(880, 200, true);  // the basin
            stage = kHarvest;
            stageWaits = 0;
            return true;
          }
          case kHarvest:
            if (shelltest::GameCount("water") == waterBefore) return stageWaits < 400;
            waterAfter = shelltest::GameCount("water");
            stage = kDone;
            return false;
          case kDone: return false;
        }
        return false;
      },
      200000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, kDone) << "stopped early";
  const int holds = thornmere_test::BarrelCapacity(1), start = thornmere_test::StartWater(1);
  ASSERT_GT(holds, 3);
  EXPECT_EQ(capacity, holds);
  EXPECT_EQ(waterInShop, start);
  EXPECT_TRUE(rolloverShown);
  EXPECT_EQ(rolloverText, "Water: " + std::to_string(start) + " / " + std::to_string(holds));
  EXPECT_EQ(fountainLevel, 2);
  EXPECT_EQ(chargeAtStart, 0.0f);
  EXPECT_TRUE(badgeFound);
  EXPECT_TRUE(badgeInShop);
  EXPECT_FALSE(badgeInDay);
  EXPECT_TRUE(filledInDay);
  EXPECT_TRUE(clickable);
  const int production = thornmere_test::FountainProduction(1, 2);
  ASSERT_GT(production, 0);
  ASSERT_LE(production, 3) << "the barrel's room before the day";
  EXPECT_EQ(waterBefore, holds - 3);
  EXPECT_EQ(waterAfter, holds - 3 + production);
}

// A player's water plant: the shop's dig button, a click on the first bed
// of the layout digs it; the water plant's button and a click on the dug bed
// plant it for its price; the day starts, a drop ripens on the plant, and
// a click on it puts one unit of water into the barrel.
TEST_F(WaterProgram, AWaterPlantFromTheShopGivesWaterForAClickOnItsDrop) {
  enum Stage {
    kStartScreen,
    kEntering,
    kWelcome,
    kHint,
    kSkipped,
    kDig,
    kDug,
    kTool,
    kPlanted,
    kBoard,
    kDay,
    kRipe,
    kCollected,
    kDone
  };
  Stage stage = kStartScreen;
  // On the first bed of the layout (at 250,330), below its flower's spot.
  const int bedX = 300, bedY = 356;
  StartScreenEntry entry;
  int waits = 0, stageWaits = 0;
  bool dug = false;
  std::string tool, plant;
  int moneyBefore = -1, moneyAfter = -1, waterBefore = -1, waterAfter = -1;
  TPoint pressAt(-1, -1);
  int pressWait = 0, restUntil = 0;
  // The pointer moves there and rests while the garden's updates move the
  // hover under it; then a press and a release, and it rests there again
  // (a tool taken from a button ends when the next hover pass finds another
  // object before it has left the button).
  auto click = [&](int x, int y) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x - 4, y - 4);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x, y);
    pressAt = TPoint(x, y);
    pressWait = waits + 30;
    stageWaits = 0;
  };
  auto action = [] {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    return objects ? std::string(objects->GetActionName().CStr()) : std::string("<no objects>");
  };
  std::string lastAction;
  auto firstBed = []() -> cPlantBed* {
    cGameWindow* garden = shelltest::GardenWindow();
    return garden && !garden->GetBeds().empty() ? garden->GetBeds()[0].get() : nullptr;
  };
  const int status = Run(
      [&] {
        ++waits;
        ++stageWaits;
        lastAction = action();
        if (pressAt.x >= 0) {
          if (waits >= pressWait) {
            source_.Push(sys::MessageType::kLButtonDown, 0, 0, pressAt.x, pressAt.y);
            source_.Push(sys::MessageType::kLButtonUp, 0, 0, pressAt.x, pressAt.y);
            pressAt = TPoint(-1, -1);
            restUntil = waits + 30;
          }
          return true;
        }
        if (waits < restUntil) return true;
        switch (stage) {
          case kStartScreen:
            if (EnterFromStartScreen(entry)) stage = kEntering;
            return true;
          case kEntering:
            if (!shelltest::GardenWindow() || shelltest::GardenWindow()->GetPhase() != cGameWindow::kShop)
              return true;
            stage = kWelcome;
            stageWaits = 0;
            return true;
          case kWelcome: {
            // A fresh garden welcomes the player: its OK, once the panel has
            // dropped in (a press while it is still coming is not taken).
            TWindow* ok = GardenChild("blight_ok");
            TWindow* welcome = GardenChild("blight_mirror_dlg");
            if (!ok || !ok->IsShown() || !welcome || !welcome->IsKindOf(cWindowExt::GetCreator()) ||
                static_cast<cWindowExt*>(welcome)->GetState() != cControl::kShowed)
              return stageWaits < 2000;
            const TRect r = ok->GetScreenRect();
            click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            stage = kHint;
            return true;
          }
          case kHint: {
            // The tutorial's first hint offers to skip the tutorial: taken.
            cHintManager* hints = cHintManager::FindInstance();
            TWindow* skip = hints && hints->GetOverlay()
                                ? hints->GetOverlay()->FindChild(TString("skip_tutorial"), -1)
                                : nullptr;
            // The hint stands aside while the welcome shows: its skip is
            // pressed once the welcome has gone and the hint is on the screen.
            if (!skip || !skip->IsShown() || shelltest::WindowShowing("blight_mirror_dlg"))
              return stageWaits < 2000;
            const TRect r = skip->GetScreenRect();
            click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            stage = kSkipped;
            return true;
          }
          case kSkipped:
            if (shelltest::GameCount("tutorial_skipped") != 1) return stageWaits < 400;
            click(340, 716);  // the dig button
            stage = kDig;
            return true;
          case kDig:
            if (action() != "RemoveWeed") return stageWaits < 400;
            click(bedX, bedY);
            stage = kDug;
            return true;
          case kDug:
            if (!firstBed() || !firstBed()->IsDug()) return stageWaits < 400;
            dug = true;
            moneyBefore = shelltest::GameCount("money");
            click(250, 716);  // the water plant's button
            stage = kTool;
            return true;
          case kTool:
            if (action() == "RemoveWeed" || action() == "ShopClick") return stageWaits < 400;
            tool = action();
            click(bedX, bedY);
            stage = kPlanted;
            return true;
          case kPlanted: {
            cProductivePlant* planted = firstBed() ? firstBed()->GetCurrentPlant() : nullptr;
            if (!planted) return stageWaits < 400;
            plant = planted->GetPlantName().CStr();
            moneyAfter = shelltest::GameCount("money");
            cContextManager::GetInstance()->SetItemCount(TString("water"),
                                                         shelltest::GameCount("waterbarrel_capacity") - 3);
            waterBefore = shelltest::GameCount("water");
            stage = kBoard;
            return true;
          }
          case kBoard:
            // The quest board the garden brought up covers it: answered as a
            // player does (the quest taken on or handed in, whichever it
            // offers), then closed.
            if (shelltest::WindowShowing("quest_mirror_dlg")) {
              for (const char* name : {"accept_quest", "complete_quest", "next_quest", "close_mirror"}) {
                TWindow* button = GardenChild(name);
                if (!shelltest::ControlUp(name, "quest_mirror_dlg") || !button || stageWaits <= 30) continue;
                const TRect r = button->GetScreenRect();
                click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                break;
              }
              return stageWaits < 2000;
            }
            if (GardenChild("quest_mirror_dlg") && GardenChild("quest_mirror_dlg")->IsShown())
              return stageWaits < 2000;
            click(930, 650);  // start the day
            stage = kDay;
            return true;
          case kDay:
            if (shelltest::GardenWindow()->GetPhase() != cGameWindow::kDay) return stageWaits < 400;
            extraMs_ = 100;  // the drop ripens within seconds
            stage = kRipe;
            return true;
          case kRipe: {
            if (shelltest::GardenWindow()->GetPhase() != cGameWindow::kDay)
              return false;  // the day ended first
            cBudWater* drop = RipeWaterDrop();
            if (!drop) return true;
            extraMs_ = 0;
            click(drop->GetPosition().x, drop->GetPosition().y);
            stage = kCollected;
            return true;
          }
          case kCollected:
            if (shelltest::GameCount("water") == waterBefore) return stageWaits < 400;
            waterAfter = shelltest::GameCount("water");
            stage = kDone;
            return false;
          case kDone: return false;
        }
        return false;
      },
      200000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, kDone) << "stopped early; the action: " << lastAction;
  EXPECT_TRUE(dug);
  EXPECT_EQ(tool, "PlantFlower");
  EXPECT_EQ(plant, "water_plant");
  EXPECT_EQ(moneyAfter, moneyBefore - 25) << "the water plant's price in the first garden";
  EXPECT_EQ(waterBefore, thornmere_test::BarrelCapacity(1) - 3);
  EXPECT_EQ(waterAfter, waterBefore + 1);
}

}  // namespace
