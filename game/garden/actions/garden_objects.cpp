/*
 * Connects the garden code that asks for beds, buildings, pests and butterflies with the concrete
 * classes that supply them. The setters store makers in one registry; MakeBed and its siblings,
 * like the static Create functions, go through Make, which gives null while the maker is empty. A
 * maker therefore has to be registered before its kind is asked for. Only the butterfly instance
 * is kept here, in gNpc; the other products belong to the caller. The As functions turn a plain
 * game object back into its abstract class.
 */
#include "game/garden/actions/garden_objects.h"

#include <set>
#include <string>
#include <utility>

#include "engine/core/log.h"

namespace {

struct Makers {
  garden_makers::BedMaker bed;
  garden_makers::BuildingMaker<cFountain> fountain;
  garden_makers::BuildingMaker<cFlowerStorage> storage;
  garden_makers::BuildingMaker<cWaterBarrel> waterBarrel;
  garden_makers::BuildingMaker<cMagicObject> magicObject;
  garden_makers::BuildingMaker<cGardenGates> gates;
  garden_makers::BeetleMaker beetle;
  garden_makers::BugManagerMaker bugManager;
  garden_makers::NpcMaker npc;
};

// Built on the first call, so a setter that runs during another file's static initialisation still
// finds a constructed registry.
Makers& TheMakers() {
  static Makers makers;
  return makers;
}

// Which kinds were asked for without a maker (each logged once until a
// maker of the kind is registered).
enum Kind {
  kBed,
  kFountain,
  kStorage,
  kWaterBarrel,
  kMagicObject,
  kGates,
  kBeetle,
  kBugManager,
  kNpc,
  // Has to stay last: its value is the number of kinds and sizes both arrays below.
  kKinds
};
bool gMissingLogged[kKinds] = {};

// Indexed by Kind, so the order must match the enum; a kind added without a name here would leave
// a null pointer for the log call.
const char* const kKindNames[kKinds] = {"seedbeds",     "fountain",      "flower storage",
                                        "water barrel", "magic object",  "gates",
                                        "pests",        "pest schedule", "NPC butterflies"};

// Result can't be deduced from the arguments, so callers name it. With no gates maker, two
// MakeGates calls both return null but only the first logs; SetGatesMaker clears the flag, so a
// later lack is logged again.
template <class Result, class Maker, class... Args>
std::unique_ptr<Result> Make(const Maker& maker, Kind kind, Args&&... args) {
  // Calling an empty std::function would throw, so it is tested first.
  if (!maker) {
    if (!gMissingLogged[kind]) {
      gMissingLogged[kind] = true;
      LogPrintf("garden: no maker for the %s is registered; none is built", kKindNames[kind]);
    }
    return nullptr;
  }
  return maker(std::forward<Args>(args)...);
}

std::unique_ptr<cNPCManager> gNpc;

// Here Kind is the class to reach and hides the enum of that name. Each class has its own
// instantiation, and so its own set of reported names.
template <class Kind>
Kind* Reach(cGameObject* object, cGameClassId kind, const char* what) {
  if (!object || !object->IsKindOf(kind)) return nullptr;
  // IsKindOf is only the object's own answer; the cast checks that it really derives from the
  // class.
  if (auto* reached = dynamic_cast<Kind*>(object)) return reached;
  static std::set<std::string> reported;
  if (reported.insert(object->GetClassName()).second)
    LogPrintf("garden: %s answers for the %s kind without being one; such objects are skipped",
              object->GetClassName(), what);
  return nullptr;
}

}  // namespace

const TString& cPlantBed::GetBedName() const {
  // The getter returns a reference, so the empty default has to outlive the call.
  static const TString kNone;
  return kNone;
}

namespace {
const std::vector<TString>& NoPoints() {
  static const std::vector<TString> kNone;
  return kNone;
}
}  // namespace

const std::vector<TString>& cPlantBed::GetLongPathPoints() const { return NoPoints(); }

const std::vector<TString>& cPlantBed::GetShortPathPoints() const { return NoPoints(); }

cPlantBed* AsPlantBed(cGameObject* object) { return Reach<cPlantBed>(object, PlantBedClassId(), "seedbed"); }
cProductivePlant* AsProductivePlant(cGameObject* object) {
  return Reach<cProductivePlant>(object, ProductivePlantClassId(), "planted flower");
}
aBud* AsBud(cGameObject* object) { return Reach<aBud>(object, BudClassId(), "bud"); }
cBeetle* AsBeetle(cGameObject* object) { return Reach<cBeetle>(object, BeetleClassId(), "pest"); }

std::unique_ptr<cBeetle> cBeetle::Create(int type, cBugManager* schedule) {
  return Make<cBeetle>(TheMakers().beetle, kBeetle, type, schedule);
}

std::unique_ptr<cBugManager> cBugManager::Create(IPestOwner* owner) {
  return Make<cBugManager>(TheMakers().bugManager, kBugManager, owner);
}

cNPCManager* cNPCManager::Create() {
  // A null result leaves gNpc empty, so the next call tries again and succeeds once a maker is
  // registered.
  if (!gNpc) gNpc = Make<cNPCManager>(TheMakers().npc, kNpc);
  return gNpc.get();
}

// Never builds: null before a successful Create and after Destroy.
cNPCManager* cNPCManager::GetInstance() { return gNpc.get(); }

void cNPCManager::Destroy() {
  // Forgotten before it is deleted, so its destructor finds no instance.
  std::unique_ptr<cNPCManager> going = std::move(gNpc);
}

namespace garden_makers {

void SetBedMaker(BedMaker maker) {
  TheMakers().bed = std::move(maker);
  // Cleared even when the new maker is empty, so removing a maker lets the next request log once
  // more.
  gMissingLogged[kBed] = false;
}
void SetFountainMaker(BuildingMaker<cFountain> maker) {
  TheMakers().fountain = std::move(maker);
  gMissingLogged[kFountain] = false;
}
void SetStorageMaker(BuildingMaker<cFlowerStorage> maker) {
  TheMakers().storage = std::move(maker);
  gMissingLogged[kStorage] = false;
}
void SetWaterBarrelMaker(BuildingMaker<cWaterBarrel> maker) {
  TheMakers().waterBarrel = std::move(maker);
  gMissingLogged[kWaterBarrel] = false;
}
void SetMagicObjectMaker(BuildingMaker<cMagicObject> maker) {
  TheMakers().magicObject = std::move(maker);
  gMissingLogged[kMagicObject] = false;
}
void SetGatesMaker(BuildingMaker<cGardenGates> maker) {
  TheMakers().gates = std::move(maker);
  gMissingLogged[kGates] = false;
}
void SetBeetleMaker(BeetleMaker maker) {
  TheMakers().beetle = std::move(maker);
  gMissingLogged[kBeetle] = false;
}
void SetBugManagerMaker(BugManagerMaker maker) {
  TheMakers().bugManager = std::move(maker);
  gMissingLogged[kBugManager] = false;
}
void SetNpcMaker(NpcMaker maker) {
  TheMakers().npc = std::move(maker);
  gMissingLogged[kNpc] = false;
}

// Objects already built are untouched, including the butterfly instance, which stays until
// Destroy.
void Clear() {
  TheMakers() = Makers();
  for (bool& logged : gMissingLogged) logged = false;
}

std::unique_ptr<cPlantBed> MakeBed(const TString& layoutIni, int bedNumber) {
  return Make<cPlantBed>(TheMakers().bed, kBed, layoutIni, bedNumber);
}
std::unique_ptr<cFountain> MakeFountain(const TString& configPath) {
  return Make<cFountain>(TheMakers().fountain, kFountain, configPath);
}
std::unique_ptr<cFlowerStorage> MakeStorage(const TString& configPath) {
  return Make<cFlowerStorage>(TheMakers().storage, kStorage, configPath);
}
std::unique_ptr<cWaterBarrel> MakeWaterBarrel(const TString& configPath) {
  return Make<cWaterBarrel>(TheMakers().waterBarrel, kWaterBarrel, configPath);
}
std::unique_ptr<cMagicObject> MakeMagicObject(const TString& configPath) {
  return Make<cMagicObject>(TheMakers().magicObject, kMagicObject, configPath);
}
std::unique_ptr<cGardenGates> MakeGates(const TString& configPath) {
  return Make<cGardenGates>(TheMakers().gates, kGates, configPath);
}

}  // namespace garden_makers
