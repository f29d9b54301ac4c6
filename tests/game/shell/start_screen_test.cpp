// The start screen headless: the game's own main loop under the real engine
// entry, in a window on a hidden OpenGL surface (SDL's offscreen driver), with
// the sample content the build puts beside the binaries. The first frame is
// read back and compared with tests/golden/start_screen.png; a scripted close
// then ends the program with status 0.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/render/render_host.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/window_manager.h"
#include "game/shell/game_main.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Largest difference allowed in any colour channel of any pixel. The golden
// was rendered by the same code on Mesa's software rasteriser; the margin
// covers rounding differences between rasteriser versions in blending and
// glyph edges, and is far below what a missing or moved element changes
// (the light text differs from the dark backdrop by well over 100 in every
// channel, so a missing, moved or changed line of text fails).
constexpr int kTolerance = 24;

// Where the pointer is parked, and the corner its drawn cursor covers (the
// arrow's hot spot is (8, 7) in its 32 x 32 picture).
constexpr int kHeadlessParkX = 1000, kHeadlessParkY = 743;
const TRect kHeadlessParkArea(992, 736, 1024, 768);

// Frames begun on the display so far (-1 without one).
int FramesBegun() {
  TRenderer* r = TRenderer::GetExistingInstance();
  TDxDisplayHandler* h = r ? r->GetDisplayHandler() : nullptr;
  return h && h->IsReady() && h->GetContext() ? h->Data().framesBegun : -1;
}

// The frame last presented.
bool ReadScreen(rtest::Image* shot) {
  TDxDisplayHandler* h = TRenderer::GetExistingInstance()->GetDisplayHandler();
  TGfxDevice* device = h->GetDevice();
  const TGfxSurfaceId front = h->GetContext()->GetFrontBuffer();
  TGfxLockedRect locked;
  TGfxRect area{0, 0, kScreenWidth, kScreenHeight};
  if (device->Lock(front, &area, &locked) != kGfxOk) return false;
  shot->width = kScreenWidth;
  shot->height = kScreenHeight;
  shot->px.clear();
  for (int y = 0; y < kScreenHeight; ++y) {
    for (int x = 0; x < kScreenWidth; ++x) {
      const uint8_t* p = static_cast<const uint8_t*>(locked.bits) + size_t(y) * locked.pitch + size_t(x) * 4;
      // The screen shows no alpha: opaque, as a photograph of it would be.
      shot->px.push_back(0xFF000000u | GfxUnpackToArgb(locked.format, GfxReadPixel(p, 4)));
    }
  }
  device->Unlock(front);
  return true;
}

class StartScreen : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = thornmere_test::ScratchFolder("start-screen");
    fs::create_directories(root_ / "data");
    for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = getenv(name);
      saved_[name] = old ? old : "";
    }
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "data").c_str(), 1);
    cwd_ = fs::current_path();
    const char* bin = getenv("THORNMERE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    scope_.UseHiddenGlWindow();
    options_.installFolder = fs::absolute(bin).string();
    options_.messageSource = &source_;
    options_.platform.time = &clock_;
    options_.platform.sleep = [this](uint32_t ms) { clock_.Advance(ms); };
  }
  void TearDown() override {
    SetLogDirectory(nullptr);
    fs::current_path(cwd_);
    for (const auto& [name, value] : saved_) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::error_code error;
    fs::remove_all(root_, error);
  }

  fs::path root_, cwd_;
  std::map<std::string, std::string> saved_;
  TManualTimeSource clock_{0};
  sys::ScriptedMessageSource source_;
  thornmere_test::TEngineScope scope_;
  TEngineOptions options_;
};

TEST_F(StartScreen, FirstFrameMatchesTheGoldenAndCloseExitsZero) {
  rtest::Image first;
  bool shot = false, opened = false;
  // The samples open from the main menu's "Samples" button (shown with the
  // cheat setting on). The pump waits whenever its queue is empty; once the
  // start screen is the top window, the first wait after the frame count
  // moved on sees its first frame. Then the window is closed.
  int shownFrames = -1;
  source_.SetWaitCallback([&](uint32_t ms) {
    clock_.Advance(ms);
    const int frames = FramesBegun();
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* top = wm ? wm->GetTopModal() : nullptr;
    if (shot || frames < 0 || !top) return;
    if (!opened) {
      // The click waits for the menu (the opening movie takes input).
      if (shelltest::TopDialog() != "dialogs/mainmenu.lua") return;
      opened = true;
      source_.Push(sys::MessageType::kMouseMove, 0, 0, 80, 730);
      source_.Push(sys::MessageType::kLButtonDown, 0, 0, 80, 730);
      source_.Push(sys::MessageType::kLButtonUp, 0, 0, 80, 730);
      // Then back to the corner, where the drawn cursor follows it.
      source_.Push(sys::MessageType::kMouseMove, 0, 0, kHeadlessParkX, kHeadlessParkY);
      return;
    }
    if (!(top->GetName() == TString("dialogs/start.lua"))) return;
    if (shownFrames < 0) {
      // The golden has no pointer: the one the click left is forgotten.
      ForgetRenderPointerPosition();
      shownFrames = frames;
      return;
    }
    if (frames == shownFrames) return;
    shot = true;
    EXPECT_TRUE(ReadScreen(&first));
    source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  });
  // The pointer parks in the bottom-right corner, where the game draws its
  // cursor; those few pixels are taken from the golden.
  source_.Push(sys::MessageType::kMouseMove, 0, 0, kHeadlessParkX, kHeadlessParkY);
  SetPreInitSettings();
  bool fullScreen = true;
  const int status = EngineMain(
      "--multiple options=cheatmode=1",
      [&](TPlatform* platform, const char* line) {
        TPrefs(true).SetInt("fullscreen", 0, -1, true);  // windowed
        shelltest::KeepAReturningPlayer();
        const int result = GameMain(platform, line);
        platform->GetDisplayMode(nullptr, nullptr, &fullScreen);
        return result;
      },
      options_);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(fullScreen);
  ASSERT_TRUE(shot) << "the program never waited for input";
  ASSERT_EQ(first.width, kScreenWidth);
  rtest::Image golden;
  ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("start_screen"), &golden));
  // The cursor is there, at the pointer...
  int changed = 0;
  for (int y = kHeadlessParkArea.top; y < kHeadlessParkArea.bottom; ++y)
    for (int x = kHeadlessParkArea.left; x < kHeadlessParkArea.right; ++x)
      changed += first.At(x, y) != golden.At(x, y);
  EXPECT_GT(changed, 60) << "no cursor drawn at the parked pointer";
  // ...and the rest is the start screen.
  for (int y = kHeadlessParkArea.top; y < kHeadlessParkArea.bottom; ++y)
    for (int x = kHeadlessParkArea.left; x < kHeadlessParkArea.right; ++x) first.At(x, y) = golden.At(x, y);
  EXPECT_TRUE(rtest::MatchesGolden("start_screen", first, kTolerance, false));
}

// The menu's cursor trail sheds sparks where the pointer goes; the press on
// "Samples" leaves some of them on the start screen, which stands still
// (nothing on it moves). They fade there all the same: once they are gone
// the screen shows the start screen alone.
TEST_F(StartScreen, SparksLeftByTheMenusTrailFadeFromTheStillStartScreen) {
  // The pointer's way over the menu to "Samples", a move per wait with a
  // little time between (the trail sheds a few sparks a tenth of a second).
  const TPoint way[] = {{420, 600}, {330, 640}, {240, 680}, {160, 700}, {80, 730}};
  std::size_t step = 0;
  bool opened = false, shot = false;
  uint64_t startShownAt = 0;
  int framesAfterASecond = -1, framesLater = -1;
  rtest::Image last;
  source_.SetWaitCallback([&](uint32_t ms) {
    clock_.Advance(ms);
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* top = wm ? wm->GetTopModal() : nullptr;
    if (shot || FramesBegun() < 0 || !top) return;
    if (!opened) {
      if (shelltest::TopDialog() != "dialogs/mainmenu.lua") return;
      clock_.Advance(40);
      source_.Push(sys::MessageType::kMouseMove, 0, 0, way[step].x, way[step].y);
      if (++step < std::size(way)) return;
      opened = true;
      source_.Push(sys::MessageType::kLButtonDown, 0, 0, 80, 730);
      source_.Push(sys::MessageType::kLButtonUp, 0, 0, 80, 730);
      return;
    }
    if (!(top->GetName() == TString("dialogs/start.lua"))) return;
    if (startShownAt == 0) {
      startShownAt = clock_.GetMilliseconds();
      return;
    }
    // A second of the game's time: sparks live half a second. Then half a
    // second more, in which nothing moves and nothing is drawn.
    clock_.Advance(50);
    if (clock_.GetMilliseconds() < startShownAt + 1000) return;
    if (framesAfterASecond < 0) {
      framesAfterASecond = FramesBegun();
      EXPECT_TRUE(ReadScreen(&last));
      return;
    }
    if (clock_.GetMilliseconds() < startShownAt + 1500) return;
    framesLater = FramesBegun();
    shot = true;
    source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  });
  SetPreInitSettings();
  const int status = EngineMain(
      "--multiple options=cheatmode=1",
      [&](TPlatform* platform, const char* line) {
        TPrefs(true).SetInt("fullscreen", 0, -1, true);
        shelltest::KeepAReturningPlayer();
        return GameMain(platform, line);
      },
      options_);
  EXPECT_EQ(status, 0);
  ASSERT_TRUE(shot) << "the start screen did not open";
  ASSERT_EQ(last.width, kScreenWidth);
  rtest::Image golden;
  ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("start_screen"), &golden));
  // The drawn cursor rests on "Samples": its corner is taken from the golden.
  const TRect cursor(72, 723, 104, 755);
  for (int y = cursor.top; y < cursor.bottom; ++y)
    for (int x = cursor.left; x < cursor.right; ++x) last.At(x, y) = golden.At(x, y);
  EXPECT_TRUE(rtest::MatchesGolden("start_screen", last, kTolerance, false));
  // Once they are gone the still screen is not drawn again.
  EXPECT_EQ(framesLater, framesAfterASecond);
}

}  // namespace
