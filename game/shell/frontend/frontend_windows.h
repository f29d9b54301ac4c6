// The front end's window types, made known to the window script by name.
// The game's main function calls this after the framework's types; "TextEdit"
// replaces the engine's own entry, so every text entry a dialog makes plays
// typing sounds and knows "clearinitial" and "enablewindow".
#pragma once

class TWindowManager;

void RegisterFrontEndWindows(TWindowManager* manager);
