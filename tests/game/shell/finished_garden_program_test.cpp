// A finished garden in the real program, played through its screens with
// the debug keys off: the player's file is prepared at the main menu with
// the first garden at its fifth quest (the buds it asks for gathered in the
// shop), the quest is handed in on the board, the gates open and the board
// offers the gates quest. Whichever way the player goes on, the gates quest
// is paid once: handed in at once on the board, or on the way out through
// the open gates. The finished garden is then entered again from the map
// and left through its gates and through the pause, each time back on the
// map; a board with no quest left says so. Nothing is logged as an error.
// The presses a player may make where nothing is to be had (a garden the map
// has not opened, the closed gates, the board with no quest left) change
// nothing and log no error either.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/sys/sdl/native_message.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/trophies/trophy_manager.h"
#include "game/plants/buildings/garden_gates.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/restart_check.h"
#include "tests/game/shell/shell_test_support.h"

namespace finishedgarden {
namespace {

using shelltest::ControlUp;
using shelltest::Showed;

constexpr const char* kBoard = "quest_mirror_dlg";
// Where the first and third gardens lie on the map, and the first garden's
// gates (config/world1/gates.ini).
constexpr int kMapGarden3X = 540, kMapGarden3Y = 560;
constexpr int kGatesX = 480, kGatesY = 170;
// The gates quest's rewards (config/world1/quest.xml, quest_6).
constexpr int kGatesCoins = 90, kGatesWater = 2;

int Phase() { return shelltest::GardenPhase(); }

cGardenGatesBuilding* TheGates() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return nullptr;
  for (cGameObject* object : objects->GetObjects())
    if (auto* gates = dynamic_cast<cGardenGatesBuilding*>(object)) return gates;
  return nullptr;
}
bool GatesOpen() {
  cGardenGatesBuilding* gates = TheGates();
  return gates && gates->IsOpen();
}

bool Gone(const char* name) { return !shelltest::WindowShowing(name); }
// No medal is shown or waits to be (one waits while the board is up).
bool NoMedalComing() {
  cTrophyManager* trophies = cTrophyManager::GetInstance();
  return !trophies || (!trophies->EffectRunning() && trophies->GetQueue().empty());
}
// The board is up with exactly this button of its row to press.
bool BoardOffers(const char* button) { return Showed(kBoard) && ControlUp(button, kBoard); }

class FinishedGardenProgram : public shelltest::InProcessProgram {
 protected:
  FinishedGardenProgram() : InProcessProgram("finished-garden-program", Display::kRecording) {
    returningPlayer_ = true;
    cheatMode_ = false;
  }

  // One start of the program: each step waits for its dialog on top and
  // its condition, then queues its input; a medal that comes on the way is
  // answered with its OK. The last step ends the program. False when the
  // run stopped early. everyWait, when given, runs at each wait first.
  bool Play(const std::vector<Step>& steps, std::function<void()> everyWait = nullptr) {
    StepPlay play;
    play.maxWaits = kMaxWaits;
    play.everyWait = std::move(everyWait);
    play.dayStrideMs = 60;
    play.where = [] {
      return "top " + shelltest::TopDialog() + ", phase " + std::to_string(Phase()) + ", board " +
             std::to_string(Showed(kBoard));
    };
    play.onMedal = [this](TWindow* medal) {
      // A medal waits for the board: its dialog never opens over it.
      if (shelltest::WindowShowing(kBoard)) medalsOverBoard_.push_back(medal->GetName().CStr());
      ++medals_;
    };
    return PlaySteps(steps, play);
  }

  void ClickOnBoard(TWindow* garden, const char* button) {
    TWindow* board = garden->FindChild(TString(kBoard), -1);
    ASSERT_NE(board, nullptr);
    ClickChild(board, button);
  }

  // The player's file as the first garden's fourth hand-in leaves it (the
  // tutorial over, the fifth quest reached and accepted); with
  // secondFinished, the second garden played to its end before.
  static void PrepareThePlayer(bool secondFinished) {
    cContextManager* vars = cContextManager::GetInstance();
    std::vector<std::pair<std::string, int>> state = {
        {"already_played", 1},    {"tutorial_skipped", 1}, {"cutscene_seen_1", 1}, {"curr_garden", 0},
        {"garden_1_progress", 1}, {"g1_q5_state", 2},      {"curr_quest", 5},      {"quest_line_2", 5}};
    for (int q = 1; q <= 4; ++q) state.push_back({"g1_q" + std::to_string(q) + "_state", 4});
    if (secondFinished) {
      state.push_back({"garden_2_progress", 2});
      state.push_back({"cutscene_seen_2", 1});
      for (int q = 1; q <= 6; ++q) state.push_back({"g2_q" + std::to_string(q) + "_state", 4});
    }
    for (const auto& [name, value] : state) vars->SetItemCount(TString(name.c_str()), value);
    // The game loads it from here on as the player's save.
    vars->SavePersistent();
    vars->SaveItems();
  }

  // From the main menu over the map into the first garden's shop.
  std::vector<Step> IntoTheFirstGarden(std::function<void()> atMenu) {
    return Then(
        ToTheFirstGarden(atMenu),
        {{kGardenModal, [] { return Phase() == cGameWindow::kShop || Phase() == cGameWindow::kFinished; },
          [](TWindow*) {}}});
  }

  // In the shop: the fifth quest's buds gathered and the gates at their
  // last gem; the board hands the quest in, the gates open and the board
  // offers the gates quest (accepted here). The money and water before the
  // gates quest's pay go to *before.
  std::vector<Step> FinishTheGarden(std::map<std::string, int>* before) {
    return {{kGardenModal, nullptr,
             [this](TWindow* m) {
               cContextManager* vars = cContextManager::GetInstance();
               for (const auto& [name, value] : std::vector<std::pair<const char*, int>>{
                        {"lvl_gates", 5}, {"cornflower_bud_1", 34}, {"bud_collected", 34}, {"money", 300}})
                 vars->SetItemCount(TString(name), value);
               if (!Showed(kBoard)) RestClick(m, "new_quest");
             }},
            {kGardenModal, [] { return BoardOffers("complete_quest"); },
             [this](TWindow* m) { ClickOnBoard(m, "complete_quest"); }},
            {kGardenModal, [] { return BoardOffers("next_quest"); },
             [this](TWindow* m) { ClickOnBoard(m, "next_quest"); }},
            // The gates open; the board offers the gates quest.
            {kGardenModal, [] { return GatesOpen() && BoardOffers("accept_quest"); },
             [this, before](TWindow* m) {
               cContextManager::GetInstance()->SetItemCount(TString("water"), 0);
               (*before)["money"] = Count("money");
               (*before)["water"] = Count("water");
               ClickOnBoard(m, "accept_quest");
             }}};
  }

  // Each case starts from a data folder of its own.
  void FreshDataFolder() {
    std::filesystem::remove_all(root_ / "data");
    std::filesystem::create_directories(root_ / "data");
  }

  // Once ready holds, the pointer comes to the gates (a little below their
  // top) from the offset from and rests there, pressing nothing, for 60
  // waits of the pump while the garden's updates find what lies under it;
  // then look reads what the garden shows.
  std::vector<Step> PointerRestsOnTheGates(std::function<bool()> ready, TPoint from,
                                           std::function<void(TWindow*)> look) {
    const TPoint at(kGatesX, kGatesY + 40);
    return {{kGardenModal, std::move(ready),
             [this, at, from](TWindow*) {
               source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x + from.x, at.y + from.y);
               source_.Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
               restFrom_ = waits_;
             }},
            {kGardenModal, [this] { return waits_ > restFrom_ + 60; }, std::move(look)}};
  }

  // The wait a pointer came to rest at (PointerRestsOnTheGates).
  int restFrom_ = 0;
  // The medals answered, and those whose dialog came over the quest board.
  int medals_ = 0;
  std::vector<std::string> medalsOverBoard_;
  static constexpr int kMaxWaits = 120000;
};

// The gates quest is paid whichever way the player goes on from its Accept:
// its hand-in is offered at once and taken, or the board is closed and the
// open gates are the way out. Either way the pay is counted once, stays
// paid when the finished garden is entered again, and a second garden
// finished before keeps its progress.
TEST_F(FinishedGardenProgram, TheGatesQuestIsPaidWhicheverWayThePlayerGoesOn) {
  enum GoOn { kHandInAtOnce, kStraightToTheGates, kPauseThenTheGates, kEscapeAsTheRewardsFly };
  struct Way {
    const char* name;
    GoOn goOn;
    bool secondFinished;
  };
  for (const Way& way :
       {Way{"hand-in at once", kHandInAtOnce, false}, Way{"straight to the gates", kStraightToTheGates, true},
        Way{"out through the pause, entered again, then the gates", kPauseThenTheGates, false},
        Way{"Escape while the rewards fly, out through the pause", kEscapeAsTheRewardsFly, false}}) {
    SCOPED_TRACE(way.name);
    FreshDataFolder();
    std::map<std::string, int> before, paid, again, progress;
    // The whole save as the finished garden was left, and after a restart.
    shelltest::GameState againWhole, restartedWhole;
    bool offeredAtOnce = false;
    std::vector<Step> steps =
        Then(IntoTheFirstGarden([&] { PrepareThePlayer(way.secondFinished); }), FinishTheGarden(&before));
    if (way.goOn == kEscapeAsTheRewardsFly) {
      // Escape comes with the same update as the press that sends the
      // rewards flying; the pause's way to the map follows at once.
      steps = Then(steps, {{kGardenModal, [] { return BoardOffers("complete_quest"); },
                            [&](TWindow* m) {
                              offeredAtOnce = true;
                              ClickOnBoard(m, "complete_quest");
                            }},
                           {kGardenModal, [] { return BoardOffers("next_quest"); },
                            [this](TWindow* m) {
                              ClickOnBoard(m, "next_quest");
                              source_.Push(sys::MessageType::kKeyDown, 27);
                              source_.Push(sys::MessageType::kKeyUp, 27);
                            }},
                           {kPause, nullptr, [this](TWindow* m) { ClickChild(m, "to_map"); }},
                           {kPanel, nullptr, [&](TWindow*) {
                              paid = {{"money", Count("money")}, {"water", Count("water")}};
                            }}});
    } else if (way.goOn == kHandInAtOnce) {
      steps = Then(
          steps, {{kGardenModal, [] { return BoardOffers("complete_quest"); },
                   [&](TWindow* m) {
                     offeredAtOnce = true;
                     ClickOnBoard(m, "complete_quest");
                   }},
                  {kGardenModal, [] { return BoardOffers("next_quest"); },
                   [this](TWindow* m) { ClickOnBoard(m, "next_quest"); }},
                  // The last quest's hand-in closes the board.
                  {kGardenModal, [] { return Count("g1_q6_state") >= 3 && Gone(kBoard) && NoMedalComing(); },
                   [&](TWindow*) {
                     paid = {{"money", Count("money")}, {"water", Count("water")}};
                     RestClick(kGatesX, kGatesY);
                   }}});
    } else {
      steps = Then(steps, {{kGardenModal, [] { return BoardOffers("close_mirror"); },
                            [&](TWindow* m) {
                              offeredAtOnce = ControlUp("complete_quest", kBoard);
                              ClickOnBoard(m, "close_mirror");
                            }}});
      if (way.goOn == kPauseThenTheGates)
        // Out and in again with the quest accepted: the board that comes
        // with the garden is closed once more.
        steps = Then(steps, {{kGardenModal, [] { return Gone(kBoard) && NoMedalComing(); },
                              [this](TWindow* m) { RestClick(m, "pause"); }},
                             {kPause, nullptr, [this](TWindow* m) { ClickChild(m, "to_map"); }},
                             {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
                             {kGardenModal,
                              [] {
                                return Phase() == cGameWindow::kFinished && GatesOpen() &&
                                       (Gone(kBoard) || BoardOffers("close_mirror"));
                              },
                              [this](TWindow* m) {
                                if (!Gone(kBoard)) ClickOnBoard(m, "close_mirror");
                              }}});
      steps = Then(steps, {{kGardenModal, [] { return Gone(kBoard) && NoMedalComing(); },
                            [&](TWindow*) { RestClick(kGatesX, kGatesY); }},
                           {kPanel, nullptr, [&](TWindow*) {
                              paid = {{"money", Count("money")}, {"water", Count("water")}};
                            }}});
    }
    // Entered again from the map: the finished garden as it was left.
    steps = Then(steps, {{kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
                         {kGardenModal, [] { return Phase() == cGameWindow::kFinished && GatesOpen(); },
                          [&](TWindow*) {
                            againWhole = shelltest::WholeGameState();
                            again = {{"money", Count("money")}, {"water", Count("water")}};
                            progress = {{"g1_q6_state", Count("g1_q6_state")},
                                        {"garden_1_progress", Count("garden_1_progress")},
                                        {"garden_2_progress", Count("garden_2_progress")}};
                            Signal();
                          }}});
    ASSERT_TRUE(Play(steps));
    if (way.goOn == kEscapeAsTheRewardsFly) {
      // The program started again: the pay and the hand-in were saved.
      std::map<std::string, int> restarted;
      // The map opens on the garden last played, its panel up.
      ASSERT_TRUE(Play({{kMenu, nullptr, [this](TWindow*) { Click(kMenuX, kMenuPlayY); }},
                        {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
                        {kGardenModal, [] { return Phase() == cGameWindow::kFinished && GatesOpen(); },
                         [&](TWindow*) {
                           restartedWhole = shelltest::WholeGameState();
                           restarted = {{"money", Count("money")}, {"water", Count("water")}};
                           progress["restarted g1_q6_state"] = Count("g1_q6_state");
                           Signal();
                         }}}));
      EXPECT_EQ(restarted, paid) << "the pay is kept by a restart";
      EXPECT_EQ(shelltest::RestartLosses(againWhole, restartedWhole), std::vector<std::string>())
          << "the finished garden as it was left, against the one the restart entered";
      EXPECT_GE(progress["restarted g1_q6_state"], 3) << "handed in, also after a restart";
    }
    EXPECT_TRUE(offeredAtOnce) << "the board offers the hand-in as soon as the open gates' quest is accepted";
    EXPECT_EQ(paid, (std::map<std::string, int>{{"money", before["money"] + kGatesCoins},
                                                {"water", before["water"] + kGatesWater}}));
    EXPECT_EQ(again, paid) << "the pay stays paid in the finished garden entered again";
    EXPECT_GE(progress["g1_q6_state"], 3) << "handed in";
    EXPECT_EQ(progress["garden_1_progress"], 2);
    EXPECT_EQ(progress["garden_2_progress"], way.secondFinished ? 2 : 1) << "progress only rises";
    EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>{});
    // Finishing the garden earns a medal; its dialog waits for the board, so
    // a garden left with the board still up (through the pause) shows none.
    if (way.goOn != kEscapeAsTheRewardsFly) {
      EXPECT_GT(medals_, 0) << "finishing the garden earns a medal";
    }
    EXPECT_EQ(medalsOverBoard_, std::vector<std::string>{}) << "a medal's dialog opened over the quest board";
    medals_ = 0;
    medalsOverBoard_.clear();
  }
}

// With the board up, a pointer resting on it where the gates lie behind
// reaches nothing of the garden: the gates' panel stays hidden (it came up
// behind the board with its edge showing), and once the board has gone the
// same place shows it again.
TEST_F(FinishedGardenProgram, NothingBehindTheBoardAnswersThePointer) {
  bool panelUnderBoard = true, boardWasUp = false, panelAfterBoard = false;
  std::vector<Step> steps =
      Then(IntoTheFirstGarden([] { PrepareThePlayer(false); }),
           {{kGardenModal, nullptr, [this](TWindow* m) {
               cContextManager* vars = cContextManager::GetInstance();
               for (const auto& [name, value] :
                    std::vector<std::pair<const char*, int>>{{"cornflower_bud_1", 34}, {"bud_collected", 34}})
                 vars->SetItemCount(TString(name), value);
               if (!Showed(kBoard)) RestClick(m, "new_quest");
             }}});
  // The fifth quest offered for its hand-in; the pointer rests on the board
  // where the gates lie behind it.
  steps = Then(steps, PointerRestsOnTheGates([] { return BoardOffers("complete_quest"); }, TPoint(-4, -4),
                                             [&](TWindow* m) {
                                               boardWasUp = Showed(kBoard);
                                               panelUnderBoard = shelltest::WindowShowing("gates_rollover");
                                               ClickOnBoard(m, "close_mirror");
                                             }));
  steps = Then(steps, PointerRestsOnTheGates([] { return Gone(kBoard) && NoMedalComing(); }, TPoint(4, 4),
                                             [&](TWindow*) {
                                               panelAfterBoard = shelltest::WindowShowing("gates_rollover");
                                               Signal();
                                             }));
  ASSERT_TRUE(Play(steps));
  EXPECT_TRUE(boardWasUp);
  EXPECT_FALSE(panelUnderBoard) << "the gates' panel came up behind the board";
  EXPECT_TRUE(panelAfterBoard) << "the gates answer the pointer once the board has gone";
  EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>{});
}

// The board closed on the gates quest's hand-in goes up over the open gates.
// The player's hand goes on from its Close to the gates and presses them
// just as the board's "Hand in" button slides over them: the board on its
// way out is no longer what the pointer meets (the gates are pointed at,
// with their hand), and the press takes the player out through the gates,
// not into a hand-in on a board already going.
TEST_F(FinishedGardenProgram, TheBoardOnItsWayOutLetsThePointerThroughToTheGates) {
  const TPoint gates(kGatesX, kGatesY + 40);
  // The hand's way from the Close to the gates takes a person's time.
  constexpr uint64_t kTravelMs = 200;
  TPoint from;
  uint64_t closedAt = 0;
  bool closed = false, arrived = false, pressed = false, looked = false, left = false;
  bool gatesPointedAt = false, handInBegun = true;
  int gatesQuest = -1, overFrom = -1;
  std::map<std::string, int> before;
  auto board = [] {
    TWindowManager* wm = TWindowManager::GetInstance();
    return wm ? wm->GetRootWindow()->FindChild(TString(kBoard), -1) : nullptr;
  };
  auto handIn = [&board] {
    TWindow* found = board();
    return found ? found->FindChild(TString("complete_quest"), -1) : nullptr;
  };
  std::vector<Step> steps =
      Then(IntoTheFirstGarden([] { PrepareThePlayer(false); }), FinishTheGarden(&before));
  // The garden's medal waits for the board: closed once, the board lets it
  // come (answered), and is opened again on the hand-in.
  steps = Then(steps, {{kGardenModal, [] { return BoardOffers("close_mirror"); },
                        [this](TWindow* m) { ClickOnBoard(m, "close_mirror"); }},
                       {kGardenModal, [&board] { return board() && !board()->IsShown() && NoMedalComing(); },
                        [this](TWindow* m) { RestClick(m, "new_quest"); }},
                       {kGardenModal,
                        [] { return BoardOffers("close_mirror") && ControlUp("complete_quest", kBoard); },
                        [&](TWindow* m) {
                          const TRect r = m->FindChild(TString("close_mirror"), -1)->GetScreenRect();
                          from = TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2);
                          ClickOnBoard(m, "close_mirror");
                          closedAt = clock_.GetMilliseconds();
                          closed = true;
                        }},
                       {kPanel, nullptr, [&](TWindow*) {
                          left = true;
                          gatesQuest = Count("g1_q6_state");
                          Signal();
                        }}});
  auto hand = [&] {
    if (!closed) return;
    if (!arrived) {
      // On its way: one move at each wait, along the straight line.
      const uint64_t spent = std::min(clock_.GetMilliseconds() - closedAt, kTravelMs);
      const auto along = [&](int a, int b) {
        return a + static_cast<int>((static_cast<int64_t>(b) - a) * static_cast<int64_t>(spent) /
                                    static_cast<int64_t>(kTravelMs));
      };
      source_.Push(sys::MessageType::kMouseMove, 0, 0, along(from.x, gates.x), along(from.y, gates.y));
      arrived = spent == kTravelMs;
      return;
    }
    if (source_.Pending() > 0) return;
    if (pressed) {
      if (!looked) {
        // The board as the press left it (gone with the garden, when the
        // press took the player out at once).
        TWindow* button = handIn();
        TWindow* achieved = board() ? board()->FindChild(TString("quest_expert_achieved"), -1) : nullptr;
        handInBegun = button && (!button->IsVisible() || (achieved && achieved->IsVisible()));
        looked = true;
      }
      return;
    }
    // The button lies over the point the hand rests on, the board still on
    // its way out, and a frame has begun since it came there (the garden's
    // hover has had its update).
    TWindow* button = handIn();
    if (!button || !button->IsShown() || !Gone(kBoard)) return;
    const TRect r = button->GetScreenRect();
    if (gates.x < r.left || gates.x >= r.right || gates.y < r.top || gates.y >= r.bottom) return;
    if (overFrom < 0) overFrom = shelltest::FramesBegun();
    if (shelltest::FramesBegun() < overFrom + 1 || !shelltest::TakesPressAt(gates)) return;
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    gatesPointedAt = objects && TheGates() &&
                     dynamic_cast<cGardenGatesBuilding*>(objects->GetHoveredObject()) == TheGates();
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, gates.x, gates.y);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, gates.x, gates.y);
    pressed = true;
  };
  Play(steps, hand);
  EXPECT_GT(medals_, 0) << "finishing the garden earns a medal";
  ASSERT_TRUE(pressed) << "the board's Hand in never came over the gates on its way out";
  EXPECT_TRUE(gatesPointedAt) << "the board on its way out kept the pointer from the gates under its Hand in";
  EXPECT_TRUE(looked);
  EXPECT_FALSE(handInBegun) << "a press on the gates went to the Hand in of the board on its way out";
  EXPECT_TRUE(left) << "the press on the gates did not take the player out";
  EXPECT_GE(gatesQuest, 3) << "the gates quest is handed in on the way out";
  EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>{});
}

// A finished garden is entered again from the map as often as the player
// likes: left through its open gates, entered again and left through the
// pause, back on the map each time.
TEST_F(FinishedGardenProgram, AFinishedGardenIsEnteredAndLeftAgainAndAgain) {
  std::map<std::string, int> before;
  std::vector<std::string> exits;
  std::vector<Step> steps =
      Then(IntoTheFirstGarden([] { PrepareThePlayer(false); }), FinishTheGarden(&before));
  steps =
      Then(steps, {{kGardenModal, [] { return BoardOffers("complete_quest"); },
                    [this](TWindow* m) { ClickOnBoard(m, "complete_quest"); }},
                   {kGardenModal, [] { return BoardOffers("next_quest"); },
                    [this](TWindow* m) { ClickOnBoard(m, "next_quest"); }},
                   {kGardenModal, [] { return Count("g1_q6_state") >= 3 && Gone(kBoard) && NoMedalComing(); },
                    [this](TWindow*) { RestClick(kGatesX, kGatesY); }},
                   {kPanel, nullptr,
                    [&](TWindow* m) {
                      exits.push_back("gates");
                      ClickChild(m, "play");
                    }},
                   // Again: out through the gates.
                   {kGardenModal, [] { return Phase() == cGameWindow::kFinished && GatesOpen(); },
                    [this](TWindow*) { RestClick(kGatesX, kGatesY); }},
                   {kPanel, nullptr,
                    [&](TWindow* m) {
                      exits.push_back("gates");
                      ClickChild(m, "play");
                    }},
                   // Again: out through the pause.
                   {kGardenModal, [] { return Phase() == cGameWindow::kFinished && GatesOpen(); },
                    [this](TWindow* m) { RestClick(m, "pause"); }},
                   {kPause, nullptr, [this](TWindow* m) { ClickChild(m, "to_map"); }},
                   {kPanel, nullptr, [&](TWindow*) {
                      exits.push_back("pause");
                      Signal();
                    }}});
  ASSERT_TRUE(Play(steps));
  EXPECT_EQ(exits, (std::vector<std::string>{"gates", "gates", "pause"}));
  EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>{});
}

// The quest board, while it is open, takes the presses meant for the garden
// behind it: the shop's digging tool is not taken up under it (nor paid
// for), and is once the board is closed.
TEST_F(FinishedGardenProgram, TheOpenBoardTakesThePressesMeantForTheGardenBehindIt) {
  std::string underBoard, afterClose;
  int moneyBefore = -1, moneyUnderBoard = -1;
  auto action = [] {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    return objects ? std::string(objects->GetActionName().CStr()) : "";
  };
  std::vector<Step> steps = Then(IntoTheFirstGarden([] { PrepareThePlayer(false); }),
                                 {{kGardenModal, nullptr,
                                   [this](TWindow* m) {
                                     cContextManager::GetInstance()->SetItemCount(TString("money"), 300);
                                     if (!Showed(kBoard)) RestClick(m, "new_quest");
                                   }},
                                  {kGardenModal, [] { return BoardOffers("close_mirror"); },
                                   [&](TWindow* m) {
                                     moneyBefore = Count("money");
                                     RestClick(m, "btn_remove_weed");
                                   }},
                                  {kGardenModal, [] { return true; },
                                   [&](TWindow* m) {
                                     underBoard = action();
                                     moneyUnderBoard = Count("money");
                                     ClickOnBoard(m, "close_mirror");
                                   }},
                                  {kGardenModal, [] { return Gone(kBoard) && NoMedalComing(); },
                                   [this](TWindow* m) { RestClick(m, "btn_remove_weed"); }},
                                  {kGardenModal, [] { return true; },
                                   [&](TWindow*) {
                                     afterClose = action();
                                     Signal();
                                   }}});
  ASSERT_TRUE(Play(steps));
  EXPECT_EQ(underBoard, "ShopClick") << "no tool taken up behind the board";
  EXPECT_EQ(moneyUnderBoard, moneyBefore);
  EXPECT_EQ(afterClose, "RemoveWeed") << "the same press with the board closed";
  EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>{});
}

// Presses where nothing is to be had: each leaves the player where they
// were (or says so with a notice) and logs no error.
TEST_F(FinishedGardenProgram, PressesWhereNothingIsToBeHadChangeNothing) {
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::function<void()> expect;
  };
  std::string topAfter, notice;
  int phaseAfter = -1, moneyBefore = -1, moneyAfter = -1, progressAfter = -1;
  bool boardAfter = true;
  std::map<std::string, int> before;
  const std::vector<Case> cases = {
      {"a map press on a garden not yet reached",
       {{kMenu, nullptr,
         [this](TWindow*) {
           PrepareThePlayer(false);
           Click(kMenuX, kMenuPlayY);
         }},
        {kMap, nullptr, [this](TWindow*) { Click(kMapGarden3X, kMapGarden3Y); }},
        {kMap, nullptr,
         [&](TWindow*) {
           topAfter = shelltest::TopDialog();
           progressAfter = Count("garden_3_progress");
           Signal();
         }}},
       [&] {
         EXPECT_EQ(topAfter, kMap) << "no panel opens";
         EXPECT_EQ(progressAfter, 0);
       }},
      {"a gates press in a garden not finished",
       Then(IntoTheFirstGarden([] { PrepareThePlayer(false); }),
            {{kGardenModal, [] { return Gone(kBoard) && NoMedalComing(); },
              [&](TWindow*) {
                moneyBefore = Count("money");
                RestClick(kGatesX, kGatesY);
              }},
             {kGardenModal, [] { return true; },
              [&](TWindow*) {
                topAfter = shelltest::TopDialog();
                phaseAfter = Phase();
                moneyAfter = Count("money");
                Signal();
              }}}),
       [&] {
         EXPECT_EQ(topAfter, kGardenModal) << "the garden stays";
         EXPECT_EQ(phaseAfter, cGameWindow::kShop);
         EXPECT_EQ(moneyAfter, moneyBefore);
       }},
      {"the quest button of a finished garden with no quest left",
       Then(Then(IntoTheFirstGarden([] { PrepareThePlayer(false); }), FinishTheGarden(&before)),
            {{kGardenModal, [] { return BoardOffers("complete_quest"); },
              [this](TWindow* m) { ClickOnBoard(m, "complete_quest"); }},
             {kGardenModal, [] { return BoardOffers("next_quest"); },
              [this](TWindow* m) { ClickOnBoard(m, "next_quest"); }},
             {kGardenModal, [] { return Count("g1_q6_state") >= 3 && Gone(kBoard) && NoMedalComing(); },
              [this](TWindow* m) { RestClick(m, "new_quest"); }},
             {"garden_notice", nullptr,
              [&](TWindow* m) {
                TWindow* text = m->FindChild(TString("notice"), -1);
                TText* t = text ? text->CastToText() : nullptr;
                notice = t ? t->GetText().CStr() : "";
                ClickChild(m, "ok");
              }},
             {kGardenModal, nullptr,
              [&](TWindow*) {
                boardAfter = shelltest::WindowShowing(kBoard);
                Signal();
              }}}),
       [&] {
         EXPECT_EQ(notice, "No quest is waiting on the board now.");
         EXPECT_FALSE(boardAfter) << "no empty board opens";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FreshDataFolder();
    ASSERT_TRUE(Play(c.steps));
    c.expect();
    EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>{});
  }
}

}  // namespace
}  // namespace finishedgarden
