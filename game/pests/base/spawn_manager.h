// The pest spawn manager: plans when pests of which type arrive during a
// garden day, releases them through the garden screen's GenerateBug at their
// times, and serves the pests the day's path graph, the graph of decoy
// places and a fair choice of seedbed.
//
// A day's plan comes from the garden's "config/world<g>/bug_manager.ini"
// (wave timing, pests per wave by plant count, type weights by the most
// advanced flower) and "config/world<g>/bug_manager.xml" (curves "1", "2",
// ... spreading a wave's pests over time). Random draws come from the
// game's generator (GetGameRandom) in a fixed order, so a seed fixes the
// plan.
//
// Bad figures: [TIME] interval that is not given or is no number from
// 0.0001 to 86400 seconds gives kFallbackInterval, first (the first wave)
// that is not given or is no number from 0 to 86400 gives
// kFallbackFirstWave; a band's quantity that is not given or is no whole
// number of 0 or more brings no pests; a negative weight, or one past a
// float, weighs 0. Each is logged once, naming the file.
//
// The garden screen owns one: SetBeds after building its beds, PlanDay at
// each day start, Update every frame of the day. Main thread only.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "game/framework/data/figures.h"
#include "game/garden/actions/garden_objects.h"

class cGraph;

class cPestSpawnManager : public cBugManager {
 public:
  // A plan never holds more arrivals than this, nor more wave slots (a
  // tiny interval or a huge quantity is cut there, logged).
  static constexpr int kMaxArrivals = 1000;
  static constexpr int kMaxSlots = 1000;
  static constexpr double kFallbackInterval = 10.0;
  static constexpr double kFallbackFirstWave = 3.0;
  static constexpr cFigureRange kIntervalRange{0.0001, 86400.0, false};

  struct SpawnEntry {
    int32_t type;
    float time;  // seconds after the plan's start
  };

  explicit cPestSpawnManager(IPestOwner* owner);
  ~cPestSpawnManager() override;
  cPestSpawnManager(const cPestSpawnManager&) = delete;
  cPestSpawnManager& operator=(const cPestSpawnManager&) = delete;

  // Replaces the timeline with a new day's plan and loads the day's graphs.
  void PlanDay(float dayLength) override;
  // Advances the clock (a negative or non-finite step counts as 0) and
  // releases the due arrivals in timeline order; while skipping they are
  // dropped instead.
  void Update(float seconds) override;
  // The beds pests may go for: the seedbeds of the list (others and nulls
  // are left out), none taken.
  void SetBeds(const std::vector<cPlantBed*>& beds) override;

  // The first planted bed not yet taken in this cycle (a new cycle starts
  // when every planted bed was taken); a random bed when none is planted;
  // null when there are no beds.
  cPlantBed* PickTargetBed();

  // The day's graphs (empty graphs before the first plan or when the files
  // are missing). Decoy graphs of earlier plans stay alive until the
  // manager goes, so pests of a re-planned day keep their places.
  cGraph* GetPathGraph() const { return pathGraph_.get(); }
  cGraph* GetDecoyGraph() const { return decoyGraphs_.empty() ? nullptr : decoyGraphs_.back().get(); }

  const std::deque<SpawnEntry>& GetTimeline() const { return timeline_; }
  float GetClock() const { return clock_; }
  const std::vector<cPlantBed*>& GetBeds() const { return beds_; }

  // The manager of a pest's schedule slot, or null when it is another kind.
  static cPestSpawnManager* From(cBugManager* manager) { return dynamic_cast<cPestSpawnManager*>(manager); }

 private:
  void Plan(float dayLength);

  IPestOwner* owner_;
  std::deque<SpawnEntry> timeline_;
  float clock_ = 0.0f;
  std::unique_ptr<cGraph> pathGraph_;
  std::vector<cPlantBed*> beds_;
  std::vector<bool> bedTaken_;
  std::vector<std::unique_ptr<cGraph>> decoyGraphs_;
};
