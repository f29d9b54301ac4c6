// The garden world: scroll bounds and conversion, layers by name and by
// number, and what the display device receives when the world draws (the
// game's eleven layers and a scrolling scene), on the recording device.
#include "game/garden/world/world.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_set.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "tests/engine/render/render_test_support.h"

namespace {

// Every test starts and ends without a world.
class WorldTest : public ::testing::Test {
 protected:
  void SetUp() override { cWorld::Destroy(); }
  void TearDown() override { cWorld::Destroy(); }
};

TEST_F(WorldTest, ScrollStaysInsideTheSceneAndConversionSubtractsTheTruncatedOffset) {
  struct Step {
    float dx, dy;
    float wantX, wantY;
  };
  struct Case {
    const char* what;
    int width, height;
    std::vector<Step> steps;
    TPoint screen, world;  // converted after the steps
  } cases[] = {
      {"screen-sized scene never scrolls",
       1024,
       768,
       {{-300, -40, 0, 0}, {500, 500, 0, 0}},
       {10, 10},
       {10, 10}},
      {"2048 wide: far left stops at -1024, then right stops at 0",
       2048,
       768,
       {{-5000, 0, -1024, 0}, {300, 0, -724, 0}, {1000, 0, 0, 0}, {300, 0, 0, 0}},
       {5, 6},
       {5, 6}},
      {"offset -100.7 converts as -100", 2048, 768, {{-100.7f, 0, -100.7f, 0}}, {10, 10}, {110, 10}},
      {"taller scene scrolls in y", 1024, 1000, {{0, -100, 0, -100}, {0, -500, 0, -232}}, {3, 4}, {3, 236}},
      {"scene narrower than the screen: the minimum wins", 512, 768, {{0, 0, 512, 0}}, {600, 10}, {88, 10}},
      {"a NaN delta leaves its axis alone",
       2048,
       1000,
       {{-10, -20, -10, -20}, {std::numeric_limits<float>::quiet_NaN(), -5, -10, -25}},
       {0, 0},
       {10, 25}},
  };
  for (const Case& c : cases) {
    cWorld* world = cWorld::Create(c.width, c.height);
    ASSERT_NE(world, nullptr);
    EXPECT_EQ(world->GetMaxX(), 0);
    EXPECT_EQ(world->GetMaxY(), 0);
    EXPECT_EQ(world->GetMinX(), 1024 - c.width) << c.what;
    EXPECT_EQ(world->GetMinY(), 768 - c.height) << c.what;
    for (const Step& s : c.steps) {
      world->ScrollBy(TVec2(s.dx, s.dy));
      EXPECT_FLOAT_EQ(world->GetScroll().x, s.wantX) << c.what;
      EXPECT_FLOAT_EQ(world->GetScroll().y, s.wantY) << c.what;
    }
    const TPoint got = world->ScreenToWorld(c.screen);
    EXPECT_EQ(got.x, c.world.x) << c.what;
    EXPECT_EQ(got.y, c.world.y) << c.what;
    cWorld::Destroy();
  }
}

TEST_F(WorldTest, LifecycleRegistersTheWorldWithTheFramework) {
  EXPECT_EQ(cWorld::GetInstance(), nullptr);
  cWorld* world = cWorld::Create(1024, 768);
  EXPECT_EQ(cWorld::GetInstance(), world);
  EXPECT_EQ(cWorld::Create(4000, 4000), world) << "a second Create returns the first";
  EXPECT_EQ(world->GetMinX(), 0);
  EXPECT_EQ(GetWorldHolders(), world);
  world->AddHolder(TString("effect"), 7, true, true);
  EXPECT_EQ(GetWorldHolders()->GetHolder(TString("effect")), world->GetHolder(TString("effect")));
  cWorld::Destroy();
  EXPECT_EQ(cWorld::GetInstance(), nullptr);
  EXPECT_EQ(GetWorldHolders(), nullptr);
  cWorld::Destroy();  // nothing left: no effect
  // Extreme scene sizes keep their bounds in range.
  world = cWorld::Create(std::numeric_limits<int>::min(), std::numeric_limits<int>::max());
  EXPECT_EQ(world->GetMinX(), std::numeric_limits<int>::max());
  EXPECT_EQ(world->GetMinY(), 768 - std::numeric_limits<int>::max());
}

TEST_F(WorldTest, HoldersByNameAndByLayerNumber) {
  cWorld* world = cWorld::Create(2048, 768);
  world->AddHolder(TString("first"), 3, true, true);
  world->AddHolder(TString("second"), 3, true, true);
  const auto first = world->GetHolder(TString("first"));
  const auto second = world->GetHolder(TString("second"));
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_NE(first, second) << "both are found by name";
  EXPECT_EQ(first->GetOrder(), 3);
  // A name never added: empty, and asking creates nothing.
  EXPECT_EQ(world->GetHolder(TString("nowhere")), nullptr);
  EXPECT_EQ(world->GetHolder(TString("nowhere")), nullptr);
  // Only the first of the two is scrolled.
  world->ScrollBy(TVec2(-40, 0));
  EXPECT_FLOAT_EQ(first->GetPosition().x, -40);
  EXPECT_FLOAT_EQ(second->GetPosition().x, 0);
  // A name stored again: the old holder loses its name but keeps scrolling.
  world->AddHolder(TString("first"), 9, false, false);
  const auto replaced = world->GetHolder(TString("first"));
  EXPECT_NE(replaced, first);
  EXPECT_EQ(replaced->GetOrder(), 9);
  world->ScrollBy(TVec2(-10, 0));
  EXPECT_FLOAT_EQ(first->GetPosition().x, -50);
  EXPECT_FLOAT_EQ(replaced->GetPosition().x, 0) << "added without scrolling";
  // A scrolling holder added after a scroll takes the offset at the next one.
  world->AddHolder(TString("late"), 4, true, false);
  EXPECT_FLOAT_EQ(world->GetHolder(TString("late"))->GetPosition().x, 0);
  world->ScrollBy(TVec2(0, 0));
  EXPECT_FLOAT_EQ(world->GetHolder(TString("late"))->GetPosition().x, -50);
}

// The world drawn on the recording device: one sprite per layer, each on a
// texture of its own width, so that every quad tells its layer.
class WorldDevice : public rtest::RecordingDisplayTest {
 protected:
  void SetUp() override {
    RecordingDisplayTest::SetUp();
    cWorld::Destroy();
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options);
    renderer_ = scope_.OpenDisplay();
    ASSERT_NE(renderer_, nullptr);
  }
  void TearDown() override { cWorld::Destroy(); }

  // Puts a sprite 2 * (index + 1) wide at (200, 100), its top-left corner on
  // the position, into the holder; widths tell the layers apart.
  void Mark(const std::shared_ptr<cSpriteHolder>& holder, int index) {
    auto texture = TTexture::CreateEmpty(2 * (index + 1), 4, true);
    ASSERT_NE(texture, nullptr);
    auto sprite = cSpriteExt::Create(0);
    sprite->SetTexture(texture);
    sprite->SetOffset(TVec2(0, 0));
    sprite->SetPosition(200, 100);
    holder->AddSprite(sprite);
    keep_.push_back(sprite);
  }

  // (marker index, left edge) of every quad of one world draw, in order.
  std::vector<std::pair<int, float>> Draw(cWorld& world) {
    EXPECT_TRUE(renderer_->BeginDraw(false));
    EXPECT_TRUE(renderer_->Begin2d());
    device_->ClearCalls();
    world.Draw();
    renderer_->End2d();
    renderer_->EndDraw(false);
    std::vector<std::pair<int, float>> out;
    for (const TRecordedCall& call : device_->Calls()) {
      if (call.op != "DrawPrimitive" || call.vertices.size() != 4 * sizeof(TColoredVertex)) continue;
      TColoredVertex v[4];
      std::memcpy(v, call.vertices.data(), sizeof v);
      float left = v[0].x, right = v[0].x;
      for (const TColoredVertex& c : v) {
        left = std::min(left, c.x);
        right = std::max(right, c.x);
      }
      out.emplace_back(static_cast<int>(std::lround((right - left) / 2)) - 1, left);
    }
    return out;
  }

  TManualTimeSource time_{0};
  TScopedPlatformTimeSource platformTime_{&time_};
  TRenderer* renderer_ = nullptr;
  std::vector<std::shared_ptr<TSprite>> keep_;
};

TEST_F(WorldDevice, TheGamesTwelveLayersDrawInLayerOrderWithoutThePostDrawLayers) {
  cWorld* world = CreateGardenWorld();
  ASSERT_EQ(world, cWorld::GetInstance());
  struct Layer {
    const char* name;
    int number;
  } layers[] = {{"laboratory", 12},
                {"interface_post_draw", 11},
                {"mirror_post_draw", 20},
                {"interface", 8},
                {"effect", 7},
                {"effect_upg", 6},
                {"night", 5},
                {"objects", 4},
                {"buildings", 3},
                {"terrain", 2},
                {"back", 1},
                {"pre-terrain", 0}};
  // Marked in reverse, so that the drawing order is the world's, not ours.
  for (const Layer& layer : layers) {
    auto holder = world->GetHolder(TString(layer.name));
    ASSERT_NE(holder, nullptr) << layer.name;
    EXPECT_EQ(holder->GetOrder(), layer.number) << layer.name;
    Mark(holder, layer.number);
  }
  EXPECT_EQ(world->GetScroll().x, 0);
  EXPECT_EQ(world->GetScroll().y, 0);
  world->ScrollBy(TVec2(-300, -300));  // a screen-sized scene does not move
  std::vector<std::pair<int, float>> want;
  for (int n = 0; n <= 8; ++n) want.emplace_back(n, 200.0f);
  EXPECT_EQ(Draw(*world), want);
  // The post-draw layers draw when their owners ask (the laboratory's too:
  // the garden beneath never draws it).
  EXPECT_EQ(world->GetHolder(TString("laboratory"))->Size(), 1u);
  EXPECT_EQ(world->GetHolder(TString("interface_post_draw"))->Size(), 1u);
  EXPECT_EQ(world->GetHolder(TString("mirror_post_draw"))->Size(), 1u);
}

TEST_F(WorldDevice, ScrollingLayersMoveTogetherAndFixedOnesStay) {
  cWorld* world = cWorld::Create(3000, 768);
  world->AddHolder(TString("ground"), 1, true, true);
  world->AddHolder(TString("hud"), 5, false, true);
  world->AddHolder(TString("ground_again"), 1, true, true);  // same number: neither drawn nor scrolled
  world->AddHolder(TString("board"), 2, true, false);
  Mark(world->GetHolder(TString("ground")), 1);
  Mark(world->GetHolder(TString("hud")), 5);
  Mark(world->GetHolder(TString("ground_again")), 3);
  Mark(world->GetHolder(TString("board")), 2);
  world->ScrollBy(TVec2(-150.5f, 0));
  const std::vector<std::pair<int, float>> want = {{1, 49.5f}, {5, 200.0f}};
  EXPECT_EQ(Draw(*world), want);
  EXPECT_FLOAT_EQ(world->GetHolder(TString("board"))->GetPosition().x, -150.5f);
  EXPECT_FLOAT_EQ(world->GetHolder(TString("ground_again"))->GetPosition().x, 0);
}

}  // namespace
