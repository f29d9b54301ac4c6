// The game's own message kinds, above the engine's range.
//
// 1001 to 1008 steer a control by name: the message carries no target and
// its text is the control's window name. 1010 and 1012 are posted by the
// extended buttons with an empty text.
#pragma once

enum : int {
  kControlActivate = 1001,
  kControlDeactivate = 1002,
  kControlShow = 1003,
  kControlHide = 1004,
  kControlForceShow = 1005,
  kControlForceHide = 1006,
  kControlEnable = 1007,
  kControlDisable = 1008,
  kButtonHoverLost = 1010,
  kButtonMouseMove = 1012,
};
