// The game's entry into the engine: the fixed settings stored before the
// engine starts, and the game's main function that EngineMain calls once
// start-up is complete.
//
// Until the game itself exists, GameMain is a stand-in: it makes the game
// variables (prefix "current_"), the control commands and the game timers,
// in that order, registers the framework's window types, sets up the
// 1024 x 768 display (full screen unless the shared preference "fullscreen"
// is 0), loads the front end's resources (sector 1, after the start-up
// sector 0), starts the social service, runs "scripts/mainloop.lua" when the
// window manager has a script, plays the menu music, and hands every event
// to the window manager until the quit event; the social service, the audio
// manager, then the resources go after it, then the timers, the control
// commands and the game variables.
// A close request (the window's close button, SIGTERM, SIGINT) ends the
// loop; Alt+Enter's switch is stored back in the preference.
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
