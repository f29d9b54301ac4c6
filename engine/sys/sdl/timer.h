// The millisecond timer and plain waiting.
#pragma once

#include <cstdint>

namespace sys {

// Milliseconds since the timer was first read (wraps modulo 2^32).
uint32_t TimerMilliseconds();
// Blocks the calling thread for about ms milliseconds.
void SleepMilliseconds(uint32_t ms);

}  // namespace sys
