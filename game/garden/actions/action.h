// aAction: a player action, or an effect applied to every game object, as
// the game-object manager runs it; and the two named actions every screen
// uses: cActBypass (an event for the objects tagged with its name) and
// cActPersistent (a screen's standing click mode, whose making hides the
// action picture of the cursor).
//
// The manager owns every action handed to it. An action goes through one of
// these roads: queued for a broadcast, applied once to every object, freed;
// current (it receives the hovered object's mouse events), then replaced,
// cancelled (OnStop runs first) or moved to the persistent list after a
// handled event; persistent (updated every frame until Update answers
// false). An action is never freed while one of its own operations runs.
#pragma once

#include "engine/core/tstring.h"

class cGameObject;

// Event numbers of aAction::OnObjectEvent and cGameObject::OnAction.
enum : int {
  kActionEffectArrived = 0,  // an effect the action sent reached the object
  kActionApplied = 1,        // a broadcast, or the notice that the action became current
  kActionMouseUp = 2,
  kActionMouseDown = 3,
  kActionMouseEnter = 4,
  kActionMouseLeave = 5,
};

// The name of "no current action".
inline constexpr const char* kNullActionName = "NullAction";

class aAction {
 public:
  aAction() = default;
  virtual ~aAction() = default;
  aAction(const aAction&) = delete;
  aAction& operator=(const aAction&) = delete;

  // The action has become current.
  virtual void OnStart() {}
  // An event for an object that carries the action's name as a tag (or, in a
  // broadcast, for every registered object); true when handled.
  virtual bool OnObjectEvent(cGameObject* object, int event) = 0;
  // One frame; false ends a persistent action (a current one's answer is
  // not used).
  virtual bool Update(float dt) = 0;
  // Asked when the action is started and after each handled event: true
  // puts it in the persistent list.
  virtual bool IsPersistent() const = 0;
  // The action has joined the persistent list.
  virtual void OnStartPersistent() = 0;
  // The tag an object must carry to receive this action's events.
  virtual TString GetName() const = 0;
  // Whether a stray click or an unhandled event may end it.
  virtual bool IsCancellable() const { return true; }
  // The current action is about to be freed (replaced or cancelled).
  virtual void OnStop() {}
};

// Sends the event, under its name, to every object carrying the name as a
// tag. Meant as a broadcast: the tagged objects get the name with event 1,
// once.
class cActBypass : public aAction {
 public:
  explicit cActBypass(const TString& name) : name_(name) {}
  bool OnObjectEvent(cGameObject* object, int event) override;
  bool Update(float) override { return false; }
  bool IsPersistent() const override { return true; }
  void OnStartPersistent() override {}
  TString GetName() const override { return name_; }

 private:
  TString name_;
};

// A screen's click mode ("GameClick", "ShopClick", "UIClick", ...): every
// event reaches the object under the name. It is never cancelled by a stray
// click, and making one hides the drawn cursor's action picture (the tool it
// takes over from), when there is a drawn cursor.
class cActPersistent : public aAction {
 public:
  explicit cActPersistent(const TString& name);
  bool OnObjectEvent(cGameObject* object, int event) override;
  bool Update(float) override { return false; }
  bool IsPersistent() const override { return false; }
  void OnStartPersistent() override {}
  TString GetName() const override { return name_; }
  bool IsCancellable() const override { return false; }

 private:
  TString name_;
};
