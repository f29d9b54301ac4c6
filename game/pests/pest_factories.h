// The pests' makers for the garden screen.
//
// The garden screen makes its pests and the day's pest schedule through the
// makers in game/garden/actions/garden_objects.h; the pests' libraries sit
// above it and hand it their classes here. The game calls this once at
// start-up, after RegisterPlantFactories; calling it again replaces the
// makers with the same ones.
#pragma once

void RegisterPestFactories();
