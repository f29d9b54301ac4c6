// The walk machinery of the pests' base on a small walking kind that
// follows the first garden's shipped path graph to a bed and eats there:
// legs along the graph's shortest path, the arrival rule, the straight
// line without a way, and the walk entry that retargets at most once and
// otherwise waits on its spot, even in a garden whose only bed is where
// the pest stands (run on a small thread stack, where entering Walk from
// Walk's own entry would soon overflow it).
#include <gtest/gtest.h>
#include <pthread.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "game/garden/paths/graph.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/base/spawn_manager.h"
#include "tests/support/pests/test_bed.h"
#include "tests/support/plants/plant_scene.h"

namespace {

using thornmere_test::TestBed;

struct WalkNoOwner : IPestOwner {
  void GenerateBug(int) override {}
};

// Walks to its bed along the path graph at a fixed speed and eats there;
// a bed without a flower on arrival, or a flower that dies under it, sends
// it to another bed. Its ChooseTarget walks nothing when it stands on the
// bed's point already (an empty path), which the walk entry must bear.
class LegWalker : public cBeetleBase {
 public:
  LegWalker(cBugManager* manager, TVec2 at, float speed) : cBeetleBase(1, manager), speed_(speed) {
    position_ = at;
  }
  const char* GetClassName() const override { return "LegWalker"; }
  void OnAction(const TString&, int) override {}
  void Stop() override {
    SetState(kFrozen);
    drawnByMagnet_ = false;
  }
  void MoveTo(TVec2) override {}
  void ChooseTarget(bool) override {
    ++chosen;
    if (!targetBed_) targetBed_ = PickTargetBed();
    cGraphPoint* bed = targetBed_ ? FindPathPoint(targetBed_->GetBedName()) : nullptr;
    path_.clear();
    if (!bed) {
      Leave("no way to a bed");
      return;
    }
    const TVec2 to = bed->GetPosition();
    const TVec2 d(to.x - position_.x, to.y - position_.y);
    if (d.Length() > 1.0f) FindWalkPath(position_, to);
  }
  void Think(float seconds) override {
    if (state_ == kWalk) {
      const TVec2 step(heading_.x * speed_ * seconds, heading_.y * speed_ * seconds);
      if (!StepAlongLeg(step)) return;
      ++arrivals;
      if (!path_.empty())
        SetState(kWalk);
      else if (targetBed_ && targetBed_->GetCurrentPlant())
        SetState(kEat);
      else {
        targetBed_ = nullptr;
        ChooseTarget(false);
        SetState(kWalk);
      }
    } else if (state_ == kEat && !(targetBed_ && targetBed_->DamagePlant(seconds))) {
      targetBed_ = nullptr;
      ChooseTarget(false);
      SetState(kWalk);
    }
  }

  int chosen = 0;
  int arrivals = 0;
  int legs = 0;
  int waits = 0;

 protected:
  void EnterState(int n) override {
    if (n != kWalk) return;
    if (EnterWalkLeg())
      ++legs;
    else
      ++waits;
  }

 private:
  float speed_;
};

class BeetleWalk : public thornmere_test::PlantScene {
 protected:
  void SetUp() override {
    PlantScene::SetUp();
    if (HasFatalFailure()) return;
    Set("curr_garden", 1);
    Set("hint_pest", 2);
    manager.PlanDay(60.0f);  // the first garden's path graph
    ASSERT_NE(manager.GetPathGraph(), nullptr);
  }
  TVec2 PointOf(const char* name) {
    cGraphPoint* p = manager.GetPathGraph()->FindPointByProperty(TString("name"), TString(name));
    return p ? p->GetPosition() : TVec2(-1.0f, -1.0f);
  }

  WalkNoOwner owner;
  cPestSpawnManager manager{&owner};
};

TEST_F(BeetleWalk, FollowsTheGraphLegByLegToItsBedAndEats) {
  TestBed bed("bed_7", TPoint(550, 500), 2.0f);
  manager.SetBeds({&bed});
  const TVec2 start = PointOf("long_1");
  LegWalker pest(&manager, start, 120.0f);
  pest.ChooseTarget(true);
  std::list<TVec2> expected;
  ASSERT_TRUE(manager.GetPathGraph()->FindPath(start, PointOf("bed_7"), expected, false));
  expected.pop_front();
  ASSERT_EQ(std::vector<TVec2>(pest.GetPath().begin(), pest.GetPath().end()),
            std::vector<TVec2>(expected.begin(), expected.end()))
      << "the shortest way, its start taken off";
  pest.SetState(cBeetleBase::kWalk);
  EXPECT_EQ(pest.GetWaypoint(), expected.front());
  const TVec2 h = pest.GetHeading();
  EXPECT_NEAR(std::sqrt(h.x * h.x + h.y * h.y), 1.0f, 1e-6f);
  EXPECT_EQ(pest.GetDirection(), cBeetleBase::DirectionIndex(h));

  // Every waypoint is reached exactly (a step never overshoots), in order.
  std::vector<TVec2> reached;
  for (int frame = 0; frame < 2000 && pest.GetState() == cBeetleBase::kWalk; ++frame) {
    const int before = pest.arrivals;
    pest.Update(1.0f / 30.0f);
    if (pest.arrivals != before) reached.push_back(pest.GetFloatPosition());
  }
  EXPECT_EQ(reached, std::vector<TVec2>(expected.begin(), expected.end()));
  EXPECT_EQ(pest.GetState(), cBeetleBase::kEat);
  EXPECT_EQ(pest.legs, static_cast<int>(expected.size()));
  EXPECT_EQ(pest.waits, 0);
  for (int frame = 0; frame < 90; ++frame) pest.Update(1.0f / 30.0f);
  EXPECT_EQ(bed.GetCurrentPlant(), nullptr) << "two seconds of bites at 1 per second";
}

TEST_F(BeetleWalk, WalksAStraightLineWhereTheGraphHasNoWay) {
  // From a point whose nearest graph point is the bed's own: no way.
  TestBed bed("bed_1", TPoint(250, 330), 5.0f);
  manager.SetBeds({&bed});
  const TVec2 start(262.0f, 341.0f);
  LegWalker pest(&manager, start, 1.0f);
  pest.ChooseTarget(true);
  ASSERT_EQ(pest.GetPath().size(), 1u);
  EXPECT_EQ(pest.GetPath().front(), PointOf("bed_1"));
}

TEST_F(BeetleWalk, StepsArriveOnlyWhenTheyReachTheWaypoint) {
  TestBed bed("bed_1", TPoint(250, 330), 5.0f);
  manager.SetBeds({&bed});
  struct Case {
    const char* what;
    float speed;  // pixels per second, one-second frames
    bool arrives;
  };
  // The bed's point lies 10 to the right of the pest.
  const Case cases[] = {
      {"a short step moves", 4.0f, false},
      {"a zero speed stays put", 0.0f, false},
      {"a step of exactly the distance arrives", 10.0f, true},
      {"a longer step stops on the waypoint", 25.0f, true},
  };
  for (const Case& c : cases) {
    LegWalker pest(&manager, TVec2(240.0f, 330.0f), c.speed);
    pest.ChooseTarget(true);
    pest.SetState(cBeetleBase::kWalk);
    pest.Update(1.0f);
    const TVec2 at = pest.GetFloatPosition();
    EXPECT_EQ(pest.arrivals, c.arrives ? 1 : 0) << c.what;
    EXPECT_FLOAT_EQ(at.x, c.arrives ? 250.0f : 240.0f + c.speed) << c.what;
    EXPECT_FLOAT_EQ(at.y, 330.0f) << c.what;
  }
}

TEST_F(BeetleWalk, AnEmptyPathRetargetsOnceThenWaitsOnItsSpot) {
  TestBed bed("bed_2", TPoint(400, 330), 5.0f);
  manager.SetBeds({&bed});
  const TVec2 on = PointOf("bed_2");
  LegWalker pest(&manager, on, 100.0f);
  pest.ChooseTarget(true);
  ASSERT_TRUE(pest.GetPath().empty()) << "standing on the bed's point";
  const int direction = pest.GetDirection();
  pest.SetState(cBeetleBase::kWalk);
  EXPECT_EQ(pest.chosen, 2) << "one retarget in the entry";
  EXPECT_EQ(pest.waits, 1);
  EXPECT_EQ(pest.GetState(), cBeetleBase::kWalk);
  EXPECT_EQ(pest.GetWaypoint(), on) << "the waypoint is its position";
  EXPECT_EQ(pest.GetHeading(), TVec2());
  EXPECT_EQ(pest.GetDirection(), direction);
  EXPECT_EQ(pest.GetTargetBed(), &bed);
  // The next frame's arrival: the bed has its flower, so it eats.
  pest.Update(0.1f);
  EXPECT_EQ(pest.arrivals, 1);
  EXPECT_EQ(pest.GetState(), cBeetleBase::kEat);
}

// One bed, the pest eating on its point, the flower dies: every retarget
// picks the same bed, where the pest already stands.
void* EatWhileTheOnlyFlowerDies(void* arg) {
  auto* pest = static_cast<LegWalker*>(arg);
  for (int frame = 0; frame < 600; ++frame) pest->Update(1.0f / 30.0f);
  return nullptr;
}

TEST_F(BeetleWalk, TheOnlyBedsFlowerDyingUnderItLeavesThePestWaitingNotRecursing) {
  TestBed bed("bed_3", TPoint(550, 330), 0.5f);
  manager.SetBeds({&bed});
  LegWalker pest(&manager, PointOf("bed_3"), 100.0f);
  pest.ChooseTarget(true);
  pest.SetState(cBeetleBase::kWalk);
  pest.Update(1.0f / 30.0f);
  ASSERT_EQ(pest.GetState(), cBeetleBase::kEat);

  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, 256 * 1024);
  pthread_t thread;
  ASSERT_EQ(pthread_create(&thread, &attr, &EatWhileTheOnlyFlowerDies, &pest), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);

  EXPECT_EQ(bed.GetCurrentPlant(), nullptr);
  EXPECT_EQ(pest.GetState(), cBeetleBase::kWalk) << "waiting on its spot";
  EXPECT_EQ(pest.GetFloatPosition(), PointOf("bed_3"));
  EXPECT_GT(pest.waits, 500) << "it waited frame after frame";
  EXPECT_LE(pest.chosen, 2 * 600 + 2) << "at most two choices a frame";
}

}  // namespace
