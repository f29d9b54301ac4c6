// Windows virtual-key codes: the key numbers of the engine's key messages,
// events and scripts. Letter keys are their upper-case ASCII code ('A'..'Z')
// and the digit row its ASCII digits ('0'..'9'); the rest are named here.
// The SDL key mapping produces these codes and everything above compares them.
#pragma once

enum : int {
  kVkLButton = 0x01,
  kVkRButton = 0x02,
  kVkCancel = 0x03,
  kVkMButton = 0x04,
  kVkXButton1 = 0x05,
  kVkXButton2 = 0x06,
  kVkBack = 0x08,
  kVkTab = 0x09,
  kVkClear = 0x0C,
  kVkReturn = 0x0D,
  kVkShift = 0x10,
  kVkControl = 0x11,
  kVkMenu = 0x12,  // Alt
  kVkPause = 0x13,
  kVkCapital = 0x14,  // Caps Lock
  kVkEscape = 0x1B,
  kVkSpace = 0x20,
  kVkPrior = 0x21,  // Page Up
  kVkNext = 0x22,   // Page Down
  kVkEnd = 0x23,
  kVkHome = 0x24,
  kVkLeft = 0x25,
  kVkUp = 0x26,
  kVkRight = 0x27,
  kVkDown = 0x28,
  kVkSelect = 0x29,
  kVkPrint = 0x2A,
  kVkExecute = 0x2B,
  kVkSnapshot = 0x2C,  // Print Screen
  kVkInsert = 0x2D,
  kVkDelete = 0x2E,
  kVkHelp = 0x2F,
  kVk0 = 0x30,  // the digit row runs '0'..'9'
  kVkA = 0x41,  // the letters run 'A'..'Z'
  kVkLWin = 0x5B,
  kVkRWin = 0x5C,
  kVkApps = 0x5D,
  kVkNumpad0 = 0x60,  // the keypad digits run kVkNumpad0..kVkNumpad0 + 9
  kVkNumpad9 = 0x69,
  kVkMultiply = 0x6A,
  kVkAdd = 0x6B,
  kVkSeparator = 0x6C,
  kVkSubtract = 0x6D,
  kVkDecimal = 0x6E,
  kVkDivide = 0x6F,
  kVkF1 = 0x70,  // the function keys run kVkF1..kVkF24
  kVkF10 = 0x79,
  kVkF12 = 0x7B,
  kVkF13 = 0x7C,
  kVkF24 = 0x87,
  kVkNumLock = 0x90,
  kVkScroll = 0x91,
  kVkLShift = 0xA0,
  kVkRShift = 0xA1,
  kVkLControl = 0xA2,
  kVkRControl = 0xA3,
  kVkLMenu = 0xA4,
  kVkRMenu = 0xA5,
  kVkOem1 = 0xBA,       // ';' on a US keyboard
  kVkOemPlus = 0xBB,    // '='
  kVkOemComma = 0xBC,   // ','
  kVkOemMinus = 0xBD,   // '-'
  kVkOemPeriod = 0xBE,  // '.'
  kVkOem2 = 0xBF,       // '/'
  kVkOem3 = 0xC0,       // '`'
  kVkOem4 = 0xDB,       // '['
  kVkOem5 = 0xDC,       // '\'
  kVkOem6 = 0xDD,       // ']'
  kVkOem7 = 0xDE,       // '''
  kVkOem102 = 0xE2,     // the extra key beside the left Shift
};
