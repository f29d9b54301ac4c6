// Window messages the game's shell posts for the screens that follow the
// program's state (no text, no target window; kinds above the window
// library's first user message).
#pragma once

// The pointer left the game's window (posted by the cursor manager).
inline constexpr int kMsgPointerLeftWindow = 1011;
// The program lost activation (posted once until it is active again).
inline constexpr int kMsgAppDeactivated = 1013;
// The player asked to close the main window.
inline constexpr int kMsgCloseRequested = 1014;
