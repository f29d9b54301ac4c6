// A garden's quest line played to its end in the real program, headless,
// with the debug keys off: a returning player goes from the main menu over
// the world map into the second garden and hands its quests in on the quest
// board, each with the board's own buttons. Every quest handed in places one
// more gem in the gates; the fifth opens them: the garden is finished
// (phase 4), counts as done and opens the next one, and the board's line
// stands at the gates quest. A garden left before its end (the program
// closed after the first quest) enters the local high-score table with what
// it scored so far under the current player.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/services/hiscores/hiscores.h"
#include "engine/ui/window_manager.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/screen/quest_mirror.h"
#include "game/plants/buildings/garden_gates.h"
#include "tests/game/shell/program_fixture.h"

namespace {

// The second garden's place on the world map, the quest button and the
// quest line's length before its gates quest.
constexpr int kLineMapX = 350, kLineMapY = 340;
constexpr int kQuestButtonX = 60, kQuestButtonY = 96;
constexpr int kFlowerQuests = 5;

cQuestMirrorWindow* LineBoard() {
  cGameWindow* garden = shelltest::GardenWindow();
  TWindow* found = garden ? garden->FindChild(TString(cQuestMirrorWindow::kControlName), -1) : nullptr;
  return found && found->IsKindOf(cQuestMirrorWindow::GetCreator()) ? static_cast<cQuestMirrorWindow*>(found)
                                                                    : nullptr;
}

cGardenGatesBuilding* LineGates() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return nullptr;
  for (cGameObject* object : objects->GetObjects())
    if (auto* gates = dynamic_cast<cGardenGatesBuilding*>(object)) return gates;
  return nullptr;
}

// A child of the board that shows, or null.
TWindow* ShownOnBoard(cQuestMirrorWindow* board, const char* name) {
  TWindow* child = board ? board->FindChild(TString(name), -1) : nullptr;
  return child && child->IsVisible() ? child : nullptr;
}

// What the gates showed after a quest was handed in.
struct GemStep {
  int level = -1, gems = -1;
};

class QuestLineProgram : public shelltest::InProcessProgram {
 protected:
  QuestLineProgram() : InProcessProgram("quest-line-program", Display::kRecording) { cheatMode_ = false; }

  enum Stage {
    kMenu,
    kMap,
    kPanel,
    kShop,
    kOffered,
    kAccepted,
    kReopen,
    kDone,
    kVerdict,
    kHandedIn,
    kEnd,
    kGatesOffered,
    kGatesTaken,
    kGatesHandedIn,
    kStop
  };

  // The pointer comes to (x, y); a press and a release follow once the
  // garden's updates have moved the hover there.
  void Aim(int x, int y) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x - 3, y - 3);
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x, y);
    press_ = TPoint(x, y);
    pressAt_ = clock_.GetMilliseconds() + 300;
  }
  void AimAt(TWindow* child) {
    const TRect r = child->GetScreenRect();
    Aim((r.left + r.right) / 2, (r.top + r.bottom) / 2);
  }

  // One step of the walk from the main menu into the second garden and
  // along its quest line; stop(quest index) says after which hand-in the
  // run ends. Answers false when the run is to be closed.
  bool Step(const std::function<bool(int)>& stop) {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* top = wm ? wm->GetTopModal() : nullptr;
    const std::string name = top ? top->GetName().CStr() : "";
    const uint64_t now = clock_.GetMilliseconds();
    if (name != lastTop_) {
      lastTop_ = name;
      settled_ = now;
    }
    if (press_.x >= 0) {
      if (now >= pressAt_) {
        source_.Push(sys::MessageType::kLButtonDown, 0, 0, press_.x, press_.y);
        source_.Push(sys::MessageType::kLButtonUp, 0, 0, press_.x, press_.y);
        press_ = TPoint(-1, -1);
        settled_ = now;
      }
      return true;
    }
    if (now < settled_ + 300) return true;
    // The finished garden's medal comes over the board: its OK goes on.
    if (top && top->FindChild(TString("dlg_medal"), -1)) {
      ClickChild(top, "medal_ok");
      settled_ = now;
      return true;
    }
    // A garden's story: its Skip goes on into the garden.
    if (name == "cutscene_window") {
      ClickChild(top, "btn_skip");
      settled_ = now;
      return true;
    }
    const bool waiting = now < settled_ + 10000;
    cGameWindow* garden = Garden();
    cQuestMirrorWindow* board = LineBoard();
    cQuest* quest = board ? board->GetCurrentQuest() : nullptr;
    switch (stage_) {
      case kMenu:
        if (name != "dialogs/mainmenu.lua") return true;
        atMenu_();
        Click(512, 300);  // play
        stage_ = kMap;
        return true;
      case kMap:
        // A garden in progress may have the map open on its panel.
        if (name == "dialogs/map_panel.lua") {
          stage_ = kPanel;
          return true;
        }
        if (name != "dialogs/map.lua") return waiting;
        Click(kLineMapX, kLineMapY);
        stage_ = kPanel;
        return true;
      case kPanel:
        if (name != "dialogs/map_panel.lua") return waiting;
        ClickChild(top, "play");
        stage_ = kShop;
        return true;
      case kShop:
        if (!garden || garden->GetPhase() != cGameWindow::kShop || !cGameObjectManager::GetInstance() ||
            cGameObjectManager::GetInstance()->GetActionName() != TString("ShopClick"))
          return waiting;
        gardens_.push_back(Count("curr_garden"));
        Aim(kQuestButtonX, kQuestButtonY);
        stage_ = kOffered;
        return true;
      case kOffered:
        if (!board || board->GetState() != cControl::kShowed || !quest ||
            quest->GetState() != cQuest::kAvailable || !ShownOnBoard(board, "accept_quest"))
          return waiting;
        AimAt(ShownOnBoard(board, "accept_quest"));
        stage_ = kAccepted;
        return true;
      case kAccepted: {
        if (!quest || quest->GetState() != cQuest::kAccepted || !ShownOnBoard(board, "close_mirror"))
          return waiting;
        // The items are gathered off screen: the test is about the board,
        // the gems and the garden's end, not about growing flowers and
        // brewing potions, which other program tests play.
        const TString item = quest->GetItemName();
        if (item != TString("lvl_gates"))
          cContextManager::GetInstance()->SetItemCount(item, quest->GetRequestedCount());
        AimAt(ShownOnBoard(board, "close_mirror"));
        stage_ = kReopen;
        return true;
      }
      case kReopen:
        if (!board || board->GetState() != cControl::kHidden) return waiting;
        Aim(kQuestButtonX, kQuestButtonY);
        stage_ = kDone;
        return true;
      case kDone:
        if (!board || board->GetState() != cControl::kShowed || !ShownOnBoard(board, "complete_quest"))
          return waiting;
        AimAt(ShownOnBoard(board, "complete_quest"));
        stage_ = kVerdict;
        return true;
      case kVerdict:
        if (!ShownOnBoard(board, "next_quest")) return waiting;
        handingIn_ = Count("quest_line_2");
        AimAt(ShownOnBoard(board, "next_quest"));
        stage_ = kHandedIn;
        return true;
      case kHandedIn: {
        if (Count("quest_line_2") == handingIn_ || (board && board->IsHandInPending())) return waiting;
        GemStep step;
        step.level = Count("lvl_gates");
        if (cGardenGatesBuilding* gates = LineGates()) {
          step.gems = 0;
          for (int i = 1; i <= 5; ++i) step.gems += gates->GetGem(i)->IsVisible() ? 1 : 0;
          // The new gem may still be lighting.
          if (step.gems < step.level - 1 && now < settled_ + 5000) return true;
        }
        gems_.push_back(step);
        if (handingIn_ == kFlowerQuests) {
          stage_ = kEnd;
          return true;
        }
        if (stop(handingIn_)) {
          stage_ = kStop;
          return false;
        }
        stage_ = kOffered;
        return true;
      }
      case kEnd:
        // The last gem finishes the garden at the shop's next update.
        if (!garden || garden->GetPhase() != cGameWindow::kFinished) return waiting;
        endPhase_ = garden->GetPhase();
        gatesQuest_ = quest ? quest->GetItemName().CStr() : "";
        gardenDone_ = Count("garden_2_progress");
        nextOpen_ = Count("garden_3_progress");
        if (cGardenGatesBuilding* gates = LineGates()) gatesOpening_ = gates->IsOpening() || gates->IsOpen();
        moneyAtEnd_ = Count("money");
        stage_ = kGatesOffered;
        return true;
      case kGatesOffered:
        // The fifth hand-in left the gates quest on the board.
        if (!board || board->GetState() != cControl::kShowed || !quest ||
            !ShownOnBoard(board, "accept_quest"))
          return waiting;
        AimAt(ShownOnBoard(board, "accept_quest"));
        stage_ = kGatesTaken;
        return true;
      case kGatesTaken:
        // Taken, the board is closed and opened again by the quest button of
        // the finished garden, and offers the quest's hand-in.
        if (!board) return waiting;
        if (board->GetState() == cControl::kHidden) {
          Aim(kQuestButtonX, kQuestButtonY);
          return true;
        }
        if (board->GetState() != cControl::kShowed) return waiting;
        if (TWindow* complete = ShownOnBoard(board, "complete_quest")) {
          AimAt(complete);
          stage_ = kGatesHandedIn;
          return true;
        }
        if (TWindow* close = ShownOnBoard(board, "close_mirror")) {
          AimAt(close);
          return true;
        }
        return waiting;
      case kGatesHandedIn:
        if (TWindow* next = ShownOnBoard(board, "next_quest"); next && !board->IsHandInPending()) {
          AimAt(next);
          return true;
        }
        if (Count("money") == moneyAtEnd_) return waiting;
        gatesReward_ = Count("money") - moneyAtEnd_;
        stage_ = kStop;
        return false;
      case kStop: return false;
    }
    return false;
  }

  // Runs the walk; atMenu runs once when the main menu is up.
  int Walk(std::function<void()> atMenu, std::function<bool(int)> stop) {
    stage_ = kMenu;
    lastTop_.clear();
    settled_ = 0;
    press_ = TPoint(-1, -1);
    atMenu_ = std::move(atMenu);
    return Run([&] { return Step(stop); }, 200000);
  }

  Stage stage_ = kMenu;
  std::vector<GemStep> gems_;
  // The garden each start entered.
  std::vector<int> gardens_;
  int handingIn_ = 0;
  // The garden once it is finished, and the quest the board offers then.
  int endPhase_ = -1, gardenDone_ = -1, nextOpen_ = -1;
  std::string gatesQuest_;
  int moneyAtEnd_ = -1, gatesReward_ = -1;
  bool gatesOpening_ = false;

  std::string lastTop_;

 private:
  uint64_t settled_ = 0, pressAt_ = 0;
  TPoint press_{-1, -1};
  std::function<void()> atMenu_;
};

// The second garden was reached before and its story seen; the game starts
// at the menu, not in a garden.
void ReachedTheSecondGarden() {
  cContextManager* vars = cContextManager::GetInstance();
  vars->SetItemCount(TString("garden_2_progress"), 1);
  vars->SetItemCount(TString("cutscene_seen_2"), 1);
  vars->SetItemCount(TString("curr_garden"), 0);
}

TEST_F(QuestLineProgram, TheSecondGardensLineRaisesTheGatesGemByGemOpensTheThirdAndPaysTheGatesQuest) {
  const int status = Walk(ReachedTheSecondGarden, [](int) { return false; });
  EXPECT_EQ(status, 0);
  EXPECT_EQ(stage_, kStop) << "stopped early under " << lastTop_;
  EXPECT_EQ(gardens_, std::vector<int>{2});
  // One gem per quest: level L shows L - 1 gems.
  ASSERT_EQ(gems_.size(), static_cast<size_t>(kFlowerQuests));
  for (int i = 0; i < kFlowerQuests; ++i) {
    EXPECT_EQ(gems_[i].level, i + 2) << "after quest " << i + 1;
    EXPECT_EQ(gems_[i].gems, i + 1) << "after quest " << i + 1;
  }
  EXPECT_EQ(endPhase_, cGameWindow::kFinished);
  EXPECT_TRUE(gatesOpening_);
  EXPECT_EQ(gatesQuest_, "lvl_gates");
  EXPECT_EQ(gardenDone_, 2);
  EXPECT_EQ(nextOpen_, 1);
  // The gates quest is taken and handed in in the finished garden: its
  // 100 coins are paid.
  EXPECT_EQ(gatesReward_, 100);
}

TEST_F(QuestLineProgram, AGardenLeftBeforeItsEndEntersItsScoreInTheLocalTable) {
  // The first quest handed in, then the program closed with the second
  // quest offered.
  int scoreAtClose = -1, questScore = -1;
  const int first = Walk(ReachedTheSecondGarden, [&](int handedIn) {
    scoreAtClose = Count("highscore");
    questScore = Count("g2_q1_score");
    return handedIn == 1;
  });
  EXPECT_EQ(first, 0);
  ASSERT_EQ(stage_, kStop) << "stopped early under " << lastTop_;

  // The next start's table holds the score under the player.
  int tableScore = -1, tableRows = -1;
  std::string tableName;
  returningPlayer_ = false;
  const int second = Run([&] {
    if (shelltest::TopDialog() != "dialogs/mainmenu.lua") return true;
    TLkHiscores* table = cProfileManager::GetInstance()->GetHiscores();
    char who[64] = {};
    int rank = 0, score = 0;
    bool anonymous = false;
    tableRows = table->GetNumScores(true);
    if (table->GetScore(true, 0, &rank, who, sizeof who, &anonymous, &score, nullptr, 0)) {
      tableScore = score;
      tableName = who;
    }
    return false;
  });
  EXPECT_EQ(second, 0);
  EXPECT_GT(questScore, 0);
  EXPECT_EQ(scoreAtClose, questScore);
  EXPECT_EQ(tableRows, 1);
  EXPECT_EQ(tableScore, questScore);
  EXPECT_EQ(tableName, "Ann");
}

}  // namespace
