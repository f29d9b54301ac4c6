// The game's entry into the engine: the fixed settings stored before the
// engine starts, and the game's main function that EngineMain calls once
// start-up is complete.
//
// GameMain builds the game in numbered steps (game_main.cpp keeps them in
// that order; later parts of the game add theirs in place): renderer options
// and settings, the window title, the game variables, the players (their
// display choice and volumes), the window types, the framework's singletons
// with the game's random numbers and the drawn cursor, the timers, the
// overlay above every screen ("scripts/hint.lua"), the script globals, the
// social module (started when the setting "facebook" is 1), then
// "scripts/mainloop.lua", which builds the front end (its resources, sector
// kFrontEndSector, and the menu music).
//
// The loop hands every event to the cursor and then to the windows. Losing
// activation posts window message 1013 (once until the program is active
// again); the close button posts 1014 and asks the scripts to confirm
// (ShowQuitConfirmDlg, while kQuitConfirmShowed is false); when they cannot,
// or on a termination signal (SIGTERM, SIGINT), the game quits in order.
// Alt+Enter's switch is stored in the shared preference "fullscreen".
//
// Shutdown takes the game's screens down, saves the current player's game
// variables and preferences, shuts the social module and the singletons.
#pragma once

class TPlatform;

inline constexpr int kScreenWidth = 1024;
inline constexpr int kScreenHeight = 768;
// The resource sector of the front end (menus and map).
inline constexpr int kFrontEndSector = 1;
// The social service's flags: the second API version, medal and screenshot
// posts.
inline constexpr unsigned kSocialFlags = 7;

// Stores the game's fixed settings. The key of the user-data cipher is not
// among them: it comes from the deployment's settings.
void SetPreInitSettings();

int GameMain(TPlatform* platform, const char* commandLine);
