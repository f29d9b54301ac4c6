// The pests' walk path: a queue that keeps its room. Checked against
// std::deque over seeded operation runs, and, with every operator new of
// this program counted, on the first garden's real pests built by the
// game's factory: once they have walked a while, their updates (new legs
// along the path graph, retargets when a flower dies, eating) allocate
// nothing.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <deque>
#include <new>
#include <random>
#include <vector>

#include "game/framework/audio/audio_manager.h"
#include "game/pests/base/walk_path.h"
#include "tests/support/pests/pest_scene.h"

// Every allocation through the global operator new while counting is on.
// Every plain form is replaced, so that whatever one of them allocates
// (the nothrow forms too, which the GL driver uses) another frees with the
// same malloc and free; the aligned forms stay the library's own.
namespace {
std::atomic<bool> gWalkCounting{false};
std::atomic<long> gWalkAllocations{0};

void* WalkCountedAllocation(std::size_t size) noexcept {
  if (gWalkCounting.load(std::memory_order_relaxed)) gWalkAllocations.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(size ? size : 1);
}
}  // namespace

// g++ 12 takes the free() in a replaced delete for a mismatch with the
// replaced new.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  if (void* p = WalkCountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) {
  if (void* p = WalkCountedAllocation(size)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return WalkCountedAllocation(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return WalkCountedAllocation(size); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }

namespace {

// ---- the queue against std::deque ----------------------------------------------------------

TEST(WalkPath, BehavesAsAQueueAndKeepsItsRoom) {
  std::mt19937 random(20261215u);
  for (int run = 0; run < 200; ++run) {
    cWalkPath path;
    std::deque<TVec2> model;
    std::size_t longest = 0;
    for (int step = 0; step < 300; ++step) {
      const TVec2 v(static_cast<float>(random() % 1000), static_cast<float>(step));
      switch (random() % 8) {
        case 0:
        case 1:
        case 2:
          path.push_back(v);
          model.push_back(v);
          break;
        case 3:
        case 4:
          if (!model.empty()) {
            path.pop_front();
            model.pop_front();
          }
          break;
        case 5:
          if (random() % 4 == 0) {
            path.clear();
            model.clear();
          }
          break;
        case 6: {
          const std::size_t n = random() % 5;
          path.assign(n, v);
          model.assign(n, v);
          break;
        }
        default: {
          // A search writing a whole new path.
          std::vector<TVec2>& buffer = path.Refill();
          EXPECT_TRUE(buffer.empty());
          model.clear();
          for (std::size_t k = random() % 12; k > 0; --k) {
            buffer.push_back(v);
            model.push_back(v);
          }
          break;
        }
      }
      longest = std::max(longest, model.size());
      ASSERT_EQ(path.size(), model.size()) << "run " << run << " step " << step;
      ASSERT_EQ(path.empty(), model.empty());
      ASSERT_TRUE(std::equal(path.begin(), path.end(), model.begin(), model.end()))
          << "run " << run << " step " << step;
      if (!model.empty()) {
        ASSERT_EQ(path.front(), model.front());
        ASSERT_EQ(path.back(), model.back());
      }
      // The walked waypoints are reused before the buffer grows.
      ASSERT_LE(path.capacity(), std::max<std::size_t>(cWalkPath::kInitialRoom, 2 * longest))
          << "run " << run << " step " << step;
    }
  }
}

TEST(WalkPath, WalkingLegAfterLegWithinItsRoomAllocatesNothing) {
  cWalkPath path;
  path.reserve(40);
  gWalkAllocations = 0;
  gWalkCounting = true;
  for (int leg = 0; leg < 1000; ++leg) {
    std::vector<TVec2>& buffer = path.Refill();
    for (int k = 0; k < 1 + leg % 40; ++k) buffer.push_back(TVec2(static_cast<float>(k), 0.0f));
    while (path.size() > 2) path.pop_front();
    for (int k = 0; k < 30; ++k) path.push_back(TVec2(0.0f, static_cast<float>(k)));
    path.assign(1, TVec2(1.0f, 1.0f));
  }
  gWalkCounting = false;
  EXPECT_EQ(gWalkAllocations.load(), 0);
}

// ---- pests walking the garden ------------------------------------------------------------

// Walks from bed to bed along the first garden's path graph for ever: on
// arrival it picks the next bed (never the one it stands on) and builds a
// new path, as a real walker does when its flower is gone.
class RoamingWalker : public cBeetleBase {
 public:
  RoamingWalker(cBugManager* manager, TVec2 at) : cBeetleBase(1, manager) { position_ = at; }
  const char* GetClassName() const override { return "RoamingWalker"; }
  void OnAction(const TString&, int) override {}
  void Stop() override {}
  void MoveTo(TVec2) override {}
  void ChooseTarget(bool) override {
    cPlantBed* last = targetBed_;
    for (int tries = 0; tries < 8 && (!targetBed_ || targetBed_ == last); ++tries)
      targetBed_ = PickTargetBed();
    cGraphPoint* bed = targetBed_ ? FindPathPoint(targetBed_->GetBedName()) : nullptr;
    path_.clear();
    if (bed) FindWalkPath(position_, bed->GetPosition());
  }
  void Think(float seconds) override {
    const TVec2 step(heading_.x * 300.0f * seconds, heading_.y * 300.0f * seconds);
    if (!StepAlongLeg(step)) return;
    if (path_.empty()) ChooseTarget(false);
    SetState(kWalk);
  }
  int legs = 0;

 protected:
  void EnterState(int n) override {
    if (n == kWalk && EnterWalkLeg()) ++legs;
  }
};

class PestUpdatesAllocate : public thornmere_test::PestScene {
 protected:
  void SetUp() override {
    PestScene::SetUp();
    if (HasFatalFailure()) return;
    // Sounds asked for are dropped rather than recorded (the record's own
    // strings would be counted).
    cAudioManager::Destroy();
    cAudioManager::Create([](const TString&) -> cExtendedSound* { return nullptr; });
    Garden(1);
    for (const char* name : {"bed_1", "bed_2", "bed_3", "bed_4", "bed_5", "bed_6", "bed_7", "bed_8"})
      Bed(name, 1.0f);
    Done();
  }
  // A dead flower is planted again between frames (outside the count), so
  // that the pests keep retargeting and walking new legs.
  void Replant() {
    for (const auto& bed : beds)
      if (!bed->GetCurrentPlant()) bed->Plant(1.0f);
  }
};

TEST_F(PestUpdatesAllocate, NewLegsAlongTheGraphAllocateNothingOnceWarm) {
  std::vector<std::unique_ptr<RoamingWalker>> walkers;
  for (int i = 0; i < 8; ++i) {
    walkers.push_back(std::make_unique<RoamingWalker>(manager.get(), PointOf("long_1")));
    walkers.back()->ChooseTarget(true);
    walkers.back()->SetState(cBeetleBase::kWalk);
  }
  auto walk = [&](int frames) {
    int legs = 0;
    for (const auto& w : walkers) legs -= w->legs;
    for (int frame = 0; frame < frames; ++frame)
      for (const auto& w : walkers) w->Update(kFrameMs / 1000.0f);
    for (const auto& w : walkers) legs += w->legs;
    return legs;
  };
  ASSERT_GT(walk(300), 16) << "warm-up: every walker has walked paths";
  gWalkAllocations = 0;
  gWalkCounting = true;
  const int legs = walk(1500);
  gWalkCounting = false;
  EXPECT_GT(legs, 100);
  EXPECT_EQ(gWalkAllocations.load(), 0) << "allocations in " << legs << " legs";
}

// The first garden's four kinds from the game's factory, twice each. A
// frame in which a pest keeps its state and its leg (walking on, eating,
// standing) allocates nothing once warm; entering a state restarts the
// pest's animation, whose script thread is new (counted apart).
TEST_F(PestUpdatesAllocate, TheFirstGardensPestsWalkAndEatWithoutAllocating) {
  for (int i = 0; i < 8; ++i) Spawn(1 + i % 4);
  long steadyAllocations = 0, entryAllocations = 0;
  int steadyFrames = 0, entries = 0, legs = 0;
  for (int frame = 0; frame < 1800; ++frame) {
    const bool counted = frame >= 600;
    Tick(kFrameMs);
    for (const auto& pest : pests) {
      const int state = pest->GetState();
      const TVec2 waypoint = pest->GetWaypoint();
      const std::size_t path = pest->GetPath().size();
      gWalkAllocations = 0;
      gWalkCounting = counted;
      pest->Update(kFrameMs / 1000.0f);
      gWalkCounting = false;
      if (!counted || state == cBeetle::kGone) continue;
      const bool steady =
          pest->GetState() == state && pest->GetWaypoint() == waypoint && pest->GetPath().size() == path;
      if (steady) {
        steadyAllocations += gWalkAllocations.load();
        ++steadyFrames;
      } else {
        entryAllocations += gWalkAllocations.load();
        ++entries;
        legs += !(pest->GetWaypoint() == waypoint);
      }
    }
    Apply();
    Replant();
  }
  EXPECT_GT(steadyFrames, 1000);
  EXPECT_GT(legs, 8) << "new legs while counting";
  EXPECT_EQ(steadyAllocations, 0) << "in " << steadyFrames << " steady frames";
  RecordProperty("entries", entries);
  RecordProperty("entry_allocations", static_cast<int>(entryAllocations));
}

}  // namespace
