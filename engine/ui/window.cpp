#include "engine/ui/window.h"

#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/render/renderer.h"
#include "engine/script/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_style.h"

namespace {

int32_t gNextSerial = 0;
bool gSwallowNextChar = false;

bool IsMouseEvent(int type) {
  return (type >= kEventMouseDown && type <= kEventMouseMove) || type == kEventMouseHover;
}

bool RectContains(const TRect& r, const TPoint& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

// A code outside the plain range of positions: centred or from the far edge.
bool IsPositionCode(int position) { return position > 40000; }

// What the script's message object refers to, for a message a script posted.
TMessage* OfferedMessage(TMessage* message) {
  if (message->IsKindOf(&TLuaMessageWrapper::ClassId)) {
    if (TMessage* native = static_cast<TLuaMessageWrapper*>(message)->GetScriptMessage()) return native;
  }
  return message;
}

}  // namespace

// ---------------------------------------------------------------------------
// Placement

int ResolvePlacementPosition(int position, int size, bool alignGiven, int extent) {
  // 64-bit sums: codes near the int range must not overflow.
  int64_t p = position;
  if (position > 106666) {
    p = int64_t{position} + extent - kPlacementMax;
  } else if (position > 40000) {
    p = int64_t{extent / 2} - size / 2 + position - kPlacementCenter;
  } else if (position < 0 && !alignGiven) {
    p = int64_t{extent} + position;
  }
  return static_cast<int>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
}

TPlacementAxis ResolvePlacementAxis(int position, int size, bool centreBit, bool farBit, bool alignGiven,
                                    const int* parentExtent) {
  TPlacementAxis out;
  int64_t p = position;
  int64_t s = size;
  // The alignment bits move a plain position to the window's near edge.
  if (position < 40000 || position > 106666) {
    if (centreBit && size != 0) {
      p -= size / 2;
    } else if (farBit && size != 0) {
      p -= size;
    }
  }
  auto done = [&](int64_t pos, int64_t sz) {
    out.position = static_cast<int>(std::clamp<int64_t>(pos, INT32_MIN, INT32_MAX));
    out.size = static_cast<int>(std::clamp<int64_t>(sz, INT32_MIN, INT32_MAX));
    out.resolved = true;
    return out;
  };
  if (!parentExtent) return done(p, s);
  const int64_t e = *parentExtent;
  const int pos32 = static_cast<int>(std::clamp<int64_t>(p, INT32_MIN, INT32_MAX));
  // A position code and a stretching size together: the largest window
  // centred on the point that fits the parent.
  auto combined = [&](int64_t sz) {
    const int64_t b =
        pos32 <= 106666 ? int64_t{pos32} - kPlacementCenter : int64_t{pos32} + e - kPlacementMax;
    if (b >= 0) return done(2 * b, sz + e - 2 * b - kPlacementMax);
    return done(0, sz + e + 2 * b - kPlacementMax);
  };
  if (s > 80000) {
    if (IsPositionCode(pos32)) return combined(s);
    const int64_t rp = ResolvePlacementPosition(pos32, static_cast<int>(s), alignGiven, static_cast<int>(e));
    return done(rp, s + e - rp - kPlacementMax);
  }
  if (s >= 0)
    return done(ResolvePlacementPosition(pos32, static_cast<int>(s), alignGiven, static_cast<int>(e)), s);
  // A negative size: the window extends backwards from the position.
  const int64_t magnitude = -s;
  if (magnitude <= 80000) {
    const int64_t rp =
        ResolvePlacementPosition(pos32, static_cast<int>(magnitude), alignGiven, static_cast<int>(e));
    return done(rp - magnitude, magnitude);
  }
  if (IsPositionCode(pos32)) return combined(magnitude);
  // A backwards stretch from a plain position has no meaning: left alone.
  return out;
}

// ---------------------------------------------------------------------------
// Timer task

TWindowAnim::TWindowAnim(TWindow* window, TClock* clock) : TAnimTask(clock), window_(window) {}

TWindowAnim::~TWindowAnim() {
  if (window_ && window_->anim_ == this) window_->anim_ = nullptr;
}

bool TWindowAnim::Step() { return window_ ? window_->Update() : false; }

// ---------------------------------------------------------------------------
// Construction and deletion

TWindow::TWindow() : serial_(gNextSerial++) {}

TWindow::~TWindow() {
  PrepareDestruction();
  DestroyChildren();
}

void TWindow::Destroy(TWindow* window) {
  if (!window) return;
  // Depth first without recursion (a tree may be any number of levels
  // deep): a window is deleted once its last child has gone, and each
  // window is unlinked from its parent before its own children go, front
  // to back. A window's list is taken over whole when its turn comes, so
  // that no child's unlinking shifts the siblings after it.
  window->PrepareDestruction();
  struct Level {
    TWindow* window;
    std::vector<TWindow*> children;
    std::size_t next;
  };
  std::vector<Level> pending;
  pending.push_back({window, std::move(window->children_), 0});
  window->children_.clear();
  while (!pending.empty()) {
    Level& level = pending.back();
    TWindow* w = level.window;
    if (level.next == level.children.size()) {
      if (w->children_.empty()) {
        pending.pop_back();
        delete w;
      } else {
        // Children added while the others went: they go too.
        level.children = std::move(w->children_);
        w->children_.clear();
        level.next = 0;
      }
      continue;
    }
    TWindow* child = level.children[level.next++];
    if (child->parent_ != w) continue;  // listed but owned elsewhere: only the link goes
    child->PrepareDestruction();
    std::vector<TWindow*> grandchildren = std::move(child->children_);
    child->children_.clear();
    pending.push_back({child, std::move(grandchildren), 0});  // `level` is not used after this
  }
}

void TWindow::PrepareDestruction() {
  if (prepared_) return;
  prepared_ = true;
  KillTimer();
  TWindowManager* wm = TWindowManager::GetInstance();
  if (wm) wm->Invalidate();
  if (parent_) parent_->RemoveChild(this);
  if (wm) wm->OnWindowDestroyed(this);
}

void TWindow::DestroyChildren() {
  // The list is taken over whole (see Destroy); children added meanwhile
  // go in a further round.
  while (!children_.empty()) {
    std::vector<TWindow*> children = std::move(children_);
    children_.clear();
    for (TWindow* child : children) {
      // Listed but owned elsewhere: only the link goes.
      if (child->parent_ == this) Destroy(child);
    }
  }
}

TWindow* TWindow::Creator() { return new TWindow(); }

TWindow* TWindow::CreateFromId(TWindowClassId id) { return id ? id() : nullptr; }

// ---------------------------------------------------------------------------
// Tree

bool TWindow::HasChild(const TWindow* child) const {
  return std::find(children_.begin(), children_.end(), child) != children_.end();
}

bool TWindow::Contains(const TWindow* other) const {
  for (const TWindow* w = other; w; w = w->parent_) {
    if (w == this) return true;
  }
  return false;
}

bool TWindow::Unlink(TWindow* child) {
  auto it = std::find(children_.begin(), children_.end(), child);
  if (it == children_.end()) return false;
  children_.erase(it);
  return true;
}

bool TWindow::AddChild(TWindow* child, bool activate) {
  if (!child) {
    LogPrintf("ERROR: AddChild of no window to '%s' refused", name_);
    return false;
  }
  // A window without children holds nothing but itself (the usual case of
  // a new window: no walk up a deep tree).
  if (child == this || (!child->children_.empty() && child->Contains(this))) {
    LogPrintf("ERROR: AddChild of window '%s' to itself or its own descendant '%s' refused", child->name_,
              name_);
    return false;
  }
  if (child->queued_ || child->prepared_) {
    LogPrintf("ERROR: AddChild of window '%s', which is being deleted, refused", child->name_);
    return false;
  }
  if (child->parent_ && child->parent_ != this) child->parent_->RemoveChild(child);
  if (!HasChild(child)) {
    children_.insert(children_.begin(), child);
    child->parent_ = this;
  }
  if (activate && !child->OnActivate()) {
    if (TModalWindow* modal = child->GetModalParent()) modal->ForgetCoveringSubtree(child);
    Unlink(child);
    child->parent_ = nullptr;
    child->SetSize(child->GetWidth(), child->GetHeight());
    return false;
  }
  return true;
}

void TWindow::RemoveChild(TWindow* child) {
  if (!child) return;
  // A window that is neither listed here nor linked here is left alone.
  if (!Unlink(child) && child->parent_ != this) return;
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
  if (child->parent_ == this) {
    if (TModalWindow* modal = child->GetModalParent()) modal->ForgetCoveringSubtree(child);
  }
  child->parent_ = nullptr;
}

TWindow* TWindow::FindChild(const TString& name, int depth) {
  // A window, then each child's subtree in list order, without recursion.
  // The windows still to visit are held on the stack while they fit, so
  // that screens that look their children up at each update allocate
  // nothing; only a larger walk spills over into the heap. (A name
  // comparison may run script code that searches too: the list is this
  // call's own.)
  constexpr size_t kOnStack = 256;
  std::pair<TWindow*, int> onStack[kOnStack];
  size_t held = 0;
  std::vector<std::pair<TWindow*, int>> spilled;
  auto push = [&](TWindow* w, int left) {
    if (held < kOnStack)
      onStack[held++] = {w, left};
    else
      spilled.emplace_back(w, left);
  };
  push(this, depth);
  while (held > 0) {
    std::pair<TWindow*, int> next;
    if (!spilled.empty()) {
      next = spilled.back();
      spilled.pop_back();
    } else {
      next = onStack[--held];
    }
    auto [w, left] = next;
    if (w->name_ == name) return w;
    if (left == 0) continue;
    for (size_t i = w->children_.size(); i-- > 0;) push(w->children_[i], left - 1);
  }
  return nullptr;
}

bool TWindow::ForEachChild(TWindowSpider* spider, bool backwards) {
  // A copy, so that a visited child may leave the list (or others with it).
  const std::vector<TWindow*> snapshot = children_;
  bool result = true;
  const size_t n = snapshot.size();
  for (size_t k = 0; k < n; ++k) {
    TWindow* child = snapshot[backwards ? n - 1 - k : k];
    if (!HasChild(child)) continue;
    result = spider->Visit(child);
    if (!result) break;
  }
  return result;
}

void TWindow::DeleteChildren() {
  struct ChildrenDelete : TWindowSpider {
    TWindow* parent;
    bool Visit(TWindow* child) override {
      parent->RemoveChild(child);
      if (TWindowManager* wm = TWindowManager::GetInstance()) {
        wm->DeleteWindowLater(child);
      } else {
        Destroy(child);
      }
      return true;
    }
  } spider;
  spider.parent = this;
  ForEachChild(&spider, false);
}

TModalWindow* TWindow::GetModalParent() const {
  for (TWindow* w = parent_; w; w = w->parent_) {
    if (w->flags_ & kWindowModal) {
      return w->IsKindOf(&TModalWindow::ClassId) ? static_cast<TModalWindow*>(w) : nullptr;
    }
  }
  return nullptr;
}

// ---------------------------------------------------------------------------
// Geometry

void TWindow::SetPosition(int x, int y) {
  const int w = GetWidth(), h = GetHeight();
  rect_ = TRect(x, y, x + w, y + h);
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

void TWindow::SetSize(int width, int height) {
  rect_.right = rect_.left + width;
  rect_.bottom = rect_.top + height;
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
  TellModalParentCovering(true);
}

void TWindow::SetFlags(uint32_t flags) {
  const uint32_t before = flags_;
  flags_ = (before & 0xFFu) | (flags & 0xFF00u);
  if ((before ^ flags_) & kWindowVisible) {
    if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
  }
  TellModalParentCovering(false);
}

void TWindow::TellModalParentCovering(bool compareWithRoot) {
  // Without the covering bit the window covers nothing; unless a modal
  // window holds it as covering there is no news (and no walk up the tree).
  if (!(flags_ & kWindowCovering) && !coverNoted_) return;
  TModalWindow* modal = GetModalParent();
  if (!modal) return;
  const TWindow* reference = modal;
  if (compareWithRoot) {
    TWindowManager* wm = TWindowManager::GetInstance();
    reference = wm ? wm->GetRootWindow() : nullptr;
  }
  const bool covers = (flags_ & kWindowCovering) && reference && GetWidth() == reference->GetWidth() &&
                      GetHeight() == reference->GetHeight();
  modal->SetCovered(this, covers);
}

void TWindow::SetVisible(bool on) {
  SetFlags(on ? (flags_ | kWindowVisible) : (flags_ & ~uint32_t{kWindowVisible}));
}

bool TWindow::IsShown() const {
  for (const TWindow* w = this; w; w = w->parent_) {
    if (!(w->flags_ & kWindowVisible)) return false;
    if (w != this && (w->flags_ & kWindowModal)) return true;
  }
  return true;
}

void TWindow::SetPointerThrough(bool on) {
  if (on)
    flags_ |= kWindowPointerThrough;
  else
    flags_ &= ~kWindowPointerThrough;
}

bool TWindow::TakesPointer() const {
  if (!IsShown()) return false;
  for (const TWindow* w = this; w; w = w->parent_) {
    if (w->LetsPointerThrough()) return false;
    if (w != this && (w->flags_ & kWindowModal)) return true;
  }
  return true;
}

TString TWindow::GetIdString() const { return TString::Format("%8x", static_cast<unsigned>(serial_)); }

TRect TWindow::GetScreenRect() const {
  TRect r = rect_;
  for (const TWindow* w = parent_; w; w = w->parent_) {
    r.left += w->rect_.left;
    r.right += w->rect_.left;
    r.top += w->rect_.top;
    r.bottom += w->rect_.top;
  }
  return r;
}

void TWindow::ClientToScreen(TPoint* point) const {
  const TRect r = GetScreenRect();
  point->x += r.left;
  point->y += r.top;
}

void TWindow::ScreenToClient(TPoint* point) const {
  const TRect r = GetScreenRect();
  point->x -= r.left;
  point->y -= r.top;
}

void TWindow::LocalToParent(TPoint* point) const {
  point->x += rect_.left;
  point->y += rect_.top;
}

void TWindow::ParentToLocal(TPoint* point) const {
  point->x -= rect_.left;
  point->y -= rect_.top;
}

void TWindow::FitToChildren() {
  int right = GetWidth(), bottom = GetHeight();
  for (const TWindow* c : children_) {
    right = std::max(right, c->rect_.right);
    bottom = std::max(bottom, c->rect_.bottom);
  }
  SetSize(right, bottom);
}

void TWindow::ReadPlacement(TWindowStyle* style) {
  TWindowStyle none(nullptr);
  if (!style) style = &none;
  const int x = style->GetInt("x", 0);
  const int y = style->GetInt("y", 0);
  const int w = style->GetInt("w", GetWidth());
  const int h = style->GetInt("h", GetHeight());
  auto needsParent = [](int p, int s) { return s < 0 || p < 0 || s > 80000 || p > 40000; };
  if (parent_) {
    if (needsParent(x, w) && parent_->GetWidth() == 0) return;
    if (needsParent(y, h) && parent_->GetHeight() == 0) return;
  }
  if ((x > 40000 || x < 0) && w == 0) return;
  if ((y > 40000 || y < 0) && h == 0) return;
  const int align = style->GetInt("align", -1);
  const bool alignGiven = align != -1;
  const int bits = alignGiven ? align : 0;
  int extentX = 0, extentY = 0;
  if (parent_) {
    extentX = parent_->GetWidth();
    extentY = parent_->GetHeight();
  }
  const TPlacementAxis ax = ResolvePlacementAxis(x, w, bits & kAlignHCenter, bits & kAlignRight, alignGiven,
                                                 parent_ ? &extentX : nullptr);
  const TPlacementAxis ay = ResolvePlacementAxis(y, h, bits & kAlignVCenter, bits & kAlignBottom, alignGiven,
                                                 parent_ ? &extentY : nullptr);
  if (!ax.resolved || !ay.resolved) return;
  const int left = rect_.left != 0 ? rect_.left : ax.position;
  const int top = rect_.top != 0 ? rect_.top : ay.position;
  SetPosition(left, top);
  const int width = GetWidth() != 0 ? GetWidth() : ax.size;
  const int height = GetHeight() != 0 ? GetHeight() : ay.size;
  SetSize(width, height);
}

void TWindow::Init(TWindowStyle* style) {
  if (style) SetName(style->GetString("name", TString()));
  if (style && style->GetBool("raised", false)) flags_ |= kWindowRaised;
  ReadPlacement(style);
}

void TWindow::PostCreate(TWindowStyle* style) {
  if (style && style->GetBool("fit", false)) FitToChildren();
  ReadPlacement(style);
}

// ---------------------------------------------------------------------------
// Hit testing

bool TWindow::ChildrenShown() const {
  for (const TWindow* w = this; w; w = w->parent_) {
    if (!(w->flags_ & kWindowVisible)) return false;
    if (w->flags_ & kWindowModal) return true;
  }
  return true;
}

TWindow* TWindow::ShownChildAt(const TPoint& point, size_t from, bool childrenShown) {
  if (!childrenShown) return this;
  for (size_t i = from; i < children_.size(); ++i) {
    TWindow* c = children_[i];
    if (RectContains(c->rect_, point) && (c->flags_ & kWindowVisible) && !c->LetsPointerThrough()) return c;
  }
  return this;
}

TWindow* TWindow::ChildAtPoint(const TPoint& point, size_t from) {
  return ShownChildAt(point, from, ChildrenShown());
}

TWindow* TWindow::DeepestWindowAt(const TPoint& point, int depth) {
  TWindow* w = this;
  TPoint p = point;
  bool childrenShown = ChildrenShown();
  for (;;) {
    if (depth == 0) return nullptr;
    TWindow* c = w->ShownChildAt(p, 0, childrenShown);
    if (c == w) return w;
    c->ParentToLocal(&p);
    w = c;
    // A shown window's visible children are shown.
    childrenShown = true;
    if (depth > 0) --depth;
  }
}

// ---------------------------------------------------------------------------
// Timer

TWindowAnim* TWindow::GetAnimTask() {
  if (anim_) return anim_;
  TModalWindow* owner =
      IsKindOf(&TModalWindow::ClassId) ? static_cast<TModalWindow*>(this) : GetModalParent();
  if (!owner) {
    LogPrintf("ERROR: Timer of window '%s' not armed: no modal window holds it", name_);
    return nullptr;
  }
  anim_ = new TWindowAnim(this, &owner->GetClock());
  owner->AddTask(anim_);
  return anim_;
}

void TWindow::SetTimer(int delay, bool repeat, bool fromNow, bool catchUp) {
  if (TWindowAnim* task = GetAnimTask()) task->Schedule(delay, repeat, fromNow, catchUp);
}

void TWindow::KillTimer() {
  if (!anim_) return;
  anim_->Detach();
  anim_ = nullptr;
}

// ---------------------------------------------------------------------------
// Events and messages

void TWindow::SetSwallowNextChar(bool on) { gSwallowNextChar = on; }
bool TWindow::GetSwallowNextChar() { return gSwallowNextChar; }

bool TWindow::CallHandler(const TPlatformEvent& event) {
  TPoint point(event.x, event.y);
  switch (event.type) {
    case kEventMouseDown: return OnMouseDown(&point);
    case kEventMouseButton: return OnMouseButton(&point, event.code);
    case kEventMouseUp: return OnMouseUp(&point);
    case kEventMouseMove: return OnMouseMove(&point);
    case kEventMouseHover: return OnMouseHover(&point);
    case kEventKeyDown: return OnKeyDown(static_cast<uint8_t>(event.code), event.flags);
    case kEventKeyUp: return OnKeyUp(static_cast<uint8_t>(event.code));
    case kEventChar:
    case kEventUnicodeChar: {
      if (gSwallowNextChar) {
        gSwallowNextChar = false;
        return true;
      }
      if (event.type == kEventChar) return OnChar(static_cast<uint8_t>(event.code));
      TString text = TString::FromCodePoint(static_cast<uint32_t>(event.code));
      const bool oneByte = text.Length() == 1;
      if (OnText(text)) return true;
      return oneByte && OnChar(static_cast<uint8_t>(event.code & 0xFF));
    }
    default: return false;
  }
}

bool TWindow::DispatchEvent(const TPlatformEvent& event, bool focusDone) {
  // The event bubbles up one window at a time in a loop (a tree may be any
  // number of levels deep). What the loop learns on the way up is kept:
  // where the focus-on-click search already looked, and for the windows
  // above which of them show their children (the siblings' test).
  const bool mouse = IsMouseEvent(event.type);
  TPlatformEvent copy = event;
  TWindow* w = this;
  // The search for a focus-on-click window ran from here up without a find:
  // nothing above it needs searching again.
  TWindow* focusSearched = nullptr;
  std::vector<TWindow*> chain;  // w's parent and the windows above it
  std::vector<char> shown;      // whether each of them shows its children
  size_t at = 0;                // chain[at] is w's parent
  for (;;) {
    const bool handled = w->CallHandler(copy);
    TWindowManager* wm = TWindowManager::GetInstance();
    if (copy.type == kEventMouseDown && !focusDone && !focusSearched) {
      for (TWindow* f = w; f; f = f->parent_) {
        if (f->flags_ & kWindowFocusOnClick) {
          if (wm) wm->SetFocus(f);
          focusDone = true;
          break;
        }
      }
      if (!focusDone) focusSearched = w;
    }
    if (handled) return true;
    if (w->flags_ & kWindowModal) {
      // An unhandled key always reaches the scripts; an unhandled release
      // only when the manager does not post it itself (with "overlaymouse").
      if (wm && copy.type == kEventKeyDown) {
        wm->PostMessage(new TMessage(kPressAnyKey, TString("raw:") + static_cast<char>(copy.code), nullptr));
      } else if (wm && copy.type == kEventMouseUp && !IsEnabled(TString("overlaymouse"))) {
        wm->PostMessage(new TMessage(kPressAnyKey, TString("mouse:up"), nullptr));
      }
      return false;
    }
    if (mouse) {
      TPoint p(copy.x, copy.y);
      w->LocalToParent(&p);
      copy.x = p.x;
      copy.y = p.y;
    }
    TWindow* parent = w->parent_;
    if (!parent) return false;
    // The siblings beneath w get a chance at the point first.
    auto it = std::find(parent->children_.begin(), parent->children_.end(), w);
    const size_t next = it == parent->children_.end()
                            ? parent->children_.size()
                            : static_cast<size_t>(it - parent->children_.begin()) + 1;
    if (next < parent->children_.size()) {
      if (at >= chain.size() || chain[at] != parent) {
        // Whether each window from the parent up shows its children, found
        // top down in one pass.
        chain.clear();
        for (TWindow* a = parent; a; a = a->parent_) chain.push_back(a);
        shown.assign(chain.size(), 0);
        for (size_t k = chain.size(); k-- > 0;) {
          const TWindow* a = chain[k];
          const bool visible = (a->flags_ & kWindowVisible) != 0;
          const bool stops = (a->flags_ & kWindowModal) || k + 1 == chain.size();
          shown[k] = visible && (stops || shown[k + 1]);
        }
        at = 0;
      }
      TWindow* sibling = parent->ShownChildAt(TPoint(copy.x, copy.y), next, shown[at] != 0);
      if (sibling != parent) {
        TPoint p(copy.x, copy.y);
        parent->ClientToScreen(&p);
        const TPoint screen = p;
        sibling->ScreenToClient(&p);
        TWindow* target = sibling->DeepestWindowAt(p, -1);
        if (!target) target = sibling;
        if (mouse) {
          TPoint q = screen;
          target->ScreenToClient(&q);
          copy.x = q.x;
          copy.y = q.y;
        }
        // Another branch: the focus search and the chain start afresh.
        w = target;
        focusSearched = nullptr;
        chain.clear();
        at = 0;
        continue;
      }
    }
    w = parent;
    ++at;
  }
}

void TWindow::SendMessageToParents(TMessage* message) {
  if (!message) return;
  TWindow* w = this;
  for (;;) {
    if (w->OnMessage(message)) {
      delete message;
      return;
    }
    if (w->flags_ & kWindowModal) break;
    if (!w->parent_) {
      delete message;
      return;
    }
    w = w->parent_;
  }
  if (w->IsKindOf(&TModalWindow::ClassId)) {
    if (TWindow* focus = static_cast<TModalWindow*>(w)->GetFocusChild()) {
      if (focus->OnMessage(OfferedMessage(message))) {
        delete message;
        return;
      }
    }
  }
  if (TWindowManager* wm = TWindowManager::GetInstance()) {
    wm->PassToScript(message);
  } else {
    delete message;
  }
}

// ---------------------------------------------------------------------------
// Drawing

void TWindow::ClearPass1Recursive() {
  // Run before every frame: the windows still to visit are kept on the stack
  // (in any order: each only loses its flag), and only a larger walk spills
  // over into the heap.
  constexpr size_t kOnStack = 256;
  TWindow* onStack[kOnStack];
  size_t held = 0;
  std::vector<TWindow*> spilled;
  auto hold = [&](TWindow* w) {
    if (held < kOnStack)
      onStack[held++] = w;
    else
      spilled.push_back(w);
  };
  hold(this);
  while (held > 0 || !spilled.empty()) {
    TWindow* w;
    if (!spilled.empty()) {
      w = spilled.back();
      spilled.pop_back();
    } else {
      w = onStack[--held];
    }
    w->flags_ &= ~uint32_t{kWindowPass1Drawn};
    for (TWindow* child : w->children_) hold(child);
  }
}

bool TWindow::BeginDrawing(int pass) {
  if (!(flags_ & kWindowVisible)) return false;
  if (pass == 1) {
    if (!(flags_ & kWindowPass1) || !parent_ || !(parent_->flags_ & kWindowPass1Drawn)) return false;
    flags_ |= kWindowPass1Drawn;
  } else if (pass == 2 && (flags_ & kWindowPass1Drawn)) {
    return false;
  }
  return true;
}

bool TWindow::DrawTree(int pass) {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  const TRect top = GetScreenRect();
  if (!BeginDrawing(pass)) return false;
  if (!renderer) return false;
  // One entry per window being drawn: its screen rectangle and the next
  // child to draw, counting down (back to front, so that the front child
  // lands on top). A loop rather than a call per level: a tree may be any
  // number of levels deep. The child list may change under a Draw: the
  // index is checked on every step.
  // The levels live on the stack up to a depth no window tree reaches in
  // practice, so drawing a frame takes nothing from the heap; deeper ones
  // spill over into a vector. (A window's Draw may draw another tree, so
  // the list is the call's own.)
  struct Level {
    TWindow* window;
    TRect screen;
    size_t next;
  };
  constexpr size_t kOnStack = 32;
  Level onStack[kOnStack];
  std::vector<Level> spilled;
  size_t depth = 0;
  auto back = [&]() -> Level& { return depth <= kOnStack ? onStack[depth - 1] : spilled.back(); };
  auto enter = [&](TWindow* w, const TRect& screen) {
    TRect clip;
    clip.Intersect(screen, renderer->GetClipRect());
    if (clip.left >= clip.right || clip.top >= clip.bottom) return;
    renderer->PushViewport(screen);
    renderer->PushClipRect(clip);
    w->Draw();
    const Level level{w, screen, w->children_.size()};
    if (depth < kOnStack)
      onStack[depth] = level;
    else
      spilled.push_back(level);
    ++depth;
  };
  enter(this, top);
  while (depth > 0) {
    Level& level = back();
    if (level.next == 0) {
      level.window->PostDraw();
      renderer->PopClipRect();
      renderer->PopViewport();
      if (depth > kOnStack) spilled.pop_back();
      --depth;
      continue;
    }
    const size_t i = --level.next;
    TWindow* w = level.window;
    if (i >= w->children_.size()) continue;
    TWindow* c = w->children_[i];
    if (c->flags_ & kWindowModal) continue;
    const TRect screen(level.screen.left + c->rect_.left, level.screen.top + c->rect_.top,
                       level.screen.left + c->rect_.right, level.screen.top + c->rect_.bottom);
    if (!c->BeginDrawing(pass)) continue;
    // A raised window waits for the end of its screen's drawing, while the
    // window manager gathers such windows.
    if ((c->flags_ & kWindowRaised) && pass != 1)
      if (TWindowManager* wm = TWindowManager::GetInstance(); wm && wm->RaiseLater(c)) continue;
    enter(c, screen);
  }
  return true;
}
