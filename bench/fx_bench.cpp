// Effect sprite and scroller costs, on the OpenGL device (headless: llvmpipe):
// - 200 effect sprites of about 100 particles each (one blend mode), held by
//   a sprite holder and stepped by one pool, 16 ms frames: time ratio to the
//   same systems updated and drawn directly; draw calls, state changes and
//   vertices per frame; heap allocations per frame after warm-up;
// - 50 texture scrollers over one texture moved by their shared task: time
//   per frame and allocations per frame.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/headless_display.h"
#include "engine/core/timesource.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/sprites/sprite_holder.h"

namespace {
std::atomic<long> gAllocations{0};
}  // namespace

// Counting replacements of the global allocation functions. (g++ cannot see
// that the replaced new and delete pair up.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

constexpr int kEffects = 200;
constexpr int kScrollers = 50;

// About 100 particles that drift forever around the emitter.
constexpr char kEffect[] = R"(
SetBlendMode(kBlendAdditiveAlpha)
pVelocity = Allocate(2)
SetNumParticles(100)
pPosition:Init(dLocus + fRange(Vec2(-20, -20), Vec2(20, 20)))
pVelocity:Init(fRange(Vec2(-5, -5), Vec2(5, 5)))
pColor:Init(Color(1, 0.8, 0.3, 0.5))
pPosition:Anim(pPosition + fTimeScale(pVelocity))
CreateParticles(100)
function Update(seconds) end
)";

class World {
 public:
  static World& Get() {
    static World world;
    return world;
  }
  bool Ready() const { return ready_; }
  TManualTimeSource& Time() { return time_; }
  TPlatform& Platform() { return *platform_; }

 private:
  World() : scope_(&time_) {
    TPlatformOptions options;
    options.time = &time_;
    platform_ = std::make_unique<TPlatform>(options);
    AddMemoryFile("fx/bench/drift.lua", kEffect, sizeof kEffect - 1);
    ready_ = OpenHeadlessDisplay();
  }
  TManualTimeSource time_{1};
  TScopedPlatformTimeSource scope_;
  std::unique_ptr<TPlatform> platform_;
  bool ready_ = false;
};

// One 16 ms frame: the platform's tasks (pools step every 40 ms), then the
// drawing. Returns its wall time in seconds.
template <class Draw>
double Frame(Draw draw) {
  World& w = World::Get();
  const auto start = std::chrono::steady_clock::now();
  w.Time().Advance(16);
  w.Platform().GetTaskList().DoAll(0);
  TRenderer* r = TRenderer::GetInstance();
  if (r->BeginDraw(false)) {
    if (r->Begin2d()) {
      draw();
      r->End2d();
    }
    r->EndDraw(true);
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void BM_EffectsInHolderOverDirectSystems(benchmark::State& state) {
  if (!World::Get().Ready()) {
    state.SkipWithError("no display");
    return;
  }
  cSpriteHolder holder;
  std::vector<std::shared_ptr<TFxSprite>> effects;
  std::vector<std::unique_ptr<TLuaParticleSystem>> direct;
  for (int i = 0; i < kEffects; ++i) {
    auto fx = TFxSprite::Create(0, "fx/bench/drift.lua", "bench");
    fx->GetDrawSpec().transform.SetRow(2, TVec3(float(40 + (i % 20) * 48), float(40 + (i / 20) * 70), 1));
    holder.AddSprite(fx);
    effects.push_back(fx);
    auto system = std::make_unique<TLuaParticleSystem>();
    system->LoadScript("fx/bench/drift.lua");
    direct.push_back(std::move(system));
  }
  uint32_t directStep = 0;
  auto drawDirect = [&] {
    // The pools' cadence by hand: one 40 ms update per 40 ms of time.
    directStep += 16;
    const bool step = directStep >= 40;
    if (step) directStep -= 40;
    for (auto& system : direct) {
      if (step) system->Update(40);
      system->Draw(TVec3(0, 0, 0));
    }
  };
  auto drawHolder = [&] { holder.Draw(); };
  for (int i = 0; i < 10; ++i) {
    Frame(drawHolder);  // warm-up: first draws, shared arrays grow
    Frame(drawDirect);
  }
  double held = 0, plain = 0;
  long allocations = 0;
  TGfxFrameStats stats;
  for (auto _ : state) {
    const long before = gAllocations.load();
    held += Frame(drawHolder);
    allocations = gAllocations.load() - before;
    stats = TRenderer::GetInstance()->GetLastFrameStats();
    plain += Frame(drawDirect);
  }
  const double n = double(state.iterations());
  state.counters["holder_ms"] = held / n * 1000.0;
  state.counters["direct_ms"] = plain / n * 1000.0;
  state.counters["time_ratio"] = plain > 0 ? held / plain : 0.0;
  state.counters["draw_calls"] = stats.drawCalls;
  state.counters["state_changes"] = stats.stateChanges;
  state.counters["vertices"] = stats.vertices;
  state.counters["allocations_per_frame"] = allocations;
  state.counters["particles_per_effect"] = effects.front()->GetSystem().GetParticleCount();
}

void BM_FiftyScrollers(benchmark::State& state) {
  if (!World::Get().Ready()) {
    state.SkipWithError("no display");
    return;
  }
  auto texture = TTexture::CreateEmpty(256, 256, true);
  std::vector<std::shared_ptr<TTextureScroller>> scrollers;
  for (int i = 0; i < kScrollers; ++i) {
    auto s = TTextureScroller::Create(0, texture);
    s->SetPositionVec(TVec2(float((i % 10) * 100), float((i / 10) * 150)));
    s->speed = TVec2(float(i), -10.0f);
    scrollers.push_back(s);
  }
  auto draw = [&] {
    for (auto& s : scrollers) s->Draw(TDrawSpec(), -1);
  };
  for (int i = 0; i < 5; ++i) Frame(draw);
  double total = 0;
  long allocations = 0;
  for (auto _ : state) {
    const long before = gAllocations.load();
    total += Frame(draw);
    allocations = gAllocations.load() - before;
  }
  const TGfxFrameStats stats = TRenderer::GetInstance()->GetLastFrameStats();
  state.counters["frame_ms"] = total / double(state.iterations()) * 1000.0;
  state.counters["draw_calls"] = stats.drawCalls;
  state.counters["allocations_per_frame"] = allocations;
}

BENCHMARK(BM_EffectsInHolderOverDirectSystems)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FiftyScrollers)->Unit(benchmark::kMillisecond);

}  // namespace
