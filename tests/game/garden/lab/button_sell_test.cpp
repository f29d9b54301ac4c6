// The sell pair ("BtnSell") under the real game-object manager: pointer
// paths over its two inner buttons, which record the events they are given,
// and the pair as the laboratory script builds it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/ui/window_script.h"
#include "game/garden/actions/action.h"
#include "game/garden/lab/button_sell.h"
#include "game/garden/lab/sell_screen.h"
#include "tests/support/garden/garden_screen_fixture.h"

namespace {

std::vector<std::string>* gSellEvents = nullptr;

// An inner button that writes down what it is given: "one4" is event 4 to
// the sell-one button with an empty action name, "all5@GameClick" event 5
// to the sell-all button under "GameClick".
class RecordingSellButton : public cButtonVisual {
 public:
  static TWindow* Creator() { return new RecordingSellButton(); }
  void OnAction(const TString& actionName, int event) override {
    if (gSellEvents) {
      const std::string name = GetName().CStr();
      std::string entry =
          (name.size() > 4 && name.substr(name.size() - 4) == "_all" ? "all" : "one") + std::to_string(event);
      if (!actionName.IsEmpty()) entry += std::string("@") + actionName.CStr();
      gSellEvents->push_back(entry);
    }
    cButtonVisual::OnAction(actionName, event);
  }
};

class SellPair : public thornmere_test::GardenScreenTest {
 protected:
  void SetUp() override {
    GardenScreenTest::SetUp();
    RegisterLabWindows(manager.get());
    manager->GetScript()->AddWindowType(TString("RecordingSellButton"), &RecordingSellButton::Creator);
    gSellEvents = &events;
  }
  void TearDown() override {
    gSellEvents = nullptr;
    Run("DoPopModal('sell')");
    manager->FlushDeletedWindows();
    GardenScreenTest::TearDown();
  }
  // The pair centred at (200, 200), 124 x 64: sell-one over 142..198 and
  // sell-all over 202..258 (both 172..228), the pair's own area around them.
  cButtonSell* MakePair(const std::string& children) {
    Run("PushModal('sell')");
    Run("MakeDialog { BtnSell { name = 'pair', x = 200, y = 200, w = 124, h = 64, actions = { 'GameClick' "
        "}, " +
        children + " } }");
    Objects()->GM_ProcessGOActions();
    TWindow* found = manager->GetRootWindow()->FindChild(TString("pair"), -1);
    if (!found || !found->IsKindOf(cButtonSell::GetCreator())) {
      ADD_FAILURE() << "no sell pair\n" << LogText();
      return nullptr;
    }
    return static_cast<cButtonSell*>(found);
  }
  static std::string Inner(const char* name, int x) {
    return std::string("RecordingSellButton { name = '") + name + "', x = " + std::to_string(x) +
           ", y = 32, w = 56, h = 56, actions = { 'GameClick' } }, ";
  }
  cButtonSell* MakeFullPair() { return MakePair(Inner("pair_sell_1", 32) + Inner("pair_sell_all", 92)); }
  std::string Hovered(cButtonSell* pair) {
    cButtonVisual* h = pair->GetHovered();
    return !h ? "" : h == pair->GetSellOne() ? "one" : "all";
  }
  std::vector<std::string> events;
};

TEST_F(SellPair, PointerPathsTable) {
  cButtonSell* pair = MakeFullPair();
  ASSERT_NE(pair, nullptr);
  ASSERT_NE(pair->GetSellOne(), nullptr);
  ASSERT_NE(pair->GetSellAll(), nullptr);
  // Only the pair is the manager's: it hands the pointer to the inner ones.
  const std::vector<cGameObject*> objects = Objects()->GetObjects();
  EXPECT_EQ(objects, std::vector<cGameObject*>{pair});
  Objects()->StartAction(new cActPersistent(TString("GameClick")));
  Objects()->GM_ProcessGOActions();
  events.clear();

  struct Step {
    const char* what;
    const char* op;  // "move", "down", "up", "good_job", "lock", "unlock", "leave", "null_leave"
    int x, y;
    std::vector<std::string> events;
    const char* hovered;  // the inner button the pair holds as hovered
    bool pairHovered;     // the manager's hovered object is the pair
    int pairState;        // the pair's own look
  };
  const int kNormal = cButtonVisual::kNormal, kOver = cButtonVisual::kOver;
  const Step steps[] = {
      // Entering the pair over sell-one: the hit test enters sell-one, the
      // pair's own enter then clears both (the next move enters again).
      {"enter over sell-one",
       "move",
       170,
       200,
       {"one4", "one5@GameClick", "all5@GameClick"},
       "",
       true,
       kOver},
      {"rest on sell-one", "move", 171, 200, {"one4"}, "one", true, kOver},
      {"still on sell-one", "move", 172, 201, {}, "one", true, kOver},
      {"sell-one to sell-all", "move", 230, 200, {"one5", "all4"}, "all", true, kOver},
      {"sell-all to the pair's own area", "move", 200, 200, {"all5"}, "", true, kOver},
      {"back onto sell-one", "move", 170, 210, {"one4"}, "one", true, kOver},
      // Press and release reach the hovered inner button only.
      {"press on sell-one", "down", 170, 210, {"one3@GameClick"}, "one", true, kOver},
      {"release on sell-one", "up", 170, 210, {"one2@GameClick"}, "one", true, kOver},
      // While the tutorial asks for single sales, sell-all is the pair itself.
      {"tutorial on", "good_job", 1, 0, {}, "one", true, kOver},
      {"over sell-all in the tutorial", "move", 230, 200, {"one5"}, "", true, kOver},
      {"press over sell-all in the tutorial", "down", 230, 200, {}, "", true, cButtonVisual::kPushed},
      {"release over sell-all in the tutorial", "up", 230, 200, {}, "", true, kNormal},
      {"tutorial off", "good_job", 0, 0, {}, "", true, kNormal},
      {"over sell-all again", "move", 231, 200, {"all4"}, "all", true, kNormal},
      // The leave of "no action" goes to the pair alone and keeps hovered.
      {"NullAction leave", "null_leave", 0, 0, {}, "all", true, kNormal},
      // The pair's own leave tells the hovered inner button (it would stay
      // lit); leaving by the hit test tells it as well.
      {"the pair's own leave", "leave", 0, 0, {"all5@GameClick"}, "", true, kNormal},
      {"over sell-all", "move", 230, 200, {"all4"}, "all", true, kNormal},
      {"off the pair", "move", 600, 600, {"all5"}, "", false, kNormal},
      {"back over sell-all", "move", 230, 200, {"all4", "one5@GameClick", "all5@GameClick"}, "", true, kOver},
      {"onto sell-all", "move", 231, 201, {"all4"}, "all", true, kOver},
      // A locked pair takes no pointer and tells the hovered button first.
      {"locked", "lock", 0, 0, {}, "all", true, cButtonVisual::kLocked},
      {"move while locked", "move", 232, 201, {"all5"}, "", false, cButtonVisual::kLocked},
      {"still locked", "move", 170, 200, {}, "", false, cButtonVisual::kLocked},
      {"unlocked", "unlock", 0, 0, {}, "", false, kNormal},
      {"over sell-one after the lock",
       "move",
       170,
       200,
       {"one4", "one5@GameClick", "all5@GameClick"},
       "",
       true,
       kOver},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.what);
    events.clear();
    const std::string op = s.op;
    if (op == "move") {
      Objects()->OnMouseMove(TPoint(s.x, s.y));
    } else if (op == "down") {
      Objects()->OnMouseDown(TPoint(s.x, s.y));
    } else if (op == "up") {
      Objects()->OnMouseUp(TPoint(s.x, s.y));
    } else if (op == "good_job") {
      Set("hint_good_job", s.x);
    } else if (op == "lock") {
      pair->SetLocked(true);
    } else if (op == "unlock") {
      pair->SetLocked(false);
    } else if (op == "leave") {
      pair->OnAction(TString("GameClick"), cButtonVisual::kLeave);
    } else if (op == "null_leave") {
      pair->OnAction(TString("NullAction"), cButtonVisual::kLeave);
    }
    EXPECT_EQ(events, s.events);
    EXPECT_EQ(Hovered(pair), s.hovered);
    EXPECT_EQ(Objects()->GetHoveredObject() == pair, s.pairHovered);
    EXPECT_EQ(pair->GetState(), s.pairState);
  }
}

TEST_F(SellPair, MissingInnerButtonsAreLoggedAndTheRestWorks) {
  // No sell-all; the sell-one name belongs to a plain window.
  cButtonSell* pair = MakePair("Window { name = 'pair_sell_1', x = 0, y = 0, w = 56, h = 56 }, ");
  ASSERT_NE(pair, nullptr);
  EXPECT_EQ(pair->GetSellOne(), nullptr);
  EXPECT_EQ(pair->GetSellAll(), nullptr);
  EXPECT_TRUE(Contains("cButtonSell 'pair': no picture button is 'pair_sell_1'")) << LogText();
  EXPECT_TRUE(Contains("cButtonSell 'pair': no child 'pair_sell_all'")) << LogText();
  Objects()->StartAction(new cActPersistent(TString("GameClick")));
  Objects()->GM_ProcessGOActions();
  EXPECT_TRUE(Objects()->OnMouseMove(TPoint(170, 200)));
  Objects()->OnMouseDown(TPoint(170, 200));
  EXPECT_EQ(pair->GetState(), cButtonVisual::kPushed);
  Objects()->OnMouseUp(TPoint(170, 200));
  EXPECT_FALSE(Objects()->OnMouseMove(TPoint(600, 600)));
  EXPECT_EQ(pair->GetState(), cButtonVisual::kNormal);
}

TEST_F(SellPair, TheLaboratoryBuildsAPairPerGoodWithItsInnerButtonsOffTheManager) {
  ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
  Run("ReadFile('scripts/laboratory.lua')");
  Run("OpenLaboratory()");
  std::vector<cGameObject*> objects = Objects()->GetObjects();
  int pairs = 0;
  for (const char* good : {"camomile_bud_1", "rose_bud_3", "potion_1", "potion_9"}) {
    SCOPED_TRACE(good);
    TWindow* w = manager->GetRootWindow()->FindChild(TString("sell_") + TString(good), -1);
    ASSERT_TRUE(w && w->IsKindOf(cButtonSell::GetCreator()));
    auto* pair = static_cast<cButtonSell*>(w);
    ASSERT_NE(pair->GetSellOne(), nullptr);
    ASSERT_NE(pair->GetSellAll(), nullptr);
    EXPECT_EQ(std::count(objects.begin(), objects.end(), static_cast<cGameObject*>(pair)), 1);
    EXPECT_EQ(std::count(objects.begin(), objects.end(), static_cast<cGameObject*>(pair->GetSellOne())), 0);
    EXPECT_EQ(std::count(objects.begin(), objects.end(), static_cast<cGameObject*>(pair->GetSellAll())), 0);
    ++pairs;
  }
  for (cGameObject* o : objects) {
    if (!o->IsKindOf(cButtonVisual::TypeId()) || o->IsKindOf(cButtonSell::TypeId())) continue;
    const TWindow* parent = static_cast<cButtonVisual*>(o)->GetParent();
    EXPECT_FALSE(parent && parent->IsKindOf(cButtonSell::GetCreator()))
        << "an inner button is on the manager";
  }
  EXPECT_EQ(pairs, 4);
  Run("CloseLaboratory()");
  manager->FlushDeletedWindows();
  EXPECT_EQ(Objects()->GetObjectCount(), 0u);
}

}  // namespace
