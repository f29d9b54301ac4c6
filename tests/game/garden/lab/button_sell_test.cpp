// The sell pair ("BtnSell") under the real game-object manager: pointer
// paths over its two inner buttons, which record the events they are given,
// and the pair as the laboratory script builds it. The laboratory's content
// check: in every garden's laboratory, each pixel a sell button draws takes
// the press for that button alone; a script that places two rows or two
// buttons so that one takes the presses of another's picture is reported,
// naming both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/core/drawspec.h"
#include "engine/render/texture.h"
#include "engine/ui/window_script.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/actions/action.h"
#include "game/garden/lab/button_sell.h"
#include "game/garden/lab/sell_screen.h"
#include "tests/support/edited_copy.h"
#include "tests/support/garden/garden_screen_fixture.h"
#include "tests/support/source_dir.h"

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

// ---- the laboratory's content check ----

// The screen pixels a picture button draws opaque (its texture's alpha at
// least half), as the window tree draws it: the sprite's texture placed by
// the sprite's drawing parameters from the window's top-left corner.
std::vector<TPoint> OpaquePixels(const cButtonVisual& button) {
  std::vector<TPoint> pixels;
  const cSpriteExt* sprite = button.GetSprite().get();
  TTexture* texture = sprite ? sprite->GetTexture().get() : nullptr;
  const TTextureData* data = texture ? texture->GetTextureData() : nullptr;
  if (!data || !button.GetHolderName().IsEmpty()) return pixels;
  const TRect window = button.GetScreenRect();
  TDrawSpec spec;
  sprite->GetDrawSpec().Compose(
      spec, TDrawSpec(TVec2(static_cast<float>(window.left), static_cast<float>(window.top))));
  const int w = static_cast<int>(data->imageWidth), h = static_cast<int>(data->imageHeight);
  const TVec2 origin = (spec.flags & TDrawSpec::kAnchorOffset) ? TVec2(-spec.offset.x, -spec.offset.y)
                                                               : TVec2(w * -0.5f, h * -0.5f);
  uint32_t* texels = nullptr;
  int pitch = 0;
  if (!texture->Lock(&texels, &pitch)) return pixels;
  for (int v = 0; v < h; ++v)
    for (int u = 0; u < w; ++u) {
      if ((texels[v * pitch + u] >> 24) < 128) continue;
      const TVec2 at = (origin + TVec2(u + 0.5f, v + 0.5f)) * spec.transform;
      pixels.emplace_back(static_cast<int>(std::floor(at.x)), static_cast<int>(std::floor(at.y)));
    }
  texture->Unlock();
  return pixels;
}

// The screen rectangle a game object's hit polygon lies in.
TRect HitBounds(const cGameObject& object) {
  const cHitPolygon& polygon = object.GetHitPolygon();
  const TPoint& at = object.GetPosition();
  return TRect(at.x + polygon.left, at.y + polygon.top, at.x + polygon.right + 1, at.y + polygon.bottom + 1);
}

// What a sell pair does with a press at p, as its hit test hands it over:
// the inner button that takes it (sell-one first), the pair itself (its own
// area, which sells nothing), or nothing.
const cButtonVisual* PressTakenBy(const cButtonSell& pair, const TPoint& p) {
  if (pair.IsLocked() || !pair.IsClickable()) return nullptr;
  for (const cButtonVisual* inner : {pair.GetSellOne(), pair.GetSellAll()})
    if (inner && inner->HitTest(p)) return inner;
  return pair.cButtonVisual::HitTest(p) ? &pair : nullptr;
}

// Every pixel each shown sell button of the laboratory on the screen draws
// must take the press for that button alone: its pair hands it to the
// button, and no other pair takes it. One line for each button whose
// picture something else takes presses over, naming both: "A takes the
// presses on N pixels of B's picture, from (x, y)".
std::vector<std::string> SellPressFaults(TWindow* root) {
  std::vector<const cButtonSell*> pairs;
  std::vector<TWindow*> walk{root};
  while (!walk.empty()) {
    TWindow* w = walk.back();
    walk.pop_back();
    if (w->IsKindOf(cButtonSell::GetCreator()) && w->IsShown()) pairs.push_back(static_cast<cButtonSell*>(w));
    for (TWindow* child : w->GetChildren())
      if (child) walk.push_back(child);
  }
  auto name = [](const cButtonVisual* taker, const cButtonSell* pair) {
    if (!taker) return std::string("no button");
    const std::string own = taker->GetName().CStr();
    return taker == pair ? own + " (its own area, which sells nothing)" : own;
  };
  struct Fault {
    int pixels = 0;
    TPoint first;
  };
  std::map<std::pair<std::string, std::string>, Fault> found;
  // Where each pair and its buttons take presses at all.
  std::vector<TRect> reach;
  for (const cButtonSell* pair : pairs) {
    TRect r = HitBounds(*pair);
    for (const cButtonVisual* inner : {pair->GetSellOne(), pair->GetSellAll()})
      if (inner) r.Union(r, HitBounds(*inner));
    reach.push_back(r);
  }
  auto within = [](const TRect& r, const TPoint& p) {
    return p.x >= r.left && p.x < r.right && p.y >= r.top && p.y < r.bottom;
  };
  for (const cButtonSell* owner : pairs)
    for (const cButtonVisual* button : {owner->GetSellOne(), owner->GetSellAll()}) {
      if (!button || !button->IsShown()) continue;
      const std::string drawn = button->GetName().CStr();
      for (const TPoint& p : OpaquePixels(*button)) {
        std::vector<std::string> takers;
        const cButtonVisual* mine = PressTakenBy(*owner, p);
        if (mine != button) takers.push_back(name(mine, owner));
        for (std::size_t k = 0; k < pairs.size(); ++k)
          if (pairs[k] != owner && within(reach[k], p))
            if (const cButtonVisual* taker = PressTakenBy(*pairs[k], p))
              takers.push_back(name(taker, pairs[k]));
        for (const std::string& taker : takers) {
          Fault& f = found[{taker, drawn}];
          if (f.pixels++ == 0) f.first = p;
        }
      }
    }
  std::vector<std::string> lines;
  for (const auto& [who, f] : found)
    lines.push_back(who.first + " takes the presses on " + std::to_string(f.pixels) + " pixels of " +
                    who.second + "'s picture, from (" + std::to_string(f.first.x) + ", " +
                    std::to_string(f.first.y) + ")");
  return lines;
}

std::string ShippedLaboratoryScript() {
  std::ifstream in(thornmere_test::SourceDir() + "/assets/scripts/laboratory.lua");
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class LabContent : public thornmere_test::GardenScreenTest {
 protected:
  void SetUp() override {
    GardenScreenTest::SetUp();
    RegisterLabWindows(manager.get());
    ScanAssetDirectory(TString((thornmere_test::BuildDir() + "/bin/assets").c_str()), TString("."));
  }
  // The laboratory the script builds in the garden, drawn once (a sprite
  // takes its place on the screen as it is drawn).
  TWindow* Open(const std::string& script, int garden) {
    Set("curr_garden", garden);
    Run(script);
    Run("OpenLaboratory()");
    manager->Invalidate();
    Tick(20);
    return manager->GetRootWindow()->FindChild(TString("sell_screen"), -1);
  }
  // The faults of the laboratory the script builds in the garden.
  std::vector<std::string> FaultsOf(const std::string& script, int garden) {
    TWindow* lab = Open(script, garden);
    if (!lab) {
      ADD_FAILURE() << "no laboratory in garden " << garden << "\n" << LogText();
      return {};
    }
    std::vector<std::string> faults = SellPressFaults(lab);
    Run("CloseLaboratory()");
    manager->FlushDeletedWindows();
    return faults;
  }
};

// The shipped laboratory of every garden: each sell button's picture takes
// its own presses, in every row of buds and every place of the shelf.
TEST_F(LabContent, EverySellButtonTakesThePressesOnItsOwnPictureInEveryGarden) {
  const std::string shipped = ShippedLaboratoryScript();
  ASSERT_FALSE(shipped.empty());
  for (int g = 1; g <= 5; ++g) {
    SCOPED_TRACE(g);
    int buttons = 0;
    TWindow* lab = Open(shipped, g);
    ASSERT_NE(lab, nullptr) << LogText();
    // The check sees the pictures: every bud row's two buttons are drawn.
    for (const char* bud : lab::kBudNames)
      for (const char* which : {"_sell_1", "_sell_all"}) {
        TWindow* w = lab->FindChild(TString("sell_") + TString(bud) + TString(which), -1);
        cButtonVisual* button = ToButtonVisual(w);
        ASSERT_NE(button, nullptr) << bud << which;
        EXPECT_GT(OpaquePixels(*button).size(), 1000u) << bud << which << " draws no picture";
        ++buttons;
      }
    EXPECT_EQ(SellPressFaults(lab), std::vector<std::string>());
    EXPECT_EQ(buttons, 18);
    Run("CloseLaboratory()");
    manager->FlushDeletedWindows();
  }
}

// Broken copies of the script: each is reported by the check with the
// button that takes the presses and the one whose picture it takes them on.
TEST_F(LabContent, TheCheckNamesBothButtonsWhenOneTakesThePressesOfAnothersPicture) {
  const std::string shipped = ShippedLaboratoryScript();
  using thornmere_test::EditedCopy;
  const std::string sizes = "local kSellPress, kSellStep = 54, 54";
  struct Case {
    const char* what;
    std::string script;
    const char* taker;  // the line the check must give: "<taker> takes the presses on N pixels of
    const char* drawn;  // <drawn>'s picture, ..."
  };
  const Case cases[] = {
      {"a pair 64 px tall over rows 55 px apart",
       EditedCopy(shipped, "local w, h = kSellStep + kSellPress, kSellPress",
                  "local w, h = kSellStep + kSellPress, 64"),
       "sell_camomile_bud_1 (its own area, which sells nothing)", "sell_camomile_bud_2_sell_1"},
      {"two bud rows 40 px apart",
       EditedCopy(shipped, "local kBudRows = { 150, 205,", "local kBudRows = { 150, 190,"),
       "sell_camomile_bud_1_sell_1", "sell_camomile_bud_2_sell_1"},
      {"the two buttons of a pair 44 px apart",
       EditedCopy(shipped, sizes, "local kSellPress, kSellStep = 54, 44"), "sell_camomile_bud_1_sell_1",
       "sell_camomile_bud_1_sell_all"},
      {"the shelf's pairs as wide as before, 124 px",
       EditedCopy(shipped, "local w, h = kSellStep + kSellPress, kSellPress", "local w, h = 124, kSellPress"),
       "sell_potion_1 (its own area, which sells nothing)", "sell_potion_2_sell_1"},
      {"a button that takes presses on less than its picture",
       EditedCopy(shipped, sizes, "local kSellPress, kSellStep = 40, 54"), "no button",
       "sell_camomile_bud_1_sell_1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<std::string> faults = FaultsOf(c.script, 1);
    const std::string start = std::string(c.taker) + " takes the presses on ";
    const std::string end = std::string(" pixels of ") + c.drawn + "'s picture";
    std::string all;
    bool named = false;
    for (const std::string& f : faults) {
      all += f + "\n";
      named = named || (f.rfind(start, 0) == 0 && f.find(end) != std::string::npos);
    }
    EXPECT_TRUE(named) << "no line \"" << start << "..." << end << "\" in:\n" << all;
  }
}

}  // namespace
