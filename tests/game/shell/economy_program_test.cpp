// The shop's money in the real program, headless, with the debug keys off:
// a returning player goes from the main menu over the world map into the
// second garden. The storage's badge sells the next level for its price; a
// second upgrade the money does not cover is refused with a notice and
// changes neither the money nor the level. A bed dug and a flower planted
// cost their prices, and the flower sold with the sell tool pays its sell
// price at its level. The magic object, bought its second level through its
// badge, takes a bought harvest potion into its slot, and a click on the
// potion in the day casts it; before the potion is opened its hidden shop
// button is not under the pointer.
#include <gtest/gtest.h>

#include <string>

#include "engine/ui/window_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buildings/magic_object.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/game/shell/program_fixture.h"

namespace {

// The second garden's prices (dialogs/garden/world2.lua) and its place on
// the world map.
constexpr int kStoragePrice = 80, kDigPrice = 12, kCamomilePrice = 25;
constexpr int kMagicObjectPrice = 100, kHarvestPotionPrice = 35;
// The second garden's magic object: its badge, and the place over the
// object that takes a potion at level 2 (config/world2/magic_object.ini).
constexpr int kMagicBadgeX = 150, kMagicBadgeY = 385, kMagicSlotX = 100, kMagicSlotY = 415;

cGardenMagicObject* EconomyMagicObject() {
  cGameWindow* garden = shelltest::GardenWindow();
  cMagicObject* object = garden ? garden->GetMagicObject() : nullptr;
  return object && object->IsKindOf(cGardenMagicObject::TypeId()) ? static_cast<cGardenMagicObject*>(object)
                                                                  : nullptr;
}
constexpr int kMapX = 350, kMapY = 340;

class EconomyProgram : public shelltest::InProcessProgram {
 protected:
  EconomyProgram() : InProcessProgram("economy-program", Display::kRecording) { cheatMode_ = false; }
};

TEST_F(EconomyProgram, UpgradesRefusalsAndASaleInTheSecondGarden) {
  enum Stage {
    kWalk,
    kShop,
    kUpgraded,
    kRefused,
    kNoticeGone,
    kDigTool,
    kDug,
    kPlantTool,
    kPlanted,
    kSellTool,
    kQuestion,
    kSold,
    kDone
  };
  Stage stage = kWalk;
  GardenWalk walk{2, TPoint(kMapX, kMapY)};
  std::string lastTop;
  uint64_t settled = 0;
  HandPress hand;
  int moneyInShop = -1, moneyUpgraded = -1, levelUpgraded = -1, moneyRefused = -1, levelRefused = -1;
  int moneyDug = -1, moneyPlanted = -1, sellCost = -1, moneySold = -1;
  bool noticeShown = false, dug = false, planted = false, plantGone = false;
  TPoint bedAt(-1, -1);
  // The pointer comes to (x, y); with click, a press and a release follow
  // once the garden's updates have moved the hover there.
  auto aim = [&](int x, int y, bool click) { AimHand(&hand, x, y, click); };
  auto money = [] { return shelltest::GameCount("money"); };
  const int status = Run(
      [&] {
        std::string name;
        TWindow* top = WatchTop(name, lastTop, settled);
        const uint64_t now = clock_.GetMilliseconds();
        const bool rested = now >= settled + 300;
        if (PressOnItsWay(&hand, &settled)) return true;
        if (now < settled + 300) return true;
        cGameWindow* garden = Garden();
        switch (stage) {
          case kWalk:
            // The second garden was reached before and its story seen.
            if (WalkIntoGarden(walk, top, name, rested)) stage = kShop;
            return true;
          case kShop:
            if (!garden || garden->GetPhase() != cGameWindow::kShop || ActionName() != "ShopClick")
              return true;
            moneyInShop = money();
            aim(975, 345, true);  // the storage's badge
            stage = kUpgraded;
            return true;
          case kUpgraded:
            if (Count("lvl_storage") != 2) return now < settled + 5000;
            moneyUpgraded = money();
            levelUpgraded = Count("lvl_storage");
            aim(975, 345, true);  // the next level costs more than is left
            stage = kRefused;
            return true;
          case kRefused:
            if (name != "garden_notice") return now < settled + 5000;
            noticeShown = true;
            moneyRefused = money();
            levelRefused = Count("lvl_storage");
            ClickChild(top, "ok");
            stage = kNoticeGone;
            return true;
          case kNoticeGone:
            if (name == "garden_notice") return now < settled + 5000;
            bedAt = garden->GetBeds().front()->GetPosition();
            aim(340, 716, true);  // the shovel
            stage = kDigTool;
            return true;
          case kDigTool:
            if (ActionName() != "RemoveWeed") return now < settled + 5000;
            aim(bedAt.x, bedAt.y, true);
            stage = kDug;
            return true;
          case kDug:
            if (!garden->GetBeds().front()->IsDug() || ActionName() != "ShopClick")
              return now < settled + 5000;
            dug = true;
            moneyDug = money();
            aim(484, 716, true);  // the camomile
            stage = kPlantTool;
            return true;
          case kPlantTool:
            if (ActionName() != "PlantFlower") return now < settled + 5000;
            aim(bedAt.x, bedAt.y, true);
            stage = kPlanted;
            return true;
          case kPlanted: {
            cProductivePlant* plant = garden->GetBeds().front()->GetCurrentPlant();
            if (!plant || ActionName() != "ShopClick") return now < settled + 5000;
            planted = true;
            moneyPlanted = money();
            if (auto* flower = dynamic_cast<cPlantedFlower*>(plant)) sellCost = flower->GetSellCost();
            aim(412, 716, true);  // the sell tool
            stage = kSellTool;
            return true;
          }
          case kSellTool: {
            if (ActionName() != "SellFlower") return now < settled + 5000;
            const TPoint at = garden->GetBeds().front()->GetCurrentPlant()->GetPosition();
            aim(at.x, at.y - 40, true);
            stage = kQuestion;
            return true;
          }
          case kQuestion:
            if (name != "garden_question") return now < settled + 5000;
            ClickChild(top, "yes");
            stage = kSold;
            return true;
          case kSold:
            if (garden->GetBeds().front()->GetCurrentPlant()) return now < settled + 5000;
            plantGone = true;
            moneySold = money();
            stage = kDone;
            return false;
          case kDone: return false;
        }
        return false;
      },
      200000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, kDone) << "stopped early";
  EXPECT_EQ(levelUpgraded, 2);
  EXPECT_EQ(moneyInShop - moneyUpgraded, kStoragePrice);
  EXPECT_TRUE(noticeShown);
  EXPECT_EQ(moneyRefused, moneyUpgraded);
  EXPECT_EQ(levelRefused, 2);
  EXPECT_TRUE(dug);
  EXPECT_EQ(moneyUpgraded - moneyDug, kDigPrice);
  EXPECT_TRUE(planted);
  EXPECT_EQ(moneyDug - moneyPlanted, kCamomilePrice);
  EXPECT_TRUE(plantGone);
  EXPECT_GT(sellCost, 0);
  EXPECT_EQ(moneySold - moneyPlanted, sellCost);
}

TEST_F(EconomyProgram, TheMagicObjectBoughtToLevelTwoCastsABoughtPotionInTheDay) {
  enum Stage {
    kMenu,
    kMap,
    kPanel,
    kShop,
    kHiddenPotion,
    kUpgraded,
    kBuying,
    kOffButton,
    kPlacing,
    kInstalled,
    kDay,
    kCast,
    kDone
  };
  Stage stage = kMenu;
  std::string lastTop;
  uint64_t settled = 0;
  HandPress hand;
  int moneyInShop = -1, moneyUpgraded = -1, moneyInstalled = -1, objectLevel = -1, countAfterCast = -1;
  bool slotLit = false, installed = false, recharging = false, hiddenHovered = true;
  auto aim = [&](int x, int y, bool click) { AimHand(&hand, x, y, click); };
  auto money = [] { return shelltest::GameCount("money"); };
  const int status = Run(
      [&] {
        std::string name;
        TWindow* top = WatchTop(name, lastTop, settled);
        const uint64_t now = clock_.GetMilliseconds();
        if (PressOnItsWay(&hand, &settled)) return true;
        if (now < settled + 300) return true;
        const bool waiting = now < settled + 5000;
        cGameWindow* garden = Garden();
        cGardenMagicObject* object = EconomyMagicObject();
        switch (stage) {
          case kMenu:
            if (name != "dialogs/mainmenu.lua") return true;
            // The second garden was reached before and its story seen.
            cContextManager::GetInstance()->SetItemCount(TString("garden_2_progress"), 1);
            cContextManager::GetInstance()->SetItemCount(TString("cutscene_seen_2"), 1);
            cContextManager::GetInstance()->SetItemCount(TString("curr_garden"), 0);
            Click(512, 300);  // play
            stage = kMap;
            return true;
          case kMap:
            if (name != "dialogs/map.lua") return true;
            Click(kMapX, kMapY);
            stage = kPanel;
            return true;
          case kPanel:
            if (name != "dialogs/map_panel.lua") return true;
            ClickChild(top, "play");
            stage = kShop;
            return true;
          case kShop:
            if (!garden || garden->GetPhase() != cGameWindow::kShop || ActionName() != "ShopClick" || !object)
              return true;
            // The harvest potion is still locked: its hidden shop button is
            // not under the pointer.
            aim(716, 716, false);
            settled = now;  // the garden's updates move the hover there
            stage = kHiddenPotion;
            return true;
          case kHiddenPotion:
            hiddenHovered = cGameObjectManager::GetInstance()->GetHoveredObject() != nullptr;
            // The line's second quest opens the harvest potion; the subject
            // here is the object and the potion, not the line.
            cContextManager::GetInstance()->SetItemCount(TString("lock_potion_harvest"), 0);
            moneyInShop = money();
            aim(kMagicBadgeX, kMagicBadgeY, true);
            stage = kUpgraded;
            return true;
          case kUpgraded:
            if (Count("lvl_magic_object") != 2 || object->GetLevel() != 2) return waiting;
            objectLevel = object->GetLevel();
            moneyUpgraded = money();
            aim(716, 716, true);  // the harvest potion's shop button
            stage = kBuying;
            return true;
          case kBuying:
            if (ActionName() != "BuyPotion") return waiting;
            aim(300, 600, false);  // off the button, over open ground
            stage = kOffButton;
            return true;
          case kOffButton:
            if (cGameObjectManager::GetInstance()->GetHoveredObject()) return waiting;
            aim(kMagicSlotX, kMagicSlotY, false);
            stage = kPlacing;
            return true;
          case kPlacing:
            if (!object->GetLight(0)->IsVisible()) return waiting;
            slotLit = true;
            aim(kMagicSlotX, kMagicSlotY, true);
            stage = kInstalled;
            return true;
          case kInstalled: {
            if (Count("magic_object_slot_1") != 1) return waiting;
            cMagicPotion* potion = object->GetPotion(0, 0);
            installed = potion->IsInstalled() && potion->GetNormal()->IsVisible();
            moneyInstalled = money();
            aim(930, 650, true);  // start the day
            stage = kDay;
            return true;
          }
          case kDay:
            if (garden->GetPhase() != cGameWindow::kDay) return waiting;
            aim(kMagicSlotX, kMagicSlotY + 5, true);  // the potion
            stage = kCast;
            return true;
          case kCast:
            if (Count("magic_object_slot_count_1") == 6) return waiting;
            countAfterCast = Count("magic_object_slot_count_1");
            recharging = object->GetPotion(0, 0)->IsRecharging();
            stage = kDone;
            return false;
          case kDone: return false;
        }
        return false;
      },
      200000);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage, kDone) << "stopped early under " << lastTop;
  EXPECT_FALSE(hiddenHovered);
  EXPECT_EQ(objectLevel, 2);
  EXPECT_EQ(moneyInShop - moneyUpgraded, kMagicObjectPrice);
  EXPECT_TRUE(slotLit);
  EXPECT_TRUE(installed);
  EXPECT_EQ(moneyUpgraded - moneyInstalled, kHarvestPotionPrice);
  EXPECT_EQ(countAfterCast, 5);
  EXPECT_TRUE(recharging);
}

}  // namespace
