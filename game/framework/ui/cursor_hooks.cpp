/*
 * Holds one pointer to the registered switcher and forwards to it; requests made while it is null
 * are dropped, not replayed later.
 */
#include "game/framework/ui/cursor_hooks.h"

namespace {
ICursorSwitcher* gSwitcher = nullptr;
}  // namespace

void SetCursorSwitcher(ICursorSwitcher* switcher) { gSwitcher = switcher; }

ICursorSwitcher* GetCursorSwitcher() { return gSwitcher; }

void CursorSwitchToHover() {
  if (gSwitcher) gSwitcher->SwitchToHover();
}

void CursorSwitchToDefault() {
  if (gSwitcher) gSwitcher->SwitchToDefault();
}
