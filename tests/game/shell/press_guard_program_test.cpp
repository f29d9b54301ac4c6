// A press already on its way when something comes by itself, in the real
// program with real presses: the second garden (the tutorial done, no debug
// keys, no medal left to earn), entered over the map. In the day's last
// moment the pointer rests where the storage's upgrade badge stands in the
// shop; the shop opens under it at dusk, and a press whose button goes down
// and up within 50 ms of that buys nothing (no money spent, no level
// raised), while a person's press there a moment later buys the upgrade.
// The next dusk brings the card about the storage's upgrade with the shop:
// a press on its OK within 50 ms of its coming leaves it up; one after a
// person's reaction closes it. A card the shop raises on its own later
// does the same, and so does one raised under the quest board as it comes
// into sight when the board goes. What the player's own press opens
// ("Start the day", the next card after a card's OK) takes the next press
// at once.
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/sys/sdl/native_message.h"
#include "engine/ui/press_guard.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"
#include "game/framework/ui/control.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"
#include "game/garden/screen/game_window.h"
#include "game/garden/trophies/trophy_manager.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"

namespace {

using shelltest::ControlUp;
using shelltest::Showed;

constexpr const char* kBoard = "quest_mirror_dlg";

int Phase() { return shelltest::GardenPhase(); }
void SetCount(const char* name, int value) {
  cContextManager::GetInstance()->SetItemCount(TString(name), value);
}

TWindow* Under(const char* name) {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm ? wm->GetRootWindow()->FindChild(TString(name), -1) : nullptr;
}
TPoint Middle(const TRect& r) { return TPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

cWndOverlay* Overlay() {
  cHintManager* hints = cHintManager::FindInstance();
  return hints ? hints->GetOverlay() : nullptr;
}
std::string CardUp() {
  cWndOverlay* overlay = Overlay();
  cHintWrapper* card = overlay ? overlay->GetCurrentHint() : nullptr;
  return card ? card->GetName().CStr() : "";
}
// Where the card's OK is drawn.
TPoint CardOk() { return Middle(Overlay()->FindChild(TString("hint_ok"), -1)->GetScreenRect()); }

float DayLeft() {
  const cRandomPool& timer = shelltest::GardenWindow()->GetDayTimer();
  return timer.GetDuration() - timer.GetElapsed();
}

class PressGuardProgram : public shelltest::InProcessProgram {
 protected:
  PressGuardProgram() : InProcessProgram("press-guard-program", Display::kRecording) { cheatMode_ = false; }

  // The player's file with the first garden finished and the second
  // reached, its story seen and the first garden's tutorial done.
  static void PrepareThePlayer() {
    NoMedalLeft();
    const std::pair<const char*, int> state[] = {
        {"already_played", 1},  {"tutorial_skipped", 1}, {"curr_garden", 0},       {"curr_quest", 1},
        {"cutscene_seen_1", 1}, {"cutscene_seen_2", 1},  {"garden_1_progress", 2}, {"garden_2_progress", 1}};
    for (const auto& [name, value] : state) SetCount(name, value);
    for (int q = 1; q <= 6; ++q) SetCount(("g1_q" + std::to_string(q) + "_state").c_str(), 4);
    TWindowManager::GetInstance()->GetScript()->DoLuaString(TString("SkipTutorial()"));
    cContextManager::GetInstance()->SavePersistent();
    cContextManager::GetInstance()->SaveItems();
  }
  // Every trophy earned already: no medal comes at dusk.
  static void NoMedalLeft() {
    for (int i = 0; i < cTrophyManager::kTrophyCount; ++i) SetCount(cTrophyManager::GetTable()[i].trophy, 1);
  }
  void Push(sys::MessageType type, TPoint at) { source_.Push(type, 0, 0, at.x, at.y); }
  // The pointer at a point, and the button down and up there at once.
  void PressAt(TPoint at) {
    Push(sys::MessageType::kMouseMove, at);
    Push(sys::MessageType::kLButtonDown, at);
    Push(sys::MessageType::kLButtonUp, at);
  }
};

TEST_F(PressGuardProgram, APressOnItsWayAsTheDayEndsBuysNothingAndClosesNoCard) {
  enum Stage {
    kToGarden,
    kShop,
    kFirstDay,
    kDusk,
    kAfterDusk,
    kBuy,
    kSecondDay,
    kCardDusk,
    kAfterCard,
    kCardAnswered,
    kChained,
    kShopCard,
    kShopCardAfter,
    kUnderTheBoard,
    kUncovered,
    kUncoveredAfter,
    kDone
  } stage = kToGarden;
  GardenWalk walk;
  walk.garden = 2;
  walk.onMap = TPoint(350, 340);
  std::string top, lastTop;
  uint64_t settled = 0;
  TPoint badgeAt(-1, -1), okAt(-1, -1);
  uint64_t beforeDusk = 0, downAt = 0, upAt = 0, cameAt = 0, dayStartedAt = 0;
  int moneyAtDusk = -1, levelAtDusk = -1, price = -1, levelBought = -1;
  bool downSent = false, pointed = false;
  int refusedAtStart = -1;
  std::string failure;
  int waits = 0;
  auto fail = [&](const std::string& why) {
    failure = why;
    return false;
  };
  const int status = Run(
      [&] {
        if (++waits > 60000) return fail("the run took too long at stage " + std::to_string(stage));
        const uint64_t now = clock_.GetMilliseconds();
        extraMs_ = 0;
        TWindow* modal = WatchTop(top, lastTop, settled);
        const bool rested = now >= settled + 300;
        if (PointerResting()) return true;
        cGameWindow* garden = Garden();
        switch (stage) {
          case kToGarden:
            if (top == kMenu && rested && walk.screen == 0) PrepareThePlayer();
            if (WalkIntoGarden(walk, modal, top, rested)) stage = kShop;
            return true;
          case kShop: {
            if (!garden || Phase() != cGameWindow::kShop || !rested) return true;
            // The board the garden opens with: its quest taken on, then closed.
            if (TakingTheBoardsQuest()) return true;
            if (shelltest::WindowShowing(kBoard)) {
              if (ControlUp("close_mirror", kBoard)) RestClick("close_mirror");
              return true;
            }
            if (!CardUp().empty() || !ControlUp("start_day")) return true;
            SetCount("money", 1000);
            SetCount("hint_upgrade_storage", 2);
            SetCount("hint_upgrade_water_jug", 2);
            TWindow* badge = Under("badge_storage");
            if (!badge || Count("lvl_storage") != 1) return fail("no storage badge at level 1");
            badgeAt = Middle(badge->GetScreenRect());
            // "Start the day": what this press opens takes the next one at once.
            const TPoint start = Middle(Under("start_day")->GetScreenRect());
            PressAt(start);
            dayStartedAt = now;
            stage = kFirstDay;
            return true;
          }
          case kFirstDay:
            if (Phase() != cGameWindow::kDay) {
              if (now > dayStartedAt + 2000) return fail("the day did not start");
              return true;
            }
            if (refusedAtStart < 0) {
              // A press right after the day came at the player's own press is
              // taken (on the bare ground of a garden without flowers); judged
              // at the next wait.
              refusedAtStart = TWindowManager::GetInstance()->GetPressGuard().GetRefused();
              Push(sys::MessageType::kLButtonDown, TPoint(500, 400));
              Push(sys::MessageType::kLButtonUp, TPoint(500, 400));
              EXPECT_LT(now, dayStartedAt + 100);
              return true;
            }
            if (!pointed && DayLeft() > 2.0f) {
              EXPECT_EQ(TWindowManager::GetInstance()->GetPressGuard().GetRefused(), refusedAtStart)
                  << "a press just after the player's own \"Start the day\" was not taken";
            }
            // The day runs quickly up to its last moment.
            extraMs_ = DayLeft() > 2.0f ? 60 : 0;
            if (DayLeft() > 0.3f) return true;
            // The hand sets out for what it sees there (a pest of the day, say):
            // the point where the shop's storage badge stands.
            if (!pointed) {
              pointed = true;
              Push(sys::MessageType::kMouseMove, TPoint(badgeAt.x - 3, badgeAt.y - 3));
              Push(sys::MessageType::kMouseMove, badgeAt);
            }
            beforeDusk = now;
            moneyAtDusk = Count("money");
            levelAtDusk = Count("lvl_storage");
            stage = kDusk;
            return true;
          case kDusk: {
            if (Phase() != cGameWindow::kShop) {
              beforeDusk = now;
              return true;
            }
            cGameObjectManager* objects = cGameObjectManager::GetInstance();
            auto* badge = dynamic_cast<cGameObject*>(Under("badge_storage"));
            if (!downSent) {
              // The shop takes presses from its next update on: the press goes
              // down once the badge is what the pointer is on, as with no guard
              // it would buy.
              if (!objects || objects->GetHoveredObject() != badge) {
                if (now > beforeDusk + 40) return fail("the shop's badge never came under the pointer");
                return true;
              }
              Push(sys::MessageType::kLButtonDown, badgeAt);
              downSent = true;
              downAt = now;
              return true;
            }
            Push(sys::MessageType::kLButtonUp, badgeAt);
            upAt = now;
            EXPECT_LE(upAt - beforeDusk, 50u) << "the press went down at +" << downAt - beforeDusk << " ms";
            stage = kAfterDusk;
            return true;
          }
          case kAfterDusk:
            if (now < upAt + 1000) return true;
            EXPECT_EQ(Count("money"), moneyAtDusk)
                << "the press that went down " << downAt - beforeDusk
                << " ms after the day ended bought the storage's upgrade nobody chose";
            EXPECT_EQ(Count("lvl_storage"), levelAtDusk)
                << "the press that went down " << downAt - beforeDusk
                << " ms after the day ended raised the storage's level";
            EXPECT_NE(LogText().find("after the day's end came by itself, is not taken"), std::string::npos);
            // A person's press on the badge a moment later buys it.
            RestClick(badgeAt.x, badgeAt.y);
            stage = kBuy;
            return true;
          case kBuy:
            if (Count("lvl_storage") == levelAtDusk && now < upAt + 5000) return true;
            levelBought = Count("lvl_storage");
            price = moneyAtDusk - Count("money");
            EXPECT_EQ(levelBought, levelAtDusk + 1) << "the badge where the press went down buys the upgrade";
            EXPECT_EQ(price, 80) << "the second garden's storage upgrade costs 80";
            // The next dusk brings the card about the storage's upgrade.
            if (!ControlUp("start_day")) return true;
            SetCount("hint_upgrade_storage", 0);
            RestClick("start_day");
            pointed = false;
            stage = kSecondDay;
            return true;
          case kSecondDay:
            if (Phase() != cGameWindow::kDay && !pointed) return true;
            pointed = true;
            if (Phase() == cGameWindow::kDay) {
              extraMs_ = DayLeft() > 2.0f ? 60 : 0;
              // The storage full as the day ends.
              if (DayLeft() < 1.0f) SetCount("bud_collected", Count("storage_capacity"));
              beforeDusk = now;
              return true;
            }
            stage = kCardDusk;
            [[fallthrough]];
          case kCardDusk:
            if (CardUp() != "hint_upgrade_storage") {
              if (now > beforeDusk + 40) return fail("no card about the storage came with the shop");
              return true;
            }
            okAt = CardOk();
            moneyAtDusk = Count("money");
            levelAtDusk = Count("lvl_storage");
            PressAt(okAt);
            EXPECT_LE(now - beforeDusk, 50u);
            upAt = now;
            stage = kAfterCard;
            return true;
          case kAfterCard:
            if (now < upAt + 600) return true;
            EXPECT_EQ(CardUp(), "hint_upgrade_storage")
                << "a press on its way as the card came closed it unread";
            EXPECT_EQ(Count("hint_upgrade_storage"), 1);
            EXPECT_EQ(Count("money"), moneyAtDusk);
            EXPECT_EQ(Count("lvl_storage"), levelAtDusk);
            // The barrel's card waits behind it; pressed after it came, the
            // storage's card goes and the barrel's comes with that press.
            SetCount("hint_upgrade_water_jug", 1);
            EXPECT_EQ(CardUp(), "hint_upgrade_storage");
            RestClick(okAt.x, okAt.y);
            stage = kCardAnswered;
            return true;
          case kCardAnswered:
            if (CardUp() != "hint_upgrade_water_jug") {
              if (now > upAt + 5000) return fail("the storage card's OK brought no next card");
              return true;
            }
            EXPECT_EQ(Count("hint_upgrade_storage"), 2);
            // The next card came by the player's own press: a quick hand's next
            // press on it, 40 ms later, is taken.
            okAt = CardOk();
            Advance(40);
            PressAt(okAt);
            cameAt = now;
            stage = kChained;
            return true;
          case kChained:
            if (now < cameAt + 600) return true;
            EXPECT_EQ(CardUp(), "")
                << "a press just after the card the player's own OK brought was not taken";
            EXPECT_EQ(Count("hint_upgrade_water_jug"), 2);
            // The shop raises the barrel's card again on its own (as it does
            // when the barrel is full after a day): the hand on its way meets it.
            SetCount("hint_upgrade_water_jug", 0);
            SetCount("hint_upgrade_water_jug", 1);
            if (CardUp() != "hint_upgrade_water_jug") return fail("no card about the water barrel came");
            cameAt = now;
            okAt = CardOk();
            Advance(20);
            PressAt(okAt);
            stage = kShopCard;
            return true;
          case kShopCard:
            if (now < cameAt + 600) return true;
            EXPECT_EQ(CardUp(), "hint_upgrade_water_jug")
                << "a press 20 ms after the card came closed it unread";
            RestClick(okAt.x, okAt.y);
            stage = kShopCardAfter;
            return true;
          case kShopCardAfter:
            if (!CardUp().empty() && now < cameAt + 5000) return true;
            EXPECT_EQ(CardUp(), "");
            EXPECT_EQ(Count("hint_upgrade_water_jug"), 2);
            // The board opened over the garden, the barrel's card raised
            // under it once more: it comes into sight when the board goes.
            RestClick("new_quest");
            stage = kUnderTheBoard;
            return true;
          case kUnderTheBoard:
            if (!Showed(kBoard) || !ControlUp("close_mirror", kBoard)) return true;
            SetCount("hint_upgrade_water_jug", 0);
            SetCount("hint_upgrade_water_jug", 1);
            if (CardUp() != "hint_upgrade_water_jug" || !Overlay()->IsCovered())
              return fail("no card under the board");
            RestClick("close_mirror");
            stage = kUncovered;
            return true;
          case kUncovered:
            if (Overlay()->IsCovered()) return true;
            // In sight: a press on its OK at once is not taken.
            okAt = CardOk();
            PressAt(okAt);
            cameAt = now;
            stage = kUncoveredAfter;
            return true;
          case kUncoveredAfter:
            if (now < cameAt + 600) return true;
            EXPECT_EQ(CardUp(), "hint_upgrade_water_jug")
                << "a press as the board went closed the card that came into sight under it";
            stage = kDone;
            return false;
          case kDone: return false;
        }
        return false;
      },
      60001);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(failure, "") << LogText().substr(LogText().size() > 4000 ? LogText().size() - 4000 : 0);
  EXPECT_EQ(stage, kDone) << LogText().substr(LogText().size() > 3000 ? LogText().size() - 3000 : 0);
  const std::string log = LogText();
  EXPECT_EQ(shelltest::ErrorLines(log), std::vector<std::string>());
  EXPECT_NE(log.find("after the card \"hint_upgrade_water_jug\" came by itself, is not taken"),
            std::string::npos);
  // A card's coming is told once: the guard is not armed again as the
  // frames note the card in sight.
  std::istringstream lines(log);
  std::string line, lastInput;
  while (std::getline(lines, line)) {
    const std::size_t at = line.find(": input: ");
    if (at == std::string::npos) continue;
    const std::string input = line.substr(at);
    if (input.find("came by itself") != std::string::npos) {
      EXPECT_NE(input, lastInput) << "told twice";
    }
    lastInput = input;
  }
}

}  // namespace
