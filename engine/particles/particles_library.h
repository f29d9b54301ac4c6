// The particle library "particles.lua", embedded at build time (its
// compiled chunk; in fuzzing builds its source text).
#pragma once

#include <cstddef>

extern const unsigned char kParticlesLibrary[];
extern const std::size_t kParticlesLibrarySize;
