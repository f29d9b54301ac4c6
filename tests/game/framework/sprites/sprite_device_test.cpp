// Game sprites and sprite holders as the display device sees them: the
// quads (corners, texture coordinates, vertex alpha) and the blend factors
// in force at each draw, recorded by the recording device under the real
// renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

#include "engine/core/timesource.h"
#include "engine/render/texture.h"
#include "engine/render/vertex_set.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "tests/engine/render/render_test_support.h"

namespace {

// One textured quad as it reached the device.
struct Quad {
  float left, top, right, bottom;  // bounding box of the four corners
  float x0, y0;                    // the first corner (tells mirroring and turning apart)
  float u0, u1;                    // the smallest and largest u
  uint32_t alpha;                  // the vertex alpha byte
  uint32_t destBlend;              // destination blend factor at the draw
};

class SpriteDevice : public rtest::RecordingDisplayTest {
 protected:
  void SetUp() override {
    RecordingDisplayTest::SetUp();
    TPlatformOptions options;
    options.time = &time_;
    scope_.UsePlatform(options);
    renderer_ = scope_.OpenDisplay();
    ASSERT_NE(renderer_, nullptr);
    // 8 x 4: every quad below has a size of its own.
    texture_ = TTexture::CreateEmpty(8, 4, true);
    ASSERT_NE(texture_, nullptr);
  }

  // Runs the drawing inside a 2D block and returns the quads the device got,
  // each with the destination blend factor set last before it.
  std::vector<Quad> Record(const std::function<void()>& draw) {
    EXPECT_TRUE(renderer_->BeginDraw(false));
    EXPECT_TRUE(renderer_->Begin2d());
    uint32_t destBlend = device_->GetRenderState(TGfxRS::DestBlend);
    device_->ClearCalls();
    draw();
    renderer_->End2d();
    renderer_->EndDraw(false);
    std::vector<Quad> quads;
    for (const TRecordedCall& call : device_->Calls()) {
      if (call.op == "SetRenderState" && call.args[0] == int64_t(TGfxRS::DestBlend))
        destBlend = uint32_t(call.args[1]);
      if (call.op != "DrawPrimitive") continue;
      EXPECT_EQ(call.vertices.size(), 4 * sizeof(TColoredVertex));
      if (call.vertices.size() != 4 * sizeof(TColoredVertex)) continue;
      TColoredVertex v[4];
      std::memcpy(v, call.vertices.data(), sizeof v);
      Quad q{v[0].x, v[0].y, v[0].x, v[0].y, v[0].x, v[0].y, v[0].u, v[0].u, v[0].diffuse >> 24, destBlend};
      for (const TColoredVertex& c : v) {
        q.left = std::min(q.left, c.x);
        q.top = std::min(q.top, c.y);
        q.right = std::max(q.right, c.x);
        q.bottom = std::max(q.bottom, c.y);
        q.u0 = std::min(q.u0, c.u);
        q.u1 = std::max(q.u1, c.u);
        EXPECT_EQ(c.diffuse >> 24, q.alpha) << "one alpha for the whole quad";
      }
      quads.push_back(q);
    }
    return quads;
  }

  std::shared_ptr<cSpriteExt> Sprite(float x, float y, int layer = 0) {
    auto s = cSpriteExt::Create(layer);
    s->SetTexture(texture_);
    s->SetPosition(x, y);
    return s;
  }

  TManualTimeSource time_{0};
  TScopedPlatformTimeSource platformTime_{&time_};
  TRenderer* renderer_ = nullptr;
  std::shared_ptr<TTexture> texture_;
};

void ExpectQuad(const Quad& got, const Quad& want, const std::string& what) {
  EXPECT_NEAR(got.left, want.left, 1e-3) << what;
  EXPECT_NEAR(got.top, want.top, 1e-3) << what;
  EXPECT_NEAR(got.right, want.right, 1e-3) << what;
  EXPECT_NEAR(got.bottom, want.bottom, 1e-3) << what;
  EXPECT_NEAR(got.x0, want.x0, 1e-3) << what;
  EXPECT_NEAR(got.y0, want.y0, 1e-3) << what;
  EXPECT_NEAR(got.u0, want.u0, 1e-6) << what;
  EXPECT_NEAR(got.u1, want.u1, 1e-6) << what;
  EXPECT_EQ(got.alpha, want.alpha) << what;
  EXPECT_EQ(got.destBlend, want.destBlend) << what;
}

constexpr uint32_t kNormal = kGfxBlendInvSrcAlpha;  // destination factor of normal blending
constexpr uint32_t kAdditive = kGfxBlendOne;

// An 8 x 4 texture on a sprite at (100, 50): the draw parameters and the
// wrapper's settings, one at a time, as the device receives them.
TEST_F(SpriteDevice, ParametersAndWrapperSettingsReachTheDevice) {
  struct Case {
    const char* what;
    std::function<void(cSpriteExt&)> set;
    Quad want;
  } cases[] = {
      {"plain: centred", [](cSpriteExt&) {}, {96, 48, 104, 52, 96, 48, 0, 1, 255, kNormal}},
      {"scale 2", [](cSpriteExt& s) { s.SetScale(2, 2); }, {92, 46, 108, 54, 92, 46, 0, 1, 255, kNormal}},
      {"scale 2 by 1",
       [](cSpriteExt& s) { s.SetScale(2, 1); },
       {92, 48, 108, 52, 92, 48, 0, 1, 255, kNormal}},
      {"alpha 0.5", [](cSpriteExt& s) { s.SetAlpha(0.5f); }, {96, 48, 104, 52, 96, 48, 0, 1, 127, kNormal}},
      {"alpha above 1",
       [](cSpriteExt& s) { s.SetAlpha(1.5f); },
       {96, 48, 104, 52, 96, 48, 0, 1, 255, kNormal}},
      {"quarter turn: 4 wide, 8 high",
       [](cSpriteExt& s) { s.SetRotation(std::numbers::pi_v<float> / 2); },
       {98, 46, 102, 54, 102, 46, 0, 1, 255, kNormal}},
      {"source rectangle: the middle half",
       [](cSpriteExt& s) { s.SetSourceRect(2, 0, 6, 4); },
       {98, 48, 102, 52, 98, 48, 0.25f, 0.75f, 255, kNormal}},
      {"mirrored: first corner on the right",
       [](cSpriteExt& s) { s.SetHFlip(); },
       {96, 48, 104, 52, 104, 48, 0, 1, 255, kNormal}},
      {"mirror cleared",
       [](cSpriteExt& s) { s.SetHFlip(), s.ClearHFlip(); },
       {96, 48, 104, 52, 96, 48, 0, 1, 255, kNormal}},
      {"offset: that image point on the position",
       [](cSpriteExt& s) { s.SetOffset(TVec2(0, 0)); },
       {100, 50, 108, 54, 100, 50, 0, 1, 255, kNormal}},
      {"offset cleared",
       [](cSpriteExt& s) { s.SetOffset(TVec2(0, 0)), s.ClearOffset(); },
       {96, 48, 104, 52, 96, 48, 0, 1, 255, kNormal}},
      {"additive by SetBlendMode",
       [](cSpriteExt& s) { s.SetBlendMode(kBlendAdditiveAlpha); },
       {96, 48, 104, 52, 96, 48, 0, 1, 255, kAdditive}},
      {"additive by the wrapper's SetLayer",
       [](cSpriteExt& s) { s.cDrawSpecWrapper::SetLayer(kBlendAdditiveAlpha); },
       {96, 48, 104, 52, 96, 48, 0, 1, 255, kAdditive}},
      {"sprite layer leaves blending alone",
       [](cSpriteExt& s) { s.SetLayer(kBlendAdditiveAlpha); },
       {96, 48, 104, 52, 96, 48, 0, 1, 255, kNormal}},
  };
  for (const Case& c : cases) {
    auto s = Sprite(100, 50);
    c.set(*s);
    const std::vector<Quad> quads = Record([&] { s->Draw(TDrawSpec(), -1); });
    ASSERT_EQ(quads.size(), 1u) << c.what;
    ExpectQuad(quads[0], c.want, c.what);
  }
  // Hidden, or without a texture: nothing reaches the device.
  auto hidden = Sprite(100, 50);
  hidden->SetVisible(false);
  EXPECT_TRUE(Record([&] { hidden->Draw(TDrawSpec(), -1); }).empty());
  auto bare = cSpriteExt::Create(0);
  EXPECT_TRUE(Record([&] { bare->Draw(TDrawSpec(), -1); }).empty());
}

// Three sprites in a holder (x 10, 30 and 50; layers 2, 1, 2), under the
// holder's settings: the device gets them lowest layer first, equal layers
// in the order added, moved and scaled by the holder, never faded by it,
// each with its own blending.
TEST_F(SpriteDevice, HolderDrawsItsSpritesInLayerOrderUnderItsPlacement) {
  struct Case {
    const char* what;
    std::function<void(cSpriteHolder&)> set;
    std::vector<float> lefts;  // left edges, in drawing order
    float top;
    std::vector<uint32_t> destBlends;
  } cases[] = {
      {"as placed", [](cSpriteHolder&) {}, {6, 26, 46}, 48, {kAdditive, kNormal, kNormal}},
      {"moved by (100, 20)",
       [](cSpriteHolder& h) { h.SetPosition(100, 20); },
       {106, 126, 146},
       68,
       {kAdditive, kNormal, kNormal}},
      {"scaled 2: positions and sizes double",
       [](cSpriteHolder& h) { h.SetScale(2, 2); },
       {12, 52, 92},
       96,
       {kAdditive, kNormal, kNormal}},
      {"alpha 0.5 is not applied",
       [](cSpriteHolder& h) { h.SetAlpha(0.5f); },
       {6, 26, 46},
       48,
       {kAdditive, kNormal, kNormal}},
      {"additive holder: its sprites keep their own",
       [](cSpriteHolder& h) { h.SetBlendMode(kBlendAdditiveAlpha); },
       {6, 26, 46},
       48,
       {kAdditive, kNormal, kNormal}},
  };
  for (const Case& c : cases) {
    cSpriteHolder holder;
    c.set(holder);
    auto a = Sprite(30, 50, 2), b = Sprite(10, 50, 1), d = Sprite(50, 50, 2);
    b->SetBlendMode(kBlendAdditiveAlpha);
    holder.AddSprite(a);
    holder.AddSprite(b);
    holder.AddSprite(d);
    const std::vector<Quad> quads = Record([&] { holder.Draw(); });
    ASSERT_EQ(quads.size(), c.lefts.size()) << c.what;
    for (std::size_t i = 0; i < quads.size(); ++i) {
      EXPECT_NEAR(quads[i].left, c.lefts[i], 1e-3) << c.what << " #" << i;
      EXPECT_NEAR(quads[i].top, c.top, 1e-3) << c.what << " #" << i;
      EXPECT_EQ(quads[i].alpha, 255u) << c.what << " #" << i;
      EXPECT_EQ(quads[i].destBlend, c.destBlends[i]) << c.what << " #" << i;
    }
  }
}

// Changes made through the holder, and sprites leaving it, show in the
// next frame's draws; a sprite's direct layer change does not move it.
TEST_F(SpriteDevice, HolderChangesShowInTheNextFrame) {
  cSpriteHolder holder;
  auto a = Sprite(10, 50, 0), b = Sprite(30, 50, 0), c = Sprite(50, 50, 0);
  for (const auto& s : {a, b, c}) holder.AddSprite(s);
  auto lefts = [&] {
    std::vector<float> out;
    for (const Quad& q : Record([&] { holder.Draw(); })) out.push_back(q.left);
    return out;
  };
  struct Step {
    const char* what;
    std::function<void()> act;
    std::vector<float> lefts;
  } steps[] = {
      {"added a, b, c", [] {}, {6, 26, 46}},
      {"a's own layer raised", [&] { a->SetLayer(5); }, {6, 26, 46}},
      {"a raised through the holder", [&] { holder.SetSpriteLayer(a, 5); }, {26, 46, 6}},
      {"b removed", [&] { holder.RemoveSprite(b); }, {46, 6}},
      {"c hidden", [&] { c->SetVisible(false); }, {6}},
  };
  for (const Step& step : steps) {
    step.act();
    EXPECT_EQ(lefts(), step.lefts) << step.what;
  }
}

}  // namespace
