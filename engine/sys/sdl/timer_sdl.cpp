/*
 * Reads SDL's millisecond tick counter and blocks through SDL's delay.
 */
#include "engine/sys/sdl/timer.h"

#include <SDL.h>

namespace sys {

uint32_t TimerMilliseconds() { return SDL_GetTicks(); }

void SleepMilliseconds(uint32_t ms) { SDL_Delay(ms); }

}  // namespace sys
