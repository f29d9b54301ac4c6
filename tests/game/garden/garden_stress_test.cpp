// The first garden of the game (its shipped configuration, the real beds,
// plants and pests, the shipped quest board) on the manual clock, under
// punishment: a seeded run of ten thousand keys (the debug keys with
// "cheatmode" on, Escape) mixed with the scripts' calls, clicks anywhere,
// clock jumps from 0 to 30 s and focus changes, the garden now and then
// closed and entered again. After every event the garden keeps its rules:
// the phase is one of 0-4, IsDay answers true only in phase 1, and
// "bug_count" counts exactly the pests in the garden's list that are not
// gone and the eyes they hide behind. And the garden closed in the middle of everything at once: a day
// running, pests about, the board shown and its rewards in the air. Meant
// for the sanitizer build as much as the normal one.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/settings.h"
#include "engine/files/file_index.h"
#include "engine/script/message.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/pest_factories.h"
#include "game/plants/plant_factories.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/source_dir.h"

namespace {

// The garden screen as dialogs/garden/interface.lua makes it for the first
// garden, with the buttons and panels the garden looks for.
const char* const kStressStyle = R"(
  npc_config = 'config/world1/npc.ini',
  timer_position = '930,650',
  sell_particle_position = '76,690',
  config_environment = 'config/world1/environment.ini',
  config_fountain = 'config/world1/fountain.lua',
  config_storage = 'config/world1/storage.lua',
  config_water_barrel = 'config/common/waterbarrel.lua',
  config_magic_object = 'config/world1/magic_object.lua',
  config_garden_gates = 'config/world1/gates.ini',
  config_seedbed = 'config/world1/seedbed.ini',
  config_plant_1 = 'config/world1/plant_1.lua',
  config_plant_2 = 'config/world1/plant_2.lua',
  config_plant_3 = 'config/world1/plant_3.lua',
  tex_background = 'game/garden_1/back',
  quest_set = 'config/world1/quest.xml',
)";

const char* const kStressChildren = R"(
  ButtonVisual { name = 'pause', x = 984, y = 34, w = 40, h = 40, on_click = function()
    gStressPauses = (gStressPauses or 0) + 1
  end },
  ButtonVisual { name = 'new_quest', x = 900, y = 34, w = 40, h = 40, on_click = function()
    ShowControl('quest_mirror_dlg')
  end },
  Window { name = 'sell_flowers', x = 900, y = 600, w = 100, h = 40 },
  Window { name = 'pic_sell_flowers', x = 900, y = 560, w = 100, h = 40 },
  QuestMirrorBoard(),
  BlightMirrorPanel(),
)";

// The scripts' calls the stress picks from.
const char* const kStressCalls[] = {
    "StartDay()",
    "ShowControl('quest_mirror_dlg')",
    "HideControl('quest_mirror_dlg')",
    "AcceptQuest()",
    "CompleteQuest()",
    "NextQuest()",
    "MagicPotionFreezeBugs()",
    "MagicPotionCollectHarvest()",
    "MagicPotionWaterFlowers()",
    "GenerateBug(1)",
    "GenerateBug(2)",
    "GenerateBug(4)",
    "MakeSunShine()",
    "Dump()",
    "ProcessQuestAvailability()",
    "SetAllowQuestInfo(false)",
    "SetAllowQuestInfo(true)",
    "ResetShopStarted()",
    "SupplyItem('camomile_bud_1', 3) SupplyItem('bud_collected', 3)",
    "SupplyItem('money', 200)",
    "StartRemoveWeed(10)",
    "StartSellFlower()",
    "StartPlantFlower('config/world1/plant_1.lua', 'eden', 20)",
    "StartBuyPotion(1, 'eden', 30)",
    "SeedbedOnExit()",
    "HideControl('blight_mirror_dlg')",
};

// The debug keys (but R, which swaps the garden's modal for the reload
// script) and Escape.
const char kStressKeys[] = "1ABZXCVDFGHIJLMPQSUW\x1b";

std::string StressReadText(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class GardenStress : public thornmere_test::GardenScreenTest {
 protected:
  void SetUp() override {
    GardenScreenTest::SetUp();
    if (HasFatalFailure()) return;
    const std::string assets = thornmere_test::BuildDir() + "/bin/assets";
    ScanAssetDirectory(TString(assets.c_str()), TString("."));
    // Completing the first garden's final quest moves "curr_quest" past the
    // last one, whose state the garden's entry and day snapshot then read.
    acceptedCounters.insert("g1_q7_state");
    cTimerManager::FindInstance()->AddTimer(TString("mirror"), TString("game"));
    RegisterPlantFactories();
    RegisterPestFactories();
    SetConfig(kSettingCheatMode, "1");
    AddDialog("assets/dialogs/quest_mirror.lua", StressReadText(assets + "/dialogs/quest_mirror.lua"));
    Run("ReadFile('dialogs/quest_mirror.lua')");
    Run("function fn_InterfacePanels_Hide() end function fn_InterfacePanels_Show() end");
    // The script waits for messages, as the game's main script does (a
    // button's click runs inside the waiting script).
    Run("return function() while true do WaitForMessage() end end");
  }
  void TearDown() override {
    SetConfig(kSettingCheatMode, "0");
    GardenScreenTest::TearDown();
  }

  cGameWindow* Enter() {
    screen = OpenGarden(kStressStyle, kStressChildren);
    return screen;
  }
  void Leave() {
    CloseGarden();
    screen = nullptr;
  }

  // The rules every event must leave intact.
  ::testing::AssertionResult Holds() {
    if (!screen) return ::testing::AssertionFailure() << "no garden";
    const int phase = screen->GetPhase();
    if (phase < cGameWindow::kCreated || phase > cGameWindow::kFinished)
      return ::testing::AssertionFailure() << "phase " << phase;
    Run("gStressIsDay = IsDay()");
    const bool scriptDay = Global("gStressIsDay") == "true";
    if (screen->IsDay() != (phase == cGameWindow::kDay) || scriptDay != (phase == cGameWindow::kDay))
      return ::testing::AssertionFailure()
             << "IsDay " << screen->IsDay() << " (script " << scriptDay << ") in phase " << phase;
    // The pests about and the eyes they hide behind (each eyes a pest of
    // its own, owned by the pest that hides).
    int alive = 0;
    for (const auto& pest : screen->GetPests()) {
      if (pest->GetState() == cBeetle::kGone) continue;
      ++alive;
      const auto* hider = dynamic_cast<const cBeetleBase*>(pest.get());
      const cBeetleBase* eyes = hider ? hider->GetDecoy() : nullptr;
      if (eyes && eyes->GetState() != cBeetle::kGone) ++alive;
    }
    if (Get("bug_count") != alive)
      return ::testing::AssertionFailure() << "bug_count " << Get("bug_count") << " with " << alive
                                           << " pests about (" << screen->GetPests().size() << " listed)";
    return ::testing::AssertionSuccess();
  }

  void Key(uint8_t key) { Send(wtest::Event(kEventKeyUp, 0, 0, key)); }

  cGameWindow* screen = nullptr;
};

TEST_F(GardenStress, TenThousandKeysWithCallsClicksClockJumpsAndFocusChanges) {
  ASSERT_NE(Enter(), nullptr);
  Tick(10);
  ASSERT_TRUE(Holds());
  TEventPump& pump = scope.Platform()->GetEventPump();
  bool active = true;
  std::mt19937 random(20261215u);
  auto pick = [&random](int n) { return static_cast<int>(random() % static_cast<uint32_t>(n)); };
  const uint32_t jumps[] = {0, 10, 10, 35, 35, 100, 500, 1000, 5000, 30000};
  int keys = 0, days = 0, closes = 0;
  std::vector<int> phasesSeen(5, 0);
  std::deque<std::string> recent;  // the last events, for a failure's message
  const auto lastEvents = [&recent] {
    std::string out;
    for (const std::string& e : recent) out += "\n  " + e;
    return out;
  };
  for (int event = 0; keys < 10000; ++event) {
    std::string what;
    const int roll = pick(100);
    if (roll < 75) {
      const uint8_t key = static_cast<uint8_t>(kStressKeys[pick(static_cast<int>(sizeof kStressKeys) - 1)]);
      what = "key " + std::to_string(key);
      Key(key);
      ++keys;
    } else if (roll < 82) {
      what = kStressCalls[pick(static_cast<int>(std::size(kStressCalls)))];
      Run(what);
    } else if (roll < 86) {
      const int x = pick(1024), y = pick(768);
      what = "click " + std::to_string(x) + "," + std::to_string(y);
      Click(x, y);
    } else if (roll < 97) {
      const uint32_t ms = jumps[pick(static_cast<int>(std::size(jumps)))];
      what = "tick " + std::to_string(ms);
      Tick(ms);
    } else if (roll < 99) {
      if (pick(2) == 0) {
        active = !active;
        what = active ? "focus back" : "focus lost";
        pump.SetAppActive(active);
      } else {
        what = "deactivated";
        manager->PostMessage(new TMessage(cGameWindow::kMsgDeactivated, TString(), nullptr));
        Idle();
      }
    } else if (pick(8) == 0) {
      what = "leave and enter";
      Leave();
      ASSERT_EQ(Get("bug_count"), 0) << "event " << event << lastEvents();
      ASSERT_EQ(cFxFlyImageReward::GetActiveCount(), 0u) << "event " << event << lastEvents();
      // A finished garden stays finished: the next visit may find it anywhere
      // on its way to the gates.
      Set("lvl_gates", pick(6));
      ASSERT_NE(Enter(), nullptr) << "event " << event << lastEvents();
      ++closes;
    } else {
      what = "tick 10";
      Tick(10);
    }
    // The recording display keeps every call: only the present's matter.
    if (device) device->ClearCalls();
    recent.push_back(std::to_string(event) + " " + what + " -> phase " + std::to_string(screen->GetPhase()) +
                     ", bug_count " + std::to_string(Get("bug_count")));
    if (recent.size() > 16) recent.pop_front();
    ASSERT_TRUE(Holds()) << "event " << event << ": " << what << "; the last events:" << lastEvents();
    ++phasesSeen[static_cast<size_t>(screen->GetPhase())];
    if (screen->GetPhase() == cGameWindow::kDay && what == "StartDay()") ++days;
  }
  // The run reached what it is meant to shake.
  EXPECT_GT(days, 0);
  EXPECT_GT(closes, 0);
  EXPECT_GT(phasesSeen[cGameWindow::kDay], 0);
  EXPECT_GT(phasesSeen[cGameWindow::kShop], 0);
  pump.SetAppActive(true);
}

// The garden closed with everything under way: a day running, pests about,
// the board shown with its rewards in the air. Nothing of the garden
// outlives it: its pests and objects are gone, the rewards are paid.
TEST_F(GardenStress, ClosedMidDayWithTheBoardShownAndRewardsInTheAir) {
  ASSERT_NE(Enter(), nullptr);
  Tick(10);
  ASSERT_EQ(screen->GetPhase(), cGameWindow::kShop);
  Run("HideControl('blight_mirror_dlg') StartDay()");
  ASSERT_EQ(screen->GetPhase(), cGameWindow::kDay);
  for (int i = 0; i < 3; ++i) Key('Z');
  for (int i = 0; i < 20; ++i) Tick(35);
  Run("ShowControl('quest_mirror_dlg')");
  for (int i = 0; i < 30; ++i) Tick(35);  // the board has dropped in
  cQuestManager* quests = cQuestManager::FindInstance();
  ASSERT_NE(quests, nullptr);
  const cQuest* quest = quests->GetLine(1).empty() ? nullptr : quests->GetLine(1)[0].get();
  ASSERT_NE(quest, nullptr);
  Run("AcceptQuest()");
  Set(quest->GetItemName().CStr(), quest->GetRequestedCount());
  Set("bud_collected", quest->GetRequestedCount());
  const int money = Get("money");
  Run("CompleteQuest() NextQuest()");
  Tick(35);
  ASSERT_EQ(screen->GetPhase(), cGameWindow::kDay);
  ASSERT_GT(cFxFlyImageReward::GetActiveCount(), 0u) << "the rewards fly";
  int alive = 0;
  for (const auto& pest : screen->GetPests()) alive += pest->GetState() != cBeetle::kGone ? 1 : 0;
  ASSERT_GT(alive, 0) << "pests are about";
  ASSERT_TRUE(Holds());

  Leave();
  for (int i = 0; i < 10; ++i) Tick(35);
  DeleteAllEffects();
  EXPECT_EQ(Get("bug_count"), 0);
  EXPECT_EQ(cFxFlyImageReward::GetActiveCount(), 0u);
  EXPECT_GT(Get("money"), money) << "the rewards in the air are paid";
  EXPECT_EQ(Objects()->GetObjectCount(), 0u);
  EXPECT_EQ(Global("AcceptQuest"), "<nil>");
  // And the garden enters again and plays.
  ASSERT_NE(Enter(), nullptr);
  Tick(10);
  EXPECT_TRUE(Holds());
}

// A quest handed in while pests are about stores the next quest's
// checkpoint with their count; a restart from that checkpoint enters a
// garden without them, so "bug_count" starts at 0.
TEST_F(GardenStress, ACheckpointTakenMidDayComesBackWithoutItsPests) {
  ASSERT_NE(Enter(), nullptr);
  Tick(10);
  Run("HideControl('blight_mirror_dlg') StartDay()");
  Key('Z');
  Key('Z');
  Run("ShowControl('quest_mirror_dlg')");
  for (int i = 0; i < 30; ++i) Tick(35);  // the board has dropped in
  const cQuest* quest = cQuestManager::FindInstance()->GetLine(1).at(0).get();
  Run("AcceptQuest()");
  Set(quest->GetItemName().CStr(), quest->GetRequestedCount());
  Set("bud_collected", quest->GetRequestedCount());
  Run("CompleteQuest() NextQuest()");
  for (int i = 0; i < 100 && Get("quests_completed") == 0; ++i) Tick(35);
  ASSERT_EQ(Get("quests_completed"), 1);
  ASSERT_EQ(screen->GetPhase(), cGameWindow::kDay);
  ASSERT_GT(Get("bug_count"), 0) << "pests about when the checkpoint was stored";
  ASSERT_TRUE(Holds());
  const int next = Get("curr_quest");
  ASSERT_EQ(next, 2);

  Leave();
  Set("restart_flag", 1);
  ASSERT_NE(Enter(), nullptr);
  EXPECT_EQ(Get("curr_quest"), next);
  EXPECT_EQ(Get("bug_count"), 0);
  EXPECT_TRUE(screen->GetPests().empty());
  Tick(10);
  EXPECT_TRUE(Holds());
}

}  // namespace
