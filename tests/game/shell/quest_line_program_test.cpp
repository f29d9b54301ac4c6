// A garden's quest line played to its end in the real program, headless,
// with the debug keys off: a returning player goes from the main menu over
// the world map into the second garden and hands its quests in on the quest
// board, each with the board's own buttons. Every quest handed in places one
// more gem in the gates; the fifth opens them: the garden is finished
// (phase 4), counts as done and opens the next one, and the board's line
// stands at the gates quest. A garden left before its end (the program
// closed after the first quest) enters the local high-score table with what
// it scored so far under the current player. Every garden's line walked the
// same way shows, at each look at the board, a reward picture for each kind
// of reward its hand-in pays and none for another, and names the amounts.
#include <gtest/gtest.h>

#include <cctype>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/render/texture.h"
#include "engine/services/hiscores/hiscores.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/profiles/profile_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/quests/quest.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/screen/quest_mirror.h"
#include "game/plants/buildings/garden_gates.h"
#include "tests/game/shell/program_fixture.h"

namespace {

// The gardens' places on the world map, the quest button and the quest
// line's length before its gates quest.
constexpr TPoint kOnMap[] = {{170, 560}, {350, 340}, {540, 560}, {730, 330}, {880, 570}};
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

// The reward pictures of the content, what each pays into and the words the
// board's terms name it with.
struct RewardKind {
  const char* picture;
  const char* counter;
  const char* words;
};
constexpr RewardKind kRewardKinds[] = {
    {"interface/game/pnl_quest_mirror/reward_1", "money", "coins"},
    {"interface/game/pnl_quest_mirror/reward_2", "water", "water"},
};

// What the board draws of a quest's rewards: the counter of each picture
// under it that is drawn (it and every window above it shown, its sprite
// visible, a texture loaded), or the texture's name when it is no reward
// picture the content knows.
void DrawnRewards(TWindow* window, std::set<std::string>& drawn) {
  if (!window || !window->IsShown()) return;
  if (cBitmapVisual* picture = ToBitmapVisual(window)) {
    const auto& texture = picture->GetTexture();
    if (texture && picture->GetSprite() && picture->GetSprite()->IsVisible() &&
        texture->GetSurfaceSize().x > 0) {
      std::string kind = texture->GetName().CStr();
      for (const RewardKind& k : kRewardKinds)
        if (kind.find(k.picture) != std::string::npos) kind = k.counter;
      drawn.insert(kind);
    }
  }
  for (TWindow* child : window->GetChildren()) DrawnRewards(child, drawn);
}

// Whether the terms name the amount with the words ("60 coins", not within
// "160 coins").
bool NamesAmount(const std::string& terms, int amount, const char* words) {
  const std::string named = std::to_string(amount) + " " + words;
  for (size_t at = terms.find(named); at != std::string::npos; at = terms.find(named, at + 1))
    if (at == 0 || !std::isdigit(static_cast<unsigned char>(terms[at - 1]))) return true;
  return false;
}

// One quest of a line as the board showed it and as it paid.
struct QuestRewards {
  // The rewards drawn at any look at the board while the quest was offered,
  // accepted or done.
  std::set<std::string> drawn;
  std::string terms;
  // What the hand-in added to each reward kind's counter.
  std::map<std::string, int> paid;
};

// What the gates showed after a quest was handed in.
struct GemStep {
  int level = -1, gems = -1;
};

class QuestLineProgram : public shelltest::InProcessProgram {
 protected:
  QuestLineProgram() : InProcessProgram("quest-line-program", Display::kRecording) { cheatMode_ = false; }

  // The board's rewards and terms as the player sees them now, kept under
  // the quest handed in next (its place in the line).
  void LookAtRewards(cQuestMirrorWindow* board) {
    if (!board || board->GetState() != cControl::kShowed || !board->GetCurrentQuest()) return;
    QuestRewards& quest = rewards_[Count("quest_line_2")];
    DrawnRewards(board, quest.drawn);
    if (TWindow* terms = ShownOnBoard(board, "quest_terms"))
      if (TText* text = terms->CastToText()) quest.terms = text->GetText().CStr();
  }
  // The reward counters before a hand-in, and what it added to them.
  void BeforeHandIn() {
    counted_.clear();
    for (const RewardKind& k : kRewardKinds) counted_[k.counter] = Count(k.counter);
  }
  void AfterHandIn(int quest) {
    for (const RewardKind& k : kRewardKinds)
      if (const int added = Count(k.counter) - counted_[k.counter]; added != 0)
        rewards_[quest].paid[k.counter] = added;
  }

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
        Click(kOnMap[garden_ - 1].x, kOnMap[garden_ - 1].y);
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
        LookAtRewards(board);
        AimAt(ShownOnBoard(board, "accept_quest"));
        stage_ = kAccepted;
        return true;
      case kAccepted: {
        if (!quest || quest->GetState() != cQuest::kAccepted || !ShownOnBoard(board, "close_mirror"))
          return waiting;
        LookAtRewards(board);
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
        LookAtRewards(board);
        AimAt(ShownOnBoard(board, "complete_quest"));
        stage_ = kVerdict;
        return true;
      case kVerdict:
        if (!ShownOnBoard(board, "next_quest")) return waiting;
        LookAtRewards(board);
        handingIn_ = Count("quest_line_2");
        BeforeHandIn();
        AimAt(ShownOnBoard(board, "next_quest"));
        stage_ = kHandedIn;
        return true;
      case kHandedIn: {
        if (Count("quest_line_2") == handingIn_ || (board && board->IsHandInPending())) return waiting;
        AfterHandIn(handingIn_);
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
        gardenDone_ = Count(("garden_" + std::to_string(garden_) + "_progress").c_str());
        nextOpen_ = Count(("garden_" + std::to_string(garden_ + 1) + "_progress").c_str());
        if (cGardenGatesBuilding* gates = LineGates()) gatesOpening_ = gates->IsOpening() || gates->IsOpen();
        moneyAtEnd_ = Count("money");
        stage_ = kGatesOffered;
        return true;
      case kGatesOffered:
        // The fifth hand-in left the gates quest on the board.
        if (!board || board->GetState() != cControl::kShowed || !quest ||
            !ShownOnBoard(board, "accept_quest"))
          return waiting;
        LookAtRewards(board);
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
          LookAtRewards(board);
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
        if (TWindow* next = ShownOnBoard(board, "next_quest");
            next && board->GetState() == cControl::kShowed && !board->IsHandInPending() &&
            handingIn_ != Count("quest_line_2")) {
          LookAtRewards(board);
          handingIn_ = Count("quest_line_2");
          BeforeHandIn();
          AimAt(next);
          return true;
        }
        // Handed in once the line moved on and the last reward landed.
        if (Count("quest_line_2") == handingIn_ || (board && board->IsHandInPending())) return waiting;
        AfterHandIn(handingIn_);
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
  // The garden walked (its place on the map, its progress counters).
  int garden_ = 2;
  std::vector<GemStep> gems_;
  // Each quest of the line by its place, as shown and as paid.
  std::map<int, QuestRewards> rewards_;
  std::map<std::string, int> counted_;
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

// Garden g was reached before and its story seen; the game starts at the
// menu, not in a garden.
std::function<void()> Reached(int g) {
  return [g] {
    cContextManager* vars = cContextManager::GetInstance();
    vars->SetItemCount(TString::Format("garden_%d_progress", g), 1);
    vars->SetItemCount(TString::Format("cutscene_seen_%d", g), 1);
    vars->SetItemCount(TString("curr_garden"), 0);
  };
}

TEST_F(QuestLineProgram, TheSecondGardensLineRaisesTheGatesGemByGemOpensTheThirdAndPaysTheGatesQuest) {
  const int status = Walk(Reached(2), [](int) { return false; });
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
  const int first = Walk(Reached(2), [&](int handedIn) {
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

// Every garden's board shows each quest's rewards as they are paid: a
// picture for each kind of reward its hand-in pays (coins, water) and none
// for a kind it does not, and its terms name the amounts paid. Each garden
// is walked from the map to its gates quest's hand-in, the board looked at
// whenever the player meets it (offered, accepted, done, before the
// rewards fly).
TEST_F(QuestLineProgram, EveryGardensBoardShowsTheRewardsEachQuestPays) {
  for (int g = 1; g <= 5; ++g) {
    SCOPED_TRACE("garden " + std::to_string(g));
    garden_ = g;
    rewards_.clear();
    const int status = Walk(Reached(g), [](int) { return false; });
    EXPECT_EQ(status, 0);
    ASSERT_EQ(stage_, kStop) << "stopped early under " << lastTop_;
    // The five quests of flowers and potions, then the gates quest.
    ASSERT_EQ(rewards_.size(), static_cast<size_t>(kFlowerQuests + 1));
    for (const auto& [place, quest] : rewards_) {
      SCOPED_TRACE("quest " + std::to_string(place) + ", terms \"" + quest.terms + "\"");
      EXPECT_FALSE(quest.paid.empty());
      std::set<std::string> paidKinds;
      for (const auto& [counter, added] : quest.paid) {
        paidKinds.insert(counter);
        EXPECT_GT(added, 0) << counter;
        for (const RewardKind& k : kRewardKinds) {
          if (counter != k.counter) continue;
          EXPECT_TRUE(NamesAmount(quest.terms, added, k.words)) << "paid " << added << " " << k.words;
        }
      }
      EXPECT_EQ(quest.drawn, paidKinds);
    }
  }
}

}  // namespace
