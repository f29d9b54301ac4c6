// A press at a still pointer goes to what holds the point when it comes,
// through the object manager with a walking pest and a ripe bud of the
// first garden: the pointer rests a little beside the pest's body, inside
// its outline, and the pest is hovered by its outline alone; a bud then
// ripens under the still pointer, its picture holding the point. The press
// takes the bud; it is not lost between the two (the pest, which no longer
// takes it, does not get it either).
#include <gtest/gtest.h>

#include <optional>

#include "game/garden/actions/garden_objects.h"
#include "game/garden/actions/object_manager.h"
#include "game/pests/kinds/walking_pest.h"
#include "tests/support/pests/pest_scene.h"

namespace {

class PressRecheck : public thornmere_test::PestScene {
 protected:
  void SetUp() override {
    PestScene::SetUp();
    if (HasFatalFailure()) return;
    Set("hint_click_magnet_plant", 1);
  }

  // A point the pest holds by its outline only: inside its outline's box,
  // where its loose test holds and its hit test does not.
  static std::optional<TPoint> HeldByTheOutlineOnly(const cWalkingPest& pest) {
    const cHitPolygon& outline = pest.GetHitPolygon();
    const TPoint at = pest.GetPosition();
    for (int y = at.y + outline.top; y <= at.y + outline.bottom; ++y)
      for (int x = at.x + outline.left; x <= at.x + outline.right; ++x)
        if (pest.LooseHitTest(TPoint(x, y)) && !pest.HitTest(TPoint(x, y))) return TPoint(x, y);
    return std::nullopt;
  }
};

TEST_F(PressRecheck, APressGoesToTheBudThatCameUnderTheStillPointer) {
  Garden(1);
  Bed("bed_1", 1000.0f).longPath = {TString("long_1")};
  Done();
  auto* pest = dynamic_cast<cWalkingPest*>(&Spawn(1));
  ASSERT_NE(pest, nullptr);
  for (int frame = 0; frame < 400; ++frame) {
    if (pest->GetState() == cBeetleBase::kWalk && pest->HasActionTag(TString("GameClick"))) break;
    Frames(1);
  }
  ASSERT_EQ(pest->GetState(), cBeetleBase::kWalk);
  const std::optional<TPoint> beside = HeldByTheOutlineOnly(*pest);
  ASSERT_TRUE(beside) << "the pest's outline holds no point its picture does not";
  MoveTo(*beside);
  ASSERT_EQ(Objects()->GetHoveredObject(), pest) << "the pest is not hovered by its outline";

  // A bud ripens under the still pointer: no hover pass runs before the press.
  std::unique_ptr<aBud> bud = MakeBud("BUD_1");
  bud->PlaceAt(*beside, 10);
  Apply();
  bud->Ripen();
  ASSERT_TRUE(bud->HitTest(*beside));
  const int before = pest->GetHitPoints();
  Objects()->OnMouseDown(*beside);
  Objects()->OnMouseUp(*beside);
  Apply();
  EXPECT_FALSE(bud->IsRipe()) << "the press at the still pointer was lost: the bud under it was not taken";
  EXPECT_EQ(pest->GetHitPoints(), before) << "the pest took a press its outline no longer held";
}

}  // namespace
