// The kinds of garden objects that the actions test for, whose classes live
// above the garden (the seedbeds and planted flowers with the plants, the
// pests with the pests). The garden hands out their class tokens; each of
// those classes returns its token from TypeId and answers IsKindOf for it.
// What the actions need of a seedbed or a pest beyond its kind is the small
// interface below, reached after the kind test.
#pragma once

#include "engine/core/vec.h"
#include "game/framework/objects/game_object.h"

// cPlantBed::TypeId, cProductivePlant::TypeId, aBud::TypeId and
// cBeetle::TypeId return these.
cGameClassId PlantBedClassId();
cGameClassId ProductivePlantClassId();
cGameClassId BudClassId();
cGameClassId BeetleClassId();

// A seedbed as the actions see it.
class ISeedbed {
 public:
  virtual ~ISeedbed() = default;
  // Whether the bed has been dug.
  virtual bool IsDug() const = 0;
  // The flower planted in it (a planted-flower object), or null.
  virtual cGameObject* GetCurrentPlant() const = 0;
};

// A pest as the actions see it.
class IPest {
 public:
  virtual ~IPest() = default;
  // Sends the pest toward the point (with a random offset of its own).
  virtual void MoveTo(TVec2 target) = 0;
};

// The object's seedbed interface when it is of the seedbed kind; null
// otherwise. An object of the kind without the interface is a fault of its
// class: null, logged once per class.
ISeedbed* AsSeedbed(cGameObject* object);
// The same for pests.
IPest* AsPest(cGameObject* object);
