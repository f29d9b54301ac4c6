// Which of the garden's panels cover it: the one rule the garden screen, its
// hint overlay and its medals follow.
//
// While a covering panel comes in or shows (the quest board, the welcome of
// a fresh garden), the garden behind it is out of play: nothing of it is
// hovered or pressed, its window buttons (the "Start the day" button) take
// no press, a medal waits, and a hint about the garden stands aside. Once
// its leaving starts the panel is out of play instead: the pointer passes
// through it, its own buttons included, to the garden behind. Panels over
// the garden that come as dialogs of their own (a question, the pause, the
// laboratory) cover it by being on top and are not listed here.
#pragma once

#include <iterator>

class TWindow;

namespace garden {

inline constexpr const char* kCoveringPanels[] = {"quest_mirror_dlg", "blight_mirror_dlg"};
inline constexpr int kCoveringPanelCount = static_cast<int>(std::size(kCoveringPanels));

// The covering panel that is coming in or shows anywhere under within (the
// garden screen, or the window tree's root), or null. A panel that is
// leaving (its hiding curve runs) covers no more.
TWindow* CoveringPanel(TWindow* within);

// Asks each covering panel under within to let the pointer through while
// it is leaving (cWindowExt::SetPointerThroughWhileLeaving). Run at each
// update of the garden, so that a panel made since is asked before it can
// leave.
void LetLeavingPanelsThrough(TWindow* within);

}  // namespace garden
