// The seedbeds in the garden screen with the game's own makers: the first
// garden's layout builds its eight beds, and a garden left with dug beds
// and planted flowers comes back the same when it is entered again, with
// the live counts equal to a recount of its beds.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/garden/screen/game_window.h"
#include "game/garden/tools/player_tools.h"
#include "game/plants/flower/planted_flower.h"
#include "game/plants/seedbed/seedbed.h"
#include "tests/support/plants/plant_scene.h"

namespace {

const char* const kGardenStyle = R"(
  config_seedbed = 'config/world1/seedbed.ini',
  config_plant_1 = 'config/world1/plant_1.lua',
  config_plant_2 = 'config/world1/plant_2.lua',
  timer_position = '930,650',
)";

const char* const kGardenChildren = R"(
  Window { name = 'sell_flowers', x = 900, y = 600, w = 100, h = 40 },
  Window { name = 'pic_sell_flowers', x = 900, y = 560, w = 100, h = 40 },
)";

const TPoint kShopButton(484, 716);

class SeedbedGarden : public thornmere_test::PlantScene {
 protected:
  SeedbedGarden() { realPlants = true; }
  void SetUp() override {
    PlantScene::SetUp();
    if (HasFatalFailure()) return;
    Run("function SeedbedOnEnter() end function SeedbedOnExit() end function ResetShopStarted() end");
    // A returning player in the middle of the garden's second quest: the
    // garden resumes from the day it was left on.
    Set("curr_quest", 2);
    Set("quest_line_2", 2);
    Set("g1_q2_state", 2);
    Set("tutorial_skipped", 1);
    Set("hint_new_plant", 2);
    Set("hint_shovel", 3);
    Set("hint_dig", 2);
    Set("money", 500);
    (*vars)->CopyGameState(TString("current_"), TString("g1_last_"), false);
    for (const char* name : {"max_camomile_lvl", "max_cornflower_lvl", "day_unlock_camomile",
                             "day_unlock_cornflower", "planted_camomile_lvl_2", "planted_cornflower",
                             "actions_plant_2", "actions_plant_3", "planted_cornflower_lvl_2"})
      acceptedCounters.insert(name);
  }

  std::vector<cSeedbed*> Beds() {
    std::vector<cSeedbed*> out;
    if (cGameWindow* screen = Screen())
      for (const auto& bed : screen->GetBeds()) out.push_back(dynamic_cast<cSeedbed*>(bed.get()));
    return out;
  }
  static TPoint On(const cSeedbed* bed) {
    return TPoint(bed->GetPosition().x + 50, bed->GetPosition().y + 20);
  }
  void Dig(cSeedbed* bed) {
    // The pointer goes to the shop's button first.
    MoveTo(kShopButton);
    Objects()->StartAction(new cActRemoveWeed(5));
    Apply();
    Press(On(bed));
    // A frame: the finished tool goes.
    Objects()->Update(0.0f);
  }
  void Plant(cSeedbed* bed, int kind) {
    MoveTo(kShopButton);
    Objects()->StartAction(
        new cActPlantFlower(TString::Format("config/world1/plant_%d.lua", kind), TString("plant"), 10));
    Apply();
    Press(On(bed));
    Objects()->Update(0.0f);
  }
  // The beds as they stand: "dug k<kind>L<level>W<water seconds left>" per bed.
  std::string Describe() {
    std::string out;
    for (cSeedbed* bed : Beds()) {
      std::string one = bed->IsDug() ? "dug" : "-";
      if (const cPlantedFlower* plant = bed->GetPlant()) {
        const cRandomPool& water = plant->GetConsumptionTimer();
        one += " k" + std::to_string(plant->GetId()) + "L" + std::to_string(plant->GetLevel() + 1) + "W" +
               std::to_string(static_cast<int>(std::ceil(water.GetDuration() - water.GetElapsed())));
      }
      out += (out.empty() ? "" : " | ") + one;
    }
    return out;
  }
  // What the store counts against what the beds hold.
  std::string Counts() {
    return "free=" + std::to_string(Get("available_beds")) + " plants=" + std::to_string(Get("plant_count")) +
           " camomiles=" + std::to_string(Get("planted_camomile")) +
           " cornflowers=" + std::to_string(Get("planted_cornflower")) +
           " level2=" + std::to_string(Get("planted_cornflower_lvl_2"));
  }
  std::string Recount() {
    int free = 0, plants = 0, camomiles = 0, cornflowers = 0, level2 = 0;
    for (cSeedbed* bed : Beds()) {
      const cPlantedFlower* plant = bed->GetPlant();
      free += bed->IsDug() && !plant;
      if (!plant) continue;
      ++plants;
      camomiles += plant->GetId() == 1;
      cornflowers += plant->GetId() == 2;
      level2 += plant->GetId() == 2 && plant->GetLevel() == 1;
    }
    return "free=" + std::to_string(free) + " plants=" + std::to_string(plants) +
           " camomiles=" + std::to_string(camomiles) + " cornflowers=" + std::to_string(cornflowers) +
           " level2=" + std::to_string(level2);
  }
};

TEST_F(SeedbedGarden, LeftWithDugBedsAndFlowersTheGardenComesBackTheSame) {
  ASSERT_NE(OpenGarden(kGardenStyle, kGardenChildren), nullptr);
  std::vector<cSeedbed*> beds = Beds();
  ASSERT_EQ(beds.size(), 8u);
  for (cSeedbed* bed : beds) ASSERT_NE(bed, nullptr);
  EXPECT_EQ(beds[0]->GetBedName(), TString("bed_1"));
  for (int i : {0, 3, 5}) Dig(beds[i]);
  Plant(beds[0], 1);
  Plant(beds[3], 2);
  ASSERT_NE(beds[3]->GetPlant(), nullptr) << Describe();
  beds[3]->GetPlant()->LevelUp();
  beds[0]->GetPlant()->SetWaterTime(37.0f);
  beds[3]->GetPlant()->Update(4.5f);
  const std::string before = Describe();
  EXPECT_EQ(before.substr(0, 12), "dug k1L1W37 ") << before;
  EXPECT_EQ(Counts(), Recount());
  EXPECT_EQ(Counts(), "free=1 plants=2 camomiles=1 cornflowers=1 level2=1");

  CloseGarden();
  EXPECT_EQ(Get("available_beds"), 0);
  EXPECT_EQ(Get("plant_count"), 0);
  EXPECT_EQ(Get("seedbed_6_digged"), 1);
  EXPECT_EQ(Get("flower_4"), 2);
  EXPECT_EQ(Get("flower_4_level"), 2);

  ASSERT_NE(OpenGarden(kGardenStyle, kGardenChildren), nullptr);
  EXPECT_TRUE(Screen()->GetEntry().restored);
  EXPECT_EQ(Describe(), before);
  EXPECT_EQ(Counts(), Recount());
  EXPECT_EQ(Counts(), "free=1 plants=2 camomiles=1 cornflowers=1 level2=1");
}

}  // namespace
