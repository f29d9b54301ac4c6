// cGameObjectManager: which game object the mouse points at and what a
// click on it means. It keeps the registered objects in hit-priority order
// (highest first; equal priorities in the order they were inserted), one
// current action that receives the hovered object's mouse events, the
// persistent actions that run until they finish, and a command queue
// through which objects are added, removed and re-sorted and actions are
// applied to every object at once.
//
// Commands (queued; nothing changes before the queue is applied):
//   1 BroadcastAction:    OnObjectEvent(object, 1) for every object, then the action is freed
//   2 AddObject:          inserted under its current priority (twice when added twice)
//   3 RemoveObject:       the hovered object gets the leave event first (only when it carries the
//                         current action's name); every entry of it goes,
//                         and the object's queued additions and re-sorts are dropped
//   4 SetObjectPriority:  as 3 (without dropping), then the priority is written and the object
//                         inserted again under it, also when it was not registered
//   5 QueueActionStarted: OnAction(current action's name at queuing, 1) for every object
//
// Walking the objects (commands 1 and 5, the hover pass) is safe against
// handlers that add, remove or re-sort objects and apply the queue again: a
// walk visits only objects registered when it started and still
// registered, so a removed object is never visited, even when a new object
// takes its address; objects added meanwhile wait for the next walk.
//
// No action is freed while it runs: replaced, cancelled and finished
// actions are retired and freed when the outermost call into the manager
// returns. Replacing the current action runs its OnStop; when that starts
// a fallback action, the fallback is stopped and freed as well (a chain of
// at most kMaxFallbacks), and both notices stay queued, the fallback's
// first. Actions that become persistent during the persistent walk of
// Update are updated from the next frame on.
//
// Script globals (the window manager's script; each reaches the instance
// anew on every call and does nothing without one):
// "GM_StartPersistentAction" (name), "GM_BypassObjects" (name),
// "GM_ProcessGOActions" ().
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/framework/objects/game_object.h"
#include "game/garden/actions/action.h"

class TLuaBindingScope;

class cGameObjectManager : public IGameObjectManager {
 public:
  static constexpr int kMaxFallbacks = 8;

  // Makes the instance once (later calls return it), registers it as the
  // framework's object manager, binds the script globals and, the first
  // time, registers Destroy to run at process exit.
  static cGameObjectManager* Create();
  // The instance, or null.
  static cGameObjectManager* GetInstance();
  // Frees the instance: the objects are forgotten, the current action is
  // freed without OnStop, the persistent and queued actions are freed.
  static void Destroy();

  ~cGameObjectManager() override;
  cGameObjectManager(const cGameObjectManager&) = delete;
  cGameObjectManager& operator=(const cGameObjectManager&) = delete;

  // --- the command queue ---
  void AddObject(cGameObject* object) override;
  void RemoveObject(cGameObject* object) override;
  void SetObjectPriority(cGameObject* object, int priority) override;
  void ProcessActions() override { GM_ProcessGOActions(); }
  // The manager owns the action from here on.
  void BroadcastAction(aAction* action);
  void QueueActionStarted();
  // Applies the queued commands in order. Commands queued meanwhile wait for
  // the next application (a nested one applies them at once).
  void GM_ProcessGOActions();

  // --- actions ---
  // Takes ownership. A persistent action joins the persistent list
  // (OnStartPersistent); any other replaces the current one (OnStop, freed),
  // becomes current (OnStart) and its notice (command 5) is queued.
  void StartAction(aAction* action);
  // Ends the current action (OnStop, freed) unless onlyIfCancellable is
  // true and the action is not cancellable.
  void CancelAction(bool onlyIfCancellable);
  // The current action's name; "NullAction" without one.
  TString GetActionName() const;

  // --- mouse, in world coordinates ---
  // The hover pass: the first object (by press rank, cGameObject::PressRank
  // of its priority; at equal ranks in order) whose hit test holds the
  // point and that carries the current action's name becomes hovered (the
  // old one gets the leave event first, the new one the enter event).
  // Where no such object's hit test holds the point, the first such object
  // whose loose hit test (cGameObject::LooseHitTest) holds it, in the same
  // order: a press beside a pest's picture that lands on nothing else.
  // The order is the one the queued re-sorts will make: an object whose
  // priority change still waits in the queue is ranked by its new priority
  // (its stored priority and the list change only when the queue is
  // applied). Refused while mouse input is off or inside another hover pass.
  bool OnMouseMove(const TPoint& point);
  // A press on the hovered object (when it still holds the point: by its
  // hit test, or by its loose one where no object carrying the current
  // action's name holds it by its hit test); with nothing hovered a
  // cancellable current action ends. A press at another point than the
  // latest hover pass's runs a hover pass at it first, and so does a press
  // the hovered object no longer takes: the press goes to what holds the
  // point now.
  bool OnMouseDown(const TPoint& point);
  // A release goes to the hovered object; true unless mouse input is off.
  bool OnMouseUp(const TPoint& point);
  // The cursor's question, once per update: the hovered object, once a
  // hover made under another screen than the one on top now (a dialog came
  // over the screen whose pass made it, or it went) has been let go as a
  // hover pass lets go of what it no longer finds. A hover is made under
  // the window manager's top dialog at the time of its pass.
  cGameObject* SettlePointedObject() override;
  // Gives the event to the current action when the object carries its name
  // and the action handles it (a tool that then reports persistence moves
  // to the persistent list); otherwise a cancellable current action ends.
  bool DispatchEvent(cGameObject* object, int event);

  // Applies the queue, updates the current action, then the persistent ones
  // (those answering false are freed).
  void Update(float dt);

  // --- script functions ---
  void GM_StartPersistentAction(const TString& name);
  void GM_BypassObjects(const TString& name);

  // Mouse input switch (the poisoned cursor turns it off) and the point of
  // the latest hover pass.
  void SetMouseEnabled(bool enabled) { mouseEnabled_ = enabled; }
  bool IsMouseEnabled() const { return mouseEnabled_; }
  TPoint GetLastMousePosition() const { return lastMouse_; }

  // --- inspection ---
  aAction* GetCurrentAction() const { return current_; }
  cGameObject* GetHoveredObject() const { return hovered_; }
  // The registered objects in order (an object held twice appears twice).
  std::vector<cGameObject*> GetObjects() const;
  std::size_t GetObjectCount() const;
  std::size_t GetPersistentCount() const;
  std::size_t GetQueuedCount() const { return queue_.size(); }

 private:
  cGameObjectManager();

  enum : int { kSkipped = 0, kBroadcast = 1, kAdd = 2, kRemove = 3, kPriority = 4, kStarted = 5 };
  struct Command {
    int kind = kSkipped;
    aAction* action = nullptr;
    cGameObject* object = nullptr;
    int priority = 0;
    TString name;
  };
  struct Entry {
    cGameObject* object;  // null once removed during a walk
    int32_t priority;
    uint64_t serial;  // insertion stamp: walks skip entries newer than their start
  };
  class CallScope;
  class WalkScope;

  // The first object hit (as the hover pass tests it: by the hit tests, or
  // by the loose ones) in press order: by press rank over the priorities
  // the queue's re-sorts will make.
  cGameObject* FirstInQueuedOrder(const TPoint& point, const TString& name, bool loose) const;
  static bool Holds(const cGameObject& object, const TPoint& point, bool loose);
  // Whether a press at the point goes to the object (OnMouseDown's check).
  bool TakesPress(const cGameObject& object, const TPoint& point) const;
  // The hover goes: the leave event (only when the object carries the
  // action's name, as the hover pass lets go of an object), and none is
  // hovered.
  void LetGoOfHover(const TString& name);
  // The top dialog's serial now (-1 without one).
  static int32_t ScreenOnTop();
  void Apply(Command& command);
  void ApplyBroadcast(aAction* action);
  void ApplyStarted(const TString& name);
  void LeaveIfHovered(cGameObject* object);
  void Insert(cGameObject* object, int priority);
  void RemoveEntries(cGameObject* object);
  void DropCommandsNaming(cGameObject* object);
  // Ends the current action (OnStop), and any fallback its OnStop started.
  void StopCurrent();
  void Retire(aAction* action);
  void FreeRetired();
  void Compact();

  std::vector<Entry> objects_;
  uint64_t nextSerial_ = 1;
  int walkDepth_ = 0;
  bool removedDuringWalk_ = false;
  // The positions of the running walks, moved along by insertions.
  std::vector<std::size_t*> cursors_;

  std::vector<Command> queue_;
  // One list per nested application of the queue, kept for their storage.
  std::deque<std::vector<Command>> batches_;
  std::size_t batchDepth_ = 0;

  cGameObject* hovered_ = nullptr;
  aAction* current_ = nullptr;
  std::vector<aAction*> persistent_;
  bool updatingPersistent_ = false;
  std::vector<aAction*> retired_;
  int callDepth_ = 0;

  bool mouseEnabled_ = true;
  TPoint lastMouse_;
  bool hovering_ = false;
  // The screen on top when the latest hover pass ran (ScreenOnTop).
  int32_t hoverScreen_ = -1;

  std::unique_ptr<TLuaBindingScope> bindings_;
};
