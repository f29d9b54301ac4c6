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

// Read by AddressSanitizer's runtime in the sanitizer builds (unused elsewhere); options
// given in ASAN_OPTIONS still win. The GL driver, loaded at run time, gives its threads
// dynamic thread-local blocks, and the runtime's tracking of such blocks (through
// __tls_get_addr) goes stale with this C library: the leak check at exit then crashes
// while reading a driver thread's blocks ("Tracer caught signal 11"). Without the
// tracking, static thread-local storage (ours included) is still scanned for pointers.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "offscreen", 0);
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  setenv("THORNMERE_BIN_DIR", THORNMERE_TEST_BIN_DIR, 0);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
