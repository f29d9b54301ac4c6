// Recording game objects and actions for the object-manager tests: every
// event, start, stop and deletion goes to one journal, and hooks let a
// case run code inside any of them (nested manager calls, deletions).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/framework/objects/game_object.h"
#include "game/garden/actions/action.h"
#include "game/garden/actions/object_manager.h"

namespace action_test {

struct Journal {
  std::vector<std::string> lines;
  void Add(const std::string& line) { lines.push_back(line); }
  std::string Take() {
    std::string out;
    for (const std::string& l : lines) out += (out.empty() ? "" : " ") + l;
    lines.clear();
    return out;
  }
};

// A square object (side 10 from its position) that records "<id>:<name>:<event>".
// Its loose hit test holds the square grown by `reach` on every side (none
// while reach is 0). It unregisters itself when deleted, as the game's
// classes do.
class RecObject : public cGameObject {
 public:
  RecObject(std::string id, Journal* journal, TPoint at = TPoint(0, 0), int priority = 0)
      : id_(std::move(id)), journal_(journal) {
    cHitPolygon square;
    square.points = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    square.left = square.top = 0;
    square.right = square.bottom = 10;
    SetHitPolygon(square);
    SetPosition(at);
    SetHitPriority(priority);
  }
  ~RecObject() override {
    Unregister();
    if (journal_) journal_->Add("~" + id_);
  }
  const char* GetClassName() const override { return "RecObject"; }
  bool LooseHitTest(const TPoint& p) const override {
    const TPoint& at = GetPosition();
    return reach > 0 && p.x >= at.x - reach && p.x <= at.x + 10 + reach && p.y >= at.y - reach &&
           p.y <= at.y + 10 + reach;
  }
  void OnAction(const TString& name, int event) override {
    journal_->Add(id_ + ":" + name.CStr() + ":" + std::to_string(event));
    if (onAction) onAction(name, event);
  }
  RecObject* Tag(const char* tag) {
    AddActionTag(TString(tag));
    return this;
  }
  const std::string& Id() const { return id_; }

  std::function<void(const TString&, int)> onAction;
  int reach = 0;

 private:
  std::string id_;
  Journal* journal_;
};

// An action that records its life: "<name>.start", ".stop", ".persist",
// ".del" and "<name>.ev(<object>,<event>)". Deletions are counted per
// action made (key "<name>#<serial>", 0 until deleted).
class RecAction : public aAction {
 public:
  RecAction(std::string name, Journal* journal, std::map<std::string, int>* deletions)
      : name_(std::move(name)), journal_(journal), deletions_(deletions) {
    static int made = 0;
    key_ = name_ + "#" + std::to_string(++made);
    if (deletions_) (*deletions_)[key_] = 0;
  }
  ~RecAction() override {
    journal_->Add(name_ + ".del");
    if (deletions_) ++(*deletions_)[key_];
  }
  void OnStart() override {
    journal_->Add(name_ + ".start");
    if (onStart) onStart();
  }
  bool OnObjectEvent(cGameObject* object, int event) override {
    auto* rec = dynamic_cast<RecObject*>(object);
    journal_->Add(name_ + ".ev(" + (rec ? rec->Id() : std::string("?")) + "," + std::to_string(event) + ")");
    const bool handled = onEvent ? onEvent(object, event) : handles;
    return handled;
  }
  bool Update(float) override {
    journal_->Add(name_ + ".update");
    return onUpdate ? onUpdate() : keep;
  }
  bool IsPersistent() const override { return persistent; }
  void OnStartPersistent() override {
    journal_->Add(name_ + ".persist");
    if (onPersist) onPersist();
  }
  TString GetName() const override { return TString(name_.c_str()); }
  bool IsCancellable() const override { return cancellable; }
  void OnStop() override {
    journal_->Add(name_ + ".stop");
    if (onStop) onStop();
  }

  bool handles = true;
  bool persistent = false;
  bool cancellable = true;
  bool keep = false;
  std::function<void()> onStart, onStop, onPersist;
  std::function<bool(cGameObject*, int)> onEvent;
  std::function<bool()> onUpdate;

 private:
  std::string name_;
  std::string key_;
  Journal* journal_;
  std::map<std::string, int>* deletions_;
};

}  // namespace action_test
