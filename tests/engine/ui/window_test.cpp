// The window base: placement from styles, the tree, geometry, hit testing
// and timers.
#include "engine/ui/window.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/script/script.h"
#include "engine/ui/window_style.h"
#include "tests/engine/ui/window_test_support.h"
#include "tests/support/log_capture.h"

using wtest::Journal;
using wtest::Probe;

namespace {

// A style made from script text in a state of the test's own.
class Styles {
 public:
  // Turns a field list into a table, so "x = 5" runs as "gStyle = {x = 5}". Each call overwrites
  // the global, but tables_ keeps the earlier tables. The returned style is built on a raw pointer
  // into tables_, so this object has to outlive it.
  TWindowStyle Make(const std::string& fields) {
    script_.DoLuaString(TString(("gStyle = {" + fields + "}").c_str()));
    tables_.push_back(script_.GetGlobalTable("gStyle"));
    return TWindowStyle(tables_.back().get());
  }
  TScript& Script() { return script_; }

 private:
  // Declared before tables_, so the table references are released while the Lua state still
  // exists.
  TScript script_;
  std::vector<std::unique_ptr<TLuaTable>> tables_;
};

// One style text and the rectangle it must give, as left, top, right, bottom. An axis field left
// out of the text counts as 0.
struct PlacementCase {
  const char* what;
  int parentW, parentH;
  const char* style;
  TRect expected;
};

TEST(WindowPlacement, LayoutCodesResolveAgainstTheParent) {
  // 80000 centres: (1024 - 200) / 2 = 412. 160000 is the far edge, so 160000 - 10 gives 1014, and
  // right alignment moves the left side to 1014 - 100 = 914. As a width, 160000 reaches the far
  // edge from x = 24. For the combined rule with b = 100 the centre is 512 + 100 = 612, the nearer
  // edge is 412 away, and the window runs from 200 to 1024.
  const PlacementCase cases[] = {
      {"centre code", 1024, 768, "x = 80000, w = 200, h = 10", {412, 0, 612, 10}},
      {"far code with right alignment",
       1024,
       768,
       "x = 160000 - 10, align = 2, w = 100, h = 10",
       {914, 0, 1014, 10}},
      {"stretch to the far edge", 1024, 768, "x = 24, w = 160000, h = 10", {24, 0, 1024, 10}},
      {"stretch stopping short", 1024, 768, "x = 24, w = 160000 - 10, h = 10", {24, 0, 1014, 10}},
      {"negative x counts from the far edge", 800, 600, "x = -50, w = 100, h = 10", {750, 0, 850, 10}},
      {"negative x with align given stays",
       800,
       600,
       "x = -50, w = 100, h = 10, align = 0",
       {-50, 0, 50, 10}},
      {"backwards size", 800, 600, "x = 500, w = -100, h = 10", {400, 0, 500, 10}},
      {"centre alignment of a plain x", 800, 600, "x = 100, w = 50, h = 10, align = 1", {75, 0, 125, 10}},
      {"vertical centre code", 800, 600, "y = 80000, w = 10, h = 100", {0, 250, 10, 350}},
      {"bottom alignment", 800, 600, "y = 590, w = 10, h = 100, align = 8", {0, 490, 10, 590}},
      // Combined rule: the largest window centred on e/2 + b that fits.
      {"centre code and kMax, b > 0", 1024, 768, "x = 80000 + 100, w = 160000, h = 10", {200, 0, 1024, 10}},
      {"centre code and kMax, b < 0", 1024, 768, "x = 80000 - 100, w = 160000, h = 10", {0, 0, 824, 10}},
      {"centre code and a backwards stretch", 1000, 768, "x = 80000, w = -160000, h = 10", {0, 0, 1000, 10}},
      {"x code with zero width is left alone", 800, 600, "x = 80000, w = 0, h = 10", {0, 0, 0, 0}},
      {"backwards stretch from a plain x is left alone",
       800,
       600,
       "x = 10, w = -90000, h = 10",
       {0, 0, 0, 0}},
      {"a code in a parent of zero width is left alone", 0, 600, "x = 80000, w = 10, h = 10", {0, 0, 0, 0}},
  };
  Styles styles;
  for (const auto& c : cases) {
    // A fresh pair for each case, because ReadPlacement keeps a position or size that is already
    // filled. The parent lives on the stack and the child on the heap, since a window deletes its
    // children when it goes.
    TWindow parent;
    parent.SetSize(c.parentW, c.parentH);
    auto* w = new TWindow();
    parent.AddChild(w, false);
    TWindowStyle style = styles.Make(c.style);
    w->ReadPlacement(&style);
    // The cases that are left alone expect an all-zero rectangle although h = 10 is valid: one
    // axis that cannot be resolved stops the whole placement, not just its own side.
    EXPECT_EQ(w->GetRect(), c.expected) << c.what << ": got " << w->GetRect().left << "," << w->GetRect().top
                                        << "," << w->GetRect().right << "," << w->GetRect().bottom;
  }
}

TEST(WindowPlacement, AxisResolverWithoutAParentOnlyAligns) {
  // Alignment needs no parent: centring a size of 50 on 100 gives 100 - 25 = 75.
  const TPlacementAxis a = ResolvePlacementAxis(100, 50, true, false, true, nullptr);
  EXPECT_TRUE(a.resolved);
  EXPECT_EQ(a.position, 75);
  EXPECT_EQ(a.size, 50);
  // A layout code needs a parent's extent, so without one 80000 passes through as an ordinary
  // position.
  const TPlacementAxis code = ResolvePlacementAxis(80000, 50, false, false, false, nullptr);
  EXPECT_EQ(code.position, 80000);
  const int e = 1000;
  // Extreme codes do not overflow.
  const TPlacementAxis big = ResolvePlacementAxis(INT32_MAX, INT32_MAX, false, true, false, &e);
  // Checks that the sum resolves at all; the resulting position is not pinned down.
  EXPECT_TRUE(big.resolved);
}

TEST(WindowPlacement, LateFitPlacesAWindowCentredOnceItHasASize) {
  Styles styles;
  TWindow parent;
  parent.SetSize(1024, 768);
  auto* w = new TWindow();
  parent.AddChild(w, false);
  TWindowStyle style = styles.Make("name = 'late', x = 80000, y = 80000, fit = true");
  // The window has no size yet and so cannot be centred; Init reads the name and leaves the
  // rectangle at zero.
  w->Init(&style);
  EXPECT_EQ(w->GetName().CStr(), std::string("late"));
  EXPECT_EQ(w->GetRect(), TRect(0, 0, 0, 0));
  auto* child = new TWindow();
  child->SetSize(200, 100);
  w->AddChild(child, false);
  // The child makes the fitted size 200 by 100, and the codes can now be resolved: (1024 - 200) /
  // 2 = 412 and (768 - 100) / 2 = 334. This has to come after the children are added, because they
  // supply the size.
  w->PostCreate(&style);
  EXPECT_EQ(w->GetRect(), TRect(412, 334, 612, 434));
}

TEST(WindowPlacement, AFilledPositionOrSizeIsKept) {
  Styles styles;
  TWindow parent;
  parent.SetSize(1024, 768);
  auto* w = new TWindow();
  parent.AddChild(w, false);
  // Fills x and width, and leaves y and height at 0. A zero counts as not set, so the style
  // supplies y = 7 and h = 40, while its x and w are ignored: 5 to 5 + 30 and 7 to 7 + 40.
  w->SetPosition(5, 0);
  w->SetSize(30, 0);
  TWindowStyle style = styles.Make("x = 80000, y = 7, w = 200, h = 40");
  w->ReadPlacement(&style);
  EXPECT_EQ(w->GetRect(), TRect(5, 7, 35, 47));
}

TEST(WindowTree, AddChildKeepsOneEntryAndRefusesCycles) {
  thornmere_test::LogCapture log;
  TWindow root;
  auto* a = new TWindow();
  auto* b = new TWindow();
  EXPECT_TRUE(root.AddChild(a, false));
  // Adding a child again to the same parent succeeds without a second entry, which would make the
  // parent delete it twice.
  EXPECT_TRUE(root.AddChild(a, true));
  EXPECT_EQ(root.GetChildren().size(), 1u);
  EXPECT_TRUE(a->AddChild(b, false));
  // At this point b is below a, and a is below root. Accepting root as a child of b would close a
  // loop that a walk down the tree, or the deletion of it, could not leave.
  EXPECT_FALSE(b->AddChild(&root, false));  // an ancestor
  EXPECT_FALSE(a->AddChild(a, false));      // itself
  EXPECT_FALSE(a->AddChild(nullptr, false));
  EXPECT_EQ(root.GetParent(), nullptr);
  EXPECT_TRUE(log.Contains("ERROR: AddChild"));
}

TEST(WindowTree, AddChildTakesAChildAwayFromItsFormerParent) {
  TWindow root;
  auto* first = new TWindow();
  auto* second = new TWindow();
  auto* child = new TWindow();
  root.AddChild(first, false);
  root.AddChild(second, false);
  first->AddChild(child, false);
  // No RemoveChild comes first: AddChild itself has to take the child out of the first list, or
  // both parents would own it.
  second->AddChild(child, false);
  EXPECT_TRUE(first->GetChildren().empty());
  ASSERT_EQ(second->GetChildren().size(), 1u);
  EXPECT_EQ(child->GetParent(), second);
  // Deleting the tree now frees the child once (ASan would see a second).
}

TEST(WindowTree, RefusedActivationLeavesTheChildDetached) {
  struct Refuser : TWindow {
    bool OnActivate() override { return false; }
  };
  TWindow root;
  // On the stack on purpose. If the refused child stayed in the list, root would later delete an
  // object that was never allocated with new.
  Refuser child;
  EXPECT_FALSE(root.AddChild(&child, true));
  EXPECT_TRUE(root.GetChildren().empty());
  EXPECT_EQ(child.GetParent(), nullptr);
}

TEST(WindowTree, RemoveChildOfAStrangerLeavesItsRealParent) {
  TWindow root, other;
  auto* child = new TWindow();
  root.AddChild(child, false);
  // The call must do nothing. Clearing the child's parent here would leave it listed in root with
  // no way back to it.
  other.RemoveChild(child);
  EXPECT_EQ(child->GetParent(), &root);
  EXPECT_TRUE(root.HasChild(child));
}

TEST(WindowTree, DeletingAChildDirectlyUnlinksIt) {
  TWindow root;
  auto* child = new TWindow();
  auto* grandchild = new TWindow();
  root.AddChild(child, false);
  child->AddChild(grandchild, false);
  // Bypasses Destroy, so the destructor has to take the window out of its parent's list; otherwise
  // root would keep a dangling pointer and delete it again.
  delete child;
  EXPECT_TRUE(root.GetChildren().empty());
}

TEST(WindowTree, FindChildHonoursTheDepth) {
  TWindow root;
  root.SetName(TString("root"));
  auto* a = new TWindow();
  a->SetName(TString("a"));
  auto* b = new TWindow();
  b->SetName(TString("b"));
  root.AddChild(a, false);
  a->AddChild(b, false);
  // Depth 0 looks at the window itself, 1 adds its direct children, and -1 sets no limit, so b,
  // two levels down, is missed at depth 1. Names are compared with regard to case.
  EXPECT_EQ(root.FindChild(TString("root"), 0), &root);
  EXPECT_EQ(root.FindChild(TString("a"), 0), nullptr);
  EXPECT_EQ(root.FindChild(TString("a"), 1), a);
  EXPECT_EQ(root.FindChild(TString("b"), 1), nullptr);
  EXPECT_EQ(root.FindChild(TString("b"), -1), b);
  EXPECT_EQ(root.FindChild(TString("B"), -1), nullptr);
}

// Wider trees than a search holds on its stack: the first match in list
// order (topmost first, each subtree before the next sibling) still wins.
TEST(WindowTree, FindChildInAWideTreeKeepsTheListOrder) {
  for (int width : {10, 300, 1000}) {
    TWindow root;
    std::vector<TWindow*> kids;
    for (int i = 0; i < width; ++i) {
      auto* w = new TWindow();
      // Seven names repeat across the children, so in the wide trees many match "w3" and the
      // search must pick the right one. The inner names are unique.
      w->SetName(TString(("w" + std::to_string(i % 7)).c_str()));
      auto* inner = new TWindow();
      inner->SetName(TString(("inner" + std::to_string(i)).c_str()));
      w->AddChild(inner, false);
      root.AddChild(w, false);
    }
    const std::vector<TWindow*>& list = root.GetChildren();
    // The expected answer comes from a plain scan of the list. Since new children go to the front,
    // it is the last "w3" added: number 297 for a width of 300.
    TWindow* firstW3 = nullptr;
    for (TWindow* w : list)
      if (!firstW3 && w->GetName() == TString("w3")) firstW3 = w;
    EXPECT_EQ(root.FindChild(TString("w3"), -1), firstW3) << width;
    // inner0 was added first and so sits under the last child in the list, which makes the search
    // cross the entire width. The inner window added last sits under the front child.
    EXPECT_EQ(root.FindChild(TString("inner0"), -1), list.back()->GetChildren()[0]) << width;
    const std::string last = "inner" + std::to_string(width - 1);
    EXPECT_EQ(root.FindChild(TString(last.c_str()), -1), list.front()->GetChildren()[0]) << width;
    EXPECT_EQ(root.FindChild(TString("inner0"), 1), nullptr) << width;
    EXPECT_EQ(root.FindChild(TString("nowhere"), -1), nullptr) << width;
  }
}

// Destroy deletes a window's children front to back, each with its own
// children first, and each window is out of its parent's list (and has no
// parent) by the time it goes.
TEST(WindowTree, DestroyGoesFrontToBackDepthFirst) {
  // Static because a local class cannot use the enclosing function's ordinary local variables.
  static std::vector<std::string>* order = nullptr;
  struct Named : TWindow {
    explicit Named(const char* n) { SetName(TString(n)); }
    // Runs before the base destructor, so it sees the links as Destroy left them. A window still
    // attached at that point would show up as "+parent" and fail the comparison.
    ~Named() override { order->push_back(std::string(GetName().CStr()) + (GetParent() ? "+parent" : "")); }
  };
  std::vector<std::string> seen;
  order = &seen;
  TWindow root;
  auto* top = new Named("top");
  root.AddChild(top, false);
  // AddChild puts a child at the front: the list is a, b, c.
  auto* c = new Named("c");
  auto* b = new Named("b");
  auto* a = new Named("a");
  for (TWindow* w : {static_cast<TWindow*>(c), static_cast<TWindow*>(b), static_cast<TWindow*>(a)})
    top->AddChild(w, false);
  b->AddChild(new Named("b2"), false);
  b->AddChild(new Named("b1"), false);
  TWindow::Destroy(top);
  order = nullptr;
  // Front to back under top: a has no children, b is preceded by its own b1 and b2, then c, and
  // top goes last. b2 was added before b1, so b1 is in front.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b1", "b2", "b", "c", "top"}));
  EXPECT_TRUE(root.GetChildren().empty());
}

TEST(WindowTree, ForEachChildLetsTheVisitedChildLeave) {
  TWindow root;
  for (int i = 0; i < 3; ++i) root.AddChild(new TWindow(), false);
  struct Leave : TWindowSpider {
    TWindow* parent;
    int visits = 0;
    bool Visit(TWindow* w) override {
      ++visits;
      // Removes and deletes the window being visited, so the walk may not touch it once Visit
      // returns, nor skip a sibling because the list became shorter. Three visits for three
      // children show both.
      parent->RemoveChild(w);
      delete w;
      return true;
    }
  } spider;
  spider.parent = &root;
  EXPECT_TRUE(root.ForEachChild(&spider, false));
  EXPECT_EQ(spider.visits, 3);
  EXPECT_TRUE(root.GetChildren().empty());
}

TEST(WindowGeometry, FlagsSizesAndCoordinates) {
  TWindow root;
  root.SetPosition(10, 20);
  root.SetSize(300, 200);
  auto* child = new TWindow();
  root.AddChild(child, false);
  child->SetPosition(5, 6);
  child->SetSize(50, 40);
  // The parent's position is added to the child's: 10 + 5 and 20 + 6 give the corner 15, 26, and
  // the size of 50 by 40 leads to 65, 66.
  EXPECT_EQ(child->GetScreenRect(), TRect(15, 26, 65, 66));
  TPoint p(0, 0);
  child->ClientToScreen(&p);
  EXPECT_EQ(p, TPoint(15, 26));
  child->ScreenToClient(&p);
  EXPECT_EQ(p, TPoint(0, 0));
  // SetFlags replaces bits 8..15 only.
  child->SetFlags(0xFFFFFFFFu);
  EXPECT_EQ(child->GetFlags(), 0xFF00u);
  child->SetVisible(false);
  EXPECT_FALSE(child->IsVisible());
  // FitToChildren never shrinks.
  root.FitToChildren();
  EXPECT_EQ(root.GetWidth(), 300);
  // The child now ends at 5 + 400 = 405, beyond the parent's 300, so the parent grows. It was
  // hidden above and is still counted.
  child->SetSize(400, 10);
  root.FitToChildren();
  EXPECT_EQ(root.GetWidth(), 405);
}

TEST(WindowGeometry, IdStringIsEightHexadecimalCharacters) {
  TWindow w;
  const std::string id = w.GetIdString().CStr();
  ASSERT_EQ(id.size(), 8u);
  char expected[16];
  // The width is padded with blanks, not zeros: a serial of 26 gives six blanks and "1a".
  std::snprintf(expected, sizeof expected, "%8x", static_cast<unsigned>(w.GetSerial()));
  EXPECT_EQ(id, expected);
  // Serials are handed out one after another, so no other window may be created between these two.
  TWindow next;
  EXPECT_EQ(next.GetSerial(), w.GetSerial() + 1);
}

TEST(WindowHitTest, HiddenWindowsAndHiddenAncestorsAreSkipped) {
  TModalWindow modal;
  modal.SetSize(100, 100);
  auto* back = new TWindow();
  back->SetSize(100, 100);
  auto* front = new TWindow();
  front->SetSize(50, 50);
  auto* inner = new TWindow();
  inner->SetSize(10, 10);
  modal.AddChild(back, false);
  // Added after back and therefore in front of it, which is why it wins where the two overlap.
  modal.AddChild(front, false);
  front->AddChild(inner, false);
  EXPECT_EQ(modal.DeepestWindowAt(TPoint(5, 5), -1), inner);
  EXPECT_EQ(modal.DeepestWindowAt(TPoint(50, 5), -1), back);  // right edge exclusive
  // Depth 0 looks at no children, and the modal window does not report itself.
  EXPECT_EQ(modal.DeepestWindowAt(TPoint(5, 5), 0), nullptr);
  front->SetVisible(false);
  // inner is still marked visible itself, but its hidden parent takes it out of the search.
  EXPECT_EQ(modal.DeepestWindowAt(TPoint(5, 5), -1), back);
  front->SetVisible(true);
  EXPECT_TRUE(inner->IsShown());
  modal.SetVisible(false);
  EXPECT_FALSE(inner->IsShown());
}

class WindowTimer : public ::testing::Test {
 protected:
  // The journal is shared by the tests, and updates from an earlier one would spoil the counts.
  void SetUp() override { Journal().clear(); }
  TManualTimeSource clock{500};
  TScopedPlatformTimeSource time{&clock};
};

TEST_F(WindowTimer, RepeatsOnTheModalClockAndStopsWhenUpdateSaysSo) {
  TModalWindow modal;
  // Activated by hand, since no window manager pushes this window here.
  modal.OnActivate();
  auto* probe = new Probe("p");
  modal.AddChild(probe, false);
  probe->SetTimer(10, true, true, false);
  ASSERT_NE(probe->GetExistingAnimTask(), nullptr);
  // No time has passed, so arming a timer does not fire it straight away.
  modal.RunTasks(0);
  EXPECT_EQ(wtest::Count("p:update"), 0);
  clock.Advance(10);
  modal.RunTasks(0);
  clock.Advance(10);
  modal.RunTasks(0);
  EXPECT_EQ(wtest::Count("p:update"), 2);
  // The update at 30 still runs and then ends the timer through its result. The total is therefore
  // 3, and the step to 40 adds nothing.
  probe->keepTimer = false;
  clock.Advance(10);
  modal.RunTasks(0);
  EXPECT_EQ(probe->GetExistingAnimTask(), nullptr);
  EXPECT_EQ(modal.GetTaskList().Size(), 0u);
  clock.Advance(10);
  modal.RunTasks(0);
  EXPECT_EQ(wtest::Count("p:update"), 3);
}

TEST_F(WindowTimer, KilledTimerNeverFiresAndADeletedWindowsTaskEnds) {
  TModalWindow modal;
  modal.OnActivate();
  auto* probe = new Probe("p");
  auto* gone = new Probe("g");
  modal.AddChild(probe, false);
  modal.AddChild(gone, false);
  probe->SetTimer(5, true, true, false);
  gone->SetTimer(5, true, true, false);
  probe->KillTimer();
  // The window is gone before its task next runs, so the task must end without calling into it.
  // The empty task list below covers this and the killed timer alike.
  TWindow::Destroy(gone);
  clock.Advance(5);
  modal.RunTasks(0);
  EXPECT_EQ(wtest::Count("p:update"), 0);
  EXPECT_EQ(wtest::Count("g:update"), 0);
  EXPECT_EQ(modal.GetTaskList().Size(), 0u);
}

TEST_F(WindowTimer, WindowWithoutAModalWindowGetsNoTimer) {
  thornmere_test::LogCapture log;
  // Has no modal window above it, and so no clock or task list for a timer to run on.
  Probe lone("lone");
  lone.SetTimer(10, true, true, false);
  EXPECT_EQ(lone.GetExistingAnimTask(), nullptr);
  EXPECT_TRUE(log.Contains("ERROR: Timer of window 'lone' not armed"));
}

TEST_F(WindowTimer, PausedModalClockHoldsItsTimers) {
  TModalWindow modal;
  modal.OnActivate();
  auto* probe = new Probe("p");
  modal.AddChild(probe, false);
  probe->SetTimer(10, true, true, false);
  modal.GetClock().Pause();
  // These 50 do not count for the paused clock. After Start a full 10 must still pass, and exactly
  // one update follows, with no catching up.
  clock.Advance(50);
  modal.RunTasks(0);
  EXPECT_EQ(wtest::Count("p:update"), 0);
  modal.GetClock().Start();
  clock.Advance(10);
  modal.RunTasks(0);
  EXPECT_EQ(wtest::Count("p:update"), 1);
}

}  // namespace
