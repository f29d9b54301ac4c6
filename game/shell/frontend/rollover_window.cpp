#include "game/shell/frontend/rollover_window.h"

#include "engine/ui/modal_window.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"

namespace {

// True when the window lies in the tree below from. The candidate is only
// compared, never read: it may be a window deleted meanwhile.
bool InTree(const TWindow* from, const TWindow* window) {
  if (from == window) return true;
  for (const TWindow* child : from->GetChildren())
    if (child->GetParent() == from && InTree(child, window)) return true;
  return false;
}

// True when the window lies in the live tree (under the root or an overlay).
bool IsLive(const TWindow* window) {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!wm || !window) return false;
  if (TWindow* root = wm->GetRootWindow(); root && InTree(root, window)) return true;
  for (TWindow* overlay : wm->GetOverlays())
    if (InTree(overlay, window)) return true;
  return false;
}

// Left and top inclusive, right and bottom exclusive.
bool Inside(const TPoint& p, const TRect& r) {
  return p.x >= r.left && p.y >= r.top && p.x < r.right && p.y < r.bottom;
}

void ShowWindow(TWindow* window, bool on) {
  const uint32_t flags = window->GetFlags();
  window->SetFlags(on ? (flags | kWindowVisible) : (flags & ~uint32_t{kWindowVisible}));
}

}  // namespace

TRolloverWindow::TRolloverWindow() = default;

TRolloverWindow::~TRolloverWindow() {
  // By now the window is out of the tree (its modal parent is gone from
  // reach), so the target it showed is hidden when it is still alive.
  if (hovered_) {
    hovered_ = false;
    if (TWindowManager* wm = TWindowManager::GetInstance()) {
      wm->RemoveHover(this);
      if (IsLive(shown_)) ShowWindow(shown_, false);
      wm->Invalidate();
    }
  }
}

TWindow* TRolloverWindow::Creator() { return new TRolloverWindow(); }

void TRolloverWindow::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  if (!style) return;
  activate_ = style->GetString("activate", TString());
  text_ = style->GetString("text", TString());
}

void TRolloverWindow::SetActive(bool on) {
  TModalWindow* modal = activate_.IsEmpty() ? nullptr : GetModalParent();
  if (TWindow* target = modal ? modal->FindChild(activate_, -1) : nullptr) {
    ShowWindow(target, on);
    if (on && !text_.IsEmpty()) {
      if (TText* text = target->CastToText()) text->SetText(text_);
    }
    shown_ = on ? target : nullptr;
  }
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

bool TRolloverWindow::OnMouseMove(const TPoint* point) {
  TWindowManager* wm = TWindowManager::GetInstance();
  if (!hovered_) {
    hovered_ = true;
    if (wm) wm->AddHover(this);
    SetActive(true);
  } else if (point && !Inside(*point, GetLocalRect())) {
    if (wm) wm->RemoveHover(this);
    hovered_ = false;
    SetActive(false);
  }
  return false;
}

bool TRolloverWindow::OnMouseLeave() {
  if (hovered_) {
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->RemoveHover(this);
    SetActive(false);
    hovered_ = false;
  }
  return false;
}
