#include "game/garden/actions/object_manager.h"

#include <algorithm>
#include <cstdlib>

#include "engine/core/log.h"
#include "engine/script/binding.h"
#include "engine/ui/window_manager.h"
#include "engine/ui/window_script.h"

namespace {

cGameObjectManager* gInstance = nullptr;

void DestroyAtExit() { cGameObjectManager::Destroy(); }

// The script globals reach the manager anew on every call.
void ScriptStartPersistentAction(const TString& name) {
  if (cGameObjectManager* manager = cGameObjectManager::GetInstance())
    manager->GM_StartPersistentAction(name);
}
void ScriptBypassObjects(const TString& name) {
  if (cGameObjectManager* manager = cGameObjectManager::GetInstance()) manager->GM_BypassObjects(name);
}
void ScriptProcessActions() {
  if (cGameObjectManager* manager = cGameObjectManager::GetInstance()) manager->GM_ProcessGOActions();
}

}  // namespace

// Every public entry point that may run action or object code holds one:
// actions retired inside are freed when the outermost one ends.
class cGameObjectManager::CallScope {
 public:
  explicit CallScope(cGameObjectManager* manager) : manager_(manager) { ++manager_->callDepth_; }
  ~CallScope() {
    if (--manager_->callDepth_ == 0) manager_->FreeRetired();
  }
  CallScope(const CallScope&) = delete;
  CallScope& operator=(const CallScope&) = delete;

 private:
  cGameObjectManager* manager_;
};

// A walk over the objects registered when it starts. Entries are not erased
// while any walk runs (removals leave a null object), and insertions move
// the cursors of the running walks along, so an index stays on its entry.
class cGameObjectManager::WalkScope {
 public:
  explicit WalkScope(cGameObjectManager* manager) : manager_(manager), limit_(manager->nextSerial_) {
    ++manager_->walkDepth_;
    manager_->cursors_.push_back(&index_);
  }
  ~WalkScope() {
    manager_->cursors_.pop_back();
    if (--manager_->walkDepth_ == 0) manager_->Compact();
  }
  WalkScope(const WalkScope&) = delete;
  WalkScope& operator=(const WalkScope&) = delete;

  // The next object to visit, or null at the end.
  cGameObject* Next() {
    auto& objects = manager_->objects_;
    for (index_ = started_ ? index_ + 1 : 0, started_ = true; index_ < objects.size(); ++index_) {
      const Entry& e = objects[index_];
      if (e.object && e.serial < limit_) return e.object;
    }
    return nullptr;
  }
  // Whether the entry last returned by Next still holds its object.
  bool StillHeld(const cGameObject* object) const {
    const auto& objects = manager_->objects_;
    return index_ < objects.size() && objects[index_].object == object;
  }

 private:
  cGameObjectManager* manager_;
  uint64_t limit_;
  std::size_t index_ = 0;
  bool started_ = false;
};

// ---- life cycle -------------------------------------------------------------------

cGameObjectManager* cGameObjectManager::Create() {
  if (gInstance) return gInstance;
  static bool registered = false;
  if (!registered) {
    registered = true;
    std::atexit(&DestroyAtExit);
  }
  gInstance = new cGameObjectManager();
  SetGameObjectManager(gInstance);
  return gInstance;
}

cGameObjectManager* cGameObjectManager::GetInstance() { return gInstance; }

void cGameObjectManager::Destroy() {
  cGameObjectManager* manager = gInstance;
  if (!manager) return;
  gInstance = nullptr;
  if (GetGameObjectManager() == manager) SetGameObjectManager(nullptr);
  delete manager;
}

cGameObjectManager::cGameObjectManager() {
  // The queue and the first batch trade their storage at each application:
  // both get room for a busy frame's changes (pests changing their
  // priorities) from the start.
  queue_.reserve(64);
  batches_.emplace_back().reserve(64);
  TWindowManager* windows = TWindowManager::GetInstance();
  TWindowScript* script = windows ? windows->GetScript() : nullptr;
  lua_State* L = script ? script->GetState() : nullptr;
  if (!L) {
    LogWrite("object manager: no script to bind its functions in");
    return;
  }
  bindings_ = std::make_unique<TLuaBindingScope>(L);
  bindings_->Bind("GM_StartPersistentAction", &ScriptStartPersistentAction);
  bindings_->Bind("GM_BypassObjects", &ScriptBypassObjects);
  bindings_->Bind("GM_ProcessGOActions", &ScriptProcessActions);
}

cGameObjectManager::~cGameObjectManager() {
  bindings_.reset();
  objects_.clear();
  hovered_ = nullptr;
  // Freed without OnStop; queued broadcasts are freed unapplied.
  if (current_) retired_.push_back(current_);
  current_ = nullptr;
  for (aAction* action : persistent_)
    if (action) retired_.push_back(action);
  persistent_.clear();
  for (Command& command : queue_)
    if (command.action) retired_.push_back(command.action);
  queue_.clear();
  for (auto& batch : batches_)
    for (Command& command : batch)
      if (command.action) retired_.push_back(command.action);
  batches_.clear();
  for (std::size_t i = 0; i < retired_.size(); ++i) delete retired_[i];
  retired_.clear();
}

// ---- the command queue ------------------------------------------------------------

void cGameObjectManager::AddObject(cGameObject* object) {
  if (!object) return;
  Command command;
  command.kind = kAdd;
  command.object = object;
  queue_.push_back(command);
}

void cGameObjectManager::RemoveObject(cGameObject* object) {
  if (!object) return;
  Command command;
  command.kind = kRemove;
  command.object = object;
  queue_.push_back(command);
}

void cGameObjectManager::SetObjectPriority(cGameObject* object, int priority) {
  if (!object) return;
  Command command;
  command.kind = kPriority;
  command.object = object;
  command.priority = priority;
  queue_.push_back(command);
}

void cGameObjectManager::BroadcastAction(aAction* action) {
  if (!action) return;
  Command command;
  command.kind = kBroadcast;
  command.action = action;
  queue_.push_back(command);
}

void cGameObjectManager::QueueActionStarted() {
  Command command;
  command.kind = kStarted;
  command.name = GetActionName();
  queue_.push_back(command);
}

void cGameObjectManager::GM_ProcessGOActions() {
  CallScope call(this);
  if (batches_.size() <= batchDepth_) batches_.emplace_back();
  // The batch's storage becomes the new queue's, so nothing is allocated
  // once the lists have grown.
  std::vector<Command>& batch = batches_[batchDepth_];
  batch.clear();
  batch.swap(queue_);
  ++batchDepth_;
  // The batch is neither resized nor moved while it runs: nested
  // applications take the next list, and commands only join the queue.
  for (std::size_t i = 0; i < batch.size(); ++i) Apply(batch[i]);
  batch.clear();
  --batchDepth_;
}

void cGameObjectManager::Apply(Command& command) {
  switch (command.kind) {
    case kBroadcast: {
      aAction* action = command.action;
      command.action = nullptr;
      command.kind = kSkipped;
      ApplyBroadcast(action);
      break;
    }
    case kAdd:
      command.kind = kSkipped;
      Insert(command.object, command.object->GetPriority());
      break;
    case kRemove: {
      cGameObject* object = command.object;
      command.kind = kSkipped;
      LeaveIfHovered(object);
      RemoveEntries(object);
      DropCommandsNaming(object);
      // A hover pass run by the leave handler may have hovered it again
      // while it was still registered.
      if (hovered_ == object) hovered_ = nullptr;
      break;
    }
    case kPriority: {
      cGameObject* object = command.object;
      LeaveIfHovered(object);
      // The leave handler may have unregistered the object, which drops
      // this very command: then the object is left alone.
      if (command.kind != kPriority) break;
      command.kind = kSkipped;
      RemoveEntries(object);
      object->SetHitPriority(command.priority);
      Insert(object, command.priority);
      break;
    }
    case kStarted: {
      const TString name = command.name;
      command.kind = kSkipped;
      ApplyStarted(name);
      break;
    }
    default: break;
  }
}

void cGameObjectManager::ApplyBroadcast(aAction* action) {
  {
    WalkScope walk(this);
    while (cGameObject* object = walk.Next()) action->OnObjectEvent(object, kActionApplied);
  }
  Retire(action);
}

void cGameObjectManager::ApplyStarted(const TString& name) {
  WalkScope walk(this);
  while (cGameObject* object = walk.Next()) object->OnAction(name, kActionApplied);
}

void cGameObjectManager::LeaveIfHovered(cGameObject* object) {
  if (hovered_ != object) return;
  hovered_ = nullptr;
  // An object hovered under an earlier action that lacks the current one's
  // name is let go quietly, as the hover pass does: its leave would go
  // unhandled and end a tool the player has just picked (a pest under the
  // pointer that begins to eat, or dies).
  if (object->HasActionTag(GetActionName())) DispatchEvent(object, kActionMouseLeave);
}

void cGameObjectManager::Insert(cGameObject* object, int priority) {
  // Highest priority first; behind the entries of equal priority.
  auto at = std::upper_bound(objects_.begin(), objects_.end(), priority,
                             [](int p, const Entry& e) { return p > e.priority; });
  const std::size_t position = static_cast<std::size_t>(at - objects_.begin());
  objects_.insert(at, Entry{object, priority, nextSerial_++});
  for (std::size_t* cursor : cursors_)
    if (*cursor >= position) ++*cursor;
}

void cGameObjectManager::RemoveEntries(cGameObject* object) {
  if (walkDepth_ == 0) {
    std::erase_if(objects_, [object](const Entry& e) { return e.object == object; });
    return;
  }
  for (Entry& e : objects_) {
    if (e.object == object) {
      e.object = nullptr;
      removedDuringWalk_ = true;
    }
  }
}

void cGameObjectManager::DropCommandsNaming(cGameObject* object) {
  auto drop = [object](std::vector<Command>& commands) {
    for (Command& command : commands)
      if ((command.kind == kAdd || command.kind == kPriority) && command.object == object)
        command.kind = kSkipped;
  };
  drop(queue_);
  for (std::size_t depth = 0; depth < batchDepth_; ++depth) drop(batches_[depth]);
}

void cGameObjectManager::Compact() {
  if (!removedDuringWalk_) return;
  removedDuringWalk_ = false;
  std::erase_if(objects_, [](const Entry& e) { return e.object == nullptr; });
}

// ---- actions ----------------------------------------------------------------------

void cGameObjectManager::Retire(aAction* action) {
  if (action) retired_.push_back(action);
}

void cGameObjectManager::FreeRetired() {
  if (retired_.empty()) return;
  // Destructors that call back into the manager retire into the same list
  // and are freed in this loop.
  ++callDepth_;
  for (std::size_t i = 0; i < retired_.size(); ++i) delete retired_[i];
  retired_.clear();
  --callDepth_;
}

void cGameObjectManager::StopCurrent() {
  for (int stops = 0; current_; ++stops) {
    aAction* action = current_;
    current_ = nullptr;
    if (stops > kMaxFallbacks) {
      LogPrintf(
          "object manager: actions kept starting fallbacks as they stopped; \"%s\" freed without stopping",
          action->GetName());
      Retire(action);
      break;
    }
    action->OnStop();
    Retire(action);
  }
}

void cGameObjectManager::StartAction(aAction* action) {
  if (!action) return;
  CallScope call(this);
  if (action == current_ || std::find(persistent_.begin(), persistent_.end(), action) != persistent_.end()) {
    LogPrintf("object manager: \"%s\" was started while it runs; ignored", action->GetName());
    return;
  }
  if (action->IsPersistent()) {
    persistent_.push_back(action);
    action->OnStartPersistent();
    return;
  }
  StopCurrent();
  current_ = action;
  action->OnStart();
  QueueActionStarted();
}

void cGameObjectManager::CancelAction(bool onlyIfCancellable) {
  CallScope call(this);
  if (!current_ || (onlyIfCancellable && !current_->IsCancellable())) return;
  aAction* action = current_;
  current_ = nullptr;
  action->OnStop();
  Retire(action);
}

TString cGameObjectManager::GetActionName() const {
  return current_ ? current_->GetName() : TString(kNullActionName);
}

bool cGameObjectManager::DispatchEvent(cGameObject* object, int event) {
  CallScope call(this);
  aAction* action = current_;
  if (!action) return false;
  if (object && object->HasActionTag(action->GetName()) && action->OnObjectEvent(object, event)) {
    // Only the action that handled the event moves, and only while it is
    // still current (a handler may have replaced it).
    if (current_ == action && action->IsPersistent()) {
      current_ = nullptr;
      persistent_.push_back(action);
      action->OnStartPersistent();
    }
    return true;
  }
  if (current_ && current_->IsCancellable()) {
    aAction* cancelled = current_;
    current_ = nullptr;
    cancelled->OnStop();
    Retire(cancelled);
  }
  return false;
}

// ---- mouse ------------------------------------------------------------------------

bool cGameObjectManager::OnMouseMove(const TPoint& point) {
  if (!mouseEnabled_ || hovering_) return false;
  CallScope call(this);
  lastMouse_ = point;
  hovering_ = true;
  hoverScreen_ = ScreenOnTop();
  const TString name = GetActionName();
  // The pass goes to the object first in press order: by each object's
  // press rank, with a re-sort still queued (a pest that began to eat since
  // the last update) ranked as the re-sorted order will put it. Only where
  // no object holds the point do the loose tests decide, in the same order.
  cGameObject* target = FirstInQueuedOrder(point, name, false);
  const bool loose = !target && (target = FirstInQueuedOrder(point, name, true)) != nullptr;
  bool found = false;
  {
    WalkScope walk(this);
    while (cGameObject* object = walk.Next()) {
      if (!Holds(*object, point, loose) || !object->HasActionTag(name)) continue;
      if (target && object != target) continue;
      if (hovered_ && hovered_ != object) {
        cGameObject* old = hovered_;
        hovered_ = nullptr;
        // An object hovered under an earlier action that lacks the current
        // one's name is let go quietly, as when nothing is found: its leave
        // would go unhandled and end a tool the player has just picked.
        if (old->HasActionTag(name)) DispatchEvent(old, kActionMouseLeave);
        // The leave handler may have removed the found object: look on
        // (in the list's order).
        if (!walk.StillHeld(object)) {
          target = nullptr;
          continue;
        }
      }
      found = true;
      if (hovered_ != object) {
        hovered_ = object;
        // Its enter says whether it shows the hand this time.
        object->ShowHand(false);
        DispatchEvent(object, kActionMouseEnter);
      }
      break;
    }
  }
  if (!found && hovered_) LetGoOfHover(name);
  hovering_ = false;
  return found;
}

void cGameObjectManager::LetGoOfHover(const TString& name) {
  cGameObject* old = hovered_;
  if (!old) return;
  hovered_ = nullptr;
  if (old->HasActionTag(name)) DispatchEvent(old, kActionMouseLeave);
}

int32_t cGameObjectManager::ScreenOnTop() {
  const TWindowManager* windows = TWindowManager::GetInstance();
  const TWindow* top = windows ? windows->GetTopModal() : nullptr;
  return top ? top->GetSerial() : -1;
}

cGameObject* cGameObjectManager::SettlePointedObject() {
  if (!hovered_ || hovering_ || hoverScreen_ == ScreenOnTop()) return hovered_;
  CallScope call(this);
  LetGoOfHover(GetActionName());
  return hovered_;
}

bool cGameObjectManager::Holds(const cGameObject& object, const TPoint& point, bool loose) {
  return loose ? object.LooseHitTest(point) : object.HitTest(point);
}

cGameObject* cGameObjectManager::FirstInQueuedOrder(const TPoint& point, const TString& name,
                                                    bool loose) const {
  // A re-sort takes the object out and puts it behind the entries of its
  // new priority, in the queue's order: at equal priorities the objects
  // left in place come first, then the re-sorted ones by their last
  // re-sort. The rank compares (priority, re-sorted, place) that way.
  struct Rank {
    int32_t priority;
    bool resorted;
    std::size_t place;
    bool Before(const Rank& other) const {
      if (priority != other.priority) return priority > other.priority;
      if (resorted != other.resorted) return !resorted;
      return place < other.place;
    }
  };
  cGameObject* best = nullptr;
  Rank bestRank{};
  for (std::size_t i = 0; i < objects_.size(); ++i) {
    cGameObject* object = objects_[i].object;
    if (!object || !Holds(*object, point, loose) || !object->HasActionTag(name)) continue;
    Rank rank{objects_[i].priority, false, i};
    for (std::size_t q = queue_.size(); q-- > 0;) {
      if (queue_[q].kind == kPriority && queue_[q].object == object) {
        rank = Rank{queue_[q].priority, true, q};
        break;
      }
    }
    rank.priority = object->PressRank(rank.priority);
    if (!best || rank.Before(bestRank)) {
      best = object;
      bestRank = rank;
    }
  }
  return best;
}

bool cGameObjectManager::OnMouseDown(const TPoint& point) {
  if (!mouseEnabled_) return false;
  CallScope call(this);
  // The hover follows the pointer once per update on some screens: a press
  // that comes before a hover pass saw its point (the move and the press
  // taken in one slow frame) brings the hover there first, so that it goes
  // to what lies under it and not to what lay under the pointer before.
  if (!(point == lastMouse_)) OnMouseMove(point);
  // What lies under a still pointer changes between hover passes (a pest
  // walks on, a thing comes up under it): a hovered object that no longer
  // takes the press hands it to what holds the point now, as the next
  // hover pass would have found it.
  if (hovered_ && !TakesPress(*hovered_, point)) OnMouseMove(point);
  if (hovered_) return TakesPress(*hovered_, point) && DispatchEvent(hovered_, kActionMouseDown);
  CancelAction(true);
  return false;
}

bool cGameObjectManager::TakesPress(const cGameObject& object, const TPoint& point) const {
  // As the hover pass takes it: by its hit test, or by its loose one where
  // no object that takes the current action holds the point.
  return object.HitTest(point) ||
         (object.LooseHitTest(point) && !FirstInQueuedOrder(point, GetActionName(), false));
}

bool cGameObjectManager::OnMouseUp(const TPoint&) {
  if (!mouseEnabled_) return false;
  CallScope call(this);
  if (hovered_) DispatchEvent(hovered_, kActionMouseUp);
  return true;
}

// ---- frames -----------------------------------------------------------------------

void cGameObjectManager::Update(float dt) {
  CallScope call(this);
  GM_ProcessGOActions();
  if (current_) current_->Update(dt);
  if (updatingPersistent_) return;
  updatingPersistent_ = true;
  // Actions that join the list meanwhile start with the next frame.
  const std::size_t count = persistent_.size();
  bool finished = false;
  for (std::size_t i = 0; i < count && i < persistent_.size(); ++i) {
    aAction* action = persistent_[i];
    if (!action || action->Update(dt)) continue;
    persistent_[i] = nullptr;
    finished = true;
    Retire(action);
  }
  if (finished) std::erase(persistent_, nullptr);
  updatingPersistent_ = false;
}

// ---- script functions -------------------------------------------------------------

void cGameObjectManager::GM_StartPersistentAction(const TString& name) {
  StartAction(new cActPersistent(name));
}

void cGameObjectManager::GM_BypassObjects(const TString& name) { BroadcastAction(new cActBypass(name)); }

// ---- inspection -------------------------------------------------------------------

std::vector<cGameObject*> cGameObjectManager::GetObjects() const {
  std::vector<cGameObject*> out;
  for (const Entry& e : objects_)
    if (e.object) out.push_back(e.object);
  return out;
}

std::size_t cGameObjectManager::GetObjectCount() const {
  return static_cast<std::size_t>(
      std::count_if(objects_.begin(), objects_.end(), [](const Entry& e) { return e.object != nullptr; }));
}

std::size_t cGameObjectManager::GetPersistentCount() const {
  return static_cast<std::size_t>(
      std::count_if(persistent_.begin(), persistent_.end(), [](const aAction* a) { return a != nullptr; }));
}
