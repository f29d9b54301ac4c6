/*
 * Checks what the particle renderer hands to the graphics device: corner positions, texture
 * coordinates, packed colours, indices and the split into calls. A test loads a short script into
 * a system, spawns with CreateParticles and gives the system to the fixture's Draw, which draws
 * one frame and returns its draw calls; Vertices turns a call's bytes back into vertices. No test
 * here calls Update, so particles are drawn with the values they were spawned with. The second
 * fixture adds the sample sheet, for quads that pick a frame of their texture.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "engine/core/settings.h"
#include "engine/particles/particle_renderer.h"
#include "engine/particles/particle_system.h"
#include "engine/render/animated_texture.h"
#include "engine/render/render_assets.h"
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
    // A test may draw more than once, and calls left from an earlier frame would be counted as
    // this one's.
    device_->ClearCalls();
    EXPECT_TRUE(r_->BeginDraw(false));
    EXPECT_TRUE(r_->Begin2d());
    system.Draw(offset);
    std::vector<TRecordedCall> draws;
    for (const auto& c : device_->Calls()) {
      if (c.op == "DrawPrimitive" || c.op == "DrawIndexedPrimitive") draws.push_back(c);
    }
    // Read before End2d, so that this is the mode the particle draw left behind and not one set as
    // the block closes.
    blendAfter_ = r_->GetDisplayHandler()->Data().blendMode;
    r_->End2d();
    r_->EndDraw(true);
    return draws;
  }
  // The recording holds raw bytes: their number over the vertex size gives the vertex count, and
  // the copy avoids reading the buffer through a pointer of another type.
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
  // Each quad is two triangles, TL TR BL and TR BR BL. A quad's indices are the first one's plus 4
  // for each quad before it, so the third starts at 8.
  EXPECT_EQ(draws[0].indices,
            (std::vector<uint16_t>{0, 1, 2, 1, 3, 2, 4, 5, 6, 5, 7, 6, 8, 9, 10, 9, 11, 10}));
  const auto v = Vertices(draws[0]);
  // Centre (100, 50) + offset - 0.5; size 10; corners TL, TR, BL, BR.
  const float expected[4][4] = {
      {114.5f, 74.5f, 0, 0}, {124.5f, 74.5f, 1, 0}, {114.5f, 84.5f, 0, 1}, {124.5f, 84.5f, 1, 1}};
  // Across, 100 + 20 - 0.5 = 119.5, and half of 10 to each side gives 114.5 and 124.5. These
  // values are exact in a float, so plain equality works.
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(v[i].x, expected[i][0]) << i;
    EXPECT_EQ(v[i].y, expected[i][1]) << i;
    EXPECT_EQ(v[i].z, 0.25f);
    EXPECT_EQ(v[i].u, expected[i][2]);
    EXPECT_EQ(v[i].v, expected[i][3]);
    // Packed as alpha, red, green, blue. 0.5 x 255 = 127.5 is cut to 127 (7F), not rounded up.
    EXPECT_EQ(v[i].diffuse, 0xFFFF7F00u);
    EXPECT_EQ(v[i].specular, 0xFFFFFFFFu);
    EXPECT_EQ(v[i].w, 0.5f);
  }
  // The additive mode is set for the draw and normal blending restored.
  EXPECT_EQ(blendAfter_, kBlendNormal);
}

// The default up vector is (0, -1), so (1, 0) is a quarter turn. The centre is 50.5 - 0.5 = 50 and
// half the size is 10: the corner 10 left and 10 above turns to 10 right and 10 above, (60, 40).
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

// The factor scales alpha alone, and the product is clamped before packing: 0.5 x 1 gives 7F,
// while 3 x 0.5 = 1.5 stops at FF. Fractions are cut, so 0.25 x 255 = 63.75 becomes 3F.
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

// Room is made by capacity, not by live count: 2 x 100 quads need 800 vertices and 1,200 indices
// though one particle lives. The second system's 150 quads fit into those 200, so nothing grows.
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
  // The inner block has destroyed the system and its renderer with it, which brings the count of
  // users of the shared arrays to zero.
  EXPECT_EQ(T2dParticleRenderer::GetLiveRendererCount(), 0);
  EXPECT_EQ(T2dParticleRenderer::GetSharedVertexCount(), 0u);
}

// With this setting a quad repeats its two shared corners and uses no indices: 2 particles x 6 =
// 12 vertices. At position 0 and scale 2 the centre is -0.5 and the edges lie at -1.5 and 0.5.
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

// 16,384 quads have 65,536 vertices, and the last one's number, 65,535, is the largest a 16-bit
// index holds. The other 3,616 quads go into a second call, whose indices start again from 0.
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
  // One 0.5 is the pixel offset, the other is half of the default scale 1. The comparison relies
  // on quads being drawn in live-list order.
  EXPECT_EQ(second[0].x, live[16384][0] - 0.5f - 0.5f);
}

// The sample sheet sparkle.xml: frames (x, y, w, h, registration) small
// (0, 0, 8, 8, 4/4), medium (8, 0, 12, 12, 6/6), large (20, 0, 16, 16,
// 8/8), askew (36, 0, 10, 10, 3/3) on a 46 x 16 sheet.
class AnimatedParticleRendering : public ParticleRendering {
 protected:
  void SetUp() override {
    ParticleRendering::SetUp();
    scope_.UseFileIndex().UseAssetManager();
    RegisterRenderAssetLoaders();
    ptest::IndexSamples();
  }
  // One particle at (100, 50), scale 2, on frame f; its four vertices.
  std::vector<TColoredVertex> Frame(float frame) {
    TLuaParticleSystem system;
    EXPECT_TRUE(Load(system,
                     "SetNumParticles(1)\nSetTexture('assets/fx/sparkle.xml')\n"
                     "pPosition:Init(Vec2(100, 50))\npScale:Init(2)\npFrame:Init(" +
                         std::to_string(frame) + ")"));
    auto* renderer = static_cast<T2dParticleRenderer*>(system.GetRenderer());
    EXPECT_NE(renderer->GetTexture(), nullptr);
    system.CreateParticles(1);
    const auto draws = Draw(system);
    EXPECT_EQ(draws.size(), 1u);
    return draws.empty() ? std::vector<TColoredVertex>() : Vertices(draws[0]);
  }
  // (left, top, right, bottom) of the quad and its texture corners.
  static std::vector<float> Box(const std::vector<TColoredVertex>& v) {
    return {v[0].x, v[0].y, v[3].x, v[3].y, v[0].u, v[0].v, v[3].u, v[3].v};
  }
};

// Texture coordinates are fractions of the surface, so the test divides by the surface's own size
// and does not assume 46 x 16. Frame 2.7 is cut to 2, x 20 to 36 of the sheet, yet the quad stays
// 8 x 2 = 16 wide.
TEST_F(AnimatedParticleRendering, WithoutTheSettingFramesOnlyPickTheirPartOfTheSheet) {
  const TPoint surface = TAnimatedTexture::Get("assets/fx/sparkle.xml")->GetSurfaceSize();
  const float w = static_cast<float>(surface.x), h = static_cast<float>(surface.y);
  // The base size is the texture's (its current frame, 8 x 8) whatever the frame.
  EXPECT_EQ(Box(Frame(0)), (std::vector<float>{91.5f, 41.5f, 107.5f, 57.5f, 0, 0, 8 / w, 8 / h}));
  EXPECT_EQ(Box(Frame(2.7f)), (std::vector<float>{91.5f, 41.5f, 107.5f, 57.5f, 20 / w, 0, 36 / w, 16 / h}));
}

// Here the quad takes its frame's own size and starts at 99.5 less the registration point times
// the scale. Frame 1: 99.5 - 6 x 2 = 87.5, and 12 x 2 further on is 111.5.
TEST_F(AnimatedParticleRendering, WithTheSettingFramesKeepTheFirstFramesRegistrationPoint) {
  SetConfig(kSettingAnimatedParticles, "1");
  const TPoint surface = TAnimatedTexture::Get("assets/fx/sparkle.xml")->GetSurfaceSize();
  const float w = static_cast<float>(surface.x), h = static_cast<float>(surface.y);
  // Frame 0 (8 x 8 at scale 2) centred on the particle.
  EXPECT_EQ(Box(Frame(0)), (std::vector<float>{91.5f, 41.5f, 107.5f, 57.5f, 0, 0, 8 / w, 8 / h}));
  // Centred frames of other sizes stay centred.
  EXPECT_EQ(Box(Frame(1)), (std::vector<float>{87.5f, 37.5f, 111.5f, 61.5f, 8 / w, 0, 20 / w, 12 / h}));
  EXPECT_EQ(Box(Frame(2)), (std::vector<float>{83.5f, 33.5f, 115.5f, 65.5f, 20 / w, 0, 36 / w, 16 / h}));
  // Registration (3, 3) of a 10 x 10 frame: that point lands where frame 0's
  // (4, 4) does, the particle's centre 99.5, so the quad starts 3 x 2 before it.
  EXPECT_EQ(Box(Frame(3)), (std::vector<float>{93.5f, 43.5f, 113.5f, 63.5f, 36 / w, 0, 46 / w, 10 / h}));
}

}  // namespace
