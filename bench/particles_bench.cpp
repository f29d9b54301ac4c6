// Particle system costs:
// - the fountain's animation streams on 10,000 particles against a plain C++
//   loop doing the same arithmetic on the same block (time ratio);
// - the most particles one frame can update (16 ms step) and draw within the
//   12 ms frame budget, on the OpenGL device (headless: llvmpipe);
// - draw calls, vertices and heap allocations of one frame at 20,000
//   particles (16-bit indices: two calls).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "bench/headless_display.h"
#include "engine/particles/particle_system.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/sys/gl/gl_device.h"
#include "engine/sys/sdl/window.h"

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

// The fountain's motion without its generator and expiry, so the count stays.
std::string FountainScript(int count) {
  return "SetUpGravity(300)\nSetNumParticles(" + std::to_string(count) +
         ")\n"
         "pPosition:Init(fRange(Vec2(-200, -200), Vec2(200, 200)))\n"
         "pVelocity:Init(fRange(Vec2(-40, -240), Vec2(40, -180)))\n"
         "pColor:Init(Color(0.3, 0.6, 1, 0.5))\n"
         "pPosition:Anim(pPosition + fTimeScale(pVelocity))\n"
         "pUp:Anim(fVec(-pUp[2], pUp[1]))\n";
}

std::unique_ptr<TLuaParticleSystem> MakeFountain(int count) {
  auto system = std::make_unique<TLuaParticleSystem>();
  system->LoadScript(TString(FountainScript(count).c_str()));
  system->CreateParticles(static_cast<float>(count));
  return system;
}

// The same arithmetic written by hand over the same block layout.
void PlainFountainStep(float* block, int count, int stride, uint32_t ms) {
  const float t = static_cast<float>(ms);
  for (int i = 0; i < count; ++i) {
    float* p = block + static_cast<size_t>(i) * stride;
    p[10] = p[10] + 0.0f * t / 1000.0f;
    p[11] = p[11] + 300.0f * t / 1000.0f;
    p[0] = p[0] + p[10] * t / 1000.0f;
    p[1] = p[1] + p[11] * t / 1000.0f;
    const float ux = p[2];
    p[2] = p[3] * -1.0f;
    p[3] = ux;
  }
}

void BM_FountainStreamsOverPlainLoop(benchmark::State& state) {
  constexpr int kCount = 10000;
  auto system = MakeFountain(kCount);
  const int stride = system->GetStride();
  std::vector<float> plain(static_cast<size_t>(kCount) * stride, 1.0f);
  double streams = 0, loop = 0;
  for (auto _ : state) {
    auto a = std::chrono::steady_clock::now();
    system->Animate(16);
    auto b = std::chrono::steady_clock::now();
    PlainFountainStep(plain.data(), kCount, stride, 16);
    benchmark::DoNotOptimize(plain.data());
    auto c = std::chrono::steady_clock::now();
    streams += std::chrono::duration<double>(b - a).count();
    loop += std::chrono::duration<double>(c - b).count();
  }
  const double n = double(state.iterations());
  state.counters["streams_ms"] = streams / n * 1000.0;
  state.counters["plain_ms"] = loop / n * 1000.0;
  state.counters["time_ratio"] = loop > 0 ? streams / loop : 0.0;
  state.counters["particles"] = system->GetParticleCount();
}

class Display {
 public:
  static Display& Get() {
    static Display display;
    return display;
  }
  bool Ready() const { return ready_; }

  // One frame: Update(16) and draw; returns its wall time in seconds.
  double Frame(TLuaParticleSystem& system) {
    const auto start = std::chrono::steady_clock::now();
    system.Update(16);
    TRenderer* r = TRenderer::GetInstance();
    if (r->BeginDraw(false)) {
      if (r->Begin2d()) {
        system.Draw(TVec3(512, 384, 0));
        r->End2d();
      }
      r->EndDraw(true);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  }

 private:
  Display() {
    if (!OpenHeadlessDisplay()) return;
    ready_ = true;
  }
  bool ready_ = false;
};

// The median frame time of a few frames at count particles.
double FrameTime(int count) {
  auto system = MakeFountain(count);
  std::vector<double> times;
  for (int i = 0; i < 7; ++i) times.push_back(Display::Get().Frame(*system));
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

void BM_MostParticlesWithin12ms(benchmark::State& state) {
  if (!Display::Get().Ready()) {
    state.SkipWithError("no display");
    return;
  }
  int best = 0;
  for (auto _ : state) {
    int low = 0, high = TLuaParticleSystem::kMaxParticles;
    while (high - low > 500) {
      const int mid = (low + high) / 2;
      if (FrameTime(mid) <= 0.012)
        low = mid;
      else
        high = mid;
    }
    best = low;
  }
  state.counters["max_particles"] = best;
}

void BM_FrameAt20000Particles(benchmark::State& state) {
  if (!Display::Get().Ready()) {
    state.SkipWithError("no display");
    return;
  }
  auto system = MakeFountain(20000);
  Display::Get().Frame(*system);  // the shared arrays grow once
  long allocations = 0;
  for (auto _ : state) {
    const long before = gAllocations.load();
    Display::Get().Frame(*system);
    allocations = gAllocations.load() - before;
  }
  const TGfxFrameStats stats = TRenderer::GetInstance()->GetLastFrameStats();
  state.counters["draw_calls"] = stats.drawCalls;
  state.counters["vertices"] = stats.vertices;
  state.counters["allocations_per_frame"] = allocations;
  state.counters["particles"] = system->GetParticleCount();
}

BENCHMARK(BM_FountainStreamsOverPlainLoop)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MostParticlesWithin12ms)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_FrameAt20000Particles)->Unit(benchmark::kMillisecond);

}  // namespace
