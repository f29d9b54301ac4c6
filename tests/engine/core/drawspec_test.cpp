// Draw specs: construction and composition with a parent.
#include <gtest/gtest.h>

#include <numbers>

#include "engine/core/drawspec.h"

namespace {

// The constructor takes no blend mode and leaves it at -1, so the helper sets it afterwards.
TDrawSpec Spec(TVec2 position, float alpha, float scale, int flags, int blend) {
  TDrawSpec s(position, alpha, scale, flags);
  s.blendMode = blend;
  return s;
}

// Walks the matrix through its flat index, row by row, so a failure labelled m6 is the x
// translation in row 2, column 0.
void ExpectDrawMatNear(const TMat3& actual, const TMat3& expected) {
  for (int i = 0; i < 9; ++i) EXPECT_NEAR(actual[i], expected[i], 1e-5f) << "m" << i;
}

}  // namespace

TEST(DrawSpec, ConstructorScalesOnlyWhenAskedAndPlacesTheTranslation) {
  const TDrawSpec plain(TVec2(3, 4), 0.5f, 1.0f, TDrawSpec::kAnchorOffset);
  EXPECT_EQ(plain.transform, TMat3(1, 0, 0, 0, 1, 0, 3, 4, 1));
  EXPECT_EQ(plain.alpha, 0.5f);
  EXPECT_EQ(plain.flags, TDrawSpec::kAnchorOffset);
  EXPECT_EQ(plain.offset, TVec2(0, 0));
  EXPECT_EQ(plain.color, TColor(1, 1, 1, 1));
  EXPECT_EQ(plain.sourceRect, TRect(0, 0, 0, 0));
  EXPECT_EQ(plain.blendMode, -1);

  // The scale lands on the first two diagonal entries only; the position (-1, 2) goes into the
  // bottom row unscaled.
  EXPECT_EQ(TDrawSpec(TVec2(-1, 2), 1.0f, 2.5f, 0).transform, TMat3(2.5f, 0, 0, 0, 2.5f, 0, -1, 2, 1));
  // A scale of zero is taken literally and flattens the linear part; it is not read as "no scale
  // given".
  EXPECT_EQ(TDrawSpec(TVec2(), 1.0f, 0.0f, 0).transform, TMat3(0, 0, 0, 0, 0, 0, 0, 0, 1));
  EXPECT_EQ(TDrawSpec().transform, TMat3());
}

TEST(DrawSpec, ComposeWithParent) {
  TMat3 quarterTurn;
  quarterTurn.Rotate(std::numbers::pi_v<float> / 2);
  TDrawSpec turned;
  turned.transform = quarterTurn;
  // Points are row vectors, so the bottom row holds the move. Writing it after the rotation keeps
  // the 100 from being turned.
  turned.transform.m[2][0] = 100;

  // For the scale-and-move case, (0, 0) moves to (10, 0), doubles to (20, 0) and lands on (120,
  // 50). For the turn case, (1, 0) triples to (3, 0), turns to (0, 3) and moves to (100, 3).
  struct Case {
    const char* name;
    TDrawSpec own;
    TDrawSpec parent;
    TVec2 point;   // a point in the own spec's space...
    TVec2 placed;  // ...and where the composed transform puts it
    float alpha;
    // Bits 1 and 2 are the mirrors and combine by exclusive or: own 1 with parent 1 | 2 gives 2.
    // Bits 4 and 8 come from the own spec alone, whatever the parent has.
    int flags;
    // -1 means unset and gives way to the parent's mode; 0 and above count as a real choice.
    int blend;
  } cases[] = {
      {"identity parent changes nothing",
       Spec({10, 0}, 0.5f, 1, 8, 2),
       TDrawSpec(),
       {1, 1},
       {11, 1},
       0.5f,
       8,
       2},
      {"parent scale and move apply after the own move",
       Spec({10, 0}, 1, 1, 0, -1),
       Spec({100, 50}, 1, 2, 0, -1),
       {0, 0},
       {120, 50},
       1.0f,
       0,
       -1},
      {"own scale applies before the parent's turn",
       Spec({0, 0}, 1, 3, 0, -1),
       turned,
       {1, 0},
       {100, 3},
       1.0f,
       0,
       -1},
      {"alpha multiplies",
       Spec({}, 0.5f, 1, 0, -1),
       Spec({}, 0.25f, 1, 0, -1),
       {0, 0},
       {0, 0},
       0.125f,
       0,
       -1},
      {"parent mirrors toggle the own ones",
       Spec({}, 1, 1, 1 | 4 | 8, -1),
       Spec({}, 1, 1, 1 | 2 | 4 | 8, -1),
       {0, 0},
       {0, 0},
       1.0f,
       2 | 4 | 8,
       -1},
      {"parent's other flags are not inherited",
       Spec({}, 1, 1, 0, -1),
       Spec({}, 1, 1, 4 | 8, -1),
       {0, 0},
       {0, 0},
       1.0f,
       0,
       -1},
      {"unset blend mode takes the parent's",
       Spec({}, 1, 1, 0, -1),
       Spec({}, 1, 1, 0, 3),
       {0, 0},
       {0, 0},
       1.0f,
       0,
       3},
      {"own blend mode wins", Spec({}, 1, 1, 0, 1), Spec({}, 1, 1, 0, 3), {0, 0}, {0, 0}, 1.0f, 0, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Own and parent get different values here, so taking any of these fields from the parent
    // would show in the checks at the end of the loop.
    c.own.offset = TVec2(7, 8);
    c.own.color = TColor(0.1f, 0.2f, 0.3f, 0.4f);
    c.own.sourceRect = TRect(1, 2, 3, 4);
    c.parent.offset = TVec2(-1, -1);
    c.parent.color = TColor(0.9f, 0.9f, 0.9f, 0.9f);
    c.parent.sourceRect = TRect(9, 9, 99, 99);

    TDrawSpec out;
    TDrawSpec& result = c.own.Compose(out, c.parent);
    EXPECT_EQ(&result, &out);
    // Own transform on the left: with row vectors the left factor acts first, so the parent acts
    // on the already placed result.
    ExpectDrawMatNear(out.transform, c.own.transform * c.parent.transform);
    const TVec2 placed = c.point * out.transform;
    EXPECT_NEAR(placed.x, c.placed.x, 1e-4f);
    EXPECT_NEAR(placed.y, c.placed.y, 1e-4f);
    EXPECT_FLOAT_EQ(out.alpha, c.alpha);
    EXPECT_EQ(out.flags, c.flags);
    EXPECT_EQ(out.blendMode, c.blend);
    // Offset, colour and source rectangle stay the own spec's.
    EXPECT_EQ(out.offset, TVec2(7, 8));
    EXPECT_EQ(out.color, TColor(0.1f, 0.2f, 0.3f, 0.4f));
    EXPECT_EQ(out.sourceRect, TRect(1, 2, 3, 4));
  }
}

TEST(DrawSpec, ComposeIntoItsOwnSpecOrItsParent) {
  const TDrawSpec own = Spec({10, 0}, 0.5f, 2, 1, -1);
  const TDrawSpec parent = Spec({100, 50}, 0.5f, 3, 1, 4);
  TDrawSpec expected;
  own.Compose(expected, parent);

  TDrawSpec intoOwn = own;
  // The output is also an input here. Compose must not overwrite a field it still has to read, or
  // the result would differ from the one built in a separate spec.
  intoOwn.Compose(intoOwn, parent);
  TDrawSpec intoParent = parent;
  own.Compose(intoParent, intoParent);
  for (const TDrawSpec* s : {&intoOwn, &intoParent}) {
    EXPECT_EQ(s->transform, expected.transform);
    EXPECT_EQ(s->alpha, 0.25f);
    // Both specs carry mirror bit 1, and two mirrors cancel out.
    EXPECT_EQ(s->flags, 0);
    EXPECT_EQ(s->blendMode, 4);
  }
  EXPECT_EQ(TVec2(1, 0) * expected.transform, TVec2(136, 50));  // (2 + 10) * 3 + 100
}

TEST(DrawSpec, CompositionDownAChainMatchesStepByStep) {
  // A sprite tree three levels deep: root, child, grandchild.
  const TDrawSpec root = Spec({400, 300}, 0.8f, 2, 2, 0);
  TDrawSpec child = Spec({10, 20}, 0.5f, 1, 1, -1);
  // Rotate leaves the translation row alone, so the child turns about its own origin and still
  // sits at (10, 20).
  child.transform.Rotate(std::numbers::pi_v<float>);
  const TDrawSpec grandchild = Spec({5, 0}, 1, 0.5f, 0, -1);

  TDrawSpec childOnScreen;
  child.Compose(childOnScreen, root);
  TDrawSpec grandchildOnScreen;
  // The parent passed here is the child already composed with the root, so a tree has to be walked
  // from the root downwards.
  grandchild.Compose(grandchildOnScreen, childOnScreen);

  // (2, 0) halved to (1, 0), moved to (6, 0), turned half a turn to (-6, 0),
  // moved to (4, 20), doubled to (8, 40), moved to (408, 340).
  const TVec2 p = TVec2(2, 0) * grandchildOnScreen.transform;
  EXPECT_NEAR(p.x, 408.0f, 1e-4f);
  EXPECT_NEAR(p.y, 340.0f, 1e-4f);
  EXPECT_FLOAT_EQ(grandchildOnScreen.alpha, 0.4f);
  // The child's mirror 1 and the root's mirror 2 are different bits, so both survive down the
  // chain.
  EXPECT_EQ(grandchildOnScreen.flags, 1 | 2);
  // The grandchild and the child are both unset, so the root's 0 passes through two levels. It
  // shows that 0 is a set mode and not a missing one.
  EXPECT_EQ(grandchildOnScreen.blendMode, 0);
}
