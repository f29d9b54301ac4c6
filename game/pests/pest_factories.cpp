#include "game/pests/pest_factories.h"

#include "game/garden/actions/garden_objects.h"

void RegisterPestFactories() {
  // The pest schedule and each pest kind add their makers here.
}
