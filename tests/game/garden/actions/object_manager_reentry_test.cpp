// The object manager under handlers that change it while it works: a tool
// replaced from its own click handler, a leave handler that removes the
// object about to be hovered, objects held twice or brought back by their
// own leave handler, fallbacks started by OnStop, walks whose handlers
// delete the visited, an earlier or a later object and add new ones, and
// the teardown of queued broadcasts. Run under the sanitizers, a wrong
// answer here is a use after free.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "game/garden/actions/object_manager.h"
#include "tests/game/garden/actions/action_test_support.h"

namespace {

using action_test::Journal;
using action_test::RecAction;
using action_test::RecObject;

class ManagerReentry : public ::testing::Test {
 protected:
  void SetUp() override {
    cGameObjectManager::Destroy();
    m = cGameObjectManager::Create();
  }
  void TearDown() override {
    objects.clear();
    cGameObjectManager::Destroy();
    for (const auto& [key, count] : deletions) EXPECT_EQ(count, 1) << key << " deleted " << count << " times";
  }
  RecObject* Obj(const std::string& id, int x, int priority, std::vector<const char*> tags, bool reg = true) {
    auto object = std::make_unique<RecObject>(id, &journal, TPoint(x, 0), priority);
    for (const char* tag : tags) object->Tag(tag);
    if (reg) object->Register();
    RecObject* raw = object.get();
    objects[id] = std::move(object);
    return raw;
  }
  void Delete(const std::string& id) { objects.erase(id); }
  RecAction* Act(const std::string& name) { return new RecAction(name, &journal, &deletions); }
  std::string Order() {
    std::string out;
    for (cGameObject* o : m->GetObjects()) out += (out.empty() ? "" : ",") + static_cast<RecObject*>(o)->Id();
    return out;
  }
  std::string Current() { return m->GetCurrentAction() ? m->GetActionName().CStr() : "-"; }

  cGameObjectManager* m = nullptr;
  Journal journal;
  std::map<std::string, int> deletions;
  std::map<std::string, std::unique_ptr<RecObject>> objects;
};

// The planting tool on an undug bed: it starts "WrongPlanting", whose start
// stops the tool (its OnStop starts "ShopClick"), then "ShopClick", applies
// the queue and forwards its own name, all from inside its click handler.
TEST_F(ManagerReentry, AToolReplacingItselfInItsClickHandlerIsFreedOnlyAfterwards) {
  RecObject* bed = Obj("Bed", 0, 0, {"PlantFlower"});
  auto clickMode = [this](const char* name) {
    RecAction* mode = Act(name);
    mode->cancellable = false;
    return mode;
  };
  RecAction* tool = Act("PlantFlower");
  tool->onStop = [this, clickMode] { m->StartAction(clickMode("ShopClick")); };
  tool->onEvent = [this, clickMode](cGameObject* object, int event) {
    if (event == 2) {
      m->StartAction(clickMode("WrongPlanting"));
      m->StartAction(clickMode("ShopClick"));
      m->GM_ProcessGOActions();
    }
    object->OnAction(TString("PlantFlower"), event);
    return true;
  };
  m->StartAction(tool);
  m->GM_ProcessGOActions();
  m->OnMouseMove(TPoint(5, 5));
  ASSERT_EQ(m->GetHoveredObject(), bed);
  journal.Take();
  EXPECT_TRUE(m->OnMouseUp(TPoint(5, 5)));
  EXPECT_EQ(journal.Take(),
            "PlantFlower.ev(Bed,2) PlantFlower.stop ShopClick.start ShopClick.stop WrongPlanting.start "
            "WrongPlanting.stop ShopClick.start Bed:ShopClick:1 Bed:WrongPlanting:1 Bed:ShopClick:1 "
            "Bed:PlantFlower:2 PlantFlower.del ShopClick.del WrongPlanting.del");
  EXPECT_EQ(Current(), "ShopClick");
  EXPECT_EQ(m->GetPersistentCount(), 0u);
}

TEST_F(ManagerReentry, ALeaveHandlerRemovingTheFoundObjectMakesTheHoverLookOn) {
  Obj("A", 0, 0, {"T"});
  Obj("B", 20, 10, {"T"});
  Obj("C", 20, 0, {"T"});
  RecAction* tool = Act("T");
  tool->onEvent = [this](cGameObject* object, int event) {
    if (event == 5 && object == objects["A"].get()) Delete("B");
    return true;
  };
  m->StartAction(tool);
  m->GM_ProcessGOActions();
  m->OnMouseMove(TPoint(5, 5));
  journal.Take();
  EXPECT_TRUE(m->OnMouseMove(TPoint(25, 5)));
  EXPECT_EQ(journal.Take(), "T.ev(A,5) ~B T.ev(C,4)");
  EXPECT_EQ(m->GetHoveredObject(), objects["C"].get());
  // With nothing behind the removed object: no hover at all.
  m->OnMouseMove(TPoint(5, 5));
  tool->onEvent = [this](cGameObject* object, int event) {
    if (event == 5 && object == objects["A"].get()) Delete("C");
    return true;
  };
  journal.Take();
  EXPECT_FALSE(m->OnMouseMove(TPoint(25, 5)));
  EXPECT_EQ(journal.Take(), "T.ev(A,5) ~C");
  EXPECT_EQ(m->GetHoveredObject(), nullptr);
  EXPECT_EQ(Order(), "A");
}

TEST_F(ManagerReentry, UnregisterRemovesEveryEntryAndWhatItsLeaveHandlerQueued) {
  // Re-sorted before it was registered: held twice.
  RecObject* twice = Obj("Twice", 0, 0, {"T"}, false);
  m->SetObjectPriority(twice, 5);
  twice->Register();
  Obj("Other", 0, 1, {"T"});
  m->GM_ProcessGOActions();
  EXPECT_EQ(Order(), "Twice,Twice,Other");
  Delete("Twice");
  EXPECT_EQ(Order(), "Other");
  m->GM_ProcessGOActions();
  m->OnMouseMove(TPoint(5, 5));
  m->BroadcastAction(new cActBypass(TString("T")));
  m->GM_ProcessGOActions();
  EXPECT_EQ(journal.Take(), "~Twice Other:T:1");

  // The hovered object's leave, dispatched while it is removed, re-sorts and
  // registers it again: both commands are dropped with it.
  RecObject* leaving = Obj("Leaving", 0, 9, {"T"});
  RecAction* tool = Act("T");
  tool->onEvent = [leaving](cGameObject* object, int event) {
    if (event == 5 && object == leaving) {
      object->SetPriority(42);
      object->Register();
    }
    return true;
  };
  m->StartAction(tool);
  m->GM_ProcessGOActions();
  m->OnMouseMove(TPoint(5, 5));
  ASSERT_EQ(m->GetHoveredObject(), leaving);
  journal.Take();
  Delete("Leaving");
  EXPECT_EQ(journal.Take(), "T.ev(Leaving,5) ~Leaving");
  EXPECT_EQ(m->GetQueuedCount(), 2u) << "the dropped commands stay queued, marked skipped";
  m->GM_ProcessGOActions();
  EXPECT_EQ(Order(), "Other");

  // A registration waiting in the same batch as a broadcast whose handler
  // deletes the object is dropped as well.
  RecObject* late = Obj("Late", 0, 0, {}, false);
  RecAction* killer = Act("Kill");
  killer->onEvent = [this](cGameObject*, int) {
    if (objects.count("Late")) Delete("Late");
    return true;
  };
  m->BroadcastAction(killer);
  late->Register();
  journal.Take();
  m->GM_ProcessGOActions();
  EXPECT_EQ(journal.Take(), "Kill.ev(Other,1) ~Late Kill.del");
  EXPECT_EQ(Order(), "Other");
}

// Its leave handler runs a hover pass while it is still registered and
// hovers it again: it still ends up neither held nor hovered.
TEST_F(ManagerReentry, AnObjectHoveredAgainByItsOwnLeaveIsNotLeftHovered) {
  RecObject* doomed = Obj("Doomed", 0, 0, {"T"});
  RecAction* tool = Act("T");
  tool->onEvent = [this, doomed](cGameObject* object, int event) {
    if (event == 5 && object == doomed)
      journal.Add(m->OnMouseMove(TPoint(5, 5)) ? "hovered again" : "not found");
    return true;
  };
  m->StartAction(tool);
  m->GM_ProcessGOActions();
  m->OnMouseMove(TPoint(5, 5));
  journal.Take();
  Delete("Doomed");
  EXPECT_EQ(journal.Take(), "T.ev(Doomed,5) T.ev(Doomed,4) hovered again ~Doomed");
  EXPECT_EQ(m->GetHoveredObject(), nullptr);
  EXPECT_TRUE(m->OnMouseUp(TPoint(5, 5)));
  EXPECT_FALSE(m->OnMouseDown(TPoint(5, 5)));
  EXPECT_EQ(journal.Take(), "T.stop T.del") << "the press with nothing hovered ends the tool";
}

TEST_F(ManagerReentry, AFallbackStartedByOnStopIsStoppedTooAndItsNoticeComesFirst) {
  Obj("A", 0, 0, {});
  RecAction* first = Act("F1");
  first->onStop = [this] {
    RecAction* second = Act("F2");
    second->onStop = [this] { m->StartAction(Act("F3")); };
    m->StartAction(second);
  };
  m->StartAction(first);
  m->GM_ProcessGOActions();
  journal.Take();
  m->StartAction(Act("N"));
  m->GM_ProcessGOActions();
  EXPECT_EQ(journal.Take(),
            "F1.stop F2.start F2.stop F3.start F3.stop N.start F1.del F2.del F3.del A:F2:1 A:F3:1 A:N:1");
  EXPECT_EQ(Current(), "N");

  // Fallbacks that never end: the chain is cut after a bounded number.
  int made = 0;
  std::function<RecAction*()> endless = [&]() {
    ++made;
    RecAction* a = Act("Loop");
    a->onStop = [this, &endless] { m->StartAction(endless()); };
    return a;
  };
  m->StartAction(endless());
  m->StartAction(Act("Last"));
  EXPECT_EQ(Current(), "Last");
  EXPECT_EQ(made, cGameObjectManager::kMaxFallbacks + 2);
}

TEST_F(ManagerReentry, WalksSkipRemovedObjectsAndLetNewOnesWait) {
  Obj("A", 0, 50, {});
  Obj("B", 0, 40, {});
  Obj("C", 0, 30, {});
  Obj("D", 0, 20, {});
  Obj("E", 0, 10, {});
  m->GM_ProcessGOActions();
  const void* oldD = objects["D"].get();
  bool reused = false;
  RecAction* walker = Act("Walk");
  walker->onEvent = [&](cGameObject* object, int) {
    if (object != objects["C"].get()) return true;
    Delete("C");  // the visited one
    Delete("A");  // an earlier one
    Delete("D");  // a later one
    // New objects, one in front and one behind, registered at once; the
    // second may well take the deleted D's address.
    Obj("Front", 0, 100, {});
    reused = Obj("Back", 0, 20, {}) == oldD;
    m->GM_ProcessGOActions();
    return true;
  };
  m->BroadcastAction(walker);
  journal.Take();
  m->GM_ProcessGOActions();
  EXPECT_EQ(journal.Take(), "Walk.ev(A,1) Walk.ev(B,1) Walk.ev(C,1) ~C ~A ~D Walk.ev(E,1) Walk.del")
      << (reused ? "(Back took D's address)" : "");
  EXPECT_EQ(Order(), "Front,B,Back,E");
  // The next walk sees them; notices go to every object in order.
  m->QueueActionStarted();
  m->GM_ProcessGOActions();
  EXPECT_EQ(journal.Take(), "Front:NullAction:1 B:NullAction:1 Back:NullAction:1 E:NullAction:1");
}

TEST_F(ManagerReentry, NestedHoverPassesAreRefusedAndTheQueueRunsNested) {
  Obj("A", 0, 0, {"T"});
  Obj("B", 0, 0, {});
  RecAction* tool = Act("T");
  tool->onEvent = [this](cGameObject*, int event) {
    if (event == 4) journal.Add(m->OnMouseMove(TPoint(1, 1)) ? "nested ran" : "nested refused");
    return true;
  };
  m->StartAction(tool);
  m->GM_ProcessGOActions();
  journal.Take();
  EXPECT_TRUE(m->OnMouseMove(TPoint(5, 5)));
  EXPECT_EQ(journal.Take(), "T.ev(A,4) nested refused");
  EXPECT_EQ(m->GetLastMousePosition().x, 5);
  // A notice handler that re-sorts another object and applies the queue
  // nested: the re-sort happens at once; the re-sorted object was removed
  // and added again, so this walk no longer visits it.
  objects["A"]->onAction = [this](const TString&, int) {
    objects["B"]->SetPriority(9);
    m->GM_ProcessGOActions();
  };
  m->QueueActionStarted();
  m->GM_ProcessGOActions();
  EXPECT_EQ(journal.Take(), "A:T:1");
  EXPECT_EQ(Order(), "B,A");
  objects["A"]->onAction = nullptr;
  m->QueueActionStarted();
  m->GM_ProcessGOActions();
  EXPECT_EQ(journal.Take(), "B:T:1 A:T:1");
}

TEST_F(ManagerReentry, DestroyFreesQueuedBroadcastsAndTheActionsItHolds) {
  Obj("A", 0, 0, {});
  m->GM_ProcessGOActions();
  m->BroadcastAction(Act("Queued"));
  RecAction* p = Act("P");
  p->persistent = true;
  m->StartAction(p);
  m->StartAction(Act("Cur"));
  journal.Take();
  cGameObjectManager::Destroy();
  EXPECT_EQ(journal.Take(), "Cur.del P.del Queued.del") << "no OnStop for the current action";
  EXPECT_EQ(GetGameObjectManager(), nullptr);
  // Objects unregistering after the manager went do nothing.
  objects.clear();
  EXPECT_EQ(journal.Take(), "~A");
}

}  // namespace
