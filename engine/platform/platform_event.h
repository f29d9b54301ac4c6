// Engine events: what TPlatform::GetEvent hands the game, one per call.
#pragma once

#include <cstdint>

// Event types.
enum : int {
  kEventIdle = 1,         // no message was waiting
  kEventNone = 2,         // a message without an event of its own
  kEventClose = 3,        // the main window was asked to close; code: kCloseBy...
  kEventQuit = 4,         // the message loop ends
  kEventMouseDown = 5,    // left button pressed; flags Shift 1, Ctrl 2
  kEventMouseButton = 6,  // other buttons and the wheel; code: kButton...
  kEventMouseUp = 7,      // left button released
  kEventMouseMove = 8,
  kEventMouseLeave = 9,
  kEventMouseHover = 10,
  kEventKeyDown = 11,  // code: MapKey of the virtual key; flags: kKeyFlag...
  kEventKeyUp = 12,
  kEventChar = 13,         // code: a character byte (8-bit mode)
  kEventUnicodeChar = 14,  // code: a Unicode code point (UTF-8 mode)
  kEventRedraw = 15,
  kEventDisplayRestored = 17,
  kEventActivate = 18,    // code: 1 active or visible, 0 inactive or hidden
  kEventFullScreen = 19,  // code: 1 full screen now, 0 windowed
};

// Codes of kEventClose: the window's close button (the game may ask the
// player first), or a termination signal (the game quits in order).
enum : int {
  kCloseByButton = 0,
  kCloseBySignal = 1,
};

// Codes of kEventMouseButton.
enum : int {
  kButtonRightUp = 0,
  kButtonRightDown = 1,
  kButtonMiddleUp = 2,
  kButtonMiddleDown = 3,
  kButtonExtra1Down = 4,
  kButtonExtra2Down = 5,
  kButtonWheelForward = 6,
  kButtonWheelBackward = 7,
};

// Modifier bits of TPlatformEvent::flags.
enum : int {
  kKeyFlagShift = 1,
  kKeyFlagCtrl = 2,
  kKeyFlagAlt = 4,
  kKeyFlagExtended = 8,
};

// The engine's codes for the navigation keys (compared as signed bytes by
// the text edit).
enum : int {
  kKeyUp = -128,
  kKeyDown = -127,
  kKeyLeft = -126,
  kKeyRight = -125,
  kKeyInsert = -124,
  kKeyPageUp = -123,
  kKeyPageDown = -122,
  kKeyDelete = -1,
};

struct TPlatformEvent {
  int type = kEventNone;
  int code = 0;
  int x = 0;  // mouse events: the sign extension of a 16-bit coordinate
  int y = 0;
  int flags = 0;
};

// The key code the engine uses for a Windows virtual-key code: the
// navigation keys become the negative codes above, the numeric pad and the
// punctuation keys become their characters; every other key keeps its code.
int MapKey(int virtualKey);
