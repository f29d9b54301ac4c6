// One frame of a full garden as its screen draws it (the world's layers
// under the windows, the post-draw layer above them): a background, eight
// dug beds with a planted flower and a ripe bud each, eight pests, the
// night overlay and the day's dial with its hand, on the OpenGL device
// (headless under SDL_VIDEODRIVER=offscreen). The same quads drawn one by
// one with TTexture::Draw in the same run are the reference: the counters
// give the ratio of the drawing thread's CPU time per frame of the two, the
// draw calls and state changes of each, and the allocations made while the
// garden draws (none expected).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include <unistd.h>
#include <zlib.h>

#include "bench/headless_display.h"
#include "engine/core/drawspec.h"
#include "engine/files/asset_manager.h"
#include "engine/files/file_index.h"
#include "engine/platform/platform.h"
#include "engine/render/renderer.h"
#include "engine/render/sprite.h"
#include "engine/render/texture.h"
#include "game/framework/resources/resource_manager.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/garden/actions/object_manager.h"
#include "game/garden/world/world.h"
#include "tests/support/garden/garden_standins.h"

// Allocations made through the global operator new while counting is on.
namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
}  // namespace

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

constexpr int kBeds = 8;
constexpr int kPests = 8;

// The scene's pictures: solid rectangles of their own colours, written as
// PNG files into a scratch folder that the file index scans.
const struct Picture {
  const char* name;
  int width, height;
  uint32_t colour;  // 0xAARRGGBB
} kPictures[] = {
    {"bench/back", 1024, 768, 0xFF5A8A40u},
    {"bench/bed", 100, 60, 0xFF7A5030u},
    {"bench/plant", 48, 80, 0xFF40A040u},
    {"bench/bud", 24, 24, 0xC0E8E040u},
    {"bench/pest", 32, 32, 0xFF302020u},
    {"game/garden_1/night", 1024, 768, 0x50101840u},
    {"interface/game/timer/dial", 64, 64, 0xFFE8BC40u},
    {"interface/game/timer/arrow", 8, 40, 0xFF281C10u},
};

// A PNG of 8-bit RGBA rows, written with zlib.
bool WriteSolidPng(const std::filesystem::path& file, int width, int height, uint32_t argb) {
  std::vector<uint8_t> raw;
  for (int y = 0; y < height; ++y) {
    raw.push_back(0);  // no filter
    for (int x = 0; x < width; ++x)
      for (int shift : {16, 8, 0, 24}) raw.push_back(static_cast<uint8_t>(argb >> shift));
  }
  uLongf packedSize = compressBound(static_cast<uLong>(raw.size()));
  std::vector<uint8_t> packed(packedSize);
  if (compress(packed.data(), &packedSize, raw.data(), static_cast<uLong>(raw.size())) != Z_OK) return false;
  packed.resize(packedSize);
  std::ofstream out(file, std::ios::binary);
  auto u32 = [&](uint32_t v) {
    for (int shift : {24, 16, 8, 0}) out.put(static_cast<char>(v >> shift));
  };
  auto chunk = [&](const char* type, const std::vector<uint8_t>& body) {
    u32(static_cast<uint32_t>(body.size()));
    uLong crc = crc32(0, reinterpret_cast<const Bytef*>(type), 4);
    if (!body.empty()) crc = crc32(crc, body.data(), static_cast<uInt>(body.size()));
    out.write(type, 4);
    out.write(reinterpret_cast<const char*>(body.data()), static_cast<std::streamsize>(body.size()));
    u32(static_cast<uint32_t>(crc));
  };
  out.write("\x89PNG\r\n\x1a\n", 8);
  std::vector<uint8_t> header;
  for (uint32_t v : {uint32_t(width), uint32_t(height)})
    for (int shift : {24, 16, 8, 0}) header.push_back(static_cast<uint8_t>(v >> shift));
  for (uint8_t b : {8, 6, 0, 0, 0}) header.push_back(b);  // 8 bits, RGBA
  chunk("IHDR", header);
  chunk("IDAT", packed);
  chunk("IEND", {});
  return static_cast<bool>(out);
}

bool WritePictures(const std::filesystem::path& folder) {
  for (const Picture& p : kPictures) {
    const std::filesystem::path file = folder / (std::string(p.name) + ".png");
    std::filesystem::create_directories(file.parent_path());
    if (!WriteSolidPng(file, p.width, p.height, p.colour)) return false;
  }
  ScanAssetDirectory(TString(folder.c_str()), TString("."));
  return true;
}

class Scene {
 public:
  static Scene& Get() {
    static Scene scene;
    return scene;
  }
  bool Ready() const { return ready_; }

  // One frame of the garden, or of the flat quads; its CPU time in seconds.
  double GardenFrame() {
    return Frame([this] {
      world_->Draw();
      postDraw_->Draw();
    });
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

  static void Add(const char* holder, const std::shared_ptr<TSprite>& sprite) {
    if (auto h = cWorld::GetInstance()->GetHolder(TString(holder))) h->AddSprite(sprite);
  }

  // The flat list: every visible textured sprite of a holder, in the order
  // the holder draws them.
  void Flatten(const std::shared_ptr<cSpriteHolder>& holder) {
    for (const auto& sprite : holder->GetSprites()) {
      if (!sprite->GetTexture()) continue;
      Flat f{sprite->GetTexture().get(), TDrawSpec()};
      sprite->GetDrawSpec().Compose(f.spec, holder->GetDrawSpec());
      flat_.push_back(f);
    }
  }

  Scene() {
    if (!OpenHeadlessDisplay()) return;
    platform_ = std::make_unique<TPlatform>();
    assets_ = std::make_unique<TAssetManager>();
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("thornmere-garden-bench-" + std::to_string(getpid()));
    const bool pictures = WritePictures(folder);
    static const cAssetRow kNoRows[1] = {};
    cResourceManager::CreateWithTable(std::span<const cAssetRow>(kNoRows, 0));
    world_ = CreateGardenWorld();
    cGameObjectManager::Create();
    thornmere_test::StandInArt art;
    art.bed = TString("bench/bed");
    art.plant = TString("bench/plant");
    art.bud = TString("bench/bud");
    art.pest = TString("bench/pest");
    garden_ = std::make_unique<thornmere_test::StandInGarden>(art);

    auto back = cSpriteExt::CreateTextured(1, TString("bench/back"));
    back->SetPosition(512.0f, 384.0f);
    Add("back", back);
    for (int i = 0; i < kBeds; ++i) {
      std::unique_ptr<cPlantBed> bed = garden_makers::MakeBed(TString("bench"), i + 1);
      bed->PlaceAt(TPoint(140 + 110 * i, 300 + 120 * (i % 3)));
      bed->PlantFlower(TString("config/plant_1"), true);
      static_cast<thornmere_test::StandInPlant*>(bed->GetCurrentPlant())->GrowBud();
      beds_.push_back(std::move(bed));
    }
    for (int i = 0; i < kPests; ++i) pests_.push_back(cBeetle::Create(1 + i % 4, nullptr));
    auto night = cSpriteExt::CreateTextured(-2, TString("game/garden_1/night"));
    night->SetPosition(512.0f, 384.0f);
    night->SetAlpha(0.3f);
    Add("night", night);
    auto dial = cSpriteExt::CreateTextured(2, TString("interface/game/timer/dial"));
    auto hand = cSpriteExt::CreateTextured(3, TString("interface/game/timer/arrow"));
    dial->SetPosition(900.0f, 640.0f);
    hand->SetPosition(900.0f, 640.0f);
    Add("interface_post_draw", dial);
    Add("interface_post_draw", hand);
    keep_ = {back, night, dial, hand};

    postDraw_ = world_->GetHolder(TString("interface_post_draw"));
    GardenFrame();  // the sprites write their draw parameters; the pictures are loaded
    std::error_code error;
    std::filesystem::remove_all(folder, error);
    if (!pictures) {
      std::fprintf(stderr, "the pictures could not be written in %s\n", folder.c_str());
      return;
    }
    for (const char* name : {"pre-terrain", "back", "terrain", "buildings", "objects", "night", "effect_upg",
                             "effect", "interface", "interface_post_draw"})
      Flatten(world_->GetHolder(TString(name)));
    ready_ = flat_.size() == size_t(1 + 3 * kBeds + kPests + 3);
    if (!ready_) std::fprintf(stderr, "the scene has %zu textured sprites\n", flat_.size());
  }

  std::unique_ptr<TPlatform> platform_;
  std::unique_ptr<TAssetManager> assets_;
  cWorld* world_ = nullptr;
  std::shared_ptr<cSpriteHolder> postDraw_;
  std::unique_ptr<thornmere_test::StandInGarden> garden_;
  std::vector<std::unique_ptr<cPlantBed>> beds_;
  std::vector<std::unique_ptr<cBeetle>> pests_;
  std::vector<std::shared_ptr<cSpriteExt>> keep_;
  std::vector<Flat> flat_;
  bool ready_ = false;
};

void BM_GardenFrameOverFlatQuads(benchmark::State& state) {
  Scene& scene = Scene::Get();
  if (!scene.Ready()) {
    state.SkipWithError("no display, or the scene did not build");
    return;
  }
  scene.GardenFrame();  // the first frame may grow the holders' walk lists
  gAllocations = 0;
  double garden = 0, flat = 0;
  TGfxFrameStats gardenStats, flatStats;
  for (auto _ : state) {
    garden += scene.GardenFrame();
    gardenStats = scene.LastStats();
    flat += scene.FlatFrame();
    flatStats = scene.LastStats();
  }
  const double n = double(state.iterations());
  state.counters["garden_cpu_ms"] = garden / n * 1000.0;
  state.counters["flat_cpu_ms"] = flat / n * 1000.0;
  state.counters["time_ratio"] = flat > 0 ? garden / flat : 0.0;
  state.counters["garden_draw_calls"] = gardenStats.drawCalls;
  state.counters["flat_draw_calls"] = flatStats.drawCalls;
  state.counters["garden_state_changes"] = gardenStats.stateChanges;
  state.counters["flat_state_changes"] = flatStats.stateChanges;
  state.counters["allocations_per_frame"] = double(gAllocations.load()) / n;
}

BENCHMARK(BM_GardenFrameOverFlatQuads)->Unit(benchmark::kMillisecond);

}  // namespace
