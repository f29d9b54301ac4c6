/*
 * Tells whether a window button claims the pointer, in two independent ways.
 * WindowButtonHasTheHand relies on the hover flags the buttons keep, while WindowButtonAt ignores
 * them and searches the windows under a given screen point.
 */
#include "game/framework/ui/window_hand.h"

#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/ui/button_ext.h"
#include "game/framework/ui/widgets_ext.h"

namespace {

// Whether the deepest shown window at the screen point inside within, or
// one of its parents up to within, is a button.
bool ButtonInside(TWindow* within, const TPoint& screenPoint) {
  if (!within || !within->TakesPointer()) return false;
  TPoint p = screenPoint;
  within->ScreenToClient(&p);
  // The climb starts at the deepest window and stops before within itself, so a label inside a
  // button counts as that button, but within being a button does not.
  for (TWindow* w = within->DeepestWindowAt(p, -1); w && w != within; w = w->GetParent())
    if (w->CastToButton()) return true;
  return false;
}

}  // namespace

bool WindowButtonHasTheHand() {
  const TWindowManager* windows = TWindowManager::GetInstance();
  if (!windows) return false;
  for (TWindow* window : windows->GetHoverList()) {
    // The flag alone is not enough: a hovered button may have stopped taking the pointer since it
    // was set.
    if (!window || !window->TakesPointer()) continue;
    if (window->IsKindOf(cButtonExt::GetCreator()) && static_cast<const cButtonExt*>(window)->IsHovered())
      return true;
    if (window->IsKindOf(cButtonCursor::GetCreator()) &&
        static_cast<const cButtonCursor*>(window)->IsHovered())
      return true;
  }
  return false;
}

bool WindowButtonAt(const TPoint& screenPoint) {
  const TWindowManager* windows = TWindowManager::GetInstance();
  if (!windows) return false;
  for (TWindow* overlay : windows->GetOverlays())
    if (ButtonInside(overlay, screenPoint)) return true;
  // With no dialog open the argument is null, and ButtonInside answers false.
  return ButtonInside(windows->GetTopModal(), screenPoint);
}
