#include "game/garden/actions/garden_cover.h"

#include "engine/core/tstring.h"
#include "engine/ui/window.h"
#include "game/framework/ui/control.h"

namespace garden {

namespace {

// The panels' names, asked for at every update and every frame: made once.
const TString* PanelNames() {
  static const TString* const names = [] {
    auto* made = new TString[kCoveringPanelCount];
    for (int i = 0; i < kCoveringPanelCount; ++i) made[i] = TString(kCoveringPanels[i]);
    return made;
  }();
  return names;
}

}  // namespace

TWindow* CoveringPanel(TWindow* within) {
  if (!within) return nullptr;
  const TString* names = PanelNames();
  for (int i = 0; i < kCoveringPanelCount; ++i) {
    TWindow* panel = within->FindChild(names[i], -1);
    if (!panel || !panel->IsShown()) continue;
    // A plain window covers while it shows; a panel with a show and hide
    // cycle from its coming in until its leaving starts.
    if (!panel->IsKindOf(cWindowExt::GetCreator())) return panel;
    const int state = static_cast<cWindowExt*>(panel)->GetState();
    if (state == cControl::kShowing || state == cControl::kShowed) return panel;
  }
  return nullptr;
}

void LetLeavingPanelsThrough(TWindow* within) {
  if (!within) return;
  const TString* names = PanelNames();
  for (int i = 0; i < kCoveringPanelCount; ++i) {
    TWindow* panel = within->FindChild(names[i], -1);
    // The player sent it away (or the game did): what it still draws on its
    // way out is no longer what a press there means, its buttons no more
    // than the rest of it, and the garden behind answers the pointer.
    if (panel && panel->IsKindOf(cWindowExt::GetCreator()))
      static_cast<cWindowExt*>(panel)->SetPointerThroughWhileLeaving(true);
  }
}

}  // namespace garden
