#include "game/plants/plant_factories.h"

#include "game/garden/actions/garden_objects.h"

void RegisterPlantFactories() {
  // Each seedbed and building class adds its maker here.
}
