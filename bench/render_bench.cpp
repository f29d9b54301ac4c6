// Drawing cost of one frame of 2,000 textured quads from 4 textures, in mixed
// texture order versus sorted by texture, on the OpenGL device (headless under
// SDL_VIDEODRIVER=offscreen, Mesa's llvmpipe there). Reports the draw calls and
// state changes each frame costs the device after batching, and the frame-time
// ratio of the two orders measured side by side.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "bench/headless_display.h"
#include "engine/core/drawspec.h"
#include "engine/render/display_handler.h"
#include "engine/render/render_host.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/sys/gl/gl_device.h"
#include "engine/sys/sdl/window.h"

namespace {

constexpr int kQuads = 2000;
constexpr int kTextures = 4;

struct Quad {
  int texture;
  float x, y;
};

// The first Get() opens the display and builds textures and quads, so that setup falls outside the
// timed loops. Later calls share the same scene, which gives the three benchmarks identical input.
class Scene {
 public:
  static Scene& Get() {
    static Scene scene;
    return scene;
  }

  bool Ready() const { return ready_; }

  // One frame; returns its wall time in seconds.
  double Frame(const std::vector<Quad>& quads) {
    const auto start = std::chrono::steady_clock::now();
    TRenderer* r = TRenderer::GetInstance();
    // End2d and EndDraw run only when their matching begin succeeded. If BeginDraw refuses,
    // nothing is drawn, yet the short elapsed time is still returned.
    if (r->BeginDraw(false)) {
      if (r->Begin2d()) {
        for (const Quad& q : quads) {
          textures_[size_t(q.texture)]->Draw(
              TDrawSpec(TVec2(q.x, q.y), 1.0f, 1.0f, TDrawSpec::kAnchorOffset));
        }
        r->End2d();
      }
      r->EndDraw(true);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

  // Describes the latest frame only, so read it before drawing another one.
  TGfxFrameStats LastStats() const { return TRenderer::GetInstance()->GetLastFrameStats(); }

  std::vector<Quad> mixed, sorted;

 private:
  Scene() {
    // Each early return leaves ready_ false, and the benchmarks then skip instead of drawing with
    // missing textures.
    if (!OpenHeadlessDisplay()) return;
    for (int t = 0; t < kTextures; ++t) {
      auto tex = TTexture::CreateEmpty(64, 64, true);
      if (!tex) return;
      uint32_t* px = nullptr;
      int pitch = 0;
      if (!tex->Lock(&px, &pitch)) return;
      for (int y = 0; y < 64; ++y) {
        for (int x = 0; x < 64; ++x) {
          // Pitch counts pixels here, since px is indexed as 32-bit values. The factors keep each
          // channel within 8 bits: t * 60 reaches 180, x * 4 and y * 4 reach 252. For t = 2, x =
          // 10, y = 3 the pixel is 0x8078280C, with alpha 0x80.
          px[size_t(y) * pitch + x] =
              0x80000000u | uint32_t(t * 60) << 16 | uint32_t(x * 4) << 8 | uint32_t(y * 4);
        }
      }
      tex->Unlock();
      textures_.push_back(tex);
    }
    // The fixed seed repeats the same quads on every run, so results stay comparable.
    std::mt19937 rng(12345);
    std::uniform_real_distribution<float> xs(0.0f, 960.0f), ys(0.0f, 704.0f);
    // Braces evaluate left to right, which fixes the order of the three random draws; a
    // parenthesised call would not.
    for (int i = 0; i < kQuads; ++i) mixed.push_back(Quad{int(rng() % kTextures), xs(rng), ys(rng)});
    sorted = mixed;
    // Both lists hold the same quads; stability also keeps the relative order within each texture,
    // so only the grouping differs.
    std::stable_sort(sorted.begin(), sorted.end(),
                     [](const Quad& a, const Quad& b) { return a.texture < b.texture; });
    ready_ = true;
  }

  // Filled in creation order, so Quad::texture is a direct index.
  std::vector<std::shared_ptr<TTexture>> textures_;
  bool ready_ = false;
};

void Report(benchmark::State& state, const TGfxFrameStats& s) {
  state.counters["draw_calls_per_frame"] = s.drawCalls;
  state.counters["state_changes_per_frame"] = s.stateChanges;
  state.counters["quads_per_frame"] = s.primitiveCalls;
}

void BM_FrameMixedOrder(benchmark::State& state) {
  Scene& scene = Scene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) scene.Frame(scene.mixed);
  // One frame's counts are enough because every iteration draws the same list.
  Report(state, scene.LastStats());
}

void BM_FrameSortedOrder(benchmark::State& state) {
  Scene& scene = Scene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no display");
    return;
  }
  for (auto _ : state) scene.Frame(scene.sorted);
  Report(state, scene.LastStats());
}

// Both orders in every iteration, so the ratio is measured under the same load.
void BM_MixedOverSortedRatio(benchmark::State& state) {
  Scene& scene = Scene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no display");
    return;
  }
  double mixed = 0, sorted = 0;
  TGfxFrameStats mixedStats, sortedStats;
  for (auto _ : state) {
    mixed += scene.Frame(scene.mixed);
    // Copied now because the sorted frame replaces the renderer's last stats.
    mixedStats = scene.LastStats();
    sorted += scene.Frame(scene.sorted);
    sortedStats = scene.LastStats();
  }
  const double n = double(state.iterations());
  // Sums are in seconds: 0.5 over 100 iterations gives 5 ms.
  state.counters["mixed_ms"] = mixed / n * 1000.0;
  state.counters["sorted_ms"] = sorted / n * 1000.0;
  // Above 1 means mixed order is slower: 6 ms against 4 ms gives 1.5.
  state.counters["time_ratio"] = sorted > 0 ? mixed / sorted : 0.0;
  state.counters["mixed_draw_calls"] = mixedStats.drawCalls;
  state.counters["sorted_draw_calls"] = sortedStats.drawCalls;
  // The casts avoid integer division, and zero draw calls report 0.
  state.counters["draw_call_ratio"] =
      sortedStats.drawCalls ? double(mixedStats.drawCalls) / double(sortedStats.drawCalls) : 0.0;
}

BENCHMARK(BM_FrameMixedOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FrameSortedOrder)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MixedOverSortedRatio)->Unit(benchmark::kMillisecond);

}  // namespace
