// The laboratory in the real program, headless: the game's own main loop
// under the real engine entry on a hidden OpenGL surface, with the content
// the build lays out. The first garden's debug key A fills the storage; the
// garden's Laboratory button opens the laboratory, whose money text shows the
// money; a bud's sell button takes the bud at once and flies a coin, and the
// money text rises by the bud's price when it lands; Escape does not pause
// while the laboratory is open; its close button returns to the garden.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>

#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/files/prefs.h"
#include "engine/platform/platform.h"
#include "engine/render/render_host.h"
#include "engine/sys/sdl/native_message.h"
#include "engine/ui/text_window.h"
#include "engine/ui/window_manager.h"
#include "game/framework/timers/timer.h"
#include "game/framework/vars/context_manager.h"
#include "game/garden/effects/fly_images.h"
#include "game/garden/lab/sell_screen.h"
#include "game/garden/screen/game_window.h"
#include "game/shell/game_main.h"
#include "tests/engine/render/render_test_support.h"
#include "tests/game/shell/shell_test_support.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

int LabFramesBegun() {
  TRenderer* r = TRenderer::GetExistingInstance();
  TDxDisplayHandler* h = r ? r->GetDisplayHandler() : nullptr;
  return h && h->IsReady() && h->GetContext() ? h->Data().framesBegun : -1;
}

class LabProgram : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = thornmere_test::ScratchFolder("lab-program");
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
    // No window: the game is in the foreground while the pump is active (the
    // garden opens its shop instead of pausing).
    options_.platform.windowlessForeground = true;
  }
  void TearDown() override {
    // The pointer position is the process's: later tests start without one.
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
  // Runs the program; each wait of its pump calls step (which may queue
  // input) until step answers false, then the window is closed.
  int Run(std::function<bool()> step) {
    bool closing = false;
    source_.SetWaitCallback([&](uint32_t ms) {
      clock_.Advance(ms);
      if (closing) return;
      if (++waits_ > 20000 || !step()) {
        closing = true;
        source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
      }
    });
    SetPreInitSettings();
    return EngineMain(
        "--multiple",
        [&](TPlatform* platform, const char* line) {
          TPrefs(true).SetInt("fullscreen", 0, -1, true);
          shelltest::KeepAReturningPlayer();
          SetConfig(kSettingCheatMode, "1");
          return GameMain(platform, line);
        },
        options_);
  }
  void Key(int code, int character) {
    source_.Push(sys::MessageType::kKeyDown, code);
    if (character) source_.Push(sys::MessageType::kChar, character);
    source_.Push(sys::MessageType::kKeyUp, code);
  }
  static cGameWindow* Garden() {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* root = wm ? wm->GetRootWindow() : nullptr;
    TWindow* found = root ? root->FindChild(TString("GameWindow"), -1) : nullptr;
    return found && found->IsKindOf(cGameWindow::GetCreator()) ? static_cast<cGameWindow*>(found) : nullptr;
  }
  static cSellScreen* Lab() {
    TWindowManager* wm = TWindowManager::GetInstance();
    TWindow* root = wm ? wm->GetRootWindow() : nullptr;
    TWindow* found = root ? root->FindChild(TString("sell_screen"), -1) : nullptr;
    return found && found->IsKindOf(cSellScreen::GetCreator()) ? static_cast<cSellScreen*>(found) : nullptr;
  }
  static std::string LabMoneyText() {
    cSellScreen* lab = Lab();
    TWindow* w = lab ? lab->FindChild(TString("money"), -1) : nullptr;
    TText* text = w ? w->CastToText() : nullptr;
    return text ? std::string(text->GetText().CStr()) : "<none>";
  }
  static int Count(const char* name) { return cContextManager::GetInstance()->GetCount(TString(name)); }
  void ClickAt(int x, int y) {
    source_.Push(sys::MessageType::kLButtonDown, 0, 0, x, y);
    source_.Push(sys::MessageType::kLButtonUp, 0, 0, x, y);
  }

  fs::path root_, cwd_;
  std::map<std::string, std::string> saved_;
  TManualTimeSource clock_{0};
  sys::ScriptedMessageSource source_;
  thornmere_test::TEngineScope scope_;
  TEngineOptions options_;
  int waits_ = 0;
};

TEST_F(LabProgram, SellABudInTheFirstGardensLaboratory) {
  enum Stage {
    kStartScreen,
    kEntering,
    kGarden,
    kStocked,
    kHoverLab,
    kOpening,
    kHoverSell,
    kSold,
    kLanded,
    kEscape,
    kClosing,
    kDone
  } stage = kStartScreen;
  int setUpFrames = -1, stageFrames = 0, waits = 0;
  bool samplesClicked = false;
  std::string moneyOpened;
  int moneyAtOpen = 0, budsBefore = 0, budsAfterSale = 0, flightsAfterSale = 0;
  std::string moneyAfterSale, moneyLanded;
  bool pausedByEscape = true, labAfterEscape = false, backInGarden = false;
  int stateAfterClose = -1;
  auto newFrame = [&] {
    const int frames = LabFramesBegun();
    if (frames <= stageFrames) return false;
    stageFrames = frames;
    return true;
  };
  const int status = Run([&] {
    switch (stage) {
      case kStartScreen: {
        if (setUpFrames < 0) setUpFrames = LabFramesBegun();
        if (LabFramesBegun() <= setUpFrames) return true;
        TWindowManager* wm = TWindowManager::GetInstance();
        TWindow* top = wm ? wm->GetTopModal() : nullptr;
        if (top && top->GetName() == TString("dialogs/start.lua")) {
          Key('G', 'g');
          stage = kEntering;
        } else if (!samplesClicked) {
          samplesClicked = true;
          source_.Push(sys::MessageType::kMouseMove, 0, 0, 80, 730);
          ClickAt(80, 730);
        }
        return true;
      }
      case kEntering:
        if (!Garden()) return true;
        stageFrames = LabFramesBegun();
        stage = kGarden;
        return true;
      case kGarden:
        if (!newFrame()) return true;
        Key('A', 'a');
        stage = kStocked;
        return true;
      case kStocked:
        if (!newFrame()) return true;
        // The garden's Laboratory button: rest on it, then press.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 76, 610);
        stage = kHoverLab;
        return true;
      case kHoverLab:
        if (!newFrame()) return true;
        ClickAt(76, 610);
        stage = kOpening;
        return true;
      case kOpening:
        if (!Lab()) return ++waits < 3000;
        if (!newFrame()) return true;
        moneyOpened = LabMoneyText();
        moneyAtOpen = Count("money");
        budsBefore = Count("camomile_bud_1");
        // The sell-one button of the first bud kind.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 196, 150);
        stage = kHoverSell;
        return true;
      case kHoverSell:
        if (!newFrame()) return true;
        ClickAt(196, 150);
        stage = kSold;
        return true;
      case kSold:
        if (!newFrame()) return true;
        budsAfterSale = Count("camomile_bud_1");
        flightsAfterSale = static_cast<int>(cFxAFlyImage::GetActiveCount());
        moneyAfterSale = LabMoneyText();
        waits = 0;
        stage = kLanded;
        return true;
      case kLanded:
        // The coin's flight takes most of a second: let time run faster than
        // the pump's short waits.
        if (cFxAFlyImage::GetActiveCount() > 0) {
          clock_.Advance(15);
          return ++waits < 3000;
        }
        if (!newFrame()) return true;
        moneyLanded = LabMoneyText();
        Key(27, 27);
        stage = kEscape;
        return true;
      case kEscape: {
        if (!newFrame()) return true;
        cTimer* game = cTimerManager::FindInstance()->GetTimer(TString("game"), TString("game"));
        pausedByEscape = game && game->IsPaused();
        labAfterEscape = Lab() != nullptr;
        // The close button at the top right.
        source_.Push(sys::MessageType::kMouseMove, 0, 0, 944, 34);
        ClickAt(944, 34);
        waits = 0;
        stage = kClosing;
        return true;
      }
      case kClosing:
        // The screen goes with its window, after the close message.
        if (Lab() || Count("pnl_sell_screen_state") != 0) return ++waits < 3000;
        backInGarden = Garden() != nullptr;
        stateAfterClose = Count("pnl_sell_screen_state");
        stage = kDone;
        return false;
      case kDone: return false;
    }
    return false;
  });
  EXPECT_EQ(status, 0);
  ASSERT_EQ(stage, kDone) << "stopped early";
  EXPECT_EQ(moneyOpened, std::to_string(moneyAtOpen));
  EXPECT_GE(budsBefore, 10) << "the debug key A stocks ten buds of each kind";
  EXPECT_EQ(budsAfterSale, budsBefore - 1);
  EXPECT_EQ(flightsAfterSale, 1);
  EXPECT_EQ(moneyAfterSale, moneyOpened) << "the money arrives with the coin";
  // The first garden's workbook prices camomile at 4.
  EXPECT_EQ(moneyLanded, std::to_string(moneyAtOpen + 4));
  EXPECT_FALSE(pausedByEscape);
  EXPECT_TRUE(labAfterEscape);
  EXPECT_TRUE(backInGarden);
  EXPECT_EQ(stateAfterClose, 0);
}

}  // namespace
