// Losing the connection to the X server.
//
// Xlib's answer to a broken display connection is to exit the process from
// inside whatever call noticed it: static objects are destroyed under the
// engine's live ones and nothing the player changed since the last save is
// written. WatchDisplayLoss replaces that answer for the window's display
// (where the X library offers it): the loss is logged once and becomes the
// same close request a termination signal gives, so the game quits in
// order and saves. Calls into the dead connection afterwards do nothing.
#pragma once

struct SDL_Window;

namespace sys {

// Watches the display of `window` when it is an X11 window; elsewhere (or
// with an X library too old to let a program live on) it does nothing.
void WatchDisplayLoss(SDL_Window* window);

// Whether the display connection was lost in this process.
bool DisplayLost();

// Makes a round trip to the X server of `window` (once it is watched) and
// tells whether the display is still there; true for any other window.
bool DisplayAnswers(SDL_Window* window);

}  // namespace sys
