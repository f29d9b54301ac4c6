// The object manager over 1,000 registered objects: a hover pass that finds
// none of them (the whole walk) and a broadcast that every object receives,
// each against a plain loop over the same objects doing the same per-object
// work (the hit test and the tag lookup; the virtual action call), measured
// side by side. Reports the ratios and the heap allocations per pass inside
// the manager (expected 0; the broadcast's own action is the caller's).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "game/framework/objects/game_object.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"

namespace {

std::atomic<long long> gAllocations{0};
constexpr int kObjects = 1000;
constexpr int kPasses = 200;

struct Counting : cGameObject {
  long long calls = 0;
  void OnAction(const TString&, int) override { ++calls; }
};

struct Fixture {
  std::vector<std::unique_ptr<Counting>> objects;
  TString tag{"GameClick"};
  cGameObjectManager* manager;

  Fixture() {
    manager = cGameObjectManager::Create();
    manager->StartAction(new cActPersistent(tag));
    cHitPolygon square;
    square.points = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
    square.right = square.bottom = 20;
    for (int i = 0; i < kObjects; ++i) {
      auto object = std::make_unique<Counting>();
      object->SetHitPolygon(square);
      object->SetPosition(TPoint((i % 40) * 25, (i / 40) * 25));
      object->SetHitPriority(i % 7);
      object->AddActionTag(tag);
      object->AddActionTag(TString("CollectHarvest"));
      object->Register();
      objects.push_back(std::move(object));
    }
    manager->GM_ProcessGOActions();
  }
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }
};

// A point between the squares: every object's box test fails.
const TPoint kGap(22, 22);

double Seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Hover(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  double managerTime = 0.0, loopTime = 0.0;
  long long allocations = 0, passes = 0;
  for (auto _ : state) {
    const long long before = gAllocations.load();
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i) benchmark::DoNotOptimize(f.manager->OnMouseMove(kGap));
    managerTime += Seconds(start);
    allocations += gAllocations.load() - before;
    passes += kPasses;
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i) {
      bool found = false;
      for (const auto& object : f.objects) {
        if (object->HitTest(kGap) && object->HasActionTag(f.tag)) {
          found = true;
          break;
        }
      }
      benchmark::DoNotOptimize(found);
    }
    loopTime += Seconds(start);
  }
  state.counters["hover_over_box_test_loop"] = loopTime > 0.0 ? managerTime / loopTime : 0.0;
  state.counters["allocations_per_pass"] = static_cast<double>(allocations) / static_cast<double>(passes);
}

void Broadcast(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  double managerTime = 0.0, loopTime = 0.0;
  long long allocations = 0, passes = 0;
  const TString name("CollectHarvest");
  for (auto _ : state) {
    long long own = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i) {
      // The action is the caller's allocation; the manager's are counted.
      aAction* action = new cActBypass(name);
      const long long before = gAllocations.load();
      f.manager->BroadcastAction(action);
      f.manager->GM_ProcessGOActions();
      own += gAllocations.load() - before;
    }
    managerTime += Seconds(start);
    allocations += own;
    passes += kPasses;
    cActBypass plain(name);
    start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPasses; ++i)
      for (const auto& object : f.objects) plain.OnObjectEvent(object.get(), 1);
    loopTime += Seconds(start);
  }
  benchmark::DoNotOptimize(f.objects.front()->calls);
  state.counters["broadcast_over_virtual_loop"] = loopTime > 0.0 ? managerTime / loopTime : 0.0;
  state.counters["allocations_per_pass"] = static_cast<double>(allocations) / static_cast<double>(passes);
}

}  // namespace

// Counting replacements of the global allocation functions. g++ 12 flags
// the free() in a replaced delete as mismatched with the replaced new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++gAllocations;
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }

BENCHMARK(Hover);
BENCHMARK(Broadcast);
