// A sector swap from garden 1 (sector 2) to garden 2 (sector 3) over the
// whole asset table on the placeholder assets in bin/assets: the incremental
// swap the loading screen runs (runs of at most 50 ms of loading, called
// back to back here, so the waits between runs are not counted) against the
// silent swap, which does the same loads and unloads in one call. Each
// iteration does both, with a silent swap back to sector 2 between them
// (not timed). Reports the ratio of the two times, the number of runs, and
// the longest run against the 50 ms budget (a run ends after the load that
// crosses the budget, so it may pass it by up to one load).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>

#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/sound/data_source.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/curves/progress_meter.h"
#include "game/framework/resources/resource_kinds.h"
#include "game/framework/resources/resource_manager.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The platform on real time, the asset cache, the assets beside the binary
// and the game's sound maker; the manager on the whole table, in sector 2.
class ResourceWorld {
 public:
  ResourceWorld() {
    const std::filesystem::path assets =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "assets";
    ScanAssetDirectory(TString(assets.string().c_str()), TString("."));
    RegisterOggDataSourceBuilder();
    InstallGameAudio();
    manager_ = cResourceManager::Create();
    manager_->SilentSwapToSector(2);
  }
  ~ResourceWorld() {
    cResourceManager::Destroy();
    cSoundData::SetSoundMaker(nullptr);
    ClearSoundDataSourceBuilders();
    ClearFileIndex();
  }
  cResourceManager& Manager() { return *manager_; }

 private:
  TAssetManager assets_;
  TPlatform platform_;
  cResourceManager* manager_ = nullptr;
};

void SwapGardenOneToTwo(benchmark::State& state) {
  ResourceWorld world;
  cResourceManager& m = world.Manager();
  double silent = 0.0, incremental = 0.0, longest = 0.0;
  long long runs = 0, swaps = 0;
  for (auto _ : state) {
    Clock::time_point start = Clock::now();
    m.SilentSwapToSector(3);
    silent += Seconds(start);
    m.SilentSwapToSector(2);

    cProgressMeter meter;
    m.BeginSwap(3, &meter);
    while (m.IsSwapping()) {
      start = Clock::now();
      m.Step();
      const double run = Seconds(start);
      incremental += run;
      longest = std::max(longest, run);
      ++runs;
    }
    if (m.GetCurrentSector() != 3 || meter.Percent() < 100.0f) state.SkipWithError("the swap did not finish");
    m.SilentSwapToSector(2);
    ++swaps;
  }
  if (swaps == 0) return;
  state.counters["silent_ms"] = 1000.0 * silent / static_cast<double>(swaps);
  state.counters["incremental_ms"] = 1000.0 * incremental / static_cast<double>(swaps);
  state.counters["incremental_over_silent"] = silent > 0.0 ? incremental / silent : 0.0;
  state.counters["runs_per_swap"] = static_cast<double>(runs) / static_cast<double>(swaps);
  state.counters["longest_run_ms"] = 1000.0 * longest;
  state.counters["longest_run_over_budget"] = 1000.0 * longest / cResourceManager::kSwapBudget;
}

}  // namespace

BENCHMARK(SwapGardenOneToTwo)->Unit(benchmark::kMillisecond)->Iterations(5);
