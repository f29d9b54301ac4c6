#include "game/garden/actions/garden_cover.h"

#include "engine/core/tstring.h"
#include "engine/ui/window.h"
#include "game/framework/ui/control.h"

namespace garden {

TWindow* CoveringPanel(TWindow* within) {
  if (!within) return nullptr;
  // Asked at every update and every frame: the names are made once.
  static const TString* const names = [] {
    auto* made = new TString[kCoveringPanelCount];
    for (int i = 0; i < kCoveringPanelCount; ++i) made[i] = TString(kCoveringPanels[i]);
    return made;
  }();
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

}  // namespace garden
