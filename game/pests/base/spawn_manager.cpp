#include "game/pests/base/spawn_manager.h"

#include <climits>

#include <algorithm>
#include <cmath>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/files/xml.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/data/figures.h"
#include "game/framework/data/ini_file.h"
#include "game/framework/data/parsers.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/data/random_range.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/actions/garden_access.h"
#include "game/garden/paths/graph.h"

namespace {

constexpr int kTypes = 4;
constexpr int kColumns = 9;

TString IniValue(const cIniFile& ini, const char* section, const TString& key,
                 const char* defaultValue = "") {
  return ini.GetValue(TString(section), key, TString(), TString(defaultValue));
}

// A new graph from the XML resource (empty when it is missing or damaged).
std::unique_ptr<cGraph> LoadGraph(const TString& name) {
  auto graph = std::make_unique<cGraph>();
  if (cResourceManager* resources = cResourceManager::GetInstance())
    graph->Load(resources->GetXml(name), name);
  return graph;
}

// The column of the probability table: the most advanced flower kind
// decides (rose levels 1-3 give 6-8, cornflower 3-5, camomile 0-2). Levels
// are held to 0..3; without any flower the column is 0.
int ProbabilityColumn() {
  auto level = [](const char* name) { return std::clamp(garden::Count(name), 0, 3); };
  if (const int rose = level("rose_top_level")) return rose + 5;
  if (const int cornflower = level("cornflower_top_level")) return cornflower + 2;
  if (const int camomile = level("camomile_top_level")) return camomile - 1;
  return 0;
}

// The wave curve of each slot: with several curves, a random one not used
// yet in the current cycle and not the previous slot's (a cycle ends when
// every curve was used).
class cCurveChooser {
 public:
  explicit cCurveChooser(int count) : used_(static_cast<std::size_t>(count), false), count_(count) {}

  int Next() {
    if (count_ == 1) return 0;
    if (std::find(used_.begin(), used_.end(), false) == used_.end())
      std::fill(used_.begin(), used_.end(), false);
    int index;
    do {
      index = static_cast<int>(GetGameRandom().Next() % static_cast<uint32_t>(count_));
    } while (used_[static_cast<std::size_t>(index)] || index == previous_);
    used_[static_cast<std::size_t>(index)] = true;
    previous_ = index;
    return index;
  }

 private:
  std::vector<bool> used_;
  int count_;
  int previous_ = -1;
};

// The weight of a pest type in a column of the probability table: the
// row's numbers are the runs of number bytes (anything else separates them;
// a missing one weighs 0). A negative weight, or one past a float, weighs
// 0 (logged once).
float Weight(const cIniFile& ini, int type, int column) {
  const TString key = TString::Format("type_%d", type);
  cNumberScanner scanner(IniValue(ini, "PROBABILITY", key));
  float row[kColumns];
  for (float& value : row) value = scanner.NextFloat(0.0f);
  const float weight = row[column];
  if (std::isfinite(weight) && weight >= 0.0f) return weight;
  const TString line = TString::Format(
      "%s: [PROBABILITY] %s weighs %g in column %d, not a number of 0 or more; 0 "
      "is used",
      ini.GetName(), key, static_cast<double>(weight), column + 1);
  TellFigureOnce(line);
  return 0.0f;
}

}  // namespace

cPestSpawnManager::cPestSpawnManager(IPestOwner* owner) : owner_(owner) {}

cPestSpawnManager::~cPestSpawnManager() {
  timeline_.clear();
  beds_.clear();
  bedTaken_.clear();
}

void cPestSpawnManager::PlanDay(float dayLength) {
  clock_ = 0.0f;
  timeline_.clear();
  Plan(dayLength);
  std::stable_sort(timeline_.begin(), timeline_.end(),
                   [](const SpawnEntry& a, const SpawnEntry& b) { return a.time < b.time; });
}

void cPestSpawnManager::Plan(float dayLength) {
  const int garden = garden::Count("curr_garden");
  pathGraph_ = LoadGraph(TString::Format("config/world%d/garden_path.xml", garden));
  decoyGraphs_.push_back(LoadGraph(TString::Format("config/world%d/fake_beetle.xml", garden)));
  cResourceManager* resources = cResourceManager::GetInstance();
  if (!resources) return;
  const cIniFile& ini = resources->GetIniFile(TString::Format("config/world%d/bug_manager.ini", garden));

  const int day = garden::Count("day_elapsed");
  if (garden == 1 && day <= 1) return;

  float weights[kTypes + 1] = {};
  const int column = ProbabilityColumn();
  float sum = 0.0f;
  for (int type = 1; type <= kTypes; ++type) {
    weights[type] = Weight(ini, type, column);
    sum += weights[type];
  }
  if (sum == 0.0f) return;
  if (!std::isfinite(sum)) {
    LogPrintf("pests: the weights of column %d of %s do not add up to a number; the day has no waves", column,
              ini.GetName().CStr());
    return;
  }
  for (int type = 1; type <= kTypes; ++type) weights[type] = std::clamp(weights[type] / sum, 0.0f, 1.0f);

  const cBezierFunctionSet& curveSet =
      resources->GetCurveSet(TString::Format("config/world%d/bug_manager.xml", garden));
  std::vector<const cBezierFunction*> curves;
  while (const cBezierFunction* curve = curveSet.FindCurve(TString::Format("%d", int(curves.size()) + 1)))
    curves.push_back(curve);
  if (curves.empty()) return;

  const float interval = static_cast<float>(
      GetIniFigure(ini, TString("TIME"), TString("interval"), kIntervalRange, kFallbackInterval));
  float first = static_cast<float>(
      GetIniFigure(ini, TString("TIME"), TString("first"), kSecondsFigure, kFallbackFirstWave));

  if (garden == 1 && day == 2) {
    timeline_.push_back(SpawnEntry{1, 10.0f});
    first = 2.0f * dayLength;
  }

  struct Slot {
    float time;
    const cBezierFunction* curve;
  };
  std::vector<Slot> slots;
  cCurveChooser chooser(static_cast<int>(curves.size()));
  for (float s = first; s < dayLength; s += interval) {
    if (static_cast<int>(slots.size()) == kMaxSlots) {
      LogPrintf("pests: more than %d wave slots in one day of %s; the rest are left out", kMaxSlots,
                ini.GetName().CStr());
      break;
    }
    slots.push_back(Slot{s, curves[static_cast<std::size_t>(chooser.Next())]});
  }

  int plants = garden::Count("plant_count");
  if (plants == 0) plants = 1;
  int quantity = 0;
  for (int band = 1;; ++band) {
    const TString range = IniValue(ini, "NUM_QUANTITY", TString::Format("range_%d", band));
    if (range.IsEmpty()) break;
    cNumberScanner scanner(range);
    const int low = SaturateToInt(scanner.NextFloat(0.0f));
    const int high = SaturateToInt(scanner.NextFloat(0.0f));
    if (low <= plants && plants <= high) {
      // A count that is not given, is no whole number or is negative is
      // told once and brings no pests; a large one is cut below, where the
      // day's arrivals are.
      quantity = GetIniWholeFigure(ini, TString("NUM_QUANTITY"), TString::Format("quantity_%d", band),
                                   cFigureRange{0.0, INT_MAX, true}, 0);
      break;
    }
  }
  if (quantity <= 0) return;

  int arrivals = 0;
  for (const Slot& slot : slots) {
    const float step = (slot.curve->GetLast().x - slot.curve->GetFirst().x) / static_cast<float>(quantity);
    for (int k = 0; k < quantity; ++k) {
      if (arrivals == kMaxArrivals) {
        LogPrintf("pests: more than %d arrivals in one day of %s; the rest are left out", kMaxArrivals,
                  ini.GetName().CStr());
        return;
      }
      ++arrivals;
      const float time = slot.time + slot.curve->Evaluate(static_cast<float>(k) * step);
      const float r = static_cast<float>(GetGameRandom().Next() / 4294967296.0);
      // The first type whose band holds r; a type without weight has none.
      // Rounding can leave r above the last band: the last type with weight.
      int type = 0;
      float below = 0.0f;
      for (int t = 1; t <= kTypes; ++t) {
        if (weights[t] > 0.0f) {
          if (below <= r && r <= below + weights[t]) {
            type = t;
            break;
          }
          type = t;
        }
        below += weights[t];
      }
      if (time >= 0.0f) timeline_.push_back(SpawnEntry{type, time});
    }
  }
}

void cPestSpawnManager::Update(float seconds) {
  if (std::isfinite(seconds) && seconds > 0.0f) clock_ += seconds;
  while (!timeline_.empty() && timeline_.front().time <= clock_) {
    const int type = timeline_.front().type;
    timeline_.pop_front();
    if (!IsSkipping() && owner_) owner_->GenerateBug(type);
  }
}

void cPestSpawnManager::SetBeds(const std::vector<cPlantBed*>& beds) {
  beds_.clear();
  for (cPlantBed* bed : beds)
    if (bed && bed->IsKindOf(cPlantBed::TypeId())) beds_.push_back(bed);
  bedTaken_.assign(beds_.size(), false);
}

cPlantBed* cPestSpawnManager::PickTargetBed() {
  if (beds_.empty()) return nullptr;
  for (int pass = 0; pass < 2; ++pass) {
    for (std::size_t i = 0; i < beds_.size(); ++i) {
      if (beds_[i]->GetCurrentPlant() && !bedTaken_[i]) {
        bedTaken_[i] = true;
        return beds_[i];
      }
    }
    std::fill(bedTaken_.begin(), bedTaken_.end(), false);
  }
  return beds_[static_cast<std::size_t>(RandRange(0, static_cast<int>(beds_.size()) - 1))];
}
