// Seeded random runs of tree edits, modal pushes and pops, deletions from
// handlers, messages, timers, draws and events; after each step every
// pointer the manager keeps must be a live window (and ASan sees every use).
#include <gtest/gtest.h>

#include "engine/render/dx_context.h"
#include "engine/render/renderer.h"
#include "tests/engine/ui/window_tree_driver.h"

namespace {

TEST(WindowStress, SeededRunsKeepEveryPointerLive) {
  wdriver::Driver::OpenDisplay();
  for (uint32_t seed = 1; seed <= 40; ++seed) {
    wdriver::SeededChoices choices(seed, 6000);
    wdriver::Driver driver(&choices);
    EXPECT_TRUE(driver.Run(2000)) << "seed " << seed << ": " << driver.Failure();
  }
  EXPECT_TRUE(wdriver::Live().empty());
  TRenderer::DestroyInstance();
  SetGfxDeviceFactory(nullptr);
}

}  // namespace
