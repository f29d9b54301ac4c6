// SDL keys to Windows virtual-key codes: game code and scripts compare the
// latter, so the whole engine speaks them.
#include "engine/sys/sdl/sdl_translate.h"

#include "engine/sys/virtual_keys.h"

namespace sys {

namespace {

// Goes by the character the layout gives the key; 0 sends the caller on to the key's position.
int PunctuationKey(SDL_Keycode sym) {
  switch (sym) {
    case ';': return kVkOem1;
    case '=':
    // Some layouts have plus as an unshifted key of its own; it shares the code of the equals key.
    case '+': return kVkOemPlus;
    case ',': return kVkOemComma;
    case '-': return kVkOemMinus;
    case '.': return kVkOemPeriod;
    case '/': return kVkOem2;
    case '`': return kVkOem3;
    case '[': return kVkOem4;
    case '\\': return kVkOem5;
    case ']': return kVkOem6;
    case '\'': return kVkOem7;
    case '<': return kVkOem102;
    default: return 0;
  }
}

// Keys that keep their place whatever the layout, by scan code.
int FixedKey(SDL_Scancode sc, bool numLock, bool* extended) {
  *extended = false;
  // Relies on both numberings being consecutive: F5 is four past F1 on either side. F13 to F24
  // form a separate run in SDL's scan codes, hence the second test.
  if (sc >= SDL_SCANCODE_F1 && sc <= SDL_SCANCODE_F12) return kVkF1 + (sc - SDL_SCANCODE_F1);
  if (sc >= SDL_SCANCODE_F13 && sc <= SDL_SCANCODE_F24) return kVkF13 + (sc - SDL_SCANCODE_F13);
  if (sc >= SDL_SCANCODE_KP_1 && sc <= SDL_SCANCODE_KP_9) {
    // Keypad 7 is six past keypad 1, which gives kVkNumpad0 + 7.
    if (numLock) return kVkNumpad0 + 1 + (sc - SDL_SCANCODE_KP_1);
    // Ordered by keypad digit 1 to 9: without NumLock, keypad 7 takes index 6, Home.
    static const int kNavigation[9] = {kVkEnd,   kVkDown, kVkNext, kVkLeft, kVkClear,
                                       kVkRight, kVkHome, kVkUp,   kVkPrior};
    return kNavigation[sc - SDL_SCANCODE_KP_1];
  }
  switch (sc) {
    // SDL numbers keypad 0 after keypad 9, so the range above doesn't cover it.
    case SDL_SCANCODE_KP_0: return numLock ? kVkNumpad0 : kVkInsert;
    case SDL_SCANCODE_KP_PERIOD: return numLock ? kVkDecimal : kVkDelete;
    case SDL_SCANCODE_KP_MULTIPLY: return kVkMultiply;
    case SDL_SCANCODE_KP_PLUS: return kVkAdd;
    case SDL_SCANCODE_KP_MINUS: return kVkSubtract;
    case SDL_SCANCODE_KP_DIVIDE: *extended = true; return kVkDivide;
    // Shares its code with the main Enter key; only the extended flag tells them apart.
    case SDL_SCANCODE_KP_ENTER: *extended = true; return kVkReturn;
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_RETURN2: return kVkReturn;
    case SDL_SCANCODE_ESCAPE: return kVkEscape;
    case SDL_SCANCODE_BACKSPACE: return kVkBack;
    case SDL_SCANCODE_TAB: return kVkTab;
    case SDL_SCANCODE_SPACE: return kVkSpace;
    case SDL_SCANCODE_CAPSLOCK: return kVkCapital;
    case SDL_SCANCODE_PRINTSCREEN: *extended = true; return kVkSnapshot;
    case SDL_SCANCODE_SCROLLLOCK: return kVkScroll;
    case SDL_SCANCODE_PAUSE: return kVkPause;
    // The flag separates this group from the keypad keys that give the same codes while NumLock is
    // off.
    case SDL_SCANCODE_INSERT: *extended = true; return kVkInsert;
    case SDL_SCANCODE_DELETE: *extended = true; return kVkDelete;
    case SDL_SCANCODE_HOME: *extended = true; return kVkHome;
    case SDL_SCANCODE_END: *extended = true; return kVkEnd;
    case SDL_SCANCODE_PAGEUP: *extended = true; return kVkPrior;
    case SDL_SCANCODE_PAGEDOWN: *extended = true; return kVkNext;
    case SDL_SCANCODE_LEFT: *extended = true; return kVkLeft;
    case SDL_SCANCODE_RIGHT: *extended = true; return kVkRight;
    case SDL_SCANCODE_UP: *extended = true; return kVkUp;
    case SDL_SCANCODE_DOWN: *extended = true; return kVkDown;
    case SDL_SCANCODE_NUMLOCKCLEAR: *extended = true; return kVkNumLock;
    case SDL_SCANCODE_HELP: return kVkHelp;
    case SDL_SCANCODE_APPLICATION: *extended = true; return kVkApps;
    case SDL_SCANCODE_LGUI: *extended = true; return kVkLWin;
    case SDL_SCANCODE_RGUI: *extended = true; return kVkRWin;
    // Both Shift keys give the same code without the flag, so the result cannot tell left from
    // right, unlike Ctrl and Alt.
    case SDL_SCANCODE_LSHIFT:
    case SDL_SCANCODE_RSHIFT: return kVkShift;
    case SDL_SCANCODE_LCTRL: return kVkControl;
    case SDL_SCANCODE_RCTRL: *extended = true; return kVkControl;
    case SDL_SCANCODE_LALT: return kVkMenu;
    case SDL_SCANCODE_RALT: *extended = true; return kVkMenu;
    default: return 0;
  }
}

// Letter, digit and punctuation keys by their US position, for layouts whose
// key has no ASCII meaning.
int PositionKey(SDL_Scancode sc) {
  if (sc >= SDL_SCANCODE_A && sc <= SDL_SCANCODE_Z) return 'A' + (sc - SDL_SCANCODE_A);
  // SDL puts 0 after 9, so zero needs its own case below.
  if (sc >= SDL_SCANCODE_1 && sc <= SDL_SCANCODE_9) return '1' + (sc - SDL_SCANCODE_1);
  switch (sc) {
    case SDL_SCANCODE_0: return '0';
    case SDL_SCANCODE_SEMICOLON: return kVkOem1;
    case SDL_SCANCODE_EQUALS: return kVkOemPlus;
    case SDL_SCANCODE_COMMA: return kVkOemComma;
    case SDL_SCANCODE_MINUS: return kVkOemMinus;
    case SDL_SCANCODE_PERIOD: return kVkOemPeriod;
    case SDL_SCANCODE_SLASH: return kVkOem2;
    case SDL_SCANCODE_GRAVE: return kVkOem3;
    case SDL_SCANCODE_LEFTBRACKET: return kVkOem4;
    case SDL_SCANCODE_BACKSLASH:
    // The extra key of non-US keyboards shares the backslash code.
    case SDL_SCANCODE_NONUSHASH: return kVkOem5;
    case SDL_SCANCODE_RIGHTBRACKET: return kVkOem6;
    case SDL_SCANCODE_APOSTROPHE: return kVkOem7;
    case SDL_SCANCODE_NONUSBACKSLASH: return kVkOem102;
    default: return 0;
  }
}

}  // namespace

// Tries three readings in turn: fixed keys by scan code, then the character the layout gives, then
// the US position. The result is 0 when none matches. Fixed keys must come first because keypad
// keys depend on NumLock and because only they can set the extended flag.
int VirtualKeyOf(SDL_Keycode sym, SDL_Scancode scancode, uint16_t sdlMods, bool* extended) {
  bool ext = false;
  const bool numLock = (sdlMods & KMOD_NUM) != 0;
  int vk = FixedKey(scancode, numLock, &ext);
  if (vk == 0) {
    // The layout wins over the position for letters: on a French keyboard the key at the US Q
    // position reports 'a' and becomes 'A'.
    if (sym >= 'a' && sym <= 'z') {
      vk = 'A' + (sym - 'a');
    } else if (sym >= '0' && sym <= '9') {
      vk = static_cast<int>(sym);
    } else {
      vk = PunctuationKey(sym);
      // A key whose character has no entry falls back to its place: the French key that reports
      // '&' sits at the US 1 position and gives '1'.
      if (vk == 0) vk = PositionKey(scancode);
    }
  }
  // The caller may pass null when it has no use for the flag.
  if (extended) *extended = ext;
  return vk;
}

}  // namespace sys
