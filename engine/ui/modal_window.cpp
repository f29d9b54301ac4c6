/*
 * Implements modal windows, the base screen and a window whose children are grouped in layers. A
 * modal turns keys into button presses, through its hotkey map or by searching its tree for the
 * default or cancel button, and sends a message up when no such button takes the character.
 * Buttons are reached only through the installed function table, so SetModalButtonOps must come
 * before the first press. Focus is handed on together with the window manager, and the covering
 * flag is derived from the windows noted as covering.
 */
#include "engine/ui/modal_window.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/script/message.h"
#include "engine/ui/window_manager.h"

namespace {

// The pointers are null until SetModalButtonOps, so they are tested before use.
TModalButtonOps gButtonOps;

std::vector<TModalWindow*>& LiveModalList() {
  // Built on first use, so it exists even for a modal made during static initialisation.
  static std::vector<TModalWindow*> list;
  return list;
}

// Changes ASCII letters only, whatever the locale; bytes of UTF-8 text pass unchanged.
char LowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

// Nesting of focus hand-overs (a focus child that hands the focus on).
int gFocusDepth = 0;
constexpr int kMaxFocusDepth = 16;

}  // namespace

void SetModalButtonOps(const TModalButtonOps& ops) { gButtonOps = ops; }

// ---------------------------------------------------------------------------
// TModalWindow

TModalWindow::TModalWindow() : tasks_(std::make_unique<TTaskList>()) {
  SetInternalFlags(kWindowModal | kWindowFocusOnClick);
  LiveModalList().push_back(this);
}

TModalWindow::~TModalWindow() {
  PrepareDestruction();
  DestroyChildren();
  if (TWindowManager* wm = TWindowManager::GetInstance()) {
    // Running out of memory here ends the program, as it does everywhere else.
    wm->PostMessage(
        new TMessage(kModalClosed, GetIdString(), nullptr));  // NOLINT(bugprone-unhandled-exception-at-new)
  }
  // The tasks go while this window is still on the live list, so code run by their destruction can
  // find it there.
  tasks_.reset();
  auto& live = LiveModalList();
  live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

const std::vector<TModalWindow*>& TModalWindow::LiveModals() { return LiveModalList(); }

bool TModalWindow::OnActivate() {
  clock_.Start();
  return true;
}

void TModalWindow::PostCreate(TWindowStyle* style) {
  // The size is settled before the base class does its part.
  FitToChildren();
  TWindow::PostCreate(style);
}

bool TModalWindow::OnMessage(TMessage* message) {
  if (message->GetKind() != kCloseWindow) return false;
  // A close message without a name counts as handled but pops nothing.
  if (!message->GetName().IsEmpty()) {
    // The pop may end in this window's own deletion: the name is copied.
    const TString name = message->GetName();  // NOLINT(performance-unnecessary-copy-initialization)
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->DoPopModal(name);
  }
  return true;
}

bool TModalWindow::OnChar(uint8_t character) {
  if (character != kDefaultKey && character != kCancelKey) return false;
  TButton* chosen = nullptr;
  if (gButtonOps.flags && gButtonOps.press) {
    // Depth first, a window before its children; a later find replaces an
    // earlier one; one list stops at a button after which both are known.
    TButton* def = nullptr;
    TButton* cancel = nullptr;
    // A loop with one entry per window whose children are being looked
    // at (a tree may be any number of levels deep).
    std::vector<std::pair<TWindow*, size_t>> pending{{this, 0}};
    while (!pending.empty()) {
      // These refer into the vector. The emplace_back below may move its storage, so the index is
      // advanced before it and neither name is used after it.
      auto& [w, i] = pending.back();
      if (i >= w->GetChildren().size()) {
        pending.pop_back();
        continue;
      }
      TWindow* c = w->GetChildren()[i++];
      TButton* b = c->CastToButton();
      // A hidden button cannot be chosen, but its children are still searched.
      if (b && c->IsShown()) {
        const int flags = gButtonOps.flags(b);
        if (flags & kButtonDefault) def = b;
        if (flags & kButtonCancel) cancel = b;
        if (def && cancel) {
          // Skips the rest of this list and the button's own children. Lists further up go on, so
          // a button found there can still replace either choice.
          pending.pop_back();
          continue;
        }
      }
      pending.emplace_back(c, 0);
    }
    chosen = character == kDefaultKey ? def : cancel;
  }
  // A press that returns false falls through to the message below, as if no button had been found.
  if (chosen && gButtonOps.press(chosen)) return true;
  TWindowManager* wm = TWindowManager::GetInstance();
  // The message starts at the focused window if there is one, otherwise at this modal.
  TWindow* from = wm && wm->GetFocus() ? wm->GetFocus() : this;
  from->SendMessageToParents(new TMessage(kDefaultAction, TString(), nullptr));
  return true;
}

// Brings the spellings of a key to one form, so that registering and looking up meet:
// "Ctrl-Shift-s" becomes "shift-ctrl-S", "control-x" becomes "ctrl-X" and "@a" becomes "@A". The
// last byte is taken as the key; a lone "@" is a key and not the prefix.
TString TModalWindow::BuildHotkeyName(const TString& keyName) {
  std::string lower(keyName.CStr(), keyName.Length());
  if (lower.empty()) return TString();
  for (char& c : lower) c = LowerAscii(c);
  std::string out;
  if (lower.size() > 1 && lower[0] == '@') {
    out = "@";
  } else {
    if (lower.find("shift-") != std::string::npos) out += "shift-";
    if (lower.find("ctrl-") != std::string::npos || lower.find("control-") != std::string::npos)
      out += "ctrl-";
    if (lower.find("alt-") != std::string::npos) out += "alt-";
  }
  out += UpperAscii(lower.back());
  return TString(out.data(), static_cast<int>(out.size()));
}

void TModalWindow::RegisterHotkey(const TString& keyName, const TString& buttonName) {
  if (keyName.IsEmpty()) {
    LogPrintf("ERROR: Hot key without a key name ignored. Button:'%s'", buttonName);
    return;
  }
  const TString canonical = BuildHotkeyName(keyName);
  if (buttonName.IsEmpty()) {
    // An empty button name takes the hotkey away; otherwise a later registration replaces an
    // earlier one.
    hotkeys_.erase(canonical);
  } else {
    hotkeys_[canonical] = buttonName;
  }
}

TString TModalWindow::GetHotkeyButton(const TString& canonicalName) const {
  auto it = hotkeys_.find(canonicalName);
  return it == hotkeys_.end() ? TString() : it->second;
}

bool TModalWindow::OnKeyDown(uint8_t key, int modifiers) {
  TString name;
  if (modifiers & kKeyFlagShift) name += TString("shift-");
  if (modifiers & kKeyFlagCtrl) name += TString("ctrl-");
  if (modifiers & kKeyFlagAlt) name += TString("alt-");
  const char keyChar = static_cast<char>(key);
  name.Append(&keyChar, 1);
  auto it = hotkeys_.find(BuildHotkeyName(name));
  if (it == hotkeys_.end()) {
    // The "@" form matches under any modifiers, but only after the exact combination failed: with
    // "@S" registered, Ctrl+S finds it unless "ctrl-S" exists too.
    TString any("@");
    any.Append(&keyChar, 1);
    it = hotkeys_.find(any);
    if (it == hotkeys_.end()) return false;
  }
  // The press may change the map: the button name is copied first.
  const TString button = it->second;
  PressChildButton(button);
  // Set even when the button was not found: the key was a hotkey, so its character must not arrive
  // as typed input.
  SetSwallowNextChar(true);
  return true;
}

bool TModalWindow::PressChildButton(const TString& buttonName) {
  TWindow* w = FindChild(buttonName, -1);
  TButton* button = w ? w->CastToButton() : nullptr;
  if (!button || !gButtonOps.click) {
    LogPrintf("ERROR: Hot key button not found. Button:'%s'", buttonName);
    return false;
  }
  gButtonOps.click(button);
  return true;
}

// Naming the modal itself means no focus child.
void TModalWindow::SetFocus(TWindow* window) {
  if (window == this) window = nullptr;
  focusChild_ = window;
  TWindowManager* wm = TWindowManager::GetInstance();
  // Only while this modal holds the focus is it passed on at once, and null then leaves the
  // manager without a focus. In other cases the choice waits in focusChild_ for OnSetFocus.
  if (!wm || wm->GetFocus() != this) return;
  wm->focus_ = window;
  if (window && gFocusDepth < kMaxFocusDepth) {
    ++gFocusDepth;
    window->OnSetFocus(this);
    --gFocusDepth;
  }
}

void TModalWindow::OnSetFocus(TWindow* previous) {
  if (!focusChild_) return;
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm) return;
  // Two modals that name each other as focus child would otherwise recurse until the stack ran
  // out.
  if (gFocusDepth >= kMaxFocusDepth) {
    LogPrintf("ERROR: Focus handed on more than %d times; a focus child names a window that hands it back",
              kMaxFocusDepth);
    return;
  }
  // The manager's focus changes before the child is told, because a child that is a modal may hand
  // it on again in that call.
  wm->focus_ = focusChild_;
  ++gFocusDepth;
  // The previous window is passed on unchanged, so the last window in the chain still learns who
  // had the focus before.
  focusChild_->OnSetFocus(previous);
  --gFocusDepth;
}

void TModalWindow::SetCovered(TWindow* window, bool covers) {
  if (covers) {
    covering_.insert(window);
  } else {
    covering_.erase(window);
  }
  // Mirrors membership in covering_; the two must change together, as they also do in
  // ForgetCoveringSubtree.
  window->coverNoted_ = covers;
  UpdateCoveringFlag();
}

void TModalWindow::SetOwnCovering(bool on) {
  ownCovering_ = on;
  UpdateCoveringFlag();
}

void TModalWindow::UpdateCoveringFlag() {
  // With two covering windows noted, removing one leaves the flag on.
  const bool on = ownCovering_ || !covering_.empty();
  const uint32_t flags = GetFlags() & 0xFF00u;
  SetFlags(on ? (flags | kWindowCovering) : (flags & ~uint32_t{kWindowCovering}));
}

// Relies on Contains, so it must run while the subtree is still connected. The flag is worked out
// once, after the loop.
void TModalWindow::ForgetCoveringSubtree(const TWindow* root) {
  bool changed = false;
  for (auto it = covering_.begin(); it != covering_.end();) {
    if (root->Contains(*it)) {
      (*it)->coverNoted_ = false;
      it = covering_.erase(it);
      changed = true;
    } else {
      ++it;
    }
  }
  if (changed) UpdateCoveringFlag();
}

// ---------------------------------------------------------------------------
// TScreen

TScreen::TScreen() {
  SetInternalFlags(kWindowPass1);
  SetOwnCovering(true);
  SetName(TString("_screen_"));
}

void TScreen::Draw() {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  if (!renderer) return;
  TWindowManager* wm = TWindowManager::GetInstance();
  // neverClear_ wins over alwaysClear_; with neither set, only the top modal clears.
  if (!neverClear_ && (alwaysClear_ || (wm && wm->GetTopModal() == this))) {
    const TRect vp = renderer->GetViewport();
    // Moves the viewport to the origin: one from 100 to 900 is filled from 0 to 800.
    renderer->FillRect(TRect(0, 0, vp.right - vp.left, vp.bottom - vp.top), clearColor_, nullptr);
  }
  if (wm && wm->GetRenderTarget()) {
    TDrawSpec spec;
    spec.flags = TDrawSpec::kAnchorOffset;
    wm->GetRenderTarget()->Draw(spec);
  }
}

// ---------------------------------------------------------------------------
// TLayeredWindow

TLayeredWindow::TLayeredWindow(unsigned layerCount) : layers_(layerCount) {}

TLayeredWindow::~TLayeredWindow() {
  // The children leave through RemoveChild while the layer lists exist.
  PrepareDestruction();
  DestroyChildren();
}

bool TLayeredWindow::AddChild(TWindow* child, bool activate) {
  if (!TWindow::AddChild(child, activate)) return false;
  auto addTo = [child](std::vector<TWindow*>& layer) {
    // New children go to the front of a layer and are listed in it once.
    if (std::find(layer.begin(), layer.end(), child) == layer.end()) layer.insert(layer.begin(), child);
  };
  if (current_ == kAllLayers) {
    for (auto& layer : layers_) addTo(layer);
  } else if (current_ >= 0 && static_cast<size_t>(current_) < layers_.size()) {
    addTo(layers_[current_]);
  }
  return true;
}

void TLayeredWindow::RemoveChild(TWindow* child) {
  // The child may be in several layers, so all lists are searched. After the base call only the
  // pointer's value is compared; the child itself is not touched.
  TWindow::RemoveChild(child);
  for (auto& layer : layers_) {
    auto it = std::find(layer.begin(), layer.end(), child);
    if (it != layer.end()) layer.erase(it);
  }
}

void TLayeredWindow::SetLayer(int index) {
  if (index == current_) return;
  if (index < kAllLayers || index >= static_cast<int>(layers_.size())) {
    LogPrintf("ERROR: Layer %d of window '%s' does not exist (it has %d); the layer stays %d", index,
              GetName(), static_cast<int>(layers_.size()), current_);
    return;
  }
  current_ = index;
  // Hides all children first, so a child that belongs to no layer stays hidden. The size is read
  // again in each round because SetFlags may change the list.
  for (size_t i = 0; i < GetChildren().size(); ++i) {
    TWindow* c = GetChildren()[i];
    c->SetFlags(c->GetFlags() & ~uint32_t{kWindowVisible});
  }
  // kAllLayers shows the members of layer 0; children added under it join all layers and so are
  // among them.
  const size_t shown = index == kAllLayers ? 0 : static_cast<size_t>(index);
  if (shown < layers_.size()) {
    // A copy: SetFlags may reach code that changes the lists.
    const std::vector<TWindow*> members = layers_[shown];
    for (TWindow* c : members) {
      // A window in the copy may have left during the loop, so it is looked up before it is used.
      if (HasChild(c)) c->SetFlags(c->GetFlags() | kWindowVisible);
    }
  }
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}
