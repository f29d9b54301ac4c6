// Small helpers the buildings share: configuration reads with their
// defaults, effect pools on a game timer's clock and the interface windows
// they look up.
#pragma once

#include <memory>

#include "engine/core/tstring.h"
#include "engine/ui/window.h"
#include "engine/ui/window_manager.h"

class cIniFile;
class cSpriteHolder;

namespace water_support {

// The INI of the name through the resource manager (an empty one when the
// name is empty or the file is missing).
const cIniFile& Ini(const TString& name);
// The key of the section, or "" (no fallback section).
TString Value(const cIniFile& ini, const TString& section, const char* key);
TString Value(const cIniFile& ini, const char* section, const char* key);
// The number truncated toward zero, held to the int range.
int Truncated(double value);

// Steps the named effect pool on the clock of the timer (name, category),
// so that it pauses with it; the platform's clock without that timer.
void RunPoolOn(const char* pool, const char* timer, const char* category);
// A level value the building has no record for: logged once per building
// and value.
void ReportBadLevel(const char* building, const char* variable, int value);

// The first window of the name anywhere under the root, or null.
inline TWindow* FindWindow(const TString& name) {
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindow* root = windows ? windows->GetRootWindow() : nullptr;
  return root && !name.IsEmpty() ? root->FindChild(name, -1) : nullptr;
}

// The window when it is of the class W, else null.
template <class W>
W* AsWindow(TWindow* window) {
  return window && window->IsKindOf(W::GetCreator()) ? static_cast<W*>(window) : nullptr;
}

// The first window named like the panel anywhere under the root, then its
// descendant of the child name, when that is of the class W; else null.
template <class W>
W* FindPanelChild(const TString& panel, const char* child) {
  TWindow* found = FindWindow(panel);
  return AsWindow<W>(found ? found->FindChild(TString(child), -1) : nullptr);
}

}  // namespace water_support
