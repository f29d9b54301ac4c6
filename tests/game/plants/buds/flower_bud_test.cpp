// The flower bud on the garden scene through the real object manager: what
// it builds from its INI (and from broken ones), ripening, hovering and
// clicking with the cursor, the sounds, the harvest hints and the flights,
// the storage's room, the action counter, the might power's broadcast and
// the harvest tutorial's variables.
#include "game/plants/buds/flower_bud.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/text_graphic.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/sprites/sprite_holder.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/effects/fx_effects.h"
#include "game/garden/world/world.h"
#include "tests/support/garden/hint_place.h"
#include "tests/support/log_capture.h"
#include "tests/support/plants/plant_scene.h"

namespace {

// Fixture for the product bud. The base scene supplies the object manager, variables, recorded
// sounds and pointer helpers; this class adds a ripe bud in one call and ways to read back what it
// left on screen. Sprites and effects are looked up through the same world layers the bud
// registers with, so a check covers registration as well as the bud's own pointers.
class FlowerBud : public thornmere_test::PlantScene {
 protected:
  // The cast is unchecked, so the bud must come from a section that builds a cBudProduct. The
  // building tests compare GetClassName for this reason.
  cBudProduct& Flower(const std::unique_ptr<aBud>& bud) { return static_cast<cBudProduct&>(*bud); }
  // A ripe bud of BUD_1 at the point, on layer 10.
  std::unique_ptr<aBud> RipeBud(const TPoint& at, const char* section = "BUD_1") {
    // The caller owns the bud, and dropping the pointer takes it out of the scene. Tests therefore
    // keep it in a local for as long as they need it.
    std::unique_ptr<aBud> bud = MakeBud(section);
    bud->PlaceAt(at, 10);
    bud->Ripen();
    Apply();
    return bud;
  }
  // The flying texts now in the air, joined by "|".
  std::string FlyTexts() {
    // Stays empty when nothing flies. The separator goes in only once there is text before it, so
    // two harvests read "Camomile|Camomile" with no bar at either end.
    std::string out;
    cFxFlyText::Registry().ForEachActive([&](const cFxFlyText& text) {
      out += (out.empty() ? "" : "|") + std::string(text.GetSprite()->GetTextGraphic().GetText().CStr());
    });
    return out;
  }
  std::shared_ptr<cSpriteHolder> Layer(const char* name) {
    return cWorld::GetInstance()->GetHolder(TString(name));
  }
  // Compares pointers, not contents: another sprite with the same picture in the same layer does
  // not count.
  bool InLayer(const char* name, const std::shared_ptr<TSprite>& sprite) {
    for (const std::shared_ptr<TSprite>& s : Layer(name)->GetSprites())
      if (s == sprite) return true;
    return false;
  }
};

// ---- building -----------------------------------------------------------------------

TEST_F(FlowerBud, BuildsItsSpritesEffectAndPolygonHidden) {
  std::unique_ptr<aBud> bud = MakeBud("BUD_2");
  cBudProduct& flower = Flower(bud);
  EXPECT_STREQ(bud->GetClassName(), "cBudProduct");
  EXPECT_FALSE(bud->IsRipe());
  EXPECT_EQ(flower.GetProductName(), TString("camomile"));
  // The key joins the product name and the bud's section, so BUD_2 counts under another variable
  // than the "camomile_bud_1" of the collection test.
  EXPECT_EQ(flower.GetProductKey(), TString("camomile_bud_2"));
  EXPECT_EQ(flower.GetActionCounter(), TString("actions_plant_1"));
  EXPECT_EQ(flower.GetDestination(), TVec2(812.0f, 604.0f));

  const std::shared_ptr<cSpriteExt> main = flower.GetMainSprite();
  // An unplaced bud sits on layer 1000. The grown effect below is at 1002, two above it, and that
  // distance has to survive placing.
  EXPECT_EQ(main->GetLayer(), 1000);
  EXPECT_FALSE(main->IsVisible());
  EXPECT_TRUE(InLayer("objects", main));
  const auto& highlight = flower.GetHighlightSprite();
  EXPECT_EQ(highlight->GetLayer(), 1);
  EXPECT_FALSE(highlight->IsVisible());
  EXPECT_EQ(highlight->GetAlpha(), 0.5f);
  EXPECT_EQ(highlight->GetBlendMode(), 2);
  const auto& glow = flower.GetGlowSprite();
  ASSERT_TRUE(glow);
  EXPECT_EQ(glow->GetLayer(), -1);
  EXPECT_FALSE(glow->IsVisible());
  EXPECT_EQ(glow->GetBlendMode(), 2);
  // Two children match the highlight and the glow checked above; a part attached twice would fail
  // here.
  EXPECT_EQ(main->GetChildren().size(), 2u);

  const std::shared_ptr<TFxSprite> grown = flower.GetGrownEffect();
  ASSERT_TRUE(grown);
  EXPECT_EQ(grown->GetLayer(), 1002);
  EXPECT_EQ(grown->GetFileName(), TString("fx/plants/bud_grown.lua"));
  EXPECT_EQ(grown->fxState, TFxSprite::kDeactivated);
  EXPECT_TRUE(InLayer("objects", grown));
  // The checks above only compare the name and the idle state. Loading by that name shows that the
  // script can be found and run.
  EXPECT_TRUE(grown->Load(grown->GetFileName(), false)) << "the shipped effect script runs";
  EXPECT_EQ(flower.GetCurveFile(), TString("curves/fx_bud_curve.xml"));
  EXPECT_EQ(bud->GetHitPolygon().points.size(), 4u);

  // Placing it moves the picture, the effect (by its offset) and the layers.
  bud->PlaceAt(TPoint(300, 400), 50);
  Apply();
  // The effect keeps its distances from the bud: layer 50 + 2 = 52, and a point 8 px above the
  // bud, 400 - 8 = 392.
  EXPECT_EQ(main->GetPositionPoint(), TPoint(300, 400));
  EXPECT_EQ(main->GetLayer(), 50);
  EXPECT_EQ(grown->GetLayer(), 52);
  EXPECT_EQ(grown->locus.value, TVec2(300.0f, 392.0f));
  EXPECT_EQ(bud->GetPriority(), 50);
  // The polygon moves with the bud: the offset (15, -15) lies inside it and (25, 0) outside.
  EXPECT_TRUE(bud->HitTest(TPoint(315, 385)));
  EXPECT_FALSE(bud->HitTest(TPoint(325, 400)));

  // Gone: unregistered, its sprites out of the layer.
  const std::size_t objects = Objects()->GetObjectCount();
  // The test's own shared pointers, main and grown, keep both sprites alive past the bud. The two
  // layer checks below therefore compare live pointers and prove that the bud took its sprites
  // out, not merely that they were destroyed.
  bud.reset();
  EXPECT_EQ(Objects()->GetObjectCount(), objects - 1);
  EXPECT_FALSE(InLayer("objects", main));
  EXPECT_FALSE(InLayer("objects", grown));
}

TEST_F(FlowerBud, BrokenOrMissingInputLeavesItsPartsOut) {
  // Each value points at something that does not exist: the storage's INI, the label, the rect
  // section and the picture. FX_GROWN has a layer but no script, which is why no effect is built.
  WriteAsset("broken.ini",
             "[BUD_DESTINATION]\nini_name = no_such_storage.ini\n[FX_GROWN]\nlayer = 3\n"
             "[ODD]\nproduct_name = no_such_label\nrect = NO_RECT\ntex_normal = no/such/picture\n");
  // Three depths of damage: a section with bad references, a section the file lacks, and a file
  // that is not there.
  struct Case {
    const char* ini;
    const char* section;
  } const cases[] = {{"broken.ini", "ODD"}, {"broken.ini", "MISSING"}, {"no_such_file.ini", "BUD_1"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ini) + " [" + c.section + "]");
    std::unique_ptr<aBud> bud = MakeBud(c.section, c.ini);
    cBudProduct& flower = Flower(bud);
    EXPECT_STREQ(bud->GetClassName(), "cBudProduct");
    EXPECT_FALSE(flower.GetGlowSprite());
    EXPECT_FALSE(flower.GetGrownEffect());
    // With no storage to read the point from, the destination falls back to the origin.
    EXPECT_EQ(flower.GetDestination(), TVec2(0.0f, 0.0f));
    EXPECT_LT(bud->GetHitPolygon().points.size(), 3u) << "no polygon to hit";
    bud->PlaceAt(TPoint(500, 500), 10);
    bud->Ripen();
    Apply();
    // Half a second of frames, so that the update path also runs with the glow and the effect
    // missing.
    for (int i = 0; i < 5; ++i) bud->Update(0.1f);
    // A press needs a polygon hit, so it cannot reach this bud. The action sent straight to the
    // bud further down needs none and does collect it.
    Press(TPoint(500, 500));
    EXPECT_TRUE(bud->IsRipe()) << "an empty polygon is never hit";
    bud->OnAction(TString("CollectHarvest"), 1);
    EXPECT_FALSE(bud->IsRipe());
    // The text of a label the table lacks is the table's placeholder.
    const std::string texts = FlyTexts();
    EXPECT_FALSE(texts.empty());
    // Clears the flying texts, so that the next case's FlyTexts() holds only its own line.
    DeleteAllEffects();
  }
  // The counter is not reset between the cases, so one harvest from each of the three adds up to
  // 3.
  EXPECT_EQ(Get("bud_collected"), 3);
}

// A layer of the grown effect past the range of a layer (a number longer than
// an int holds, as a fuzzed file gave) is refused with a line naming it: the
// effect sits on the bud's own layer, and placing the bud adds nothing past
// an int.
TEST_F(FlowerBud, AGrownEffectLayerPastItsRangeIsRefusedAndLogged) {
  // Must exist before the first MakeBud, since the refusal is logged while the bud is being built.
  thornmere_test::LogCapture log;
  WriteAsset("deep.ini",
             "[FX_GROWN]\nscript = fx/plants/bud_grown.lua\nlayer = 66666666666666666666666666666662\n"
             "[BUD_1]\nproduct_name = camomile\n");
  // The second place is only 647 below the largest 32-bit int (2147483647), so an effect layer
  // with a large offset added would overflow there. With the value refused the offset is 0, and
  // the effect's layer equals the place.
  for (const int place : {50, 2147483000}) {
    SCOPED_TRACE(place);
    std::unique_ptr<aBud> bud = MakeBud("BUD_1", "deep.ini");
    const std::shared_ptr<TFxSprite> grown = Flower(bud).GetGrownEffect();
    ASSERT_TRUE(grown);
    // The same 1000 as an unplaced bud's main sprite, so nothing was added to it.
    EXPECT_EQ(grown->GetLayer(), 1000);
    bud->PlaceAt(TPoint(300, 400), place);
    Apply();
    EXPECT_EQ(grown->GetLayer(), place);
  }
  EXPECT_TRUE(log.Contains("[FX_GROWN] layer = \"66666666666666666666666666666662\" is not a whole number"))
      << log.LogText();
}

// ---- ripening and the pointer -------------------------------------------------------

TEST_F(FlowerBud, RipensWithCurveGlowEffectAndSound) {
  std::unique_ptr<aBud> bud = MakeBud("BUD_1");
  bud->PlaceAt(TPoint(300, 400), 10);
  // Empties the recorded sounds, so that the exact comparison after Ripen sees the ripening sound
  // alone.
  TakeSounds();
  bud->Ripen();
  cBudProduct& flower = Flower(bud);
  EXPECT_TRUE(bud->IsRipe());
  EXPECT_TRUE(bud->HasActionTag(TString("GameClick")));
  EXPECT_TRUE(bud->HasActionTag(TString("CollectHarvest")));
  EXPECT_TRUE(flower.GetMainSprite()->IsVisible());
  EXPECT_TRUE(flower.GetGlowSprite()->IsVisible());
  EXPECT_EQ(flower.GetGrownEffect()->fxState, TFxSprite::kActive);
  EXPECT_EQ(TakeSounds(), "audio/sfx/game/fruit_appears.ogg");
  EXPECT_FALSE(flower.IsHintPending()) << "the tutorial is done";
  // The grow curve: from nothing, past full size, settling at 1; endless.
  EXPECT_TRUE(flower.GetMainSprite()->IsCurveInfinite());
  // No update has run since Ripen, so this is the curve's value at time zero: the bud is shown but
  // has neither size nor opacity yet.
  EXPECT_NEAR(flower.GetMainSprite()->GetScale().x, 0.0f, 1e-4f);
  EXPECT_NEAR(flower.GetMainSprite()->GetAlpha(), 0.0f, 1e-4f);
  // Twenty steps of 0.025 s cover half a second. The peak is taken from samples and may fall
  // between two of them, hence the wide tolerance of 0.02 around 1.15.
  float largest = 0.0f;
  for (int i = 0; i < 20; ++i) {
    bud->Update(0.025f);
    largest = std::max(largest, flower.GetMainSprite()->GetScale().x);
  }
  EXPECT_NEAR(largest, 1.15f, 0.02f);
  EXPECT_NEAR(flower.GetMainSprite()->GetScale().x, 1.0f, 1e-3f);
  EXPECT_NEAR(flower.GetMainSprite()->GetAlpha(), 1.0f, 1e-3f);
  // The curve goes on running after it has settled, so it still writes to the sprite every frame.
  // The angle set next has to hold against that.
  EXPECT_TRUE(flower.GetMainSprite()->IsCurveRunning());

  // The place's angle is the bud's turn, every frame the same.
  bud->SetAngle(0.3f);
  // Three frames show that the angle does not add up: the rotation stays 0.3 instead of growing to
  // 0.9.
  for (int i = 0; i < 3; ++i) bud->Update(0.1f);
  EXPECT_FLOAT_EQ(flower.GetMainSprite()->GetRotation(), 0.3f);
  bud->SetFlip(true);
  EXPECT_TRUE(flower.GetMainSprite()->GetDrawSpec().flags & TDrawSpec::kMirrorX);
  bud->SetFlip(false);
  EXPECT_FALSE(flower.GetMainSprite()->GetDrawSpec().flags & TDrawSpec::kMirrorX);

  // Hide undoes all that ripening showed: the state, the picture, the glow and the effect.
  bud->Hide();
  EXPECT_FALSE(bud->IsRipe());
  EXPECT_FALSE(flower.GetMainSprite()->IsVisible());
  EXPECT_FALSE(flower.GetGlowSprite()->IsVisible());
  EXPECT_EQ(flower.GetGrownEffect()->fxState, TFxSprite::kDeactivated);
}

TEST_F(FlowerBud, PointerEventsShowTheHighlightAndTheBasket) {
  std::unique_ptr<aBud> bud = RipeBud(TPoint(300, 400));
  const auto& highlight = Flower(bud).GetHighlightSprite();
  // The steps run in order on one bud and each starts from the state the one before left: "down"
  // needs the pointer already over the bud, and "up" needs the button pressed there.
  struct Step {
    const char* what;
    std::function<void()> act;
    const char* cursor;
    bool highlighted;
  } const steps[] = {
      {"enter", [this] { MoveTo(TPoint(305, 405)); }, "hover+basket0", true},
      {"leave", [this] { MoveTo(TPoint(600, 405)); }, "default", false},
      {"enter again", [this] { MoveTo(TPoint(300, 400)); }, "hover+basket0", true},
      {"down", [this] { Objects()->OnMouseDown(TPoint(300, 400)); }, "hover+basket1", false},
      {"up", [this] { Objects()->OnMouseUp(TPoint(300, 400)); }, "default", false},
  };
  for (const Step& s : steps) {
    s.act();
    EXPECT_EQ(Cursor(), s.cursor) << s.what;
    // The highlight goes off at the press already, while the cursor still shows the basket in its
    // second state; the cursor returns to default on release.
    EXPECT_EQ(highlight->IsVisible(), s.highlighted) << s.what;
  }
  // Releasing the button collected the bud. A collected bud must answer no click, broadcast or
  // hint click until it ripens again, so none of the three tags may remain.
  EXPECT_FALSE(bud->IsRipe());
  for (const char* tag : {"GameClick", "CollectHarvest", "HintClickMe"})
    EXPECT_FALSE(bud->HasActionTag(TString(tag))) << tag;
}

// ---- collection ---------------------------------------------------------------------

TEST_F(FlowerBud, ClickStoresTheBudWithItsCountersSoundAndFlights) {
  // Distinct starting values show which variable moved and by how much: 4 to 5 stored, 7 to 8 of
  // this kind, 3 to 2 actions left.
  Set("bud_collected", 4);
  Set("camomile_bud_1", 7);
  Set("actions_plant_1", 3);
  std::unique_ptr<aBud> bud = RipeBud(TPoint(300, 400));
  // Drops the ripening sound, so that only what the click plays is counted.
  TakeSounds();
  Press(TPoint(300, 400));
  EXPECT_EQ(Get("bud_collected"), 5);
  EXPECT_EQ(Get("bud_collected_total"), 1);
  EXPECT_EQ(Get("camomile_bud_1"), 8);
  EXPECT_EQ(Get("actions_plant_1"), 2);
  const std::string sounds = TakeSounds();
  EXPECT_EQ(Heard(sounds, "audio/sfx/game/player_harvest_fruit"), 1) << sounds;
  EXPECT_EQ(FlyTexts(), "Camomile");
  // Asserted rather than expected, because the loop below would check nothing if no flight were in
  // the air.
  ASSERT_EQ(cFxFlyImage::GetActiveCount(), 1u);
  cFxFlyImage::Registry().ForEachActive([](const cFxFlyImage& flight) {
    EXPECT_EQ(flight.GetTextureName(), TString("game/garden_1/camomile/flower_01"));
    EXPECT_EQ(flight.GetPath().start, TVec2(300.0f, 400.0f));
    EXPECT_EQ(flight.GetPath().target, TVec2(812.0f, 604.0f));
    EXPECT_TRUE(flight.GetCounterName().IsEmpty()) << "the counters changed at the click";
  });
  // Forty steps of 0.05 s make two seconds, enough for the flight to land. The count must still be
  // 5 afterwards: the bud was stored at the click, and a landing that counted too would make it 6.
  for (int i = 0; i < 40; ++i) StepEffects(0.05f);
  EXPECT_EQ(cFxFlyImage::GetActiveCount(), 0u);
  EXPECT_EQ(Get("bud_collected"), 5);
}

// The flower bud's edge cases, each a scene of ripe buds, variables and
// clicks, and what the variables and the buds show afterwards.
TEST_F(FlowerBud, EdgeCases) {
  struct Case {
    const char* what;
    // Applied over the defaults the loop sets, so a row names only what differs: capacity 10,
    // nothing stored, action counter 0, both tutorials at 2.
    std::vector<std::pair<const char*, int>> vars;
    std::vector<TPoint> buds;
    // Starts the might power after the buds have ripened and before the first click.
    bool might;
    // Seconds of updates before the clicks.
    float wait;
    // Indices into buds, clicked in this order. A repeated index presses the same bud again, as in
    // {0, 1, 1}, where the second bud is refused twice and leaves two lines of text.
    std::vector<int> clicks;
    // stored / counter / harvest tutorial / last-harvest tutorial / ripe
    // buds / clickable buds / flying texts / harvest sounds
    const char* expected;
  };
  // In the might row the distances from the clicked bud are 80, 99, 100, 160 and about 98.99 px.
  // The bud at exactly 100 stays, and four buds are stored with a single sound. In the full
  // storage row the third bud is nearer (about 42 px) than the second (80 px), yet it is the one
  // refused: the buds come in the order they were made, not by distance.
  const Case cases[] = {
      {"one below capacity, then a full storage",
       {{"storage_capacity", 3}, {"bud_collected", 2}},
       {{300, 400}, {600, 400}},
       false,
       0.0f,
       {0, 1, 1},
       "stored 3 counter 0 tutorial 2/2 ripe 01 clickable 01 texts Camomile|The storage is full!|The storage "
       "is "
       "full! sounds 1"},
      {"a click while the first harvest hint waits",
       {{"hint_harvest", 0}},
       {{300, 400}},
       false,
       0.2f,
       {0},
       "stored 0 counter 0 tutorial 0/2 ripe 1 clickable 1 texts  sounds 0"},
      {"a click after the hint showed: the harvest card's lesson is done",
       {{"hint_harvest", 0}},
       {{300, 400}},
       false,
       0.6f,
       {0},
       "stored 1 counter 0 tutorial 2/2 ripe 0 clickable 0 texts Camomile sounds 1"},
      {"the action counter stays at 0",
       {{"actions_plant_1", 0}},
       {{300, 400}, {600, 400}},
       false,
       0.0f,
       {0, 1},
       "stored 2 counter 0 tutorial 2/2 ripe 00 clickable 00 texts Camomile|Camomile sounds 2"},
      {"the action counter counts down",
       {{"actions_plant_1", 1}},
       {{300, 400}},
       false,
       0.0f,
       {0},
       "stored 1 counter 0 tutorial 2/2 ripe 0 clickable 0 texts Camomile sounds 1"},
      {"might: every ripe bud closer than 100 px",
       {},
       {{300, 400}, {380, 400}, {300, 499}, {400, 400}, {460, 400}, {230, 330}},
       true,
       0.0f,
       {0},
       "stored 4 counter 0 tutorial 2/2 ripe 000110 clickable 000110 texts "
       "Camomile|Camomile|Camomile|Camomile sounds 1"},
      {"might meets a full storage",
       {{"storage_capacity", 2}},
       {{300, 400}, {380, 400}, {330, 430}},
       true,
       0.0f,
       {0},
       "stored 2 counter 0 tutorial 2/2 ripe 001 clickable 001 texts Camomile|Camomile|The storage is full! "
       "sounds 1"},
      {"the harvest tutorial moves from 1 to 2",
       {{"hint_harvest", 1}, {"hint_last_harvest", 1}},
       {{300, 400}},
       false,
       0.0f,
       {0},
       "stored 1 counter 0 tutorial 2/2 ripe 0 clickable 0 texts Camomile sounds 1"},
      {"and no other value moves",
       {{"hint_harvest", 3}, {"hint_last_harvest", 5}},
       {{300, 400}},
       false,
       0.0f,
       {0},
       "stored 1 counter 0 tutorial 3/5 ripe 0 clickable 0 texts Camomile sounds 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set before the row's own variables, which may override them, and before the buds, so that
    // these ripen under the row's values.
    Set("storage_capacity", 10);
    Set("bud_collected", 0);
    Set("actions_plant_1", 0);
    for (const auto& [name, value] : c.vars) Set(name, value);
    std::vector<std::unique_ptr<aBud>> buds;
    for (const TPoint& at : c.buds) buds.push_back(RipeBud(at));
    // Five seconds of power; the 10-second cursor update at the end of the case outlasts it, so
    // the next case starts without might.
    if (c.might) cCursorManager::GetInstance()->StartMight(TString(), 5.0f);
    // Every bud gets the same updates. A wait of 0.2 gives two of them, too few for the first
    // harvest hint, and 0.6 goes past its delay.
    for (float t = 0.0f; t < c.wait; t += 0.1f)
      for (const auto& bud : buds) bud->Update(0.1f);
    TakeSounds();
    for (int i : c.clicks) Press(c.buds[i]);
    std::string ripe, clickable;
    for (const auto& bud : buds) {
      ripe += bud->IsRipe() ? '1' : '0';
      clickable += bud->HasActionTag(TString("GameClick")) ? '1' : '0';
    }
    // One line for the whole outcome, so a failure shows all the values together. Without flying
    // texts two spaces stand between "texts" and "sounds", as in the expected string.
    const std::string summary =
        "stored " + std::to_string(Get("bud_collected")) + " counter " +
        std::to_string(Get("actions_plant_1")) + " tutorial " + std::to_string(Get("hint_harvest")) + "/" +
        std::to_string(Get("hint_last_harvest")) + " ripe " + ripe + " clickable " + clickable + " texts " +
        FlyTexts() + " sounds " + std::to_string(Heard(TakeSounds(), "player_harvest_fruit"));
    EXPECT_EQ(summary, c.expected);
    EXPECT_EQ(Cursor(), "default");
    // The might power ends with the case.
    cCursorManager::GetInstance()->Update(10.0f);
    // What one case leaves behind would leak into the next: ripe buds would answer its might
    // broadcast, old texts would join its summary, and a hint would still be showing.
    buds.clear();
    DeleteAllEffects();
    ClearHints();
    Set("hint_harvest", 2);
    Set("hint_last_harvest", 2);
  }
}

// A full storage refuses the bud with a flying line where it hangs; the bud
// stays ripe, shown and pressable: every press while there is no room says
// so again, and the first press after room was made brings it in. The
// harvest powers' broadcast meets it the same way.
TEST_F(FlowerBud, AFullStorageRefusesTheBudWhichStaysPressable) {
  Set("storage_capacity", 1);
  Set("bud_collected", 1);
  std::unique_ptr<aBud> bud = RipeBud(TPoint(300, 400));
  // No effects are stepped between the presses, so the refusal lines pile up: one after the first
  // press, two after the second, three after the broadcast.
  for (int press = 1; press <= 2; ++press) {
    SCOPED_TRACE(press);
    Press(TPoint(300, 400));
    EXPECT_TRUE(bud->IsRipe());
    EXPECT_TRUE(Flower(bud).GetMainSprite()->IsVisible());
    EXPECT_EQ(Get("bud_collected"), 1);
    EXPECT_EQ(Objects()->GetHoveredObject(), bud.get()) << "still under the pointer and pressable";
    EXPECT_EQ(cFxFlyText::GetActiveCount(), static_cast<std::size_t>(press)) << FlyTexts();
  }
  // Goes to the bud directly, without pointer or polygon, and must still meet the check for room.
  bud->OnAction(TString("CollectHarvest"), 1);
  EXPECT_TRUE(bud->IsRipe()) << "the broadcast is refused as well";
  EXPECT_EQ(cFxFlyText::GetActiveCount(), 3u);
  // Room made: the next press takes it.
  Set("bud_collected", 0);
  Press(TPoint(300, 400));
  EXPECT_FALSE(bud->IsRipe());
  EXPECT_EQ(Get("bud_collected"), 1);
}

// The same with the broadcast first: a refused broadcast leaves the bud to
// a later one.
TEST_F(FlowerBud, ARefusedHarvestBroadcastLeavesTheBudForTheNext) {
  Set("storage_capacity", 1);
  Set("bud_collected", 1);
  std::unique_ptr<aBud> bud = RipeBud(TPoint(300, 400));
  bud->OnAction(TString("CollectHarvest"), 1);
  EXPECT_TRUE(bud->IsRipe());
  // The tag has to outlast the refusal, since a bud without it would miss the next broadcast.
  EXPECT_TRUE(bud->HasActionTag(TString("CollectHarvest")));
  Set("bud_collected", 0);
  bud->OnAction(TString("CollectHarvest"), 1);
  EXPECT_FALSE(bud->IsRipe());
  EXPECT_EQ(Get("bud_collected"), 1);
}

// ---- hints --------------------------------------------------------------------------

// The harvest hints come after their delay (the last one at once); each
// shows its panel over none of the garden's beds with its arrow on the bud.
TEST_F(FlowerBud, HarvestHintsComeInTimeAndLeaveTheBedsInSight) {
  // The rows bracket the first harvest hint's delay between 0.4 and 0.6 s, while the last harvest
  // hint needs a single frame.
  struct Case {
    const char* what;
    // A harvest of -1 is a marker and never stored: the bud ripens with the tutorial at 0, and the
    // value moves to 1 right afterwards, while the hint is still waiting.
    int harvest, lastHarvest;
    float seconds;
    const char* hint;
  } const cases[] = {
      {"before the delay", 0, 2, 0.4f, ""},
      {"after the delay", 0, 2, 0.6f, "hint_harvest"},
      {"the tutorial moved on meanwhile", -1, 2, 0.6f, ""},
      {"the last harvest, every frame", 2, 0, 0.1f, "hint_last_harvest"},
      {"no tutorial", 2, 2, 1.0f, ""},
  };
  const TPoint at(528, 404);  // the top bud of garden 1's seventh bed
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Set("hint_harvest", c.harvest < 0 ? 0 : c.harvest);
    Set("hint_last_harvest", c.lastHarvest);
    std::unique_ptr<aBud> bud = RipeBud(at);
    if (c.harvest < 0) Set("hint_harvest", 1);
    // The half step in the condition keeps rounding from adding or losing a frame: 0.4 gives four
    // updates, 0.6 six and 0.1 one.
    for (float t = 0.0f; t + 0.05f < c.seconds; t += 0.1f) bud->Update(0.1f);
    cHintWrapper* shown = overlay->GetCurrentHint();
    EXPECT_EQ(shown ? std::string(shown->GetName().CStr()) : "", c.hint);
    // The bud accepts hint clicks exactly when its hint is showing, so the tag is compared with
    // whether the row expects a hint name.
    EXPECT_EQ(bud->HasActionTag(TString("HintClickMe")), *c.hint != 0);
    if (*c.hint) {
      EXPECT_EQ(thornmere_test::GardenHintFaults(*overlay, 1, at), "");
    }
    bud.reset();
    ClearHints();
  }
  // Every bud place of every garden.
  Set("hint_harvest", 2);
  // Checks the panel's place for each bud point, as a position that suits one bed may cover
  // another. The last harvest hint serves here because one update is enough to show it.
  for (int garden = 1; garden <= 5; ++garden) {
    for (const TPoint& place : thornmere_test::BudPointsOf(garden)) {
      SCOPED_TRACE("garden " + std::to_string(garden) + " bud at " + std::to_string(place.x) + "," +
                   std::to_string(place.y));
      Set("hint_last_harvest", 0);
      std::unique_ptr<aBud> bud = RipeBud(place);
      bud->Update(0.1f);
      EXPECT_EQ(thornmere_test::GardenHintFaults(*overlay, garden, place), "");
      bud.reset();
      ClearHints();
    }
  }
  Set("hint_last_harvest", 2);
}

TEST_F(FlowerBud, HintClickGoesToTheHintedBudOnly) {
  Set("hint_last_harvest", 0);
  std::unique_ptr<aBud> hinted = RipeBud(TPoint(300, 400));
  std::unique_ptr<aBud> other = RipeBud(TPoint(600, 400));
  // Only this bud is updated, so it alone shows the hint and takes the HintClickMe tag; the other
  // is just as ripe but has no tag.
  hinted->Update(0.1f);
  // While this action runs, a press reaches only objects tagged HintClickMe. That is why the first
  // press leaves the other bud ripe and the second collects the hinted one.
  Objects()->StartAction(new cActPersistent(TString("HintClickMe")));
  Apply();
  Press(TPoint(600, 400));
  EXPECT_TRUE(other->IsRipe());
  Press(TPoint(300, 400));
  EXPECT_FALSE(hinted->IsRipe());
  EXPECT_EQ(Get("hint_last_harvest"), 2) << "a harvest is the card's lesson";
}

}  // namespace
