// The first garden mid-day on a hidden OpenGL window, with its real beds
// and flowers, its six butterflies and eight pests from the factory (two
// behind eyes): the device batches quads until the texture changes, so a
// frame's draw calls are the runs of one texture in the order the garden
// draws its sprites (an effect's particles join the batch when they bind
// the same texture), whether the garden draws them or the same quads and
// particles are handed to the device one by one. Checked at several moments of the
// day, as the pests walk and eat and the butterflies fly.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/renderer.h"
#include "tests/support/garden/garden_frame_scene.h"

namespace {

using FrameQuads = std::vector<thornmere_test::GardenFrameScene::Quad>;

// One frame on the device; its statistics.
template <class Draw>
TGfxFrameStats FrameDrawn(Draw draw) {
  TRenderer* r = TRenderer::GetInstance();
  if (r->BeginDraw(false)) {
    if (r->Begin2d()) {
      draw();
      r->End2d();
    }
    r->EndDraw(true);
  }
  return r->GetLastFrameStats();
}

class GardenFrameDraw : public thornmere_test::GardenFrameScene {};

TEST_F(GardenFrameDraw, DrawCallsAreTheRunsOfOneTextureInTheGardensOrder) {
  ASSERT_EQ(BuildGarden(), "");
  EXPECT_EQ(Butterflies(), 6);
  int planted = 0;
  for (int i = 0; i < kBeds; ++i)
    planted += screen->GetBeds()[static_cast<std::size_t>(i)]->GetCurrentPlant() != nullptr;
  EXPECT_EQ(planted, kBeds);
  int hidden = 0;
  for (const auto& pest : pests) hidden += pest->GetDecoy() != nullptr;
  EXPECT_EQ(hidden, kBehindEyes);

  for (int moment = 0; moment < 6; ++moment) {
    for (int i = 0; i < 15; ++i) Step();
    FrameDrawn([] { DrawGarden(); });  // the sprites write their drawing parameters
    const FrameQuads quads = DrawOrder();
    const unsigned runs = TextureRuns(quads);
    const TGfxFrameStats garden = FrameDrawn([] { DrawGarden(); });
    const TGfxFrameStats flat = FrameDrawn([&] {
      for (const auto& q : quads) q.Draw();
    });
    EXPECT_GT(quads.size(), static_cast<std::size_t>(kBeds + 6 + kPests)) << "moment " << moment;
    EXPECT_EQ(garden.drawCalls, runs) << "moment " << moment << ", " << quads.size() << " quads";
    EXPECT_EQ(flat.drawCalls, runs) << "moment " << moment;
  }
}

}  // namespace
