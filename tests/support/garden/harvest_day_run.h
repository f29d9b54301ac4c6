// A garden-day scenario run that follows the garden's beds, storage and
// water: what each planted flower's timers drew before the day (their pools'
// durations, elapsed times and queues), then, update by update, the buds that
// ripen, the water requests, the deaths, the fountain's fill, and what each of
// the scenario's clicks on a bud, a plant or the fountain gave. The event
// lines (a click's line names the update it came before; the others the
// update they happened in) and the model's input are compared with
// tools/garden_model/harvest_day.py by the tests that use it.
//
// Verbs of its own:
//   bed N          a click on bed N (the tool in hand acts on it)
//   harvest N      a click on the ripe bud (or drop) of bed N's plant
//   water N        a click on bed N's plant (watering it)
//   fountain       a click on the fountain's basin
// Waits of its own:
//   tool NAME      the object manager's current action is NAME
//   dug N          bed N is dug
//   planted N      bed N holds a plant
//   ripe N         bed N's plant shows a ripe bud
//   request N      bed N's plant asks for water
//   full           the fountain is full
//   fountain L     the fountain is at level L
#pragma once

#include <cctype>
#include <cstdio>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "game/garden/actions/object_manager.h"
#include "game/plants/buildings/flower_storage.h"
#include "game/plants/buildings/fountain.h"
#include "game/plants/buildings/water_barrel.h"
#include "game/plants/flower/planted_flower.h"
#include "game/plants/seedbed/seedbed.h"
#include "tests/support/garden/day_scenario.h"
#include "tests/support/python_oracle.h"
#include "tests/support/source_dir.h"

namespace harvestday {

using dayscenario::Counter;
using dayscenario::DayStep;

// The model's event lines for a run's input (tools/garden_model/harvest_day.py).
inline std::string RunHarvestModel(const std::string& input) {
  const auto out = thornmere_test::RunPython(
      "import runpy, sys\nsys.argv = ['m', sys.argv[1]]\nrunpy.run_path('" + thornmere_test::SourceDir() +
          "/tools/garden_model/harvest_day.py', run_name='__main__')\n",
      input);
  return out ? *out : "<the model did not run>";
}

inline std::string PoolJson(const cRandomPool& pool) {
  char text[96];
  std::snprintf(text, sizeof text, "{\"duration\": %.9g, \"elapsed\": %.9g, \"queue\": [", pool.GetDuration(),
                pool.GetElapsed());
  std::string out = text;
  bool first = true;
  for (float value : pool.GetQueue()) {
    std::snprintf(text, sizeof text, "%s%.9g", first ? "" : ", ", value);
    out += text;
    first = false;
  }
  return out + "]}";
}

inline cSeedbed* BedNumbered(int number) {
  cGameWindow* garden = dayscenario::DayGarden();
  if (!garden) return nullptr;
  for (const auto& bed : garden->GetBeds())
    if (auto* seedbed = dynamic_cast<cSeedbed*>(bed.get()); seedbed && seedbed->GetBedNumber() == number)
      return seedbed;
  return nullptr;
}

inline cPlantedFlower* PlantOf(const cPlantBed* bed) {
  return bed ? dynamic_cast<cPlantedFlower*>(bed->GetCurrentPlant()) : nullptr;
}

// The ripe bud shown on each active place of the plant (-1 for none).
inline std::vector<int> ShownBuds(const cPlantedFlower& plant) {
  std::vector<int> shown;
  for (int i = 0; i < plant.GetPlaceCount(); ++i) {
    const cBudPlace& place = plant.GetPlace(i);
    const int current = place.GetCurrent();
    const bool ripe = current >= 0 && current < static_cast<int>(place.GetBuds().size()) &&
                      place.GetBuds()[current]->IsRipe();
    shown.push_back(ripe ? current : -1);
  }
  return shown;
}

inline const aBud* RipeBud(const cPlantedFlower& plant) {
  for (int i = 0; i < plant.GetPlaceCount(); ++i) {
    const cBudPlace& place = plant.GetPlace(i);
    const int current = place.GetCurrent();
    if (current >= 0 && current < static_cast<int>(place.GetBuds().size()) &&
        place.GetBuds()[current]->IsRipe())
      return place.GetBuds()[current].get();
  }
  return nullptr;
}

template <class T>
T* FindObject() {
  cGameObjectManager* objects = cGameObjectManager::GetInstance();
  if (!objects) return nullptr;
  for (cGameObject* object : objects->GetObjects())
    if (object->IsKindOf(T::TypeId())) return static_cast<T*>(object);
  return nullptr;
}

inline cGardenFountain* GardenFountain() {
  cGameWindow* garden = dayscenario::DayGarden();
  cFountain* fountain = garden ? garden->GetFountain() : nullptr;
  return fountain && fountain->IsKindOf(cGardenFountain::TypeId()) ? static_cast<cGardenFountain*>(fountain)
                                                                   : nullptr;
}

// The first row of the barrel's gauge picture shown (its cut), or -1.
inline int BarrelCut() {
  const cGardenWaterBarrel* barrel = FindObject<cGardenWaterBarrel>();
  return barrel && barrel->GetFill()->HasSourceRect() ? barrel->GetFill()->GetSourceRect().top : -1;
}

// The variables the model starts the day from.
inline const std::vector<const char*>& ModelVariables() {
  static const std::vector<const char*> names = {"water",
                                                 "waterbarrel_capacity",
                                                 "bud_collected",
                                                 "bud_collected_total",
                                                 "storage_capacity",
                                                 "lvl_storage",
                                                 "camomile_bud_1",
                                                 "camomile_bud_2",
                                                 "camomile_bud_3",
                                                 "planted_camomile",
                                                 "planted_cornflower",
                                                 "planted_rose",
                                                 "hint_watering",
                                                 "hint_watering_dry",
                                                 "hint_click_fountain",
                                                 "lock_camomile_lvl_2",
                                                 "lock_camomile_lvl_3",
                                                 "lock_max_level"};
  return names;
}

// The bud counters a collection may raise.
inline const std::vector<std::string>& BudCounters() {
  static const std::vector<std::string> names = [] {
    std::vector<std::string> all;
    for (const char* kind : {"camomile", "cornflower", "rose"})
      for (int grade = 1; grade <= 3; ++grade)
        all.push_back(std::string(kind) + "_bud_" + std::to_string(grade));
    return all;
  }();
  return names;
}

// The water plant's kind: its buds are drops of water.
constexpr int kWaterPlantId = 7;

class HarvestDayRun : public dayscenario::DayScenarioRun {
 public:
  using DayScenarioRun::DayScenarioRun;

  // The run's event lines, as the model writes them.
  const std::string& Events() const { return events_; }
  // The model's input for the run (the updates' time steps from its trace).
  std::string ModelInput(const dayscenario::DayRun& run) const {
    std::string out =
        "{\"garden\": " + std::to_string(garden_) + ", \"day\": " + std::to_string(day_) +
        ", \"duration\": " + std::to_string(run.duration) + ", \"vars\": {" + vars_ + "}, \"plants\": [" +
        plants_ + "], \"fountain\": " + (fountain_.empty() ? "null" : fountain_) +
        ", \"storage\": " + (storage_.empty() ? "null" : storage_) +
        ", \"barrel\": " + (barrel_.empty() ? "null" : barrel_) + ", \"refill\": " + std::to_string(refill_) +
        ", \"clicks\": [" + clicks_ + "], \"dts\": [";
    for (size_t i = 0; i < run.updates.size(); ++i) {
      char v[32];
      std::snprintf(v, sizeof v, "%s%.9g", i ? ", " : "", run.updates[i].dt);
      out += v;
    }
    return out + "]}";
  }

 protected:
  struct Seen {
    std::vector<int> shown;
    bool requesting = false, dead = false;
  };
  struct Pending {
    std::string what;
    int bed = 0;
  };

  std::optional<bool> HoldsMore(const DayStep& s) override {
    const std::string what = s.words.empty() ? "" : s.words[0];
    const int n = s.words.size() > 1 && std::isdigit(static_cast<unsigned char>(s.words[1][0]))
                      ? std::stoi(s.words[1])
                      : 0;
    cSeedbed* bed = n ? BedNumbered(n) : nullptr;
    cPlantedFlower* plant = PlantOf(bed);
    if (what == "tool") {
      cGameObjectManager* objects = cGameObjectManager::GetInstance();
      const std::string now = objects ? objects->GetActionName().CStr() : "";
      SetSeen("action " + now);
      return now == s.words.at(1);
    }
    if (what == "dug") return bed && bed->IsDug();
    if (what == "planted") return plant != nullptr;
    if (what == "ripe") return plant && RipeBud(*plant) != nullptr;
    if (what == "request") return plant && plant->IsRequestingWater();
    if (what == "full") return GardenFountain() && GardenFountain()->IsFull();
    if (what == "fountain") return GardenFountain() && GardenFountain()->GetLevel() == n;
    return std::nullopt;
  }

  bool RunMore(const DayStep& s) override {
    if (s.verb == "fountain") {
      cGardenFountain* fountain = GardenFountain();
      if (!fountain) return false;
      pending_ = {"fountain", 0};
      Click(fountain->GetPosition().x, fountain->GetPosition().y);
      return true;
    }
    if (s.verb != "bed" && s.verb != "harvest" && s.verb != "water") return false;
    const int n = std::stoi(s.words.at(0));
    cSeedbed* bed = BedNumbered(n);
    cPlantedFlower* plant = PlantOf(bed);
    if (!bed) return false;
    const TPoint at = bed->GetPosition();
    if (s.verb == "bed") {
      Click(at.x + 50, at.y + 26);
    } else if (s.verb == "harvest") {
      const aBud* bud = plant ? RipeBud(*plant) : nullptr;
      if (!bud) return false;
      pending_ = {plant->GetId() == kWaterPlantId ? "drop" : "bud", n};
      Click(bud->GetPosition().x, bud->GetPosition().y);
    } else {
      if (!plant) return false;
      pending_ = {"water", n};
      Click(plant->GetPosition().x, plant->GetPosition().y - 20);
    }
    return true;
  }

  void OnWait() override {
    cGameWindow* garden = Garden();
    const size_t count = UpdateCount();
    if (!garden || ended_) {
      last_ = count;
      return;
    }
    const int phase = garden->GetPhase();
    if (!started_ && phase == cGameWindow::kDay) {
      started_ = true;
      day_ = Counter("day_elapsed");
    }
    if (!started_) {
      SnapshotBeforeTheDay(*garden);
    } else {
      Observe(*garden, count, phase);
    }
    last_ = count;
  }

 private:
  void Event(size_t update, const std::string& text) {
    events_ += std::to_string(update) + " " + text + "\n";
  }

  std::string Counts() const {
    return "water=" + std::to_string(Counter("water")) +
           " bud_collected=" + std::to_string(Counter("bud_collected"));
  }

  void SnapshotBeforeTheDay(cGameWindow& garden) {
    garden_ = Counter("curr_garden");
    vars_.clear();
    for (const char* name : ModelVariables())
      vars_ += std::string(vars_.empty() ? "" : ", ") + "\"" + name + "\": " + std::to_string(Counter(name));
    plants_.clear();
    seen_.clear();
    for (const auto& owned : garden.GetBeds()) {
      auto* bed = dynamic_cast<cSeedbed*>(owned.get());
      cPlantedFlower* plant = PlantOf(bed);
      if (!plant) continue;
      const int id = plant->GetId();
      // Flowers have the garden's scripts, special plants common ones.
      static const char* const kSpecial[] = {"butterfly", "fertilizer", "pest_magnet", "water", "might"};
      const std::string base =
          id >= cPlantedFlower::kFirstSpecialId && id <= cPlantedFlower::kLastId
              ? std::string("assets/config/common/plant_") + kSpecial[id - cPlantedFlower::kFirstSpecialId]
              : "assets/config/world" + std::to_string(garden_) + "/plant_" + std::to_string(id);
      const std::string root = thornmere_test::SourceDir() + "/";
      std::string places;
      for (int i = 0; i < cPlantedFlower::kPlaces; ++i) {
        const cBudPlace& place = plant->GetPlace(i);
        std::string order;
        for (int index : place.GetOrder()) order += (order.empty() ? "" : ", ") + std::to_string(index);
        places += std::string(i ? ", " : "") + "{\"order\": [" + order +
                  "], \"current\": " + std::to_string(place.GetCurrent()) + ", \"pools\": [" +
                  PoolJson(place.GetHarvestTimer(0)) + ", " + PoolJson(place.GetHarvestTimer(1)) + ", " +
                  PoolJson(place.GetHarvestTimer(2)) + "]}";
      }
      plants_ += std::string(plants_.empty() ? "" : ", ") +
                 "{\"bed\": " + std::to_string(bed->GetBedNumber()) + ", \"script\": \"" + root + base +
                 ".lua\", \"ini\": \"" + root + base +
                 ".ini\", \"snapshot\": {\"level\": " + std::to_string(plant->GetLevel()) +
                 ", \"places\": [" + places + "], \"consume\": " + PoolJson(plant->GetConsumptionTimer()) +
                 ", \"request\": " + PoolJson(plant->GetRequestTimer()) + "}}";
      seen_[bed->GetBedNumber()] = Seen{ShownBuds(*plant), plant->IsRequestingWater(), plant->IsDead()};
    }
    fountain_.clear();
    if (cGardenFountain* fountain = GardenFountain(); fountain && fountain->GetLevel() >= 1) {
      const int level = fountain->GetLevel();
      fountain_ = "{\"level\": " + std::to_string(level) +
                  ", \"frames\": " + std::to_string(fountain->GetFrames().size()) + ", \"production\": [" +
                  std::to_string(fountain->GetLevelRecord(1).production) + ", " +
                  std::to_string(fountain->GetLevelRecord(2).production) + ", " +
                  std::to_string(fountain->GetLevelRecord(3).production) +
                  "], \"pool\": " + PoolJson(fountain->GetLevelRecord(level).fill) + "}";
      full_ = fountain->IsFull();
    }
    storage_.clear();
    if (const cFlowerStorageBuilding* store = FindObject<cFlowerStorageBuilding>()) {
      const TRect& r = store->GetBarRect();
      const int capacity = Counter("storage_capacity");
      storage_ = "{\"points\": " + std::to_string(store->GetFlowers().size()) + ", \"capacities\": [" +
                 std::to_string(capacity) + ", " + std::to_string(capacity) + ", " +
                 std::to_string(capacity) + "], \"bar\": [" + std::to_string(r.left) + ", " +
                 std::to_string(r.top) + ", " + std::to_string(r.right) + ", " + std::to_string(r.bottom) +
                 "]}";
    }
    barrel_.clear();
    refill_ = 0;
    if (const cGardenWaterBarrel* barrel = FindObject<cGardenWaterBarrel>()) {
      refill_ = barrel->GetRefill();
      const TRect& r = barrel->GetFillRect();
      barrel_ = "[" + std::to_string(r.left) + ", " + std::to_string(r.top) + ", " + std::to_string(r.right) +
                ", " + std::to_string(r.bottom) + "]";
    }
    for (const std::string& name : BudCounters()) buds_[name] = Counter(name);
    water_ = Counter("water");
  }

  std::string StorageText() const {
    const cFlowerStorageBuilding* store = FindObject<cFlowerStorageBuilding>();
    if (!store) return "";
    const int bar =
        store->GetCounterBar()->HasSourceRect() ? store->GetCounterBar()->GetSourceRect().right : -1;
    return " bar=" + std::to_string(bar) + " last=" + std::to_string(store->GetLastShown());
  }

  // A click that gave something: its line and its place in the model's
  // input, as the click before update `before`.
  void ClickGave(size_t before, const char* what, int bed, const std::string& text) {
    clicks_ += std::string(clicks_.empty() ? "" : ", ") + "{\"before\": " + std::to_string(before) +
               ", \"what\": \"" + what + "\", \"bed\": " + std::to_string(bed) + "}";
    gave_ = std::to_string(before) + " " + text + "\n";
    pending_ = Pending{};
  }

  // The pump's order: the wait, the frame (the garden's update), then the
  // messages queued at the wait (the press). A click seen now came after the
  // update seen now, before the next one (index `count`).
  void Observe(cGameWindow& garden, size_t count, int phase) {
    gave_.clear();
    const int water = Counter("water");
    const int barrel = BarrelCut();
    if (pending_.what == "fountain" && water != water_) {
      ClickGave(count, "fountain", 0,
                "fountain water=" + std::to_string(water) + " barrel=" + std::to_string(barrel));
    } else if (!pending_.what.empty() && pending_.what != "fountain") {
      const int n = pending_.bed;
      cPlantedFlower* plant = PlantOf(BedNumbered(n));
      const Seen& was = seen_[n];
      const std::vector<int> shown = plant ? ShownBuds(*plant) : std::vector<int>();
      // The click took the bud of the first place that showed one.
      size_t place = 0;
      while (place < was.shown.size() && was.shown[place] < 0) ++place;
      if (pending_.what == "bud" && place < was.shown.size() && place < shown.size() && shown[place] < 0) {
        std::string key;
        for (const std::string& name : BudCounters())
          if (Counter(name) != buds_[name]) key = name + "=" + std::to_string(Counter(name));
        ClickGave(count, "bud", n,
                  "collect " + std::to_string(n) + " " + std::to_string(was.shown[place]) +
                      " bud_collected=" + std::to_string(Counter("bud_collected")) + " " + key +
                      StorageText());
      } else if (pending_.what == "water" && was.requesting && plant && !plant->IsRequestingWater()) {
        ClickGave(count, "water", n, "water " + std::to_string(n) + " water=" + std::to_string(water));
      } else if (pending_.what == "drop" && water != water_) {
        ClickGave(count, "drop", n,
                  "drop " + std::to_string(n) + " water=" + std::to_string(water) +
                      " barrel=" + std::to_string(barrel));
      } else if (pending_.what == "drop" && plant && RipeBud(*plant) &&
                 !RipeBud(*plant)->HasActionTag(TString("GameClick"))) {
        ClickGave(count, "drop", n, "jug_full " + std::to_string(n) + " water=" + std::to_string(water));
      }
    }
    water_ = water;
    for (const std::string& name : BudCounters()) buds_[name] = Counter(name);

    // What the update since the last wait did, bed by bed, then the
    // fountain and the day's end; a bud picked or a request answered by the
    // click is no event.
    const bool updated = count > last_;
    const size_t u = updated ? count - 1 : 0;
    for (const auto& owned : garden.GetBeds()) {
      auto* bed = dynamic_cast<cSeedbed*>(owned.get());
      cPlantedFlower* plant = PlantOf(bed);
      if (!plant) continue;
      const int n = bed->GetBedNumber();
      Seen& was = seen_[n];
      const std::vector<int> shown = ShownBuds(*plant);
      if (updated) {
        for (size_t i = 0; i < shown.size(); ++i)
          if (shown[i] >= 0 && (i >= was.shown.size() || was.shown[i] != shown[i]))
            Event(u, "ripen " + std::to_string(n) + " " + std::to_string(shown[i]));
        if (plant->IsRequestingWater() && !was.requesting) Event(u, "request " + std::to_string(n));
        if (plant->IsDead() && !was.dead) Event(u, "dead " + std::to_string(n));
      }
      was = Seen{shown, plant->IsRequestingWater(), plant->IsDead()};
    }
    if (cGardenFountain* fountain = GardenFountain()) {
      if (updated && fountain->IsFull() && !full_) Event(u, "full fountain");
      full_ = fountain->IsFull();
    }
    if (updated && phase != cGameWindow::kDay) {
      Event(u, "end " + Counts());
      ended_ = true;
    }
    events_ += gave_;
  }

  int garden_ = 0, day_ = 0, water_ = 0;
  bool started_ = false, ended_ = false, full_ = false;
  size_t last_ = 0;
  std::string vars_, plants_, fountain_, storage_, barrel_, clicks_, events_, gave_;
  int refill_ = 0;  // the barrel's night rain
  std::map<int, Seen> seen_;
  std::map<std::string, int> buds_;
  Pending pending_;
};

}  // namespace harvestday
