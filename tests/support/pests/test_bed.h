// A seedbed for the pests' tests: a name (its point's "name" in the path
// graph), the entry lists of the long and short approach, and a flower
// with hit points that bites wear down. The flower goes at once when its
// hit points reach 0 (the bite answers false), as a dying flower leaves a
// real bed.
//
//   thornmere_test::TestBed bed("bed1", TPoint(500, 450), 10.0f);
//   bed.longPath = {TString("in_left")};
//   manager.SetBeds({&bed});
#pragma once

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "game/garden/actions/garden_objects.h"
#include "tests/support/garden/garden_standins.h"

namespace thornmere_test {

class TestBed : public cPlantBed {
 public:
  // A bed with a flower of the hit points (none when they are 0 or less).
  TestBed(const char* name, const TPoint& at, float plantHitPoints) : name_(name) {
    SetPosition(at);
    if (plantHitPoints > 0.0f) Plant(plantHitPoints);
  }
  const char* GetClassName() const override { return "TestBed"; }
  void OnAction(const TString&, int) override {}
  void PlaceAt(const TPoint& p) override { SetPosition(p); }
  void LoadBedPaths(const TString&) override {}
  void PlantFlower(const TString&, bool) override {}
  void SaveState(int) override {}
  void Update(float) override {}
  bool IsDug() const override { return true; }
  cProductivePlant* GetCurrentPlant() const override { return plant_.get(); }

  bool DamagePlant(float amount) override {
    ++bites;
    if (!plant_) return false;
    hitPoints = std::max(0.0f, hitPoints - amount);
    if (hitPoints > 0.0f) return true;
    plant_.reset();
    return false;
  }
  void HideLifeBar() override { ++lifeBarHidden; }
  const TString& GetBedName() const override { return name_; }
  const std::vector<TString>& GetLongPathPoints() const override { return longPath; }
  const std::vector<TString>& GetShortPathPoints() const override { return shortPath; }

  // A fresh flower of the hit points. The stand-in's log (read by no pest
  // test) is emptied, so that a flower dying under a pest keeps to its room.
  void Plant(float plantHitPoints) {
    log_.lines.clear();
    log_.lines.reserve(4);
    plant_ = std::make_unique<StandInPlant>(&log_, std::string(name_.CStr()) + ".plant", TString(), nullptr);
    hitPoints = plantHitPoints;
  }
  // The flower dies (as the day's events may end it).
  void Kill() { plant_.reset(); }

  std::vector<TString> longPath;
  std::vector<TString> shortPath;
  float hitPoints = 0.0f;
  int bites = 0;
  int lifeBarHidden = 0;

 private:
  TString name_;
  GardenLog log_;
  std::unique_ptr<StandInPlant> plant_;
};

}  // namespace thornmere_test
