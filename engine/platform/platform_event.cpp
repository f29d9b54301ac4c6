#include "engine/platform/platform_event.h"

int MapKey(int vk) {
  switch (vk) {
    case 38: return kKeyUp;
    case 40: return kKeyDown;
    case 37: return kKeyLeft;
    case 39: return kKeyRight;
    case 45: return kKeyInsert;
    case 33: return kKeyPageUp;
    case 34: return kKeyPageDown;
    case 46: return kKeyDelete;
    case 106: return '*';
    case 107: return '+';
    case 108: return '\n';
    case 109: return '-';
    case 110: return '.';
    case 111: return '/';
    case 186: return ';';
    case 187: return '+';  // the "=" key reads as "+"
    case 188: return ',';
    case 189: return '-';
    case 190: return '.';
    case 191: return '/';
    case 192: return '`';
    case 219: return '[';
    case 220: return '\\';
    case 221: return ']';
    case 222: return '\'';
    default: break;
  }
  if (vk >= 96 && vk <= 105) return '0' + (vk - 96);
  return vk;
}
