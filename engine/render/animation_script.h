// The animation library every animated sprite loads into its script state:
// scripts/ganimationscript.lua, compiled at build time into a chunk without
// debug information (fuzzing builds embed the source text instead, which
// loads the same way), loaded under the name "ganimationscript".
#pragma once

#include <cstddef>

extern const unsigned char kAnimationScriptChunk[];
extern const std::size_t kAnimationScriptChunkSize;

inline const unsigned char* GetAnimationScriptChunk(std::size_t* size) {
  *size = kAnimationScriptChunkSize;
  return kAnimationScriptChunk;
}
