// A restart of the real program (in-process GameMain over a manual clock,
// the recording display, the debug keys off) on the same data folder, in
// the middle of the second garden's first quest: the storage, the water
// barrel and the magic object bought up through their badges, a potion
// bought into each of the object's two slots, buds in storage. Ended in
// the shop, then in the middle of a day after a potion was cast, the
// program is started again each time: the whole save the next start reads
// and the garden it resumes are what the player left (restart_check.h),
// and the magic object shows the two potions in their slots again.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/window_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buildings/magic_object.h"
#include "game/plants/buildings/magic_potion.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/restart_check.h"
#include "tests/game/shell/shell_test_support.h"

// Its own namespace: the folder's test files share translation units.
namespace restart_test {

using shelltest::ControlUp;
using shelltest::GameState;
using shelltest::Showed;

constexpr int kShop = cGameWindow::kShop, kDay = cGameWindow::kDay;
// The second garden's place on the map, and the places over its magic
// object that take a potion into slot 1 and slot 2 at the object's third
// level: the object stands at (100, 440), its places 2 and 3 reach from
// -58 to 4 and from -4 to 58 across, from -70 to 10 down
// (config/world2/magic_object.ini).
const TPoint kSlotPlaces[] = {{72, 405}, {128, 405}};
// The potions bought: the harvest potion into slot 1, the bug potion into
// slot 2; each comes with six charges.
constexpr int kPotions[] = {1, 2};
constexpr int kCharges = 6;
const char* const kPotionButtons[] = {"btn_potion_1", "btn_potion_2"};
// How far into its day (of 100 s) the garden is left: its flower, not
// watered, still alive.
constexpr float kDaySeconds = 20.0f;

int Phase() { return shelltest::GardenPhase(); }
int Count(const char* name) { return shelltest::GameCount(name); }

std::string Action() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  return objects ? std::string(objects->GetActionName().CStr()) : "";
}

cGardenMagicObject* MagicObject() {
  cGameWindow* garden = shelltest::GardenWindow();
  cMagicObject* object = garden ? garden->GetMagicObject() : nullptr;
  return object && object->IsKindOf(cGardenMagicObject::TypeId()) ? static_cast<cGardenMagicObject*>(object)
                                                                  : nullptr;
}

// The potion kinds the magic object shows in its two slots, as "1 2"
// ("-" for a slot that shows none).
std::string PotionsShown() {
  cGardenMagicObject* object = MagicObject();
  if (!object) return "no magic object";
  std::string shown;
  for (int slot = 0; slot < 2; ++slot) {
    std::string kind = "-";
    for (int k = 0; k < object->GetPotionCount(); ++k) {
      cMagicPotion* potion = object->GetPotion(slot, k);
      if (potion->IsInstalled() && potion->GetNormal()->IsVisible()) kind = std::to_string(k + 1);
    }
    shown += (slot ? " " : "") + kind;
  }
  return shown;
}

class RestartProgram : public shelltest::InProcessProgram {
 protected:
  RestartProgram() : InProcessProgram("restart-program", Display::kRecording) {
    cheatMode_ = false;
    answersWelcome_ = false;
  }

  // One start of the program on the data folder as it stands: each step
  // waits for its dialog on top and its condition (held a moment: what it
  // waits for may still be moving in), then queues its input; the program
  // ends after the last one.
  bool Play(const std::vector<Step>& steps) {
    StepPlay play;
    play.maxWaits = 60000;
    play.readyHoldMs = 300;
    play.endAfterLast = true;
    // Several of the garden's updates a frame while a day runs.
    play.dayStrideMs = 40;
    play.where = [] {
      return "top " + shelltest::TopDialog() + ", phase " + std::to_string(Phase()) + ", action " + Action() +
             ", storage " + std::to_string(Count("lvl_storage")) + ", barrel " +
             std::to_string(Count("lvl_water_barrel")) + ", magic object " +
             std::to_string(Count("lvl_magic_object")) + ", slots " +
             std::to_string(Count("magic_object_slot_1")) + "/" +
             std::to_string(Count("magic_object_slot_2"));
    };
    return PlaySteps(steps, play);
  }

  // From the main menu into the second garden, its story seen. With setUp
  // the first garden is as play leaves it at its second quest; read takes
  // the save as this start read it, at the menu.
  std::vector<Step> IntoTheSecondGarden(bool setUp, GameState* read = nullptr) {
    return ToTheSecondGarden([setUp, read] {
      if (read) *read = shelltest::WholeGameState();
      if (setUp) AtTheSecondGarden();
    });
  }

  // An upgrade badge pressed where it is drawn, once the shop takes presses.
  Step Upgrade(const char* badge, std::function<bool()> ready) {
    return {kGardenModal, [ready] { return Action() == "ShopClick" && ready(); },
            [this, badge](TWindow*) { RestClick(badge); }};
  }

  // A potion bought with its shop button and put into the slot, whose
  // light shows under the pointer before the press.
  std::vector<Step> BuyPotionInto(int slot) {
    const char* button = kPotionButtons[slot];
    const TPoint place = kSlotPlaces[slot];
    const std::string slotName = "magic_object_slot_" + std::to_string(slot + 1);
    const int kind = kPotions[slot];
    return {{kGardenModal, [] { return Action() == "ShopClick"; },
             [this, button](TWindow*) { RestClick(button); }},
            {kGardenModal, [] { return Action() == "BuyPotion"; },
             [this](TWindow*) { PointAt(300, 600, false); }},
            // The hover leaves the button for open ground before the pointer
            // reaches the object, as a moving hand's does.
            {kGardenModal, [] { return !cGameObjectManager::GetInstance()->GetHoveredObject(); },
             [this, place](TWindow*) { PointAt(place.x, place.y, false); }},
            {kGardenModal, [slot] { return MagicObject() && MagicObject()->GetLight(slot)->IsVisible(); },
             [this, place](TWindow*) { RestClick(place.x, place.y); }},
            {kGardenModal, [slotName, kind] { return Count(slotName.c_str()) == kind; }, [](TWindow*) {}}};
  }

  // The first quest taken on its board; what the line's quests and days
  // would have brought by now given (the harvest and bug potions opened,
  // coins for the upgrades, buds in storage); the storage, the barrel and
  // the magic object (twice, to its third level) bought up through their
  // badges, and a potion bought into each slot.
  std::vector<Step> AGardenMidQuest() {
    std::vector<Step> steps = {
        {kGardenModal, [] { return Phase() == kShop && Showed("blight_mirror_dlg"); },
         [this](TWindow* m) { ClickChild(m, "blight_ok"); }},
        {kGardenModal, [] { return !Showed("blight_mirror_dlg") && ControlUp("new_quest"); },
         [this](TWindow* m) { RestClick(m, "new_quest"); }},
        {kGardenModal, [] { return Showed("quest_mirror_dlg") && ControlUp("accept_quest"); },
         [this](TWindow* m) { RestClick(m, "accept_quest"); }},
        {kGardenModal, [] { return ControlUp("close_mirror") && Count("quest_day_active") == 1; },
         [this](TWindow* m) {
           cContextManager* vars = cContextManager::GetInstance();
           vars->SetItemCount(TString("lock_potion_harvest"), 0);
           vars->SetItemCount(TString("lock_potion_bugs"), 0);
           vars->SupplyItem(TString("money"), 750);
           vars->SupplyItem(TString("cornflower_bud_2"), 4);
           vars->SupplyItem(TString("camomile_bud_1"), 3);
           vars->SupplyItem(TString("bud_collected"), 7);
           RestClick(m, "close_mirror");
         }},
        Upgrade("badge_storage", [] { return !shelltest::WindowShowing("quest_mirror_dlg"); }),
        Upgrade("badge_water_barrel", [] { return Count("lvl_storage") == 2; }),
        Upgrade("badge_magic_object", [] { return Count("lvl_water_barrel") == 2; }),
        Upgrade("badge_magic_object", [] { return Count("lvl_magic_object") == 2; }),
        {kGardenModal, [] { return Count("lvl_magic_object") == 3; }, [](TWindow*) {}},
    };
    steps = Then(steps, BuyPotionInto(0));
    steps = Then(steps, BuyPotionInto(1));
    return Then(steps, PlantTheFirstBed());
  }

  // The first bed dug with the shovel and a camomile planted in it, each
  // tool taken from its shop button and pressed on the bed.
  std::vector<Step> PlantTheFirstBed() {
    auto bed = [] { return shelltest::GardenWindow()->GetBeds().front()->GetPosition(); };
    return {{kGardenModal, [] { return Action() == "ShopClick"; },
             [this](TWindow*) { RestClick("btn_remove_weed"); }},
            {kGardenModal, [] { return Action() == "RemoveWeed"; },
             [this, bed](TWindow*) { RestClick(bed().x, bed().y); }},
            {kGardenModal,
             [] { return shelltest::GardenWindow()->GetBeds().front()->IsDug() && Action() == "ShopClick"; },
             [this](TWindow*) { RestClick("btn_plant_1"); }},
            {kGardenModal, [] { return Action() == "PlantFlower"; },
             [this, bed](TWindow*) { RestClick(bed().x, bed().y); }},
            {kGardenModal,
             [] {
               return shelltest::GardenWindow()->GetBeds().front()->GetCurrentPlant() &&
                      Action() == "ShopClick";
             },
             [](TWindow*) {}}};
  }

  // Started again into the second garden: the save as the start read it,
  // then the garden resumed in its shop with the potions its magic object
  // shows; with more, those steps follow, else the program ends there.
  bool Resume(GameState* read, GameState* resumed, std::string* potions, const std::vector<Step>& more = {}) {
    std::vector<Step> steps =
        Then(IntoTheSecondGarden(false, read), {{kGardenModal, [] { return Phase() == kShop; },
                                                 [=](TWindow*) {
                                                   *resumed = shelltest::WholeGameState();
                                                   *potions = PotionsShown();
                                                 }}});
    return Play(Then(steps, more));
  }
};

// The changes the table allowed, told for the reader.
void Tell(const char* restart, const GameState& before, const GameState& after) {
  for (const std::string& line : shelltest::RestartChangesAllowed(before, after))
    std::printf("[restart] %s: %s\n", restart, line.c_str());
}

TEST_F(RestartProgram, AGardenMidQuestComesBackWholeFromTheShopAndFromADay) {
  // 1. Into the garden's quest; in the shop with all of it, the program ends.
  GameState left;
  ASSERT_TRUE(Play(Then(Then(IntoTheSecondGarden(true), AGardenMidQuest()),
                        {{kGardenModal, [] { return Count("planted_camomile") == 1; },
                          [&](TWindow*) {
                            left = shelltest::WholeGameState();
                            Signal();
                          }}})));
  // What the player had: the quest under way, the upgrades paid for, a
  // potion with all its charges in each slot, the buds in storage.
  for (const auto& [key, value] :
       std::vector<std::pair<std::string, int>>{{"player: g2_q1_state", 2},
                                                {"garden 2's day: quest_day_active", 1},
                                                {"garden 2's day: lvl_storage", 2},
                                                {"garden 2's day: lvl_water_barrel", 2},
                                                {"garden 2's day: lvl_magic_object", 3},
                                                {"garden 2's day: magic_object_slot_1", kPotions[0]},
                                                {"garden 2's day: magic_object_slot_2", kPotions[1]},
                                                {"garden 2's day: magic_object_slot_count_1", kCharges},
                                                {"garden 2's day: magic_object_slot_count_2", kCharges},
                                                {"garden 2's day: bud_collected", 7},
                                                {"garden 2's day: cornflower_bud_2", 4}})
    ASSERT_EQ(left.count(key) ? left.at(key) : -1, value) << key;

  // 2. Started again: the save read and the garden resumed are as left.
  GameState read, resumed;
  std::string potions;
  ASSERT_TRUE(Resume(&read, &resumed, &potions));
  EXPECT_EQ(shelltest::RestartLosses(left, read), std::vector<std::string>())
      << "ended in the shop: the save the next start read, against the garden as the player left it";
  EXPECT_EQ(shelltest::RestartLosses(left, resumed), std::vector<std::string>())
      << "ended in the shop: the garden the restart resumed, against the one the player left";
  EXPECT_EQ(potions, "1 2") << "the potions the magic object shows in its slots after the restart";
  Tell("from the shop", left, resumed);
  ASSERT_FALSE(HasFailure()) << "the restart from the shop lost what is told above; no day is played on it";

  // 3. Started again, the day begun and the harvest potion cast where it
  // is drawn; in the middle of the day the program ends.
  GameState midDay;
  ASSERT_TRUE(Resume(
      &read, &resumed, &potions,
      {{kGardenModal, [] { return Phase() == kShop; }, [this](TWindow* m) { RestClick(m, "start_day"); }},
       {kGardenModal, [] { return Phase() == kDay; },
        [this](TWindow*) { RestClick(kSlotPlaces[0].x, kSlotPlaces[0].y + 5); }},
       // A while into the day: the flower has drunk, pests have come.
       {kGardenModal,
        [] {
          return Count("magic_object_slot_count_1") == kCharges - 1 &&
                 shelltest::GardenWindow()->GetDayTimer().GetElapsed() >= kDaySeconds &&
                 shelltest::GardenWindow()->GetBeds().front()->GetCurrentPlant();
        },
        [&](TWindow*) {
          midDay = shelltest::WholeGameState();
          Signal();
        }}}));
  EXPECT_EQ(midDay["garden 2's day: day_elapsed"], 1);
  EXPECT_EQ(midDay["garden 2's day: planted_camomile"], 1)
      << "the flower planted in the shop, alive in the day";

  // 4. Started again: the day cut short counts, and what it had brought is
  // all there.
  ASSERT_TRUE(Resume(&read, &resumed, &potions));
  EXPECT_EQ(shelltest::RestartLosses(midDay, read), std::vector<std::string>())
      << "ended in a day: the save the next start read, against the garden as the player left it";
  EXPECT_EQ(shelltest::RestartLosses(midDay, resumed), std::vector<std::string>())
      << "ended in a day: the garden the restart resumed, against the one the player left";
  EXPECT_EQ(potions, "1 2") << "the potions the magic object shows in its slots after the restart";
  Tell("from a day", midDay, resumed);
  EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>());
}

}  // namespace restart_test
