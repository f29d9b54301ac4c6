// cGameObject: the base of everything in a garden that the player can point
// at or that a player action reaches. It carries a hit polygon relative to
// its position, a hit priority (higher is hovered first) and a set of action
// tags, and reacts to the object manager's action events through OnAction
// (1 action started, 2 mouse up, 3 mouse down, 4 enter, 5 leave).
//
// The object manager and the world belong to the garden, which sits above
// the framework. They reach the framework through the two small interfaces
// below, which the garden registers when it makes them and removes when it
// deletes them. With none registered, Register, Unregister and SetPriority
// do nothing and no holder is found.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/rect.h"
#include "engine/core/tstring.h"
#include "game/framework/objects/hit_polygon.h"

// An object's action tags: a set in name order over one vector that keeps
// its room, so that a tag taken off and put back again (a pest that stops
// and walks on) allocates nothing.
class cActionTags {
 public:
  using const_iterator = std::vector<TString>::const_iterator;

  std::size_t count(const TString& tag) const {
    return std::binary_search(tags_.begin(), tags_.end(), tag, TStringLess()) ? 1 : 0;
  }
  void insert(const TString& tag) {
    const auto at = std::lower_bound(tags_.begin(), tags_.end(), tag, TStringLess());
    if (at == tags_.end() || TStringLess()(tag, *at)) tags_.insert(at, tag);
  }
  void erase(const TString& tag) {
    const auto at = std::lower_bound(tags_.begin(), tags_.end(), tag, TStringLess());
    if (at != tags_.end() && !TStringLess()(tag, *at)) tags_.erase(at);
  }
  std::size_t size() const { return tags_.size(); }
  bool empty() const { return tags_.empty(); }
  const_iterator begin() const { return tags_.begin(); }
  const_iterator end() const { return tags_.end(); }

 private:
  std::vector<TString> tags_;
};

class cGameObject;
class cSpriteHolder;

// A class token: unique per class (the address of a per-class object).
using cGameClassId = const void*;

// What a game object asks of the object manager.
class IGameObjectManager {
 public:
  virtual ~IGameObjectManager() = default;
  // Queue the object's addition / removal / re-sorting under a new priority.
  virtual void AddObject(cGameObject* object) = 0;
  virtual void RemoveObject(cGameObject* object) = 0;
  virtual void SetObjectPriority(cGameObject* object, int priority) = 0;
  // Applies the queued commands now.
  virtual void ProcessActions() = 0;
  // Asked once per update by the game's cursor: the object the pointer
  // rests on (the hovered one), after a hover that the screen on top no
  // longer allows (a dialog came over the screen it was made on) has been
  // let go. None by default.
  virtual cGameObject* SettlePointedObject() { return nullptr; }
};

// Not owned; nullptr removes it.
void SetGameObjectManager(IGameObjectManager* manager);
IGameObjectManager* GetGameObjectManager();

// What the framework asks of the garden's world: its sprite layers by name.
class IWorldHolders {
 public:
  virtual ~IWorldHolders() = default;
  // The holder registered under the name; empty when there is none.
  virtual std::shared_ptr<cSpriteHolder> GetHolder(const TString& name) = 0;
};

// Not owned; nullptr (no world) removes it.
void SetWorldHolders(IWorldHolders* world);
IWorldHolders* GetWorldHolders();

// Makes an owner's death visible to code that keeps a plain pointer to it:
// a script handler may delete a window while its caller still runs, a game
// object may die while a tool waits for the player's answer. The owner
// makes the token and clears it when it goes; watchers keep the shared flag
// and test it before they touch the owner again.
class cAliveToken {
 public:
  cAliveToken() : alive_(std::make_shared<bool>(true)) {}
  ~cAliveToken() { *alive_ = false; }
  cAliveToken(const cAliveToken&) = delete;
  cAliveToken& operator=(const cAliveToken&) = delete;
  std::shared_ptr<const bool> Watch() const { return alive_; }

 private:
  std::shared_ptr<bool> alive_;
};

// True while the watched owner lives (false for an empty watch).
inline bool IsAlive(const std::shared_ptr<const bool>& watch) { return watch && *watch; }

class cGameObject {
 public:
  cGameObject() = default;
  virtual ~cGameObject() = default;
  // A copy has the original's look and tags but a liveness of its own.
  cGameObject(const cGameObject& other)
      : tags_(other.tags_),
        polygon_(other.polygon_),
        position_(other.position_),
        priority_(other.priority_) {}
  cGameObject& operator=(const cGameObject& other) {
    tags_ = other.tags_;
    polygon_ = other.polygon_;
    position_ = other.position_;
    priority_ = other.priority_;
    return *this;
  }

  static cGameClassId TypeId();

  virtual const char* GetClassName() const { return "cGameObject"; }
  // A derived class answers for its own token and those of its bases.
  virtual bool IsKindOf(cGameClassId id) const { return id == TypeId(); }
  // The world point minus the position, tested against the hit polygon.
  virtual bool HitTest(const TPoint& worldPoint) const;
  // A weaker test, asked only where no object that takes the current
  // action holds the point by HitTest: whether a press there may still
  // reach this object (a small thing that moves, pressed a little beside
  // its picture). None by default.
  virtual bool LooseHitTest(const TPoint& worldPoint) const {
    (void)worldPoint;
    return false;
  }
  // The rank a press takes the object by among the others whose hit test
  // holds the point (higher first), given its hit priority: the priority
  // itself, unless the object is drawn at a layer that moves each frame and
  // ranks by that layer, so that what is drawn on top is pressed first.
  virtual int PressRank(int priority) const { return priority; }
  virtual bool ReservedQuery() const { return false; }
  virtual void OnAction(const TString& actionName, int event) = 0;

  void SetPosition(const TPoint& position) { position_ = position; }
  const TPoint& GetPosition() const { return position_; }
  // Copies the points and the box.
  void SetHitPolygon(const cHitPolygon& polygon) { polygon_ = polygon; }
  const cHitPolygon& GetHitPolygon() const { return polygon_; }

  bool HasActionTag(const TString& tag) const { return tags_.count(tag) != 0; }
  void AddActionTag(const TString& tag) { tags_.insert(tag); }
  void RemoveActionTag(const TString& tag) { tags_.erase(tag); }
  const cActionTags& GetActionTags() const { return tags_; }

  // Whether the object shows the hand while the pointer rests on it: it
  // takes a press there as a button does. Its own handlers say so (its
  // enter under an action it answers, its press); the object manager takes
  // it back each time the object becomes hovered, before the enter. Only
  // the hovered object's is read (the cursor's one choice of its image), so
  // nothing else of the game switches the cursor.
  void ShowHand(bool on) { hand_ = on; }
  bool ShowsHand() const { return hand_; }

  // Queues the object's addition to the manager.
  void Register();
  // Removes the object from the manager before returning (queued, then the
  // manager's whole queue applied). Classes that register unregister in
  // their own destructors; this base does not.
  void Unregister();
  // A value other than the stored one asks the manager to re-sort the
  // object; the stored priority changes when the manager applies that.
  void SetPriority(int priority);
  int GetPriority() const { return priority_; }
  // Writes the stored priority directly: set-up before registering, and the
  // manager applying a re-sort.
  void SetHitPriority(int priority) { priority_ = priority; }

  // Turns false when the object is destroyed (its base part goes last, so
  // the flag is still true inside derived destructors).
  std::shared_ptr<const bool> WatchAlive() const { return alive_.Watch(); }

 private:
  cActionTags tags_;
  cHitPolygon polygon_;
  TPoint position_;
  int32_t priority_ = 0;
  bool hand_ = false;
  cAliveToken alive_;
};
