// The water bud on the garden scene through the real object manager, built
// from the shipped water plant's INI: what it builds, the harvest into the
// barrel, the full barrel's answer and the click it gets back once the water
// drops, the click hint beside it on either side, and the tags the button's
// release leaves.
#include "game/plants/buds/water_bud.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/ui/text_graphic.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "tests/support/garden/hint_place.h"
#include "tests/support/plants/plant_scene.h"

namespace {

constexpr const char* kWaterIni = "config/common/plant_water.ini";

class WaterBud : public thornmere_test::PlantScene {
 protected:
  void SetUp() override {
    PlantScene::SetUp();
    Set("hint_click_water_plant", 2);
  }
  // A ripe drop at the point, its ripening grown to full size.
  std::unique_ptr<aBud> RipeDrop(const TPoint& at) {
    std::unique_ptr<aBud> bud = MakeBud("BUD_WATER", kWaterIni);
    bud->PlaceAt(at, 10);
    bud->Ripen();
    bud->Update(0.5f);
    Apply();
    return bud;
  }
  std::string Texts() {
    std::string out;
    cFxFlyText::Registry().ForEachActive([&](const cFxFlyText& text) {
      out += (out.empty() ? "" : "|") + std::string(text.GetSprite()->GetTextGraphic().GetText().CStr());
    });
    return out;
  }
};

TEST_F(WaterBud, BuildsFromTheWaterPlantsSection) {
  std::unique_ptr<aBud> bud = MakeBud("BUD_WATER", kWaterIni);
  auto& drop = static_cast<cBudWater&>(*bud);
  EXPECT_STREQ(bud->GetClassName(), "cBudWater");
  EXPECT_TRUE(bud->IsKindOf(cBudWater::TypeId()));
  EXPECT_TRUE(bud->IsKindOf(aBud::TypeId()));
  EXPECT_FALSE(bud->IsRipe());
  EXPECT_FALSE(drop.GetMainSprite()->IsVisible());
  EXPECT_NE(drop.GetMainSprite()->GetTexture(), nullptr);
  EXPECT_EQ(drop.GetHighlightSprite()->GetAlpha(), 0.5f);
  EXPECT_EQ(drop.GetCurveFile(), TString("curves/fx_bud_water_curve.xml"));
  EXPECT_EQ(drop.GetWaterEffect()->GetFileName(), TString("fx/plants/water.lua"));
  EXPECT_EQ(drop.GetWaterEffect()->fxState, TFxSprite::kDeactivated);
  cHitPolygon outline;
  ReadHitPolygonSection(Ini(kWaterIni), Ini(kWaterIni).GetValue("BUD_WATER", "rect", "", ""), outline);
  EXPECT_GE(outline.points.size(), 3u);
  EXPECT_EQ(bud->GetHitPolygon().points, outline.points);
  bud->Ripen();
  EXPECT_EQ(drop.GetWaterEffect()->fxState, TFxSprite::kActive);
  EXPECT_EQ(Heard(TakeSounds(), "water_plant_ready.ogg"), 1);
  bud->Hide();
  EXPECT_EQ(drop.GetWaterEffect()->fxState, TFxSprite::kDeactivated);
}

// The harvest and the full barrel, one row each: water and capacity before
// the click, then what the click leaves.
TEST_F(WaterBud, AClickFillsTheBarrelOrSaysItIsFull) {
  const struct {
    const char* what;
    int water, capacity;
    int wantWater, wantClicked;
    bool wantRipe;
    const char* text;
    const char* sound;
  } cases[] = {
      {"4 of 5: the fifth unit", 4, 5, 5, 1, false, "+1 water", "water_plant_click.ogg"},
      {"5 of 5: the jug is full", 5, 5, 5, 0, true, "The water barrel is full!", "plant_is_dead.ogg"},
      {"above the capacity: full as well", 7, 5, 7, 0, true, "The water barrel is full!",
       "plant_is_dead.ogg"},
  };
  const TPoint at(300, 400);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Set("water", c.water);
    Set("waterbarrel_capacity", c.capacity);
    Set("water_plant_clicked", 0);
    std::unique_ptr<aBud> bud = RipeDrop(at);
    auto& drop = static_cast<cBudWater&>(*bud);
    TakeSounds();
    Press(at);
    EXPECT_EQ(Get("water"), c.wantWater);
    EXPECT_EQ(Get("water_plant_clicked"), c.wantClicked);
    EXPECT_EQ(bud->IsRipe(), c.wantRipe);
    EXPECT_EQ(drop.GetMainSprite()->IsVisible(), c.wantRipe);
    EXPECT_EQ(Texts(), c.text);
    EXPECT_EQ(Heard(TakeSounds(), c.sound), 1);
    EXPECT_EQ(cFxFlyImage::GetActiveCount(), c.wantRipe ? 0u : 1u);
    // Either way the click tags are gone: the harvested drop is hidden, the
    // refused one takes no click while the barrel is full.
    EXPECT_FALSE(bud->HasActionTag(TString("GameClick")));
    EXPECT_FALSE(bud->HasActionTag(TString("HintClickMe")));
    EXPECT_EQ(Cursor(), "default");
    DeleteAllEffects();
  }
}

TEST_F(WaterBud, TheFullBarrelsDropTakesClicksAgainOnceTheWaterDrops) {
  Set("water", 5);
  Set("waterbarrel_capacity", 5);
  const TPoint at(300, 400);
  std::unique_ptr<aBud> bud = RipeDrop(at);
  Press(at);
  ASSERT_TRUE(bud->IsRipe());
  Press(at);
  EXPECT_EQ(Heard(TakeSounds(), "plant_is_dead.ogg"), 1) << "a second click reaches nothing";
  Set("water", 6);
  EXPECT_FALSE(bud->HasActionTag(TString("GameClick"))) << "only a drop gives the click back";
  Set("water", 4);
  EXPECT_TRUE(bud->HasActionTag(TString("GameClick")));
  Press(at);
  EXPECT_EQ(Get("water"), 5);
  EXPECT_FALSE(bud->IsRipe());
  DeleteAllEffects();
}

// The drop's click hint on any bed of any garden: its panel over none of the
// garden's beds, its arrow on the drop, until the first click.
TEST_F(WaterBud, TheClickHintLeavesTheBedsInSightUntilTheFirstClick) {
  Set("water", 0);
  Set("waterbarrel_capacity", 5);
  for (int garden = 1; garden <= 5; ++garden) {
    for (const TPoint& at : thornmere_test::BudPointsOf(garden)) {
      SCOPED_TRACE("garden " + std::to_string(garden) + " drop at " + std::to_string(at.x) + "," +
                   std::to_string(at.y));
      Set("water", 0);
      Set("hint_click_water_plant", 0);
      std::unique_ptr<aBud> bud = MakeBud("BUD_WATER", kWaterIni);
      bud->PlaceAt(at, 10);
      bud->Ripen();
      bud->Update(0.0f);
      EXPECT_EQ(Hints(), "") << "not before the drop has grown";
      bud->Update(0.5f);
      EXPECT_EQ(thornmere_test::GardenHintFaults(*overlay, garden, at), "");
      EXPECT_TRUE(bud->HasActionTag(TString("HintClickMe")));
      ClearHints();
      // The hint's own click harvests; the hint is done before the harvest.
      bud->OnAction(TString("HintClickMe"), 3);
      EXPECT_EQ(Get("hint_click_water_plant"), 2);
      EXPECT_FALSE(bud->HasActionTag(TString("HintClickMe")));
      EXPECT_FALSE(bud->IsRipe());
      bud->OnAction(TString("GameClick"), 2);
      EXPECT_FALSE(bud->HasActionTag(TString("GameClick")));
      DeleteAllEffects();
    }
  }
}

}  // namespace
