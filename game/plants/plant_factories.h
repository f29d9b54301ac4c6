// The plants' and buildings' makers for the garden screen.
//
// The garden screen builds its seedbeds and buildings through the makers in
// game/garden/actions/garden_objects.h; the plants' libraries sit above it
// and hand it their classes here. The game calls this once at start-up,
// beside registering the window types; calling it again replaces the
// makers with the same ones.
#pragma once

void RegisterPlantFactories();
