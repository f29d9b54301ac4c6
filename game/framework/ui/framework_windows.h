// The framework's window types, made known to the window script by name so
// that dialogs can create them from tables. The game's main function calls
// this once the window manager has its script (and after the game-variable
// store, the control commands and the timers exist); calling it again
// re-registers the same types.
#pragma once

class TWindowManager;

void RegisterFrameworkWindows(TWindowManager* manager);
