// Hints in the real program: the game's main loop under the real engine
// entry, in a window on a hidden OpenGL surface, with the sample content the
// build puts beside the binaries. Key H on the start screen forces the sample
// hint with its arrow (the frame is compared with a golden); the hint's skip
// control clears both. In the visuals sampler the picture button "Play"
// closes the sampler through its on_click, which only the garden's object
// manager runs, fed by the hint overlay while mouse processing is on.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/hints/hint_manager.h"
#include "game/garden/hints/hint_wrapper.h"
#include "game/garden/hints/overlay.h"
#include "game/shell/game_main.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

// Largest difference allowed in any colour channel of any pixel, as for the
// start screen's golden: rounding of blending and glyph edges between
// rasteriser versions stays far below it, while a missing or moved panel,
// text, control or arrow differs by well over 100.
constexpr int kHintTolerance = 24;
// Virtual time after which a run that has not reached its end is closed, so
// that a broken step fails the checks instead of hanging the test.
constexpr uint32_t kHintGiveUpMs = 4u * 3600 * 1000;

// Where the pointer rests while the frame is taken, and the corner the
// drawn cursor covers there.
constexpr int kHintParkX = 1000, kHintParkY = 743;
const TRect kHintParkArea(992, 736, 1024, 768);

int HintFramesBegun() {
  TRenderer* r = TRenderer::GetExistingInstance();
  TDxDisplayHandler* h = r ? r->GetDisplayHandler() : nullptr;
  return h && h->IsReady() && h->GetContext() ? h->Data().framesBegun : -1;
}

// The frame last presented, opaque.
bool ReadHintScreen(rtest::Image* shot) {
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
      shot->px.push_back(0xFF000000u | GfxUnpackToArgb(locked.format, GfxReadPixel(p, 4)));
    }
  }
  device->Unlock(front);
  return true;
}

cWndOverlay* RunningOverlay() {
  cHintManager* hints = cHintManager::FindInstance();
  return hints ? hints->GetOverlay() : nullptr;
}

std::string TopModalName() {
  TWindowManager* wm = TWindowManager::GetInstance();
  TWindow* modal = wm ? wm->GetTopModal() : nullptr;
  return modal ? modal->GetName().CStr() : "";
}

class HintProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = thornmere_test::ScratchFolder("hint-program");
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
    ForgetRenderPointerPosition();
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
  // Runs the program windowed; step is called at every wait for input with
  // the number of frames begun so far, until it returns true (then the
  // window is closed) or the time runs out.
  int Run(const std::function<bool(int frames)>& step) {
    bool closed = false, samplesClicked = false;
    source_.SetWaitCallback([&](uint32_t ms) {
      clock_.Advance(ms);
      if (closed) return;
      // The framework samples (dialogs/start.lua) open from the main menu's
      // "Samples" button, shown with the cheat setting on: its click is the
      // run's first input, once the menu is on top. The data folder holds a
      // player, so the game opens on the menu (after its movie).
      if (!samplesClicked && shelltest::TopDialog() == "dialogs/mainmenu.lua") {
        samplesClicked = true;
        Click(80, 730);
      } else if ((samplesClicked && step(HintFramesBegun())) || clock_.GetMilliseconds() > kHintGiveUpMs) {
        closed = true;
        source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
      }
    });
    SetPreInitSettings();
    return EngineMain(
        "--multiple options=cheatmode=1",
        [](TPlatform* platform, const char* line) {
          TPrefs(true).SetInt("fullscreen", 0, -1, true);
          shelltest::KeepAReturningPlayer();
          return GameMain(platform, line);
        },
        options_);
  }
  void Press(int key, int character) {
    source_.Push(sys::MessageType::kKeyDown, key);
    source_.Push(sys::MessageType::kChar, character);
    source_.Push(sys::MessageType::kKeyUp, key);
  }
  void Click(int x, int y) {
    source_.Push(sys::MessageType::kMouseMove, 0, 0, x, y);
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, x, y);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, x, y);
  }

  fs::path root_, cwd_;
  std::map<std::string, std::string> saved_;
  TManualTimeSource clock_{0};
  // The game's timers read the platform time: the same test clock.
  TScopedPlatformTimeSource platformTime_{&clock_};
  sys::ScriptedMessageSource source_;
  thornmere_test::TEngineScope scope_;
  TEngineOptions options_;
};

// What the overlay shows: the current hint's name (or "-"), whether the
// panel and its skip control are visible, and the arrows shown.
struct OverlayView {
  std::string hint = "?";
  bool panel = false;
  bool skip = false;
  std::string arrows;
};

OverlayView ViewOverlay() {
  OverlayView view;
  cWndOverlay* overlay = RunningOverlay();
  if (!overlay) return view;
  view.hint = overlay->GetCurrentHint() ? overlay->GetCurrentHint()->GetName().CStr() : "-";
  TWindow* panel = overlay->FindChild(TString("hint"), -1);
  TWindow* skip = overlay->FindChild(TString("skip_tutorial"), -1);
  view.panel = panel && panel->IsVisible();
  view.skip = skip && skip->IsVisible();
  for (const auto& [name, arrow] : overlay->GetArrows())
    if (arrow->IsVisible()) view.arrows += std::string(view.arrows.empty() ? "" : ",") + name.CStr();
  return view;
}

TEST_F(HintProgram, HKeyShowsTheSampleHintAndItsSkipClearsIt) {
  enum Phase { kWaitStart, kWaitHint, kWaitFrame, kWaitSkip, kDone };
  Phase phase = kWaitStart;
  int markedFrames = -1;
  OverlayView before, shown, cleared;
  rtest::Image shot;
  bool haveShot = false;
  int skips = -1;
  const int status = Run([&](int frames) {
    if (frames < 0) return false;
    switch (phase) {
      case kWaitStart:
        // The start screen is up and drawn once.
        if (TopModalName() != "dialogs/start.lua" || frames < 1) return false;
        before = ViewOverlay();
        Press('H', 'h');
        markedFrames = frames;
        phase = kWaitHint;
        return false;
      case kWaitHint:
        // Once the hint shows, the pointer moves to the corner (the drawn
        // cursor follows it, and the move asks for a frame).
        if (!ViewOverlay().panel) return false;
        source_.Push(sys::MessageType::kMouseMove, 0, 0, kHintParkX, kHintParkY);
        markedFrames = frames;
        phase = kWaitFrame;
        return false;
      case kWaitFrame:
        // A frame begun after the hint showed.
        if (frames <= markedFrames) return false;
        shown = ViewOverlay();
        haveShot = ReadHintScreen(&shot);
        // The skip control: the panel (360 x 170) is centred on (512, 130),
        // the control 120 x 36 at (20, 120) inside it.
        Click(332 + 20 + 60, 45 + 120 + 18);
        markedFrames = frames;
        phase = kWaitSkip;
        return false;
      case kWaitSkip:
        // The click's button command has run once the panel is cleared.
        cleared = ViewOverlay();
        if (cleared.panel) return false;
        if (cContextManager* vars = cContextManager::GetInstance())
          skips = vars->GetCount(TString("sample_hint_skips"));
        phase = kDone;
        return true;
      case kDone: return true;
    }
    return true;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(phase, kDone) << "the run stopped before the hint was skipped";
  // Cleared at start-up: no hint, no panel, no arrow.
  EXPECT_EQ(before.hint, "-");
  EXPECT_FALSE(before.panel);
  EXPECT_EQ(before.arrows, "");
  EXPECT_EQ(shown.hint, "hint_sample");
  EXPECT_TRUE(shown.panel);
  EXPECT_TRUE(shown.skip);
  EXPECT_EQ(shown.arrows, "arrow_click");
  ASSERT_TRUE(haveShot);
  // The drawn cursor's corner is taken from the golden.
  rtest::Image golden;
  ASSERT_TRUE(rtest::ReadPng(rtest::GoldenPath("start_screen_sample_hint"), &golden));
  for (int y = kHintParkArea.top; y < kHintParkArea.bottom; ++y)
    for (int x = kHintParkArea.left; x < kHintParkArea.right; ++x) shot.At(x, y) = golden.At(x, y);
  EXPECT_TRUE(rtest::MatchesGolden("start_screen_sample_hint", shot, kHintTolerance, false));
  EXPECT_EQ(cleared.hint, "-");
  EXPECT_FALSE(cleared.panel);
  EXPECT_EQ(cleared.arrows, "");
  // The tutorial's skip command ran once.
  EXPECT_EQ(skips, 1);
}

TEST_F(HintProgram, VisualsSamplerPictureButtonClicksPassThroughTheOverlay) {
  enum Phase { kWaitStart, kWaitSampler, kWaitBack, kDone };
  Phase phase = kWaitStart;
  bool processingOpen = false, processingBefore = true, processingAfter = true;
  const int status = Run([&](int frames) {
    if (frames < 1) return false;
    cWndOverlay* overlay = RunningOverlay();
    const std::string top = TopModalName();
    switch (phase) {
      case kWaitStart:
        if (top != "dialogs/start.lua") return false;
        processingBefore = overlay && overlay->GetMouseProcessing();
        // The start panel (520 x 300) is centred; its "Visuals" button is
        // 120 x 36 at (200, 254) inside it.
        Click(252 + 200 + 60, 234 + 254 + 18);
        phase = kWaitSampler;
        return false;
      case kWaitSampler:
        if (top != "dialogs/visuals.lua") return clock_.GetMilliseconds() > kHintGiveUpMs;
        processingOpen = overlay && overlay->GetMouseProcessing();
        // The sampler (640 x 400) is centred; its picture button "Play"
        // (100 x 40) is centred on (70, 40) inside it.
        Click(192 + 70, 184 + 40);
        phase = kWaitBack;
        return false;
      case kWaitBack:
        // The start screen's script switches the processing off once the
        // sampler's modal run has returned.
        if (top != "dialogs/start.lua") return false;
        processingAfter = overlay && overlay->GetMouseProcessing();
        if (processingAfter) return false;
        phase = kDone;
        return true;
      case kDone: return true;
    }
    return true;
  });
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(processingBefore);
  EXPECT_TRUE(processingOpen);
  // Only the picture button's on_click closes the sampler back to the start
  // screen; afterwards the overlay stops feeding the object manager.
  EXPECT_EQ(phase, kDone) << "the picture button's click never closed the sampler";
  EXPECT_FALSE(processingAfter);
}

}  // namespace
