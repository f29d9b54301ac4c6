// One change of a game variable told to 100 listeners, against a plain loop
// of 100 virtual calls with the same arguments, measured side by side.
// Reports the ratio and the heap allocations per change (expected 0).
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "engine/files/xml.h"
#include "game/framework/vars/context_manager.h"

namespace {

std::atomic<long long> gAllocations{0};
constexpr int kListeners = 100;

struct Counting : cContextListener {
  long long sum = 0;
  void OnContextChanged(const TString&, int, int newValue) override { sum += newValue; }
};

struct Fixture {
  TXmlNode document;
  std::vector<std::unique_ptr<Counting>> listeners;
  std::vector<cContextListener*> plain;
  TString name{"money"};

  Fixture() {
    document.ParseString("<contexts><independent><money/></independent><game_state/><phases/></contexts>");
    cContextManager* store = cContextManager::CreateFrom(document, nullptr);
    store->SetNotify(true);
    for (int i = 0; i < kListeners; ++i) {
      listeners.push_back(std::make_unique<Counting>());
      store->AddListener(name, listeners.back().get());
      plain.push_back(listeners.back().get());
    }
    store->GetCount(name);
  }
  static Fixture& Get() {
    static Fixture fixture;
    return fixture;
  }
};

// Changes per pass.
constexpr int kChanges = 1000;

double StorePass(Fixture& f) {
  cContextManager* store = cContextManager::GetInstance();
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kChanges; ++i) store->SetItemCount(f.name, i);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double LoopPass(Fixture& f) {
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < kChanges; ++i)
    for (cContextListener* l : f.plain) l->OnContextChanged(f.name, i - 1, i);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

void Ratio(benchmark::State& state) {
  Fixture& f = Fixture::Get();
  double storeTime = 0.0;
  double loopTime = 0.0;
  long long allocations = 0;
  long long changes = 0;
  for (auto _ : state) {
    const long long before = gAllocations.load();
    storeTime += StorePass(f);
    allocations += gAllocations.load() - before;
    changes += kChanges;
    loopTime += LoopPass(f);
  }
  benchmark::DoNotOptimize(f.listeners.front()->sum);
  state.counters["store_over_virtual_loop"] = loopTime > 0.0 ? storeTime / loopTime : 0.0;
  state.counters["allocations_per_change"] = static_cast<double>(allocations) / static_cast<double>(changes);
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

BENCHMARK(Ratio);
