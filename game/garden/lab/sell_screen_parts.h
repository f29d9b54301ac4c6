// What the laboratory screen's files share: its effect layer (a world layer
// of its own, which only the laboratory draws: the garden's own effects stay
// beneath it) and effect pool, the item the active quest asks for, a caption from the string table
// and a leaf of a sparkle.
#pragma once

#include <memory>

#include "engine/core/tstring.h"

class cSpriteHolder;

namespace lab_screen {

inline constexpr const char* kEffectHolder = "laboratory";
inline constexpr const char* kEffectPool = "laboratory";

// The item the active quest asks for; empty without one.
TString ActiveQuestItem();

std::shared_ptr<cSpriteHolder> EffectHolder();

TString Caption(const char* label, int value);

// A leaf of a sparkle: the y offset is drawn before the x offset, then the
// curve folder; the draws go into named locals so their order is fixed.
void MakeLeaf(float left, float top, float xFrom, float xTo, float yFrom, float yTo);

}  // namespace lab_screen
