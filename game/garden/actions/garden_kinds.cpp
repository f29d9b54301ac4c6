/*
 * Gives each garden kind a unique id and converts a game object to its seedbed or pest interface
 * once the id matches.
 */
#include "game/garden/actions/garden_kinds.h"

#include <set>
#include <string>

#include "engine/core/log.h"

namespace {

template <class Interface>
Interface* ReachInterface(cGameObject* object, cGameClassId kind, const char* what) {
  if (!object || !object->IsKindOf(kind)) return nullptr;
  // Neither interface derives from cGameObject, so this casts across to a sibling base, which
  // needs dynamic_cast.
  if (auto* reached = dynamic_cast<Interface*>(object)) return reached;
  static std::set<std::string> reported;
  if (reported.insert(object->GetClassName()).second)
    LogPrintf("garden: %s answers for the %s kind without its interface; such objects are skipped",
              object->GetClassName(), what);
  return nullptr;
}

}  // namespace

cGameClassId PlantBedClassId() {
  // The address is the id and the value is never read; being static, it stays the same for the
  // whole run.
  static const char token = 0;
  return &token;
}

cGameClassId ProductivePlantClassId() {
  static const char token = 0;
  return &token;
}

cGameClassId BudClassId() {
  static const char token = 0;
  return &token;
}

cGameClassId BeetleClassId() {
  static const char token = 0;
  return &token;
}

ISeedbed* AsSeedbed(cGameObject* object) {
  return ReachInterface<ISeedbed>(object, PlantBedClassId(), "seedbed");
}

IPest* AsPest(cGameObject* object) { return ReachInterface<IPest>(object, BeetleClassId(), "pest"); }
