// The days without a lost flower in the real program, headless: a returning
// player goes over the world map into the second garden, digs two beds and
// plants a camomile in each with the shop's tools, and plays six days with
// the day's pests switched off (the debug key B): the first bed's flower is
// left to die of thirst on the first day, the second one is watered each
// time it asks. The day of the loss counts for nothing; the five days after
// it count one each, and the trophy for five days running without a loss
// comes at the end of the fifth of them, not a day early. The first day has
// the garden's length (the thirst takes most of it); the days after it are
// 20 seconds long, as a tutorial day's end sets the garden's length anew.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "engine/ui/window_manager.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/game/shell/program_fixture.h"

namespace flowerstreak {

using shelltest::ControlUp;
using shelltest::Showed;

// The second garden's place on the world map and its shop's shovel and
// camomile.
constexpr int kMapX = 350, kMapY = 340;
constexpr int kShovelX = 340, kShovelY = 716, kCamomileX = 484, kCamomileY = 716;
// The days the player plays: the day of the loss and the five after it.
constexpr int kDays = 6;

class FlowerStreakProgram : public shelltest::InProcessProgram {
 protected:
  FlowerStreakProgram() : InProcessProgram("flower-streak-program", Display::kRecording) {}
};

cPlantedFlower* FlowerIn(cGameWindow* garden, std::size_t bed) {
  if (!garden || garden->GetBeds().size() <= bed) return nullptr;
  return dynamic_cast<cPlantedFlower*>(garden->GetBeds()[bed]->GetCurrentPlant());
}

TEST_F(FlowerStreakProgram, TheDayAFlowerIsLostIsNoneOfTheFiveDaysRunning) {
  enum Stage { kWalk, kPlay, kDone } stage = kWalk;
  GardenWalk walk{2, TPoint(kMapX, kMapY)};
  std::string lastTop;
  uint64_t settled = 0;
  HandPress hand;
  // The shop's steps before the first day: the shovel on each bed, then a
  // camomile into each; each a tool taken from the shop, then the bed.
  struct Planting {
    std::size_t bed;
    bool dig;
  } const plantings[] = {{0, true}, {1, true}, {0, false}, {1, false}};
  std::size_t planting = 0;
  bool toolTaken = false;
  // What each day's end left, read as the next shop opens: the days without
  // a loss, the trophy, the flowers in the garden.
  struct Evening {
    int survive = -1, trophy = -1, plants = -1;
  };
  std::map<int, Evening> evenings;
  bool dayBegun = false, pestsSkipped = false;
  auto aim = [&](int x, int y) { AimHand(&hand, x, y); };
  const int status = Run(
      [&] {
        std::string name;
        TWindow* top = WatchTop(name, lastTop, settled);
        const uint64_t now = clock_.GetMilliseconds();
        cGameWindow* garden = Garden();
        // Several of the garden's updates to a frame while a day runs.
        extraMs_ = garden && garden->GetPhase() == cGameWindow::kDay ? 60 : 0;
        if (PressOnItsWay(&hand, &settled)) return true;
        if (stage == kWalk) {
          if (WalkIntoGarden(walk, top, name, now >= settled + 300)) stage = kPlay;
          return true;
        }
        if (!garden) return true;
        if (garden->GetPhase() == cGameWindow::kDay) {
          if (!dayBegun) {
            dayBegun = true;
            // The first day under way: its pests switched off for the whole
            // visit, and the days after it 20 seconds long.
            if (!pestsSkipped) {
              Key('B', 'b');
              cContextManager::GetInstance()->SetItemCount(TString("level_time"), 20);
            }
          }
          if (garden->GetBugManager()) pestsSkipped = garden->GetBugManager()->IsSkipping();
          // The second bed's flower is watered as it asks; the first bed's
          // is left to its thirst.
          if (cPlantedFlower* kept = FlowerIn(garden, 1); kept && kept->IsRequestingWater()) {
            const TPoint at = kept->GetPosition();
            aim(at.x, at.y - 20);
          }
          return true;
        }
        dayBegun = false;
        if (now < settled + 300) return true;
        // What comes up by itself over the shop is answered: a medal's OK,
        // the board closed (or its quest taken where it offers only that),
        // a card's OK.
        if (top && top->FindChild(TString("medal_ok"), -1)) {
          ClickChild(top, "medal_ok");
          settled = now;
          return true;
        }
        if (name != kGardenModal || garden->GetPhase() != cGameWindow::kShop) return true;
        if (Showed("quest_mirror_dlg")) {
          for (const char* button : {"close_mirror", "accept_quest"})
            if (ControlUp(button, "quest_mirror_dlg")) {
              TWindow* board = garden->FindChild(TString("quest_mirror_dlg"), -1);
              const TRect r = board->FindChild(TString(button), -1)->GetScreenRect();
              aim((r.left + r.right) / 2, (r.top + r.bottom) / 2);
              break;
            }
          return true;
        }
        if (cHintManager* hints = cHintManager::FindInstance()) {
          cWndOverlay* overlay = hints->GetOverlay();
          TWindow* ok = overlay ? overlay->FindChild(TString("hint_ok"), -1) : nullptr;
          if (ok && ok->IsShown() && !overlay->IsCovered()) {
            const TRect r = ok->GetScreenRect();
            aim((r.left + r.right) / 2, (r.top + r.bottom) / 2);
            return true;
          }
        }
        const int day = Count("day_elapsed");
        if (day > 0 && !evenings.count(day))
          evenings[day] = {Count("day_plant_survive"), Count("trophy_5day_plant"), Count("plant_count")};
        if (day >= kDays) {
          stage = kDone;
          return false;
        }
        if (planting < std::size(plantings)) {
          const Planting& p = plantings[planting];
          const auto& bed = garden->GetBeds().at(p.bed);
          if (!toolTaken) {
            if (ActionName() != "ShopClick") return now < settled + 5000;
            if (p.dig)
              aim(kShovelX, kShovelY);
            else
              aim(kCamomileX, kCamomileY);
            toolTaken = true;
            return true;
          }
          if (ActionName() == "ShopClick") {
            // The tool's work is done once the bed shows it.
            if (p.dig ? bed->IsDug() : bed->GetCurrentPlant() != nullptr) {
              ++planting;
              toolTaken = false;
            }
            return now < settled + 5000;
          }
          const TPoint at = bed->GetPosition();
          aim(at.x, at.y);
          return true;
        }
        if (ActionName() != "ShopClick") return true;
        TWindow* start = garden->FindChild(TString("start_day"), -1);
        if (!start || !start->IsShown()) return true;
        const TRect r = start->GetScreenRect();
        aim((r.left + r.right) / 2, (r.top + r.bottom) / 2);
        return true;
      },
      400000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped on day " << Count("day_elapsed") << ", planting " << planting
                          << ", under " << lastTop << "\n"
                          << LogText();
  EXPECT_TRUE(pestsSkipped);
  // The losses, as the game logged them: the first bed's flower, of thirst,
  // on the first day; no other.
  const std::string log = LogText();
  const std::regex death(R"(garden 2, day (\d+): the \w+ of bed (\d+) died: (.*))");
  std::vector<std::string> losses;
  for (auto it = std::sregex_iterator(log.begin(), log.end(), death); it != std::sregex_iterator(); ++it)
    losses.push_back("day " + (*it)[1].str() + ", bed " + (*it)[2].str());
  ASSERT_EQ(losses, std::vector<std::string>{"day 1, bed 1"}) << "the losses were not the ones planned";
  // A flower stood in the garden at every day's end.
  for (const auto& [day, evening] : evenings) EXPECT_GT(evening.plants, 0) << "day " << day;
  // The day of the loss counts for nothing; each day after it counts one,
  // and the trophy comes with the fifth.
  ASSERT_EQ(evenings.size(), static_cast<std::size_t>(kDays));
  for (int day = 1; day <= kDays; ++day) {
    EXPECT_EQ(evenings[day].survive, day - 1)
        << "after day " << day << ": the days without a lost flower (the first day lost one)";
    EXPECT_EQ(evenings[day].trophy, day == kDays ? 1 : 0)
        << "after day " << day << ": \"Not a single flower lost for five days running\" "
        << (day < kDays ? "came early" : "did not come");
  }
}

}  // namespace flowerstreak
