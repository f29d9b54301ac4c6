// Text sprites: where the box's anchor lands for each alignment, a quarter
// turn of the sprite turning the text about the anchor, rectangles and hits.
#include <gtest/gtest.h>

#include <map>

#include "engine/ui/text_sprite.h"
#include "text_fixture.h"

namespace {

using text_test::TextTest;
using Coverage = std::map<std::pair<int, int>, int>;

struct SpriteRect {
  int x0, y0, x1, y1;  // quarter pixels, right and bottom exclusive
};

Coverage ExactSpriteCoverage(const std::vector<SpriteRect>& rects) {
  Coverage c;
  for (const SpriteRect& r : rects)
    for (int y = r.y0; y < r.y1; ++y)
      for (int x = r.x0; x < r.x1; ++x)
        ++c[{x >= 0 ? x / 4 : -((-x + 3) / 4), y >= 0 ? y / 4 : -((-y + 3) / 4)}];
  return c;
}

class TextSprite : public TextTest {
 protected:
  void SetUp() override {
    TextTest::SetUp();
    GetMiniVecDrawer()->SetSegmentSink([this](int x0, int x1, int row, int, int level, uint32_t) {
      for (int x = x0; x < x1; ++x) got_[{x, row}] += level + 1;
    });
  }
  void TearDown() override {
    GetMiniVecDrawer()->SetSegmentSink(nullptr);
    TextTest::TearDown();
  }
  std::shared_ptr<TTextSprite> Make(int flags) {
    auto s = TTextSprite::Create(40, 40);
    s->SetFont("fonts/round.mvec");
    s->SetText("ab");
    s->SetAlignment(flags);
    return s;
  }
  void DrawToMemory(TSprite& s, const TDrawSpec& parent) {
    got_.clear();
    GetMiniVecDrawer()->SetPixelTarget(0, 0, pixels_.data(), 256, 256, 256);
    s.Draw(parent, -1);
    GetMiniVecDrawer()->Flush();
  }
  std::vector<uint32_t> pixels_ = std::vector<uint32_t>(256 * 256, 0);
  Coverage got_;
};

// "ab" at size 10 is two 14 x 16 quarter-pixel boxes, 16 apart, 36 quarter
// pixels (9 px) wide from the line start; its line is 10 px high with the
// baseline 30 quarter pixels down.
TEST_F(TextSprite, AlignmentPutsTheAnchorOnTheOrigin) {
  struct Case {
    int flags;
    float ax, ay;      // anchor
    int lineX, lineY;  // quarter pixels of the line origin, sprite at (100, 100)
  };
  const Case cases[] = {
      // Top-left: the box's corner on the origin; x offset 1.5 px.
      {0, 0, 0, 400 + 6, 400 + 30},
      // Centre + vertical centre: start x 20, offset -4.5 + 1.5; the line's top 5 px above the origin.
      {TTextGraphic::kAlignCenter | TTextGraphic::kAlignVCenter, 20, 20, 400 - 12, 400 - 20 + 30},
      // Right + bottom: start x 39, offset -9 + 1.5; the line's bottom on the origin.
      {TTextGraphic::kAlignRight | TTextGraphic::kAlignBottom, 40, 40, 400 - 4 - 30, 400 - 40 + 30},
  };
  for (const Case& c : cases) {
    auto s = Make(c.flags);
    EXPECT_EQ(s->GetAnchor().x, c.ax);
    EXPECT_EQ(s->GetAnchor().y, c.ay);
    DrawToMemory(*s, TDrawSpec(TVec2(100, 100)));
    EXPECT_EQ(got_, ExactSpriteCoverage({{c.lineX, c.lineY - 16, c.lineX + 14, c.lineY},
                                         {c.lineX + 16, c.lineY - 16, c.lineX + 30, c.lineY}}))
        << c.flags;
  }
}

TEST_F(TextSprite, QuarterTurnTurnsTheTextAboutTheAnchor) {
  auto s = Make(0);
  TDrawSpec spec(TVec2(100, 100));
  spec.transform.m[0][0] = 0;  // (x, y) -> (-y, x)
  spec.transform.m[0][1] = 1;
  spec.transform.m[1][0] = -1;
  spec.transform.m[1][1] = 0;
  DrawToMemory(*s, spec);
  // The line origin (1.5, 7.5) turns about the anchor (0, 0) to (-7.5, 1.5);
  // the boxes turn with it: x from 0 to 16, y from 0 to 14 (and 16 to 30).
  const int ox = 400 - 30, oy = 400 + 6;
  EXPECT_EQ(got_, ExactSpriteCoverage({{ox, oy, ox + 16, oy + 14}, {ox, oy + 16, ox + 16, oy + 30}}));
  EXPECT_EQ(s->GetTextGraphic().GetLineCount(), 1);
}

TEST_F(TextSprite, ScaleZeroDrawsNothingAndAnEmptySpriteIsNeverHit) {
  auto s = Make(0);
  TDrawSpec spec(TVec2(100, 100), 1.0f, 0.0f);
  DrawToMemory(*s, spec);
  EXPECT_TRUE(got_.empty());
  TRect r;
  s->GetRect(r, TDrawSpec(), -1);
  EXPECT_GT(r.left, r.right);  // the empty rectangle of a sprite without texture or children
  EXPECT_FALSE(s->HitTest(TPoint(101, 101), TDrawSpec(), 0, -1));
  EXPECT_STREQ(s->GetClassName(), "TTextSprite");
  EXPECT_TRUE(s->IsKindOf(&TSprite::ClassId));
  EXPECT_TRUE(s->IsKindOf(&TTextSprite::ClassId));
}

TEST_F(TextSprite, ChildrenDrawAroundTheText) {
  auto parent = Make(0);
  auto below = Make(0);
  below->SetLayer(-1);
  below->GetDrawSpec() = TDrawSpec(TVec2(0, 20));
  parent->AddChild(below);
  DrawToMemory(*parent, TDrawSpec(TVec2(100, 100)));
  // Both texts: the child's 20 px lower.
  const int x = 406, y = 430;
  EXPECT_EQ(got_, ExactSpriteCoverage({{x, y - 16, x + 14, y},
                                       {x + 16, y - 16, x + 30, y},
                                       {x, y + 80 - 16, x + 14, y + 80},
                                       {x + 16, y + 80 - 16, x + 30, y + 80}}));
}

}  // namespace
