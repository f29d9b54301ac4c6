// The scripted player's hands on a real X server: the real program runs
// in-process and draws to a real window on Xvfb through OpenGL, and every
// move, press and key of the player goes through xdotool as X events that
// reach the game through SDL's queue, the way a player's mouse does. The
// player reads the running game's state in-process as in the campaign, and
// the game's clock is the test's, stepped at each wait of the pump (nothing
// sleeps for game time).
//
// A new player plays the first garden's first two days with its tutorial
// as it comes (no debug keys, no skip), and the shop after the first day
// takes a purchase.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/render/dx_context.h"
#include "engine/render/render_host.h"
#include "engine/sys/gl/gl_device.h"
#include "engine/sys/posix/process.h"
#include "engine/sys/sdl/sdl_message_source.h"
#include "engine/sys/sdl/window.h"
#include "tests/game/campaign/scripted_player.h"
#include "tests/game/shell/program_fixture.h"
#include "tests/support/xvfb_server.h"

namespace {

namespace fs = std::filesystem;

using thornmere_test::OnPath;

std::string WholeFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The game's messages: those of the test itself (only the close at the end
// of the run) and SDL's queue of the window on the X server. A wait steps
// the test's clock and lets the test act; it never sleeps.
class XServerSource : public sys::NativeMessageSource {
 public:
  XServerSource(sys::ScriptedMessageSource& own, std::unique_ptr<sys::NativeMessageSource> x)
      : own_(own), x_(std::move(x)) {}
  bool Peek(sys::NativeMessage* out) override { return own_.Peek(out) || x_->Peek(out); }
  bool PeekQuit() override { return own_.PeekQuit() || x_->PeekQuit(); }
  void Wait(uint32_t timeoutMs) override { own_.Wait(timeoutMs); }
  void Post(const sys::NativeMessage& message) override { x_->Post(message); }
  bool TrackHover() override { return x_->TrackHover(); }
  bool TrackLeave() override { return x_->TrackLeave(); }

 private:
  sys::ScriptedMessageSource& own_;
  std::unique_ptr<sys::NativeMessageSource> x_;
};

// The player's hands as xdotool: each act is one run of the tool against
// the X server, ended before the game's next update.
class XdotoolInput : public campaign::PlayerInput {
 public:
  XdotoolInput(std::vector<std::string> env, fs::path capture)
      : env_(std::move(env)), capture_(std::move(capture)) {}

  void Move(TPoint at) override { Tool({"mousemove", X(at), Y(at)}); }
  void MoveVia(TPoint via, TPoint at) override {
    Tool({"mousemove", X(via), Y(via), "mousemove", X(at), Y(at)});
  }
  // A point off the screen cannot be pressed (the X pointer stops at the
  // screen's edge).
  void Press(TPoint at) override {
    if (OnScreen(at)) Tool({"click", "1"});
  }
  void RightPress(TPoint at) override {
    if (OnScreen(at)) Tool({"click", "3"});
  }
  void Type(const std::string& text) override { Tool({"type", "--delay", "30", text}); }
  // No window manager runs on the server to pass a close on; the driver
  // closes the window only when it quits, which this run does not.
  void Close() override {
    ADD_FAILURE() << "the window cannot be closed on a server without a window manager";
  }
  // The game's pointer is where the X pointer went (off the screen: at its
  // edge).
  bool Arrived(TPoint at) override {
    TPoint seen;
    return GetRenderPointerPosition(&seen) && seen.x == std::clamp(at.x, 0, kWidth - 1) &&
           seen.y == std::clamp(at.y, 0, kHeight - 1);
  }
  int Failures() const { return failures_; }

 private:
  static constexpr int kWidth = 1024, kHeight = 768;
  static bool OnScreen(TPoint at) { return at.x >= 0 && at.y >= 0 && at.x < kWidth && at.y < kHeight; }
  static std::string X(TPoint at) { return std::to_string(std::clamp(at.x, 0, kWidth - 1)); }
  static std::string Y(TPoint at) { return std::to_string(std::clamp(at.y, 0, kHeight - 1)); }

  void Tool(const std::vector<std::string>& args) {
    sys::ProcessOptions o;
    o.argv = {"timeout", "30", "xdotool"};
    o.argv.insert(o.argv.end(), args.begin(), args.end());
    o.extraEnv = env_;
    o.stdoutPath = (capture_ / "xdotool.out").string();
    o.stderrPath = (capture_ / "xdotool.err").string();
    int pid = 0;
    std::string error;
    if (!sys::StartProcess(o, &pid, &error) || sys::WaitForChild(pid) != 0) ++failures_;
  }

  std::vector<std::string> env_;
  fs::path capture_;
  int failures_ = 0;
};

class CampaignXvfb : public shelltest::InProcessProgram {
 protected:
  CampaignXvfb() : InProcessProgram("campaign-xvfb", Display::kHiddenGl) {
    returningPlayer_ = false;
    cheatMode_ = false;
    extraMs_ = 50;
  }

  void SetUp() override {
    if (!OnPath("Xvfb")) GTEST_SKIP() << "Xvfb cannot start here: it is not installed";
    ASSERT_TRUE(OnPath("xdotool")) << "xdotool is not installed";
    InProcessProgram::SetUp();
    capture_ = root_ / "capture";
    fs::create_directories(capture_);
    if (!xvfb_.Start(capture_, "1024x768x24")) {
      ASSERT_FALSE(HasFailure());
      GTEST_SKIP() << "Xvfb could not start here: " << xvfb_.Errors();
    }
    display_ = xvfb_.Display();
    for (const char* name : {"DISPLAY", "SDL_VIDEODRIVER"}) {
      const char* old = getenv(name);
      savedX_[name] = old ? old : "";
    }
    setenv("DISPLAY", display_.c_str(), 1);
    setenv("SDL_VIDEODRIVER", "x11", 1);
    std::string error;
    auto x = sys::OpenSdlMessageSource(nullptr, &error);
    ASSERT_NE(x, nullptr) << error;
    xsource_ = std::make_unique<XServerSource>(source_, std::move(x));
    options_.messageSource = xsource_.get();
    // The game draws to a shown window of the screen's size (at the
    // screen's corner: no window manager moves it).
    SetGfxDeviceFactory([] {
      sys::WindowOptions window;
      window.visible = true;
      std::string why;
      auto made = sys::Window::Open(window, &why);
      EXPECT_NE(made, nullptr) << why;
      return std::make_unique<TGlDevice>(std::move(made));
    });
  }

  void TearDown() override {
    InProcessProgram::TearDown();
    xsource_.reset();
    xvfb_.Stop();
    for (const auto& [name, value] : savedX_) {
      if (value.empty())
        unsetenv(name.c_str());
      else
        setenv(name.c_str(), value.c_str(), 1);
    }
  }

  std::string XLogTail(size_t lines = 20) const {
    const std::string text = LogText();
    size_t at = text.size();
    for (size_t n = 0; n <= lines && at > 0; ++n) at = text.rfind('\n', at - 1);
    return at == std::string::npos ? text : text.substr(at + 1);
  }

  thornmere_test::XvfbServer xvfb_;
  std::string display_;
  fs::path capture_;
  std::map<std::string, std::string> savedX_;
  std::unique_ptr<XServerSource> xsource_;
};

// The beds dug and the living plants in them.
int DugOrPlanted(cGameWindow* garden) {
  int n = 0;
  for (const auto& bed : garden->GetBeds()) n += (bed->IsDug() ? 1 : 0) + (bed->GetCurrentPlant() ? 1 : 0);
  return n;
}

TEST_F(CampaignXvfb, FirstGardensTwoTutorialDaysWithXEventsAndTheShopAfterTheFirstDay) {
  XdotoolInput hands({"DISPLAY=" + display_}, capture_);
  campaign::ScriptedPlayer player(hands, clock_, "Wren", [this] { return XLogTail(); });
  // The shop after the first day: the money its purchases took, and the
  // beds dug and plants set at its start and at its end.
  int spent = 0, lastMoney = -1, bedsAtStart = -1, bedsAtEnd = -1;
  bool hintsSeen = false;
  int skipped = -1;
  player.StopWhen([&] {
    cGameWindow* garden = shelltest::GardenWindow();
    const auto& records = player.Records();
    if (!garden || !records.count(1)) return false;
    const int days = records.at(1).days;
    // The tutorial as it comes: its hints show, and it is never skipped.
    cHintManager* hints = cHintManager::FindInstance();
    cWndOverlay* overlay = hints ? hints->GetOverlay() : nullptr;
    if (overlay && overlay->GetCurrentHint()) hintsSeen = true;
    if (garden->GetPhase() == cGameWindow::kShop && days == 1) {
      const int money = shelltest::GameCount("money");
      if (lastMoney >= 0 && money < lastMoney) spent += lastMoney - money;
      lastMoney = money;
      if (bedsAtStart < 0) bedsAtStart = DugOrPlanted(garden);
      bedsAtEnd = DugOrPlanted(garden);
    }
    if (garden->GetPhase() != cGameWindow::kShop || days < 2) return false;
    skipped = shelltest::GameCount("tutorial_skipped");
    return true;
  });
  // Every frame is drawn for real, so the clock takes long strides: longer
  // still where nothing moves under the pointer (the menus, the story, the
  // shop) than in the day, with its pests and buds.
  const int status = Run(
      [&] {
        cGameWindow* garden = shelltest::GardenWindow();
        extraMs_ = garden && garden->GetPhase() == cGameWindow::kDay ? 50 : 120;
        return player.Step() && hands.Failures() == 0;
      },
      400000);
  EXPECT_EQ(status, 0);
  ASSERT_EQ(player.Failure(), "");
  EXPECT_EQ(hands.Failures(), 0) << WholeFile(capture_ / "xdotool.err");
  ASSERT_TRUE(player.Records().count(1));
  EXPECT_GE(player.Records().at(1).days, 2);
  EXPECT_TRUE(hintsSeen);
  EXPECT_EQ(skipped, 0);
  EXPECT_GE(player.LowestMoney(), 0);
  // The shop after the first day sold the player beds or flowers.
  EXPECT_GT(spent, 0);
  EXPECT_GT(bedsAtEnd, bedsAtStart);
  std::vector<std::string> errors;
  std::istringstream lines(LogText());
  for (std::string line; std::getline(lines, line);) {
    std::string lower = line;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    if (lower.find("error") != std::string::npos) errors.push_back(line);
  }
  EXPECT_EQ(errors, std::vector<std::string>());
}

}  // namespace
