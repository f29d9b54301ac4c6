// The garden's objects whose classes live above the garden: seedbeds,
// planted flowers and buds, the buildings and the ambient butterflies (with
// the plants), the pests and their schedule (with the pests). The garden
// screen, the tools and the broadcasts work with them through the abstract
// classes below; the plants and the pests register makers for their
// concrete classes in the registry at the end, at start-up.
//
// A kind whose maker is not registered is simply not built: the screen gets
// none and goes on without it (logged once per kind). Main thread only.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "engine/core/vec.h"
#include "game/framework/objects/game_object.h"
#include "game/garden/actions/garden_kinds.h"

// A planted flower.
class cProductivePlant : public cGameObject {
 public:
  static cGameClassId TypeId() { return ProductivePlantClassId(); }
  const char* GetClassName() const override { return "cProductivePlant"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }

  // One level up.
  virtual void LevelUp() = 0;
  // Seconds until the plant asks for water.
  virtual void SetWaterTime(float seconds) = 0;
  // Sets the harvest and water timers.
  virtual void ForceTimers(float seconds) = 0;
  virtual void Update(float seconds) = 0;
  virtual bool IsNextLevelLocked() const = 0;
  // The name configured for the current level (shown to the player).
  virtual TString GetPlantName() const = 0;
};

// A seedbed, made with (the seedbed layout INI name, the bed number).
class cPlantBed : public cGameObject, public ISeedbed {
 public:
  static cGameClassId TypeId() { return PlantBedClassId(); }
  const char* GetClassName() const override { return "cPlantBed"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }

  virtual void PlaceAt(const TPoint& point) = 0;
  // Reads the bed's section of the bed path file.
  virtual void LoadBedPaths(const TString& bedName) = 0;
  // Plants the flower of the configuration; quiet: without the planting
  // effect and sound. An occupied bed refuses (GetCurrentPlant tells).
  virtual void PlantFlower(const TString& plantConfig, bool quiet) = 0;
  // Stores "seedbed_%d_digged", "flower_%d" and the plant's own state.
  virtual void SaveState(int bedNumber) = 0;
  virtual void Update(float seconds) = 0;
  // ISeedbed: whether the bed has been dug, and its flower (or null).
  bool IsDug() const override = 0;
  cProductivePlant* GetCurrentPlant() const override = 0;

  // What the pests need of a bed. A pest's bite on the bed's flower: true
  // while the flower lives (false without one).
  virtual bool DamagePlant(float amount) {
    (void)amount;
    return false;
  }
  // Hides the flower's life bar.
  virtual void HideLifeBar() {}
  // The bed's name (its section in the bed path file and the "name" of its
  // point in the garden's path graph), and the names of the graph points
  // pests come in from on the long and on the short approach; empty until
  // LoadBedPaths.
  virtual const TString& GetBedName() const;
  virtual const std::vector<TString>& GetLongPathPoints() const;
  virtual const std::vector<TString>& GetShortPathPoints() const;
};

class cIniFile;

// A bud on a plant: one fruit that ripens on a bud place of a planted
// flower, waits to be picked and goes. The place drives it: Ripen when its
// wait ends, Update every frame while the bud is ripe, Hide at the end of a
// day; the object manager brings the player's events to OnAction. Every
// kind sets ripe in Ripen and clears it on every path that takes the bud
// off the plant (Hide, collection), since the place reads it every frame.
// For the butterfly bud, Hide clears its ripe state, its "GameClick" tag
// and its sprites.
class aBud : public cGameObject {
 public:
  static cGameClassId TypeId() { return BudClassId(); }
  const char* GetClassName() const override { return "aBud"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }

  // The bud of the kind that the section's "product_name" names, built from
  // the plant's graphics INI; the caller owns it. Defined with the bud kinds
  // (game/plants/buds), whose plants are its only callers.
  static std::unique_ptr<aBud> Create(const cIniFile& ini, const TString& section,
                                      const TString& actionCounter, float radius, float auraTime);

  // Seconds of the game's timers; only while ripe.
  virtual void Update(float seconds) = 0;
  // Shows the bud, sets ripe and adds its click tags.
  virtual void Ripen() = 0;
  // Hides the bud and clears ripe.
  virtual void Hide() = 0;
  // World position (pixels) and depth layer: the object position, the
  // sprites' places and layers, the hit priority.
  virtual void PlaceAt(const TPoint& position, int layer) = 0;
  // The place's bud angle (radians) and mirror flag for the plant's level;
  // kinds that do not turn or mirror leave these alone.
  virtual void SetAngle(float radians) { (void)radians; }
  virtual void SetFlip(bool on) { (void)on; }

  bool IsRipe() const { return ripe_; }

 protected:
  bool ripe_ = false;
};

class cBugManager;

// A pest. Its state number kGone means it has left (or died).
class cBeetle : public cGameObject, public IPest {
 public:
  static constexpr int kGone = 9;

  static cGameClassId TypeId() { return BeetleClassId(); }
  const char* GetClassName() const override { return "cBeetle"; }
  bool IsKindOf(cGameClassId id) const override { return id == TypeId() || cGameObject::IsKindOf(id); }

  // The pest of the type (1 to 4) for the current garden ("curr_garden"),
  // or null for another garden or type, or when no maker is registered.
  static std::unique_ptr<cBeetle> Create(int type, cBugManager* schedule);

  virtual void Update(float seconds) = 0;
  // Kills the pest, paying its bounty.
  virtual void Killed() = 0;
  void MoveTo(TVec2 target) override = 0;
  virtual int GetState() const = 0;
};

// Whoever owns a pest schedule: it makes the pests that are due.
class IPestOwner {
 public:
  virtual ~IPestOwner() = default;
  virtual void GenerateBug(int type) = 0;
};

// When which pest arrives.
class cBugManager {
 public:
  // The schedule for the owner, or null when no maker is registered.
  static std::unique_ptr<cBugManager> Create(IPestOwner* owner);

  virtual ~cBugManager() = default;
  // Plans the day's pests over its length.
  virtual void PlanDay(float daySeconds) = 0;
  // Makes the pests that are due through the owner's GenerateBug, unless
  // scheduled pests are skipped.
  virtual void Update(float seconds) = 0;
  // The beds pests may go for (not owned).
  virtual void SetBeds(const std::vector<cPlantBed*>& beds) = 0;

  void ToggleSkip() { skip_ = !skip_; }
  bool IsSkipping() const { return skip_; }

 private:
  bool skip_ = false;
};

// The garden's buildings, each made from its configuration path and owned
// by the garden screen.
class aGardenBuilding : public cGameObject {
 public:
  virtual void Update(float seconds) { (void)seconds; }
};

class cFountain : public aGardenBuilding {
 public:
  const char* GetClassName() const override { return "cFountain"; }
  // The water charge of the current level.
  virtual float GetWaterCharge() const = 0;
};

class cFlowerStorage : public aGardenBuilding {
 public:
  const char* GetClassName() const override { return "cFlowerStorage"; }
};

class cWaterBarrel : public aGardenBuilding {
 public:
  const char* GetClassName() const override { return "cWaterBarrel"; }
};

class cMagicObject : public aGardenBuilding {
 public:
  const char* GetClassName() const override { return "cMagicObject"; }
};

class cGardenGates : public aGardenBuilding {
 public:
  const char* GetClassName() const override { return "cGardenGates"; }
};

// The ambient butterflies: one instance while a garden is shown.
class cNPCManager {
 public:
  // Makes the instance through the registered maker unless there is one;
  // null when there is no maker.
  static cNPCManager* Create();
  static cNPCManager* GetInstance();
  static void Destroy();

  virtual ~cNPCManager() = default;
  // Reads the INI of the name.
  virtual void Load(const TString& iniName) = 0;
  virtual void Update(float seconds) = 0;
};

// The object as a seedbed, planted flower, bud or pest when it is of that
// kind and class; null otherwise. An object of the kind whose class is not
// the abstract one is a fault of its class: null, logged once per class.
cPlantBed* AsPlantBed(cGameObject* object);
cProductivePlant* AsProductivePlant(cGameObject* object);
aBud* AsBud(cGameObject* object);
cBeetle* AsBeetle(cGameObject* object);

// The makers the plants and the pests register. Each setter replaces the
// maker of its kind; an empty function removes it.
namespace garden_makers {

using BedMaker = std::function<std::unique_ptr<cPlantBed>(const TString& layoutIni, int bedNumber)>;
template <class Building>
using BuildingMaker = std::function<std::unique_ptr<Building>(const TString& configPath)>;
using BeetleMaker = std::function<std::unique_ptr<cBeetle>(int type, cBugManager* schedule)>;
using BugManagerMaker = std::function<std::unique_ptr<cBugManager>(IPestOwner* owner)>;
using NpcMaker = std::function<std::unique_ptr<cNPCManager>()>;

void SetBedMaker(BedMaker maker);
void SetFountainMaker(BuildingMaker<cFountain> maker);
void SetStorageMaker(BuildingMaker<cFlowerStorage> maker);
void SetWaterBarrelMaker(BuildingMaker<cWaterBarrel> maker);
void SetMagicObjectMaker(BuildingMaker<cMagicObject> maker);
void SetGatesMaker(BuildingMaker<cGardenGates> maker);
void SetBeetleMaker(BeetleMaker maker);
void SetBugManagerMaker(BugManagerMaker maker);
void SetNpcMaker(NpcMaker maker);
// Removes every maker (tests).
void Clear();

// What the makers give, or null without one.
std::unique_ptr<cPlantBed> MakeBed(const TString& layoutIni, int bedNumber);
std::unique_ptr<cFountain> MakeFountain(const TString& configPath);
std::unique_ptr<cFlowerStorage> MakeStorage(const TString& configPath);
std::unique_ptr<cWaterBarrel> MakeWaterBarrel(const TString& configPath);
std::unique_ptr<cMagicObject> MakeMagicObject(const TString& configPath);
std::unique_ptr<cGardenGates> MakeGates(const TString& configPath);

}  // namespace garden_makers
