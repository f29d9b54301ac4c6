#include "engine/ui/window_manager.h"

#include <algorithm>
#include <utility>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/platform/platform.h"
#include "engine/render/display_handler.h"
#include "engine/render/renderer.h"
#include "engine/render/texture.h"
#include "engine/script/message.h"
#include "engine/ui/modal_window.h"
#include "engine/ui/xsell_window.h"

namespace {

TWindowManager* gInstance = nullptr;

bool ScreenRectContains(const TRect& r, const TPoint& p) {
  return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
}

TModalWindow* AsModal(TWindow* w) {
  return w && w->IsKindOf(&TModalWindow::ClassId) ? static_cast<TModalWindow*>(w) : nullptr;
}

TMessage* NativeMessageOf(TMessage* message) {
  if (message->IsKindOf(&TLuaMessageWrapper::ClassId)) {
    if (TMessage* native = static_cast<TLuaMessageWrapper*>(message)->GetScriptMessage()) return native;
  }
  return message;
}

int MouseMode() {
  TPlatform* p = TPlatform::GetInstance();
  return p ? p->GetMouseMode() : 0;
}

TDxDisplayHandler* DisplayHandler() {
  if (TRenderer* r = TRenderer::GetExistingInstance()) return r->GetDisplayHandler();
  return TDxDisplayHandler::GetInstance();
}

// Removes every entry inside root; true when one was removed.
// Counts the manager's work in progress: a nested HandleEvent (a handler
// running a loop of its own) then frees no window the outer work still holds.
class Busy {
 public:
  explicit Busy(int& depth) : depth_(depth) { ++depth_; }
  ~Busy() { --depth_; }
  Busy(const Busy&) = delete;
  Busy& operator=(const Busy&) = delete;

 private:
  int& depth_;
};

// Sets a counter for the life of the object and puts its old value back
// afterwards.
class Holding {
 public:
  Holding(int& counter, int value) : counter_(counter), old_(counter) { counter_ = value; }
  ~Holding() { counter_ = old_; }
  Holding(const Holding&) = delete;
  Holding& operator=(const Holding&) = delete;

 private:
  int& counter_;
  int old_;
};

bool EraseInside(std::vector<TWindow*>& list, const TWindow* root) {
  const size_t before = list.size();
  list.erase(std::remove_if(list.begin(), list.end(), [root](TWindow* w) { return root->Contains(w); }),
             list.end());
  return list.size() != before;
}

}  // namespace

// The window script's entry on the platform's task list. The list owns the
// entry and the script's owner owns the script, so the entry only forwards:
// once the manager lets go of it (a new script, the manager's end) it asks
// the list to drop it at the next run; when the list goes first, the entry
// tells the manager.
class TWindowManager::ScriptTask final : public TTask {
 public:
  ScriptTask(TWindowManager* owner, TTask* script) : owner_(owner), script_(script) {}
  ~ScriptTask() override {
    if (owner_ && owner_->scriptTask_ == this) owner_->scriptTask_ = nullptr;
  }
  ScriptTask(const ScriptTask&) = delete;
  ScriptTask& operator=(const ScriptTask&) = delete;

  void Detach() {
    owner_ = nullptr;
    script_ = nullptr;
  }
  bool Ready(int pass) override { return !script_ || script_->Ready(pass); }
  bool Run() override { return script_ && script_->Run(); }

 private:
  TWindowManager* owner_;
  TTask* script_;
};

TWindowManager::TWindowManager() {
  if (gInstance) LogPrintf("ERROR: A second window manager replaces the first as the instance");
  gInstance = this;
  if (TPlatform* p = TPlatform::GetInstance()) p->GetEventPump().SetWindowManager(this);
}

TWindowManager::~TWindowManager() {
  destroying_ = true;
  for (TMessageListener* l : listeners_) delete l;
  listeners_.clear();
  hover_.clear();
  leaving_.clear();
  while (!modals_.empty()) PopModal();
  FlushDeletedWindows();
  // One at a time from the live list: an overlay inside another overlay goes with
  // it, and destroying it takes it off the list, so no entry is left dangling.
  while (!overlays_.empty()) {
    TWindow* w = overlays_.back();
    overlays_.pop_back();
    TWindow::Destroy(w);
  }
  FlushDeletedWindows();
  for (TMessage* m : messages_) delete m;
  messages_.clear();
  renderTarget_.reset();
  bindings_.reset();
  DetachScriptTask();
  if (TPlatform* p = TPlatform::GetInstance()) p->GetEventPump().SetWindowManager(nullptr);
  if (gInstance == this) gInstance = nullptr;
}

TWindowManager* TWindowManager::GetInstance() { return gInstance; }

// ---------------------------------------------------------------------------
// Script

void TWindowManager::DetachScriptTask() {
  if (!scriptTask_) return;
  scriptTask_->Detach();
  scriptTask_ = nullptr;
}

void TWindowManager::SetScript(IWindowManagerScript* script) {
  bindings_.reset();
  DetachScriptTask();
  script_ = script;
  if (!script_) return;
  if (TWindow* top = GetTopModal()) script_->SetParentWindow(top);
  if (TWindowScript* ws = script_->GetWindowScript()) {
    ws->SetMessagePoster(this);
    if (lua_State* L = ws->GetState()) {
      bindings_ = std::make_unique<TLuaBindingScope>(L);
      bindings_->Bind("SetTopModalOnly", this, &TWindowManager::SetTopModalOnly);
      bindings_->Bind("DoPopModal", this, &TWindowManager::DoPopModal);
    }
    ws->AddWindowType(TString("XSellWindow"), TXSellWindow::GetCreator());
    // Pause, message time-outs and Yield resume through the script's task.
    if (TPlatform* p = TPlatform::GetInstance()) {
      scriptTask_ = new ScriptTask(this, ws);
      p->GetTaskList().AddTask(scriptTask_);
    }
  }
}

TWindowScript* TWindowManager::GetScript() const { return script_ ? script_->GetWindowScript() : nullptr; }

void TWindowManager::RunScriptInWindow(TWindow* window, const TString& fileName) {
  if (!script_) return;
  script_->PushParentWindow(window);
  script_->RunScriptFile(fileName);
  script_->PopParentWindow();
}

void TWindowManager::DoLuaStringInWindow(TWindow* window, const TString& text) {
  if (!script_) return;
  script_->PushParentWindow(window);
  script_->RunScriptText(text);
  script_->PopParentWindow();
}

void TWindowManager::PassToScript(TMessage* message) {
  if (!message) return;
  if (script_ && !destroying_) {
    script_->PassMessage(message);
  } else {
    delete message;
  }
}

void TWindowManager::StopMovieSafe() {
  if (script_) script_->StopMovieSafe();
}

void TWindowManager::PostMessage(TMessage* message) {
  if (message) messages_.push_back(message);
}

TWindow* TWindowManager::GetTopModalParent() {
  TWindow* top = GetTopModal();
  return top ? top->GetParent() : nullptr;
}

void TWindowManager::SetRenderTarget(std::shared_ptr<TTexture> texture) {
  renderTarget_ = std::move(texture);
}

// ---------------------------------------------------------------------------
// Modal stack, focus, hover, overlays, listeners

bool TWindowManager::SetRootWindow(TWindow* window) {
  Busy busy(eventDepth_);
  if (!PushModal(window)) return false;
  root_ = window;
  if (TRenderer* r = TRenderer::GetExistingInstance()) {
    const TRect vp = r->GetViewport();
    window->SetSize(vp.right - vp.left, vp.bottom - vp.top);
  }
  return window->OnActivate();
}

void TWindowManager::MouseLeaveAll(bool stopOnTopChange) {
  TWindow* top = GetTopModal();
  // The windows wait in a list of their own, which deletions also clean.
  leaving_.insert(leaving_.end(), hover_.begin(), hover_.end());
  hover_.clear();
  hoverChanged_ = true;
  while (!leaving_.empty()) {
    TWindow* w = leaving_.front();
    leaving_.erase(leaving_.begin());
    w->OnMouseLeave();
    if (stopOnTopChange && GetTopModal() != top) break;
  }
  leaving_.clear();
}

bool TWindowManager::PushModal(TWindow* window) {
  Busy busy(eventDepth_);
  if (!window) {
    LogPrintf("ERROR: PushModal of no window refused");
    return false;
  }
  if (std::find(modals_.begin(), modals_.end(), window) != modals_.end()) {
    LogPrintf("ERROR: PushModal of window '%s', which is already on the modal stack, refused",
              window->GetName());
    return false;
  }
  if (window->queued_ || window->prepared_) {
    LogPrintf("ERROR: PushModal of window '%s', which is being deleted, refused", window->GetName());
    return false;
  }
  TWindow* previous = GetTopModal();
  if (previous && window->Contains(previous)) {
    LogPrintf("ERROR: PushModal of window '%s', which holds the top modal window, refused",
              window->GetName());
    return false;
  }
  underMouse_ = nullptr;
  if (!hover_.empty()) MouseLeaveAll(false);
  modals_.push_back(window);
  if (previous) {
    previous->AddChild(window, false);
    if (TModalWindow* m = AsModal(previous)) m->GetClock().Pause();
  }
  SetFocus(window);
  if (script_) script_->SetParentWindow(window);
  window->OnActivate();
  if (window->GetWidth() == 0 && window->GetParent()) {
    window->SetSize(window->GetParent()->GetWidth(), window->GetParent()->GetHeight());
  }
  Invalidate();
  return true;
}

void TWindowManager::PopModal() {
  Busy busy(eventDepth_);
  if (modals_.empty()) return;
  TWindow* w = modals_.back();
  // Off the stack first, so that forgetting the window does not pop it again.
  modals_.pop_back();
  if (TWindow* parent = w->GetParent()) parent->RemoveChild(w);
  DeleteWindowLater(w);
  if (TModalWindow* m = AsModal(w)) m->DeleteTasks();
  if (TWindow* top = GetTopModal()) {
    if (script_) script_->SetParentWindow(top);
    SetFocus(top);
  } else if (script_) {
    script_->SetParentWindow(nullptr);
  }
  // Every descendant hears of the pop, children before their parents, each
  // window's children front to back as they were when it was reached (one
  // that left its list meanwhile is passed over). A loop, not a call per
  // level: a tree may be any number of levels deep.
  struct Level {
    TWindow* window;
    std::vector<TWindow*> children;
    size_t next;
  };
  std::vector<Level> levels;
  levels.push_back(Level{w, w->GetChildren(), 0});
  while (!levels.empty()) {
    Level& level = levels.back();
    if (level.next < level.children.size()) {
      TWindow* child = level.children[level.next++];
      if (level.window->HasChild(child)) levels.push_back(Level{child, child->GetChildren(), 0});
      continue;
    }
    TWindow* done = level.window;
    levels.pop_back();
    if (!levels.empty()) done->OnModalPopped();
  }
  Invalidate();
  stopDrawing_ = true;
}

void TWindowManager::DoPopModal(const TString& name) {
  Busy busy(eventDepth_);
  underMouse_ = nullptr;
  TWindow* found = nullptr;
  for (TWindow* w = GetTopModal(); w; w = w->GetParent()) {
    if (w->GetName() == name || w->GetIdString() == name) {
      found = w;
      break;
    }
  }
  if (found) {
    while (!modals_.empty()) {
      TWindow* top = modals_.back();
      // A match, or the window that holds the one found (a window between
      // modal windows is popped with the modal window that holds it).
      const bool last = top->GetName() == name || top->GetIdString() == name || top->Contains(found);
      PopModal();
      if (last) break;
    }
  }
  if (TModalWindow* m = AsModal(GetTopModal())) m->GetClock().Start();
}

void TWindowManager::SetFocus(TWindow* window) {
  Busy busy(eventDepth_);
  TWindow* previous = focus_;
  focus_ = window;
  if (window) window->OnSetFocus(previous);
}

void TWindowManager::AddHover(TWindow* window) {
  if (!window || IsHovered(window)) return;
  hover_.insert(hover_.begin(), window);
}

void TWindowManager::RemoveHover(TWindow* window) {
  auto it = std::find(hover_.begin(), hover_.end(), window);
  if (it == hover_.end()) return;
  hover_.erase(it);
  hoverChanged_ = true;
}

bool TWindowManager::IsHovered(const TWindow* window) const {
  return std::find(hover_.begin(), hover_.end(), window) != hover_.end();
}

void TWindowManager::AddOverlay(TWindow* window) {
  if (!window || std::find(overlays_.begin(), overlays_.end(), window) != overlays_.end()) return;
  overlays_.insert(overlays_.begin(), window);
}

bool TWindowManager::RemoveOverlay(TWindow* window) {
  auto it = std::find(overlays_.begin(), overlays_.end(), window);
  if (it == overlays_.end()) return false;
  overlays_.erase(it);
  return true;
}

void TWindowManager::AddMessageListener(TMessageListener* listener) {
  if (listener) listeners_.push_back(listener);
}

bool TWindowManager::RemoveMessageListener(TMessageListener* listener) {
  auto it = std::find(listeners_.begin(), listeners_.end(), listener);
  if (it == listeners_.end()) return false;
  listeners_.erase(it);
  return true;
}

// ---------------------------------------------------------------------------
// Deletion

void TWindowManager::DeleteWindowLater(TWindow* window) {
  Busy busy(eventDepth_);
  if (!window || window->queued_ || window->prepared_) return;
  underMouse_ = nullptr;
  window->queued_ = true;
  deleteList_.push_back(window);
  if (TWindow* parent = window->GetParent()) parent->RemoveChild(window);
  ForgetSubtree(window, false);
}

void TWindowManager::OnWindowDestroyed(TWindow* window) {
  Busy busy(eventDepth_);
  underMouse_ = nullptr;
  if (window->queued_) {
    deleteList_.erase(std::remove(deleteList_.begin(), deleteList_.end(), window), deleteList_.end());
    window->queued_ = false;
  }
  ForgetSubtree(window, true);
}

void TWindowManager::ForgetSubtree(TWindow* window, bool destroying) {
  (void)destroying;
  // Stacked modal windows inside go first (they are queued for deletion,
  // out of the tree; the window itself is never queued while it is being
  // deleted, which DeleteWindowLater knows from its prepared flag).
  while (std::any_of(modals_.begin(), modals_.end(), [window](TWindow* m) { return window->Contains(m); })) {
    PopModal();
  }
  if (underMouse_ && window->Contains(underMouse_)) underMouse_ = nullptr;
  if (focus_ && window->Contains(focus_)) focus_ = nullptr;
  if (EraseInside(hover_, window)) hoverChanged_ = true;
  EraseInside(leaving_, window);
  EraseInside(overlays_, window);
  EraseInside(raised_, window);
  if (root_ && window->Contains(root_)) root_ = nullptr;
  for (TMessage* m : messages_) {
    if (m->GetTarget() && window->Contains(m->GetTarget())) m->SetTarget(nullptr);
  }
  for (TModalWindow* m : TModalWindow::LiveModals()) {
    if (m->focusChild_ && window->Contains(m->focusChild_)) m->focusChild_ = nullptr;
    m->ForgetCoveringSubtree(window);
  }
  if (script_) script_->ForgetWindow(window);
}

void TWindowManager::FlushDeletedWindows() {
  Busy busy(eventDepth_);
  if (deleteList_.empty()) return;
  underMouse_ = nullptr;
  while (!deleteList_.empty()) {
    TWindow* w = deleteList_.front();
    deleteList_.erase(deleteList_.begin());
    w->queued_ = false;
    TWindow::Destroy(w);
  }
  Invalidate();
}

// ---------------------------------------------------------------------------
// Events

void TWindowManager::HandleEvent(const TPlatformEvent& event) {
  if (event.type == kEventNone) return;
  Busy busy(eventDepth_);
  if (event.type == kEventDisplayRestored) renderTarget_.reset();
  if (event.type == kEventClose && script_ && script_->IsScriptSuspended()) script_->ResumeWithNothing();
  // Windows queued for deletion may still be in use by an outer call (an
  // outer event, or a pop, push, draw or delivery that runs handlers).
  if (eventDepth_ == 1) FlushDeletedWindows();
  if (modals_.empty()) return;
  if (!modals_.back()) {
    GetRenderHost().PostQuit(0);
    return;
  }
  switch (event.type) {
    case kEventIdle: {
      // The game's own time: what its updates bring comes by itself (also
      // in a tick that a handler of the player's input runs).
      Holding idle(playerInput_, 0);
      if (const TString* lapsed = pressGuard_.TakeLapse(GetPlatformTime()))
        LogPrintf("input: presses are taken again (after %s came by itself)", *lapsed);
      if (TModalWindow* m = AsModal(GetTopModal())) m->RunTasks(0);
      DeliverQueuedMessages();
      Update();
      DeliverQueuedMessages();
      break;
    }
    case kEventRedraw: {
      Holding idle(playerInput_, 0);
      Invalidate();
      DeliverQueuedMessages();
      Update();
      DeliverQueuedMessages();
      break;
    }
    case kEventMouseDown:
    case kEventMouseButton:
    case kEventMouseUp:
    case kEventMouseMove:
    case kEventMouseHover: {
      if (PressRefused(event)) break;
      Holding input(playerInput_, playerInput_ + 1);
      RouteMouse(event);
      DeliverQueuedMessages();
      break;
    }
    case kEventMouseLeave:
      if (!hover_.empty()) {
        TWindow* top = GetTopModal();
        const std::vector<TWindow*> snapshot = hover_;
        for (TWindow* w : snapshot) {
          if (!IsHovered(w)) continue;
          w->OnMouseLeave();
          if (GetTopModal() != top) break;
        }
      }
      DeliverQueuedMessages();
      break;
    case kEventKeyDown:
    case kEventKeyUp:
    case kEventChar:
    case kEventUnicodeChar: {
      Holding input(playerInput_, playerInput_ + 1);
      TWindow* target = focus_ ? focus_ : GetTopModal();
      if (target) target->DispatchEvent(event, false);
      DeliverQueuedMessages();
      break;
    }
    case kEventActivate: break;
    default:
      DeliverQueuedMessages();
      if (TWindow* top = GetTopModal()) top->DispatchEvent(event, false);
      break;
  }
}

void TWindowManager::CameByItself(const TString& what, const TRect* area) {
  if (playerInput_ > 0) return;
  pressGuard_.Arrived(what, area, GetPlatformTime());
  if (area)
    LogPrintf(
        "input: %s came by itself; a press that begins on it (%d,%d to %d,%d) in the next %u ms is not taken",
        what, area->left, area->top, area->right, area->bottom, TPressGuard::kReactionMs);
  else
    LogPrintf("input: %s came by itself; a press that begins in the next %u ms is not taken", what,
              TPressGuard::kReactionMs);
}

bool TWindowManager::PressRefused(const TPlatformEvent& event) {
  const TPoint at(event.x, event.y);
  switch (event.type) {
    case kEventMouseDown: return pressGuard_.RefusesDown(TPressGuard::kLeft, at, GetPlatformTime());
    case kEventMouseUp: return pressGuard_.RefusesUp(TPressGuard::kLeft);
    case kEventMouseButton:
      switch (event.code) {
        case kButtonRightDown: return pressGuard_.RefusesDown(TPressGuard::kRight, at, GetPlatformTime());
        case kButtonRightUp: return pressGuard_.RefusesUp(TPressGuard::kRight);
        case kButtonMiddleDown: return pressGuard_.RefusesDown(TPressGuard::kMiddle, at, GetPlatformTime());
        case kButtonMiddleUp: return pressGuard_.RefusesUp(TPressGuard::kMiddle);
        default: return false;
      }
    default: return false;
  }
}

void TWindowManager::NoteUnderMouse(TWindow* window) {
  underMouse_ = window;
  if (debugOutline_) Invalidate();
}

void TWindowManager::RouteMouse(const TPlatformEvent& event) {
  const TPoint point(event.x, event.y);
  const int mouseMode = MouseMode();
  if (!hover_.empty()) {
    // Only the hovered windows hear the event. The walk goes over a copy
    // and skips every window that left the list meanwhile (serials guard
    // against a new window at a freed address).
    // A hovered window that has been hidden meanwhile (a button hidden
    // under a resting pointer), or that lets the pointer through now (a
    // button of a panel on its way out), is told the mouse left, like one
    // the mouse moved out of: it takes no click. When every hovered window
    // left and none heard the event, it goes where it would without them:
    // the first move off a button reaches the window under the pointer,
    // instead of being spent on the leave alone.
    TWindow* top = GetTopModal();
    hoverChanged_ = false;
    bool heard = false;
    std::vector<std::pair<TWindow*, int32_t>> snapshot;
    snapshot.reserve(hover_.size());
    for (TWindow* w : hover_) snapshot.emplace_back(w, w->GetSerial());
    for (const auto& [w, serial] : snapshot) {
      if (!IsHovered(w) || w->GetSerial() != serial) continue;
      const bool hidden = !w->TakesPointer();
      if (hidden || (!ScreenRectContains(w->GetScreenRect(), point) && mouseMode == 0)) {
        w->OnMouseLeave();
        if (!IsHovered(w)) {
          if (GetTopModal() != top) return;
          continue;
        }
      }
      TPlatformEvent copy = event;
      if (!(event.type == kEventMouseMove && mouseMode != 0)) {
        TPoint p = point;
        w->ScreenToClient(&p);
        copy.x = p.x;
        copy.y = p.y;
      }
      w->DispatchEvent(copy, false);
      heard = true;
      if (GetTopModal() != top) return;
    }
    if (heard || !hover_.empty()) return;
  }
  if (event.type == kEventMouseMove && mouseMode == 1) return;
  const bool overlayMouse = IsEnabled(TString("overlaymouse"));
  if (overlayMouse && !overlays_.empty()) {
    const std::vector<TWindow*> snapshot = overlays_;
    for (TWindow* o : snapshot) {
      if (std::find(overlays_.begin(), overlays_.end(), o) == overlays_.end()) continue;
      TPoint p = point;
      o->ScreenToClient(&p);
      TWindow* target = o->DeepestWindowAt(p, -1);
      if (!target) continue;
      TPlatformEvent copy = event;
      TPoint q = point;
      target->ScreenToClient(&q);
      copy.x = q.x;
      copy.y = q.y;
      if (target->DispatchEvent(copy, false)) {
        // A target queued for deletion meanwhile is no longer under the mouse.
        NoteUnderMouse(target->queued_ ? nullptr : target);
        return;
      }
    }
  }
  TWindow* top = GetTopModal();
  if (!top) return;
  TPoint p = point;
  top->ScreenToClient(&p);
  TWindow* target = top->DeepestWindowAt(p, -1);
  if (!target) target = top;
  NoteUnderMouse(target);
  TPlatformEvent copy = event;
  TPoint q = point;
  target->ScreenToClient(&q);
  copy.x = q.x;
  copy.y = q.y;
  const bool handled = target->DispatchEvent(copy, false);
  if (!handled && overlayMouse && event.type == kEventMouseUp) {
    PostMessage(new TMessage(kPressAnyKey, TString("mouse:up"), nullptr));
  }
}

void TWindowManager::DeliverQueuedMessages() {
  Busy busy(eventDepth_);
  while (!messages_.empty()) {
    TMessage* m = messages_.front();
    messages_.pop_front();
    DeliverMessage(m);
  }
}

void TWindowManager::DeliverMessage(TMessage* message) {
  Busy busy(eventDepth_);
  if (!message) return;
  if (message->GetKind() == kQuitNow) {
    delete message;
    GetRenderHost().PostQuit(0);
    return;
  }
  if (!message->GetTarget()) {
    TMessage* offered = NativeMessageOf(message);
    const std::vector<TMessageListener*> snapshot = listeners_;
    for (TMessageListener* l : snapshot) {
      if (std::find(listeners_.begin(), listeners_.end(), l) == listeners_.end()) continue;
      if (l->OnMessage(offered)) {
        delete message;
        return;
      }
    }
    TWindow* target = focus_ ? focus_ : GetTopModal();
    if (!target) {
      delete message;
      return;
    }
    message->SetTarget(target);
  }
  message->GetTarget()->SendMessageToParents(message);
}

// ---------------------------------------------------------------------------
// Frames

bool TWindowManager::IsDisplayReady() const {
  TDxDisplayHandler* h = DisplayHandler();
  return h && h->IsReady();
}

bool TWindowManager::IsPresentDone() const {
  TDxDisplayHandler* h = DisplayHandler();
  return !h || h->IsPresentDone();
}

void TWindowManager::Update() {
  Busy busy(eventDepth_);
  stopDrawing_ = false;
  if (suspended_ || !redrawRequested_ || !IsPresentDone()) return;
  TRenderHost& host = GetRenderHost();
  const uint32_t interval = (host.IsForeground() || host.IsPqMode() || host.HasExternalParent())
                                ? kFrameInterval
                                : kBackgroundFrameInterval;
  const uint32_t now = host.GetTimer();
  if (lastDrawSet_ && now - lastDraw_ < interval) return;
  lastDraw_ = now;
  lastDrawSet_ = true;
  if (!modals_.empty()) modals_.front()->ClearPass1Recursive();
  TWindow* top = GetTopModal();
  if (!top) return;
  TRenderer* renderer = TRenderer::GetExistingInstance();
  if (TPlatform* p = TPlatform::GetInstance()) p->GetTaskList().DoAll(1);
  if (TModalWindow* m = AsModal(GetTopModal())) m->RunTasks(1);
  if (!renderer) return;
  if (renderTarget_) {
    if (renderer->BeginRenderTarget(renderTarget_, kTargetOpaque)) {
      DrawWindows(1);
      renderer->EndRenderTarget();
    }
    if (!renderer->BeginDraw(false)) return;
    redrawRequested_ = false;
    gatherRaised_ = true;
    if (root_) root_->DrawTree(0);
    if (root_ != top) DrawRaised();
    DrawWindows(2);
  } else {
    if (!renderer->BeginDraw(false)) return;
    redrawRequested_ = false;
    gatherRaised_ = true;
    DrawWindows(0);
  }
  // Overlays may leave their list while drawing: the index is checked.
  for (size_t i = 0; i < overlays_.size(); ++i) overlays_[i]->DrawTree(0);
  DrawRaised();
  gatherRaised_ = false;
  if (debugOutline_ && underMouse_) DrawDebugOutline();
  renderer->EndDraw(true);
  if (!firstFrameLogged_) {
    firstFrameLogged_ = true;
    LogWrite("First frame drawn");
  }
  if (const TWindow* shown = GetTopModal();
      shown &&
      (shown != shownTop_ || shown->GetSerial() != shownTopSerial_ || shown->GetName() != shownTopName_)) {
    shownTop_ = shown;
    shownTopSerial_ = shown->GetSerial();
    shownTopName_ = shown->GetName();
    LogPrintf("Screen: \"%s\" shown", shownTopName_);
  }
}

void TWindowManager::DrawDebugOutline() {
  TRenderer* renderer = TRenderer::GetExistingInstance();
  if (!renderer || !root_) return;
  const TRect rootRect = root_->GetScreenRect();
  TRect r = underMouse_->GetScreenRect();
  r = TRect(r.left - rootRect.left, r.top - rootRect.top, r.right - rootRect.left, r.bottom - rootRect.top);
  const TColor yellow(1, 1, 0, 1);
  renderer->PushViewport(rootRect);
  renderer->PushClipRect(rootRect);
  renderer->FillRect(TRect(r.left, r.top, r.right, r.top + 2), yellow, nullptr);
  renderer->FillRect(TRect(r.right - 2, r.top, r.right, r.bottom), yellow, nullptr);
  renderer->FillRect(TRect(r.left, r.bottom - 2, r.right, r.bottom), yellow, nullptr);
  renderer->FillRect(TRect(r.left, r.top, r.left + 2, r.bottom), yellow, nullptr);
  renderer->PopClipRect();
  renderer->PopViewport();
}

void TWindowManager::DrawWindows(int pass) {
  Busy busy(eventDepth_);
  if (stopDrawing_ || modals_.empty() || !IsDisplayReady()) return;
  if (pass == 2 || topModalOnly_) {
    GetTopModal()->DrawTree(pass);
    return;
  }
  size_t from = 0;
  const TWindow* root = root_ ? root_ : modals_.front();
  for (size_t i = modals_.size(); i-- > 0;) {
    const TWindow* m = modals_[i];
    if ((m->GetFlags() & kWindowCovering) && m->GetWidth() == root->GetWidth() &&
        m->GetHeight() == root->GetHeight()) {
      from = i;
      break;
    }
  }
  for (size_t i = from; i < modals_.size(); ++i) {
    if (pass != 0 && i + 1 == modals_.size()) break;
    if (!IsDisplayReady()) break;
    modals_[i]->DrawTree(pass);
    // A screen's raised windows stay under the screens above it.
    if (i + 1 < modals_.size()) DrawRaised();
    if (stopDrawing_) break;
  }
}

bool TWindowManager::RaiseLater(TWindow* window) {
  if (!gatherRaised_ || !window) return false;
  raised_.push_back(window);
  return true;
}

void TWindowManager::DrawRaised() {
  if (raised_.empty()) return;
  // A raised window inside one drawn now is drawn in place.
  const bool gathering = gatherRaised_;
  gatherRaised_ = false;
  for (size_t i = 0; i < raised_.size(); ++i) raised_[i]->DrawTree(0);
  raised_.clear();
  gatherRaised_ = gathering;
}

// ---------------------------------------------------------------------------
// Render host

bool TWindowRenderHost::IsPqMode() {
  TPlatform* p = TPlatform::GetInstance();
  return p && p->GetEventPump().Options().pqMode;
}

bool TWindowRenderHost::HasExternalParent() {
  TPlatform* p = TPlatform::GetInstance();
  return p && p->GetEventPump().Options().hosted;
}

void TWindowRenderHost::InvalidateWindows() {
  if (TWindowManager* wm = TWindowManager::GetInstance()) wm->Invalidate();
}

bool TWindowRenderHost::IsUpdateSuspended() {
  TWindowManager* wm = TWindowManager::GetInstance();
  return wm && wm->IsSuspended();
}

bool TWindowRenderHost::GetRootWindowRect(TRect* out) {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* root = wm ? wm->GetRootWindow() : nullptr;
  if (!root || !out) return false;
  *out = root->GetRect();
  return true;
}
