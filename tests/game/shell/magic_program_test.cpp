// The magic object in the real program, headless (the game's own main loop
// under the real engine entry on a hidden OpenGL surface, with the content
// the build lays out): in the first garden's shop, with the debug keys on, A
// opens the potions and U restores the object; the harvest potion bought with its shop button goes
// into the slot lit under the pointer, and in the day its hint points at
// it: the click where the arrow points uses a charge, runs its effect,
// starts its recharge and settles the hint for good. In the third
// garden the special plant of its shop, planted in a dug bed, grows a
// fertilizer bud in the day whose click fertilizes around it.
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
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buds/tool_buds.h"
#include "game/plants/buildings/magic_object.h"
#include "game/plants/flower/planted_flower.h"
#include "game/shell/game_main.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

cGardenMagicObject* GardenMagicObject() {
  cGameWindow* garden = shelltest::GardenWindow();
  cMagicObject* object = garden ? garden->GetMagicObject() : nullptr;
  return object && object->IsKindOf(cGardenMagicObject::TypeId()) ? static_cast<cGardenMagicObject*>(object)
                                                                  : nullptr;
}

std::string MagicActionName() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  return objects ? objects->GetActionName().CStr() : "";
}

class MagicProgram : public shelltest::InProcessProgram {
 protected:
  MagicProgram() : InProcessProgram("magic-program") {}
  // The hint on the overlay ("" for none), with where its click arrow
  // points when it shows one.
  static std::string ShownHint(TPoint* arrowAt) {
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    cHintWrapper* hint = overlay ? overlay->GetCurrentHint() : nullptr;
    if (!hint) return "";
    if (!arrowAt) return hint->GetName().CStr();
    for (const TString& name : overlay->GetShownArrows()) {
      auto arrow = overlay->GetArrows().find(name);
      if (name != TString("arrow_click") || arrow == overlay->GetArrows().end()) continue;
      *arrowAt = arrow->second->GetPositionPoint();
      return hint->GetName().CStr();
    }
    return "";
  }
};

TEST_F(MagicProgram, RestoredBoughtPlacedAndUsedInTheDay) {
  enum Stage {
    kStartScreen,
    kEntering,
    kRestore,
    kBuying,
    kPlacing,
    kInstalled,
    kDay,
    kHint,
    kUsed,
    kAfter,
    kDone
  };
  Stage stage = kStartScreen;
  StartScreenEntry entry;
  int stageWaits = 0;
  int levelInShop = -1, level = -1, moneyBefore = -1, moneyAfter = -1, selectedSlot = -1, countAfterUse = -1;
  bool ghostShown = false, slotLit = false, installed = false, recharging = false, moved = false;
  std::string buyAction, hintShown, hintAfterUse = "?", hintLater = "?";
  int hintVarAfterUse = -1;
  uint64_t usedAt = 0;
  const int status = Run(
      [&] {
        ++stageWaits;
        if (PointerResting()) return true;
        switch (stage) {
          case kStartScreen:
            if (EnterFromStartScreen(entry)) stage = kEntering;
            return true;
          case kEntering:
            if (!shelltest::GardenWindow() || shelltest::GardenWindow()->GetPhase() != cGameWindow::kShop ||
                !GardenMagicObject())
              return true;
            levelInShop = GardenMagicObject()->GetLevel();
            // A opens the potions (a fresh garden sells them once its quests
            // have), U restores the object.
            Key('A', 'a');
            Key('U', 'u');
            stage = kRestore;
            stageWaits = 0;
            return true;
          case kRestore:
            if (GardenMagicObject()->GetLevel() != 2) return stageWaits < 400;
            level = 2;
            ghostShown = GardenMagicObject()->GetGhost(0)->IsVisible();
            moneyBefore = shelltest::GameCount("money");
            PointAt(716, 716, true);  // the harvest potion's shop button
            stage = kBuying;
            stageWaits = 0;
            return true;
          case kBuying:
            if (MagicActionName() != "BuyPotion") return stageWaits < 400;
            buyAction = MagicActionName();
            PointAt(300, 600, false);  // off the button, over open ground
            stage = kPlacing;
            stageWaits = 0;
            return true;
          case kPlacing:
            // The hover leaves the shop button for open ground in a frame of
            // its own, as a moving pointer does, before it reaches the object.
            if (!moved) {
              cGameObjectManager* objects = cGameObjectManager::GetInstance();
              if (objects->GetHoveredObject() && stageWaits < 400) return true;
              moved = true;
              PointAt(100, 405, false);  // onto the glowing slot
              return true;
            }
            if (!GardenMagicObject()->GetLight(0)->IsVisible()) return stageWaits < 400;
            slotLit = true;
            selectedSlot = shelltest::GameCount("selected_slot");
            PointAt(100, 405, true);
            stage = kInstalled;
            stageWaits = 0;
            return true;
          case kInstalled: {
            if (shelltest::GameCount("magic_object_slot_1") != 1) return stageWaits < 400;
            cMagicPotion* potion = GardenMagicObject()->GetPotion(0, 0);
            installed = potion->IsInstalled() && potion->GetNormal()->IsVisible();
            moneyAfter = shelltest::GameCount("money");
            PointAt(930, 650, true);  // start the day
            stage = kDay;
            stageWaits = 0;
            return true;
          }
          case kDay:
            if (shelltest::GardenWindow()->GetPhase() != cGameWindow::kDay) return stageWaits < 400;
            stage = kHint;
            stageWaits = 0;
            return true;
          case kHint: {
            // The potion's hint comes up with its arrow; the press goes where
            // the arrow points, as a new player's would.
            TPoint arrow;
            hintShown = ShownHint(&arrow);
            if (hintShown.empty()) {
              extraMs_ = 50;  // the hint's delay runs in strides
              return stageWaits < 400;
            }
            extraMs_ = 0;
            PointAt(arrow.x, arrow.y, true);
            stage = kUsed;
            stageWaits = 0;
            return true;
          }
          case kUsed:
            if (shelltest::GameCount("magic_object_slot_count_1") == 6) return stageWaits < 400;
            countAfterUse = shelltest::GameCount("magic_object_slot_count_1");
            recharging = GardenMagicObject()->GetPotion(0, 0)->IsRecharging();
            hintVarAfterUse = shelltest::GameCount("hint_click_harvest_spell");
            // The card's lesson is done: it goes, at once or, pressed within
            // its first two seconds in sight, once it has been read.
            hintAfterUse = ShownHint(nullptr);
            if (!hintAfterUse.empty() && cHintManager::FindInstance()->IsClosing())
              hintAfterUse += " (closing)";
            usedAt = clock_.GetMilliseconds();
            stage = kAfter;
            return true;
          case kAfter:
            // A while later in the same day it has not come back.
            extraMs_ = 100;
            if (clock_.GetMilliseconds() < usedAt + 8000) return true;
            extraMs_ = 0;
            hintLater = ShownHint(nullptr);
            stage = kDone;
            return false;
          case kDone: return false;
        }
        return false;
      },
      200000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, kDone) << "stopped early";
  EXPECT_EQ(levelInShop, 1);
  EXPECT_EQ(level, 2);
  EXPECT_TRUE(ghostShown);
  EXPECT_EQ(buyAction, "BuyPotion");
  EXPECT_TRUE(slotLit);
  EXPECT_EQ(selectedSlot, 1);
  EXPECT_TRUE(installed);
  EXPECT_EQ(moneyBefore - moneyAfter, 30);
  EXPECT_EQ(hintShown, "hint_click_harvest_spell");
  EXPECT_EQ(countAfterUse, 5);
  EXPECT_TRUE(recharging);
  EXPECT_EQ(hintVarAfterUse, 2);
  EXPECT_TRUE(hintAfterUse.empty() || hintAfterUse == "hint_click_harvest_spell (closing)") << hintAfterUse;
  EXPECT_EQ(hintLater, "");
}

TEST_F(MagicProgram, TheThirdGardensSpecialPlantGivesItsTool) {
  enum Stage { kStartScreen, kEntering, kDigTool, kDug, kPlantTool, kPlanted, kDay, kRipe, kClicked, kDone };
  Stage stage = kStartScreen;
  // What the start screen's G does, for the third garden.
  StartScreenEntry entry;
  entry.instead = [] {
    TWindowManager::GetInstance()->GetScript()->DoLuaString(
        TString("SetItemCount('curr_garden', 3) if GetCount('curr_quest') < 1 then "
                "SetItemCount('curr_quest', 1) "
                "end DoModal('scripts/garden.lua')"));
  };
  int stageWaits = 0;
  bool offGround = false;
  std::string plantTool, budClass;
  int plantId = -1, hintAfter = -1;
  bool budGone = false;
  TPoint bedAt(-1, -1), budAt(-1, -1);
  auto firstBed = []() -> cPlantBed* {
    cGameWindow* garden = shelltest::GardenWindow();
    return garden && !garden->GetBeds().empty() ? garden->GetBeds()[0].get() : nullptr;
  };
  // A tool picked from a shop button: the hover leaves the button for open
  // ground in a frame of its own before the pointer goes on to the bed.
  auto toBed = [&](bool& off) {
    if (!off) {
      off = true;
      PointAt(20, 300, false);
      return true;
    }
    if (cGameObjectManager::GetInstance()->GetHoveredObject() && stageWaits < 400) return true;
    off = false;
    PointAt(bedAt.x, bedAt.y, true);
    return false;
  };
  const int status = Run(
      [&] {
        ++stageWaits;
        if (PointerResting()) return true;
        switch (stage) {
          case kStartScreen:
            if (EnterFromStartScreen(entry)) stage = kEntering;
            return true;
          case kEntering:
            if (!shelltest::GardenWindow() || shelltest::GardenWindow()->GetPhase() != cGameWindow::kShop ||
                !firstBed())
              return true;
            bedAt = firstBed()->GetPosition();
            PointAt(340, 716, true);  // the shovel
            stage = kDigTool;
            stageWaits = 0;
            return true;
          case kDigTool:
            if (MagicActionName() != "RemoveWeed") return stageWaits < 400;
            if (!toBed(offGround)) {
              stage = kDug;
              stageWaits = 0;
            }
            return true;
          case kDug:
            if (!firstBed()->IsDug()) return stageWaits < 400;
            PointAt(250, 716, true);  // the special plant's button
            stage = kPlantTool;
            stageWaits = 0;
            return true;
          case kPlantTool:
            if (MagicActionName() != "PlantFlower") return stageWaits < 400;
            plantTool = MagicActionName();
            if (!toBed(offGround)) {
              stage = kPlanted;
              stageWaits = 0;
            }
            return true;
          case kPlanted: {
            cProductivePlant* plant = firstBed()->GetCurrentPlant();
            if (!plant) return stageWaits < 400;
            plantId = static_cast<cPlantedFlower*>(plant)->GetId();
            PointAt(930, 650, true);  // start the day
            stage = kDay;
            stageWaits = 0;
            return true;
          }
          case kDay:
            if (shelltest::GardenWindow()->GetPhase() != cGameWindow::kDay) return stageWaits < 400;
            extraMs_ = 150;
            stage = kRipe;
            return true;
          case kRipe: {
            if (shelltest::GardenWindow()->GetPhase() != cGameWindow::kDay || !firstBed()->GetCurrentPlant())
              return false;
            const cBudPlace& place = static_cast<cPlantedFlower*>(firstBed()->GetCurrentPlant())->GetPlace(0);
            if (place.GetBuds().empty() || !place.GetBuds()[0]->IsRipe()) return true;
            extraMs_ = 0;
            budClass = place.GetBuds()[0]->GetClassName();
            budAt = place.GetBuds()[0]->GetPosition();
            PointAt(budAt.x, budAt.y, true);
            stage = kClicked;
            stageWaits = 0;
            return true;
          }
          case kClicked: {
            const cBudPlace& place = static_cast<cPlantedFlower*>(firstBed()->GetCurrentPlant())->GetPlace(0);
            if (place.GetBuds()[0]->IsRipe()) return stageWaits < 400;
            budGone = true;
            hintAfter = shelltest::GameCount("hint_click_fertilizer_plant");
            stage = kDone;
            return false;
          }
          case kDone: return false;
        }
        return false;
      },
      200000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, kDone) << "stopped early";
  EXPECT_EQ(plantTool, "PlantFlower");
  EXPECT_EQ(plantId, 5) << "the fertilizer plant";
  EXPECT_EQ(budClass, "cBudFertilizer");
  EXPECT_TRUE(budGone);
  EXPECT_EQ(hintAfter, 2);
}

}  // namespace
