// The broadcast actions through the object manager, on fake plants, beds,
// buds and pests: which objects qualify (kind, tag, distance with its exact
// bounds), what each receives, and the watering sounds.
#include "game/garden/actions/broadcasts.h"

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/framework/audio/audio_manager.h"
#include "game/framework/data/random_pool.h"
#include "game/framework/data/random_range.h"
#include "game/garden/actions/garden_kinds.h"
#include "game/garden/actions/object_manager.h"
#include "tests/support/log_capture.h"

namespace {

// A garden object of a kind, recording "<id>:<name>:<event>" and moves.
class FakeGardenObject : public cGameObject {
 public:
  // A null kind makes a plain object: IsKindOf then answers only for the kinds cGameObject itself
  // knows. Every fake shares the test's log, which must outlive it.
  FakeGardenObject(std::string id, std::vector<std::string>* log, cGameClassId kind, TPoint at)
      : id_(std::move(id)), log_(log), kind_(kind) {
    SetPosition(at);
  }
  ~FakeGardenObject() override { Unregister(); }
  const char* GetClassName() const override { return "FakeGardenObject"; }
  bool IsKindOf(cGameClassId id) const override {
    // The null check keeps a plain object from matching a null id by accident.
    return (kind_ && id == kind_) || cGameObject::IsKindOf(id);
  }
  void OnAction(const TString& name, int event) override {
    log_->push_back(id_ + ":" + name.CStr() + ":" + std::to_string(event));
  }

 protected:
  std::string id_;
  std::vector<std::string>* log_;

 private:
  cGameClassId kind_;
};

// Carries both the bed kind and the ISeedbed interface, so a broadcast can find it by kind and
// then ask for its plant. A null plant stands for an empty bed. The plant is not owned.
class FakeBed : public FakeGardenObject, public ISeedbed {
 public:
  FakeBed(std::string id, std::vector<std::string>* log, cGameObject* plant)
      : FakeGardenObject(std::move(id), log, PlantBedClassId(), TPoint(0, 0)), plant_(plant) {}
  bool IsDug() const override { return true; }
  cGameObject* GetCurrentPlant() const override { return plant_; }

 private:
  cGameObject* plant_;
};

// Has the beetle kind and the IPest interface together; the impostor in the pest test has the kind
// alone. MoveTo logs the target cut to whole numbers, so the tests aim at integral points.
class FakePest : public FakeGardenObject, public IPest {
 public:
  FakePest(std::string id, std::vector<std::string>* log, TPoint at)
      : FakeGardenObject(std::move(id), log, BeetleClassId(), at) {}
  void MoveTo(TVec2 target) override {
    log_->push_back(id_ + ":MoveTo(" + std::to_string(static_cast<int>(target.x)) + "," +
                    std::to_string(static_cast<int>(target.y)) + ")");
  }
};

class Broadcasts : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override { manager = cGameObjectManager::Create(); }
  // The objects go first because their destructors call Unregister, which belongs before the
  // manager is destroyed.
  void TearDown() override {
    objects.clear();
    cGameObjectManager::Destroy();
    cAudioManager::Destroy();
  }
  // Builds an object, registers it and keeps ownership in objects. The returned pointer stays
  // valid until TearDown, since moving the unique_ptr does not move the object. Registration order
  // is also the order in which the expected logs list the receivers.
  template <class T, class... A>
  T* Add(A&&... args) {
    auto object = std::make_unique<T>(std::forward<A>(args)...);
    T* raw = object.get();
    raw->Register();
    objects.push_back(std::move(object));
    return raw;
  }
  FakeGardenObject* Plant(const std::string& id, int x, int y) {
    return Add<FakeGardenObject>(id, &log, ProductivePlantClassId(), TPoint(x, y));
  }
  FakeGardenObject* Plain(const std::string& id, int x, int y) {
    return Add<FakeGardenObject>(id, &log, nullptr, TPoint(x, y));
  }
  // Broadcasts the action and applies the queue; the log it left.
  std::string Apply(aAction* action) {
    // Drops what earlier actions left, so the result holds this broadcast alone. Events arrive
    // only once the queue is processed, and an empty result means that no object was sent
    // anything. The action is not deleted here; callers pass a new one each time.
    log.clear();
    manager->BroadcastAction(action);
    manager->GM_ProcessGOActions();
    std::string out;
    for (const std::string& l : log) out += (out.empty() ? "" : " ") + l;
    return out;
  }

  cGameObjectManager* manager = nullptr;
  std::vector<std::string> log;
  std::vector<std::unique_ptr<cGameObject>> objects;
};

TEST_F(Broadcasts, FertiliseReachesPlantsFromTenUpToTheRadius) {
  Plant("near", 5, 5);        // 7.07: too close
  Plant("ten", 10, 0);        // exactly 10: included
  Plant("far", 1000, 700);    // 1220.7
  // 1200 squared plus 1600 squared is 4,000,000, the square of 2000, so the bound is hit without
  // rounding. One unit further in x gives 4,002,401, about 2000.6, and falls outside.
  Plant("edge", 1200, 1600);  // exactly 2000: included
  Plant("beyond", 1201, 1600);
  // At about 707 from the origin it lies well inside the range, so only its kind can keep it out.
  Plain("rock", 500, 500);  // not a plant
  EXPECT_EQ(Apply(new cActFertilize(TString("FertilizePlants"), TVec2(0, 0), 2000)),
            "ten:FertilizePlants:1 far:FertilizePlants:1 edge:FertilizePlants:1");
  // Around a point of its own: the fertiliser bud's radius.
  EXPECT_EQ(Apply(new cActFertilize(TString("SuperFertilize"), TVec2(1000, 730), 30)),
            "far:SuperFertilize:1");
}

TEST_F(Broadcasts, HarvestTakesTaggedObjectsStrictlyInsideTheRadius) {
  // Both tagged objects stand at (50, 0). From the origin they are exactly 50 away and a radius of
  // 50 takes neither; from (0.1, 0) they are 49.9 away and it takes both.
  Add<FakeGardenObject>("at50", &log, nullptr, TPoint(50, 0))->AddActionTag(TString("CollectHarvest"));
  Add<FakeGardenObject>("at49.9", &log, nullptr, TPoint(50, 0))->AddActionTag(TString("CollectHarvest"));
  // Lies at the centre of the search, so the missing tag is the one thing that excludes it.
  Plain("untagged", 0, 0);
  // The action at (0.1, 0): the second bud is 49.9 away; the first is
  // tested from the origin.
  EXPECT_EQ(Apply(new cActCollectHarvest(TVec2(0, 0), 50)), "");
  EXPECT_EQ(Apply(new cActCollectHarvest(TVec2(0.1f, 0), 50)),
            "at50:CollectHarvest:1 at49.9:CollectHarvest:1");
  EXPECT_EQ(Apply(new cActCollectHarvest(TVec2(0, 0), 2000)),
            "at50:CollectHarvest:1 at49.9:CollectHarvest:1");
}

TEST_F(Broadcasts, DestroyPlantReachesOnlyTheFirstBedHoldingThePlant) {
  FakeGardenObject* plant = Plant("plant", 0, 0);
  // Registered ahead of the others, so an action that took the first bed without comparing plants
  // would show up here.
  Add<FakeBed>("empty", &log, nullptr);
  Add<FakeBed>("first", &log, plant);
  Add<FakeBed>("second", &log, plant);
  EXPECT_EQ(Apply(new cActDestroyPlant(plant)), "first:DestroyPlant:1");
  EXPECT_EQ(Apply(new cActDestroyPlant(nullptr)), "") << "no plant: not the empty bed either";
}

TEST_F(Broadcasts, PestsAreMovedOrTaggedAndObjectsWithoutTheInterfaceAreSkipped) {
  // The order of these calls fixes the indexes used below: objects[0] is near, [1] far, [2] the
  // impostor and [3] the plant.
  FakePest* near = Add<FakePest>("near", &log, TPoint(100, 0));
  FakePest* far = Add<FakePest>("far", &log, TPoint(400, 300));
  // Answers for the pest kind but is not a pest: skipped, said once.
  Add<FakeGardenObject>("impostor", &log, BeetleClassId(), TPoint(0, 0));
  Plant("plant", 0, 0);
  EXPECT_EQ(Apply(new cActPestMagnet(TVec2(300, 30))), "near:MoveTo(300,30) far:MoveTo(300,30)");
  // A second broadcast meets the impostor again, yet the log count below must stay at one.
  EXPECT_EQ(Apply(new cActPestMagnet(TVec2(1, 2))), "near:MoveTo(1,2) far:MoveTo(1,2)");
  EXPECT_EQ(CountOf("without its interface"), 1);
  // The hint: tags only, no event; the radius is inclusive; twice is once.
  near->AddActionTag(TString("HintClickMe"));
  // The far pest at (400, 300) is exactly 500 from the origin. The empty result shows that the
  // hint sends no event, so its effect is read from the tags.
  EXPECT_EQ(Apply(new cActBeetleClick(TVec2(0, 0), 500)), "");
  EXPECT_EQ(Apply(new cActBeetleClick(TVec2(0, 0), 500)), "");
  EXPECT_EQ(near->GetActionTags().size(), 1u);
  EXPECT_TRUE(far->HasActionTag(TString("HintClickMe")));
  // The hint asks only for the kind: the impostor is tagged, the plant not.
  EXPECT_TRUE(objects[2]->HasActionTag(TString("HintClickMe")));
  EXPECT_FALSE(objects[3]->HasActionTag(TString("HintClickMe")));
  // Five units from the point (1000, 5) used below: a radius of 4.99 misses it and 5.0 reaches it.
  FakePest* rim = Add<FakePest>("rim", &log, TPoint(1000, 0));
  EXPECT_EQ(Apply(new cActBeetleClick(TVec2(1000, 5), 4.99f)), "");
  EXPECT_FALSE(rim->HasActionTag(TString("HintClickMe")));
  EXPECT_EQ(Apply(new cActBeetleClick(TVec2(1000, 5), 5.0f)), "");
  EXPECT_TRUE(rim->HasActionTag(TString("HintClickMe"))) << "the radius is inclusive";
}

TEST_F(Broadcasts, WateringPlaysOneOfFiveSoundsThenTheRainAndWatersEveryPlant) {
  std::vector<std::string> played;
  // Records each requested path and returns no sound object, so nothing is really played.
  cAudioManager::Create([&played](const TString& name) -> cExtendedSound* {
    played.push_back(name.CStr());
    return nullptr;
  });
  Plant("a", 0, 0);
  // About 4243 from the origin, further than the 2000 used elsewhere: watering is expected to
  // reach it all the same.
  Plant("b", 3000, 3000);
  Plain("rock", 0, 0);
  std::set<std::string> variants;
  for (uint32_t seed = 1; seed <= 60; ++seed) {
    // Seeding, drawing once and seeding again predicts the action's own draw, as the same seed
    // repeats the same sequence. This holds only while the action's first draw is the same
    // RandRange(1, 5).
    GetGameRandom().Seed(seed);
    const int drawn = RandRange(1, 5);
    GetGameRandom().Seed(seed);
    played.clear();
    aAction* water = new cActWaterPlants();
    // Both sounds are requested by the constructor, before the action is broadcast. The assert
    // also guards the two indexed reads below.
    ASSERT_EQ(played.size(), 2u);
    EXPECT_EQ(played[0], "audio/sfx/game/player_water_plant" + std::to_string(drawn) + ".ogg");
    EXPECT_EQ(played[1], "audio/sfx/game/rain_potion_effect.ogg");
    variants.insert(played[0]);
    EXPECT_EQ(Apply(water), "a:WaterPlants:1 b:WaterPlants:1");
  }
  // Sixty seeds must between them produce each number from 1 to 5, which shows both ends of the
  // range are included.
  EXPECT_EQ(variants.size(), 5u);
}

TEST_F(Broadcasts, StartedInsteadOfBroadcastTheyAreDroppedWithoutEffect) {
  // At distance 100 a broadcast fertiliser would reach this plant, so the empty log at the end
  // shows that starting the action sends nothing.
  Plant("a", 100, 0);
  manager->GM_ProcessGOActions();
  log.clear();
  manager->StartAction(new cActFertilize(TString("FertilizePlants"), TVec2(0, 0), 2000));
  manager->StartAction(new cActBypass(TString("EndDay")));
  // Both count as persistent when started and leave the current action null; a single Update then
  // drops them.
  EXPECT_EQ(manager->GetPersistentCount(), 2u);
  EXPECT_EQ(manager->GetCurrentAction(), nullptr);
  manager->Update(0.1f);
  EXPECT_EQ(manager->GetPersistentCount(), 0u);
  EXPECT_TRUE(log.empty());
}

}  // namespace
