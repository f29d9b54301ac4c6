#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/settings.h"
#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_system.h"
#include "engine/render/renderer.h"
#include "tests/engine/particles/particle_test_support.h"
#include "tests/engine/render/render_test_support.h"

namespace {

using ptest::Load;

// Draws particle systems on the recording device inside a 2D block.
class ParticleRendering : public rtest::RecordingDisplayTest {
 protected:
  void SetUp() override {
    RecordingDisplayTest::SetUp();
    r_ = scope_.OpenDisplay();
    ASSERT_NE(r_, nullptr);
  }
  // Draws the system at offset and returns the draw calls it made.
  std::vector<TRecordedCall> Draw(TLuaParticleSystem& system, TVec3 offset = TVec3(0, 0, 0)) {
    device_->ClearCalls();
    EXPECT_TRUE(r_->BeginDraw(false));
    EXPECT_TRUE(r_->Begin2d());
    system.Draw(offset);
    std::vector<TRecordedCall> draws;
    for (const auto& c : device_->Calls()) {
      if (c.op == "DrawPrimitive" || c.op == "DrawIndexedPrimitive") draws.push_back(c);
    }
    blendAfter_ = r_->GetDisplayHandler()->Data().blendMode;
    r_->End2d();
    r_->EndDraw(true);
    return draws;
  }
  static std::vector<TColoredVertex> Vertices(const TRecordedCall& call) {
    std::vector<TColoredVertex> v(call.vertices.size() / sizeof(TColoredVertex));
    std::memcpy(v.data(), call.vertices.data(), v.size() * sizeof(TColoredVertex));
    return v;
  }

  TRenderer* r_ = nullptr;
  int blendAfter_ = -1;
  thornmere_test::LogCapture log_;
};

TEST_F(ParticleRendering, OneIndexedCallOfFourVerticesPerParticle) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system,
                   "SetNumParticles(8)\npPosition:Init(Vec2(100, 50))\npScale:Init(10)\n"
                   "pColor:Init(Color(1, 0.5, 0, 1))\nSetBlendMode(kBlendAdditiveAlpha)"));
  system.CreateParticles(3);
  const auto draws = Draw(system, TVec3(20, 30, 0.25f));
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].op, "DrawIndexedPrimitive");
  EXPECT_EQ(draws[0].args[0], kPrimitiveTriangleList);
  EXPECT_EQ(draws[0].args[2], 12);  // vertices
  EXPECT_EQ(draws[0].args[3], 18);  // indices
  EXPECT_EQ(draws[0].indices,
            (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 8, 9, 10, 9, 11, 10}));
  const auto v = Vertices(draws[0]);
  // Centre (100, 50) + offset - 0.5; size 10; corners TL, TR, BL, BR.
  const float expected[4][4] = {
      {114.5f, 74.5f, 0, 0}, {124.5f, 74.5f, 1, 0}, {114.5f, 84.5f, 0, 1}, {124.5f, 84.5f, 1, 1}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_EQ(v[i].z, 0.25f);
    EXPECT_EQ(v[i].u, expected[i][2]);
    EXPECT_EQ(v[i].v, expected[i][3]);
    EXPECT_EQ(v[i].diffuse, 0xFFFF7F00u);
    EXPECT_EQ(v[i].specular, 0xFFFFFFFFu);
    EXPECT_EQ(v[i].w, 0.5f);
  }
  // The additive mode is set for the draw and normal blending restored.
  EXPECT_EQ(blendAfter_, kBlendNormal);
}

TEST_F(ParticleRendering, UpVectorRotatesTheQuadClockwise) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system,
                   "SetNumParticles(2)\npPosition:Init(Vec2(50.5, 50.5))\npScale:Init(Vec2(20, 0)[1])\n"
                   "pUp:Init(Vec2(1, 0))"));
  system.CreateParticles(1);
  const auto v = Vertices(Draw(system)[0]);
  // The top-left corner of the unrotated quad lands top-right, and so on.
  EXPECT_EQ(v[0].x, 60.0f);
  EXPECT_EQ(v[0].y, 40.0f);
  EXPECT_EQ(v[1].x, 60.0f);
  EXPECT_EQ(v[1].y, 60.0f);
  EXPECT_EQ(v[2].x, 40.0f);
  EXPECT_EQ(v[2].y, 40.0f);
  EXPECT_EQ(v[3].x, 40.0f);
  EXPECT_EQ(v[3].y, 60.0f);
}

TEST_F(ParticleRendering, DrawFactorScalesTheAlphaByteAndChannelsSaturate) {
  struct {
    float factor;
    const char* color;
    uint32_t diffuse;
  } cases[] = {
      {0.5f, "Color(1, 1, 1, 1)", 0x7FFFFFFFu},
      {1.0f, "Color(1, 1, 1, 1)", 0xFFFFFFFFu},
      {1.0f, "Color(0.5, 0.25, 0, 0.5)", 0x7F7F3F00u},
      // Out of range: clamped per channel, no spill into the neighbours.
      {1.0f, "Color(2, -1, 0.5, -0.25)", 0x00FF007Fu},
      {1.0f, "Color(0, 0, 0, 1.5)", 0xFF000000u},
      {3.0f, "Color(0, 0, 0, 0.5)", 0xFF000000u},
  };
  for (const auto& c : cases) {
    TLuaParticleSystem system;
    ASSERT_TRUE(Load(system, std::string("SetNumParticles(1)\npColor:Init(") + c.color + ")"));
    system.SetDrawFactor(c.factor);
    system.CreateParticles(1);
    EXPECT_EQ(Vertices(Draw(system)[0])[0].diffuse, c.diffuse) << c.color << " x" << c.factor;
  }
}

TEST_F(ParticleRendering, SharedArraysGrowToTwiceTheCapacityAndNeverShrink) {
  TLuaParticleSystem a;
  ASSERT_TRUE(Load(a, "SetNumParticles(100)"));
  a.CreateParticles(1);
  Draw(a);
  EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCount(), 800u);
  EXPECT_EQ(T2dParticleRenderer::GetSharedIndexCount(), 1200u);
  TLuaParticleSystem b;
  ASSERT_TRUE(Load(b, "SetNumParticles(150)"));
  b.CreateParticles(1);
  Draw(b);
  EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCount(), 800u);
  EXPECT_EQ(T2dParticleRenderer::GetSharedIndexCount(), 1200u);
}

TEST_F(ParticleRendering, ArraysGoWithTheLastRenderer) {
  {
    TLuaParticleSystem a;
    ASSERT_TRUE(Load(a, "SetNumParticles(10)"));
    a.CreateParticles(1);
    Draw(a);
    EXPECT_EQ(T2dParticleRenderer::GetLiveRendererCount(), 1);
    EXPECT_GT(T2dParticleRenderer::GetSharedVertexCount(), 0u);
  }
  EXPECT_EQ(T2dParticleRenderer::GetLiveRendererCount(), 0);
  EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCount(), 0u);
}

TEST_F(ParticleRendering, BrokenIndexedVertsDrawsSixVerticesWithoutIndices) {
  SetConfig("brokenindexedverts", "1");
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "SetNumParticles(4)\npScale:Init(2)"));
  system.CreateParticles(2);
  const auto draws = Draw(system);
  ASSERT_EQ(draws.size(), 1u);
  EXPECT_EQ(draws[0].op, "DrawPrimitive");
  EXPECT_EQ(draws[0].args[0], kPrimitiveTriangleList);
  const auto v = Vertices(draws[0]);
  ASSERT_EQ(v.size(), 12u);
  const float corners[6][2] = {{-1.5f, -1.5f}, {0.5f, -1.5f}, {-1.5f, 0.5f},
                               {0.5f, -1.5f},  {0.5f, 0.5f},  {-1.5f, 0.5f}};
  for (int i = 0; i < 6; ++i) {
    EXPECT_EQ(v[i].x, corners[i][0]) << i;
    EXPECT_EQ(v[i].y, corners[i][1]) << i;
  }
  EXPECT_EQ(v[4].u, 1.0f);
  EXPECT_EQ(v[5].u, 0.0f);
  EXPECT_EQ(v[5].v, 1.0f);
}

TEST_F(ParticleRendering, NothingAliveDrawsNothing) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "SetNumParticles(4)"));
  EXPECT_TRUE(Draw(system).empty());
}

TEST_F(ParticleRendering, SixteenBitIndicesDrawInCallsOfAtMost16384Quads) {
  TLuaParticleSystem system;
  ASSERT_TRUE(Load(system, "SetNumParticles(20000)\npPosition:Init(fRange(Vec2(0, 0), Vec2(1000, 700)))"));
  system.CreateParticles(20000);
  const auto draws = Draw(system);
  ASSERT_EQ(draws.size(), 2u);
  EXPECT_EQ(draws[0].args[2], 16384 * 4);
  EXPECT_EQ(draws[0].args[3], 16384 * 6);
  EXPECT_EQ(draws[1].args[2], (20000 - 16384) * 4);
  for (const auto& d : draws) {
    for (uint16_t i : d.indices) ASSERT_LT(i, d.args[2]);
  }
  // The second call's first quad is particle 16384.
  const auto second = Vertices(draws[1]);
  const auto live = ptest::LiveParticles(system);
  EXPECT_EQ(second[0].x, live[16384][0] - 0.5f - 0.5f);
}

}  // namespace
