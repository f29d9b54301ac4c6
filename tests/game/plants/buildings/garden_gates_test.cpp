// The garden gates on the garden scene, built from the first garden's
// shipped INI, with the interface's badge, gem glows and panel and a
// recording of what the gates say to the interface's script: the gems that
// follow "lvl_gates", the opening (texts in order, the flowers' fertilizer,
// "FinishGarden"), the gems lighting one per interval, the valves' curves
// and the finish, hover and click on the open gates, the shop's panel, and
// the configurations they must survive.
#include "game/plants/buildings/garden_gates.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/framework/fx/effect_windows.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/ui/bitmap_visual.h"
#include "game/framework/ui/control.h"
#include "tests/support/garden/garden_standins.h"
#include "tests/support/log_capture.h"
#include "tests/support/plants/plant_scene.h"

namespace {

constexpr const char* kGates1 = "config/world1/gates.ini";

class GardenGates : public thornmere_test::PlantScene {
 protected:
  // The interface the gates reach (a badge, five gem glows, the panel)
  // and the script functions they call, recording into gCalls.
  void MakeInterface() {
    std::string glows;
    for (int i = 1; i <= 5; ++i)
      glows += "WndFxSprite { name = 'gate_gem_" + std::to_string(i) +
               "_fx', x = " + std::to_string(300 + 30 * i) +
               ", y = 8, w = 30, h = 30, file_name = 'fx/sparkle.lua', start_activate = false }, ";
    Run("MakeDialog { Window { name = 'gates_ui', x = 0, y = 0, w = 1024, h = 768, "
        "BitmapVisual { name = 'badge_gates', x = 460, y = 40, w = 40, h = 40 }, " +
        glows + "WindowExt { name = 'gates_rollover', x = 560, y = 130, w = 100, h = 60 } } }");
    Run("gCalls = '' "
        "function MakeSunShine() gCalls = gCalls .. 'MakeSunShine();' end "
        "function fn_InterfacePanels_Hide() gCalls = gCalls .. 'fn_InterfacePanels_Hide();' end "
        "function EnableWindow(name, on) gCalls = gCalls .. \"EnableWindow('\" .. name .. \"', \" .. "
        "tostring(on) .. ');' end "
        "function fn_FadeToMap() gCalls = gCalls .. 'fn_FadeToMap();' end");
  }
  std::string TakeCalls() {
    const std::string calls = Global("gCalls");
    Run("gCalls = ''");
    return calls;
  }
  // The gates as the garden builds them: constructed, then the store's
  // notification of every variable.
  cGardenGatesBuilding& Build(int level, int garden = 1, const char* ini = kGates1) {
    Set("curr_garden", garden);
    Set("lvl_gates", level);
    gates = std::make_unique<cGardenGatesBuilding>(TString(ini));
    Apply();
    (*vars)->NotifyAll();
    Apply();
    return *gates;
  }
  // "1 2 3": the gems shown; "*" marks a lit glow.
  std::string Gems() const {
    std::string out;
    for (int i = 1; i <= 5; ++i)
      if (gates->GetGem(i)->IsVisible())
        out += (out.empty() ? "" : " ") + std::to_string(i) + (gates->GetGemFx(i)->IsVisible() ? "*" : "");
    return out;
  }
  // "1 2": the interface's running gem glows.
  std::string Glows() {
    std::string out;
    for (int i = 1; i <= 5; ++i) {
      TWindow* w = manager->GetRootWindow()->FindChild(TString::Format("gate_gem_%d_fx", i), -1);
      if (!w || !w->IsKindOf(cWndFxSprite::GetCreator())) continue;
      const std::shared_ptr<TFxSprite>& fx = static_cast<cWndFxSprite*>(w)->GetSprite();
      if (fx && fx->fxState == TFxSprite::kActive) out += (out.empty() ? "" : " ") + std::to_string(i);
    }
    return out;
  }
  cBitmapVisual* Badge() {
    TWindow* w = manager->GetRootWindow()->FindChild(TString("badge_gates"), -1);
    return w && w->IsKindOf(cBitmapVisual::GetCreator()) ? static_cast<cBitmapVisual*>(w) : nullptr;
  }
  bool RolloverShown() {
    Idle();
    TWindow* w = manager->GetRootWindow()->FindChild(TString("gates_rollover"), -1);
    if (!w || !w->IsKindOf(cWindowExt::GetCreator()) || !w->IsVisible()) return false;
    const int state = static_cast<cWindowExt*>(w)->GetState();
    return state == cControl::kShowing || state == cControl::kShowed;
  }
  // Frames of the finished garden: the gates' Update, the manager's queue.
  void Frames(int count, float seconds = 0.05f) {
    for (int i = 0; i < count; ++i) {
      gates->Update(seconds);
      Apply();
    }
  }
  void TearDown() override {
    gates.reset();
    plant.reset();
    PlantScene::TearDown();
  }

  std::unique_ptr<cGardenGatesBuilding> gates;
  thornmere_test::GardenLog log;
  std::unique_ptr<thornmere_test::StandInPlant> plant;
};

TEST_F(GardenGates, BuildsFromTheShippedConfiguration) {
  MakeInterface();
  cGardenGatesBuilding& g = Build(1);
  EXPECT_STREQ(g.GetClassName(), "cGameObject");
  EXPECT_TRUE(g.IsKindOf(cGameObject::TypeId()));
  EXPECT_EQ(g.GetRolloverName(), TString("gates_rollover"));
  EXPECT_EQ(g.GetPosition(), TPoint(480, 170));
  EXPECT_EQ(g.GetPriority(), 170);
  EXPECT_TRUE(g.HitTest(TPoint(480, 170)));
  EXPECT_FALSE(g.HitTest(TPoint(600, 170)));
  EXPECT_NE(g.GetDoor()->GetTexture(), nullptr);
  EXPECT_EQ(g.GetDoor()->GetLayer(), 20);
  EXPECT_EQ(g.GetGemHolder()->GetLayer(), 2);
  EXPECT_EQ(g.GetGemHolder()->GetPosition(), TVec2(0, -70));
  EXPECT_EQ(g.GetGem(5)->GetPosition(), TVec2(44, 0));
  EXPECT_EQ(g.GetGemFx(1)->GetLayer(), -1);
  EXPECT_EQ(g.GetGemFx(1)->GetBlendMode(), 2);
  EXPECT_EQ(g.GetLeftValve()->GetLayer(), -3);
  EXPECT_NEAR(g.GetGemTimer().GetDuration(), 0.4f, 1e-6);
  EXPECT_EQ(g.GetBadge(), Badge());
  for (const char* tag : {"ShopClick", "StartDay", "EndDay", "FinishGarden"})
    EXPECT_TRUE(g.HasActionTag(TString(tag))) << tag;
  EXPECT_EQ(Gems(), "");
  EXPECT_EQ(g.GetGatesLevel(), 1);
}

// The level's edge cases, one row each: the levels set in order (after a
// build at the first), then what shows and what the script was told.
TEST_F(GardenGates, GemsFollowTheLevel) {
  const char* kOpening =
      "MakeSunShine();fn_InterfacePanels_Hide();EnableWindow('start_day', false);"
      "EnableWindow('start_fx', false);EnableWindow('sell_flowers', false);"
      "EnableWindow('pic_sell_flowers', false);EnableWindow('start_fx', false);";
  const struct Case {
    const char* what;
    int built;
    std::vector<int> levels;
    const char* gems;
    const char* glows;
    bool opening;
    const char* calls;
    const char* plantLog;
  } cases[] = {
      {"a fresh garden", 1, {}, "", "", false, "", ""},
      {"three gems", 4, {}, "1 2 3", "1 2 3", false, "", ""},
      {"the same value twice is handled once", 1, {3, 3}, "1 2", "1 2", false, "", ""},
      {"1 -> 6: every gem, the opening",
       1,
       {6},
       "1 2 3 4 5",
       "1 2 3 4 5",
       true,
       kOpening,
       "p:SuperFertilize:1 p:FinishGarden:1"},
      {"built at 6: the opening from the start",
       6,
       {},
       "1 2 3 4 5",
       "1 2 3 4 5",
       true,
       kOpening,
       "p:SuperFertilize:1 p:FinishGarden:1"},
      {"a lower level hides no gem, only glows", 5, {2}, "1 2 3 4", "1", false, "", ""},
      {"past 6: five gems and no opening", 1, {9}, "1 2 3 4 5", "1 2 3 4 5", false, "", ""},
  };
  MakeInterface();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    gates.reset();
    plant = std::make_unique<thornmere_test::StandInPlant>(&log, "p", TString("plant_1"), nullptr);
    plant->Place(TPoint(300, 400));
    Apply();
    Build(c.built);
    for (int level : c.levels) {
      Set("lvl_gates", level);
      Apply();
    }
    EXPECT_EQ(Gems(), c.gems);
    EXPECT_EQ(Glows(), c.glows);
    EXPECT_EQ(gates->IsOpening(), c.opening);
    EXPECT_EQ(TakeCalls(), c.calls);
    std::string plantLog;
    for (const std::string& line : log.lines)
      if (line.find("SuperFertilize") != std::string::npos || line.find("FinishGarden") != std::string::npos)
        plantLog += (plantLog.empty() ? "" : " ") + line;
    log.lines.clear();
    EXPECT_EQ(plantLog, c.plantLog);
    plant.reset();
  }
}

// The opening frame by frame: one gem per 0.4 s (the first after one
// interval), the valves' curves after the fifth, the finish at their end
// with its sound and "FinishGarden" again; hover and click only then.
TEST_F(GardenGates, OpenAfterTheGemsAndTheValves) {
  MakeInterface();
  // Frames of 0.1 s the valves' 1.5 s take, as the curves add them up.
  int valveFrames = 0;
  for (float t = 0.0f; t < 1.5f; t += 0.1f) ++valveFrames;
  for (int garden : {1, 2}) {
    SCOPED_TRACE(garden);
    gates.reset();
    plant = std::make_unique<thornmere_test::StandInPlant>(&log, "p", TString("plant_1"), nullptr);
    plant->Place(TPoint(300, 400));
    Build(5, garden);
    Set("lvl_gates", 6);
    Apply();
    TakeCalls();
    TakeSounds();
    log.lines.clear();
    Objects()->GM_StartPersistentAction(TString("FinishGarden"));
    Apply();
    log.lines.clear();

    // Not open yet: hover and click do nothing.
    MoveTo(TPoint(480, 170));
    Press(TPoint(480, 170));
    EXPECT_EQ(TakeCalls(), "");
    EXPECT_EQ(Cursor().find("eden"), std::string::npos);
    MoveTo(TPoint(600, 700));

    // Frames of 0.1 s: gem i lights in frame 5i (0.4 s of waiting, then the
    // frame that finds the interval over).
    std::vector<int> litAt;
    int finishedAt = -1, finishes = 0;
    const float valveStart = gates->GetLeftValve()->GetPosition().x;
    for (int frame = 1; frame <= 60; ++frame) {
      const int before = gates->GetGemsLit();
      gates->Update(0.1f);
      Apply();
      if (gates->GetGemsLit() != before) litAt.push_back(frame);
      for (const std::string& line : log.lines)
        if (line == "p:FinishGarden:1") ++finishes;
      log.lines.clear();
      if (gates->IsOpen() && finishedAt < 0 && TakeSounds().find("gates_open") != std::string::npos)
        finishedAt = frame;
    }
    EXPECT_EQ(litAt, (std::vector<int>{5, 10, 15, 20, 25}));
    EXPECT_EQ(Gems(), "1* 2* 3* 4* 5*");
    // The valves ran their 1.5 s from the frame of the fifth gem on.
    EXPECT_EQ(finishedAt, 24 + valveFrames);
    EXPECT_EQ(finishes, garden == 2 ? 2 : 1) << "garden 2 finishes at the fifth gem too";
    EXPECT_NEAR(gates->GetLeftValve()->GetPosition().x, valveStart - 30.0f, 1e-3);
    EXPECT_NEAR(gates->GetRightValve()->GetPosition().x, 65.0f, 1e-3);
    EXPECT_NEAR(gates->GetGemHolder()->GetPosition().y, -90.0f, 1e-3);
    EXPECT_TRUE(gates->GetGemFx(1)->IsCurveRunning()) << "the glows pulse on";
    EXPECT_TRUE(gates->IsOpen());

    // Open: the badge shows with the action's start, hides under the pointer.
    cBitmapVisual* badge = Badge();
    badge->SetVisible(false);
    Objects()->GM_StartPersistentAction(TString("FinishGarden"));
    Apply();
    EXPECT_TRUE(badge->IsVisible());
    MoveTo(TPoint(480, 170));
    EXPECT_FALSE(badge->IsVisible());
    EXPECT_EQ(Cursor(), "hover+eden");
    MoveTo(TPoint(600, 700));
    EXPECT_TRUE(badge->IsVisible());
    EXPECT_EQ(Cursor(), "default");
    Press(TPoint(480, 170));
    EXPECT_EQ(TakeCalls(), "fn_FadeToMap();");
    EXPECT_FALSE(gates->HasActionTag(TString("FinishGarden")));
    Press(TPoint(480, 170));
    EXPECT_EQ(TakeCalls(), "") << "no second click";
    plant.reset();
  }
}

TEST_F(GardenGates, TheShopsPanel) {
  MakeInterface();
  cGardenGatesBuilding& g = Build(2);
  const struct Step {
    const char* action;
    int event;
    bool shown;
  } steps[] = {
      {"ShopClick", 4, true},  {"ShopClick", 2, true},     {"ShopClick", 5, false}, {"ShopClick", 4, true},
      {"ShopClick", 1, false}, {"ShopClick", 4, true},     {"StartDay", 3, false},  {"ShopClick", 4, true},
      {"EndDay", 1, false},    {"FinishGarden", 4, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(std::string(s.action) + " " + std::to_string(s.event));
    g.OnAction(TString(s.action), s.event);
    EXPECT_EQ(RolloverShown(), s.shown);
  }
}

// Configurations the gates must survive: no curves (they finish after the
// last gem with the sound), no INI at all, no interface.
TEST_F(GardenGates, SurvivesMissingSettings) {
  WriteAsset("gates_nocurves.ini",
             "[MAGIC_GATES]\nposition = 100,100\nfx_delay = 0\ntex_door = game/garden_1/garden_gates/door\n"
             "[RECT]\nv0 = -10,-10\nv1 = 10,-10\nv2 = 10,10\nv3 = -10,10\n");
  for (const char* ini : {"gates_nocurves.ini", "gates_missing.ini"}) {
    SCOPED_TRACE(ini);
    gates.reset();
    thornmere_test::LogCapture capture;
    Build(6, 1, ini);
    EXPECT_EQ(gates->GetBadge(), nullptr);
    // Delay 0: one gem a frame; the frame of the fifth finishes.
    for (int frame = 1; frame <= 5; ++frame) {
      Frames(1);
      EXPECT_EQ(gates->GetGemsLit(), frame);
    }
    EXPECT_TRUE(gates->IsOpen());
    EXPECT_NE(TakeSounds().find("gates_open"), std::string::npos);
    Frames(20);
    gates->OnAction(TString("FinishGarden"), 4);
    gates->OnAction(TString("FinishGarden"), 1);
    gates->OnAction(TString("FinishGarden"), 2);
    EXPECT_FALSE(gates->HasActionTag(TString("FinishGarden")));
  }
}

}  // namespace
