/*
 * Hands the garden one maker for each kind of object, a function without captures that builds a
 * concrete class and passes its ownership to the caller. Nothing is built at registration; an
 * object comes into being when its maker is called, with the configuration given then.
 */
#include "game/plants/plant_factories.h"

#include <memory>

#include "game/garden/actions/garden_objects.h"
#include "game/plants/buildings/flower_storage.h"
#include "game/plants/buildings/fountain.h"
#include "game/plants/buildings/garden_gates.h"
#include "game/plants/buildings/magic_object.h"
#include "game/plants/buildings/water_barrel.h"
#include "game/plants/npc/npc_butterflies.h"
#include "game/plants/seedbed/seedbed.h"

void RegisterPlantFactories() {
  // Each seedbed and building class adds its maker here.
  garden_makers::SetBedMaker([](const TString& layoutIni, int bedNumber) -> std::unique_ptr<cPlantBed> {
    return std::make_unique<cSeedbed>(layoutIni, bedNumber);
  });
  garden_makers::SetStorageMaker([](const TString& configPath) -> std::unique_ptr<cFlowerStorage> {
    return std::make_unique<cFlowerStorageBuilding>(configPath);
  });
  garden_makers::SetWaterBarrelMaker(
      [](const TString& config) { return std::make_unique<cGardenWaterBarrel>(config); });
  garden_makers::SetFountainMaker(
      [](const TString& config) { return std::make_unique<cGardenFountain>(config); });
  garden_makers::SetMagicObjectMaker(
      [](const TString& config) { return std::make_unique<cGardenMagicObject>(config); });
  garden_makers::SetGatesMaker(
      [](const TString& config) { return std::make_unique<cGardenGatesBuilding>(config); });
  // Takes no configuration: the manager is made empty and gets its butterflies when Load is called
  // with an INI name.
  garden_makers::SetNpcMaker([] { return std::make_unique<cNPCButterflyManager>(); });
}
