// Broadcast actions: each applies one effect, once, to every registered
// object that qualifies, when the object manager applies its queue
// (cGameObjectManager::BroadcastAction, which owns and frees them).
//
// Distances are Euclidean, in floats, between the object's position and the
// action's position. The comparisons are exact: harvesting excludes an
// object at exactly the radius, fertilising and the pest hint include it,
// and fertilising skips objects closer than 10.
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/framework/objects/game_object.h"
#include "game/garden/actions/action.h"

// The planted flowers with 10 <= distance <= radius get the action's name
// ("FertilizePlants", "SuperFertilize").
class cActFertilize : public aAction {
 public:
  cActFertilize(const TString& name, TVec2 position, float radius);
  bool OnObjectEvent(cGameObject* object, int event) override;
  bool Update(float) override { return false; }
  bool IsPersistent() const override { return true; }
  void OnStartPersistent() override {}
  TString GetName() const override { return name_; }

 private:
  TString name_;
  TVec2 position_;
  float radius_;
};

// Every planted flower gets "WaterPlants". Making one plays a watering
// sound (one of five, drawn) and then the rain sound.
class cActWaterPlants : public aAction {
 public:
  cActWaterPlants();
  bool OnObjectEvent(cGameObject* object, int event) override;
  bool Update(float) override { return false; }
  bool IsPersistent() const override { return true; }
  void OnStartPersistent() override {}
  TString GetName() const override { return TString(kNullActionName); }
};

// The objects tagged "CollectHarvest" with distance < radius get
// "CollectHarvest".
class cActCollectHarvest : public aAction {
 public:
  cActCollectHarvest(TVec2 position, float radius);
  bool OnObjectEvent(cGameObject* object, int event) override;
  bool Update(float) override { return false; }
  bool IsPersistent() const override { return true; }
  void OnStartPersistent() override {}
  TString GetName() const override { return TString(kNullActionName); }

 private:
  TVec2 position_;
  float radius_;
};

// The first seedbed, in the manager's order, whose current plant is the
// given one gets "DestroyPlant"; no other bed does. The plant is not owned:
// the action watches its liveness, so once that plant is gone the action
// reaches no bed, even one whose new plant took the old one's address.
class cActDestroyPlant : public aAction {
 public:
  explicit cActDestroyPlant(cGameObject* plant)
      : plant_(plant), alive_(plant ? plant->WatchAlive() : nullptr) {}
  bool OnObjectEvent(cGameObject* object, int event) override;
  bool Update(float) override { return false; }
  bool IsPersistent() const override { return true; }
  void OnStartPersistent() override {}
  TString GetName() const override { return TString(kNullActionName); }

 private:
  cGameObject* plant_;
  std::shared_ptr<const bool> alive_;
};

// Every pest is sent toward the position.
class cActPestMagnet : public aAction {
 public:
  explicit cActPestMagnet(TVec2 position) : position_(position) {}
  bool OnObjectEvent(cGameObject* object, int event) override;
  bool Update(float) override { return false; }
  bool IsPersistent() const override { return true; }
  void OnStartPersistent() override {}
  TString GetName() const override { return TString(kNullActionName); }

 private:
  TVec2 position_;
};

// Every pest with distance <= radius gains the tag "HintClickMe" (no event
// is sent).
class cActBeetleClick : public aAction {
 public:
  cActBeetleClick(TVec2 position, float radius) : position_(position), radius_(radius) {}
  bool OnObjectEvent(cGameObject* object, int event) override;
  bool Update(float) override { return false; }
  bool IsPersistent() const override { return true; }
  void OnStartPersistent() override {}
  TString GetName() const override { return TString(kNullActionName); }

 private:
  TVec2 position_;
  float radius_;
};
