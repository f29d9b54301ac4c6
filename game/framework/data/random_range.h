// Random ranges on the game's generator (GetGameRandom). Every call takes a
// fixed number of outputs from it, so for a given seed the order of calls
// fixes every result.
#pragma once

// Seeds the game's generator (classic single-word seeding) with the next
// output of the platform's generator, and binds the script global
// "RandRange" (a, b) in the window manager's script: both arguments are
// truncated toward zero (saturated; NaN gives 0) and the result is
// RandRange of them. Without a platform the seed stays (logged); without
// a script nothing is bound (logged). The start-up calls it once.
void InitRandRange();

// A uniform integer in [minimum, maximum] from two outputs: a 53-bit
// fraction u in [0, 1) (27 high bits of the first, 26 of the second) gives
// minimum + floor(u * (maximum - minimum + 1)). Equal bounds give that
// bound; maximum = minimum - 1 gives minimum.
int RandRange(int minimum, int maximum);

// minimum + (maximum - minimum) * f from one output, f = the output scaled
// into [0, 0.99999994] as a float.
float RandRangeFloat(float minimum, float maximum);
