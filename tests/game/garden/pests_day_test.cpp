// The pests of whole days of the first garden in the real program, played
// from tests/data/garden/g1_day2.scn: each day's plan of the pest schedule,
// every release, and every pest's state, position and hit points, every
// flower's hit points and the money, update by update, against
// tools/garden_model/pests_day.py fed with the day's start (files, game
// variables, beds), the deltas of the updates, the clicks that hit a pest
// and the game generator's outputs of each turn of the loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/random.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/timers/timer.h"
#include "game/garden/actions/garden_objects.h"
#include "game/garden/screen/game_window.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/path_walkers.h"
#include "game/pests/kinds/wanderers.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/support/garden/day_scenario.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

std::string PestDayBits(float v) {
  uint32_t bits = 0;
  std::memcpy(&bits, &v, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", bits);
  return text;
}

std::string PestDayReal(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

std::string PestDayNames(const std::vector<TString>& names) {
  std::string text;
  for (const TString& n : names) text += (text.empty() ? "" : ",") + std::string(n.CStr());
  return text.empty() ? "-" : text;
}

// The game variables the pests read; their changes during a day go to the
// model before the next update.
const char* const kPestDayVars[] = {
    "curr_garden",          "day_elapsed",    "plant_count",     "camomile_top_level",
    "cornflower_top_level", "rose_top_level", "hint_pest",       "hint_click_magnet_plant",
    "hint_bug_final_blow",  "hint_pest_die",  "count_rat_kills", "money"};
const char* const kPestDayFiles[] = {"config/common/bugs.ini",        "config/world1/bug_manager.ini",
                                     "config/world1/bug_manager.xml", "config/world1/garden_path.xml",
                                     "config/world1/fake_beetle.xml", "curves/bug_appear.xml",
                                     "curves/bug_fallen_appear.xml",  "curves/bug_fake_1.xml"};

// The scenario runner with the pests' own verbs, waits and trace:
//   startday N [releases]  the generator seeded with N, then the day starts
//                   as the shop's button starts it; with "releases" only the
//                   day's plan and releases are traced
//   whack I         a click where pest I is (none once it is gone)
//   water DX DY     a click beside the flower that asks for water
//   wait pests N    at least N pests in the garden
//   wait state I S  pest I in state S
//   wait thirsty    a flower asks for water
class PestDayRun : public dayscenario::DayScenarioRun {
 public:
  using DayScenarioRun::DayScenarioRun;

  // What the run saw, line by line in the model's form, and the model's
  // input.
  std::vector<std::string> seen;
  std::string modelInput;
  std::string problem;

 protected:
  void OnWait() override {
    TakeOutputs();
    cGameWindow* garden = Garden();
    const bool day = garden && garden->GetPhase() == cGameWindow::kDay;
    if (inDay_ && UpdateCount() > ticks_) {
      if (UpdateCount() != ticks_ + 1)
        problem = "two updates between waits at update " + std::to_string(ticks_);
      RecordUpdate(garden, !day);
      ticks_ = UpdateCount();
      if (!day) {
        modelInput += "run\n";
        inDay_ = false;
      }
    }
    cTimerManager* timers = cTimerManager::FindInstance();
    cTimer* game = timers ? timers->GetTimer(TString("game"), TString("game")) : nullptr;
    delta_ = game ? game->GetDelta() : 0.0f;
  }

  std::optional<bool> HoldsMore(const dayscenario::DayStep& s) override {
    const std::string what = s.words.empty() ? "" : s.words[0];
    cGameWindow* garden = Garden();
    const size_t count = garden ? garden->GetPests().size() : 0;
    if (what == "pests") {
      SetSeen(std::to_string(count) + " pests");
      return count >= std::stoul(s.words.at(1));
    }
    if (what == "state") {
      const size_t i = std::stoul(s.words.at(1));
      const int state = i < count ? garden->GetPests()[i]->GetState() : -1;
      SetSeen("pest " + s.words.at(1) + " in state " + std::to_string(state));
      return state == std::stoi(s.words.at(2));
    }
    if (what == "thirsty") {
      SetSeen("no flower asks for water");
      return Thirsty(garden) != nullptr;
    }
    return std::nullopt;
  }

  bool RunMore(const dayscenario::DayStep& s) override {
    cGameWindow* garden = Garden();
    if (s.verb == "startday" && garden) {
      const uint32_t seed = static_cast<uint32_t>(std::stoul(s.words.at(0)));
      GetGameRandom().Seed(seed);
      // The plan's length is the day timer's (a pool of the one value
      // "level_time", which draws one real as it gives it out).
      const int length = dayscenario::Counter("level_time");
      tracePests_ = s.words.size() < 2 || s.words[1] != "releases";
      StartDay(garden, "day" + std::to_string(++days_));
      if (!tracePests_) modelInput += "releases\n";
      TWindowManager::GetInstance()->GetScript()->DoLuaString(
          TString("EnableWindow('start_day', false); HideControl('start_day'); StartDay()"));
      modelInput += "plan " + std::to_string(seed) + " 1 " + PestDayBits(static_cast<float>(length)) + "\n";
      cPestSpawnManager* manager = cPestSpawnManager::From(garden->GetBugManager());
      timeline_.clear();
      if (manager) timeline_.assign(manager->GetTimeline().begin(), manager->GetTimeline().end());
      seen.push_back("plan " + std::to_string(timeline_.size()));
      for (const auto& e : timeline_) {
        char line[48];
        uint32_t bits = 0;
        std::memcpy(&bits, &e.time, sizeof bits);
        std::snprintf(line, sizeof line, "e %d %08x", e.type, bits);
        seen.push_back(line);
      }
      Snapshot();
      return true;
    }
    if (s.verb == "whack" && garden) {
      const size_t i = std::stoul(s.words.at(0));
      if (i >= garden->GetPests().size()) return false;
      // A pest already gone takes no more clicks.
      if (garden->GetPests()[i]->GetState() == cBeetle::kGone) return true;
      const TPoint at = garden->GetPests()[i]->GetPosition();
      Click(at.x, at.y - 10);
      return true;
    }
    if (s.verb == "water" && garden) {
      cPlantedFlower* flower = Thirsty(garden);
      if (!flower) return false;
      const TPoint at = flower->GetPosition();
      Click(at.x + std::stoi(s.words.at(0)), at.y + std::stoi(s.words.at(1)));
      return true;
    }
    return false;
  }

 private:
  static cPlantedFlower* Thirsty(cGameWindow* garden) {
    if (garden)
      for (const auto& bed : garden->GetBeds()) {
        auto* flower = dynamic_cast<cPlantedFlower*>(bed->GetCurrentPlant());
        if (flower && flower->GetWaterBar() && flower->GetWaterBar()->IsVisible()) return flower;
      }
    return nullptr;
  }

  void Snapshot() {
    snapshot_ = GetGameRandom();
    haveSnapshot_ = true;
  }

  // The outputs the generator gave since the snapshot: a copy of the
  // snapshot steps on until its next outputs are the live generator's.
  void TakeOutputs() {
    if (!haveSnapshot_) return;
    TMersenneTwister live = GetGameRandom();
    uint32_t ahead[4];
    for (uint32_t& a : ahead) a = live.Next();
    for (int n = 0; n < 100000; ++n) {
      TMersenneTwister probe = snapshot_;
      bool same = true;
      for (uint32_t a : ahead) same = same && probe.Next() == a;
      if (same) {
        Snapshot();
        return;
      }
      outputs_.push_back(snapshot_.Next());
    }
    problem = "lost the generator's outputs after update " + std::to_string(ticks_);
    haveSnapshot_ = false;
  }

  void StartDay(cGameWindow* garden, const std::string& name) {
    inDay_ = true;
    ticks_ = 0;
    outputs_.clear();
    seenHp_.clear();
    modelInput += "day " + name + "\n";
    seen.push_back("day " + name);
    const fs::path assets = fs::path(thornmere_test::SourceDir()) / "assets";
    for (const char* file : kPestDayFiles)
      modelInput += std::string("file ") + file + " " + (assets / file).string() + "\n";
    // The variables as they will be once StartDay has counted the day.
    for (const char* name : kPestDayVars) {
      int value = dayscenario::Counter(name);
      if (std::string(name) == "day_elapsed") ++value;
      vars_[name] = value;
      modelInput += std::string("var ") + name + " " + std::to_string(value) + "\n";
    }
    cPestSpawnManager* manager = cPestSpawnManager::From(garden->GetBugManager());
    if (!manager) return;
    for (cPlantBed* bed : manager->GetBeds()) {
      auto* plant = dynamic_cast<cPlantedFlower*>(bed->GetCurrentPlant());
      modelInput += "bed " + std::string(bed->GetBedName().CStr()) + " " +
                    (plant ? PestDayBits(plant->GetHitPoints()) : std::string("-")) + " " +
                    PestDayNames(bed->GetLongPathPoints()) + " " + PestDayNames(bed->GetShortPathPoints()) +
                    "\n";
    }
  }

  void RecordUpdate(cGameWindow* garden, bool ended) {
    const size_t tick = ticks_;
    const std::string t = std::to_string(tick);
    const auto& pests = garden->GetPests();
    modelInput += "tick " + PestDayBits(delta_) + "\n";
    if (ended) modelInput += "ended\n";
    if (!tracePests_) outputs_.clear();
    for (size_t i = 0; i < outputs_.size(); i += 16) {
      modelInput += "out";
      for (size_t j = i; j < std::min(outputs_.size(), i + 16); ++j) {
        char word[16];
        std::snprintf(word, sizeof word, " %08x", outputs_[j]);
        modelInput += word;
      }
      modelInput += "\n";
    }
    outputs_.clear();

    cPestSpawnManager* manager = cPestSpawnManager::From(garden->GetBugManager());
    const size_t left = manager ? manager->GetTimeline().size() : 0;
    const size_t released = timeline_.size() - std::min(left, timeline_.size());
    for (size_t i = 0; i < released; ++i)
      seen.push_back("release " + t + " " + std::to_string(timeline_[i].type));
    timeline_.erase(timeline_.begin(), timeline_.begin() + static_cast<std::ptrdiff_t>(released));
    if (ended || !tracePests_) return;
    // The player's clicks and keys are handled after the garden's update in
    // a turn of the loop: pests beyond those the update released came by a
    // key, and pests whose hit points fell were whacked.
    for (size_t i = seenHp_.size() + released; i < pests.size(); ++i) {
      const auto* pest = dynamic_cast<const cBeetleBase*>(pests[i].get());
      modelInput += "key " + std::to_string(pest ? pest->GetType() : 0) + "\n";
    }
    for (size_t i = 0; i < seenHp_.size() && i < pests.size(); ++i) {
      const auto* pest = dynamic_cast<const cBeetleBase*>(pests[i].get());
      if (pest && pest->GetHitPoints() < seenHp_[i]) modelInput += "whack " + std::to_string(i) + "\n";
    }

    seenHp_.assign(pests.size(), 0);
    for (size_t i = 0; i < pests.size(); ++i) {
      const auto* pest = dynamic_cast<const cBeetleBase*>(pests[i].get());
      if (!pest) {
        problem = "pest " + std::to_string(i) + " is not of the pests' base";
        continue;
      }
      seenHp_[i] = pest->GetHitPoints();
      // What the pest drew, for the model to tell its draws from others'.
      const TVec2 w = pest->GetWaypoint();
      std::string drawn = "f " + std::to_string(i) + " " + std::to_string(pest->GetState()) + " " +
                          PestDayReal(w.x) + " " + PestDayReal(w.y);
      if (const auto* walker = dynamic_cast<const cPathWalkerBeetle*>(pest))
        drawn += " " + PestDayReal(walker->GetMoveSpeed()) + " " + PestDayReal(walker->GetEatSpeed());
      else if (const auto* wanderer = dynamic_cast<const cWanderingBeetle*>(pest))
        drawn += " " + PestDayReal(wanderer->GetMoveSpeed()) + " " + PestDayReal(wanderer->GetPauseTimer()) +
                 " " + PestDayReal(wanderer->GetWalkTimer());
      modelInput += drawn + "\n";
      const TVec2 p = pest->GetFloatPosition();
      seen.push_back("p " + t + " " + std::to_string(i) + " " + std::to_string(pest->GetState()) + " " +
                     PestDayReal(p.x) + " " + PestDayReal(p.y) + " " + std::to_string(pest->GetHitPoints()));
    }
    std::string beds = "b " + t;
    if (manager)
      for (cPlantBed* bed : manager->GetBeds()) {
        auto* plant = dynamic_cast<cPlantedFlower*>(bed->GetCurrentPlant());
        beds += " " + (plant ? PestDayReal(plant->GetHitPoints()) : std::string("-"));
      }
    seen.push_back(beds);
    seen.push_back("m " + t + " " + std::to_string(dayscenario::Counter("money")));
    // Variables the pests read that the game changed (hints shown, kills).
    for (auto& [name, value] : vars_) {
      const int now = dayscenario::Counter(name);
      if (now != value && name != "money") modelInput += "set " + name + " " + std::to_string(now) + "\n";
      value = now;
    }
  }

  TMersenneTwister snapshot_;
  bool haveSnapshot_ = false, inDay_ = false, tracePests_ = true;
  std::vector<uint32_t> outputs_;
  std::vector<cPestSpawnManager::SpawnEntry> timeline_;
  std::vector<int> seenHp_;
  std::map<std::string, int> vars_;
  size_t ticks_ = 0;
  int days_ = 0;
  float delta_ = 0.0f;
};

std::vector<std::string> PestDayModel(const std::string& input) {
  const fs::path model = fs::path(thornmere_test::SourceDir()) / "tools/garden_model/pests_day.py";
  const auto out =
      thornmere_test::RunPython("import runpy, sys\nsys.argv = ['m', sys.argv[1]]\nrunpy.run_path('" +
                                    model.string() + "', run_name='__main__')\n",
                                input);
  std::vector<std::string> lines;
  if (!out) return lines;
  std::istringstream in(*out);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace

// The first garden's second day: the schedule's one stag comes at 10 s and
// goes for the planted bed, bites, two clicks kill it for its bounty; then
// a stag and a wanderer of the debug keys. Every line of the run equals the
// model's.
TEST(PestsDay, TheFirstGardensSecondDayFollowsTheModel) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  ASSERT_NE(getenv("THORNMERE_BIN_DIR"), nullptr);
  PestDayRun run(
      dayscenario::ReadDayScenario(fs::path(thornmere_test::SourceDir()) / "tests/data/garden/g1_day2.scn"));
  const dayscenario::DayRun day = run.Play();
  if (getenv("THORNMERE_DAY_VERBOSE")) {
    std::ofstream(fs::temp_directory_path() / "pests_day_model_input.txt") << run.modelInput;
    std::ofstream seenFile(fs::temp_directory_path() / "pests_day_seen.txt");
    for (const std::string& line : run.seen) seenFile << line << "\n";
  }
  ASSERT_EQ(day.failure, "") << day.trace;
  EXPECT_EQ(run.problem, "");
  const std::vector<std::string> model = PestDayModel(run.modelInput);
  ASSERT_FALSE(model.empty());
  size_t i = 0;
  for (; i < run.seen.size() && i < model.size(); ++i)
    if (run.seen[i] != model[i]) break;
  ASSERT_EQ(i, model.size()) << "first difference at line " << i << ": run "
                             << (i < run.seen.size() ? run.seen[i] : "(end)") << ", model "
                             << (i < model.size() ? model[i] : "(end)");
  EXPECT_EQ(run.seen.size(), model.size());

  // What the days showed, for the comparison to mean something: the second
  // day's one planned stag at 10 s, which walked, ate and was killed for its
  // bounty (5); the stag and the wanderer of the keys; a third day whose
  // waves all came, of more than one kind.
  std::map<int, std::set<int>> states;
  std::vector<int> money;
  std::set<int> thirdDayTypes;
  size_t dayIndex = 0, thirdDayPlan = 0, thirdDayReleases = 0;
  for (const std::string& line : run.seen) {
    std::istringstream words(line);
    std::string kind;
    words >> kind;
    dayIndex += kind == "day";
    int tick = 0, pest = 0, state = 0, type = 0;
    if (kind == "p" && words >> tick >> pest >> state) states[pest].insert(state);
    if (kind == "m" && words >> tick >> state) money.push_back(state);
    if (dayIndex == 2 && kind == "e" && words >> type) {
      ++thirdDayPlan;
      thirdDayTypes.insert(type);
    }
    thirdDayReleases += dayIndex == 2 && kind == "release";
  }
  EXPECT_EQ(run.seen.at(1), "plan 1");
  EXPECT_EQ(run.seen.at(2), "e 1 41200000");
  EXPECT_EQ(states[0], (std::set<int>{0, 1, 6, 9}));
  EXPECT_TRUE(states.count(1) && states.count(2));
  const size_t keyStag = run.modelInput.find("\nkey 1\n");
  EXPECT_NE(keyStag, std::string::npos);
  EXPECT_NE(run.modelInput.find("\nkey 3\n", keyStag), std::string::npos);
  ASSERT_FALSE(money.empty());
  EXPECT_EQ(money.back() - money.front(), 5);
  EXPECT_GE(thirdDayPlan, 5u);
  EXPECT_EQ(thirdDayReleases, thirdDayPlan);
  EXPECT_GE(thirdDayTypes.size(), 2u);
}
