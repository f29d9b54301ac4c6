// A player's progress in the real program, played through its screens with
// the debug keys off and the tutorial not skipped: a new player is added in
// the player choice, enters the first garden from the map and plays its
// first three tutorial days, the shop taking clicks after each; the program
// is ended in the shop (termination signal), in the middle of a day (the
// quit question's Yes) and with the laboratory open (signal), and each start
// on the same data folder brings the whole save back as it was left (the
// player's money, beds, buds, quests, trophies, garden progress and the
// rest: restart_check.h). Escape opens and closes the pause once each, the
// pause leaves for the map and the garden comes back as it was left. A
// second garden, entered once the first is at its second quest, starts from
// its own resources on its own first quest, and keeps its handed-in quests
// when it is left and entered again.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>

#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buildings/garden_gates.h"
#include "game/shell/cutscenes/cutscene_window.h"
#include "game/shell/game_main.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/restart_check.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/garden/content_figures.h"

namespace {

using shelltest::ControlUp;
using shelltest::Showed;

constexpr const char* kQuit = "dialogs/quit.lua";
// The first garden's first bed, below its flower's spot.
constexpr int kBedX = 300, kBedY = 356;
constexpr int kShop = 3, kDay = 1;

using Snapshot = std::map<std::string, int>;

// What a restart must bring back: the whole of the player's save.
shelltest::GameState Take() { return shelltest::WholeGameState(); }
// What of it came back otherwise since `before` (restart_check.h).
std::vector<std::string> LostSince(const shelltest::GameState& before) {
  return shelltest::RestartLosses(before, Take());
}

cGardenGatesBuilding* TheGardenGates() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return nullptr;
  for (cGameObject* object : objects->GetObjects())
    if (auto* gates = dynamic_cast<cGardenGatesBuilding*>(object)) return gates;
  return nullptr;
}

int Phase() { return shelltest::GardenPhase(); }

std::string Action() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  return objects ? std::string(objects->GetActionName().CStr()) : "";
}

bool Gone(const char* name) { return !shelltest::WindowShowing(name); }

// The hint's panel is on the screen with its OK (nothing covers it).
bool HintOkShown() {
  cHintManager* hints = cHintManager::FindInstance();
  cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
  TWindow* ok = overlay ? overlay->FindChild(TString("hint_ok"), -1) : nullptr;
  return ok && ok->IsShown() && !overlay->IsCovered();
}

std::string CurrentHint() {
  cHintManager* hints = cHintManager::FindInstance();
  cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
  cHintWrapper* hint = overlay ? overlay->GetCurrentHint() : nullptr;
  return hint ? std::string(hint->GetName().CStr()) : "";
}

class ProgressProgram : public shelltest::InProcessProgram {
 protected:
  // The recording display: nothing is drawn, so a start and its days cost
  // only the game's own updates.
  ProgressProgram() : InProcessProgram("progress-program", Display::kRecording) {
    // The steps answer the welcome.
    answersWelcome_ = false;
    returningPlayer_ = false;
    cheatMode_ = false;
  }

  // One start of the program on the data folder as it stands: each step
  // waits for its dialog on top and its condition, then queues its input;
  // the last one ends the program. While a day runs and nothing is awaited
  // but the day, each wait of the pump passes more game time. False when
  // the run stopped early.
  bool Play(const std::vector<Step>& steps) {
    StepPlay play;
    play.maxWaits = kMaxWaits;
    play.dayStrideMs = kDayStrideMs;
    play.where = [] {
      return "top " + shelltest::TopDialog() + ", phase " + std::to_string(Phase()) + ", action " + Action() +
             ", hint " + CurrentHint() + ", board " +
             std::to_string(shelltest::WindowShowing("quest_mirror_dlg")) + ", welcome " +
             std::to_string(shelltest::WindowShowing("blight_mirror_dlg")) + ", quest " +
             std::to_string(Count("curr_quest")) + " states " + std::to_string(Count("g1_q1_state")) +
             std::to_string(Count("g1_q2_state")) + std::to_string(Count("g1_q3_state")) + ", day " +
             std::to_string(Count("day_elapsed"));
    };
    play.answer = [this](TWindow*, const std::string& top, uint64_t now, bool) {
      return top == kGardenModal && Board(now);
    };
    const bool played = PlaySteps(steps, play);
    // Later starts find the player this one made.
    returningPlayer_ = true;
    return played;
  }

  // While boards_ is on, the quest board is answered whenever it has come
  // in, as a player would: a gathered quest handed in and its rewards
  // taken, an offered one accepted, else closed. A hint left uncovered over
  // it is noted in boardsCovering_. True when it clicked.
  bool Board(uint64_t now) {
    if (!boards_) return false;
    if (!Gone("quest_mirror_dlg")) boardSeenAt_ = now;
    cGameWindow* garden = shelltest::GardenWindow();
    if (!garden || !Showed("quest_mirror_dlg") || now < boardClickAt_ + 300) return false;
    cHintManager* hints = cHintManager::FindInstance();
    if (hints && hints->GetOverlay() && hints->GetOverlay()->GetCurrentHint() &&
        !hints->GetOverlay()->IsCovered())
      boardsCovering_.push_back(CurrentHint());
    TWindow* board = garden->FindChild(TString("quest_mirror_dlg"), -1);
    for (const char* name : {"accept_quest", "complete_quest", "next_quest", "close_mirror"})
      if (ControlUp(name, board)) {
        ClickChild(board, name);
        boardClickAt_ = now;
        return true;
      }
    return false;
  }
  // The board has been away for a while (it does not come back at once).
  bool BoardQuiet() const {
    return Gone("quest_mirror_dlg") && clock_.GetMilliseconds() >= boardSeenAt_ + 1500;
  }

  bool boards_ = false;
  uint64_t boardSeenAt_ = 0, boardClickAt_ = 0;
  std::vector<std::string> boardsCovering_;

  // Game time a wait of the pump adds during a day: several of the
  // garden's updates per frame.
  static constexpr uint32_t kDayStrideMs = 60;
  static constexpr int kMaxWaits = 200000;
  void Escape() { Key(27, 27); }
  void Enter() { Key(13, 13); }
  void Type(const std::string& text) {
    for (char c : text) source_.Push(sys::MessageType::kChar, static_cast<unsigned char>(c));
  }
  void ClickHintOk() {
    cHintManager* hints = cHintManager::FindInstance();
    TWindow* ok =
        hints && hints->GetOverlay() ? hints->GetOverlay()->FindChild(TString("hint_ok"), -1) : nullptr;
    ASSERT_NE(ok, nullptr);
    const TRect r = ok->GetScreenRect();
    Click((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  // From the main menu into the garden the map offers by itself (the one
  // the player was in), no story.
  std::vector<Step> BackIntoTheGarden() {
    return {{kMenu, nullptr, [this](TWindow*) { Click(kMenuX, kMenuPlayY); }},
            {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
            {kGardenModal, [] { return Phase() == kShop; }, [](TWindow*) {}}};
  }
  static std::vector<Step> Then(std::vector<Step> a, const std::vector<Step>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
  }
};

TEST_F(ProgressProgram, ANewPlayersGardenSurvivesEveryWayTheProgramEnds) {
  std::vector<std::string> actionsAfterDays, toolsAfterDays;
  boards_ = true;
  shelltest::GameState shop, midDay, lab;
  // 1. A new player, the map, the first garden's story and its tutorial days.
  std::vector<Step> first = {
      {"dialogs/chooseplayer.lua", nullptr,
       [this](TWindow*) {
         Type("Ann");
         Enter();
       }},
      // The map offers the first garden by itself.
      {kMenu, nullptr, [this](TWindow*) { Click(kMenuX, kMenuPlayY); }},
      {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
      {"cutscene_window", nullptr, [this](TWindow* m) { ClickChild(m, "btn_skip"); }},
      // The welcome of a fresh garden, then the tutorial's first hint over it.
      {kGardenModal, [] { return Phase() == kShop && Showed("blight_mirror_dlg"); },
       [this](TWindow* m) {
         EXPECT_EQ(Count("already_played"), 1);
         EXPECT_EQ(Count("g1_q1_state"), 2) << "the first quest is reached on the first entry";
         ClickChild(m, "blight_ok");
       }},
      {kGardenModal,
       [] { return Gone("blight_mirror_dlg") && CurrentHint() == "hint_group_welcome" && HintOkShown(); },
       [this](TWindow*) { ClickHintOk(); }},
  };
  for (int day = 1; day <= 3; ++day) {
    first.push_back({kGardenModal,
                     [day] {
                       return Phase() == kShop && Count("day_elapsed") == day - 1 &&
                              Gone("quest_mirror_dlg") && ControlUp("start_day");
                     },
                     [this](TWindow* m) { ClickChild(m, "start_day"); }});
    // After the day the quest board may come (answered by Board()).
    // The shop takes clicks: its dig tool, then (the first day) the first bed.
    first.push_back({kGardenModal,
                     [this, day] { return Phase() == kShop && Count("day_elapsed") == day && BoardQuiet(); },
                     [this, &actionsAfterDays](TWindow* m) {
                       actionsAfterDays.push_back(Action());
                       RestClick(m, "btn_remove_weed");
                     }});
    first.push_back({kGardenModal, [] { return true; },
                     [this, day, &toolsAfterDays](TWindow*) {
                       toolsAfterDays.push_back(Action());
                       if (day == 1) RestClick(kBedX, kBedY);
                     }});
  }
  first.push_back({kGardenModal, [] { return Phase() == kShop; },
                   [this, &shop](TWindow*) {
                     shop = Take();
                     Signal();
                   }});
  ASSERT_TRUE(Play(first));
  EXPECT_EQ(actionsAfterDays, (std::vector<std::string>{"ShopClick", "ShopClick", "ShopClick"}));
  // The first shop's lesson of the shovel, passed over for the first day,
  // still stands after it: the first dig is the lesson's.
  EXPECT_EQ(toolsAfterDays, (std::vector<std::string>{"ActHintDig", "RemoveWeed", "RemoveWeed"}));
  EXPECT_TRUE(boardsCovering_.empty()) << "a hint over the quest board: " << boardsCovering_.front();
  EXPECT_EQ(shop["garden 1's day: day_elapsed"], 3);
  EXPECT_EQ(shop["player: garden_1_progress"], 1);
  EXPECT_EQ(shop["garden 1's day: level_time"], 90);
  EXPECT_EQ(shop["garden 1's day: seedbed_1_digged"], 1) << "the first day's click on the first bed digs it";

  // 2. Back from the shop after the signal; Escape pauses and closes the
  //    pause once each; the pause leaves for the map and the garden comes
  //    back as left; a day is begun and the window's close is answered Yes
  //    in its middle.
  shelltest::GameState afterMap;
  ASSERT_TRUE(Play(Then(
      BackIntoTheGarden(),
      {{kGardenModal, nullptr,
        [&](TWindow*) {
          EXPECT_EQ(LostSince(shop), std::vector<std::string>()) << "ended in the shop";
          Escape();
        }},
       {kPause, nullptr, [this](TWindow*) { Escape(); }},
       // Closed by Escape, the pause does not open again at
       // the key's release.
       {kGardenModal, nullptr, [this](TWindow*) { Escape(); }},
       {kPause, nullptr, [this](TWindow* m) { ClickChild(m, "to_map"); }},
       {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
       // The board the garden brings up is answered first: it
       // covers the garden, its "Start the day" too.
       {kGardenModal, [] { return Phase() == kShop && Gone("quest_mirror_dlg") && ControlUp("start_day"); },
        [&](TWindow* m) {
          afterMap = Take();
          ClickChild(m, "start_day");
        }},
       {kGardenModal, [] { return Phase() == kDay && Count("day_elapsed") == 4; },
        [&](TWindow*) {
          midDay = Take();
          source_.Push(sys::MessageType::kClose, 0);
        }},
       {kQuit, nullptr, [this](TWindow*) { Enter(); }}})));
  EXPECT_EQ(shelltest::RestartLosses(shop, afterMap), std::vector<std::string>())
      << "left for the map and entered again";

  // 3. Back from the middle of the day (it counts, in the shop); the
  //    laboratory opens and the signal ends the program.
  const std::vector<Step> fromTheDay = {
      {kGardenModal, nullptr,
       [&](TWindow*) {
         EXPECT_EQ(LostSince(midDay), std::vector<std::string>()) << "ended in the middle of a day";
       }},
      // The board that comes with the shop takes the presses while it
      // shows: the laboratory after it.
      {kGardenModal, [this] { return BoardQuiet(); }, [&](TWindow* m) { RestClick(m, "btn_laboratory"); }},
      {"laboratory", nullptr, [&](TWindow*) {
         lab = Take();
         Signal();
       }}};
  ASSERT_TRUE(Play(Then(BackIntoTheGarden(), fromTheDay)));

  // 4. Back from the laboratory.
  ASSERT_TRUE(Play(Then(BackIntoTheGarden(), {{kGardenModal, nullptr, [&](TWindow*) {
                                                 EXPECT_EQ(LostSince(lab), std::vector<std::string>())
                                                     << "ended with the laboratory open";
                                                 EXPECT_EQ(Count("pnl_sell_screen_state"), 0);
                                                 Signal();
                                               }}})));
}

// The second garden, reached once the first is at its second quest: its own
// resources and first quest; left through the pause with two quests handed
// in, it keeps them (and its quest goes on from the third).
TEST_F(ProgressProgram, TheSecondGardenKeepsItsOwnQuestLine) {
  returningPlayer_ = true;
  Snapshot entered, again;
  const std::vector<Step> steps = {
      {kMenu, nullptr,
       [this](TWindow*) {
         // The first garden as play leaves it at its second quest, with the
         // second garden opened by its gates.
         cContextManager* vars = cContextManager::GetInstance();
         for (const auto& [name, value] : std::vector<std::pair<const char*, int>>{{"already_played", 1},
                                                                                   {"g1_q1_state", 4},
                                                                                   {"g1_q2_state", 2},
                                                                                   {"curr_quest", 2},
                                                                                   {"quest_line_2", 2},
                                                                                   {"tutorial_skipped", 1},
                                                                                   {"garden_1_progress", 1},
                                                                                   {"garden_2_progress", 1},
                                                                                   {"curr_garden", 0}})
           vars->SetItemCount(TString(name), value);
         vars->SetItemCount(TString("money"), 555);
         Click(kMenuX, kMenuPlayY);
       }},
      {kMap, nullptr, [this](TWindow*) { Click(350, 340); }},
      {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
      {"cutscene_window", nullptr, [this](TWindow* m) { ClickChild(m, "btn_skip"); }},
      {kGardenModal, [] { return Phase() == kShop; },
       [&](TWindow*) {
         entered = {{"money", Count("money")},
                    {"level_time", Count("level_time")},
                    {"curr_quest", Count("curr_quest")},
                    {"quest_line_2", Count("quest_line_2")},
                    {"g2_q1_state", Count("g2_q1_state")}};
         // Two quests handed in, the third reached, as the board leaves them.
         cContextManager* vars = cContextManager::GetInstance();
         for (const auto& [name, value] : std::vector<std::pair<const char*, int>>{{"g2_q1_state", 4},
                                                                                   {"g2_q2_state", 4},
                                                                                   {"g2_q3_state", 2},
                                                                                   {"curr_quest", 3},
                                                                                   {"quest_line_2", 3}})
           vars->SetItemCount(TString(name), value);
         Escape();
       }},
      {kPause, nullptr, [this](TWindow* m) { ClickChild(m, "to_map"); }},
      {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
      {kGardenModal, [] { return Phase() == kShop; },
       [&](TWindow*) {
         again = {{"g2_q1_state", Count("g2_q1_state")},   {"g2_q2_state", Count("g2_q2_state")},
                  {"g2_q3_state", Count("g2_q3_state")},   {"curr_quest", Count("curr_quest")},
                  {"quest_line_2", Count("quest_line_2")}, {"g1_q2_state", Count("g1_q2_state")}};
         Signal();
       }},
  };
  ASSERT_TRUE(Play(steps));
  EXPECT_EQ(entered, (Snapshot{{"money", thornmere_test::StartMoney(2)},
                               {"level_time", 100},
                               {"curr_quest", 1},
                               {"quest_line_2", 1},
                               {"g2_q1_state", 2}}));
  EXPECT_EQ(again, (Snapshot{{"g2_q1_state", 4},
                             {"g2_q2_state", 4},
                             {"g2_q3_state", 2},
                             {"curr_quest", 3},
                             {"quest_line_2", 3},
                             {"g1_q2_state", 2}}));
}

// The end of the game: a player whose five gardens are finished, their
// medals won, enters the fifth garden from the map; its gates stand open
// (the gates' level the last quest asked for) and a click on them leaves
// the garden for the closing scene, which plays to its end by itself, and
// then the credits, whose Back returns to the map (with that garden's
// panel open).
TEST_F(ProgressProgram, TheLastGardensGatesLeadToTheClosingSceneAndTheCredits) {
  returningPlayer_ = true;
  int cutsceneNumber = 0, stages = 0;
  std::string caption;
  bool gatesOpen = false, credits = false, mapAgain = false;
  const std::vector<Step> steps = {
      {kMenu, nullptr,
       [this](TWindow*) {
         cContextManager* vars = cContextManager::GetInstance();
         std::vector<std::pair<std::string, int>> state = {
             {"already_played", 1}, {"tutorial_skipped", 1}, {"cutscene_seen_5", 1}, {"curr_garden", 0}};
         for (int g = 1; g <= 5; ++g) {
           state.push_back({"trophy_garden_gold" + std::to_string(g), 1});
           state.push_back({"garden_" + std::to_string(g) + "_progress", 2});
           for (int q = 1; q <= 6; ++q)
             state.push_back({"g" + std::to_string(g) + "_q" + std::to_string(q) + "_state", 4});
         }
         for (const auto& [name, value] : state) vars->SetItemCount(TString(name.c_str()), value);
         Click(kMenuX, kMenuPlayY);
       }},
      {kMap, nullptr, [this](TWindow*) { Click(880, 570); }},
      {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
      // The gates' level as the fifth garden's last quest leaves it.
      {kGardenModal, [] { return Phase() == kShop; },
       [](TWindow*) { cContextManager::GetInstance()->SetItemCount(TString("lvl_gates"), 6); }},
      {kGardenModal,
       [] {
         cGardenGatesBuilding* gates = TheGardenGates();
         return gates && gates->IsOpen();
       },
       [&](TWindow*) {
         gatesOpen = true;
         // The pointer rests on the gates (config/world5/gates.ini: the door
         // stands at 480, 170) before the press.
         RestClick(480, 170);
       }},
      {"cutscene_window", nullptr,
       [&](TWindow* m) {
         cutsceneNumber = Count("cutscene");
         auto* scene = dynamic_cast<cCutsceneWindow*>(m->FindChild(TString("cutscene"), -1));
         if (!scene) return;
         stages = static_cast<int>(scene->GetStages().size());
         if (stages > 0 && !scene->GetStages()[0]->GetTexts().empty())
           caption = scene->GetStages()[0]->GetTexts()[0]->GetTextGraphic().GetText().CStr();
       }},
      // Nothing pressed: the scene ends by itself and the credits follow.
      {"dialogs/credits.lua", nullptr,
       [&](TWindow* m) {
         credits = m->FindChild(TString("credits"), -1) != nullptr;
         ClickChild(m, "back");
       }},
      // The map again, with the garden's panel it opens for the garden left.
      {kPanel, nullptr,
       [&](TWindow*) {
         mapAgain = true;
         Signal();
       }},
  };
  ASSERT_TRUE(Play(steps));
  EXPECT_TRUE(gatesOpen);
  EXPECT_EQ(cutsceneNumber, 6);
  EXPECT_GE(stages, 1);
  EXPECT_EQ(caption, "All five gardens are in bloom again.");
  EXPECT_TRUE(credits);
  EXPECT_TRUE(mapAgain);
}

}  // namespace
