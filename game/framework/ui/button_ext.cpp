/*
 * Lets a control drive an engine button: each tick runs the control's state and then centres the
 * window on the control's position. Presses, releases and moves reach TButton only while the
 * control is active. Hover begins in OnStateChanged and ends in OnMouseLeave, Deactivate or the
 * destructor, with one kButtonHoverLost for each hover. Reading settings or ticking the state may
 * destroy the button, so both callers check a weak token before touching it again.
 */
#include "game/framework/ui/button_ext.h"

#include <algorithm>
#include <cstdint>

#include "engine/script/message.h"
#include "engine/ui/window_manager.h"
#include "game/framework/ui/control_kinds.h"

namespace {

void PostUntargeted(int kind) {
  if (TWindowManager* wm = TWindowManager::GetInstance())
    wm->PostMessage(new TMessage(kind, TString(), nullptr));
}

// Half rounded toward minus infinity, also for negative extents: 5 gives 2, and -3 gives -2 where
// plain division would give -1.
int64_t HalfDown(int extent) {
  const int64_t e = extent;
  return e >= 0 ? e / 2 : -((-e + 1) / 2);
}

// The near edge, held so that near + extent stays inside int's range.
int PlaceEdge(int64_t near, int extent) {
  // Only a negative extent raises the low limit and only a positive one lowers the high limit: 100
  // allows near up to INT32_MAX - 100.
  const int64_t low = static_cast<int64_t>(INT32_MIN) - std::min<int64_t>(0, extent);
  const int64_t high = static_cast<int64_t>(INT32_MAX) - std::max<int64_t>(0, extent);
  return static_cast<int>(std::clamp(near, low, high));
}

}  // namespace

cButtonExt::~cButtonExt() {
  if (hovered_) PostUntargeted(kButtonHoverLost);
}

void cButtonExt::PostCreate(TWindowStyle* style) {
  TButton::PostCreate(style);
  const std::weak_ptr<int> alive = AliveToken();
  ReadSettings(style);
  if (alive.expired()) return;
  SetTimer(10, true, true, false);
}

bool cButtonExt::Update() {
  const std::weak_ptr<int> alive = AliveToken();
  UpdateState();
  if (alive.expired()) return true;
  const TPoint p = GetPosition();
  const int w = GetWidth(), h = GetHeight();
  TWindow::SetPosition(PlaceEdge(static_cast<int64_t>(p.x) - HalfDown(w), w),
                       PlaceEdge(static_cast<int64_t>(p.y) - HalfDown(h), h));
  return true;
}

bool cButtonExt::OnMessage(TMessage* message) {
  if (!message) return false;
  // Hover and move messages are posted with an empty name, so a named button does not take them
  // for its own.
  if (message->GetName() != GetName()) return false;
  switch (message->GetKind()) {
    case kControlEnable: SetVisible(true); return true;
    case kControlDisable: SetVisible(false); return true;
    default: return cControl::HandleMessage(message);
  }
}

bool cButtonExt::OnMouseDown(const TPoint* point) {
  if (IsActive()) TButton::OnMouseDown(point);
  return true;
}

bool cButtonExt::OnMouseUp(const TPoint* point) {
  // The release may run a command that closes the dialog: nothing of this
  // button is touched after it.
  if (IsActive()) TButton::OnMouseUp(point);
  return true;
}

bool cButtonExt::OnMouseMove(const TPoint* point) {
  if (!IsActive()) return false;
  TButton::OnMouseMove(point);
  PostUntargeted(kButtonMouseMove);
  return false;
}

bool cButtonExt::OnMouseLeave() {
  TButton::OnMouseLeave();
  if (hovered_) {
    // Cleared before posting, so a mouse leave that follows Deactivate posts nothing more.
    hovered_ = false;
    PostUntargeted(kButtonHoverLost);
  }
  return false;
}

void cButtonExt::OnStateChanged(int newState, int oldState) {
  if (newState == kButtonHover) hovered_ = true;
  TButton::OnStateChanged(newState, oldState);
}

void cButtonExt::Deactivate() {
  cControl::Deactivate();
  cButtonExt::OnMouseLeave();
}

void cButtonExt::SetPosition(int x, int y) {
  int64_t left = static_cast<int64_t>(x) - GetWidth();
  int64_t top = static_cast<int64_t>(y) - GetHeight();
  if (GetApplyOffset()) {
    left += GetBasePosition().x;
    top += GetBasePosition().y;
  }
  TWindow::SetPosition(PlaceEdge(left, GetWidth()), PlaceEdge(top, GetHeight()));
}
