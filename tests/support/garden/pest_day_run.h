// The run of a whole day's scenario that watches the pests of the day update
// by update and writes what it saw for a Python model of those pests. The
// aura pests' and the standing pests' days share it; each names the game
// variables its pests read, the pest that hides behind a pair of eyes, and
// what else a pest's line holds.
//
// Steps on top of the day scenario's own:
//   plant X Y FILE     (in the shop) the bed at X Y gets the flower FILE
//   whack N|eyes       a click on the N-th pest of the day (or the pest
//                      behind its eyes), in the middle of what shows of its
//                      picture (its body, or its eyes while it hides)
//   wait state N S     the N-th pest of the day is in state S
//   wait gone N        the N-th pest of the day has gone
//   wait inside N      the N-th pest of the day is well inside the screen
//   wait eyes KEY      a pest of the day hides behind its eyes (KEY is
//                      pressed once a second until then, at most 20 times)
//   wait mouse 0|1     the garden's objects take mouse input or not
//
// What the run writes: for the model, "garden", "var" and "bed" lines as the
// first pest of the day finds the garden, then each update's "u" (its time),
// "whack" and "new" lines and the pests' "f" lines; as what it saw, the "f"
// lines, the flowers' "b" lines, the "m" lines (money and "bug_count") and
// what a day adds (ExtraLines).
#pragma once

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/base/spawn_manager.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/support/garden/day_scenario.h"
#include "tests/support/garden/drawn_place.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace pestday {

// A real as the eight hex digits of its bits, as the models write it.
inline std::string Bits(float v) {
  uint32_t bits;
  std::memcpy(&bits, &v, sizeof bits);
  char text[16];
  std::snprintf(text, sizeof text, "%08x", bits);
  return text;
}

inline float FromBits(const std::string& hex) {
  const uint32_t bits = static_cast<uint32_t>(std::stoul(hex, nullptr, 16));
  float v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

inline float FlowerHitPoints(cPlantBed* bed) {
  const auto* flower = dynamic_cast<const cPlantedFlower*>(bed->GetCurrentPlant());
  return flower ? flower->GetHitPoints() : 0.0f;
}

inline int Count(const char* name) {
  cContextManager* vars = cContextManager::GetInstance();
  return vars ? vars->GetCount(TString(name)) : 0;
}

inline bool MouseReachesObjects() {
  const cGameObjectManager* objects = cGameObjectManager::GetInstance();
  return objects && objects->IsMouseEnabled();
}

// Lines equal, or with reals (eight hex digits, past the first three words)
// within 1e-3 of each other.
inline bool SameLine(const std::string& expected, const std::string& actual) {
  if (expected == actual) return true;
  std::istringstream a(expected), b(actual);
  std::vector<std::string> wa, wb;
  for (std::string w; a >> w;) wa.push_back(w);
  for (std::string w; b >> w;) wb.push_back(w);
  if (wa.size() != wb.size()) return false;
  for (std::size_t i = 0; i < wa.size(); ++i) {
    if (wa[i] == wb[i]) continue;
    if (wa[i].size() != 8 || wb[i].size() != 8 || i < 3) return false;
    if (!(std::fabs(FromBits(wa[i]) - FromBits(wb[i])) <= 1e-3f)) return false;
  }
  return true;
}

// A variable of a mark of the trace ("mark LABEL NAME=VALUE ..."), or -1.
inline int Mark(const std::string& trace, const std::string& label, const std::string& name) {
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("mark " + label + " ", 0) != 0) continue;
    const std::size_t at = line.find(" " + name + "=");
    return at == std::string::npos ? -1 : std::stoi(line.substr(at + name.size() + 2));
  }
  return -1;
}

class PestDayRun : public dayscenario::DayScenarioRun {
 public:
  PestDayRun(std::vector<dayscenario::DayStep> steps, std::vector<const char*> vars)
      : DayScenarioRun(std::move(steps)), vars_(std::move(vars)) {
    stuckLimit_ = 1500;  // a pest's whole visit, at 100 ms a wait
  }

  std::string input;                  // for the model: beds, pests, clicks, updates
  std::vector<std::string> observed;  // what the run saw, line by line
  std::vector<float> deltas;          // each update's time
  std::vector<int> pressedAfter;      // the update each press came after

 protected:
  // The pest of the day behind its eyes, or -1.
  virtual int Peeker() const = 0;
  // What a pest's line holds past the words every pest has.
  virtual void DescribePest(const cBeetleBase& pest, std::string& line) const = 0;
  // Lines the day writes after the pests' lines of update k.
  virtual void ExtraLines(int) {}

  const cBeetleBase* Pest(std::size_t n) const { return n < pests_.size() ? pests_[n] : nullptr; }
  std::size_t PestCount() const { return pests_.size(); }

  void Line(const std::string& line) {
    observed.push_back(line);
    if (line[0] == 'f') input += line + "\n";
  }

  // An update of the day has run since the last wait when the day's time
  // moved on; it moved by the game timer's delta of the wait before (the
  // garden updates before the timers in a turn of the loop).
  void OnWait() override {
    cGameWindow* garden = Garden();
    // The garden frees its pests at the day's end (and with itself).
    if (!garden || garden->GetPests().size() < seen_) {
      pests_.clear();
      seen_ = 0;
    }
    if (garden && garden->GetPhase() == cGameWindow::kDay) {
      const float elapsed = garden->GetDayTimer().GetElapsed();
      if (elapsed != elapsed_) {
        elapsed_ = elapsed;
        Update(*garden);
      }
    }
    delta_ = GameDelta();
    for (const char* name : vars_) counts_[name] = Count(name);
    if (const cBeetleBase* pest = pressing_ >= 0 ? Pest(static_cast<std::size_t>(pressing_)) : nullptr) {
      // Handled in the next turn of the loop, after its update.
      const TPoint at = OnItsPicture(*pest);
      ClickNow(at.x, at.y);
      clicks_ += "whack " + std::to_string(updates_) + " " + std::to_string(pressing_) + "\n";
      pressedAfter.push_back(updates_);
    }
    pressing_ = -1;
  }

  std::optional<bool> HoldsMore(const dayscenario::DayStep& step) override {
    const std::string what = step.words.empty() ? "" : step.words[0];
    if (what == "state" || what == "gone") {
      const cBeetleBase* pest = Pest(std::stoul(step.words.at(1)));
      const int state = what == "gone" ? cBeetle::kGone : std::stoi(step.words.at(2));
      SetSeen(pest ? "state " + std::to_string(pest->GetState()) : "no such pest");
      return pest && pest->GetState() == state;
    }
    if (what == "inside") {
      // Well inside the screen (the pests come in from beyond its edges).
      const cBeetleBase* pest = Pest(std::stoul(step.words.at(1)));
      const TPoint at = pest ? pest->GetPosition() : TPoint(-1, -1);
      return at.x > 100 && at.x < 920 && at.y > 100 && at.y < 680;
    }
    if (what == "mouse") return MouseReachesObjects() == (step.words.at(1) == "1");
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
        const TPoint at = OnItsPicture(*pest);
        MoveNow(at.x, at.y);
        pressing_ = n;
      }
      return true;
    }
    return false;
  }

 private:
  // Where the pest's picture shows, as last drawn (20 above its object
  // point while none shows).
  static TPoint OnItsPicture(const cBeetleBase& pest) {
    const thornmere_test::DrawnPlace place = thornmere_test::PlaceOf(pest);
    return place.Found() ? place.press : TPoint(pest.GetPosition().x, pest.GetPosition().y - 20);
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
    if (!pests_.empty()) input += "u " + std::to_string(k) + " " + Bits(delta_) + "\n";
    deltas.push_back(delta_);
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
      flowers += " " + (hp > 0.0f ? Bits(hp) : std::string("-"));
    }
    Line(flowers);
    Line("m " + std::to_string(k) + " " + std::to_string(Count("money")) + " " +
         std::to_string(Count("bug_count")));
    ExtraLines(k);
  }

  // The garden as the first pest of the day finds it.
  void Start(cPestSpawnManager* manager) {
    input += "garden " + std::to_string(Count("curr_garden")) + "\n";
    for (const char* name : vars_)
      input += "var " + std::string(name) + " " + std::to_string(counts_[name]) + "\n";
    beds_ = manager ? manager->GetBeds() : std::vector<cPlantBed*>();
    auto names = [](const std::vector<TString>& list) {
      std::string text;
      for (const TString& n : list) text += (text.empty() ? "" : ",") + std::string(n.CStr());
      return text.empty() ? std::string("-") : text;
    };
    for (cPlantBed* bed : beds_)
      input += "bed " + std::string(bed->GetBedName().CStr()) + " " + std::to_string(bed->GetPosition().x) +
               " " + std::to_string(bed->GetPosition().y) + " " + Bits(FlowerHitPoints(bed)) + " " +
               names(bed->GetLongPathPoints()) + " " + names(bed->GetShortPathPoints()) + "\n";
  }

  // The words every pest has: update, index, state, position, hit points,
  // whether a click reaches it, its target bed; then its kind's.
  void Observe(int k, std::size_t i, const cBeetleBase& pest) {
    const TVec2 at = pest.GetFloatPosition();
    std::string line = "f " + std::to_string(k) + " " + std::to_string(i) + " " +
                       std::to_string(pest.GetState()) + " " + Bits(at.x) + " " + Bits(at.y) + " " +
                       std::to_string(pest.GetHitPoints()) + " " +
                       (pest.HasActionTag(TString("GameClick")) ? "1" : "0") + " " +
                       (pest.GetTargetBed() ? std::string(pest.GetTargetBed()->GetBedName().CStr()) : "-");
    DescribePest(pest, line);
    Line(line);
  }

  std::vector<const char*> vars_;
  std::vector<const cBeetleBase*> pests_;
  std::string clicks_;
  std::vector<cPlantBed*> beds_;
  std::map<std::string, int> counts_;
  std::size_t seen_ = 0;
  int updates_ = 0, keys_ = 0, pressing_ = -1;
  uint32_t lastKey_ = 0;
  float elapsed_ = -1.0f, delta_ = 0.0f;
};

// What a played day gave: the run, what it saw and the model's lines.
struct PlayedDay {
  dayscenario::DayRun run;
  std::vector<std::string> observed, model;
  std::vector<float> deltas;
  std::vector<int> pressedAfter;
};

// The steps of a scenario of tests/data/garden.
inline std::vector<dayscenario::DayStep> Scenario(const char* name) {
  return dayscenario::ReadDayScenario(std::filesystem::path(thornmere_test::SourceDir()) /
                                      "tests/data/garden" / name);
}

// Plays the run's scenario, then the model tools/garden_model/MODEL in its
// "day" mode over what the run saw.
inline PlayedDay PlayDay(PestDayRun& run, const char* model) {
  PlayedDay day;
  day.run = run.Play();
  if (std::getenv("THORNMERE_DAY_VERBOSE")) std::fputs(run.input.c_str(), stderr);
  day.observed = run.observed;
  day.deltas = run.deltas;
  day.pressedAfter = run.pressedAfter;
  const std::filesystem::path script =
      std::filesystem::path(thornmere_test::SourceDir()) / "tools/garden_model" / model;
  const std::optional<std::string> out = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['" + std::string(model) + "', 'day', sys.argv[1]]\nrunpy.run_path('" +
          script.string() + "', run_name='__main__')\n",
      run.input);
  std::istringstream in(out.value_or(""));
  for (std::string line; std::getline(in, line);) day.model.push_back(line);
  return day;
}

// The run saw what the model wrote, line by line (the first five
// differences are reported).
inline void ExpectFollowsTheModel(const PlayedDay& day) {
  ASSERT_FALSE(day.model.empty()) << "the model failed";
  ASSERT_EQ(day.model.size(), day.observed.size());
  int mismatches = 0;
  for (std::size_t i = 0; i < day.model.size() && mismatches < 5; ++i)
    if (!SameLine(day.model[i], day.observed[i])) {
      ADD_FAILURE() << "line " << i << ": model \"" << day.model[i] << "\", game \"" << day.observed[i]
                    << "\"";
      ++mismatches;
    }
}

}  // namespace pestday
