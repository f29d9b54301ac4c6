// The game's cursor as the framework's widgets see it.
//
// Buttons switch to the hover cursor while the mouse is over them and back to
// the default one when it leaves. The cursor itself belongs to the game's
// shell, which sits above the framework: it registers its switcher here at
// start-up and removes it at shutdown. With none registered the calls do
// nothing, so widgets work in tools and tests that have no cursor.
#pragma once

class ICursorSwitcher {
 public:
  virtual ~ICursorSwitcher() = default;
  virtual void SwitchToHover() = 0;
  virtual void SwitchToDefault() = 0;
};

// Not owned; nullptr removes the current one.
void SetCursorSwitcher(ICursorSwitcher* switcher);
ICursorSwitcher* GetCursorSwitcher();

// Forward to the registered switcher, if any.
void CursorSwitchToHover();
void CursorSwitchToDefault();
