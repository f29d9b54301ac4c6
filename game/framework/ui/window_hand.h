// The buttons of the window tree as the game's cursor sees them.
//
// The cursor's image is chosen in one place, once per update (the cursor
// manager's DecideImage): a button of the window tree first, then the game
// object the pointer rests on. The window tree's buttons (the extended and
// the cursor buttons) keep whether they have the pointer; nothing of them
// switches the cursor itself, so that a garden thing left for a button, or
// a button left for a garden thing, can never take the hand from the other
// in between.
#pragma once

#include "engine/core/rect.h"

// Whether a button of the window tree that shows the hand (an extended or a
// cursor button) has the pointer now: it is hovered, or held down after the
// pointer came onto it, and the pointer can reach it (it is shown, and
// nothing it lies in lets the pointer through).
bool WindowButtonHasTheHand();

// Whether the screen point lies on a button of the window tree that the
// pointer can reach there: one of the dialog on top, or of an overlay window
// above it (a hint card's OK). A press there is the button's: nothing under
// it is pointed at.
bool WindowButtonAt(const TPoint& screenPoint);
