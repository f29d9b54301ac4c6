// The game as a whole, played by the scripted player (scripted_player.h) in
// the real program in-process: the engine entry and the game's main loop
// with the content the build lays out, a fresh data folder, the debug keys
// off and the test's clock as the platform's. A new player is added in the
// player choice, goes from the main menu over the world map into the first
// garden and plays its tutorial as it comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/ui/text_window.h"
#include "tests/game/campaign/scripted_player.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/game/shell/restart_check.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/source_dir.h"

namespace {

class CampaignProgram : public shelltest::InProcessProgram {
 protected:
  CampaignProgram() : InProcessProgram("campaign-program", Display::kRecording) {
    returningPlayer_ = false;
    cheatMode_ = false;
    // The scripted player answers every panel itself.
    answersWelcome_ = false;
    // Each wait of the pump passes a little more game time than it asked
    // for: about two of the garden's updates per frame.
    extraMs_ = 20;
  }

  void SetUp() override {
    InProcessProgram::SetUp();
    // Every run plays the same game (the fixture's start time); with
    // CAMPAIGN_START_TIME=<milliseconds> the game's generator draws from
    // another, for a round of balance over several draws.
    if (const char* text = getenv("CAMPAIGN_START_TIME")) {
      char* end = nullptr;
      const unsigned long ms = std::strtoul(text, &end, 10);
      if (*text == '\0' || *end != '\0' || ms > UINT32_MAX)
        ADD_FAILURE() << "CAMPAIGN_START_TIME is no count of milliseconds: \"" << text << "\"";
      else
        options_.platform.startTime = static_cast<uint32_t>(ms);
    }
  }

  // The last lines of the program's log.
  std::string LogTail(size_t lines = 20) const {
    const std::string text = LogText();
    size_t at = text.size();
    for (size_t n = 0; n <= lines && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
  }

  // The recorded drawing is not looked at: its calls are not kept (as in
  // every program test), and the frames are not copied to the front buffer.
  void Unrecord() {
    if (!recording_) return;
    recording_->Config().keepCalls = false;
    recording_->Config().copyOnPresent = false;
  }

  campaign::ScriptedPlayer NewPlayer(const campaign::Pace& pace = campaign::kFastPace) {
    return campaign::ScriptedPlayer(
        source_, clock_, "Wren", [this] { return LogTail(); }, pace);
  }

  // Garden g played to its end: its progress 2 and the player back on the map.
  static bool Finished(int g) {
    return shelltest::GameCount(("garden_" + std::to_string(g) + "_progress").c_str()) == 2 &&
           shelltest::TopDialog() == "dialogs/map.lua";
  }

  // With CAMPAIGN_SAVES=<folder> in the environment, the player's data
  // folder is copied as each garden ends (back on the map from its gates)
  // to <folder>/after_garden_<g>, for CampaignFromSave to start from. Only
  // a garden this run was seen playing unfinished ends here: a run from a
  // save starts with the gardens before it finished, and their folders keep
  // the saves made when they ended.
  void KeepSaves() {
    static const char* const saves = getenv("CAMPAIGN_SAVES");
    if (!saves) return;
    if (shelltest::GardenWindow()) {
      const int g = shelltest::GameCount("curr_garden");
      if (shelltest::GameCount(("garden_" + std::to_string(g) + "_progress").c_str()) < 2) played_.insert(g);
    }
    for (int g = 1; g <= 4; ++g) {
      if (kept_.count(g) || !played_.count(g) || !Finished(g)) continue;
      kept_.insert(g);
      const std::filesystem::path to = std::filesystem::path(saves) / ("after_garden_" + std::to_string(g));
      std::filesystem::remove_all(to);
      std::filesystem::create_directories(to);
      std::filesystem::copy(root_ / "data", to, std::filesystem::copy_options::recursive);
      std::printf("[campaign] garden %d ended: its save kept in %s\n", g, to.c_str());
    }
  }

  // With CAMPAIGN_FROM=<a folder KeepSaves made>, that folder is the
  // player's data folder; false when there is none to start from.
  bool StartFromSave() {
    const char* from = getenv("CAMPAIGN_FROM");
    if (!from || !std::filesystem::is_directory(from)) return false;
    std::filesystem::remove_all(root_ / "data");
    std::filesystem::copy(from, root_ / "data", std::filesystem::copy_options::recursive);
    return true;
  }

 private:
  std::set<int> kept_, played_;
};

// A new player's first garden with its tutorial as it comes: the name is
// typed in the player choice, the menu's play and the map's first garden
// lead into the garden's story and then its shop; the tutorial's hints are
// answered with OK, the first quest is accepted on the board, a bed is dug
// and planted, and the first day is played: the plant is watered and its
// ripe buds are gathered, so that the quest's buds are there at dusk.
// Still to come, with the content that lets the shop work after the first
// day: the rest of the first garden's quest line up to its gates.
TEST_F(CampaignProgram, Garden1TutorialFromANewPlayer) {
  campaign::ScriptedPlayer player = NewPlayer();
  int buds = -1, questState = -1;
  player.StopWhen([&] {
    cGameWindow* garden = shelltest::GardenWindow();
    const auto& records = player.Records();
    if (!garden || garden->GetPhase() != cGameWindow::kShop || !records.count(1) || records.at(1).days < 1)
      return false;
    buds = shelltest::GameCount("camomile_bud_1");
    cQuestManager* quests = cQuestManager::FindInstance();
    // The board's line (line_2 of the quests file) and its first quest.
    questState = quests && !quests->GetLine(1).empty() ? quests->GetLine(1)[0]->GetState() : -1;
    return true;
  });
  const int status = Run(
      [&] {
        Unrecord();
        return player.Step();
      },
      4000000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(player.Failure(), "");
  EXPECT_GE(player.LowestMoney(), 0);
  EXPECT_EQ(player.Records().at(1).plantsLost, 0);
  EXPECT_GE(buds, 3);
  EXPECT_GE(questState, cQuest::kAccepted);
  EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>());
}

// The scripted player presses a flower where the flower is drawn, as a
// person sees it, not where its click outline lies. The first garden's
// tutorial is played up to the first presses on a planted flower (its water
// drop, once it asks for water), over its first days: the first day has the
// one flower the tutorial planted, whose one request for water goes by
// before three presses were tried on it, and the shop after it plants more.
// With the outline as the content has it, the press goes out and waters the
// flower; with the garden broken on purpose by the test, each flower's
// outline moved off its picture onto bare ground, the game shows nothing
// under the pointer where the player aims and none of its presses goes out
// (a player aiming at the outline would press the bare ground and water the
// flower).
class AimAtPictures : public CampaignProgram {
 protected:
  // The days a flower's presses are looked for.
  static constexpr std::size_t kDays = 3;
  struct Seen {
    int aims = 0, pressesOut = 0, pressed = 0;  // pressed: on a flower asking for water
    bool watered = false;                       // a flower pressed stopped asking for water
    int moved = 0;                              // flowers whose outline was moved
  };

  Seen FirstPressesOnAFlower(bool moveOutlines) {
    campaign::ScriptedPlayer player = NewPlayer();
    Seen seen;
    std::map<const cPlantedFlower*, std::pair<TPoint, TRect>> moved;  // offset, the moved box
    const cPlantedFlower* pressed = nullptr;
    auto flowers = [] {
      std::vector<cPlantedFlower*> planted;
      if (cGameWindow* garden = shelltest::GardenWindow())
        for (const auto& bed : garden->GetBeds())
          if (auto* flower = dynamic_cast<cPlantedFlower*>(bed->GetCurrentPlant())) planted.push_back(flower);
      return planted;
    };
    player.WatchObjectPresses([&](const campaign::ScriptedPlayer::ObjectPress& press) {
      for (cPlantedFlower* flower : flowers())
        if (flower == press.target) {
          ++seen.aims;
          if (press.pressed) ++seen.pressesOut;
          if (press.pressed && flower->IsRequestingWater()) ++seen.pressed, pressed = flower;
        }
    });
    player.StopWhen([&] {
      const auto& records = player.Records();
      return seen.aims >= 3 || seen.watered || (records.count(1) && records.at(1).dayEnds.size() >= kDays);
    });
    Run(
        [&] {
          Unrecord();
          for (cPlantedFlower* flower : flowers()) {
            if (flower == pressed && !flower->IsRequestingWater()) seen.watered = true;
            if (!moveOutlines) continue;
            // The game sets a flower's outline again as it grows a level.
            auto it = moved.find(flower);
            const cHitPolygon& poly = flower->GetHitPolygon();
            if (it != moved.end() && poly.left == it->second.second.left && poly.top == it->second.second.top)
              continue;
            TPoint offset;
            if (it != moved.end())
              offset = it->second.first;
            else if (!BareGroundFor(*flower, offset))
              continue;
            cHitPolygon shifted = poly;
            for (TPoint& point : shifted.points) point.x += offset.x, point.y += offset.y;
            shifted.left += offset.x, shifted.right += offset.x;
            shifted.top += offset.y, shifted.bottom += offset.y;
            flower->SetHitPolygon(shifted);
            moved[flower] = {offset, TRect(shifted.left, shifted.top, shifted.right, shifted.bottom)};
          }
          seen.moved = static_cast<int>(moved.size());
          return player.Step();
        },
        4000000);
    EXPECT_EQ(player.Failure(), "");
    EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>());
    return seen;
  }

 private:
  // An offset that takes the flower's outline onto bare ground: inside the
  // part of the screen the player presses, clear of the flower's own
  // outline and of every other thing's that takes a press. False when none
  // of the tried ones is.
  static bool BareGroundFor(const cPlantedFlower& flower, TPoint& offset) {
    cGameObjectManager* objects = cGameObjectManager::GetInstance();
    cWorld* world = cWorld::GetInstance();
    if (!objects || !world) return false;
    const cHitPolygon& poly = flower.GetHitPolygon();
    const TPoint origin = flower.GetPosition();
    const TPoint scroll(static_cast<int>(world->GetScroll().x), static_cast<int>(world->GetScroll().y));
    for (int dy : {-160, 160, -240, 240, -100, 100, 0})
      for (int dx : {0, -160, 160, -320, 320}) {
        if (std::abs(dx) < poly.right - poly.left + 8 && std::abs(dy) < poly.bottom - poly.top + 8) continue;
        const int left = origin.x + poly.left + dx + scroll.x, top = origin.y + poly.top + dy + scroll.y;
        const int right = origin.x + poly.right + dx + scroll.x,
                  bottom = origin.y + poly.bottom + dy + scroll.y;
        if (left < 16 || top < 16 || right > 1000 || bottom > 650) continue;
        bool bare = true;
        for (cGameObject* o : objects->GetObjects()) {
          if (o == &flower || o->GetActionTags().empty()) continue;
          for (int y = top - 8; bare && y <= bottom + 8; y += 4)
            for (int x = left - 8; bare && x <= right + 8; x += 4)
              if (o->HitTest(TPoint(x - scroll.x, y - scroll.y))) bare = false;
          if (!bare) break;
        }
        if (!bare) continue;
        offset = TPoint(dx, dy);
        return true;
      }
    return false;
  }
};

TEST_F(AimAtPictures, AFlowersDropPressedWhereItIsDrawnWatersIt) {
  const Seen seen = FirstPressesOnAFlower(false);
  EXPECT_GE(seen.aims, 1);
  EXPECT_GE(seen.pressed, 1);
  EXPECT_TRUE(seen.watered);
}

TEST_F(AimAtPictures, AFlowerWhoseOutlineLeftItsPictureTakesNoPress) {
  const Seen seen = FirstPressesOnAFlower(true);
  ASSERT_GE(seen.moved, 1) << "no flower's outline could be moved to bare ground";
  EXPECT_GE(seen.aims, 3);
  EXPECT_EQ(seen.pressesOut, 0);
  EXPECT_FALSE(seen.watered);
}

}  // namespace

namespace {

// The figures a garden took in the last campaign, one row per garden, from
// tests/data/campaign/balance.txt.
std::map<int, campaign::GardenRecord> LastBalance() {
  std::map<int, campaign::GardenRecord> rows;
  std::ifstream in(thornmere_test::SourceDir() + "/tests/data/campaign/balance.txt");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    int garden = 0;
    double minutes = 0;
    campaign::GardenRecord r;
    if (words >> garden >> r.days >> minutes >> r.questsHandedIn >> r.moneyAtEnd >> r.plantsLost >>
        r.pestsKilled)
      r.gameMs = static_cast<uint64_t>(minutes * 60000.0), rows[garden] = r;
  }
  return rows;
}

std::string BalanceTable(const std::map<int, campaign::GardenRecord>& rows) {
  std::ostringstream out;
  out << "# garden  days  game-minutes  quests  money-at-end  plants-lost  pests-killed\n";
  for (const auto& [garden, r] : rows) {
    char line[160];
    std::snprintf(line, sizeof line, "%d %d %.1f %d %d %d %d\n", garden, r.days, r.gameMs / 60000.0,
                  r.questsHandedIn, r.moneyAtEnd, r.plantsLost, r.pestsKilled);
    out << line;
  }
  return out.str();
}

// A garden's figures against the kept ones, column by column. Play draws its
// chances afresh each run, so each figure may stray by what a few runs of
// unchanged content showed; a content change that moves a garden further is
// to be looked at and the kept table renewed from the printed one.
struct BalanceColumn {
  const char* name;
  int campaign::GardenRecord::*figure;
  // The least and most the figure may be, from the kept one (no least:
  // none for one garden, see ExpectNearTheKeptBalance).
  int (*least)(int kept);
  int (*most)(int kept);
};
const BalanceColumn kBalanceColumns[] = {
    {"days", &campaign::GardenRecord::days, [](int k) { return k - std::max(3, k / 2); },
     [](int k) { return k + std::max(3, k / 2); }},
    {"quests", &campaign::GardenRecord::questsHandedIn, [](int k) { return k; }, [](int k) { return k; }},
    // What the player spends last before the gates (an upgrade or none)
    // makes most of this one's spread: seven runs of one content went from
    // 1,233 to 8,190 in garden 5.
    {"money-at-end", &campaign::GardenRecord::moneyAtEnd, [](int k) { return k / 8; },
     [](int k) { return 8 * k; }},
    // A garden may lose none on a lucky run; the five together lose at
    // least a quarter of what they kept (below).
    {"plants-lost", &campaign::GardenRecord::plantsLost, nullptr, [](int k) { return k + std::max(5, k); }},
    // The first garden's days (8 to 12) decide how many pests come at all:
    // seven runs of one content killed 20 to 43 there.
    {"pests-killed", &campaign::GardenRecord::pestsKilled, [](int k) { return k / 3; },
     [](int k) { return 2 * k; }},
};

void ExpectNearTheKeptBalance(const std::map<int, campaign::GardenRecord>& rows,
                              const std::map<int, campaign::GardenRecord>& kept, int gardens) {
  for (int g = 1; g <= gardens; ++g) {
    if (!rows.count(g)) {
      ADD_FAILURE() << "no balance row for garden " << g;
      continue;
    }
    if (!kept.count(g)) {
      ADD_FAILURE() << "no kept figures for garden " << g;
      continue;
    }
    for (const BalanceColumn& column : kBalanceColumns) {
      const int now = rows.at(g).*column.figure, was = kept.at(g).*column.figure;
      if (column.least) {
        EXPECT_GE(now, column.least(was)) << "garden " << g << " " << column.name << " (kept " << was << ")";
      }
      EXPECT_LE(now, column.most(was)) << "garden " << g << " " << column.name << " (kept " << was << ")";
    }
  }
  // Plants die of thirst and pests in every campaign: the gardens together
  // lose at least a quarter of the plants they kept (a garden whose plants
  // could not die would bring none).
  int lost = 0, keptLost = 0;
  for (int g = 1; g <= gardens; ++g) {
    if (rows.count(g)) lost += rows.at(g).plantsLost;
    if (kept.count(g)) keptLost += kept.at(g).plantsLost;
  }
  EXPECT_GE(lost, keptLost / 4) << "plants lost in the " << gardens << " gardens (kept " << keptLost << ")";
}

// What the players of a campaign checked of the game on the way, run after
// run (play_checks.h).
struct PlayLog {
  std::vector<campaign::GardenVisit> visits;
  std::vector<campaign::HandIn> handIns;
  std::vector<campaign::RefusalTry> refusals;
  std::vector<campaign::MoneyLedger::Row> money;
  void Keep(const campaign::ScriptedPlayer& player) {
    money.insert(money.end(), player.MoneyRows().begin(), player.MoneyRows().end());
    visits.insert(visits.end(), player.Visits().begin(), player.Visits().end());
    handIns.insert(handIns.end(), player.HandIns().begin(), player.HandIns().end());
    refusals.insert(refusals.end(), player.Refusals().begin(), player.Refusals().end());
  }
};

// The money's changes the ledger matched, by garden and kind of action
// (the words before any parenthesis or figure): each garden saw its coins
// move for the kinds every garden's play brings (a bounty, a bed dug, a
// flower planted, a bud sold in the laboratory, a quest handed in), so that
// a ledger that matched nothing cannot pass for one that found no fault.
void ExpectTheLedgerSawEveryKindOfChange(const std::vector<campaign::MoneyLedger::Row>& rows,
                                         int gardens = 5) {
  std::map<int, std::map<std::string, std::pair<int, int>>> kinds;  // garden -> kind -> count, sum
  for (const campaign::MoneyLedger::Row& row : rows) {
    std::string kind = row.what.substr(0, row.what.find(" ("));
    static const std::regex numbered(R"(quest \d+ of garden \d+ handed in)");
    static const std::regex bud(R"(one \w+_bud_\d sold in the laboratory)");
    if (std::regex_match(kind, numbered)) kind = "a quest handed in";
    if (std::regex_match(kind, bud)) kind = "a bud sold in the laboratory";
    if (kind.rfind("the ", 0) == 0 && kind.find(" upgraded") != std::string::npos) kind = "an upgrade";
    auto& entry = kinds[row.garden][kind];
    ++entry.first;
    entry.second += row.amount;
  }
  for (const auto& [garden, byKind] : kinds) {
    std::string line;
    for (const auto& [kind, entry] : byKind)
      line += "; " + kind + " x" + std::to_string(entry.first) + " " + std::to_string(entry.second);
    std::printf("[ledger] garden %d:%s\n", garden, line.c_str() + 1);
  }
  for (int g = 1; g <= gardens; ++g)
    for (const char* kind : {"a pest's bounty", "a bed dug", "a flower planted",
                             "a bud sold in the laboratory", "a quest handed in"})
      EXPECT_TRUE(kinds[g].count(kind)) << "the ledger matched no change for " << kind << " in garden " << g;
}

// Every garden up to the given one (all five unless told) was entered in its
// turn (the first entries go 1, 2, ...), and left through its open gates
// before the next one was first entered.
void ExpectEveryGardenEnteredInTurnAndLeftThroughItsGates(const std::vector<campaign::GardenVisit>& visits,
                                                          int gardens = 5) {
  std::vector<int> firstEntries;
  std::map<int, size_t> leftThroughGates;  // garden -> the visit it was left so
  std::string told;
  for (size_t i = 0; i < visits.size(); ++i) {
    const campaign::GardenVisit& v = visits[i];
    told += " " + std::to_string(v.garden) + (v.throughGates ? "(gates)" : v.finished ? "(finished)" : "");
    if (std::find(firstEntries.begin(), firstEntries.end(), v.garden) == firstEntries.end())
      firstEntries.push_back(v.garden);
    if (v.throughGates && !leftThroughGates.count(v.garden)) leftThroughGates[v.garden] = i;
  }
  std::vector<int> inTurn;
  for (int g = 1; g <= gardens; ++g) inTurn.push_back(g);
  firstEntries.resize(std::min(firstEntries.size(), inTurn.size()));
  EXPECT_EQ(firstEntries, inTurn) << "visits:" << told;
  for (int g = 1; g <= gardens; ++g) {
    ASSERT_TRUE(leftThroughGates.count(g))
        << "garden " << g << " never left through its open gates; visits:" << told;
    if (g == 5) continue;
    for (size_t i = 0; i < leftThroughGates[g]; ++i)
      EXPECT_NE(visits[i].garden, g + 1) << "garden " << g + 1 << " entered before garden " << g
                                         << " was left through its gates; visits:" << told;
  }
}

// Each garden's six quests were handed in, and each paid exactly what the
// board showed for it (its coins and water), and the first five a gem each.
void ExpectEveryHandInPaidWhatTheBoardShowed(const std::vector<campaign::HandIn>& handIns, int gardens = 5) {
  std::map<int, std::set<int>> handedIn;
  for (const campaign::HandIn& h : handIns) {
    handedIn[h.garden].insert(h.quest);
    EXPECT_EQ(h.Fault(), "") << h.Row();
    EXPECT_GT(h.ShownCoins(), 0) << "the board showed no coins: " << h.Row();
  }
  for (int g = 1; g <= gardens; ++g)
    EXPECT_EQ(handedIn[g], (std::set<int>{1, 2, 3, 4, 5, 6})) << "the hand-ins seen in garden " << g;
}

// In each garden the shop refused a purchase the money did not cover, with
// its notice, and nothing changed.
void ExpectThePurchasesTheMoneyDidNotCoverRefused(const std::vector<campaign::RefusalTry>& tries,
                                                  int gardens = 5) {
  std::map<int, int> refused;
  std::set<std::string> kinds;
  for (const campaign::RefusalTry& t : tries) {
    EXPECT_EQ(t.verdict, "") << "garden " << t.garden << ": " << t.button << " for " << t.price
                             << " coins with " << t.money;
    if (t.verdict.empty()) ++refused[t.garden], kinds.insert(t.kind);
  }
  for (int g = 1; g <= gardens; ++g)
    EXPECT_GE(refused[g], 1) << "no purchase beyond the money tried in garden " << g;
  std::string told;
  for (const std::string& kind : kinds) told += " " + kind;
  std::printf("[campaign] kinds of purchase refused:%s\n", told.c_str());
}

// The whole game: a new player plays the five gardens in turn, each to its
// open gates and back to the map, the first with its tutorial. After the
// second garden the player quits in order (the menu's quit, answered yes)
// and starts the program again on the same data folder; in the middle of a
// day of the third garden the program is ended by a termination signal and
// started again. Play goes on each time from the saved state: each start
// finds the whole save as the player left it (restart_check.h), and the
// garden cut in its day resumes with all the day had brought. Each garden
// reaches its end (phase 4, "garden_N_progress" 2, the next garden opened),
// money never goes below zero, the log holds no error, the high scores hold
// the player's score and the trophies earned and the rest of the save are
// all there after the last restart. The balance table is printed and
// compared with the last one kept in the test's data.
TEST_F(CampaignProgram, CampaignFiveGardensWithTwoRestarts) {
  const auto step = [&](campaign::ScriptedPlayer& player, std::function<void()> look) {
    return [&player, look, this] {
      Unrecord();
      look();
      return player.Step();
    };
  };
  std::map<int, campaign::GardenRecord> balance;
  auto keep = [&](const campaign::ScriptedPlayer& player) {
    for (const auto& [garden, r] : player.Records()) {
      campaign::GardenRecord& row = balance[garden];
      row.days += r.days;
      row.gameMs += r.gameMs;
      row.questsHandedIn = std::max(row.questsHandedIn, r.questsHandedIn);
      row.moneyAtEnd = r.moneyAtEnd ? r.moneyAtEnd : row.moneyAtEnd;
      row.plantsLost += r.plantsLost;
      row.pestsKilled += r.pestsKilled;
    }
  };
  std::vector<int> lowest;
  PlayLog played;
  // The log's error lines, gathered after each run of the program.
  std::set<std::string> errors;
  auto gatherErrors = [&] {
    for (const std::string& line : shelltest::ErrorLines(LogText())) errors.insert(line);
  };
  auto finished = [](int g) { return Finished(g); };

  // 1. Gardens 1 and 2, then an orderly quit.
  shelltest::GameState savedAtQuit;
  {
    campaign::ScriptedPlayer player = NewPlayer();
    bool quitting = false;
    Run(step(player,
             [&] {
               KeepSaves();
               // The save as it stands at the player's last step before
               // the program ends.
               if (quitting) savedAtQuit = shelltest::WholeGameState();
               if (!quitting && finished(2)) {
                 quitting = true;
                 EXPECT_EQ(shelltest::GameCount("garden_3_progress"), 1);
                 player.QuitInOrder();
               }
             }),
        8000000);
    ASSERT_EQ(player.Failure(), "");
    EXPECT_TRUE(quitting);
    keep(player);
    played.Keep(player);
    lowest.push_back(player.LowestMoney());
  }
  gatherErrors();

  // 2. Back as the same player: garden 3 up to the middle of its second
  // day, then a termination signal.
  shelltest::GameState savedAtStart, heldMidDay;
  {
    campaign::ScriptedPlayer player = NewPlayer();
    bool looked = false;
    player.StopWhen([&] {
      if (!looked && shelltest::TopDialog() == "dialogs/mainmenu.lua") {
        looked = true;
        savedAtStart = shelltest::WholeGameState();
      }
      cGameWindow* garden = shelltest::GardenWindow();
      const auto& records = player.Records();
      if (!garden || garden->GetPhase() != cGameWindow::kDay || !records.count(3) || records.at(3).days < 2)
        return false;
      const cRandomPool& timer = garden->GetDayTimer();
      if (timer.GetElapsed() < timer.GetDuration() / 2) return false;
      heldMidDay = shelltest::WholeGameState();
      return true;
    });
    Run(step(player, [] {}), 8000000);
    ASSERT_EQ(player.Failure(), "");
    keep(player);
    played.Keep(player);
    lowest.push_back(player.LowestMoney());
  }
  gatherErrors();
  EXPECT_EQ(shelltest::RestartLosses(savedAtQuit, savedAtStart), std::vector<std::string>())
      << "the save as the player quit after garden 2, against the one the next start read";
  ASSERT_FALSE(heldMidDay.empty());

  // 3. Back again: garden 3 goes on from where the day was cut, then
  // gardens 4 and 5; at the end the high scores and the trophy room.
  shelltest::GameState heldAfter, savedAfter, savedAtEnd;
  std::string hiscoreRows;
  {
    campaign::ScriptedPlayer player = NewPlayer();
    player.StopWhen([&] {
      KeepSaves();
      if (savedAfter.empty() && shelltest::TopDialog() == "dialogs/mainmenu.lua")
        savedAfter = shelltest::WholeGameState();
      cGameWindow* garden = shelltest::GardenWindow();
      if (heldAfter.empty() && garden && garden->GetPhase() == cGameWindow::kShop &&
          shelltest::GameCount("curr_garden") == 3) {
        heldAfter = shelltest::WholeGameState();
        // What the day cut short had brought is all there, or the run ends
        // here.
        if (!shelltest::RestartLosses(heldMidDay, heldAfter).empty()) return true;
      }
      // The map has opened the last garden's panel and cleared the garden
      // the player came from.
      if (!finished(5) || shelltest::GameCount("curr_garden") != 0) return false;
      savedAtEnd = shelltest::WholeGameState();
      return true;
    });
    Run(step(player, [] {}), 16000000);
    ASSERT_FALSE(heldAfter.empty()) << "garden 3's shop never seen after the restart";
    EXPECT_EQ(shelltest::RestartLosses(heldMidDay, savedAfter), std::vector<std::string>())
        << "what garden 3's day had brought when the program was ended, against the save the next start read";
    ASSERT_EQ(shelltest::RestartLosses(heldMidDay, heldAfter), std::vector<std::string>())
        << "what garden 3's day had brought when the program was ended, gone after the restart";
    for (const std::string& line : shelltest::RestartChangesAllowed(heldMidDay, heldAfter))
      std::printf("[restart] garden 3 from its day: %s\n", line.c_str());
    ASSERT_EQ(player.Failure(), "");
    // Out of the last garden's gates: the closing scene and the credits.
    EXPECT_TRUE(player.CreditsSeen());
    keep(player);
    played.Keep(player);
    lowest.push_back(player.LowestMoney());
  }
  gatherErrors();

  // 4. Once more: the trophies and the rest are all there after the
  // restart, and the main menu's high scores show the player's row.
  {
    shelltest::GameState savedNow;
    bool clicked = false;
    uint64_t settledAt = 0;
    // Up to the main menu the scripted player answers what comes (the
    // player choice, the opening scene); ten minutes of game time at most.
    campaign::ScriptedPlayer player = NewPlayer();
    const uint64_t started = clock_.GetMilliseconds();
    Run(
        [&] {
          Unrecord();
          TWindow* top = TWindowManager::GetInstance()->GetTopModal();
          const std::string name = shelltest::TopDialog();
          if (name == "dialogs/mainmenu.lua" && !clicked) {
            savedNow = shelltest::WholeGameState();
            clicked = true;
            ClickChild(top, "hiscores");
            return true;
          }
          if (!clicked) return player.Step() && clock_.GetMilliseconds() < started + 600000;
          if (name != "dialogs/hiscores.lua") return clock_.GetMilliseconds() < started + 600000;
          if (!settledAt) settledAt = clock_.GetMilliseconds();
          if (clock_.GetMilliseconds() < settledAt + 3000) return true;
          for (int row = 1; row <= 10; ++row) {
            TWindow* w = top->FindChild(TString(("name" + std::to_string(row)).c_str()), -1);
            TText* text = w ? w->CastToText() : nullptr;
            if (text) hiscoreRows += std::string(text->GetText().CStr()) + "\n";
          }
          return false;
        },
        200000);
    EXPECT_EQ(shelltest::RestartLosses(savedAtEnd, savedNow), std::vector<std::string>())
        << "the save at the end of garden 5, against the one the next start read";
  }
  gatherErrors();
  EXPECT_NE(hiscoreRows.find("Wren"), std::string::npos) << hiscoreRows;

  for (int g = 1; g <= 5; ++g)
    EXPECT_EQ(savedAtEnd["player: garden_" + std::to_string(g) + "_progress"], 2) << g;
  ExpectEveryGardenEnteredInTurnAndLeftThroughItsGates(played.visits);
  ExpectEveryHandInPaidWhatTheBoardShowed(played.handIns);
  ExpectThePurchasesTheMoneyDidNotCoverRefused(played.refusals);
  ExpectTheLedgerSawEveryKindOfChange(played.money);
  for (int money : lowest) EXPECT_GE(money, 0);
  EXPECT_EQ(errors, std::set<std::string>());

  // The balance table, against the last figures kept.
  std::printf("Campaign balance:\n%s", BalanceTable(balance).c_str());
  ExpectNearTheKeptBalance(balance, LastBalance(), 5);
}

// The dearest thing a garden's shop sells: the highest upgrade price of
// its screen script (dialogs/garden/world<g>.lua, "upgrades"), 0 when none
// is read.
int DearestUpgrade(int g) {
  std::ifstream in(thornmere_test::SourceDir() + "/assets/dialogs/garden/world" + std::to_string(g) + ".lua");
  std::ostringstream text;
  text << in.rdbuf();
  const std::string script = text.str();
  static const std::regex upgrade(
      R"((storage|water_barrel|fountain|magic_object)\s*=\s*\{\s*(\d+)\s*,\s*(\d+))");
  int dearest = 0;
  for (std::sregex_iterator it(script.begin(), script.end(), upgrade), end; it != end; ++it)
    dearest = std::max({dearest, std::stoi((*it)[2]), std::stoi((*it)[3])});
  return dearest;
}

// What the flowers of each garden died of, as the game logged it ("garden
// G, day D: the <flower> of bed B died: <cause>"): cause words -> count.
std::map<int, std::map<std::string, int>> DeathCauses(const std::string& log) {
  std::map<int, std::map<std::string, int>> causes;
  static const std::regex died(
      R"(garden (\d+), day \d+: the \w+ of bed \d+ died: (eaten by pests|of thirst))");
  for (std::sregex_iterator it(log.begin(), log.end(), died), end; it != end; ++it)
    ++causes[std::stoi((*it)[1])][(*it)[2]];
  return causes;
}

// The table of a person's play, one row per garden: the balance table's
// columns, then the flowers eaten (of those lost; the rest died of thirst,
// as the game logged each death), the flowers bitten, the presses aimed at
// pests and the hits among them (presses after which a pest had lost a hit
// point or died), the same for the presses that went out off the pest's
// picture as the screen showed it then, and the flowers alive at each day's
// end of those it had.
std::string PersonTable(const std::map<int, campaign::GardenRecord>& rows, const std::string& log) {
  const auto causes = DeathCauses(log);
  std::ostringstream out;
  out << "# garden  days  game-minutes  quests  money-at-end  plants-lost  pests-killed  eaten  bitten"
         "  pest-presses  pest-hits  off-picture  their-hits  alive/flowers at each day's end\n";
  for (const auto& [g, r] : rows) {
    int eaten = 0;
    if (causes.count(g) && causes.at(g).count("eaten by pests")) eaten = causes.at(g).at("eaten by pests");
    char line[200];
    std::snprintf(line, sizeof line, "%d %d %.1f %d %d %d %d %d %d %d %d %d %d", g, r.days,
                  r.gameMs / 60000.0, r.questsHandedIn, r.moneyAtEnd, r.plantsLost, r.pestsKilled, eaten,
                  r.plantsBitten, r.pestPresses, r.pestHits, r.pestPressesOff, r.pestHitsOff);
    out << line;
    for (const auto& day : r.dayEnds) out << " " << day.alive << "/" << day.plants;
    out << "\n";
  }
  return out.str();
}

// Each garden's flowers alive at each day's end, what those lost died of,
// and the presses at pests with their hits.
void PrintDayEnds(const std::map<int, campaign::GardenRecord>& rows, const std::string& log) {
  const auto causes = DeathCauses(log);
  for (const auto& [g, r] : rows) {
    std::string days, died;
    for (const auto& day : r.dayEnds)
      days += " " + std::to_string(day.alive) + "/" + std::to_string(day.plants);
    if (causes.count(g))
      for (const auto& [cause, n] : causes.at(g)) died += ", " + std::to_string(n) + " " + cause;
    std::printf(
        "[person] garden %d: flowers alive at each day's end:%s (died%s; %d bitten); %d presses at pests, "
        "%d hits (%d %%); %d of them off the pest's picture, %d hits\n",
        g, days.c_str(), died.empty() ? ": none" : died.c_str() + 1, r.plantsBitten, r.pestPresses,
        r.pestHits, r.pestPresses ? 100 * r.pestHits / r.pestPresses : 0, r.pestPressesOff, r.pestHitsOff);
  }
}

// A new player at a person's pace (campaign::kPersonPace: at most two
// presses a second, 0.7 s before acting on what comes, a press up to 12 px
// off the point aimed at, a pest pressed where it was drawn 0.4 s before,
// no wait for the game to show what is under the pointer) plays the gardens
// up to the given one, the first with its tutorial, each to its open gates.
// What a first-time player should meet, in every garden played: at least
// half of its flowers alive at each day's end from its third day on (the
// first two are lessons, and a day without flowers asks nothing), at most
// three flowers eaten by pests, the garden finished in 8 to 15 days, and
// money at its end of the order of what its shop asks: at most four times
// the dearest upgrade (bounties and bud sales that far outran the prices
// left 2,600 to 4,300 coins at the second garden's end, against a dearest
// upgrade of 200). The table is printed;
// tests/data/campaign/balance-person.txt keeps the last one, beside the
// quick player's balance.txt.
class PersonPaced : public CampaignProgram {
 protected:
  void PlayUntil(int until) {
    campaign::ScriptedPlayer player = NewPlayer(campaign::kPersonPace);
    // The first garden's tutorial speaks of the first garden only: none of
    // its cards comes into sight in a later garden.
    std::vector<std::string> strayCards;
    player.StopWhen([&] {
      KeepSaves();
      if (const std::string card = campaign::ScriptedPlayer::CardInSight();
          !card.empty() && shelltest::GameCount("curr_garden") > 1 && strayCards.size() < 10)
        if (cHintManager* hints = cHintManager::FindInstance())
          if (cHintWrapper* hint = hints->FindHint(TString(card.c_str())); hint && hint->GetGarden() == 1)
            strayCards.push_back(card + " in garden " + std::to_string(shelltest::GameCount("curr_garden")) +
                                 ", day " + std::to_string(shelltest::GameCount("day_elapsed")));
      return Finished(until);
    });
    Run(
        [&] {
          Unrecord();
          return player.Step();
        },
        16000000);
    ASSERT_EQ(player.Failure(), "");
    EXPECT_GE(player.LowestMoney(), 0);
    EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>());
    EXPECT_EQ(strayCards, std::vector<std::string>())
        << "the first garden's tutorial cards in a later garden";
    ExpectEveryGardenEnteredInTurnAndLeftThroughItsGates(player.Visits(), until);
    ExpectTheLedgerSawEveryKindOfChange(player.MoneyRows(), until);
    const auto& rows = player.Records();
    const std::string log = LogText();
    std::printf("Person-paced balance:\n%s", PersonTable(rows, log).c_str());
    PrintDayEnds(rows, log);
    const auto causes = DeathCauses(log);
    for (int g = 1; g <= until; ++g) {
      ASSERT_TRUE(rows.count(g)) << "no row for garden " << g;
      const campaign::GardenRecord& record = rows.at(g);
      // At least half of the flowers alive at every day's end from the
      // third day on: with a barrel of 5 and a garden entered with 3 water,
      // garden 2 kept 1 of 6 at the end of its third day.
      int withFlowers = 0;
      for (size_t day = 0; day < record.dayEnds.size(); ++day) {
        const auto& end = record.dayEnds[day];
        withFlowers += day < 5 && end.plants > 0 ? 1 : 0;
        if (day < 2) continue;
        EXPECT_GE(2 * end.alive, end.plants) << "garden " << g << ": " << end.alive << " of " << end.plants
                                             << " alive at the end of its day " << day + 1;
      }
      EXPECT_GE(withFlowers, 4) << "garden " << g << ": its first five days grew next to no flowers";
      // Pests eat few: a person who presses beside a walking pest's body
      // hits it.
      const int eaten =
          causes.count(g) && causes.at(g).count("eaten by pests") ? causes.at(g).at("eaten by pests") : 0;
      EXPECT_LE(eaten, 3) << "garden " << g << ": flowers eaten by pests (" << record.pestHits << " hits of "
                          << record.pestPresses << " presses at pests)";
      // The person's hand lands many of its presses at pests off their
      // pictures (a fifth and more), and most of those hit: the pest's
      // outline takes them.
      EXPECT_GE(5 * record.pestPressesOff, record.pestPresses)
          << "garden " << g << ": presses at pests off their pictures, of all presses at pests";
      EXPECT_GE(2 * record.pestHitsOff, record.pestPressesOff)
          << "garden " << g << ": hits among the presses at pests off their pictures";
      EXPECT_GE(record.days, 8) << "garden " << g;
      EXPECT_LE(record.days, 15) << "garden " << g;
      const int dearest = DearestUpgrade(g);
      EXPECT_GT(dearest, 0) << "no upgrade price read for garden " << g;
      EXPECT_LE(record.moneyAtEnd, 4 * dearest)
          << "garden " << g << ": money at its end against its dearest upgrade of " << dearest;
    }
  }
};

TEST_F(PersonPaced, PersonPacedGardens1And2) { PlayUntil(2); }

// The same for the five gardens, run by name with
// --gtest_also_run_disabled_tests (about twice the time of the two).
TEST_F(PersonPaced, DISABLED_PersonPacedFiveGardens) { PlayUntil(5); }

// The gardens after a kept save (see KeepSaves), for a round of content
// changes to a late garden without the gardens before it: CAMPAIGN_FROM
// names the save; the scripted player goes on from the map as the same
// player up to the end of garden CAMPAIGN_UNTIL (5 when unset) and the
// gardens' figures are printed; CAMPAIGN_PACE=person plays them at a
// person's pace (the save kept by a PersonPaced run). Run by name with
// --gtest_also_run_disabled_tests. The preferences are kept per install
// folder: the save is read from the install folder that wrote it (the
// same THORNMERE_BIN_DIR, or none for both runs).
TEST_F(CampaignProgram, DISABLED_CampaignFromSave) {
  if (!StartFromSave()) GTEST_SKIP() << "CAMPAIGN_FROM names no kept save";
  const char* untilText = getenv("CAMPAIGN_UNTIL");
  const int until = untilText ? std::atoi(untilText) : 5;
  const char* paceText = getenv("CAMPAIGN_PACE");
  const bool person = paceText && std::string(paceText) == "person";
  campaign::ScriptedPlayer player = NewPlayer(person ? campaign::kPersonPace : campaign::kFastPace);
  player.StopWhen([&] {
    KeepSaves();
    return Finished(until);
  });
  Run(
      [&] {
        Unrecord();
        return player.Step();
      },
      16000000);
  ASSERT_EQ(player.Failure(), "");
  EXPECT_GE(player.LowestMoney(), 0);
  EXPECT_EQ(shelltest::ErrorLines(LogText()), std::vector<std::string>());
  std::printf("Gardens played from the save:\n%s", PersonTable(player.Records(), LogText()).c_str());
  PrintDayEnds(player.Records(), LogText());
}

}  // namespace
