/*
 * Splits the pointer of one outer button between two buttons nested in it. PostCreate finds the
 * inner buttons by name and takes them off the object manager, so this class alone feeds them
 * events. The hit test, const though it is, decides which one is hovered and sends enter and leave
 * as the pointer crosses over; OnAction then passes presses and releases to whichever one the last
 * hit test left hovered. A press therefore reaches an inner button only after a hit test has
 * landed on it.
 */
#include "game/garden/lab/button_sell.h"

#include "engine/core/log.h"
#include "game/framework/vars/context_manager.h"

namespace {

const char* const kSellOneSuffix = "_sell_1";
const char* const kSellAllSuffix = "_sell_all";
// While it is 1 the tutorial asks for single sales only.
const char* const kGoodJobHint = "hint_good_job";

// Only the exact value 1 bars the whole sale; 0, 2 or having no context manager allows it.
bool SellAllAllowed() {
  cContextManager* vars = cContextManager::GetInstance();
  return !vars || vars->GetCount(TString(kGoodJobHint)) != 1;
}

}  // namespace

TWindow* cButtonSell::Creator() { return new cButtonSell(); }

cGameClassId cButtonSell::TypeId() {
  static const char token = 0;
  return &token;
}

cButtonSell::Inner cButtonSell::FindInner(const char* suffix) {
  const TString name = GetName() + TString(suffix);
  TWindow* child = FindChild(name, -1);
  cButtonVisual* button = ToButtonVisual(child);
  if (!button) {
    LogPrintf("cButtonSell '%s': %s '%s'; the button goes without it", GetName(),
              child ? "no picture button is" : "no child", name);
    return Inner();
  }
  // The alive token travels with the pointer, so Live gives null once the child is deleted and the
  // raw pointer is not followed.
  return Inner{button, button->WatchAlive()};
}

void cButtonSell::PostCreate(TWindowStyle* style) {
  cButtonVisual::PostCreate(style);
  sellOne_ = FindInner(kSellOneSuffix);
  sellAll_ = FindInner(kSellAllSuffix);
  // The inner buttons get the pointer from this one alone.
  if (cButtonVisual* one = Live(sellOne_)) one->Unregister();
  if (cButtonVisual* all = Live(sellAll_)) all->Unregister();
  hovered_ = Inner();
}

bool cButtonSell::InnerHit(const Inner& inner, const TPoint& worldPoint) {
  cButtonVisual* button = Live(inner);
  return button && button->HitTest(worldPoint);
}

// The caller must pass a live button: to.button is called unchecked. Repeated hits on the same
// button send nothing, so one visit raises one enter.
void cButtonSell::HoverSwitch(const Inner& to) const {
  cButtonVisual* hovered = Live(hovered_);
  if (hovered && hovered != to.button) hovered->OnAction(TString(), kLeave);
  if (hovered != to.button) {
    hovered_ = to;
    to.button->OnAction(TString(), kEnter);
  }
}

void cButtonSell::ForgetHovered(const TString& actionName) const {
  cButtonVisual* hovered = Live(hovered_);
  // The member is emptied before the leave goes out, so a handler that comes back here finds
  // nothing hovered and sends no second leave.
  hovered_ = Inner();
  if (hovered) hovered->OnAction(actionName, kLeave);
}

bool cButtonSell::HitTest(const TPoint& worldPoint) const {
  if (IsLocked() || !IsClickable()) {
    // Told before it is forgotten, so it does not stay lit.
    ForgetHovered(TString());
    return false;
  }
  if (InnerHit(sellOne_, worldPoint)) {
    HoverSwitch(sellOne_);
    return true;
  }
  // Tested second, so where the two overlap the single sale wins.
  if (SellAllAllowed() && InnerHit(sellAll_, worldPoint)) {
    HoverSwitch(sellAll_);
    return true;
  }
  ForgetHovered(TString());
  return cGameObject::HitTest(worldPoint);
}

void cButtonSell::OnAction(const TString& actionName, int event) {
  // This pair concerns the outer button alone: the hovered inner button is neither told nor
  // forgotten.
  if (actionName == TString("NullAction") && event == kLeave) {
    cButtonVisual::OnAction(actionName, event);
    return;
  }
  // A handler may delete this button. The local token outlives it and is read before members are
  // touched again.
  const std::shared_ptr<const bool> alive = WatchAlive();
  switch (event) {
    case kEnter:
      hovered_ = Inner();
      if (cButtonVisual* one = Live(sellOne_)) one->OnAction(actionName, kLeave);
      if (!*alive) return;
      if (cButtonVisual* all = Live(sellAll_)) all->OnAction(actionName, kLeave);
      if (!*alive) return;
      cButtonVisual::OnAction(actionName, event);
      return;
    case kLeave:
      // Told before it is forgotten, so it does not stay lit.
      ForgetHovered(actionName);
      if (!*alive) return;
      cButtonVisual::OnAction(actionName, event);
      return;
    default:
      // With an inner button hovered the outer one does not see the event, so one press cannot act
      // on both.
      if (cButtonVisual* hovered = Live(hovered_)) {
        hovered->OnAction(actionName, event);
        return;
      }
      cButtonVisual::OnAction(actionName, event);
      return;
  }
}
