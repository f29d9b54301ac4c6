// The cost of the sprite tree: 2,000 textured sprites in 40 groups of 50
// under one root, drawn with TSprite::Draw, against the same 2,000 quads
// drawn directly with TTexture::Draw, on the OpenGL device (headless under
// SDL_VIDEODRIVER=offscreen). Reports the frame-time ratio of the two,
// measured side by side, and the draw calls each frame costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <random>
#include <vector>

#include "bench/headless_display.h"
#include "engine/core/drawspec.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "engine/sys/gl/gl_device.h"
#include "engine/sys/sdl/window.h"

namespace {

constexpr int kGroups = 40;
constexpr int kPerGroup = 50;
constexpr int kTextures = 4;

class Scene {
 public:
  static Scene& Get() {
    static Scene scene;
    return scene;
  }
  bool Ready() const { return ready_; }

  // One frame of the tree, or of the flat quads; its wall time in seconds.
  double TreeFrame() {
    return Frame([this] { root_->Draw(TDrawSpec(), -1); });
  }
  double FlatFrame() {
    return Frame([this] {
      for (const Flat& f : flat_) f.texture->Draw(f.spec);
    });
  }
  TGfxFrameStats LastStats() const { return TRenderer::GetInstance()->GetLastFrameStats(); }

 private:
  struct Flat {
    TTexture* texture;
    TDrawSpec spec;
  };

  template <class Draw>
  double Frame(Draw draw) {
    const auto start = std::chrono::steady_clock::now();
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

  Scene() {
    if (!OpenHeadlessDisplay()) return;
    for (int t = 0; t < kTextures; ++t) {
      auto tex = TTexture::CreateEmpty(32, 32, true);
      if (!tex) return;
      textures_.push_back(tex);
    }
    std::mt19937 rng(2024);
    std::uniform_real_distribution<float> gx(64.0f, 960.0f), gy(64.0f, 704.0f), leaf(-48.0f, 48.0f);
    root_ = TSprite::Create();
    for (int g = 0; g < kGroups; ++g) {
      auto group = TSprite::Create(g % 3 - 1);
      const TVec2 at(gx(rng), gy(rng));
      group->GetDrawSpec() = TDrawSpec(at);
      for (int i = 0; i < kPerGroup; ++i) {
        auto s = TSprite::Create(i % 5 - 2);
        const auto& tex = textures_[size_t(rng() % kTextures)];
        s->SetTexture(tex);
        const TVec2 offset(leaf(rng), leaf(rng));
        s->GetDrawSpec() = TDrawSpec(offset, 0.9f);
        group->AddChild(s);
      }
      root_->AddChild(group);
    }
    // The flat list: the same quads, in the order the tree draws them.
    for (const auto& group : root_->GetChildren()) {
      TDrawSpec groupSpec;
      group->GetDrawSpec().Compose(groupSpec, TDrawSpec());
      for (const auto& s : group->GetChildren()) {
        Flat f{s->GetTexture().get(), TDrawSpec()};
        s->GetDrawSpec().Compose(f.spec, groupSpec);
        flat_.push_back(f);
      }
    }
    ready_ = true;
  }

  std::vector<std::shared_ptr<TTexture>> textures_;
  std::shared_ptr<TSprite> root_;
  std::vector<Flat> flat_;
  bool ready_ = false;
};

void BM_SpriteTreeOverFlatQuads(benchmark::State& state) {
  Scene& scene = Scene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no display");
    return;
  }
  double tree = 0, flat = 0;
  TGfxFrameStats treeStats, flatStats;
  for (auto _ : state) {
    tree += scene.TreeFrame();
    treeStats = scene.LastStats();
    flat += scene.FlatFrame();
    flatStats = scene.LastStats();
  }
  const double n = double(state.iterations());
  state.counters["tree_ms"] = tree / n * 1000.0;
  state.counters["flat_ms"] = flat / n * 1000.0;
  state.counters["time_ratio"] = flat > 0 ? tree / flat : 0.0;
  state.counters["tree_draw_calls"] = treeStats.drawCalls;
  state.counters["flat_draw_calls"] = flatStats.drawCalls;
}

BENCHMARK(BM_SpriteTreeOverFlatQuads)->Unit(benchmark::kMillisecond);

}  // namespace
