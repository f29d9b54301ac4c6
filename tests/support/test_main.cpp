// Entry point of every test binary: tests run headless, and find the built
// tools through THORNMERE_BIN_DIR. Values already in the environment win.
#include <gtest/gtest.h>

#include <cstdlib>

#include "tests/support/source_dir.h"

namespace thornmere_test {

const std::string& SourceDir() {
  static const std::string dir = THORNMERE_TEST_SOURCE_DIR;
  return dir;
}

const std::string& BuildDir() {
  static const std::string dir = THORNMERE_TEST_BUILD_DIR;
  return dir;
}

}  // namespace thornmere_test

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("THORNMERE_BIN_DIR", THORNMERE_TEST_BIN_DIR, 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
