// Whole days of the fifth and the third garden in the real program with the
// pests that stop and stand (tests/data/garden/standers_g5.scn and
// standers_g3.scn): a spider lowers itself onto a planted bed, eats the
// flower and climbs out at the top without a bounty; a golem stops out of
// reach of a click, and a lizard behind its eyes dies of clicks for three
// times its bounty. Each update of the day the run writes what the pests
// did (state, position, hit points, click, target, timers, speeds, the
// spider's thread, the eyes), the flowers, the money and "bug_count"; the
// model of tools/garden_model/pests_standers.py, fed with the update's
// time, what the pests drew and when their stops' animations ended, must
// write the same.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/paths/graph.h"
#include "game/garden/screen/game_window.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/kinds/beetle_fake.h"
#include "game/pests/kinds/spider_beetle.h"
#include "game/pests/kinds/walk_stand_beetle.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/support/garden/day_scenario.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

std::string StanderDayBits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

float FlowerHitPoints(cPlantBed* bed) {
  const auto* flower = dynamic_cast<const cPlantedFlower*>(bed->GetCurrentPlant());
  return flower ? flower->GetHitPoints() : 0.0f;
}

int StanderDayCount(const char* name) {
  cContextManager* vars = cContextManager::GetInstance();
  return vars ? vars->GetCount(TString(name)) : 0;
}

// The game variables the pests read or change, as the first pest of the
// day finds them.
const char* const kStanderDayVars[] = {"money",
                                       "bug_count",
                                       "hint_pest",
                                       "hint_click_magnet_plant",
                                       "count_spider_kills",
                                       "count_golem_kills",
                                       "hint_bug_final_blow",
                                       "hint_pest_die"};

// The run of a scenario with the pests' own steps:
//   plant X Y FILE     (in the shop) the bed at X Y gets the flower FILE
//   whack N|eyes       a click on the N-th pest of the day (or the lizard
//                      behind its eyes), 20 above its object point
//   wait state N S     the N-th pest of the day is in state S
//   wait eyes KEY      a lizard of the day is behind its eyes (KEY is
//                      pressed once a second until then, at most 20 times)
//   wait gone N        the N-th pest of the day has gone
// and the model's input of every update of the day.
class StanderDayRun : public dayscenario::DayScenarioRun {
 public:
  explicit StanderDayRun(std::vector<dayscenario::DayStep> steps) : DayScenarioRun(std::move(steps)) {
    stuckLimit_ = 1500;  // a pest's whole visit, at 100 ms a wait
  }

  std::string input;                  // for the model: beds, pests, clicks, updates
  std::vector<std::string> observed;  // the run's "f", "b" and "m" lines
  int gone = -1;                      // the update the first pest went at

 protected:
  // An update of the day has run since the last wait when the day's time
  // moved on; it moved by the game timer's delta of the wait before (the
  // garden updates before the timers in a turn of the loop).
  void OnWait() override {
    cGameWindow* garden = Garden();
    if (garden && garden->GetPhase() == cGameWindow::kDay) {
      const float elapsed = garden->GetDayTimer().GetElapsed();
      if (elapsed != elapsed_) {
        elapsed_ = elapsed;
        Update(*garden);
      }
    }
    delta_ = GameDelta();
    for (const char* name : kStanderDayVars) counts_[name] = StanderDayCount(name);
    if (const cBeetleBase* pest = pressing_ >= 0 ? Pest(static_cast<std::size_t>(pressing_)) : nullptr) {
      // Handled in the next turn of the loop, after its update.
      ClickNow(pest->GetPosition().x, pest->GetPosition().y - 20);
      clicks_ += "whack " + std::to_string(updates_) + " " + std::to_string(pressing_) + "\n";
    }
    pressing_ = -1;
  }

  std::optional<bool> HoldsMore(const dayscenario::DayStep& step) override {
    const std::string what = step.words.empty() ? "" : step.words[0];
    if (what == "state" || what == "gone") {
      const cBeetleBase* pest = Pest(std::stoul(step.words.at(1)));
      const int state = what == "gone" ? cBeetle::kGone : std::stoi(step.words.at(2));
      return pest && pest->GetState() == state;
    }
    if (what == "eyes") {
      if (Peeker() >= 0) return true;
      if (keys_ < 20 && Now() >= lastKey_ + 1000) {
        const char key = step.words.at(1)[0];
        Key(std::toupper(key), std::tolower(key));
        ++keys_;
        lastKey_ = Now();
      }
      SetSeen(std::to_string(keys_) + " keys");
      return false;
    }
    return std::nullopt;
  }

  bool RunMore(const dayscenario::DayStep& step) override {
    if (step.verb == "plant") {
      cGameWindow* garden = Garden();
      cPestSpawnManager* manager = garden ? cPestSpawnManager::From(garden->GetBugManager()) : nullptr;
      const TPoint at(std::stoi(step.words.at(0)), std::stoi(step.words.at(1)));
      for (cPlantBed* bed : manager ? manager->GetBeds() : std::vector<cPlantBed*>())
        if (bed->GetPosition() == at) bed->PlantFlower(TString(step.words.at(2).c_str()), true);
      return true;
    }
    if (step.verb == "whack") {
      const int n = step.words.at(0) == "eyes" ? Peeker() : std::stoi(step.words.at(0));
      // The pointer goes over the pest now; the press follows once an
      // update has seen the pointer there (OnWait).
      if (const cBeetleBase* pest = n >= 0 ? Pest(static_cast<std::size_t>(n)) : nullptr) {
        MoveNow(pest->GetPosition().x, pest->GetPosition().y - 20);
        pressing_ = n;
      }
      return true;
    }
    return false;
  }

 private:
  const cBeetleBase* Pest(std::size_t n) const { return n < pests_.size() ? pests_[n] : nullptr; }
  // The lizard of the day behind its eyes, or -1.
  int Peeker() const {
    for (std::size_t i = 0; i < pests_.size(); ++i)
      if (pests_[i]->IsKindOf(cLizardBeetle::TypeId()) &&
          static_cast<const cWalkStandBeetle*>(pests_[i])->GetEyesPlace())
        return static_cast<int>(i);
    return -1;
  }

  static float GameDelta() {
    cTimerManager* timers = cTimerManager::FindInstance();
    cTimer* game = timers ? timers->GetTimer(TString("game"), TString("game")) : nullptr;
    return game ? game->GetDelta() : 0.0f;
  }

  // One update of the day: the pests made in it, then what it did.
  void Update(cGameWindow& garden) {
    const int k = updates_++;
    cPestSpawnManager* manager = cPestSpawnManager::From(garden.GetBugManager());
    // A turn of the loop updates the garden, then handles the input: the
    // clicks sent at the last wait and the pests of the keys come after
    // the update.
    if (!pests_.empty()) input += "u " + std::to_string(k) + " " + StanderDayBits(delta_) + "\n";
    input += clicks_;
    clicks_.clear();
    const auto& all = garden.GetPests();
    for (std::size_t i = seen_; i < all.size(); ++i) {
      if (pests_.empty()) Start(manager);
      pests_.push_back(static_cast<const cBeetleBase*>(all[i].get()));
      input += "new " + std::to_string(k) + " " + std::to_string(pests_.size() - 1) + " " +
               std::to_string(pests_.back()->GetType()) + "\n";
    }
    seen_ = all.size();
    if (pests_.empty()) return;
    for (std::size_t i = 0; i < pests_.size(); ++i) Observe(k, i, *pests_[i]);
    std::string flowers = "b " + std::to_string(k);
    for (cPlantBed* bed : beds_) {
      const float hp = FlowerHitPoints(bed);
      flowers += " " + (hp > 0.0f ? StanderDayBits(hp) : std::string("-"));
    }
    Line(flowers);
    Line("m " + std::to_string(k) + " " + std::to_string(StanderDayCount("money")) + " " +
         std::to_string(StanderDayCount("bug_count")));
    if (gone < 0 && pests_[0]->GetState() == cBeetle::kGone) {
      gone = k;
      Trace("first pest gone at update " + std::to_string(k));
    }
  }

  // The garden as the first pest of the day finds it.
  void Start(cPestSpawnManager* manager) {
    input += "garden " + std::to_string(StanderDayCount("curr_garden")) + "\n";
    for (const char* name : kStanderDayVars)
      input += "var " + std::string(name) + " " + std::to_string(counts_[name]) + "\n";
    beds_ = manager ? manager->GetBeds() : std::vector<cPlantBed*>();
    for (cPlantBed* bed : beds_) {
      auto names = [](const std::vector<TString>& list) {
        std::string text;
        for (const TString& n : list) text += (text.empty() ? "" : ",") + std::string(n.CStr());
        return text.empty() ? std::string("-") : text;
      };
      input += "bed " + std::string(bed->GetBedName().CStr()) + " " + std::to_string(bed->GetPosition().x) +
               " " + std::to_string(bed->GetPosition().y) + " " + StanderDayBits(FlowerHitPoints(bed)) + " " +
               names(bed->GetLongPathPoints()) + " " + names(bed->GetShortPathPoints()) + "\n";
    }
  }

  void Observe(int k, std::size_t i, const cBeetleBase& pest) {
    const cBeetleBase& base = pest;
    const TVec2 at = base.GetFloatPosition();
    std::string line = "f " + std::to_string(k) + " " + std::to_string(i) + " " +
                       std::to_string(base.GetState()) + " " + StanderDayBits(at.x) + " " +
                       StanderDayBits(at.y) + " " + std::to_string(base.GetHitPoints()) + " " +
                       (base.HasActionTag(TString("GameClick")) ? "1" : "0") + " " +
                       (base.GetTargetBed() ? std::string(base.GetTargetBed()->GetBedName().CStr()) : "-");
    if (pest.IsKindOf(cSpiderBeetle::TypeId())) {
      const auto& spider = static_cast<const cSpiderBeetle&>(pest);
      for (float v :
           {spider.GetWalkTimer(), spider.GetPauseTimer(), spider.GetMoveSpeed(), spider.GetEatSpeed()})
        line += " " + StanderDayBits(v);
      line += " " + StanderDayBits(spider.GetThread()->GetScale().y) +
              (spider.GetThread()->IsVisible() ? " 1" : " 0");
    } else {
      const auto& stander = static_cast<const cWalkStandBeetle&>(pest);
      for (float v :
           {stander.GetWalkTimer(), stander.GetPauseTimer(), stander.GetMoveSpeed(), stander.GetEatSpeed()})
        line += " " + StanderDayBits(v);
      line += " " + std::to_string(stander.GetStandEffectStarts());
      if (pest.IsKindOf(cLizardBeetle::TypeId())) {
        const cBeetleFake* eyes = stander.GetEyes();
        line += eyes ? " " + std::to_string(eyes->GetState()) + " " + std::to_string(eyes->GetHitPoints())
                     : " - -";
        const cGraphPoint* place = stander.GetEyesPlace();
        line += place ? " " + StanderDayBits(place->GetPosition().x) + " " +
                            StanderDayBits(place->GetPosition().y)
                      : " - -";
      }
    }
    Line(line);
  }

  void Line(const std::string& line) {
    observed.push_back(line);
    if (line[0] == 'f') input += line + "\n";
  }

  std::vector<const cBeetleBase*> pests_;
  std::string clicks_;
  std::vector<cPlantBed*> beds_;
  std::map<std::string, int> counts_;
  std::size_t seen_ = 0;
  int updates_ = 0, keys_ = 0, pressing_ = -1;
  uint32_t lastKey_ = 0;
  float elapsed_ = -1.0f, delta_ = 0.0f;
};

// Lines equal, or with reals (eight hex digits) within 1e-3 of each other.
bool StanderDaySame(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  std::istringstream a(expected), b(actual);
  std::vector<std::string> wa, wb;
  for (std::string w; a >> w;) wa.push_back(w);
  for (std::string w; b >> w;) wb.push_back(w);
  if (wa.size() != wb.size()) return false;
  for (std::size_t i = 0; i < wa.size(); ++i) {
    if (wa[i] == wb[i]) continue;
    if (wa[i].size() != 8 || wb[i].size() != 8 || i < 3) return false;
    float x, y;
    const uint32_t bx = static_cast<uint32_t>(std::stoul(wa[i], nullptr, 16));
    const uint32_t by = static_cast<uint32_t>(std::stoul(wb[i], nullptr, 16));
    std::memcpy(&x, &bx, sizeof x);
    std::memcpy(&y, &by, sizeof y);
    if (!(std::fabs(x - y) <= 1e-3f)) return false;
  }
  return true;
}

struct StanderDay {
  dayscenario::DayRun run;
  std::vector<std::string> observed, model;
  int gone = -1;
};

// Plays the scenario and runs the model over what the run saw.
StanderDay PlayStanderDay(const char* scenario) {
  StanderDay day;
  StanderDayRun run(
      dayscenario::ReadDayScenario(fs::path(thornmere_test::SourceDir()) / "tests/data/garden" / scenario));
  day.run = run.Play();
  if (getenv("THORNMERE_DAY_VERBOSE")) std::fputs(run.input.c_str(), stderr);
  day.observed = run.observed;
  day.gone = run.gone;
  const std::optional<std::string> out = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['pests_standers.py', 'day', sys.argv[1]]\nrunpy.run_path('" +
          (fs::path(thornmere_test::SourceDir()) / "tools/garden_model/pests_standers.py").string() +
          "', run_name='__main__')\n",
      run.input);
  std::istringstream in(out.value_or(""));
  for (std::string line; std::getline(in, line);) day.model.push_back(line);
  return day;
}

void ExpectStanderDayFollowsTheModel(const StanderDay& day) {
  ASSERT_FALSE(day.model.empty()) << "the model failed";
  ASSERT_EQ(day.model.size(), day.observed.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < day.model.size() && mismatches < 5; ++i)
    if (!StanderDaySame(day.model[i], day.observed[i])) {
      ADD_FAILURE() << "line " << i << ": model \"" << day.model[i] << "\", game \"" << day.observed[i]
                    << "\"";
      ++mismatches;
    }
}

// A variable of a mark of the trace ("mark LABEL NAME=VALUE ..."), or -1.
int StanderMark(const std::string& trace, const std::string& label, const std::string& name) {
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("mark " + label + " ", 0) != 0) continue;
    const std::size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + name.size() + 2));
  }
  return -1;
}

}  // namespace

// The fifth garden: X brings a spider over the planted bed; it lowers itself
// on its thread, stopping now and then, eats the flower and climbs back out
// at the top: gone at the update the model says, "bug_count" down by one,
// no bounty, no kill.
TEST(StanderDay, TheFifthGardensSpiderEatsAFlowerAndClimbsOutForNothing) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const StanderDay day = PlayStanderDay("standers_g5.scn");
  ASSERT_EQ(day.run.failure, "") << day.run.trace;
  EXPECT_EQ(day.run.status, 0);
  ExpectStanderDayFollowsTheModel(day);
  EXPECT_GT(day.gone, 0) << "climbed out";
  for (const char* name : {"money", "bug_count", "pest_killed_total", "killed_spider"}) {
    EXPECT_NE(StanderMark(day.run.trace, "day", name), -1) << name;
    EXPECT_EQ(StanderMark(day.run.trace, "out", name), StanderMark(day.run.trace, "day", name)) << name;
  }
}

// The third garden: a golem stops and stands out of reach (a click does
// nothing) and takes a hit point from a click while it walks; lizards come
// until one hides behind its eyes, and three clicks there kill it for three
// times its bounty.
TEST(StanderDay, TheThirdGardensGolemStandsOutOfReachAndALizardDiesBehindItsEyes) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  const StanderDay day = PlayStanderDay("standers_g3.scn");
  ASSERT_EQ(day.run.failure, "") << day.run.trace;
  EXPECT_EQ(day.run.status, 0);
  ExpectStanderDayFollowsTheModel(day);
  // The lizard's bounty in the garden's pest settings is 18.
  EXPECT_EQ(StanderMark(day.run.trace, "eyes", "money"), StanderMark(day.run.trace, "day", "money") + 3 * 18);
  EXPECT_EQ(StanderMark(day.run.trace, "eyes", "pest_killed_total"),
            StanderMark(day.run.trace, "day", "pest_killed_total") + 1);
}
