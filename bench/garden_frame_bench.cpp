// One frame of the first garden mid-day as its screen draws it (the
// world's layers under the windows, the post-draw layer above them), built
// as the game builds it (tests/support/garden/garden_frame_scene.h): the
// real garden screen from garden 1's content with its eight beds dug and
// planted, its six butterflies, and eight pests from the pest factory, two
// of them behind eyes, on the OpenGL device (headless under
// SDL_VIDEODRIVER=offscreen). The same quads drawn one by one with
// TTexture::Draw in the same run are the reference. The counters: the
// ratio of the drawing thread's CPU time per frame of the two; the CPU
// time of the pests' updates per frame, and against the reference's frame
// (to compare two builds of the pests side by side); the draw
// calls of each and the runs of one texture in the garden's drawing order
// (the batching model: the three agree); the allocations made while the
// garden draws and while the pests update (none expected), all of them and
// those of updates in which no pest changed its state or its leg. A flower
// eaten up dies inside its pest's update; what its death allocates (the
// game's action that destroys it) is the flower's and is counted apart.
// The screen's own update (effects, butterflies, plants, the quest counter
// of an accepted quest shown on the scroll) is counted too, as every block
// the heap hands out on the updating thread (malloc as well as new): the
// updates that made no block, and the blocks per update; and apart, the
// blocks this program's own code asked for (the update ends with the
// frame's drawing through the GL driver, whose library makes blocks of its
// own, out of the program's hands). The thirsty flowers' hint ("the flower
// is dry", its command run, its arrow shown) is counted as it comes in the
// measured updates, and so are the flowers dead of thirst; the warm-up
// lasts until each came once, so what only the first costs (the hint's
// command compiled, its arrow's script run the first time, names kept from
// then on) falls outside the measure.
// Sounds asked for are dropped, as in the pests' tests.
#include <benchmark/benchmark.h>

#include <dlfcn.h>
#include <execinfo.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/quests/quest.h"
#include "game/plants/flower/planted_flower.h"
#include "tests/support/garden/garden_frame_scene.h"
#include "tests/support/source_dir.h"

namespace thornmere_test {
const std::string& SourceDir() {
  static const std::string dir = THORNMERE_BENCH_SOURCE_DIR;
  return dir;
}
const std::string& BuildDir() {
  static const std::string dir = THORNMERE_BENCH_BUILD_DIR;
  return dir;
}
}  // namespace thornmere_test

// Allocations made through the global operator new while counting is on.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
// Blocks from the C heap (operator new's among them) on the thread that
// counts, while it counts.
thread_local bool tHeapCounting = false;
thread_local long tHeapBlocks = 0;
// Of those, the blocks this program's own code asked for: the frame draws
// through the GL driver, whose library takes blocks of its own while it
// draws; those are counted apart.
thread_local long tOwnBlocks = 0;
thread_local bool tClassifying = false;

bool RuntimeLibrary(const char* path) {
  for (const char* name : {"/libc.so", "/libstdc++.so", "/libgcc_s.so", "/libm.so", "/ld-linux"})
    if (std::strstr(path, name)) return true;
  return false;
}

void* OwnImageBase() {
  static void* base = [] {
    Dl_info info{};
    return dladdr(reinterpret_cast<void*>(&RuntimeLibrary), &info) ? info.dli_fbase : nullptr;
  }();
  return base;
}

void CountBlock();

// Whether a return address lies in one of the functions that hand a block
// out here (each is short): the C heap's three, operator new, and the
// counting itself.
bool InAllocationFunction(std::uintptr_t at) {
  const std::uintptr_t starts[] = {
      reinterpret_cast<std::uintptr_t>(&std::malloc),
      reinterpret_cast<std::uintptr_t>(&std::calloc),
      reinterpret_cast<std::uintptr_t>(&std::realloc),
      reinterpret_cast<std::uintptr_t>(static_cast<void* (*)(std::size_t)>(&::operator new)),
      reinterpret_cast<std::uintptr_t>(&CountBlock),
  };
  for (const std::uintptr_t start : starts)
    if (at > start && at < start + 512) return true;
  return false;
}

// Whether the block being made was asked for by this program's code: the
// first caller past the allocation functions and the C and C++ runtimes
// lies in the program itself, not in a shared library such as the GL
// driver. (The whole stack will not do: the benchmark library, which calls
// the program, is shared too.)
__attribute__((noinline)) bool OwnBlock() {
  tClassifying = true;
  void* frames[24];
  const int n = backtrace(frames, 24);
  bool own = true;
  // Frame 0 is this function.
  for (int i = 1; i < n; ++i) {
    if (InAllocationFunction(reinterpret_cast<std::uintptr_t>(frames[i]))) continue;
    Dl_info info{};
    if (!dladdr(frames[i], &info) || !info.dli_fname) continue;
    if (info.dli_fbase == OwnImageBase()) break;
    if (RuntimeLibrary(info.dli_fname)) continue;
    own = false;
    break;
  }
  tClassifying = false;
  return own;
}

__attribute__((noinline)) void CountBlock() {
  // Blocks the unwinder takes while a block is being looked at are the
  // bench's own.
  if (tClassifying) return;
  ++tHeapBlocks;
  if (OwnBlock()) ++tOwnBlocks;
}
}  // namespace

extern "C" {
void* __libc_malloc(std::size_t size);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* p, std::size_t size);
void* malloc(std::size_t size) {
  if (tHeapCounting) CountBlock();
  return __libc_malloc(size);
}
void* calloc(std::size_t count, std::size_t size) {
  if (tHeapCounting) CountBlock();
  return __libc_calloc(count, size);
}
void* realloc(void* p, std::size_t size) {
  if (tHeapCounting) CountBlock();
  return __libc_realloc(p, size);
}
}

// g++ 12 takes the free() in a replaced delete for a mismatch with the
// replaced new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (gCounting.load(std::memory_order_relaxed)) gAllocations.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

class Garden : public thornmere_test::GardenFrameScene {
 public:
  static Garden& Get() {
    static Garden garden;
    return garden;
  }
  bool Ready() const { return ready_; }

  // One frame of the garden, or of the flat quads; its CPU time in seconds
  // (allocations counted meanwhile).
  double GardenFrame() {
    return Frame([] { DrawGarden(); });
  }
  double FlatFrame() {
    return Frame([this] {
      for (const Quad& q : quads_) q.Draw();
    });
  }
  TGfxFrameStats LastStats() const { return TRenderer::GetInstance()->GetLastFrameStats(); }

  // The day goes on by a frame: the screen's update, then the pests'
  // (their allocations counted; steady when no pest changed its state or
  // its leg); the flat quads follow the garden's drawing order.
  void Advance() {
    const int living = Flowers();
    tHeapBlocks = tOwnBlocks = 0;
    tHeapCounting = true;
    Tick(kFrameMs);
    tHeapCounting = false;
    thirstDeaths += std::max(living - Flowers(), 0);
    const bool dryHint = DryHintShown();
    if (dryHint && !dryHint_) ++hintsShown;
    dryHint_ = dryHint;
    screenBlocks += tHeapBlocks;
    screenOwnBlocks += tOwnBlocks;
    if (tOwnBlocks == 0) ++screenUpdatesWithoutOwnBlocks;
    if (tHeapBlocks == 0) ++screenUpdatesWithoutBlocks;
    bool steady = true;
    long frameAllocations = 0;
    for (const auto& pest : pests) {
      const int state = pest->GetState();
      const TVec2 waypoint = pest->GetWaypoint();
      const int flowers = Flowers();
      gAllocations = 0;
      gCounting = true;
      const double updateStart = ThreadSeconds();
      pest->Update(kFrameMs / 1000.0f);
      pestSeconds += ThreadSeconds() - updateStart;
      gCounting = false;
      steady = steady && pest->GetState() == state && pest->GetWaypoint() == waypoint;
      if (Flowers() < flowers) {
        flowerDeathAllocations += gAllocations.load();
        flowerDeaths += flowers - Flowers();
      } else {
        frameAllocations += gAllocations.load();
      }
    }
    pestAllocations += frameAllocations;
    if (steady) {
      steadyAllocations += frameAllocations;
      ++steadyFrames;
    }
    ++frames;
    Apply();
    // Flowers eaten up are planted again, so that the pests keep going.
    for (int i = 0; i < kBeds; ++i) {
      cPlantBed& bed = *screen->GetBeds()[static_cast<std::size_t>(i)];
      if (!bed.GetCurrentPlant()) bed.PlantFlower(TString("config/world1/plant_1.lua"), true);
    }
  }
  // The garden's drawing order after its latest frame (an effect starts its
  // particles at its first draw; a finished one leaves at its draw).
  void TakeDrawOrder() { quads_ = DrawOrder(); }
  unsigned Runs() const { return TextureRuns(quads_); }
  std::size_t Quads() const { return quads_.size(); }
  int BehindEyes() const {
    int n = 0;
    for (const auto& pest : pests) n += pest->GetDecoy() != nullptr;
    return n;
  }
  // The beds with a living flower.
  int Flowers() const {
    int n = 0;
    for (int i = 0; i < kBeds; ++i) {
      const auto* flower = dynamic_cast<const cPlantedFlower*>(
          screen->GetBeds()[static_cast<std::size_t>(i)]->GetCurrentPlant());
      n += flower != nullptr && !flower->IsDead();
    }
    return n;
  }
  int PestsAbout() const {
    int n = 0;
    for (const auto& pest : pests) n += pest->GetState() != cBeetle::kGone;
    return n;
  }

  // Whether the dry flower's hint shows (its command sets its counter).
  static bool DryHintShown() {
    static const TString name("hint_watering_dry");
    cContextManager* store = cContextManager::GetInstance();
    return store && store->GetCount(name) == 1;
  }

  int hintsShown = 0;
  int thirstDeaths = 0;
  long screenBlocks = 0;
  int screenUpdatesWithoutBlocks = 0;
  long screenOwnBlocks = 0;
  int screenUpdatesWithoutOwnBlocks = 0;
  long pestAllocations = 0;
  // The pests' updates' CPU time.
  double pestSeconds = 0.0;
  long steadyAllocations = 0;
  long flowerDeathAllocations = 0;
  int flowerDeaths = 0;
  int frames = 0;
  int steadyFrames = 0;

 private:
  Garden() {
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);
    SetUp();
    cAudioManager::Destroy();
    cAudioManager::Create([](const TString&) -> cExtendedSound* { return nullptr; });
    std::string built = HasFatalFailure()
                            ? "the scene's set-up failed"
                            : BuildGarden("quest_set = 'config/world1/quest.xml',", kQuestWindows);
    // The board's first quest accepted: its counter and picture show on
    // the scroll at each update.
    cQuestManager* quests = cQuestManager::FindInstance();
    cQuest* quest = quests ? quests->GetLineQuest(cQuestManager::kBoardLine) : nullptr;
    if (built.empty() && !quest) built = "no quest on the board";
    if (!built.empty()) {
      std::fprintf(stderr, "garden frame bench: %s\n", built.c_str());
      return;
    }
    quest->Accept();
    screen->SetAllowQuestInfo(true);
    // Warm-up: the pests walk, eat and retarget a while, and a flower goes
    // dry, shows its hint and dies of thirst once.
    for (int i = 0; i < 300 || ((hintsShown == 0 || thirstDeaths == 0) && i < 6000); ++i) Advance();
    pestAllocations = steadyAllocations = flowerDeathAllocations = screenBlocks = screenOwnBlocks = 0;
    pestSeconds = 0.0;
    frames = steadyFrames = flowerDeaths = screenUpdatesWithoutBlocks = screenUpdatesWithoutOwnBlocks = 0;
    hintsShown = thirstDeaths = 0;
    ready_ = true;
  }
  ~Garden() override { TearDown(); }

  static constexpr const char* kQuestWindows =
      "Text { name = 'quest_counter', x = 20, y = 20, w = 200, h = 30, label = '#' },"
      "Window { name = 'scroll', x = 20, y = 60, w = 64, h = 64,"
      "  BitmapVisual { name = 'scroll_picture', x = 0, y = 0 } },";

  // The CPU time of the drawing thread while the frame's quads are handed
  // to the device (the rasteriser's own threads are left out).
  static double ThreadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
  }

  template <class Draw>
  double Frame(Draw draw) {
    double spent = 0.0;
    TRenderer* r = TRenderer::GetInstance();
    if (r->BeginDraw(false)) {
      if (r->Begin2d()) {
        const double start = ThreadSeconds();
        gCounting = true;
        draw();
        r->End2d();
        gCounting = false;
        spent = ThreadSeconds() - start;
      }
      r->EndDraw(true);
    }
    return spent;
  }

  std::vector<Quad> quads_;
  bool ready_ = false;
  bool dryHint_ = false;
};

void BM_GardenFrameOverFlatQuads(benchmark::State& state) {
  Garden& garden = Garden::Get();
  if (!garden.Ready()) {
    state.SkipWithError("no display, or the garden did not build");
    return;
  }
  garden.GardenFrame();  // the first frame may grow the holders' walk lists
  double gardenSeconds = 0, flatSeconds = 0;
  long drawAllocations = 0;
  TGfxFrameStats gardenStats, flatStats;
  unsigned runs = 0;
  std::size_t quads = 0;
  for (auto _ : state) {
    state.PauseTiming();
    garden.Advance();
    state.ResumeTiming();
    gAllocations = 0;
    gardenSeconds += garden.GardenFrame();
    drawAllocations += gAllocations.load();
    gardenStats = garden.LastStats();
    state.PauseTiming();
    garden.TakeDrawOrder();
    runs = garden.Runs();
    quads = garden.Quads();
    state.ResumeTiming();
    flatSeconds += garden.FlatFrame();
    flatStats = garden.LastStats();
  }
  const double n = double(state.iterations());
  state.counters["garden_cpu_ms"] = gardenSeconds / n * 1000.0;
  state.counters["flat_cpu_ms"] = flatSeconds / n * 1000.0;
  state.counters["time_ratio"] = flatSeconds > 0 ? gardenSeconds / flatSeconds : 0.0;
  state.counters["quads"] = double(quads);
  state.counters["texture_runs"] = runs;
  state.counters["garden_draw_calls"] = gardenStats.drawCalls;
  state.counters["flat_draw_calls"] = flatStats.drawCalls;
  state.counters["garden_state_changes"] = gardenStats.stateChanges;
  state.counters["flat_state_changes"] = flatStats.stateChanges;
  state.counters["draw_allocations_per_frame"] = double(drawAllocations) / n;
  state.counters["butterflies"] = garden.Butterflies();
  state.counters["pests"] = garden.PestsAbout();
  state.counters["behind_eyes"] = garden.BehindEyes();
  // The pests' update against the reference drawing of the same run.
  state.counters["pest_update_us_per_frame"] = garden.frames ? garden.pestSeconds / garden.frames * 1e6 : 0.0;
  state.counters["pest_update_to_flat_ratio"] =
      garden.frames && flatSeconds > 0 ? (garden.pestSeconds / garden.frames) / (flatSeconds / n) : 0.0;
  state.counters["pest_update_allocations_per_frame"] =
      garden.frames ? double(garden.pestAllocations) / garden.frames : 0.0;
  state.counters["steady_pest_frames"] = garden.steadyFrames;
  state.counters["steady_pest_allocations"] = double(garden.steadyAllocations);
  state.counters["screen_update_blocks_per_frame"] =
      garden.frames ? double(garden.screenBlocks) / garden.frames : 0.0;
  state.counters["screen_updates_without_blocks_ratio"] =
      garden.frames ? double(garden.screenUpdatesWithoutBlocks) / garden.frames : 0.0;
  state.counters["screen_update_own_blocks_per_frame"] =
      garden.frames ? double(garden.screenOwnBlocks) / garden.frames : 0.0;
  state.counters["screen_updates_without_own_blocks_ratio"] =
      garden.frames ? double(garden.screenUpdatesWithoutOwnBlocks) / garden.frames : 0.0;
  state.counters["dry_hints_shown"] = garden.hintsShown;
  state.counters["flowers_dead_of_thirst"] = garden.thirstDeaths;
  state.counters["flowers_eaten_up"] = garden.flowerDeaths;
  state.counters["allocations_per_flower_death"] =
      garden.flowerDeaths ? double(garden.flowerDeathAllocations) / garden.flowerDeaths : 0.0;
}

BENCHMARK(BM_GardenFrameOverFlatQuads)->Unit(benchmark::kMillisecond);

}  // namespace
