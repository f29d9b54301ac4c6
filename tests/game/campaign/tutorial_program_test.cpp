// The first garden's tutorial cards in the real program, in-process, with a
// new player, the debug keys off and the tutorial not skipped, played by the
// scripted player (scripted_player.h). What the player saw is read from the
// game's log as it is written ("hints: "<card>" shown" and "gone"), each
// line stamped with the test's clock when the pump next waits, and from the
// running game at every wait.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/lab/sell_screen.h"
#include "tests/game/campaign/scripted_player.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/garden/tutorial_steps.h"

namespace {

// A card's time in sight as the log tells it: from its "shown" line to its
// "gone" line (to < 0: still up when the run ended), in test-clock ms, with
// the garden's phase and day and the potions brewed when it came.
struct CardTime {
  std::string card;
  uint64_t from = 0;
  int64_t to = -1;
  int phase = -1, day = 0, brews = 0;
};

class TutorialProgram : public shelltest::InProcessProgram {
 protected:
  TutorialProgram() : InProcessProgram("tutorial-program", Display::kRecording) {
    returningPlayer_ = false;
    cheatMode_ = false;
    // As the campaign: about two of the garden's updates per frame.
    extraMs_ = 20;
  }

  std::string LogTail(size_t lines = 20) const {
    const std::string text = LogText();
    size_t at = text.size();
    for (size_t n = 0; n <= lines && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
  }

  campaign::ScriptedPlayer NewPlayer(const campaign::Pace& pace) {
    return campaign::ScriptedPlayer(
        source_, clock_, "Wren", [this] { return LogTail(); }, pace);
  }

  // The log's lines written since the last call, read from where the last
  // call stopped (the log wraps to its middle once it is full); each card's
  // coming and going is noted with the clock, the phase and the day.
  void FollowTheLog() {
    const long offset = GetLogWriteOffset();
    if (offset == read_) return;
    if (offset < read_) read_ = kLogWrapOffset;
    std::ifstream in(root_ / "data" / "Larkspan" / "Thornmere" / kLogFileName, std::ios::binary);
    in.seekg(read_);
    std::string text(static_cast<size_t>(std::max(0L, offset - read_)), '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    read_ = offset;
    pending_ += text;
    for (size_t nl = pending_.find('\n'); nl != std::string::npos; nl = pending_.find('\n')) {
      const std::string line = pending_.substr(0, nl);
      pending_.erase(0, nl + 1);
      static const std::string kHints = "hints: \"";
      const size_t at = line.find(kHints);
      if (at == std::string::npos) continue;
      const size_t end = line.find('"', at + kHints.size());
      if (end == std::string::npos) continue;
      const std::string card = line.substr(at + kHints.size(), end - at - kHints.size());
      if (line.compare(end, 8, "\" shown") == 0) {
        cards_.push_back(CardTime{card, clock_.GetMilliseconds(), -1, shelltest::GardenPhase(),
                                  shelltest::GameCount("day_elapsed"),
                                  shelltest::GameCount("potions_assembled")});
      } else if (line.compare(end, 7, "\" gone") == 0) {
        for (auto it = cards_.rbegin(); it != cards_.rend(); ++it)
          if (it->card == card && it->to < 0) {
            it->to = static_cast<int64_t>(clock_.GetMilliseconds());
            break;
          }
      }
    }
  }

  // The card whose panel shows now, "" for none.
  static std::string CardInSight() {
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    cHintWrapper* card = overlay ? overlay->GetCurrentHint() : nullptr;
    TWindow* panel = overlay ? overlay->FindChild(TString("hint"), -1) : nullptr;
    return card && panel && panel->IsVisible() && !overlay->IsCovered() ? card->GetName().CStr() : "";
  }
  static bool OfTheFirstGardensTutorial(const std::string& card) {
    cHintManager* hints = cHintManager::FindInstance();
    cHintWrapper* hint = hints ? hints->FindHint(TString(card.c_str())) : nullptr;
    return hint && hint->GetGarden() == 1;
  }

  // At every wait of the pump: a card in sight whose lesson is done (its
  // deactivation holds) goes within kLeastShowMs and a frame of the first
  // wait that saw it done; one still up past that is noted (a card that
  // stays up for ever after its lesson passed the least-time check).
  void WatchLessonsDone() {
    const uint64_t now = clock_.GetMilliseconds();
    const uint64_t frame = now - lastWait_;
    lastWait_ = now;
    const std::string card = CardInSight();
    cHintManager* hints = cHintManager::FindInstance();
    cHintWrapper* hint = card.empty() || !hints ? nullptr : hints->FindHint(TString(card.c_str()));
    if (!hint || !cHintWrapper::CheckConditions(hint->GetDeactivation())) {
      doneCard_.clear();
      return;
    }
    if (doneCard_ != card) {
      doneCard_ = card;
      doneAt_ = now;
      doneNoted_ = false;
      return;
    }
    if (!doneNoted_ && now - doneAt_ > cHintManager::kLeastShowMs + frame) {
      doneNoted_ = true;
      if (staying_.size() < 10)
        staying_.push_back(card + " still up " + std::to_string(now - doneAt_) +
                           " ms after its lesson was done (at " + std::to_string(doneAt_) + ", day " +
                           std::to_string(shelltest::GameCount("day_elapsed")) + ")");
    }
  }

  // A brew under way: buds on their way from the cauldron to a slot that,
  // with the buds already in it, fill its recipe, so that the potion will be
  // made when they land. Buds pressed into a slot while the player holds
  // too few of another bud its recipe takes brew nothing yet: they wait in
  // the slot for the rest, and the card that asks for the missing buds
  // rightly comes after them.
  static bool ABrewUnderWay() {
    std::map<std::pair<const cSellScreen*, std::string>, int64_t> rising;
    cFxAFlyImage::ForEachActive([&rising](const cFxAFlyImage& flight) {
      const auto* screen = dynamic_cast<const cSellScreen*>(flight.GetOwner());
      if (screen && flight.GetAmount() > 0 && flight.GetCounterName().Find(TString("Slot")) == 0)
        rising[{screen, flight.GetCounterName().CStr()}] += flight.GetAmount();
    });
    std::set<const cSellScreen*> screens;
    for (const auto& [key, amount] : rising) screens.insert(key.first);
    for (const cSellScreen* screen : screens)
      for (size_t n = 0; n < screen->GetSlots().size(); ++n) {
        const std::string slot = "Slot" + std::to_string(n + 1);
        bool filled = !screen->GetSlots()[n].recipe.empty(), fed = false;
        for (const auto& [bud, need] : screen->GetSlots()[n].recipe) {
          const std::string counter = slot + bud.CStr();
          const auto it = rising.find({screen, counter});
          const int64_t onItsWay = it == rising.end() ? 0 : it->second;
          fed = fed || onItsWay > 0;
          filled = filled && shelltest::GameCount(counter.c_str()) + onItsWay >= need;
        }
        if (filled && fed) return true;
      }
    return false;
  }

  // At every wait of the pump: when the player's first brew began (the
  // buds that fill a slot's recipe on their way from the cauldron to it),
  // and what stood when the laboratory raised its prompt to sell buds after
  // it (the potions brewed, the good job's step).
  void WatchTheFirstBrew() {
    if (firstBrewAt_ < 0) {
      if (ABrewUnderWay()) firstBrewAt_ = static_cast<int64_t>(clock_.GetMilliseconds());
      return;
    }
    if (promptRaised_.empty() && shelltest::GameCount("hint_sell_buds") == 1)
      promptRaised_ = "at " + std::to_string(clock_.GetMilliseconds()) + " with " +
                      std::to_string(shelltest::GameCount("potions_assembled")) +
                      " potions brewed and the good job's step at " +
                      std::to_string(shelltest::GameCount("hint_good_job"));
  }

  // The laboratory lesson's cards come with their brews: "Good job! The
  // potion is ready" with the player's first potion on its shelf, the first
  // card to come after the first brew began (the prompt to sell buds came
  // as the brewed potion left its slot, the good job only when the prompt
  // was answered), and "Great job" with the second; the prompt to sell buds,
  // when it comes after the first brew, only once the good job has gone.
  void ExpectTheBrewsCards() const {
    ASSERT_GE(firstBrewAt_, 0) << "no brew began";
    std::string firstAfterTheFirstBrew;
    int64_t goodJobGone = -1;
    for (const CardTime& c : cards_) {
      const bool afterTheBrew = static_cast<int64_t>(c.from) >= firstBrewAt_;
      if (afterTheBrew && firstAfterTheFirstBrew.empty()) firstAfterTheFirstBrew = c.card;
      if (c.card == "hint_good_job") {
        EXPECT_EQ(c.brews, 1) << "the good job came with potion " << c.brews;
        if (goodJobGone < 0) goodJobGone = c.to;
      }
      if (c.card == "hint_great_job") {
        EXPECT_EQ(c.brews, 2) << "the great job came with potion " << c.brews;
      }
      if (c.card == "hint_sell_buds" && afterTheBrew) {
        EXPECT_TRUE(goodJobGone >= 0 && static_cast<int64_t>(c.from) >= goodJobGone)
            << "the prompt to sell buds came at " << c.from << ", the first brew having begun at "
            << firstBrewAt_ << ", before the good job had come and gone (" << goodJobGone << ")";
      }
    }
    EXPECT_EQ(firstAfterTheFirstBrew, "hint_good_job")
        << "the first card after the first brew, which began at " << firstBrewAt_;
    // Raised, the prompt turns the potions' buttons off and holds the
    // medals back: not before the potion is on its shelf and its card has
    // been answered (its step at 2).
    if (!promptRaised_.empty()) {
      EXPECT_NE(promptRaised_.find("and the good job's step at 2"), std::string::npos)
          << "the prompt to sell buds was raised " << promptRaised_ << " (the first brew began at "
          << firstBrewAt_ << ")";
    }
  }

  std::string CardsTold() const {
    std::string told;
    for (const CardTime& c : cards_) {
      const int64_t up = c.to < 0 ? -1 : c.to - static_cast<int64_t>(c.from);
      told += c.card + " " + std::to_string(c.from) + "+" + std::to_string(up) + " (day " +
              std::to_string(c.day) + ", phase " + std::to_string(c.phase) + ", brews " +
              std::to_string(c.brews) + ")\n";
    }
    return told;
  }

  static constexpr long kLogWrapOffset = 51200;
  int64_t firstBrewAt_ = -1;
  std::string promptRaised_;
  uint64_t lastWait_ = 0, doneAt_ = 0;
  std::string doneCard_;
  bool doneNoted_ = false;
  std::vector<std::string> staying_;
  long read_ = 0;
  std::string pending_;
  std::vector<CardTime> cards_;
};

// What is on the field during a day: a flower asking for water, a ripe bud,
// a pest; and whether each visible click arrow has such a thing (or a
// living flower) near its tip.
struct Field {
  bool thirsty = false, ripe = false, pest = false;
  std::vector<std::string> strayArrows;

  static Field Look() {
    Field field;
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    if (!objects) return field;
    std::vector<TPoint> things;
    for (cGameObject* o : objects->GetObjects()) {
      if (o->IsKindOf(cPlantedFlower::TypeId())) {
        const auto* flower = static_cast<const cPlantedFlower*>(o);
        if (flower->IsDead()) continue;
        field.thirsty = field.thirsty || flower->IsRequestingWater();
        things.push_back(o->GetPosition());
      } else if (o->IsKindOf(aBud::TypeId())) {
        if (!static_cast<const aBud*>(o)->IsRipe()) continue;
        field.ripe = true;
        things.push_back(o->GetPosition());
      } else if (o->IsKindOf(cBeetle::TypeId())) {
        if (static_cast<const cBeetle*>(o)->GetState() == cBeetle::kGone) continue;
        field.pest = true;
        things.push_back(o->GetPosition());
      } else {
        things.push_back(o->GetPosition());
      }
    }
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    if (!overlay || !overlay->GetCurrentHint() || overlay->IsCovered()) return field;
    for (const auto& [name, arrow] : overlay->GetArrows()) {
      if (!arrow->IsVisible() || name != TString("arrow_click")) continue;
      const TPoint tip = arrow->GetPositionPoint();
      bool near = false;
      for (const TPoint& at : things) near = near || std::hypot(at.x - tip.x, at.y - tip.y) <= 100.0;
      if (!near)
        field.strayArrows.push_back(std::string(overlay->GetCurrentHint()->GetName().CStr()) + " at " +
                                    std::to_string(tip.x) + "," + std::to_string(tip.y));
    }
    return field;
  }
};

// The first garden's first days at a person's pace, up to the end of the
// first day on which a thirsty flower, a ripe bud and a pest were on the
// field at once: every card the log shows stays up two seconds or more, no
// two cards take turns within a day (none comes back after another one
// showed), the harvest and watering cards retire with their lesson (none
// shows once a bud was picked, a flower watered by hand), and every click
// arrow of a day's card has the thing it is about (or a flower) near its
// tip in every frame. Before it, the first shop: the shovel, a bed, the
// camomile and its bed, then "Start the day", in that order, so that the
// first day starts with a flower in the ground; and the card on how a
// flower climbs a level comes in the shop before the first day of the
// first quest for level-2 buds. Every card whose lesson is done goes within
// its least time and a frame, and the first brew has its good job before
// the prompt to sell buds.
TEST_F(TutorialProgram, TheFirstGardensDayCardsComeOneAtATimeEachLongEnoughToRead) {
  campaign::ScriptedPlayer player = NewPlayer(campaign::kPersonPace);
  int allAtOnce = 0;
  std::vector<std::string> strays;
  std::map<std::string, int64_t> lessonAt;
  int firstDayFlowers = -1;
  int64_t firstDayAt = -1, levelTwoDayAt = -1;
  player.StopWhen([&] {
    cGameWindow* garden = shelltest::GardenWindow();
    if (!garden || shelltest::GameCount("curr_garden") != 1) return false;
    const int day = shelltest::GameCount("day_elapsed");
    const int64_t now = static_cast<int64_t>(clock_.GetMilliseconds());
    for (const char* lesson : {"hint_harvest", "hint_watering"})
      if (!lessonAt.count(lesson) && shelltest::GameCount(lesson) == 2) lessonAt[lesson] = now;
    if (garden->GetPhase() == cGameWindow::kDay) {
      if (firstDayAt < 0) firstDayAt = now, firstDayFlowers = shelltest::GameCount("plant_count");
      if (levelTwoDayAt < 0 && shelltest::GameCount("quest_line_2") >= 3) levelTwoDayAt = now;
      const Field field = Field::Look();
      if (field.thirsty && field.ripe && field.pest && !allAtOnce) allAtOnce = day;
      for (const std::string& stray : field.strayArrows)
        if (strays.size() < 10) strays.push_back("day " + std::to_string(day) + ": " + stray);
    }
    return garden->GetPhase() == cGameWindow::kShop && ((allAtOnce && day > allAtOnce) || day >= 5);
  });
  const int status = Run(
      [&] {
        if (recording_) recording_->Config().keepCalls = false;
        FollowTheLog();
        WatchLessonsDone();
        WatchTheFirstBrew();
        return player.Step();
      },
      4000000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(player.Failure(), "");
  FollowTheLog();
  EXPECT_EQ(staying_, std::vector<std::string>()) << "cards up after their lessons";
  ExpectTheBrewsCards();
  EXPECT_GT(allAtOnce, 0) << "no day had a thirsty flower, a ripe bud and a pest at once";
  EXPECT_EQ(strays, std::vector<std::string>()) << "click arrows with nothing near their tips";

  const std::string told = CardsTold();
  std::map<int, std::vector<std::string>> dayCards;
  for (const CardTime& c : cards_) {
    const int64_t up = c.to < 0 ? -1 : c.to - static_cast<int64_t>(c.from);
    if (c.to >= 0) {
      EXPECT_GE(up, static_cast<int64_t>(cHintManager::kLeastShowMs)) << c.card << " at " << c.from;
    }
    if (c.phase == cGameWindow::kDay) {
      dayCards[c.day].push_back(c.card);
    }
  }
  for (const auto& [day, shown] : dayCards)
    for (size_t i = 0; i < shown.size(); ++i)
      for (size_t j = i + 2; j < shown.size(); ++j)
        EXPECT_FALSE(shown[j] == shown[i] && shown[i + 1] != shown[i])
            << "day " << day << ": " << shown[i] << " came back after " << shown[i + 1];
  for (const CardTime& c : cards_) {
    if (lessonAt.count(c.card)) {
      EXPECT_LT(static_cast<int64_t>(c.from), lessonAt[c.card]) << c.card << " came back after its lesson";
    }
  }

  // The first shop's lessons, in their order, all before the first day.
  std::vector<std::string> firstShop;
  int64_t levelUpAt = -1;
  for (const CardTime& c : cards_) {
    if (static_cast<int64_t>(c.from) < firstDayAt && c.card != "hint_group_welcome" &&
        (firstShop.empty() || firstShop.back() != c.card))
      firstShop.push_back(c.card);
    if (c.card == "hint_level_up" && levelUpAt < 0) {
      levelUpAt = static_cast<int64_t>(c.from);
      EXPECT_EQ(c.phase, cGameWindow::kShop) << "the level card came outside the shop";
    }
  }
  ASSERT_GE(firstShop.size(), 6u);
  firstShop.resize(6);
  EXPECT_EQ(firstShop,
            (std::vector<std::string>{"hint_shovel", "hint_dig", "hint_camomile", "hint_plant_flower",
                                      "hint_plant_flower_success", "hint_start_day"}));
  EXPECT_GT(firstDayFlowers, 0) << "the first day started on an empty garden";
  ASSERT_GT(levelTwoDayAt, 0) << "no day of the quest for level-2 buds";
  EXPECT_GE(levelUpAt, 0) << "no card said how a flower climbs a level";
  EXPECT_LT(levelUpAt, levelTwoDayAt) << "the level card came after the day of the quest for level-2 buds";
  std::printf("[tutorial] the cards, from the clock (ms) + time up:\n%s", told.c_str());
  EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>());
}

// The first garden played to its end at the whole-game test's pace and
// entered again: from the tutorial's closing card ("The tutorial is over",
// after its fourth quest) on, through the laboratory's next openings and the
// days to the gates' hand-in, and in the finished garden entered again from
// the map (its flowers ripening buds), no other card of the first garden's
// tutorial comes into sight; the pest card, left unanswered, not once a
// pest was killed; each
// card whose lesson is done goes within its least time and a frame; the
// player's first brew (the potions quest was handed in with the garden's
// own potions: the fourth quest's) has the good job. This player may press
// the flask a day before it holds every bud the recipe takes: those buds
// wait in the slot, and the card that asks for the rest is no card after
// the brew, which begins with the press that fills the recipe.
TEST_F(TutorialProgram, NoTutorialCardAfterItsClosingCardNorInTheFinishedGardenEnteredAgain) {
  campaign::ScriptedPlayer player = NewPlayer(campaign::kFastPace);
  // The pest card's lesson is a pest killed, its OK or not: this player
  // whacks the pests under it.
  player.LeaveUnanswered({"hint_pest"});
  std::vector<std::string> seen;
  bool handedIn = false;
  int64_t overAt = -1, firstKillAt = -1;
  // The tutorial's steps (Lua 5.1's reading of its list) not at their done
  // values as its closing card came into sight.
  const auto list = thornmere_test::LuaTutorialSteps(thornmere_test::ShippedTutorialFile());
  ASSERT_FALSE(list.noLua) << "no /usr/bin/lua5.1 to read config/tutorial.lua";
  ASSERT_TRUE(list.error.empty()) << list.error;
  const thornmere_test::TutorialSteps* steps = &list.steps;
  std::vector<std::string> undone;
  int labAfterOver = 0;
  bool labOpen = false;

  auto look = [&](const char* when) {
    const std::string card = CardInSight();
    if (!card.empty() && card != "hint_new_plant" && OfTheFirstGardensTutorial(card) && seen.size() < 10)
      seen.push_back(card + " " + when + " at " + std::to_string(clock_.GetMilliseconds()));
  };
  player.StopWhen([&] {
    const int64_t now = static_cast<int64_t>(clock_.GetMilliseconds());
    if (overAt < 0 && CardInSight() == "hint_new_plant") {
      overAt = now;
      for (const auto& [name, done] : *steps)
        if (name != "hint_new_plant" && shelltest::GameCount(name.c_str()) != done)
          undone.push_back(name + " " + std::to_string(shelltest::GameCount(name.c_str())));
    }
    if (firstKillAt < 0 && shelltest::GameCount("pest_killed_total") > 0) firstKillAt = now;
    const bool lab = shelltest::GameCount("pnl_sell_screen_state") != 0;
    if (lab && !labOpen && overAt >= 0) ++labAfterOver;
    labOpen = lab;
    if (shelltest::GameCount("g1_q6_state") >= 3) handedIn = true;
    if (handedIn && shelltest::GardenWindow()) look("after the gates' hand-in");
    if (overAt >= 0 && !handedIn && shelltest::GardenWindow()) look("after the tutorial's closing card");
    return shelltest::GameCount("garden_1_progress") == 2 && shelltest::TopDialog() == kMap;
  });
  // The player plays the garden to its end; back on the map, the first
  // garden, its panel's Play, then half a minute in the finished garden.
  enum { kPlaying, kMapStage, kPanelStage, kGardenStage, kDone } stage = kPlaying;
  uint64_t enteredAt = 0;
  uint64_t stageAt = 0;
  const int status = Run(
      [&] {
        if (recording_) recording_->Config().keepCalls = false;
        FollowTheLog();
        WatchLessonsDone();
        WatchTheFirstBrew();
        const std::string top = shelltest::TopDialog();
        TWindow* modal = TWindowManager::GetInstance()->GetTopModal();
        switch (stage) {
          case kPlaying:
            if (player.Step()) return true;
            if (!player.Failure().empty()) return false;
            stage = kMapStage;
            stageAt = clock_.GetMilliseconds() + 1000;
            return true;
          case kMapStage:
          case kPanelStage:
            // The map opens the panel of the garden just left by itself.
            if (top == kPanel && shelltest::ControlUp("play") && clock_.GetMilliseconds() > stageAt) {
              ClickChild(modal, "play");
              stage = kGardenStage;
            } else if (top == kMap && stage == kMapStage && shelltest::ControlUp("btn_world_1")) {
              ClickChild(modal, "btn_world_1");
              stage = kPanelStage;
              stageAt = clock_.GetMilliseconds() + 1000;
            }
            return true;
          case kGardenStage:
            if (shelltest::GardenPhase() != cGameWindow::kFinished) return true;
            if (!enteredAt) enteredAt = clock_.GetMilliseconds();
            look("in the finished garden entered again");
            if (clock_.GetMilliseconds() < enteredAt + 30000) return true;
            stage = kDone;
            return false;
          case kDone: return false;
        }
        return false;
      },
      4000000);
  ASSERT_EQ(player.Failure(), "");
  ASSERT_TRUE(handedIn) << "the gates quest was never handed in";
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "the finished garden was not entered again\n" << LogTail();
  FollowTheLog();
  const std::string told = CardsTold();
  ASSERT_GE(overAt, 0) << "the tutorial's closing card never came\n" << told;
  EXPECT_GE(labAfterOver, 1) << "the laboratory was not opened after the tutorial's closing card";
  EXPECT_EQ(undone, std::vector<std::string>()) << "lessons left to show after the tutorial's closing card";
  EXPECT_EQ(seen, std::vector<std::string>()) << told;
  ASSERT_GE(firstKillAt, 0) << "no pest was killed";
  for (const CardTime& c : cards_) {
    if (c.card == "hint_pest") {
      EXPECT_LE(static_cast<int64_t>(c.from), firstKillAt)
          << "the pest card came at " << c.from << " (day " << c.day << "), after the first pest killed at "
          << firstKillAt;
    }
  }
  EXPECT_EQ(staying_, std::vector<std::string>()) << "cards up after their lessons";
  ExpectTheBrewsCards();
  std::printf("[tutorial] the cards, from the clock (ms) + time up:\n%s", told.c_str());
  EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>());
}

}  // namespace
