// Fly texts, trail copies and curve particles: their edge cases as tables,
// with curves of the test's own served from memory.
#include <gtest/gtest.h>

#include <string>

#include "engine/files/file_index.h"
#include "engine/ui/text_sprite.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/garden/effects/fx_effects.h"
#include "tests/game/garden/effects/effects_test_support.h"

namespace {

// "move": x 0 -> 100 over one second, y a constant 10, alpha 255 -> 0.
// "t": x 0 -> 0.9 and y 0 -> -30.7 over half a second (straight lines).
const char kTestCurves[] = R"(<Curves>
  <Folder name="move">
    <Curve name="x" point_count="2"><Point1 position="0,0" left_anchor="0,0" right_anchor="0.25,25"/>
      <Point2 position="1,100" left_anchor="-0.25,-25" right_anchor="0,0"/></Curve>
    <Curve name="y" point_count="2"><Point1 position="0,10" left_anchor="0,0" right_anchor="0.25,0"/>
      <Point2 position="1,10" left_anchor="-0.25,0" right_anchor="0,0"/></Curve>
    <Curve name="alpha" point_count="2"><Point1 position="0,255" left_anchor="0,0" right_anchor="0.25,-63.75"/>
      <Point2 position="1,0" left_anchor="-0.25,63.75" right_anchor="0,0"/></Curve>
  </Folder>
  <Folder name="t">
    <Curve name="x" point_count="2"><Point1 position="0,0" left_anchor="0,0" right_anchor="0.125,0.225"/>
      <Point2 position="0.5,0.9" left_anchor="-0.125,-0.225" right_anchor="0,0"/></Curve>
    <Curve name="y" point_count="2"><Point1 position="0,0" left_anchor="0,0" right_anchor="0.125,-7.675"/>
      <Point2 position="0.5,-30.7" left_anchor="-0.125,7.675" right_anchor="0,0"/></Curve>
    <Curve name="alpha" point_count="2"><Point1 position="0,255" left_anchor="0,0" right_anchor="0.125,0"/>
      <Point2 position="0.5,127.5" left_anchor="-0.125,0" right_anchor="0,0"/></Curve>
  </Folder>
</Curves>)";

class SmallEffects : public fxtest::EffectsTest {
 protected:
  void SetUp() override {
    EffectsTest::SetUp();
    AddMemoryFile("curves/test_fx.xml", kTestCurves, sizeof kTestCurves - 1);
  }
};

TEST_F(SmallEffects, TrailCopiesFadeAndShrinkByFrameTime) {
  struct Case {
    const char* what;
    float fade, shrink, dt;
    int frames;
    bool finished;
    float alpha, scale;  // after the frames (while alive)
  } cases[] = {
      {"garden copy, 0.15 s", 5, 1, 0.05f, 3, false, 0.25f, 0.85f},
      {"garden copy gone after 0.2 s", 5, 1, 0.05f, 4, true, 0, 0},
      {"laboratory copy gone after 0.1 s", 10, 2, 0.05f, 2, true, 0, 0},
      {"paused timer: dt 0 keeps it", 5, 1, 0.0f, 100, false, 1.0f, 1.0f},
      {"one long frame", 5, 1, 1.0f, 1, true, 0, 0},
  };
  for (const Case& c : cases) {
    auto* copy = new cFxMoution("fx/yellow_dot", {30, 40}, 0.5f, c.fade, c.shrink, "effect", 1.0f);
    const std::shared_ptr<cSpriteExt> sprite = copy->GetSprite();
    EXPECT_EQ(sprite->GetBlendMode(), 2) << c.what << ": additive";
    EXPECT_EQ(sprite->GetLayer(), cFxMoution::kSpriteLayer);
    for (int i = 0; i < c.frames; ++i) UpdateGardenEffects(c.dt);
    EXPECT_EQ(cFxMoution::GetActiveCount(), c.finished ? 0u : 1u) << c.what;
    EXPECT_EQ(world_.Holds("effect", sprite.get()), !c.finished) << c.what;
    if (!c.finished) {
      EXPECT_FLOAT_EQ(sprite->GetAlpha(), c.alpha) << c.what;
      EXPECT_FLOAT_EQ(sprite->GetScale().x, c.scale) << c.what;
      EXPECT_EQ(sprite->GetRotation(), 0.5f);
      EXPECT_EQ(sprite->GetPosition().x, 30.0f);
    }
    DeleteAllEffects();
  }
}

// A particle shows the curves' first values from its construction through
// its delay, then follows them; without curves it ends at its first step
// after the delay; a paused timer holds it.
TEST_F(SmallEffects, CurveParticlesWaitOutTheirDelay) {
  struct Case {
    const char* what;
    const char* file;
    float delay, dt;
    int stillFrames;  // frames that leave the sprite at its first values
    int lastFrame;    // the frame after which it is gone (0: never within 40)
  } cases[] = {
      {"a second's delay in eighths", "curves/test_fx.xml", 1.0f, 0.125f, 8, 17},
      {"no delay", "curves/test_fx.xml", 0.0f, 0.125f, 0, 9},
      {"no curves, after the delay", "curves/missing.xml", 0.25f, 0.125f, 2, 3},
      {"no curves, no delay", "curves/missing.xml", 0.0f, 0.125f, 0, 1},
      {"paused", "curves/test_fx.xml", 0.5f, 0.0f, 40, 0},
  };
  for (const Case& c : cases) {
    auto* fx = new cFxParticle({200, 100}, "fx/yellow_dot", c.file, "move", "effect", 2, c.delay);
    const std::shared_ptr<cSpriteExt> sprite = fx->GetSprite();
    EXPECT_EQ(sprite->GetBlendMode(), 2) << c.what;
    const bool curves = std::string(c.file) == "curves/test_fx.xml";
    const TVec2 first = sprite->GetPosition();
    EXPECT_EQ(first.x, 200.0f) << c.what;
    EXPECT_EQ(first.y, curves ? 110.0f : 100.0f) << c.what;
    EXPECT_EQ(sprite->GetAlpha(), 1.0f) << c.what;
    int gone = 0;
    for (int frame = 1; frame <= 40 && !gone; ++frame) {
      UpdateGardenEffects(c.dt);
      if (cFxParticle::GetActiveCount() == 0) gone = frame;
      if (frame <= c.stillFrames) {
        EXPECT_EQ(sprite->GetPosition().x, 200.0f) << c.what << " frame " << frame;
      }
      if (curves && frame == c.stillFrames + 1) {
        EXPECT_GT(sprite->GetPosition().x, 200.0f) << c.what;
      }
    }
    EXPECT_EQ(gone, c.lastFrame) << c.what;
    if (curves && gone != 0) {
      EXPECT_NEAR(sprite->GetPosition().x, 300.0f, 0.01) << c.what << ": the curves' last values";
      EXPECT_NEAR(sprite->GetAlpha(), 0.0f, 1e-6) << c.what;
    }
    DeleteAllEffects();
  }
}

// The text follows the curves' position truncated to whole pixels: at (100,
// 200) a curve that ends at (0.9, -30.7) shows it at (100, 170). The step
// that reaches the curves' end shows their last values; the next ends it.
TEST_F(SmallEffects, FlyTextTruncatesTheCurveOffsetAndEndsTheStepAfter) {
  AddMemoryFile("curves/fx_text.xml", kTestCurves, sizeof kTestCurves - 1);
  auto* text = new cFxFlyText(TPoint(100, 200), "+25", "t");
  const std::shared_ptr<cTextSpriteExt> sprite = text->GetSprite();
  EXPECT_TRUE(world_.Holds("effect", sprite.get()));
  EXPECT_EQ(sprite->GetPosition().x, 100.0f);
  EXPECT_EQ(sprite->GetPosition().y, 200.0f);
  for (int frame = 1; frame <= 4; ++frame) {
    UpdateGardenEffects(0.125f);
    ASSERT_EQ(cFxFlyText::GetActiveCount(), 1u) << frame;
  }
  EXPECT_EQ(sprite->GetPosition().x, 100.0f);
  EXPECT_EQ(sprite->GetPosition().y, 170.0f);
  EXPECT_FLOAT_EQ(sprite->GetAlpha(), 0.5f);
  UpdateGardenEffects(0.125f);
  EXPECT_EQ(cFxFlyText::GetActiveCount(), 0u);
  EXPECT_FALSE(world_.Holds("effect", sprite.get()));

  // Without curves under the prefix it ends at its first step; a paused
  // timer holds a running one.
  new cFxFlyText(TPoint(5, 5), "x", "no_such_prefix");
  UpdateGardenEffects(0.0f);
  EXPECT_EQ(cFxFlyText::GetActiveCount(), 0u);
  new cFxFlyText(TPoint(5, 5), "x", "t");
  for (int i = 0; i < 50; ++i) UpdateGardenEffects(0.0f);
  EXPECT_EQ(cFxFlyText::GetActiveCount(), 1u);
}

// The shipped curves: every prefix the plants use exists, rises and fades
// out, and ends within two seconds; the line that says why a plant died
// stands longer, to be read, and is gone within four.
TEST_F(SmallEffects, ShippedFlyTextCurvesRiseAndFade) {
  const struct {
    const char* prefix;
    int leastFrames, mostFrames;  // of 0.01 s
  } cases[] = {{"", 0, 200},      {"bud_1", 0, 200}, {"bud_2", 0, 200},
               {"bud_3", 0, 200}, {"bud_4", 0, 200}, {"plant_dead", 300, 400}};
  for (const auto& [prefix, leastFrames, mostFrames] : cases) {
    auto* text = new cFxFlyText(TPoint(300, 300), "+1", prefix);
    const std::shared_ptr<cTextSpriteExt> sprite = text->GetSprite();
    ASSERT_NE(text->GetAnimation(), nullptr) << prefix;
    int frames = 0;
    while (cFxFlyText::GetActiveCount() > 0 && frames < 1000) {
      UpdateGardenEffects(0.01f);
      ++frames;
    }
    EXPECT_GE(frames, leastFrames) << prefix;
    EXPECT_LT(frames, mostFrames) << prefix;
    EXPECT_LT(sprite->GetPosition().y, 280.0f) << prefix << ": risen";
    EXPECT_LT(sprite->GetAlpha(), 0.02f) << prefix << ": faded";
  }
}

}  // namespace
