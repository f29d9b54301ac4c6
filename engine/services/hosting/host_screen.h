// What the movie and web-page hosts change about the engine's screen while
// they cover it, and how they give it back. Each call does nothing when the
// object it touches (platform, window manager, display) does not exist.
#pragma once

namespace host_screen {

bool IsCursorVisible();
void SetCursorVisible(bool visible);
// The window manager stops drawing while something covers the game.
void SetDrawingSuspended(bool on);
// Mouse input belongs to the embedded control.
void SetEmbeddedInput(bool on);
// The software cursor is reset, a frame is requested so that the game shows
// again at once, and the software cursor is reset once more.
void GiveScreenBack();

}  // namespace host_screen
