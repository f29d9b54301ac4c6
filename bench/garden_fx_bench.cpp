// The garden's effects in a busy garden frame, on the OpenGL device
// (headless: llvmpipe), 10 ms frames:
// - 40 coin flights with their trails (a new flight whenever one lands), 60
//   curve particles (the fire garden's smoke curves, renewed as they end),
//   10 fly texts (renewed), an environment of 20 spinning sprites and 5
//   drops, stepped by the garden's registries and drawn through the world;
// - against the same numbers of sprites moved by a plain loop (the same
//   paths and curves evaluated directly, trail copies reused in rings, no
//   effect objects) and drawn through the same world.
// Reports the time ratio of the two frames measured side by side (goal:
// at most 1.25), the draw calls and state changes of a frame, and the heap
// allocations of a frame after warm-up: those of the effects made in it
// (reported per new effect), and the rest (expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "bench/headless_display.h"
#include "engine/core/timesource.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "game/framework/curves/bezier.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/garden/effects/effect_registries.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/effects/garden_environment.h"
#include "game/garden/world/world.h"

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

constexpr int kFlights = 40;
constexpr int kParticles = 60;
constexpr int kTexts = 10;
constexpr int kSpinners = 20;
constexpr int kDrops = 5;
constexpr float kFrame = 0.01f;
// Trail copies live 0.2 s: twenty a flight at one a frame.
constexpr int kTrail = 20;
constexpr int kWarmUp = 300;

const char* const kImage = "fx/yellow_dot.png";
const char* const kTexture = "fx/yellow_dot";
const char* const kCurves = "curves/fx_g3_drops.xml";

std::string EnvironmentText(bool drops) {
  std::string ini;
  for (int i = 0; i < kSpinners; ++i)
    ini += "[spin_" + std::to_string(10 + i) +
           "]\ntype = sprite\nimageName = fx/yellow_dot\nposition = " + std::to_string(40 + 45 * i) +
           ", 700\nspin_speed = 0." + std::to_string(1 + i % 9) + "\n";
  for (int i = 0; drops && i < kDrops; ++i)
    ini += "[drop_" + std::to_string(i) +
           "]\ntype = drop\ndrop_texture = fx/yellow_dot\nsmoke_texture = fx/yellow_dot\nposition = " +
           std::to_string(100 + 180 * i) +
           ", 120\ncurve_file = curves/fx_g3_drops.xml\ndrop_curve_set = drop\nsmoke_curve_set = smoke\n"
           "period = 0." +
           std::to_string(5 + i) + "\nholder = effect\n";
  return ini;
}

class Scene {
 public:
  static Scene& Get() {
    static Scene scene;
    return scene;
  }
  // Everything goes in order: the effects, the environment, the world, the
  // resources, the display and the platform.
  ~Scene() {
    DeleteAllEffects();
    environment_.reset();
    flights_.clear();
    particles_.clear();
    texts_.clear();
    spinners_.clear();
    plainTerrain_.reset();
    plainEffect_.reset();
    cWorld::Destroy();
    cResourceManager::Destroy();
    TRenderer::DestroyInstance();
    SetGfxDeviceFactory(nullptr);
    assets_.reset();
    platform_.reset();
  }
  Scene(const Scene&) = delete;
  Scene& operator=(const Scene&) = delete;
  bool Ready() const { return ready_; }

  // One frame of the effects: the environment, top-ups, the registries'
  // step, the world's draw. Its wall time in seconds.
  double EffectFrame(bool renew = true) {
    return Timed(
        [&] {
          environment_->Update(kFrame);
          if (renew) {
            while (cFxFlyImage::GetActiveCount() < kFlights) NewFlight();
            while (cFxParticle::GetActiveCount() < kParticles) NewParticle();
            while (cFxFlyText::GetActiveCount() < kTexts) NewText();
          }
          UpdateGardenEffects(kFrame);
        },
        [this] { world_->Draw(); });
  }
  // The same sprites moved by a plain loop and drawn from layers of their own.
  double PlainFrame() {
    return Timed([this] { MovePlain(); },
                 [this] {
                   plainTerrain_->Draw();
                   plainEffect_->Draw();
                 });
  }
  TGfxFrameStats LastStats() const { return TRenderer::GetInstance()->GetLastFrameStats(); }

  void NewFlight() {
    new cFxFlyImage(kImage, Point(), Point(), TString(), TString(), TString(), TString(), 0, 0.0f, effect_,
                    0.5f);
  }
  void NewParticle() { new cFxParticle(Point(), kTexture, kCurves, smoke_, effect_, 2, 0.0f); }
  void NewText() { new cFxFlyText(TPoint(int(x_(rng_)), int(y_(rng_))), text_, bud_); }
  void NewCopy() { new cFxMoution(kTexture, Point(), 0.5f, 5.0f, 1.0f, effect_, 1.0f); }
  // The environment without its drops, for frames that make no effect.
  void QuietEnvironment() {
    environment_ = std::make_unique<cGardenEnvironment>(TString("config/bench_quiet.ini"));
  }

 private:
  struct PlainFlight {
    cFlightPath path{TVec2(), TVec2()};
    std::shared_ptr<cSpriteExt> image;
    std::shared_ptr<cSpriteExt> trail[kTrail];
    int next = 0;
    float rotation = 0.0f;
  };
  struct PlainCurve {
    std::shared_ptr<cSpriteExt> sprite;
    TVec2 base;
    float time = 0.0f;
  };
  struct PlainText {
    std::shared_ptr<cTextSpriteExt> sprite;
    TVec2 base;
    float time = 0.0f;
  };

  template <class Step, class Draw>
  double Timed(Step step, Draw draw) {
    const auto start = std::chrono::steady_clock::now();
    step();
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

  TVec2 Point() { return TVec2(x_(rng_), y_(rng_)); }

  void MovePlain() {
    for (PlainFlight& f : flights_) {
      f.path.Advance(cFxFlyImage::kSpeed, kFrame);
      if (f.path.Arrived()) f.path.travelled = 0.0f;
      // The oldest copy takes the image's place; the others fade.
      cSpriteExt& copy = *f.trail[f.next];
      f.next = (f.next + 1) % kTrail;
      copy.SetPositionVec(f.image->GetPosition());
      copy.SetAlpha(1.0f);
      copy.SetUniformScale(f.image->GetScale().x);
      copy.SetRotation(f.rotation);
      for (auto& c : f.trail) {
        c->SetAlpha(c->GetAlpha() - 5.0f * kFrame);
        c->SetUniformScale(c->GetScale().x - kFrame);
      }
      f.image->SetPositionVec(GetPathPoint(f.path.start, f.path.control, f.path.target, f.path.Parameter()));
      f.rotation += cFxFlyImage::kSpin * kFrame;
      f.image->SetRotation(f.rotation);
    }
    for (PlainCurve& c : particles_) {
      c.time += kFrame;
      if (c.time > 1.3f) c.time = 0.0f;
      c.sprite->SetPosition(c.base.x + x_curve_->Evaluate(c.time), c.base.y + y_curve_->Evaluate(c.time));
      c.sprite->SetAlpha(alpha_curve_->Evaluate(c.time) / 255.0f);
      c.sprite->SetUniformScale(scale_curve_->Evaluate(c.time) / 100.0f);
    }
    for (PlainText& t : texts_) {
      t.time += kFrame;
      if (t.time > 1.3f) t.time = 0.0f;
      t.sprite->SetPositionPoint(TPoint(int(t.base.x), int(t.base.y + y_curve_->Evaluate(t.time))));
      t.sprite->SetAlpha(alpha_curve_->Evaluate(t.time) / 255.0f);
    }
    for (auto& s : spinners_) s->SetRotation(s->GetRotation() + 0.5f * kFrame);
  }

  Scene() {
    if (!OpenHeadlessDisplay()) return;
    TPlatformOptions options;
    options.time = &time_;
    platform_ = std::make_unique<TPlatform>(options);
    assets_ = std::make_unique<TAssetManager>();
    const std::filesystem::path assets =
        std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "assets";
    ScanAssetDirectory(TString(assets.string().c_str()), TString("."));
    cResourceManager::CreateWithTable({});
    world_ = CreateGardenWorld();
    environmentText_ = EnvironmentText(true);
    quietText_ = EnvironmentText(false);
    AddMemoryFile(TString("config/bench_environment.ini"), environmentText_.data(),
                  static_cast<unsigned long>(environmentText_.size()));
    AddMemoryFile(TString("config/bench_quiet.ini"), quietText_.data(),
                  static_cast<unsigned long>(quietText_.size()));
    environment_ = std::make_unique<cGardenEnvironment>(TString("config/bench_environment.ini"));
    const cBezierFunctionSet& set = cResourceManager::GetInstance()->GetCurveSet(TString(kCurves));
    x_curve_ = set.FindCurve("smoke.x");
    y_curve_ = set.FindCurve("smoke.y");
    alpha_curve_ = set.FindCurve("smoke.alpha");
    scale_curve_ = set.FindCurve("smoke.scale");
    if (!x_curve_ || !y_curve_ || !alpha_curve_ || !scale_curve_ ||
        environment_->GetSprites().size() != kSpinners ||
        !cSpriteExt::CreateTextured(0, kTexture)->GetTexture())
      return;

    // The plain scene: the same numbers of sprites, made once.
    for (int i = 0; i < kFlights; ++i) {
      PlainFlight f;
      f.path = cFlightPath(Point(), Point());
      f.path.BowSideways();
      f.image = cSpriteExt::CreateTextured(cFxFlyImage::kSpriteLayer, kTexture);
      plainEffect_->AddSprite(f.image);
      for (auto& c : f.trail) {
        c = cSpriteExt::CreateTextured(cFxMoution::kSpriteLayer, kTexture);
        c->SetBlendMode(2);
        plainEffect_->AddSprite(c);
      }
      flights_.push_back(f);
    }
    for (int i = 0; i < kParticles + 2 * kDrops; ++i) {
      PlainCurve c{cSpriteExt::CreateTextured(cFxParticle::kSpriteLayer, kTexture), Point(), 0.013f * i};
      c.sprite->SetBlendMode(2);
      plainEffect_->AddSprite(c.sprite);
      particles_.push_back(c);
    }
    for (int i = 0; i < kTexts; ++i) {
      PlainText t{
          cTextSpriteExt::Create(cFxFlyText::kBoxWidth, cFxFlyText::kBoxHeight, 5, TString(cFxFlyText::kFont),
                                 cFxFlyText::kFontSize, TColor(0, 0, 0, 1), 0),
          Point(), 0.1f * i};
      t.sprite->SetText(text_);
      plainEffect_->AddSprite(t.sprite);
      texts_.push_back(t);
    }
    for (int i = 0; i < kSpinners; ++i) {
      auto s = cSpriteExt::CreateTextured(0, kTexture);
      s->SetPosition(40.0f + 45.0f * i, 700.0f);
      plainTerrain_->AddSprite(s);
      spinners_.push_back(s);
    }
    ready_ = true;
  }

  TManualTimeSource time_{1};
  std::unique_ptr<TPlatform> platform_;
  std::unique_ptr<TAssetManager> assets_;
  cWorld* world_ = nullptr;
  std::string environmentText_, quietText_;
  std::unique_ptr<cGardenEnvironment> environment_;
  const cBezierFunction* x_curve_ = nullptr;
  const cBezierFunction* y_curve_ = nullptr;
  const cBezierFunction* alpha_curve_ = nullptr;
  const cBezierFunction* scale_curve_ = nullptr;
  std::mt19937 rng_{2024};
  std::uniform_real_distribution<float> x_{40.0f, 980.0f};
  std::uniform_real_distribution<float> y_{40.0f, 720.0f};
  const TString effect_{"effect"};
  const TString smoke_{"smoke"};
  const TString bud_{"bud_3"};
  const TString text_{"+25"};
  std::unique_ptr<cSpriteHolder> plainTerrain_ = std::make_unique<cSpriteHolder>(2);
  std::unique_ptr<cSpriteHolder> plainEffect_ = std::make_unique<cSpriteHolder>(7);
  std::vector<PlainFlight> flights_;
  std::vector<PlainCurve> particles_;
  std::vector<PlainText> texts_;
  std::vector<std::shared_ptr<cSpriteExt>> spinners_;
  bool ready_ = false;
};

void BM_GardenEffectsOverPlainLoop(benchmark::State& state) {
  Scene& scene = Scene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no display, or no assets beside the binaries");
    return;
  }
  for (int i = 0; i < kWarmUp; ++i) scene.EffectFrame();
  double effects = 0, plain = 0;
  long allocations = 0, made = 0, frames = 0;
  TGfxFrameStats effectStats, plainStats;
  for (auto _ : state) {
    const long before = gAllocations.load();
    const uint64_t serial = NextFxSerial();
    effects += scene.EffectFrame();
    made += long(NextFxSerial() - serial - 1);
    allocations += gAllocations.load() - before;
    effectStats = scene.LastStats();
    plain += scene.PlainFrame();
    plainStats = scene.LastStats();
    ++frames;
  }
  const double n = double(frames);
  state.counters["effects_ms"] = effects / n * 1000.0;
  state.counters["plain_ms"] = plain / n * 1000.0;
  state.counters["time_ratio"] = plain > 0 ? effects / plain : 0.0;
  state.counters["effects_draw_calls"] = effectStats.drawCalls;
  state.counters["plain_draw_calls"] = plainStats.drawCalls;
  state.counters["effects_state_changes"] = effectStats.stateChanges;
  state.counters["plain_state_changes"] = plainStats.stateChanges;
  state.counters["new_effects_per_frame"] = double(made) / n;
  state.counters["allocations_per_frame"] = double(allocations) / n;
  DeleteAllEffects();
}

// What one new effect of each kind costs in heap allocations, its deletion
// included (the "stated few").
void BM_AllocationsPerNewEffect(benchmark::State& state) {
  Scene& scene = Scene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no display, or no assets beside the binaries");
    return;
  }
  DeleteAllEffects();
  constexpr int kEach = 100;
  long copies = 0, flights = 0, particles = 0, texts = 0;
  for (auto _ : state) {
    auto count = [](auto make) {
      const long before = gAllocations.load();
      for (int i = 0; i < kEach; ++i) make();
      DeleteAllEffects();
      return gAllocations.load() - before;
    };
    copies += count([&] { scene.NewCopy(); });
    flights += count([&] { scene.NewFlight(); });
    particles += count([&] { scene.NewParticle(); });
    texts += count([&] { scene.NewText(); });
  }
  const double n = double(state.iterations()) * kEach;
  state.counters["trail_copy"] = double(copies) / n;
  state.counters["flight"] = double(flights) / n;
  state.counters["curve_particle"] = double(particles) / n;
  state.counters["fly_text"] = double(texts) / n;
}

// Frames that make no effect: the registries' steps, the environment's
// spins and the world's draw allocate nothing (expected 0 per frame). Fly
// texts already made are measured apart: the engine's text sprite lays its
// text out again at every draw.
void BM_AllocationsOfAFrameWithoutNewEffects(benchmark::State& state) {
  Scene& scene = Scene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no display, or no assets beside the binaries");
    return;
  }
  DeleteAllEffects();
  scene.QuietEnvironment();
  for (int i = 0; i < kParticles; ++i) scene.NewParticle();
  auto measure = [&](int frames) {
    for (int i = 0; i < 3; ++i) scene.EffectFrame(false);
    const long before = gAllocations.load();
    for (int i = 0; i < frames; ++i) scene.EffectFrame(false);
    return double(gAllocations.load() - before) / frames;
  };
  double plain = 0, texts = 0;
  for (auto _ : state) {
    plain = measure(20);
    for (int i = 0; i < kTexts; ++i) scene.NewText();
    texts = measure(20);
    cFxFlyText::DeleteAll();
  }
  state.counters["allocations_per_frame"] = plain;
  state.counters["text_draw_allocations_per_text"] = (texts - plain) / kTexts;
  DeleteAllEffects();
}

BENCHMARK(BM_GardenEffectsOverPlainLoop)->Unit(benchmark::kMillisecond)->Iterations(200);
BENCHMARK(BM_AllocationsPerNewEffect)->Iterations(3);
BENCHMARK(BM_AllocationsOfAFrameWithoutNewEffects)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
