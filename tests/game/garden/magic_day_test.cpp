// A day of the third garden in the real program (tests/data/garden/g3_fertilizer.scn):
// beds dug and planted from the shop (the fertilizer plant among camomiles),
// the day started, and once the fertilizer plant's bud is ripe a click on
// it fertilizes the flowers around it. The bud places of every planted
// flower are read just before that click and at the first wait after it;
// tools/garden_model/fertilize.py (on the bud places' model,
// tools/garden_model/buds.py) says from the first reading which flowers the
// click reaches and what their places show afterwards, and the run must
// agree.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/screen/game_window.h"
#include "game/plants/buds/bud_place.h"
#include "game/plants/buds/tool_buds.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/support/garden/day_scenario.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace {

namespace fs = std::filesystem;

struct MdPlace {
  std::vector<float> values, queue;
  float duration = 0;
  std::vector<int> order;
  int cycle = 0, current = -1, buds = 0;
  bool ripe = false;  // the shown bud is ripe
};

struct MdFlower {
  int bed = 0, id = 0;
  float x = 0, y = 0;
  bool special = false;
  std::vector<MdPlace> places;
};

cPlantedFlower* MdFlowerOn(cGameWindow* garden, int bed) {
  if (!garden || bed < 1 || bed > static_cast<int>(garden->GetBeds().size())) return nullptr;
  return dynamic_cast<cPlantedFlower*>(garden->GetBeds()[bed - 1]->GetCurrentPlant());
}

int MdBedOf(cGameWindow* garden, const cPlantedFlower* flower) {
  for (size_t i = 0; garden && i < garden->GetBeds().size(); ++i)
    if (garden->GetBeds()[i]->GetCurrentPlant() == flower) return static_cast<int>(i) + 1;
  return 0;
}

// Every planted flower, in the order the garden's objects are listed.
std::vector<MdFlower> MdLook(cGameWindow* garden) {
  std::vector<MdFlower> out;
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return out;
  for (cGameObject* object : objects->GetObjects()) {
    auto* flower = dynamic_cast<cPlantedFlower*>(object);
    if (!flower) continue;
    MdFlower f;
    f.bed = MdBedOf(garden, flower);
    f.id = flower->GetId();
    f.x = static_cast<float>(flower->GetPosition().x);
    f.y = static_cast<float>(flower->GetPosition().y);
    f.special = f.id >= 4;  // the special plants: ids 4 and up
    for (int i = 0; i < flower->GetPlaceCount(); ++i) {
      const cBudPlace& place = flower->GetPlace(i);
      MdPlace p;
      const cRandomPool& pool = place.GetHarvestTimer(place.GetLevelIndex());
      p.values = pool.GetValues();
      p.queue.assign(pool.GetQueue().begin(), pool.GetQueue().end());
      p.duration = pool.GetDuration();
      p.order.assign(place.GetOrder().begin(), place.GetOrder().end());
      p.cycle = place.GetCycleSize();
      p.current = place.GetCurrent();
      p.buds = static_cast<int>(place.GetBuds().size());
      p.ripe = p.current >= 0 && place.GetBuds()[p.current]->IsRipe();
      f.places.push_back(p);
    }
    out.push_back(f);
  }
  return out;
}

// The ripe bud shown on the first place of the flower on a bed, or null.
aBud* MdRipeBud(cGameWindow* garden, int bed) {
  cPlantedFlower* flower = MdFlowerOn(garden, bed);
  if (!flower || flower->GetPlaceCount() < 1) return nullptr;
  const cBudPlace& place = flower->GetPlace(0);
  if (place.GetCurrent() < 0) return nullptr;
  aBud* bud = place.GetBuds()[place.GetCurrent()].get();
  return bud->IsRipe() ? bud : nullptr;
}

std::string MdNum(float v) {
  char text[32];
  std::snprintf(text, sizeof text, "%.9g", v);
  return text;
}

// The scenario with its own steps:
//   move X Y           the pointer moves there (no press)
//   click_bud BED      a click on the ripe bud of the flower on bed BED
//   fertilize BED      the same for the fertilizer plant's bud, with the
//                      flowers read just before the press and at the wait
//                      after it
//   wait dug BED | planted BED ID | ripe BED | picked BED (no ripe bud) |
//        fertilized
class MdFertilizerDay : public dayscenario::DayScenarioRun {
 public:
  using DayScenarioRun::DayScenarioRun;

  std::vector<MdFlower> before, after;
  float budX = 0, budY = 0, radius = 0;

 protected:
  void OnWait() override {
    // After the click on the fertilizer bud: once the bud has gone and the
    // garden has updated since (its objects take the broadcast in their
    // update), the flowers are read again.
    if (afterPress_ && Garden()) {
      const float elapsed = Garden()->GetDayTimer().GetElapsed();
      if (!MdRipeBud(Garden(), pressBed_) && hiddenAt_ < 0) {
        hiddenAt_ = elapsed;
      } else if (hiddenAt_ >= 0 && elapsed != hiddenAt_) {
        after = MdLook(Garden());
        afterPress_ = false;
        fertilized_ = true;
        std::string line = "fertilized:";
        for (const MdFlower& f : after)
          if (!f.places.empty())
            line += " bed " + std::to_string(f.bed) + (f.places[0].ripe ? " ripe" : " waits");
        Trace(line);
      }
    }
    if (pressAt_.x < 0 || --rest_ > 0) return;
    if (fertilizing_) {
      before = MdLook(Garden());
      if (aBud* bud = MdRipeBud(Garden(), pressBed_)) {
        budX = static_cast<float>(bud->GetPosition().x);
        budY = static_cast<float>(bud->GetPosition().y);
        if (auto* tool = dynamic_cast<cBudFertilizer*>(bud)) radius = tool->GetRadius();
      }
      afterPress_ = true;
      fertilizing_ = false;
    }
    Source().Push(sys::MessageType::kLButtonDown, 0, 0, pressAt_.x, pressAt_.y);
    Source().Push(sys::MessageType::kLButtonUp, 0, 0, pressAt_.x, pressAt_.y);
    pressAt_ = TPoint(-1, -1);
  }

  std::optional<bool> HoldsMore(const dayscenario::DayStep& step) override {
    const std::string what = step.words.empty() ? "" : step.words[0];
    cGameWindow* garden = Garden();
    const int bed = step.words.size() > 1 ? std::stoi(step.words[1]) : 0;
    // A click of these steps is still under way.
    if (pressAt_.x >= 0) return false;
    if (what == "dug")
      return garden && bed >= 1 && bed <= static_cast<int>(garden->GetBeds().size()) &&
             garden->GetBeds()[bed - 1]->IsDug();
    if (what == "planted") {
      cPlantedFlower* flower = MdFlowerOn(garden, bed);
      return flower && flower->GetId() == std::stoi(step.words.at(2));
    }
    if (what == "ripe") return MdRipeBud(garden, bed) != nullptr;
    if (what == "picked") return MdFlowerOn(garden, bed) && !MdRipeBud(garden, bed);
    if (what == "fertilized") return fertilized_;
    return std::nullopt;
  }

  bool RunMore(const dayscenario::DayStep& step) override {
    if (step.verb == "move") {
      Source().Push(sys::MessageType::kMouseMove, 0, 0, std::stoi(step.words.at(0)),
                    std::stoi(step.words.at(1)));
      return true;
    }
    if (step.verb != "click_bud" && step.verb != "fertilize") return false;
    pressBed_ = std::stoi(step.words.at(0));
    aBud* bud = MdRipeBud(Garden(), pressBed_);
    if (!bud) {
      Trace("no ripe bud on bed " + step.words[0]);
      return true;
    }
    const TPoint at = bud->GetPosition();
    Source().Push(sys::MessageType::kMouseMove, 0, 0, at.x - 4, at.y - 4);
    Source().Push(sys::MessageType::kMouseMove, 0, 0, at.x, at.y);
    pressAt_ = at;
    rest_ = 3;
    fertilizing_ = step.verb == "fertilize";
    return true;
  }

 private:
  TPoint pressAt_{-1, -1};
  int rest_ = 0, pressBed_ = 0;
  float hiddenAt_ = -1;
  bool fertilizing_ = false, afterPress_ = false, fertilized_ = false;
};

std::string MdScenarioJson(const MdFertilizerDay& run) {
  std::string j = "{\"bud\": [" + MdNum(run.budX) + ", " + MdNum(run.budY) +
                  "], \"radius\": " + MdNum(run.radius) + ", \"flowers\": [";
  auto list = [](const auto& values) {
    std::string s = "[";
    for (size_t i = 0; i < values.size(); ++i) s += (i ? ", " : "") + MdNum(static_cast<float>(values[i]));
    return s + "]";
  };
  for (size_t i = 0; i < run.before.size(); ++i) {
    const MdFlower& f = run.before[i];
    j += std::string(i ? ", " : "") + "{\"at\": [" + MdNum(f.x) + ", " + MdNum(f.y) +
         "], \"special\": " + (f.special ? "1" : "0") + ", \"places\": [";
    for (size_t k = 0; k < f.places.size(); ++k) {
      const MdPlace& p = f.places[k];
      j += std::string(k ? ", " : "") + "{\"values\": " + list(p.values) + ", \"queue\": " + list(p.queue) +
           ", \"duration\": " + MdNum(p.duration) + ", \"order\": " + list(p.order) +
           ", \"cycle\": " + std::to_string(p.cycle) + ", \"current\": " + std::to_string(p.current) +
           ", \"buds\": " + std::to_string(p.buds) + "}";
    }
    j += "]}";
  }
  return j + "]}";
}

}  // namespace

// The third garden entered fresh: four beds dug, the fertilizer plant on
// bed 2 between two camomiles, a third camomile on bed 6 below it; in the
// day the camomiles' first buds are picked, and the fertilizer plant's bud,
// once ripe, is clicked: the camomiles beside it ripen at once, the one
// below stays as it was, as the model says.
TEST(MagicDay, TheThirdGardensFertilizerBudRipensTheFlowersInItsReach) {
  if (!thornmere_test::HavePython()) GTEST_SKIP() << "no /usr/bin/python3";
  ASSERT_NE(getenv("THORNMERE_BIN_DIR"), nullptr);
  const fs::path source(thornmere_test::SourceDir());
  MdFertilizerDay run(dayscenario::ReadDayScenario(source / "tests/data/garden/g3_fertilizer.scn"));
  const dayscenario::DayRun day = run.Play();
  ASSERT_EQ(day.failure, "") << day.trace;
  EXPECT_EQ(day.status, 0);
  if (getenv("THORNMERE_DAY_VERBOSE")) std::fputs(day.trace.c_str(), stderr);
  ASSERT_EQ(run.before.size(), 4u) << day.trace;
  ASSERT_EQ(run.after.size(), run.before.size());
  EXPECT_GT(run.radius, 0.0f);

  if (getenv("THORNMERE_DAY_VERBOSE")) std::fprintf(stderr, "%s\n", MdScenarioJson(run).c_str());
  const std::string dir = (source / "tools/garden_model").string();
  const auto out =
      thornmere_test::RunPython("import runpy, sys\nsys.path.insert(0, '" + dir + "')\nrunpy.run_path('" +
                                    dir + "/fertilize.py', run_name='__main__')\n",
                                MdScenarioJson(run));
  ASSERT_TRUE(out.has_value()) << "the model failed";
  std::istringstream model(*out);
  int reachedCount = 0;
  for (size_t i = 0; i < run.before.size(); ++i) {
    const MdFlower& was = run.before[i];
    const MdFlower& now = run.after[i];
    SCOPED_TRACE("the flower on bed " + std::to_string(was.bed));
    int index = 0, reached = 0;
    std::string word;
    model >> index >> word >> reached;
    ASSERT_TRUE(model && word == "reached") << *out;
    ASSERT_EQ(now.places.size(), was.places.size());
    if (was.id == 5) {
      // The fertilizer plant itself: its clicked bud has gone.
      EXPECT_FALSE(reached);
      EXPECT_EQ(was.bed, 2);
      EXPECT_TRUE(was.places.at(0).ripe);
      EXPECT_FALSE(now.places.at(0).ripe);
      continue;
    }
    if (!reached) {
      // Out of reach: the places are as they were.
      for (size_t k = 0; k < was.places.size(); ++k) {
        EXPECT_EQ(now.places[k].current, was.places[k].current);
        EXPECT_EQ(now.places[k].duration, was.places[k].duration);
      }
      continue;
    }
    ++reachedCount;
    for (size_t k = 0; k < was.places.size(); ++k) {
      int flower = 0, place = 0, current = 0;
      std::string wait;
      model >> flower >> place >> current >> wait;
      ASSERT_TRUE(model) << *out;
      EXPECT_EQ(now.places[k].current, current) << "place " << k;
      EXPECT_TRUE(current >= 0 && now.places[k].ripe) << "place " << k << " shows a ripe bud";
      if (wait == "drawn") {
        // The pool was refilled in an order the generator drew: the next
        // wait is one of its values.
        std::string values;
        model >> values;
        bool among = false;
        std::istringstream list(values);
        for (std::string v; std::getline(list, v, ',');)
          among = among || std::fabs(std::stof(v) - now.places[k].duration) < 1e-5f;
        EXPECT_TRUE(among) << "place " << k << ": " << now.places[k].duration << " not in " << values;
      } else {
        EXPECT_NEAR(now.places[k].duration, std::stof(wait), 1e-5) << "place " << k;
      }
    }
  }
  // The fertilizer reaches the camomiles beside it, not the one below.
  EXPECT_EQ(reachedCount, 2);
  EXPECT_NE(day.trace.find("mark clicked hint_click_fertilizer_plant=2"), std::string::npos) << day.trace;
}
