// The tool buds on the garden scene through the real object manager and
// cursor manager, built from the shipped special plants' INIs: what each kind
// builds and shows, the turning lights, the click hint clear of every bed
// and pointing at the bud, the might power in use and free, the magnet's tutorial and its
// lights, the fertilizer's reach around the point below the bud (real
// flowers), and the butterfly's way from the bud to a bed whose flower
// levels up (real seedbed), also when the bud's plant dies on the way.
#include "game/plants/buds/tool_buds.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/text_graphic.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/tools/player_tools.h"
#include "game/plants/flower/planted_flower.h"
#include "game/plants/seedbed/seedbed.h"
#include "tests/support/garden/hint_place.h"
#include "tests/support/plants/plant_scene.h"

namespace {

constexpr float kPi = 3.14159265358979f;

// What one kind of tool bud should build and show. The tests walk over these records, so a new
// kind needs a record here and a place in the loops.
struct ToolKind {
  const char* ini;
  const char* section;
  const char* className;
  // Empty for a kind without an effect sprite.
  const char* effect;
  // Lights visible while the bud is ripe, out of the two every tool bud here has.
  int lights;
  bool shopClick;
  // The end of the sound's path, since Heard also matches on part of a name.
  const char* readySound;
  // Serves twice: as the variable holding the tutorial's state and as the name of the hint panel
  // shown.
  const char* hint;
};

const ToolKind kButterfly = {"config/common/plant_butterfly.ini",
                             "BUD_BUTTERFLY",
                             "cBudButterfly",
                             "",
                             2,
                             false,
                             "butterfly_plant_ready.ogg",
                             "hint_click_butterfly_plant"};
// Its effect belongs to the use and not to the ripening: it turns active when the click
// fertilizes, unlike the magnet's.
const ToolKind kFertilizer = {"config/common/plant_fertilizer.ini",
                              "BUD_FERTILIZER",
                              "cBudFertilizer",
                              "fx/plants/fertilize.lua",
                              2,
                              false,
                              "fertilizer_plant_ready.ogg",
                              "hint_click_fertilizer_plant"};
// Shows one light only, and shares its ready sound with the magnet.
const ToolKind kMight = {
    "config/common/plant_might.ini", "BUD_MIGHT", "cBudCursorMight", "", 1, true, "magnet_plant_ready.ogg",
    "hint_click_power_plant"};
// The effect is active from ripening until Hide, and the tutorial's done value is 3 where the
// other kinds use 2.
const ToolKind kMagnet = {"config/common/plant_pest_magnet.ini",
                          "BUD_MAGNET",
                          "cBudPestMagnet",
                          "fx/plants/magnet.lua",
                          2,
                          true,
                          "magnet_plant_ready.ogg",
                          "hint_click_magnet_plant"};

// Fixture for the tool buds, built from the shipped INIs. By default all their tutorials are done,
// so a test that wants a hint sets that one variable back. Pests are counted by a script function
// instead of being created.
class ToolBuds : public thornmere_test::PlantScene {
 protected:
  // Set in the constructor because it has to be in place before the base SetUp runs.
  ToolBuds() { realPlants = true; }
  void SetUp() override {
    PlantScene::SetUp();
    // A fatal assertion in the base SetUp only leaves that function, so without this check the
    // lines below would run on a half-built scene.
    if (HasFatalFailure()) return;
    // Every tutorial done unless a test says otherwise; the garden's pest
    // call counted.
    for (const char* hint :
         {"hint_click_butterfly_plant", "hint_click_fertilizer_plant", "hint_click_power_plant"})
      Set(hint, 2);
    Set("hint_click_magnet_plant", 3);
    Set("lvl_gates", 5);
    acceptedCounters.insert("probe_bugs_called");
    // Replaces the garden's pest function with one that only counts, so a test can tell how often
    // the magnet called for a pest and none gets into the scene. The counter must be among the
    // accepted ones first.
    Run("function GenerateBug(t) SetItemCount('probe_bugs_called', GetCount('probe_bugs_called') + 1) end");
  }
  // Radius and aura stay 0 unless a test depends on them: the fertilizer's reach comes from the
  // radius, the might's seconds from the aura.
  std::unique_ptr<aBud> Make(const ToolKind& kind, float radius = 0.0f, float aura = 0.0f) {
    std::unique_ptr<aBud> bud = aBud::Create(Ini(kind.ini), TString(kind.section), TString(), radius, aura);
    Apply();
    return bud;
  }
  // Unchecked cast: valid only for buds made from one of the four tool sections.
  static aToolBud& Tool(aBud& bud) { return static_cast<aToolBud&>(bud); }
  std::string Texts() {
    std::string out;
    cFxFlyText::Registry().ForEachActive([&](const cFxFlyText& text) {
      out += (out.empty() ? "" : "|") + std::string(text.GetSprite()->GetTextGraphic().GetText().CStr());
    });
    return out;
  }
  // Adds two booleans, so the result is 0, 1 or 2. Both lights must exist, even for the might,
  // which shows only one of them.
  static int ShownLights(aToolBud& bud) {
    return bud.GetLight(0)->IsVisible() + bud.GetLight(1)->IsVisible();
  }
};

TEST_F(ToolBuds, EachKindBuildsRipensAndHides) {
  for (const ToolKind* kind : {&kButterfly, &kFertilizer, &kMight, &kMagnet}) {
    SCOPED_TRACE(kind->className);
    std::unique_ptr<aBud> bud = Make(*kind);
    aToolBud& tool = Tool(*bud);
    EXPECT_STREQ(bud->GetClassName(), kind->className);
    EXPECT_TRUE(bud->IsKindOf(aBud::TypeId()));
    EXPECT_NE(tool.GetMainSprite()->GetTexture(), nullptr);
    EXPECT_NE(tool.GetLight(0)->GetTexture(), nullptr);
    // The outline is the one the section's "rect" names.
    cHitPolygon outline;
    // Reads the outline separately through the section's own "rect" value, so the test follows the
    // shipped data instead of repeating its coordinates.
    ReadHitPolygonSection(Ini(kind->ini), Ini(kind->ini).GetValue(kind->section, "rect", "", ""), outline);
    // Without this, two empty outlines would compare equal and the next check would prove nothing.
    EXPECT_GE(outline.points.size(), 3u);
    EXPECT_EQ(bud->GetHitPolygon().points, outline.points);
    EXPECT_EQ(tool.GetEffect() ? std::string(tool.GetEffect()->GetFileName().CStr()) : "", kind->effect);
    // The second light starts half a turn away from the first.
    EXPECT_FLOAT_EQ(tool.GetLightAngle(1), kPi);
    TakeSounds();
    bud->PlaceAt(TPoint(300, 300), 12);
    bud->Ripen();
    EXPECT_TRUE(bud->IsRipe());
    EXPECT_TRUE(tool.GetMainSprite()->IsVisible());
    EXPECT_EQ(ShownLights(tool), kind->lights);
    EXPECT_TRUE(bud->HasActionTag(TString("GameClick")));
    EXPECT_EQ(bud->HasActionTag(TString("ShopClick")), kind->shopClick);
    EXPECT_EQ(Heard(TakeSounds(), kind->readySound), 1);
    if (kind == &kMagnet) {
      EXPECT_EQ(tool.GetEffect()->fxState, TFxSprite::kActive);
    }
    bud->Hide();
    EXPECT_FALSE(bud->IsRipe());
    EXPECT_EQ(ShownLights(tool), 0);
    // ShopClick goes for every kind, also for those that never had it, whereas GameClick stays on
    // all but the butterfly.
    EXPECT_FALSE(bud->HasActionTag(TString("ShopClick")));
    // Only the butterfly's Hide takes its click away.
    EXPECT_EQ(bud->HasActionTag(TString("GameClick")), kind != &kButterfly);
    if (kind == &kMagnet) {
      EXPECT_EQ(tool.GetEffect()->fxState, TFxSprite::kDeactivated);
    }
  }
}

TEST_F(ToolBuds, LightsTurnAndHintsShowWhileTheirTutorialAsks) {
  std::unique_ptr<aBud> bud = Make(kFertilizer);
  bud->PlaceAt(TPoint(640, 300), 12);
  bud->Ripen();
  // Four steps of 0.25 s make one second. In that time the first light gains an eighth of a turn
  // (pi/4), while the second goes the other way by pi/6 from its start at pi.
  for (int i = 0; i < 4; ++i) bud->Update(0.25f);
  EXPECT_NEAR(Tool(*bud).GetLightAngle(0), kPi / 4.0f, 1e-5);
  EXPECT_NEAR(Tool(*bud).GetLightAngle(1), kPi - kPi / 6.0f, 1e-5);
  // The sprite is turned before the angle advances, so it trails by one update: after four steps
  // it shows the angle of 0.75 s, pi/4 * 0.75.
  EXPECT_NEAR(Tool(*bud).GetLight(0)->GetRotation(), kPi * 0.25f * 0.75f, 1e-5) << "set before the step";

  // The hint rows: kind, hint value, "upgrade_possible" at ripening, the hint shown ("" none).
  struct HintRow {
    const ToolKind* kind;
    // The second value matters to the butterfly only: with its tutorial at 0 it stays silent
    // unless an upgrade was possible when it ripened.
    int hint, upgradePossible;
    const char* shown;
  } const rows[] = {
      {&kFertilizer, 0, 0, "hint_click_fertilizer_plant"},
      {&kFertilizer, 2, 0, ""},
      {&kMight, 0, 0, "hint_click_power_plant"},
      {&kButterfly, 0, 0, ""},
      {&kButterfly, 0, 1, "hint_click_butterfly_plant"},
      {&kMagnet, 1, 0, "hint_click_magnet_plant"},
      {&kMagnet, 2, 0, ""},
  };
  const TPoint at(388, 254);  // a bud on garden 3's second bed
  for (const HintRow& row : rows) {
    SCOPED_TRACE(std::string(row.kind->className) + " hint " + std::to_string(row.hint));
    ClearHints();
    Set(row.kind->hint, row.hint);
    Set("upgrade_possible", row.upgradePossible);
    std::unique_ptr<aBud> hinted = Make(*row.kind);
    hinted->PlaceAt(at, 12);
    hinted->Ripen();
    // Turns the value round after ripening. The butterfly row with 0 must stay silent though it
    // now reads 1, and the row with 1 must still show its hint though it now reads 0.
    Set("upgrade_possible", 1 - row.upgradePossible);  // read at ripening only
    // The first frame that shows the hint (it is shown again every frame).
    for (int i = 0; i < 10 && !hinted->HasActionTag(TString("HintClickMe")); ++i) hinted->Update(0.2f);
    // Null when no hint came within the ten updates (two seconds) above; the row then expects an
    // empty name.
    cHintWrapper* shown = overlay->GetCurrentHint();
    EXPECT_EQ(shown ? std::string(shown->GetName().CStr()) : "", row.shown);
    EXPECT_EQ(hinted->HasActionTag(TString("HintClickMe")), *row.shown != 0);
    if (*row.shown) {
      EXPECT_EQ(thornmere_test::GardenHintFaults(*overlay, 3, at), "");
    }
    // Puts this kind's tutorial back to done, so that a later row starts with only its own hint
    // open.
    Set(row.kind->hint, row.kind == &kMagnet ? 3 : 2);
  }
}

// A helper plant's bud on any bed of any garden: the hint's panel lies over
// none of that garden's beds (it would hide their buds and drops for the
// whole day) and its arrow points at the bud.
TEST_F(ToolBuds, ClickHintLeavesEveryBedInSightAndPointsAtTheBud) {
  // The fertilizer stands in for the helper plants, as its hint depends on nothing but its own
  // variable.
  for (int garden = 1; garden <= 5; ++garden) {
    for (const TPoint& at : thornmere_test::BudPointsOf(garden)) {
      SCOPED_TRACE("garden " + std::to_string(garden) + " bud at " + std::to_string(at.x) + "," +
                   std::to_string(at.y));
      ClearHints();
      // Opened again for each point, so that every new bud ripens with its tutorial still to show.
      Set("hint_click_fertilizer_plant", 0);
      std::unique_ptr<aBud> bud = Make(kFertilizer);
      bud->PlaceAt(at, 12);
      bud->Ripen();
      // At most two seconds of updates, ending with the first frame that shows the hint, so the
      // panel is judged as it first appears.
      for (int i = 0; i < 10 && !bud->HasActionTag(TString("HintClickMe")); ++i) bud->Update(0.2f);
      EXPECT_EQ(thornmere_test::GardenHintFaults(*overlay, garden, at), "");
    }
  }
  Set("hint_click_fertilizer_plant", 2);
}

TEST_F(ToolBuds, MightStartsThePowerOnlyWhenItIsFree) {
  cCursorManager* cursor = cCursorManager::FindInstance();
  // The aura of 10 becomes the power's length in seconds, read back after the first press.
  std::unique_ptr<aBud> first = Make(kMight, 0.0f, 10.0f);
  std::unique_ptr<aBud> second = Make(kMight, 0.0f, 10.0f);
  first->PlaceAt(TPoint(300, 300), 12);
  second->PlaceAt(TPoint(500, 300), 12);
  first->Ripen();
  second->Ripen();
  Press(TPoint(300, 300));
  EXPECT_FALSE(first->IsRipe()) << "free power: the bud goes";
  EXPECT_TRUE(cursor->IsMightActive());
  EXPECT_FLOAT_EQ(cursor->GetMightTimeLeft(), 10.0f);
  // The second bud must neither be spent nor add time. The power still has its full 10 seconds
  // below, and the player gets a flying line instead.
  Press(TPoint(500, 300));
  EXPECT_TRUE(second->IsRipe()) << "the power runs: the bud stays";
  EXPECT_TRUE(Tool(*second).GetMainSprite()->IsVisible());
  EXPECT_EQ(Texts(), "The power is already working!");
  EXPECT_FLOAT_EQ(cursor->GetMightTimeLeft(), 10.0f);
}

TEST_F(ToolBuds, TheFirstMagnetCallsAPestAndShowsItselfLater) {
  struct MagnetRow {
    // The pest is called only with lvl_gates at 5. With 6 and the same untouched tutorial the
    // magnet shows at once and calls nothing.
    int gates;
    int called;
    bool shownAtOnce;
  } const rows[] = {{5, 1, false}, {6, 0, true}};
  for (const MagnetRow& row : rows) {
    SCOPED_TRACE("lvl_gates " + std::to_string(row.gates));
    Set("hint_click_magnet_plant", 0);
    Set("lvl_gates", row.gates);
    Set("probe_bugs_called", 0);
    std::unique_ptr<aBud> bud = Make(kMagnet);
    auto& magnet = static_cast<cBudPestMagnet&>(*bud);
    bud->PlaceAt(TPoint(300, 300), 12);
    bud->Ripen();
    EXPECT_EQ(Get("probe_bugs_called"), row.called);
    EXPECT_EQ(magnet.GetMainSprite()->IsVisible(), row.shownAtOnce);
    // Ripe and clickable already while the picture is still hidden, so the pending tutorial itself
    // has to turn the press away.
    EXPECT_TRUE(bud->IsRipe());
    EXPECT_TRUE(bud->HasActionTag(TString("GameClick")));
    if (!row.shownAtOnce) {
      Press(TPoint(300, 300));
      EXPECT_TRUE(bud->IsRipe()) << "no click while the tutorial waits";
    }
    // The picture's delay lies between 0.15 and 0.21 s: the first update ends before it and the
    // second, 0.06 s longer, goes past it.
    bud->Update(0.15f);
    EXPECT_EQ(magnet.GetMainSprite()->IsVisible(), row.shownAtOnce);
    bud->Update(0.06f);
    EXPECT_TRUE(magnet.GetMainSprite()->IsVisible());
    EXPECT_FALSE(magnet.IsTutorialPending());
    EXPECT_EQ(Get("probe_bugs_called"), row.called) << "one call only";
  }
  // Hidden while the tutorial waits (the day ends): the wait ends with it,
  // and the next ripening shows the bud once.
  Set("hint_click_magnet_plant", 0);
  Set("lvl_gates", 5);
  std::unique_ptr<aBud> bud = Make(kMagnet);
  bud->PlaceAt(TPoint(300, 300), 12);
  bud->Ripen();
  bud->Hide();
  // A wait that outlived Hide would show the bud again after the day had ended.
  EXPECT_FALSE(static_cast<cBudPestMagnet&>(*bud).IsTutorialPending());
  TakeSounds();
  bud->Ripen();
  // Half a second is well past the delay, so a leftover wait would have played the ready sound a
  // second time by now.
  bud->Update(0.5f);
  EXPECT_EQ(Heard(TakeSounds(), "magnet_plant_ready.ogg"), 1);
}

TEST_F(ToolBuds, MagnetLightsShrinkWithoutPestsAndGrowWithThem) {
  Set("bug_count", 0);
  std::unique_ptr<aBud> bud = Make(kMagnet);
  aToolBud& magnet = Tool(*bud);
  bud->PlaceAt(TPoint(300, 300), 12);
  bud->Ripen();
  // An update of zero length lets the bud notice the pest count and start its curve without moving
  // it on, so the scale is still the starting 1.35. The full second after it brings the scale to
  // 0.7.
  bud->Update(0.0f);
  EXPECT_NEAR(magnet.GetLight(0)->GetScale().x, 1.35f, 1e-3) << "the shrink starts at once";
  bud->Update(1.0f);
  EXPECT_NEAR(magnet.GetLight(0)->GetScale().x, 0.7f, 1e-3);
  Set("bug_count", 2);
  // The same in reverse: the growth starts from the 0.7 the shrinking ended at. The second light
  // is read here, so both lights are covered between the two halves.
  bud->Update(0.0f);
  EXPECT_NEAR(magnet.GetLight(1)->GetScale().x, 0.7f, 1e-3) << "the growth starts";
  bud->Update(1.0f);
  EXPECT_NEAR(magnet.GetLight(1)->GetScale().x, 1.35f, 1e-3);
  EXPECT_TRUE(static_cast<cBudPestMagnet&>(*bud).ArePestsPresent());
}

TEST_F(ToolBuds, FertilizerReachesTheFlowersAroundThePointBelowIt) {
  // The shipped fertilizer plant gives its buds its radius (200).
  std::unique_ptr<cPlantedFlower> plant =
      cPlantedFlower::Load(TString("config/common/plant_fertilizer.lua"), 1);
  ASSERT_TRUE(plant);
  ASSERT_FALSE(plant->GetPlace(0).GetBuds().empty());
  // A checked cast, unlike the fixture's helper, because the bud comes out of a shipped plant
  // script and its kind is part of what is tested.
  const auto* grown = dynamic_cast<const cBudFertilizer*>(plant->GetPlace(0).GetBuds()[0].get());
  ASSERT_NE(grown, nullptr);
  EXPECT_FLOAT_EQ(grown->GetRadius(), 200.0f);
  // Removes the plant and its buds before the rows, which make a bud of their own with a radius of
  // 20.
  plant.reset();

  // Flowers of the first garden; a bud of radius 20 above or below each.
  struct ReachRow {
    // Negative means that the bud hangs above the flower. The four rows fit a reach centred about
    // 25 px below the bud: the flower is then 15, 15, 40 and 35 px from the centre, and only the
    // first two are within 20.
    int budDy;  // the bud's offset from the flower
    bool ripens;
  } const rows[] = {{-40, true}, {-10, true}, {15, false}, {-60, false}};
  for (const ReachRow& row : rows) {
    SCOPED_TRACE("bud at flower + (0, " + std::to_string(row.budDy) + ")");
    std::unique_ptr<cPlantedFlower> flower = cPlantedFlower::Load(TString("config/world1/plant_1.lua"), 1);
    ASSERT_TRUE(flower);
    flower->PlaceAt(400, 500);
    Apply();
    // Taken from the flower after placing, so the offsets hold against the position it really has.
    const TPoint at = flower->GetPosition();
    std::unique_ptr<aBud> bud = Make(kFertilizer, 20.0f);
    bud->PlaceAt(TPoint(at.x, at.y + row.budDy), 12);
    bud->Ripen();
    // Sent straight to the bud, so neither the polygon nor the pointer plays a part, only the
    // reach.
    bud->OnAction(TString("GameClick"), 3);
    Apply();
    EXPECT_FALSE(bud->IsRipe());
    // One ripe bud on any of the flower's places is enough to count as reached.
    bool ripe = false;
    for (int i = 0; i < flower->GetPlaceCount(); ++i)
      for (const auto& b : flower->GetPlace(i).GetBuds()) ripe = ripe || b->IsRipe();
    EXPECT_EQ(ripe, row.ripens);
    // The effect plays in all four rows: the bud is spent even when no flower is in reach.
    EXPECT_EQ(Tool(*bud).GetEffect()->fxState, TFxSprite::kActive);
    // Bud and flower both go before the next row, whose bud could otherwise ripen this flower
    // instead of its own.
    bud.reset();
    flower.reset();
    Apply();
  }
}

// Adds one real bed with a flower as the butterfly's target. It is made on first use, so the test
// that never calls Bed() runs without any target in the garden.
class ButterflyTool : public ToolBuds {
 protected:
  // Bed 1 of the first garden, dug, with a camomile.
  cPlantBed& Bed() {
    // Later calls return the same bed, so its flower and level carry on within a test.
    if (!bed) {
      bed = garden_makers::MakeBed(TString("config/world1/seedbed.ini"), 1);
      bed->PlaceAt(TPoint(400, 500));
      bed->OnAction(TString("RemoveWeedNoFx"), 3);
      // The order matters: the weeds go first, then the flower is planted, and only then does the
      // day start, since the bed is offered to the butterfly by that broadcast and needs its
      // flower by then.
      bed->PlantFlower(TString("config/world1/plant_1.lua"), true);
      Apply();
      // The day offers the bed to the butterfly while its flower can grow.
      Objects()->BroadcastAction(new cActBypass(TString("StartDay")));
      Apply();
    }
    return *bed;
  }
  std::unique_ptr<cPlantBed> bed;
  void TearDown() override {
    // The bed goes while the scene it stands in still exists; as a member it would otherwise be
    // destroyed after the base TearDown.
    bed.reset();
    ToolBuds::TearDown();
  }
};

TEST_F(ButterflyTool, FromTheBudToABedWhoseFlowerLevelsUp) {
  // With the lock at 0 the camomile may reach its second level.
  Set("lock_camomile_lvl_2", 0);
  // Variables the level-up touches; the scene has to be told that it may accept them.
  for (const char* name : {"max_camomile_lvl", "day_unlock_camomile", "planted_camomile_lvl_2"})
    acceptedCounters.insert(name);
  cPlantBed& target = Bed();
  // Asserted first, as the cast below is unchecked and the level is read through it at once.
  ASSERT_NE(target.GetCurrentPlant(), nullptr);
  auto* flower = static_cast<cPlantedFlower*>(target.GetCurrentPlant());
  const int level = flower->GetLevel();
  // Aims 30 px above the flower's position, so that the press lands on the plant.
  const TPoint onFlower(flower->GetPosition().x, flower->GetPosition().y - 30);
  std::unique_ptr<aBud> bud = Make(kButterfly);
  bud->PlaceAt(TPoint(200, 300), 12);
  bud->Ripen();
  Press(TPoint(200, 300));
  EXPECT_EQ(Objects()->GetActionName(), TString("Butterfly"));
  // The first press only starts the Butterfly action. The bud is spent by the second one, when a
  // bed has been chosen.
  EXPECT_TRUE(bud->IsRipe()) << "the bud waits for the target";
  EXPECT_NE(Cursor().find("+butterfly"), std::string::npos) << Cursor();
  Press(onFlower);
  EXPECT_FALSE(bud->IsRipe()) << "the target is chosen: the bud goes";
  // Allows up to 30 seconds (600 steps of 0.05 s) for the flight and stops at the first change of
  // level, so the exact check below sees a single step up.
  for (int i = 0; i < 600 && flower->GetLevel() == level; ++i) {
    Objects()->Update(0.05f);
    Apply();
  }
  EXPECT_EQ(flower->GetLevel(), level + 1);
}

TEST_F(ButterflyTool, ThePlantDyingWhileTheToolRunsEndsIt) {
  std::unique_ptr<aBud> bud = Make(kButterfly);
  bud->PlaceAt(TPoint(200, 300), 12);
  bud->Ripen();
  Press(TPoint(200, 300));
  ASSERT_EQ(Objects()->GetActionName(), TString("Butterfly"));
  // Destroys the bud while its action is running and the cursor waits for a target. The action has
  // to end with it, since its owner is gone.
  bud.reset();  // the plant died with its buds
  EXPECT_NE(Objects()->GetActionName(), TString("Butterfly"));
  // A press and a further second of updates after the bud's death, to run whatever the tool might
  // have left behind in the object manager.
  Press(TPoint(400, 430));
  for (int i = 0; i < 20; ++i) {
    Objects()->Update(0.05f);
    Apply();
  }
}

}  // namespace
