// The first garden's quest board in the real program, as a new player meets
// it, with the debug keys off and the tutorial not skipped: the garden is
// entered over the map and its welcome answered. While the welcome or the
// board covers the garden, "Start the day" pressed where it is drawn starts
// no day. A garden left before its first quest was accepted offers that
// quest again when it is entered anew (it took the quest as accepted, with
// no days and no deadline, and the board called it late). The first two
// quests ask for buds and potions the garden starts with: accepted, the
// board says they can be handed in, and the next opening offers the
// hand-in. The verdict counts the days as the player does: a quest handed
// in after one day of play is done in a single day, one handed in in the
// shop it was taken in before a day went by; both in time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/ui/string_table.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/screen/quest_mirror.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"

namespace questboard {
namespace {

using shelltest::ControlUp;
using shelltest::Showed;

constexpr const char* kBoard = "quest_mirror_dlg";
constexpr const char* kWelcome = "blight_mirror_dlg";

int Phase() { return shelltest::GardenPhase(); }
bool BoardOffers(const char* button) { return Showed(kBoard) && ControlUp(button, kBoard); }

TWindow* UnderRoot(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
}

// The panel of the name has gone altogether (its leaving is over).
bool Gone(const char* name) {
  TWindow* found = UnderRoot(name);
  return found && !found->IsShown();
}

cQuestMirrorWindow* Board() {
  TWindow* found = UnderRoot(kBoard);
  return found && found->IsKindOf(cQuestMirrorWindow::GetCreator()) ? static_cast<cQuestMirrorWindow*>(found)
                                                                    : nullptr;
}

// The words a text window of the board shows, or "" while it is hidden.
std::string BoardWords(const char* name) {
  TWindow* board = UnderRoot(kBoard);
  TWindow* found = board ? board->FindChild(TString(name), -1) : nullptr;
  if (!found || !found->IsShown() || !found->CastToText()) return "";
  return found->CastToText()->GetText().CStr();
}

// The board's message once it has typed itself in.
bool MessageTypedIn() {
  return Board() && Board()->GetPendingText().IsEmpty() && !BoardWords("msg_body").empty();
}

std::string Words(const char* label) { return GetStringTable()->GetString(TString(label)).CStr(); }

// What the board showed of one quest.
struct QuestSeen {
  std::string item;
  int held = -1, wanted = -1;
  std::string onAccept;
  bool handInOffered = false;
  std::string verdict, failVerdict;
  int paid = 0;
};

class QuestBoardProgram : public shelltest::InProcessProgram {
 protected:
  QuestBoardProgram() : InProcessProgram("quest-board-program", Display::kRecording) {
    returningPlayer_ = true;
    // Presses are made under the welcome before it is answered.
    answersWelcome_ = false;
    cheatMode_ = false;
  }

  bool Play(const std::vector<Step>& steps) {
    StepPlay play;
    play.maxWaits = 60000;
    play.dayStrideMs = 60;
    play.where = [] {
      return "top " + shelltest::TopDialog() + ", phase " + std::to_string(Phase()) + ", board " +
             std::to_string(Showed(kBoard));
    };
    play.onMedal = [](TWindow*) {};
    return PlaySteps(steps, play);
  }

  void ClickOnBoard(TWindow* garden, const char* button) {
    TWindow* board = garden->FindChild(TString(kBoard), -1);
    ASSERT_NE(board, nullptr);
    ClickChild(board, button);
  }

  // The pointer rests on "Start the day" where it is drawn and presses; the
  // next step reads what came of it.
  Step PressStartTheDay(std::function<bool()> ready) {
    return {kGardenModal, std::move(ready), [this](TWindow* m) {
              phaseBefore_ = Phase();
              RestClick(m, "start_day");
            }};
  }

  // The quest the board offers now is accepted; its words once typed in go
  // to *seen, and the board is closed.
  std::vector<Step> AcceptAndClose(QuestSeen* seen) {
    return {{kGardenModal, [] { return BoardOffers("accept_quest"); },
             [this, seen](TWindow* m) {
               const cQuest* quest = Board()->GetCurrentQuest();
               seen->item = quest->GetItemName().CStr();
               seen->held = Count(seen->item.c_str());
               seen->wanted = quest->GetRequestedCount();
               ClickOnBoard(m, "accept_quest");
             }},
            {kGardenModal, [] { return Board()->IsJustAccepted() && MessageTypedIn(); },
             [this, seen](TWindow* m) {
               seen->onAccept = BoardWords("msg_body");
               ClickOnBoard(m, "close_mirror");
             }}};
  }

  // The board opened with the quest button (or by the garden), the quest
  // handed in with its verdict and pay kept in *seen.
  std::vector<Step> OpenAndHandIn(QuestSeen* seen) {
    return {{kGardenModal, [] { return Phase() == cGameWindow::kShop && (Gone(kBoard) || Showed(kBoard)); },
             [this](TWindow* m) {
               if (!Showed(kBoard)) RestClick(m, "new_quest");
             }},
            {kGardenModal, [] { return Showed(kBoard) && Board()->GetCurrentQuest(); },
             [this, seen](TWindow* m) {
               seen->handInOffered = ControlUp("complete_quest", kBoard);
               moneyBefore_ = Count("money");
               if (seen->handInOffered) ClickOnBoard(m, "complete_quest");
             }},
            {kGardenModal, [] { return BoardOffers("next_quest"); },
             [this, seen](TWindow* m) {
               seen->verdict = BoardWords("msg_expert_achieved");
               seen->failVerdict = BoardWords("msg_expert_fail") + " " + BoardWords("msg_expert_fail_cheer");
               ClickOnBoard(m, "next_quest");
             }},
            {kGardenModal, [] { return !Board()->IsHandInPending() && !Board()->IsJustCompleted(); },
             [this, seen](TWindow*) { seen->paid = Count("money") - moneyBefore_; }}};
  }

  int phaseBefore_ = -1, moneyBefore_ = 0;
};

TEST_F(QuestBoardProgram, TheBoardSaysWhatIsSoAndNothingBehindItStartsTheDay) {
  int phaseUnderWelcome = -1, phaseUnderBoard = -1, dayAfterBoard = -1;
  bool boardUnderWelcome = true, acceptedOnReentry = true;
  QuestSeen first, second;
  std::vector<Step> steps =
      Then(ToTheFirstGarden(PastTheFirstStory),
           {
               // The welcome covers the fresh garden: neither "Start the day" nor the
               // quest button beside it answers.
               PressStartTheDay([] { return Phase() == cGameWindow::kShop && Showed(kWelcome); }),
               {kGardenModal, nullptr,
                [&](TWindow* m) {
                  phaseUnderWelcome = Phase();
                  RestClick(m, "new_quest");
                }},
               {kGardenModal, nullptr,
                [&](TWindow* m) {
                  boardUnderWelcome = shelltest::WindowShowing(kBoard);
                  ClickChild(m, "blight_ok");
                }},
               // Left for the map before the first quest was taken, and entered again.
               {kGardenModal, [] { return Gone(kWelcome); }, [this](TWindow* m) { RestClick(m, "pause"); }},
               {kPause, nullptr, [this](TWindow* m) { ClickChild(m, "to_map"); }},
               {kPanel, nullptr, [this](TWindow* m) { ClickChild(m, "play"); }},
               {kGardenModal, [] { return Phase() == cGameWindow::kShop; },
                [&](TWindow* m) {
                  const cQuestManager* quests = cQuestManager::FindInstance();
                  const cQuest* quest = quests ? quests->GetLineQuest(cQuestManager::kBoardLine) : nullptr;
                  acceptedOnReentry = !quest || quest->GetState() == cQuest::kAccepted;
                  if (!Showed(kBoard)) RestClick(m, "new_quest");
                }},
               // The board covers the garden: "Start the day" starts nothing.
               PressStartTheDay([] { return BoardOffers("accept_quest"); }),
               {kGardenModal, nullptr, [&](TWindow*) { phaseUnderBoard = Phase(); }},
           });
  steps = Then(steps, AcceptAndClose(&first));
  // A day of play, then the hand-in.
  steps = Then(steps, {PressStartTheDay([] { return Gone(kBoard); }),
                       {kGardenModal, [] { return Phase() == cGameWindow::kDay; },
                        [&](TWindow*) { dayAfterBoard = Phase(); }}});
  steps = Then(steps, OpenAndHandIn(&first));
  // The second quest, taken and handed in in the same shop.
  steps = Then(steps, AcceptAndClose(&second));
  steps = Then(steps, OpenAndHandIn(&second));
  int records[2] = {-1, -1};
  std::string ready, oneDay, noDay;
  steps = Then(steps, {{kGardenModal, nullptr, [&](TWindow*) {
                          // The words as the game's string table gives them.
                          ready = Words("quest_accept_ready_msg");
                          oneDay = Words("expert_achieved_1day");
                          noDay = Words("expert_achieved_0day");
                          records[0] = Count("g1_q1_state");
                          records[1] = Count("g1_q2_state");
                          Signal();
                        }}});
  ASSERT_TRUE(Play(steps));

  EXPECT_EQ(phaseUnderWelcome, cGameWindow::kShop) << "a day started under the welcome";
  EXPECT_FALSE(boardUnderWelcome) << "the quest button answered under the welcome";
  EXPECT_FALSE(acceptedOnReentry) << "the quest never accepted was taken as accepted";
  EXPECT_EQ(phaseUnderBoard, cGameWindow::kShop) << "a day started under the board";
  EXPECT_EQ(dayAfterBoard, cGameWindow::kDay) << "the same press starts the day once the board has gone";
  for (const QuestSeen* quest : {&first, &second}) {
    SCOPED_TRACE(quest->item);
    EXPECT_GE(quest->held, quest->wanted) << "the shipped garden starts with what its first quests ask";
    EXPECT_EQ(quest->onAccept, ready);
    EXPECT_TRUE(quest->handInOffered) << "the next opening offers the hand-in";
    EXPECT_EQ(quest->failVerdict, " ") << "a quest done in time called late";
    EXPECT_GT(quest->paid, 0);
  }
  EXPECT_EQ(first.verdict, oneDay) << "one day of play";
  EXPECT_EQ(second.verdict, noDay) << "handed in the shop it was taken in";
  EXPECT_EQ(records[0], 4) << "recorded as done in time";
  EXPECT_EQ(records[1], 4) << "recorded as done in time";
  EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>{});
}

}  // namespace
}  // namespace questboard
