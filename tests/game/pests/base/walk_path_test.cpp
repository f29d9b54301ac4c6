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
#include <map>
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

// The first garden's four kinds from the game's factory, twice each. Once
// warm, neither a frame in which a pest keeps its state and its leg
// (walking on, eating, standing) allocates, nor one that enters a state
// (the animation restarts on the script state the pest keeps for it).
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
  EXPECT_GT(entries, 8);
  EXPECT_EQ(entryAllocations, 0) << "in " << entries << " entries";
  RecordProperty("entries", entries);
  RecordProperty("entry_allocations", static_cast<int>(entryAllocations));
}

// The first garden's kinds through every change of state a day brings
// them, with the player acting between frames: walking legs, eating and
// retargeting, the stops of the kind that stands (its stand effect started
// anew each time), whacks (the slowdown, the wanderer's stun), the magnet
// drawing a pest in and freezing it and the thaw, hiding behind eyes and
// coming out, dying. A pest builds its animations' script states as it is
// made, so no update allocates, those that change the state included, not
// even the first ones of a pest made behind its eyes.
TEST_F(PestUpdatesAllocate, ThroughEveryChangeOfStateUpdatesAllocateNothing) {
  // The states of the kind that stops (2-4) and the wanderer's stun.
  constexpr int kToStand = 2, kStand = 3, kToMove = 4, kStunned = 5;
  auto hidden = [](const cBeetleBase& pest) {
    return pest.GetDecoy() != nullptr && pest.GetDecoy()->GetState() != cBeetle::kGone;
  };
  // The hiding kind is made again until it comes behind its eyes.
  auto spawnBehindEyes = [&] {
    for (int tries = 0; tries < 60; ++tries) {
      if (hidden(Spawn(3))) return true;
      pests.pop_back();
    }
    return false;
  };
  for (int type : {1, 2, 4, 1, 2, 4}) Spawn(type);
  ASSERT_TRUE(spawnBehindEyes());
  ASSERT_TRUE(spawnBehindEyes());

  // What the player does between frames (never counted): whacks on the
  // pests that would survive them, the magnet on those walking in the open.
  auto whackAll = [&](int keepHitPoints) {
    for (const auto& pest : pests)
      if (pest->GetState() != cBeetle::kGone && pest->GetHitPoints() > keepHitPoints) Whack(*pest);
  };
  auto magnet = [&] {
    for (const auto& pest : pests)
      if (pest->GetState() == cBeetleBase::kWalk && !hidden(*pest)) pest->MoveTo(PointOf("bed_4"));
  };
  // A frame; the updates of the pests marked counted are counted.
  long allocations = 0;
  int countedUpdates = 0;
  std::map<std::pair<int, int>, int> changes;
  int legs = 0;
  auto frame = [&](const std::vector<bool>& counted) {
    Tick(kFrameMs);
    for (std::size_t i = 0; i < pests.size(); ++i) {
      cBeetleBase& pest = *pests[i];
      const int state = pest.GetState();
      const TVec2 waypoint = pest.GetWaypoint();
      const bool count = i < counted.size() && counted[i];
      gWalkAllocations = 0;
      gWalkCounting = count;
      pest.Update(kFrameMs / 1000.0f);
      gWalkCounting = false;
      if (!count) continue;
      allocations += gWalkAllocations.load();
      ++countedUpdates;
      if (pest.GetState() != state) ++changes[{state, pest.GetState()}];
      legs += pest.GetState() == cBeetleBase::kWalk && !(pest.GetWaypoint() == waypoint);
    }
    Apply();
    Replant();
  };
  // A warm-up of plain frames, then the day's goings-on counted: whacks
  // first (a frozen pest has one hit point left), the magnet twice.
  const std::vector<bool> none(pests.size(), false), all(pests.size(), true);
  for (int f = 0; f < 300; ++f) frame(none);
  for (int f = 0; f < 900; ++f) {
    if (f == 100 || f == 200) whackAll(1);
    if (f == 350 || f == 700) magnet();
    frame(all);
  }
  EXPECT_EQ(allocations, 0) << "in " << countedUpdates << " updates";

  // Two more pests made behind their eyes, counted from their first
  // update: they hide, come out and go about; then the day ends in whacks.
  const std::size_t first = pests.size();
  ASSERT_TRUE(spawnBehindEyes());
  ASSERT_TRUE(spawnBehindEyes());
  const std::vector<bool> everyone(pests.size(), true);
  int hiddenUpdates = 0, cameOut = 0;
  for (int f = 0; f < 600; ++f) {
    std::vector<int> before;
    for (std::size_t i = first; i < pests.size(); ++i) {
      hiddenUpdates += hidden(*pests[i]);
      before.push_back(pests[i]->GetState());
    }
    frame(everyone);
    for (std::size_t i = first; i < pests.size(); ++i)
      cameOut += before[i - first] == cBeetleBase::kAppear && pests[i]->GetState() != cBeetleBase::kAppear;
  }
  EXPECT_EQ(cameOut, 2);
  EXPECT_GT(hiddenUpdates, 20);
  // Everything is whacked to death; the dead and their eyes go on updating.
  int kills = 0;
  for (int f = 0; f < 200; ++f) {
    for (const auto& pest : pests) {
      const bool alive = pest->GetState() != cBeetle::kGone;
      Whack(*pest);
      kills += alive && pest->GetState() == cBeetle::kGone;
    }
    frame(everyone);
  }
  EXPECT_EQ(allocations, 0) << "in " << countedUpdates << " updates";
  EXPECT_GE(kills, 9);

  // The round went through the changes it is about.
  auto seen = [&](int from, int to) {
    auto it = changes.find({from, to});
    return it == changes.end() ? 0 : it->second;
  };
  EXPECT_GT(legs, 20);
  EXPECT_GT(seen(cBeetleBase::kWalk, cBeetleBase::kEat), 0);
  EXPECT_GT(seen(cBeetleBase::kEat, cBeetleBase::kWalk), 0);
  EXPECT_GT(seen(cBeetleBase::kWalk, cBeetleBase::kFrozen), 0) << "magnet";
  EXPECT_GT(seen(cBeetleBase::kFrozen, cBeetleBase::kWalk) + seen(cBeetleBase::kFrozen, cBeetleBase::kEat),
            0);
  EXPECT_GT(seen(cBeetleBase::kWalk, kToStand), 0);
  EXPECT_GT(seen(kToStand, kStand), 0);
  EXPECT_GT(seen(kStand, kToMove), 0);
  EXPECT_GT(seen(kToMove, cBeetleBase::kWalk), 0);
  EXPECT_GT(seen(kStunned, cBeetleBase::kWalk) + seen(kStunned, cBeetleBase::kEat) + seen(kStunned, kStand),
            0)
      << "a whacked wanderer's stun ending";
  for (const auto& [change, n] : changes)
    RecordProperty(std::to_string(change.first) + "_to_" + std::to_string(change.second), n);
}

}  // namespace
