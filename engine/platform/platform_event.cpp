/*
 * Turns a Windows virtual-key code into the engine's key code through one stateless lookup, with
 * no regard to Shift or other modifiers.
 */
#include "engine/platform/platform_event.h"

#include "engine/sys/virtual_keys.h"

int MapKey(int vk) {
  switch (vk) {
    case kVkUp: return kKeyUp;
    case kVkDown: return kKeyDown;
    case kVkLeft: return kKeyLeft;
    case kVkRight: return kKeyRight;
    // Insert needs a code outside the character range: its virtual key is 45, the same number as
    // the '-' returned below.
    case kVkInsert: return kKeyInsert;
    case kVkPrior: return kKeyPageUp;
    case kVkNext: return kKeyPageDown;
    case kVkDelete: return kKeyDelete;
    case kVkMultiply: return '*';
    case kVkAdd: return '+';
    case kVkSeparator: return '\n';
    case kVkSubtract: return '-';
    case kVkDecimal: return '.';
    case kVkDivide: return '/';
    case kVkOem1: return ';';
    case kVkOemPlus: return '+';  // the "=" key reads as "+"
    case kVkOemComma: return ',';
    case kVkOemMinus: return '-';
    case kVkOemPeriod: return '.';
    case kVkOem2: return '/';
    case kVkOem3: return '`';
    case kVkOem4: return '[';
    case kVkOem5: return '\\';
    case kVkOem6: return ']';
    case kVkOem7: return '\'';
    default: break;
  }
  // Relies on the pad digits having consecutive codes: kVkNumpad0 + 7 gives '0' + 7, which is '7',
  // the same result as the main row's 7 key.
  if (vk >= kVkNumpad0 && vk <= kVkNumpad9) return '0' + (vk - kVkNumpad0);
  return vk;
}
