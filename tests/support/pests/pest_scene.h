// A garden scene for the pest kinds' tests: the plants' scene (shipped
// assets, the cursor, the hints, the object manager, a manual clock), the
// real spawn manager of the current garden with its path and decoy graphs,
// seedbeds of tests/support/pests/test_bed.h, and the kinds built by the
// game's own factory.
//
//   class MyTest : public thornmere_test::PestScene {};
//   TEST_F(MyTest, ...) {
//     Garden(1);                                  // graphs of config/world1
//     TestBed& bed = Bed("bed_3", 5.0f);         // on the graph's point "bed_3"
//     Done();                                     // the beds to the manager
//     cBeetleBase& pest = Spawn(1);              // cBeetle::Create(1, manager)
//     Frames(30);                                 // 30 frames: clock, tasks, pests
//   }
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "game/framework/data/random_pool.h"
#include "game/garden/paths/graph.h"
#include "game/pests/base/beetle_base.h"
#include "game/pests/base/spawn_manager.h"
#include "game/pests/pest_factories.h"
#include "tests/support/pests/test_bed.h"
#include "tests/support/plants/plant_scene.h"

namespace thornmere_test {

class PestScene : public PlantScene {
 protected:
  struct NoReleases : IPestOwner {
    void GenerateBug(int) override {}
  };

  // One frame of the scenes: 35 ms.
  static constexpr uint32_t kFrameMs = 35;

  void SetUp() override {
    PlantScene::SetUp();
    if (HasFatalFailure()) return;
    RegisterPestFactories();
    Set("hint_pest", 2);
    Set("hint_pest_die", 2);
    Set("hint_bug_final_blow", 2);
    Set("hint_click_magnet_plant", 2);
  }
  void TearDown() override {
    pests.clear();
    manager.reset();
    beds.clear();
    PlantScene::TearDown();
  }

  // The garden's spawn manager with its day's graphs; the generator is
  // seeded afterwards (the day's plan draws from it).
  cPestSpawnManager& Garden(int garden, uint32_t seed = kSeed) {
    Set("curr_garden", garden);
    pests.clear();
    manager = std::make_unique<cPestSpawnManager>(&owner);
    manager->PlanDay(60.0f);
    GetGameRandom().Seed(seed);
    return *manager;
  }
  // A bed on the path graph's point of the name (the origin without one),
  // its flower of the hit points (none for 0).
  TestBed& Bed(const char* name, float plantHitPoints) {
    cGraph* graph = manager->GetPathGraph();
    cGraphPoint* point = graph ? graph->FindPointByProperty(TString("name"), TString(name)) : nullptr;
    const TVec2 at = point ? point->GetPosition() : TVec2();
    beds.push_back(std::make_unique<TestBed>(name, TPoint(static_cast<int>(at.x), static_cast<int>(at.y)),
                                             plantHitPoints));
    return *beds.back();
  }
  // The beds so far go to the manager.
  void Done() {
    std::vector<cPlantBed*> list;
    for (const auto& bed : beds) list.push_back(bed.get());
    manager->SetBeds(list);
  }
  // A pest of the current garden and the type through the game's factory.
  cBeetleBase& Spawn(int type) {
    std::unique_ptr<cBeetle> made = cBeetle::Create(type, manager.get());
    EXPECT_NE(made, nullptr) << "no kind for type " << type;
    pests.emplace_back(static_cast<cBeetleBase*>(made.release()));
    Apply();
    return *pests.back();
  }
  // Frames of the scene: the clock and its tasks (animations), then every
  // pest's update.
  void Frames(int count, float seconds = kFrameMs / 1000.0f) {
    for (int i = 0; i < count; ++i) {
      Tick(kFrameMs);
      for (const auto& pest : pests) pest->Update(seconds);
      Apply();
    }
  }
  // A whack as the object manager delivers it, while the pest is clickable.
  static bool Whack(cBeetleBase& pest) {
    if (!pest.HasActionTag(TString("GameClick"))) return false;
    pest.OnAction(TString("GameClick"), 3);
    pest.OnAction(TString("GameClick"), 2);
    return true;
  }
  TVec2 PointOf(const char* name) const {
    cGraph* graph = manager->GetPathGraph();
    cGraphPoint* point = graph ? graph->FindPointByProperty(TString("name"), TString(name)) : nullptr;
    return point ? point->GetPosition() : TVec2(-1.0f, -1.0f);
  }
  // The decoy places whose "free" is "1".
  int FreeDecoyPlaces() const {
    std::vector<cGraphPoint*> free;
    if (cGraph* places = manager->GetDecoyGraph())
      places->SelectPoints(cGraphFilter{{TString("free"), TString("1")}}, free);
    return static_cast<int>(free.size());
  }

  NoReleases owner;
  std::unique_ptr<cPestSpawnManager> manager;
  std::vector<std::unique_ptr<TestBed>> beds;
  std::vector<std::unique_ptr<cBeetleBase>> pests;
};

}  // namespace thornmere_test
