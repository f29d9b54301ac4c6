// Texture scrollers on the recording device and a manual clock: wrapping,
// stepping, the quad handed to the renderer, and the shared task's life.
#include "game/framework/fx/texture_scroller.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/timesource.h"
#include "engine/render/texture.h"
#include "tests/engine/render/render_test_support.h"

namespace {

// Tests a sprite that slides its texture across a fixed quad by shifting u and v. Creating a
// scroller brings up a shared task in the platform's task list; the task turns elapsed clock time
// into an offset, BuildVertices turns the offset into coordinates, and Draw hands the quad to the
// renderer. SetUp opens the display on the new platform before it makes the texture. Some tests
// drive the task through the list with Tick, while the clock test calls Step itself.
class TextureScrollerTest : public rtest::RecordingDisplayTest {
 protected:
  void SetUp() override {
    RecordingDisplayTest::SetUp();
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options);
    renderer_ = scope_.OpenDisplay();
    ASSERT_NE(renderer_, nullptr);
    texture_ = TTexture::CreateEmpty(256, 128, true);
    ASSERT_NE(texture_, nullptr);
  }
  // The clock moves before the list runs, so a task sees the whole interval in one pass.
  void Tick(uint32_t ms) {
    time_.Advance(ms);
    scope_.Platform()->GetTaskList().DoAll(0);
  }
  TManualTimeSource time_{500};
  TScopedPlatformTimeSource platformTime_{&time_};
  TRenderer* renderer_ = nullptr;
  std::shared_ptr<TTexture> texture_;
};

TEST_F(TextureScrollerTest, OffsetsWrapIntoTheTexture) {
  auto s = TTextureScroller::Create(0, texture_);
  ASSERT_EQ(s->GetTextureSize().x, 256.0f);
  ASSERT_EQ(s->GetTextureSize().y, 128.0f);
  struct Case {
    // Each axis wraps by its own size, 256 or 128: 300 - 256 leaves 44, 256 - 50 gives 206 and 128
    // - 1 gives 127.
    TVec2 given, kept;
  } cases[] = {
      {{300, 0}, {44, 0}},         {{-50, 0}, {206, 0}},  {{0, 130}, {0, 2}},
      {{256, 128}, {0, 0}},        {{-300, 0}, {-44, 0}},  // fmod keeps the sign of 256 - 300
      {{12.5f, -1}, {12.5f, 127}},
  };
  for (const Case& c : cases) {
    s->SetOffset(c.given);
    EXPECT_EQ(s->GetOffset().x, c.kept.x) << c.given.x;
    EXPECT_EQ(s->GetOffset().y, c.kept.y) << c.given.y;
  }
  // Values that cannot wrap keep the last offset.
  s->SetOffset(TVec2(10, 20));
  // One bad value per axis. Neither has a usable remainder, and a NaN once stored would spoil each
  // later step, which adds to the last offset.
  s->SetOffset(TVec2(std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()));
  EXPECT_EQ(s->GetOffset().x, 10.0f);
  EXPECT_EQ(s->GetOffset().y, 20.0f);
  // With no texture there is no size to wrap by, so the offset stays at 0 despite the speed.
  auto bare = TTextureScroller::Create(0, std::shared_ptr<TTexture>());
  bare->speed = TVec2(5, 5);
  bare->Advance(1.0f);
  EXPECT_EQ(bare->GetOffset().x, 0.0f);
  EXPECT_EQ(bare->GetOffset().y, 0.0f);
}

TEST_F(TextureScrollerTest, QuadCoordinatesAndAlphaByte) {
  auto s = TTextureScroller::Create(0, texture_);
  s->SetPositionVec(TVec2(10, 20));
  s->SetScale(3, 3);  // neither scale nor rotation apply to the quad
  s->SetRotation(1.0f);
  // (alpha, diffuse alpha byte)
  struct Case {
    float alpha;
    // Alpha is held to 0..1, multiplied by 255 and cut to an integer: 0.5 gives 127.5, kept as
    // 127.
    uint32_t byte;
  } cases[] = {{1.0f, 255}, {0.5f, 127}, {0.0f, 0}, {1.2f, 255}, {-0.5f, 0}};
  for (const Case& c : cases) {
    s->SetAlpha(c.alpha);
    s->BuildVertices();
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(s->GetVertices()[i].diffuse >> 24, c.byte) << c.alpha;
      // Fading touches the top byte alone; the colour below it stays white.
      EXPECT_EQ(s->GetVertices()[i].diffuse & 0xFFFFFFu, 0xFFFFFFu);
      EXPECT_EQ(s->GetVertices()[i].specular, 0xFFFFFFFFu);
    }
  }
  // The offset gives 64 / 256 = 0.25 in u and 32 / 128 = 0.25 in v. The quad is 100 x 100, so it
  // spans 100 / 256 = 0.390625 and 100 / 128 = 0.78125.
  s->SetOffset(TVec2(64, 32));
  s->BuildVertices();
  const TColoredVertex* v = s->GetVertices();
  // x, y, u, v for the corners: top-left, top-right, bottom-left, bottom-right.
  const float expected[4][4] = {{10, 20, 0.25f, 0.25f},
                                {110, 20, 0.25f + 0.390625f, 0.25f},
                                {10, 120, 0.25f, 0.25f + 0.78125f},
                                {110, 120, 0.25f + 0.390625f, 0.25f + 0.78125f}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_FLOAT_EQ(v[i].u, expected[i][2]) << i;
    EXPECT_FLOAT_EQ(v[i].v, expected[i][3]) << i;
  }
}

TEST_F(TextureScrollerTest, DrawHandsTheQuadToTheRendererWithWrapThenClamp) {
  auto s = TTextureScroller::Create(0, texture_);
  auto child = TSprite::Create(-1);
  s->AddChild(child);
  ASSERT_TRUE(renderer_->BeginDraw(false));
  ASSERT_TRUE(renderer_->Begin2d());
  // Cleared after Begin2d, so the record starts with the draw itself and not the frame's set-up.
  device_->ClearCalls();
  s->Draw(TDrawSpec(TVec2(500, 500)), -1);
  renderer_->End2d();
  renderer_->EndDraw(false);
  const TRecordedCall* draw = device_->Last("DrawIndexedPrimitive");
  ASSERT_NE(draw, nullptr);
  // The two triangles share the edge from top-right (1) to bottom-left (2), which relies on the
  // corner order BuildVertices writes.
  EXPECT_EQ(draw->indices, (std::vector<uint16_t>{0, 1, 2, 1, 2, 3}));
  // The recorder holds raw bytes, so the size has to be right before the copy below, which would
  // otherwise read past the end.
  ASSERT_EQ(draw->vertices.size(), 4 * sizeof(TColoredVertex));
  TColoredVertex sent[4];
  std::memcpy(sent, draw->vertices.data(), sizeof sent);
  // The parent's placement does not move the quad: 100 x 100 at the origin.
  EXPECT_EQ(sent[0].x, 0.0f);
  EXPECT_EQ(sent[3].x, 100.0f);
  EXPECT_EQ(sent[3].y, 100.0f);
  EXPECT_FLOAT_EQ(sent[3].u, 0.390625f);
  // An invisible scroller draws nothing.
  s->SetVisible(false);
  // Without this the call from the visible draw would still be counted.
  device_->ClearCalls();
  ASSERT_TRUE(renderer_->BeginDraw(false));
  ASSERT_TRUE(renderer_->Begin2d());
  s->Draw(TDrawSpec(), -1);
  renderer_->End2d();
  renderer_->EndDraw(false);
  EXPECT_EQ(device_->Count("DrawIndexedPrimitive"), 0);
}

TEST_F(TextureScrollerTest, SharedTaskMovesByElapsedTimeAndEndsWithItsLastScroller) {
  auto s = TTextureScroller::Create(0, texture_);
  s->speed = TVec2(-20, 0);
  TTextureScrollerAnimTask* task = FindTextureScrollerTask();
  ASSERT_NE(task, nullptr);
  // Steps and the offset they leave: the task runs every 15 ms.
  Tick(14);
  EXPECT_EQ(s->GetOffset().x, 0.0f);
  Tick(1);  // 15 ms: -0.3 wraps to 255.7
  EXPECT_FLOAT_EQ(s->GetOffset().x, 255.7f);
  // One late run covers the full 50 ms: -20 x 0.05 = -1, where a fixed 15 ms step would give -0.3.
  Tick(50);  // 50 ms more: one texel more
  EXPECT_FLOAT_EQ(s->GetOffset().x, 254.7f);
  std::weak_ptr<TTextureScroller> weak = s;
  s.reset();
  // The task is looked for only after another due run; by then it has left both the lookup and the
  // task list.
  Tick(15);
  EXPECT_EQ(FindTextureScrollerTask(), nullptr);
  EXPECT_EQ(scope_.Platform()->GetTaskList().Size(), 0u);
  auto next = TTextureScroller::Create(0, texture_);
  EXPECT_NE(FindTextureScrollerTask(), nullptr);
}

TEST_F(TextureScrollerTest, ClockSwitchRebasesInsteadOfJumping) {
  auto s = TTextureScroller::Create(0, texture_);
  s->speed = TVec2(10, 0);
  TTextureScrollerAnimTask* task = FindTextureScrollerTask();
  TManualTimeSource gameSource(0);
  TClock game(&gameSource);
  game.Start();
  // Times from the two sources must not be subtracted from each other: the platform's stands at
  // 500, this one at 0.
  task->SetClock(&game);
  s->SetOffset(TVec2(100, 0));  // what a window sets when it makes the scroller
  gameSource.Advance(15);
  task->Step();  // first step on the new clock: base only
  EXPECT_EQ(s->GetOffset().x, 100.0f);
  // Only this interval counts: 10 x 0.1 = 1 texel, hence 101. Counting the first 15 ms too would
  // give 101.15.
  gameSource.Advance(100);
  task->Step();
  EXPECT_FLOAT_EQ(s->GetOffset().x, 101.0f);
  // The scroller and its task are still there when the local clock is destroyed, so the task has
  // to let go of it first.
  task->SetClock(nullptr);
}

TEST_F(TextureScrollerTest, PlatformGoneTakesTheSharedTaskWithIt) {
  auto s = TTextureScroller::Create(0, texture_);
  ASSERT_NE(FindTextureScrollerTask(), nullptr);
  TPlatformOptions options;
  options.time = &time_;
  // Replaces the platform while the scroller is still alive, so the task ends with its list and
  // not for want of scrollers.
  scope_.UsePlatform(options);
  EXPECT_EQ(FindTextureScrollerTask(), nullptr);
  auto next = TTextureScroller::Create(0, texture_);
  ASSERT_NE(FindTextureScrollerTask(), nullptr);
  // A pointer left over from the old platform could be non-null too, so membership in the new list
  // is what proves a new task.
  EXPECT_TRUE(scope_.Platform()->GetTaskList().Contains(FindTextureScrollerTask()));
}

}  // namespace
