// The game-object manager: hovering by priority and tag, the mouse events
// and how they end or move the current action, the command queue, the
// persistent actions, and the chosen behaviour where handlers change the
// manager while it works (objects removed or added during a walk, actions
// replaced from their own handlers, fallbacks started by OnStop). One table
// of recording objects and actions; each case's journal lists every event,
// start, stop and deletion in order.
#include "game/garden/actions/object_manager.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/modal_window.h"
#include "engine/ui/window_manager.h"
#include "tests/game/garden/actions/action_test_support.h"

namespace {

using action_test::Journal;
using action_test::RecAction;
using action_test::RecObject;

// One case's world: the manager, its objects (by id) and the journal.
struct Scene {
  // Declared first so that it is destroyed last: the objects below write to it from their
  // destructors, and they go before it when the scene ends.
  Journal journal;
  // Actions are handed a pointer to this map and count their deletions in it. The case loop wants
  // each count to be exactly one, which catches an action freed twice.
  std::map<std::string, int> deletions;
  std::map<std::string, std::unique_ptr<RecObject>> objects;
  // Not owned by the scene. The case loop creates the manager before the setup runs and destroys
  // it while the scene's objects still exist.
  cGameObjectManager* m = nullptr;

  // A square 10 x 10 at (x, y), registered (queued) with the tags.
  RecObject* Obj(const std::string& id, int x, int y, int priority, std::vector<const char*> tags) {
    auto object = std::make_unique<RecObject>(id, &journal, TPoint(x, y), priority);
    for (const char* tag : tags) object->Tag(tag);
    // Registering only queues the object. It is missing from GetObjects() until
    // GM_ProcessGOActions() runs, which Start() or the case loop does.
    object->Register();
    RecObject* raw = object.get();
    objects[id] = std::move(object);
    return raw;
  }
  // Uses at(), so a mistyped id throws instead of adding a null object to the map.
  RecObject* operator[](const std::string& id) { return objects.at(id).get(); }
  void Delete(const std::string& id) { objects.erase(id); }
  // The action is allocated raw and belongs to the manager once it is passed to StartAction or
  // BroadcastAction. One that is never passed on is not freed by the scene.
  RecAction* Act(const std::string& name) { return new RecAction(name, &journal, &deletions); }
  // Starts a new action of that name and applies the queue.
  RecAction* Start(const std::string& name) {
    RecAction* action = Act(name);
    m->StartAction(action);
    // Besides listing the queued objects, this delivers the start notice, written as "A:T:1" for
    // an object A with any tags. Expected texts that contain a Start() in the run step therefore
    // show those notices too.
    m->GM_ProcessGOActions();
    return action;
  }
  // "[hover=<id> cur=<name> pers=<n>]"
  std::string State() {
    auto* hovered = dynamic_cast<RecObject*>(m->GetHoveredObject());
    // GetActionName() answers NullAction when nothing is current, so the action itself is tested
    // first and "-" is printed for none. A null hovered object passes through the cast as null and
    // prints "-" as well.
    return "[hover=" + (hovered ? hovered->Id() : std::string("-")) +
           " cur=" + (m->GetCurrentAction() ? m->GetActionName().CStr() : std::string("-")) +
           " pers=" + std::to_string(m->GetPersistentCount()) + "]";
  }
  std::string Order() {
    std::string out;
    // Shows the list as last applied, so a priority change that is still queued does not appear
    // here. The cast holds because these cases register nothing but RecObjects.
    for (cGameObject* o : m->GetObjects()) out += (out.empty() ? "" : ",") + static_cast<RecObject*>(o)->Id();
    return out;
  }
  void Note(const std::string& text) { journal.Add(text); }
};

class ObjectManagerTest : public ::testing::Test {
 protected:
  // The manager is reached through static functions and outlives a test unless destroyed, so it is
  // dropped at both ends to keep objects and actions of one test out of the next.
  void SetUp() override { cGameObjectManager::Destroy(); }
  void TearDown() override { cGameObjectManager::Destroy(); }
};

// In the expected texts "T.ev(B,4)" is action T receiving event 4 for object B, and "A:U:1" is
// object A receiving event 1 under the name U. Event 1 is the notice, 2 the release, 3 the press,
// 4 the enter and 5 the leave. A cActPersistent passes its events on to the object, so click modes
// appear in the second form.
TEST_F(ObjectManagerTest, HoverClicksQueueAndActionLifeFollowTheProtocol) {
  struct Case {
    const char* what;
    std::function<void(Scene&)> setup;  // journal cleared after it
    std::function<void(Scene&)> run;
    std::string want;
  } cases[] = {
      {"the higher priority of two overlapping objects is hovered",
       [](Scene& s) {
         s.Obj("A", 0, 0, 10, {"T"});
         s.Obj("B", 0, 0, 20, {"T"});
         s.Start("T");
       },
       [](Scene& s) {
         s.m->OnMouseMove(TPoint(5, 5));
         s.Note(s.State());
       },
       "T.ev(B,4) [hover=B cur=T pers=0]"},
      {"of equal priorities the first registered is hovered",
       [](Scene& s) {
         s.Obj("A", 0, 0, 5, {"T"});
         s.Obj("B", 0, 0, 5, {"T"});
         s.Start("T");
       },
       [](Scene& s) {
         s.m->OnMouseMove(TPoint(5, 5));
         s.Note(s.State() + " " + s.Order());
       },
       "T.ev(A,4) [hover=A cur=T pers=0] A,B"},
      {"a hitting object without the tag is passed over",
       [](Scene& s) {
         s.Obj("A", 0, 0, 20, {"X"});
         s.Obj("B", 0, 0, 10, {"T"});
         s.Start("T");
       },
       [](Scene& s) {
         s.Note(s.m->OnMouseMove(TPoint(5, 5)) ? "found" : "none");
         s.Note(s.State());
       },
       "T.ev(B,4) found [hover=B cur=T pers=0]"},
      {"moving from A to B: A leaves before B enters; staying on A sends nothing",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"});
         s.Obj("B", 20, 0, 0, {"T"});
         s.Start("T");
       },
       [](Scene& s) {
         s.m->OnMouseMove(TPoint(5, 5));
         // Still inside A's square of 0 to 10, so this adds nothing to the journal. The next move,
         // to x = 25, lies in B's square of 20 to 30.
         s.m->OnMouseMove(TPoint(6, 6));
         s.m->OnMouseMove(TPoint(25, 5));
         s.Note(s.State());
       },
       "T.ev(A,4) T.ev(A,5) T.ev(B,4) [hover=B cur=T pers=0]"},
      {"a new action while A is hovered sends no leave; A still hovered under the new name: nothing",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T", "U"});
         s.Start("T");
         s.m->OnMouseMove(TPoint(5, 5));
       },
       [](Scene& s) {
         s.Start("U");
         // The hover compares objects, not actions: A was already hovered under T, so finding it
         // again under U is no change and U gets no enter for it.
         s.m->OnMouseMove(TPoint(5, 5));
         s.Note(s.State());
       },
       "T.stop U.start T.del A:U:1 [hover=A cur=U pers=0]"},
      {"nothing found after a new action: A leaves only if it carries the new name",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"});
         s.Obj("B", 30, 0, 0, {"T", "U"});
         s.Start("T");
       },
       [](Scene& s) {
         s.m->OnMouseMove(TPoint(5, 5));
         s.Start("U");
         s.m->OnMouseMove(TPoint(100, 100));  // A lacks U: no leave, hover cleared
         s.Note(s.State());
         s.m->OnMouseMove(TPoint(35, 5));
         // This is a second action with the same name. B was entered under the first one, yet it
         // still gets its leave from the second, because the leave depends on whether B carries
         // the current name, not on which action was running at the enter.
         s.Start("U");
         s.m->OnMouseMove(TPoint(100, 100));  // B carries U: it leaves
         s.Note(s.State());
       },
       "T.ev(A,4) T.stop U.start T.del A:U:1 B:U:1 [hover=- cur=U pers=0] U.ev(B,4) U.stop U.start U.del "
       "A:U:1 "
       "B:U:1 U.ev(B,5) [hover=- cur=U pers=0]"},
      {"another object found after a new action: A lacks the new name and hears no leave; the tool stays "
       "and B enters under it",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"});
         s.Obj("B", 20, 0, 0, {"U"});
         s.Start("T");
         s.m->OnMouseMove(TPoint(5, 5));
       },
       [](Scene& s) {
         s.Start("U");
         s.m->OnMouseMove(TPoint(25, 5));
         s.Note(s.State());
       },
       "T.stop U.start T.del A:U:1 B:U:1 U.ev(B,4) [hover=B cur=U pers=0]"},
      {"a press with nothing hovered: a click mode stays, a cancellable tool ends",
       [](Scene& s) { s.Obj("A", 0, 0, 0, {"GameClick"}); },
       [](Scene& s) {
         s.m->StartAction(new cActPersistent(TString("GameClick")));
         s.Note(s.m->OnMouseDown(TPoint(50, 50)) ? "handled" : "not handled");
         s.Note(s.State());
         // The notice of GameClick has been waiting since the StartAction above, as nothing
         // applied the queue in between. That is why A:GameClick:1 appears only after T.start,
         // just ahead of A:T:1.
         s.Start("T");
         s.m->OnMouseDown(TPoint(50, 50));
         s.Note(s.State());
       },
       "not handled [hover=- cur=GameClick pers=0] T.start A:GameClick:1 A:T:1 T.stop T.del [hover=- cur=- "
       "pers=0]"},
      {"press and release on the hovered object at the hover pass's point: no hover pass first",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"});
         s.Start("T")->persistent = false;
         s.m->OnMouseMove(TPoint(5, 5));
       },
       [](Scene& s) {
         // The last hover pass looked at this very point and A still holds it, so the press goes
         // straight to A. An extra enter or leave in the journal would mean the hover had been
         // rebuilt.
         s.Note(s.m->OnMouseDown(TPoint(5, 5)) ? "down handled" : "down not handled");
         s.Note(s.m->OnMouseUp(TPoint(5, 5)) ? "up true" : "up false");
         s.Note(s.State());
       },
       "T.ev(A,3) down handled T.ev(A,2) up true [hover=A cur=T pers=0]"},
      {"a press where no hover pass looked yet brings the hover there first: onto B it reaches B; "
       "off every object A leaves and the tool ends",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"});
         s.Obj("B", 20, 0, 0, {"T"});
         s.Start("T");
         s.m->OnMouseMove(TPoint(5, 5));
       },
       [](Scene& s) {
         s.Note(s.m->OnMouseDown(TPoint(25, 5)) ? "down handled" : "down not handled");
         s.Note(s.State());
         // The pass at (50, 50) finds nothing, so B gets its leave while T is still current. Only
         // then does the press with nothing hovered end T. The position printed afterwards shows
         // that a press records its point as a move does.
         s.Note(s.m->OnMouseDown(TPoint(50, 50)) ? "outside handled" : "outside not handled");
         s.Note(s.State() + " " + std::to_string(s.m->GetLastMousePosition().x));
       },
       "T.ev(A,5) T.ev(B,4) T.ev(B,3) down handled [hover=B cur=T pers=0] T.ev(B,5) T.stop T.del outside "
       "not handled [hover=- cur=- pers=0] 50"},
      {"a press beside every object goes to the one whose loose test holds it; beyond its reach the "
       "press finds nothing",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"})->reach = 5;
         s.Obj("B", 40, 0, 0, {"T"});
         s.Start("T");
       },
       [](Scene& s) {
         // A's square ends at x = 10 and its reach adds 5, so the loose test holds up to 15. The
         // press at 14 is taken, the one at 17 is not.
         s.Note(s.m->OnMouseDown(TPoint(14, 5)) ? "beside handled" : "beside not handled");
         s.Note(s.State());
         s.Note(s.m->OnMouseDown(TPoint(17, 5)) ? "beyond handled" : "beyond not handled");
         s.Note(s.State());
       },
       "T.ev(A,4) T.ev(A,3) beside handled [hover=A cur=T pers=0] T.ev(A,5) T.stop T.del beyond not "
       "handled [hover=- cur=- pers=0]"},
      {"an object holding the point takes it from another's loose test, whatever their ranks; one "
       "without the action's name leaves the point to the loose test",
       [](Scene& s) {
         s.Obj("pest", 0, 0, 1000, {"T"})->reach = 10;
         s.Obj("bud", 12, 0, 0, {"T"});
         s.Obj("stem", 0, 12, 0, {"X"});
         s.Start("T");
       },
       [](Scene& s) {
         // x = 14 lies in the bud's square of 12 to 22 and also within the pest's reach of 20. The
         // bud wins with priority 0 against 1000, since exact hits are preferred before ranks are
         // compared.
         s.m->OnMouseMove(TPoint(14, 5));
         s.Note(s.State());
         // The stem's square holds (5, 14) but it is tagged X, so it does not count as an exact
         // hit for T. The pest's reach goes down to y = 20 and takes the point.
         s.m->OnMouseMove(TPoint(5, 14));
         s.Note(s.State());
         s.m->OnMouseMove(TPoint(5, 5));
         s.Note(s.State());
       },
       "T.ev(bud,4) [hover=bud cur=T pers=0] T.ev(bud,5) T.ev(pest,4) [hover=pest cur=T pers=0] [hover=pest "
       "cur=T pers=0]"},
      {"of two loose tests holding the point, the higher press rank takes it",
       [](Scene& s) {
         s.Obj("A", 0, 0, 5, {"T"})->reach = 10;
         s.Obj("B", 15, 0, 20, {"T"})->reach = 10;
         s.Start("T");
       },
       [](Scene& s) {
         // x = 12 is outside both squares, 2 beyond A's edge and 3 short of B's. A is nearer, but
         // B has priority 20 against 5, so distance plays no part.
         s.m->OnMouseMove(TPoint(12, 5));
         s.Note(s.State());
       },
       "T.ev(B,4) [hover=B cur=T pers=0]"},
      {"a press re-checks the hovered object as the pass takes it: one moved so that only its loose "
       "test holds the point takes the press; one hovered by its loose test that an object has come "
       "to hold the point from hands the press to that object (the hover moves to it first)",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"})->reach = 10;
         s.Start("T")->cancellable = false;
       },
       [](Scene& s) {
         s.m->OnMouseMove(TPoint(5, 5));
         // A now covers -8 to 2, which leaves the point 5 only within its reach of 10. The press
         // re-checks A where it stands now and still accepts it without a leave or an enter.
         s["A"]->SetPosition(TPoint(-8, 0));
         s.Note(s.m->OnMouseDown(TPoint(5, 5)) ? "moved handled" : "moved not handled");
         s.m->OnMouseMove(TPoint(11, 5));
         s.Obj("B", 10, 0, 0, {"T"});
         // B can take the press only once it is listed, so the queue is applied first. The pointer
         // has not moved since A was hovered at x = 11, so it is the press's own check that
         // notices B's square of 10 to 20.
         s.m->GM_ProcessGOActions();
         s.Note(s.m->OnMouseDown(TPoint(11, 5)) ? "covered handled" : "covered not handled");
         s.Note(s.State());
       },
       "T.ev(A,4) T.ev(A,3) moved handled T.ev(A,5) T.ev(B,4) T.ev(B,3) covered handled "
       "[hover=B cur=T pers=0]"},
      {"a press at a still pointer that the hovered object has walked away from reaches nothing: the "
       "hover goes",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"});
         s.Start("T")->cancellable = false;
       },
       [](Scene& s) {
         s.m->OnMouseMove(TPoint(5, 5));
         s["A"]->SetPosition(TPoint(40, 0));
         // The point equals that of the last pass, yet A has moved to 40 and no longer holds it. A
         // gets its leave and no press. T is not cancellable here, so it stays current although
         // nothing is hovered.
         s.Note(s.m->OnMouseDown(TPoint(5, 5)) ? "handled" : "not handled");
         s.Note(s.State());
       },
       "T.ev(A,4) T.ev(A,5) not handled [hover=- cur=T pers=0]"},
      {"a tool that reports persistence after a handled click moves to the persistent list and starts "
       "the click mode",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T", "ShopClick"});
         RecAction* tool = s.Start("T");
         cGameObjectManager* m = s.m;
         tool->onEvent = [tool](cGameObject*, int event) {
           // Persistence is switched on during the release event itself, so the manager has to ask
           // for it after the handler returns. T is then moved, not stopped, which is why the
           // journal has T.persist and no T.stop.
           if (event == 2) tool->persistent = true;
           return true;
         };
         tool->onPersist = [m] { m->StartAction(new cActPersistent(TString("ShopClick"))); };
         m->OnMouseMove(TPoint(5, 5));
       },
       [](Scene& s) {
         s.m->OnMouseUp(TPoint(5, 5));
         s.Note(s.State());
         // The queue runs first and delivers the ShopClick notice. T is then updated from the
         // persistent list and deleted because its update does not ask to be kept.
         s.m->Update(0.1f);  // the notice, then the tool's update ends it
         s.Note(s.State());
       },
       "T.ev(A,2) T.persist [hover=A cur=ShopClick pers=1] A:ShopClick:1 T.update T.del "
       "[hover=A cur=ShopClick pers=0]"},
      {"an unhandled event ends a cancellable action, not a click mode",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T", "GameClick"});
         s.Start("T")->handles = false;
       },
       [](Scene& s) {
         s.Note(s.m->DispatchEvent(s["A"], 3) ? "handled" : "not handled");
         s.Note(s.State());
         s.m->StartAction(new cActPersistent(TString("GameClick")));
         s.Note(s.m->DispatchEvent(s["A"], 3) ? "handled" : "not handled");
         // A null object is answered with false and does not count as a reason to end the current
         // mode.
         s.Note(s.m->DispatchEvent(nullptr, 3) ? "handled" : "not handled");
         s.Note(s.State());
       },
       "T.ev(A,3) T.stop T.del not handled [hover=- cur=- pers=0] A:GameClick:3 handled not handled "
       "[hover=- cur=GameClick pers=0]"},
      {"no current action: the name is NullAction; NullAction-tagged objects hover but get no event",
       [](Scene& s) { s.Obj("A", 0, 0, 0, {"NullAction"}); },
       [](Scene& s) {
         s.Note(s.m->GetActionName().CStr());
         // The name NullAction is matched against tags like any other, so A is found and hovered.
         // With no action to receive events there is no enter, and the press below reports not
         // handled.
         s.Note(s.m->OnMouseMove(TPoint(5, 5)) ? "found" : "none");
         s.Note(s.m->OnMouseDown(TPoint(5, 5)) ? "down handled" : "down not handled");
         s.m->QueueActionStarted();
         s.m->GM_ProcessGOActions();
         s.Note(s.State());
       },
       "NullAction found down not handled A:NullAction:1 [hover=A cur=- pers=0]"},
      {"mouse input off: the three entry points do nothing",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"});
         s.Start("T");
       },
       [](Scene& s) {
         s.m->SetMouseEnabled(false);
         // The || stops at the first true, so all three calls are made only as long as each
         // refuses. The position printed next is still 0: a refused call does not record its
         // point.
         const bool any =
             s.m->OnMouseMove(TPoint(5, 5)) || s.m->OnMouseDown(TPoint(5, 5)) || s.m->OnMouseUp(TPoint(5, 5));
         s.Note(any ? "answered" : "refused");
         s.Note(std::to_string(s.m->GetLastMousePosition().x));
         s.m->SetMouseEnabled(true);
         s.m->OnMouseMove(TPoint(7, 5));
         s.Note(std::to_string(s.m->GetLastMousePosition().x));
       },
       "refused 0 T.ev(A,4) 7"},
      {"registering and re-sorting in one frame leaves one entry under the new priority",
       [](Scene& s) {
         s.Obj("A", 0, 0, 5, {});
         s.m->GM_ProcessGOActions();
       },
       [](Scene& s) {
         RecObject* b = s.Obj("B", 0, 0, 0, {});
         // The registration is still queued, so the priority reads 0 until the queue is applied.
         // The re-sort must replace the entry that the registration adds, or B would be listed
         // twice.
         b->SetPriority(10);
         s.Note("before " + std::to_string(b->GetPriority()));
         s.m->GM_ProcessGOActions();
         s.Note(s.Order() + " " + std::to_string(b->GetPriority()));
         b->SetPriority(10);  // unchanged: nothing queued
         s.Note(std::to_string(s.m->GetQueuedCount()));
         // A now equals B's priority of 10 and goes behind it: a re-sorted object is placed after
         // those already holding the same value.
         s.m->SetObjectPriority(s["A"], 10);  // re-sorted behind B
         s.m->GM_ProcessGOActions();
         s.Note(s.Order());
       },
       "before 0 B,A 10 0 B,A"},
      {"a re-sort still queued ranks its object for a move: up past the other, down behind it",
       [](Scene& s) {
         s.Obj("pest", 0, 0, 20, {"T"});
         s.Obj("flower", 0, 0, 300, {"T"});
         s.Start("T");
       },
       [](Scene& s) {
         s["pest"]->SetPriority(1000);  // began to eat: queued until the next update
         // The list still reads flower, pest with the pest at 20, but the hover pass ranks it by
         // the queued 1000 against the flower's 300. The pest is therefore hovered and pressed
         // before the re-sort is applied.
         s.m->OnMouseMove(TPoint(5, 5));
         s.m->OnMouseDown(TPoint(5, 5));
         s.Note(s.State() + " " + s.Order() + " " + std::to_string(s["pest"]->GetPriority()));
         // Applying the re-sort takes the pest out and puts it back, so the hover on it is dropped
         // with a leave. No enter follows until the pointer moves again.
         s.m->GM_ProcessGOActions();  // the update applies it: the hovered pest is re-sorted
         s.Note(s.Order());
         s["pest"]->SetPriority(0);
         s.m->OnMouseMove(TPoint(6, 5));
         s.Note(s.State() + " " + s.Order());
       },
       "T.ev(pest,4) T.ev(pest,3) [hover=pest cur=T pers=0] flower,pest 20 T.ev(pest,5) pest,flower "
       "T.ev(flower,4) [hover=flower cur=T pers=0] pest,flower"},
      {"a queued re-sort to an equal priority ranks behind the objects left in place, the later "
       "re-sort last",
       [](Scene& s) {
         s.Obj("A", 0, 0, 5, {"T"});
         s.Obj("B", 0, 0, 5, {"T"});
         s.Obj("C", 0, 0, 0, {"T"});
         s.Obj("D", 0, 0, 0, {"T"});
         s.Start("T");
       },
       [](Scene& s) {
         // SetObjectPriority queues a re-sort even for an unchanged value, unlike SetPriority in
         // the case above. The re-sort would put A behind B, so B is already the one hovered.
         s.m->SetObjectPriority(s["A"], 5);
         s.m->OnMouseMove(TPoint(5, 5));
         s.Note(s.State());
         s.m->SetObjectPriority(s["B"], 1);
         s.m->SetObjectPriority(s["D"], 5);
         s.m->SetObjectPriority(s["C"], 5);
         // With the queued changes counted, the ranks are A, D and C at 5 and B at 1. A leads
         // because its re-sort to 5 was queued first, and the order after applying the queue
         // agrees.
         s.m->OnMouseMove(TPoint(6, 5));
         s.Note(s.State());
         s.m->GM_ProcessGOActions();
         s.Note(s.Order());
       },
       "T.ev(B,4) [hover=B cur=T pers=0] T.ev(B,5) T.ev(A,4) [hover=A cur=T pers=0] T.ev(A,5) A,D,C,B"},
      {"removing the hovered object: leave first, then out of the list",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"});
         s.Obj("B", 0, 0, 0, {"T"});
         s.Start("T");
         s.m->OnMouseMove(TPoint(5, 5));
       },
       [](Scene& s) {
         s.m->RemoveObject(s["A"]);
         // B lies under the same point but is not hovered in A's place. Removing an object clears
         // the hover, and only a later hover pass can set a new one.
         s.m->GM_ProcessGOActions();
         s.Note(s.State() + " " + s.Order());
       },
       "T.ev(A,5) [hover=- cur=T pers=0] B"},
      {"an object hovered under an earlier action and re-sorted under a new tool is let go quietly: "
       "the tool stays",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"});
         s.Start("T");
         s.m->OnMouseMove(TPoint(5, 5));
       },
       [](Scene& s) {
         s.Start("U");
         s.m->SetObjectPriority(s["A"], 50);
         // A carries T but not U, so dropping the hover sends U no leave. U stays current and the
         // re-sorted A is still listed.
         s.m->GM_ProcessGOActions();
         s.Note(s.State() + " " + s.Order());
       },
       "T.stop U.start T.del A:U:1 [hover=- cur=U pers=0] A"},
      {"an object hovered under an earlier action and removed under a new tool is let go quietly: "
       "the tool stays",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {"T"});
         s.Obj("B", 0, 0, 0, {"T"});
         s.Start("T");
         s.m->OnMouseMove(TPoint(5, 5));
       },
       [](Scene& s) {
         s.Start("U");
         s.m->RemoveObject(s["A"]);
         s.m->GM_ProcessGOActions();
         s.Note(s.State() + " " + s.Order());
       },
       "T.stop U.start T.del A:U:1 B:U:1 [hover=- cur=U pers=0] B"},
      {"Update: queue, then the current action (its answer unused), then the persistent ones in order",
       [](Scene& s) {
         s.Obj("A", 0, 0, 0, {});
         s.Start("C");
         RecAction* p = s.Act("P");
         // StartAction puts a persistent action straight into the persistent list, so C remains
         // current. P asks to be kept and Q does not, so Q is gone after its first update while P
         // is updated again in the second frame.
         p->persistent = true;
         p->keep = true;
         s.m->StartAction(p);
         RecAction* q = s.Act("Q");
         q->persistent = true;
         s.m->StartAction(q);
       },
       [](Scene& s) {
         s.m->BroadcastAction(new cActBypass(TString("Nothing")));
         s.m->Update(0.01f);
         s.Note(s.State());
         s.m->Update(0.01f);
       },
       "C.update P.update Q.update Q.del [hover=- cur=C pers=1] C.update P.update"},
      {"a persistent action started during the persistent walk is updated from the next frame",
       [](Scene& s) {
         RecAction* p = s.Act("P");
         p->persistent = true;
         cGameObjectManager* m = s.m;
         Scene* scene = &s;
         p->onUpdate = [m, scene] {
           RecAction* late = scene->Act("L");
           late->persistent = true;
           late->keep = true;
           // L joins the list while the manager is walking it. It must wait for the next frame, so
           // the first Update shows L.persist but no L.update, and the one persistent action left
           // after it is L, since P ended.
           m->StartAction(late);
           return false;
         };
         s.m->StartAction(p);
       },
       [](Scene& s) {
         s.m->Update(0.01f);
         s.Note(s.State());
         s.m->Update(0.01f);
       },
       "P.update L.persist P.del [hover=- cur=- pers=1] L.update"},
      {"CancelAction: only-if-cancellable spares a click mode; forced, it ends", [](Scene&) {},
       [](Scene& s) {
         RecAction* mode = s.Act("Mode");
         mode->cancellable = false;
         s.m->StartAction(mode);
         s.m->CancelAction(true);
         s.Note(s.State());
         s.m->CancelAction(false);
         s.Note(s.State());
       },
       "Mode.start [hover=- cur=Mode pers=0] Mode.stop Mode.del [hover=- cur=- pers=0]"},
      {"starting the current action again is refused (it would be freed while current)", [](Scene&) {},
       [](Scene& s) {
         RecAction* t = s.Act("T");
         s.m->StartAction(t);
         // The same pointer is passed twice. Treating it as a replacement would stop and free T
         // and then keep using it, so the expected text has one start and no stop.
         s.m->StartAction(t);
         s.Note(s.State());
       },
       "T.start [hover=- cur=T pers=0]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      Scene s;
      s.m = cGameObjectManager::Create();
      c.setup(s);
      // Applies what the setup left queued, so each run begins with its objects listed. The
      // journal is emptied afterwards to leave only what the run itself causes.
      s.m->GM_ProcessGOActions();
      s.journal.Take();
      c.run(s);
      EXPECT_EQ(s.journal.Take(), c.want);
      // Must come before the deletion counts are read, because actions still current or persistent
      // are freed only here. The scene's objects go after it, when unregistering has no effect.
      cGameObjectManager::Destroy();
      s.journal.Take();
      for (const auto& [name, count] : s.deletions)
        EXPECT_EQ(count, 1) << name << " deleted " << count << " times";
    }
  }
}

// What the cursor reads of the manager: the object the pointer rests on,
// with the hand it shows. Its enter says whether it shows the hand, every
// time it becomes hovered (what it said before does not stay); a hover made
// under one screen is let go when another comes on top (a dialog over the
// garden), with the leave the hover pass would give, and so is one made under
// the dialog once the dialog goes.
TEST(ObjectManagerPointer, TheHandIsTheHoveredObjectsAndTheHoverTheScreenOnTops) {
  // Declared ahead of the object manager's creation and alive until after its Destroy at the end,
  // so the screen on top can be asked for throughout the test.
  TWindowManager windows;
  windows.SetRootWindow(new TScreen());
  Journal journal;
  cGameObjectManager* m = cGameObjectManager::Create();
  RecObject a("A", &journal);
  a.Tag("GameClick");
  bool handAtEnter = false;
  a.onAction = [&](const TString&, int event) {
    if (event == 4 && handAtEnter) a.ShowHand(true);
  };
  a.Register();
  m->StartAction(new cActPersistent(TString("GameClick")));
  m->GM_ProcessGOActions();
  journal.Take();

  // A hand left over from before does not come back with the next hover.
  a.ShowHand(true);
  m->OnMouseMove(TPoint(5, 5));
  EXPECT_EQ(m->SettlePointedObject(), &a);
  // Entering clears the hand set above, and the handler leaves it clear because handAtEnter is
  // still false.
  EXPECT_FALSE(a.ShowsHand());
  // Moving off A is needed to get a fresh enter. Staying on it would send nothing, and the handler
  // could not show the hand.
  m->OnMouseMove(TPoint(50, 50));
  handAtEnter = true;
  m->OnMouseMove(TPoint(5, 5));
  EXPECT_EQ(m->SettlePointedObject(), &a);
  EXPECT_TRUE(a.ShowsHand());
  journal.Take();

  // A dialog comes over the screen: the hover goes with its leave.
  auto* dialog = new TModalWindow();
  ASSERT_TRUE(windows.PushModal(dialog));
  // The call does more than read: it lets go of a hover that belongs to another screen and sends
  // the leave. The repeat below finds nothing left to drop and sends no second one.
  EXPECT_EQ(m->SettlePointedObject(), nullptr);
  EXPECT_EQ(m->GetHoveredObject(), nullptr);
  EXPECT_EQ(journal.Take(), "A:GameClick:5");
  EXPECT_EQ(m->SettlePointedObject(), nullptr);
  EXPECT_EQ(journal.Take(), "");

  // A hover made while the dialog is on top is the dialog's, and goes with it.
  m->OnMouseMove(TPoint(6, 5));
  EXPECT_EQ(m->SettlePointedObject(), &a);
  windows.PopModal();
  // The pop alone does not touch the hover. This call drops it, so the journal holds the enter
  // from the dialog's time followed by one leave.
  EXPECT_EQ(m->SettlePointedObject(), nullptr);
  EXPECT_EQ(journal.Take(), "A:GameClick:4 A:GameClick:5");

  // Back under the screen it was made on, a hover stands.
  m->OnMouseMove(TPoint(5, 5));
  EXPECT_EQ(m->SettlePointedObject(), &a);
  EXPECT_EQ(m->SettlePointedObject(), &a);
  EXPECT_EQ(journal.Take(), "A:GameClick:4");
  cGameObjectManager::Destroy();
}

}  // namespace
