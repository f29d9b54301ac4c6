// The main window and its GL context, headless under the offscreen driver.
#include "engine/sys/sdl/window.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "tests/support/scratch_folder.h"
#include "tests/support/xvfb_server.h"

namespace {

// GL entry points fetched through the window, so this test needs no GL library.
struct Gl {
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned int);
  using ReadPixels = void (*)(int, int, int, int, unsigned int, unsigned int, void*);
  using Finish = void (*)();
  using GetString = const unsigned char* (*)(unsigned int);
  ClearColor clearColor = nullptr;
  Clear clear = nullptr;
  ReadPixels readPixels = nullptr;
  Finish finish = nullptr;
  GetString getString = nullptr;

  explicit Gl(const sys::Window& w) {
    clearColor = reinterpret_cast<ClearColor>(w.GetGlProcAddress("glClearColor"));
    clear = reinterpret_cast<Clear>(w.GetGlProcAddress("glClear"));
    readPixels = reinterpret_cast<ReadPixels>(w.GetGlProcAddress("glReadPixels"));
    finish = reinterpret_cast<Finish>(w.GetGlProcAddress("glFinish"));
    getString = reinterpret_cast<GetString>(w.GetGlProcAddress("glGetString"));
  }
  bool ok() const { return clearColor && clear && readPixels && finish && getString; }
};

constexpr unsigned int kColorBufferBit = 0x4000;
constexpr unsigned int kRgba = 0x1908;
constexpr unsigned int kUnsignedByte = 0x1401;
constexpr unsigned int kBack = 0x0405;
constexpr unsigned int kReadBuffer = 0x0C02;

sys::WindowOptions Hidden() {
  sys::WindowOptions o;
  o.visible = false;
  return o;
}

TEST(Window, OpensAt1024By768WithCompatibilityContext) {
  std::string error;
  auto window = sys::Window::Open(Hidden(), &error);
  ASSERT_NE(window, nullptr) << error;
  int w = 0, h = 0;
  window->GetClientSize(&w, &h);
  EXPECT_EQ(w, 1024);
  EXPECT_EQ(h, 768);
  EXPECT_TRUE(window->GlMajorVersion() > 2 ||
              (window->GlMajorVersion() == 2 && window->GlMinorVersion() >= 1));
  EXPECT_EQ(window->Title(), "Larkspan");
  window->SetTitle("Garden \xC3\xA9t\xC3\xA9");
  EXPECT_EQ(window->Title(), "Garden \xC3\xA9t\xC3\xA9");
}

TEST(Window, ClearedBackBufferReadsBackItsColour) {
  std::string error;
  auto window = sys::Window::Open(Hidden(), &error);
  ASSERT_NE(window, nullptr) << error;
  ASSERT_TRUE(window->MakeCurrent());
  Gl gl(*window);
  ASSERT_TRUE(gl.ok());
  // The fixed-function pipeline is there: glBegin exists in a compatibility context.
  EXPECT_NE(window->GetGlProcAddress("glBegin"), nullptr);
  gl.clearColor(0.2f, 0.4f, 0.6f, 1.0f);
  gl.clear(kColorBufferBit);
  gl.finish();
  uint8_t px[4] = {0, 0, 0, 0};
  using ReadBuffer = void (*)(unsigned int);
  reinterpret_cast<ReadBuffer>(window->GetGlProcAddress("glReadBuffer"))(kBack);
  (void)kReadBuffer;
  gl.readPixels(10, 10, 1, 1, kRgba, kUnsignedByte, px);
  EXPECT_NEAR(px[0], 51, 1);
  EXPECT_NEAR(px[1], 102, 1);
  EXPECT_NEAR(px[2], 153, 1);
}

TEST(Window, TwoWindowsCanBeOpenedAndClosedInTurn) {
  for (int i = 0; i < 2; ++i) {
    std::string error;
    auto window = sys::Window::Open(Hidden(), &error);
    ASSERT_NE(window, nullptr) << error;
  }
}

TEST(Window, HeadlessUnderTheOffscreenDriver) {
  auto window = sys::Window::Open(Hidden());
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(sys::VideoDriverName(), "offscreen");
  EXPECT_TRUE(sys::IsHeadless());
}

}  // namespace

namespace {

TEST(Window, DesktopModeIsReadableWhileAWindowIsOpen) {
  auto window = sys::Window::Open(Hidden());
  ASSERT_NE(window, nullptr);
  sys::DesktopMode mode;
  ASSERT_TRUE(sys::GetDesktopMode(&mode, window.get()));
  EXPECT_GT(mode.width, 0);
  EXPECT_GT(mode.height, 0);
  EXPECT_GE(mode.bitsPerPixel, 16);
  ASSERT_TRUE(sys::GetDesktopMode(&mode));
  EXPECT_GT(mode.width, 0);
}

}  // namespace

namespace {

// A window asked for once the X server of the process's display has gone (a
// session that ended, a test's Xvfb stopped): the video system keeps its one
// connection for the rest of the process, and the open fails saying so
// instead of waiting for ever for the dead server to map the window. Run in a
// process of its own, as it needs the X driver and loses its display; an open
// that hangs ends that process by its alarm.
TEST(WindowOnX, OpeningAfterTheDisplayWentAwayFailsSayingSo) {
  if (!thornmere_test::OnPath("Xvfb")) GTEST_SKIP() << "Xvfb cannot start here: it is not installed";
  const std::filesystem::path folder = thornmere_test::ScratchFolder("window-display-gone");
  std::filesystem::create_directories(folder);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        thornmere_test::XvfbServer xvfb;
        if (!xvfb.Start(folder, "640x480x24")) _exit(3);
        setenv("DISPLAY", xvfb.Display().c_str(), 1);
        setenv("SDL_VIDEODRIVER", "x11", 1);
        sys::WindowOptions shown;
        shown.visible = true;
        std::string error;
        if (!sys::Window::Open(shown, &error)) {
          std::fprintf(stderr, "the first window did not open: %s\n", error.c_str());
          _exit(4);
        }
        if (!xvfb.Stop()) _exit(5);
        alarm(60);
        auto late = sys::Window::Open(shown, &error);
        std::fprintf(stderr, "%s\n", late ? "the window opened" : error.c_str());
        _exit(late ? 6 : 0);
      },
      ::testing::ExitedWithCode(0), "cannot open the window: the connection to the display was lost");
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace
