/*
 * Drives a named window through justcreated, showing, showed, hiding and hidden. A command message
 * starts a transition, which starts the state's curve, runs its callback and marks the transition
 * pending; later ticks advance the curve and, once it has stopped, complete the change. The window
 * class underneath feeds this machine with its messages and timer ticks and turns the resulting
 * position and state into placement and visibility. Settings must be read before the first
 * command, since they supply the curves, the handlers and the timer's name. Script handlers can
 * delete the object at several points, so the code after them tests a weak token before touching a
 * member.
 */
#include "game/framework/ui/control.h"

#include <algorithm>
#include <cstdint>

#include "engine/core/log.h"
#include "engine/core/saturate.h"
#include "engine/script/lua_wrappers.h"
#include "engine/script/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"
#include "game/framework/timers/timer.h"
#include "game/framework/ui/control_kinds.h"

// The order must match the State enum: ReadSettings uses the same index for the name, the curve
// and the handler. The names are also the keys looked up in the style tables.
const char* const cControl::kStateNames[kStateCount] = {"justcreated", "showing", "showed", "hiding",
                                                        "hidden"};

cControl::cControl() = default;

// The handles go first; the listener part then leaves the window manager.
cControl::~cControl() {
  for (auto& handler : handlers_) handler.reset();
}

bool cControl::HandleMessage(TMessage* message) {
  if (!message) return false;
  switch (message->GetKind()) {
    case kControlActivate: Activate(); return true;
    case kControlDeactivate: Deactivate(); return true;
    case kControlShow: Show(); return true;
    case kControlHide: Hide(); return true;
    // Resetting to justcreated gets past the state test in Show, so the command works from any
    // state; a control that is hiding turns round at once. The justcreated handler does not run on
    // this path.
    case kControlForceShow:
      state_ = kJustCreated;
      Show();
      return true;
    case kControlForceHide:
      state_ = kJustCreated;
      Hide();
      return true;
    default: return false;
  }
}

// The state is set before the callback, so a handler that calls Show or Hide from inside it is
// refused. The pending flag comes last because the callback may have deleted the control.
void cControl::Enter(int state) {
  const cStateCurve& curve = curves_[static_cast<size_t>(state)];
  StartCurve(curve.container, curve.set, curve.inverse, false);
  applyOffset_ = curve.offset;
  state_ = state;
  const std::weak_ptr<int> alive = alive_;
  if (state == kShowing)
    OnShowing();
  else
    OnHiding();
  if (alive.expired()) return;
  pending_ = true;
}

void cControl::Show() {
  if (state_ != kJustCreated && state_ != kHidden) return;
  Enter(kShowing);
}

void cControl::Hide() {
  if (state_ != kJustCreated && state_ != kShowed) return;
  Enter(kHiding);
}

void cControl::RunStateHandler(int state) {
  // A copy of the handle: the handler may delete this control, or read its
  // settings again, while it runs.
  const std::shared_ptr<TLuaFunction> handler = handlers_[static_cast<size_t>(state)];
  if (handler) handler->Call();
}

void cControl::OnJustCreated() { RunStateHandler(kJustCreated); }
void cControl::OnShowing() { RunStateHandler(kShowing); }
void cControl::OnShowed() { RunStateHandler(kShowed); }
void cControl::OnHiding() { RunStateHandler(kHiding); }
void cControl::OnHidden() { RunStateHandler(kHidden); }

void cControl::ReadStateCurve(const TLuaTable* table, cStateCurve& entry) {
  if (!table) return;
  entry.set = table->GetString("set", TString());
  entry.inverse = table->GetBool("inverse", false);
  entry.offset = table->GetBool("offset", false);
}

// Calling this again replaces the handlers completely, but curve entries survive where the style
// has no table for them. The new state is entered last, since its handler may delete the control.
void cControl::ReadSettings(TWindowStyle* style) {
  const int x = style ? style->GetInt("x", 0) : 0;
  const int y = style ? style->GetInt("y", 0) : 0;
  base_ = TPoint(x, y);
  cDrawParams::SetPosition(static_cast<float>(x), static_cast<float>(y));

  if (std::unique_ptr<TLuaTable> table = style ? style->GetTable("state_curves") : nullptr) {
    const TString container = table->GetString("container", TString());
    for (int s = 0; s < kStateCount; ++s) {
      std::unique_ptr<TLuaTable> sub = table->GetTable(kStateNames[s]);
      ReadStateCurve(sub.get(), curves_[static_cast<size_t>(s)]);
      // The container is shared by all five states and is set even for a state without a table of
      // its own.
      curves_[static_cast<size_t>(s)].container = container;
    }
  }

  for (auto& handler : handlers_) handler.reset();
  if (std::unique_ptr<TLuaTable> table = style ? style->GetTable("state_handlers") : nullptr) {
    for (int s = 0; s < kStateCount; ++s)
      handlers_[static_cast<size_t>(s)] = table->GetFunction(kStateNames[s]);
  }

  timerName_ = TString();
  timerCategory_ = TString();
  if (std::unique_ptr<TLuaTable> table = style ? style->GetTable("timer_settings") : nullptr) {
    timerName_ = table->GetString("name", TString("control"));
    timerCategory_ = table->GetString("category", TString("control"));
  }
  // The timer is made on the manager of the moment; a control never makes
  // the manager itself (the game makes it before the first window).
  if (cTimerManager* timers = cTimerManager::FindInstance())
    timers->AddTimer(timerName_, timerCategory_);
  else
    LogPrintf("cControl: no timer manager; the curves of control '%s' do not advance", timerName_);

  state_ = kJustCreated;
  OnJustCreated();
}

cTimer* cControl::FindTimer() const {
  cTimerManager* timers = cTimerManager::FindInstance();
  return timers ? timers->GetTimer(timerName_, timerCategory_) : nullptr;
}

// A tick that advances the curve returns at once, so the state changes on a later tick: if the
// curve ends in tick 8, showing becomes showed in tick 9. Without a timer the delta is 0.
void cControl::UpdateState() {
  if (IsCurveRunning()) {
    const cTimer* timer = FindTimer();
    UpdateCurve(timer ? timer->GetDelta() : 0.0f);
    return;
  }
  if (!pending_) return;
  // The transition is complete before its callback runs, so a callback
  // that starts the next one (Show from OnHidden) keeps it pending.
  switch (state_) {
    case kJustCreated:
      state_ = kShowing;
      pending_ = false;
      OnShowing();
      return;
    case kShowing:
      state_ = kShowed;
      pending_ = false;
      OnShowed();
      return;
    case kHiding:
      state_ = kHidden;
      pending_ = false;
      OnHidden();
      return;
    default: return;
  }
}

TPoint cControl::GetPosition() const {
  const TPoint p = GetPositionPoint();
  if (!applyOffset_) return p;
  // The sum is made in 64 bits so that it cannot overflow before it is held: 2147483647 plus a
  // base of 10 gives 2147483657, which is then brought back to 2147483647.
  return TPoint(SaturateToInt(static_cast<double>(static_cast<int64_t>(p.x) + base_.x)),
                SaturateToInt(static_cast<double>(static_cast<int64_t>(p.y) + base_.y)));
}

// ---- cWindowExt -------------------------------------------------------------------

TWindow* cWindowExt::Creator() { return new cWindowExt(); }

void cWindowExt::Init(TWindowStyle* style) {
  TWindow::Init(style);
  const std::weak_ptr<int> alive = AliveToken();
  ReadSettings(style);
  if (alive.expired()) return;
  Centre();
}

// The first Update runs here so that the window is placed without waiting for the timer. The token
// is tested after each step that can run a handler, and the timer starts only if the window
// survived both.
void cWindowExt::PostCreate(TWindowStyle* style) {
  TWindow::PostCreate(style);
  const std::weak_ptr<int> alive = AliveToken();
  ReadSettings(style);
  if (alive.expired()) return;
  if (TModalWindow* modal = GetModalParent()) modal->SetFocus(this);
  Update();
  if (alive.expired()) return;
  SetTimer(10, true, true, false);
}

bool cWindowExt::Update() {
  Centre();
  const std::weak_ptr<int> alive = AliveToken();
  UpdateState();
  // The return value uses no member, so it is still valid to return after a handler has deleted
  // the window.
  if (!alive.expired()) Centre();
  return true;
}

bool cWindowExt::OnMessage(TMessage* message) {
  if (!message) return false;
  // Only a close request or a message naming this window can be answered
  // with anything but false. Testing that first keeps a command offered to
  // many controls at one name comparison for each, instead of a search of
  // the dialog's tree for each.
  const bool close = message->GetKind() == kCloseWindow;
  const bool named = message->GetName() == GetName();
  if (!close && !named) return false;
  TWindowManager* manager = TWindowManager::GetInstance();
  TWindow* top = manager ? manager->GetTopModal() : nullptr;
  if (!top || !top->FindChild(GetName(), -1)) return false;
  // This applies to a close request under any name, so one unhidden control in the top dialog is
  // enough to answer it.
  if (close && GetState() != kHidden) return true;
  if (!named) return false;
  switch (message->GetKind()) {
    case kControlEnable: SetVisible(true); return true;
    case kControlDisable: SetVisible(false); return true;
    // The qualified call is needed: this class's own HandleMessage leads back to OnMessage and
    // would recurse without end.
    default: return cControl::HandleMessage(message);
  }
}

// Visibility is set after the handler, so it overrides whatever the handler chose.
void cWindowExt::OnJustCreated() {
  const std::weak_ptr<int> alive = AliveToken();
  cControl::OnJustCreated();
  if (!alive.expired()) SetVisible(true);
}

void cWindowExt::OnShowing() {
  const std::weak_ptr<int> alive = AliveToken();
  cControl::OnShowing();
  if (!alive.expired()) SetVisible(true);
}

void cWindowExt::OnShowed() {
  if (!GetStateCurve(kShowing).container.IsEmpty()) {
    shownLogged_ = true;
    LogPrintf("Panel: \"%s\" shown", GetName());
  }
  cControl::OnShowed();
}

void cWindowExt::OnHidden() {
  // Clearing the flag here pairs one hidden line with each shown line. It is done before the
  // handler, which may delete the window.
  if (shownLogged_) {
    shownLogged_ = false;
    LogPrintf("Panel: \"%s\" hidden", GetName());
  }
  const std::weak_ptr<int> alive = AliveToken();
  cControl::OnHidden();
  if (!alive.expired()) SetVisible(false);
}

// While a relative curve's offset applies, the base is still added: base (10, 20) and a call with
// (5, 5) centre the window on (15, 25).
void cWindowExt::SetControlPosition(int x, int y) {
  cDrawParams::SetPosition(static_cast<float>(x), static_cast<float>(y));
  Centre();
}

namespace {
// Half an extent rounded down (toward minus infinity).
int64_t ControlHalf(int extent) {
  // Plain division rounds toward zero, so negative extents are handled apart: 5 gives 2, and -5
  // gives -3 rather than -2.
  const int64_t e = extent;
  return e >= 0 ? e / 2 : -((-e + 1) / 2);
}

// The near edge, held so that near + extent stays inside int's range.
int ControlEdge(int64_t near, int extent) {
  // A positive extent lowers the upper limit and a negative one raises the lower limit. With an
  // extent of 100 the edge stops at 2147483547, so the far edge is at most 2147483647.
  const int64_t low = static_cast<int64_t>(INT32_MIN) - std::min<int64_t>(0, extent);
  const int64_t high = static_cast<int64_t>(INT32_MAX) - std::max<int64_t>(0, extent);
  return static_cast<int>(std::clamp(near, low, high));
}
}  // namespace

void cWindowExt::Centre() {
  const TPoint p = GetPosition();
  const int w = GetWidth(), h = GetHeight();
  // The base class must be named, because this class's own SetPosition does nothing. At position
  // 100 with a width of 5 the left edge becomes 98.
  TWindow::SetPosition(ControlEdge(static_cast<int64_t>(p.x) - ControlHalf(w), w),
                       ControlEdge(static_cast<int64_t>(p.y) - ControlHalf(h), h));
}
