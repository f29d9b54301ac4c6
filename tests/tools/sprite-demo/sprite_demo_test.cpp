// The sprite demo headless (SDL's offscreen driver, a hidden OpenGL
// surface): in-process under the real engine entry with scripted input on a
// manual clock, and its executable run to a frame limit.
#include "tools/sprite-demo/sprite_demo.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "engine/core/log.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/platform/platform.h"
#include "engine/sys/posix/process.h"
#include "engine/sys/sdl/native_message.h"
#include "game/framework/fx/fx_sprite.h"
#include "game/framework/fx/texture_scroller.h"
#include "game/framework/sprites/sprite_ext.h"
#include "game/framework/sprites/sprite_holder.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

constexpr int kEscape = 27;
// Far more than the demo ever needs; past it the test gives up and closes.
constexpr uint32_t kGiveUpMs = 60000;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Per-user data and the single-instance lock in a scratch folder, the
// environment put back afterwards.
class SpriteDemoRun : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = thornmere_test::ScratchFolder("sprite-demo");
    fs::create_directories(root_ / "data");
    for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = getenv(name);
      saved_[name] = old ? old : "";
      setenv(name, (root_ / "data").c_str(), 1);
    }
    cwd_ = fs::current_path();
    const char* bin = getenv("THORNMERE_BIN_DIR");
    ASSERT_NE(bin, nullptr);
    bin_ = fs::absolute(bin);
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

  fs::path root_, cwd_, bin_;
  std::map<std::string, std::string> saved_;
};

// What the scripted session saw at each point.
struct Seen {
  int framesBeforeInput = 0;
  TVec2 trail;
  int burstsMade = 0;
  std::size_t liveBursts = 0;
  int burstParticles = 0;
  bool sparkNearClick = false;
  int dialFrameFirst = -1, dialFrameLater = -1;
  float cloudsOffsetFirst = 0, cloudsOffsetLater = 0;
  bool burstsRanDry = false;
  bool escapeSent = false;
  bool gaveUp = false;
  int framesAtEscape = 0, framesAtEnd = 0;
};

// A move, a click, a wait until the burst has run dry, then Escape: the
// trail follows the mouse, the click makes a burst of sparks at the click,
// the burst leaves the holder when its last spark is gone, the dial and the
// clouds move on, and Escape ends the program with status 0.
TEST_F(SpriteDemoRun, ClickMakesABurstAndEscapeEndsTheProgram) {
  TManualTimeSource clock{0};
  // Tasks on no clock of their own (the effect pool, the scrollers' task)
  // read the platform time: the same manual clock.
  TScopedPlatformTimeSource platformTime{&clock};
  sys::ScriptedMessageSource source;
  thornmere_test::TEngineScope scope;
  scope.UseHiddenGlWindow();
  TEngineOptions options;
  options.installFolder = bin_.string();
  options.messageSource = &source;
  options.platform.time = &clock;
  options.platform.sleep = [&clock](uint32_t ms) { clock.Advance(ms); };

  constexpr int kClickX = 400, kClickY = 450;
  TSpriteDemo* demo = nullptr;
  Seen seen;
  enum Stage { kWaitFrames, kAfterClick, kRunningDry, kEscaped } stage = kWaitFrames;
  uint32_t clickedAt = 0, escapedAt = 0;

  // The pump waits whenever its queue is empty: the test's turn to look at
  // the demo and to queue the next input.
  source.SetWaitCallback([&](uint32_t ms) {
    clock.Advance(ms);
    const uint32_t now = clock.GetMilliseconds();
    if (!demo) return;
    if (now > kGiveUpMs && !seen.gaveUp) {
      seen.gaveUp = true;
      source.Push(sys::MessageType::kClose);
      return;
    }
    switch (stage) {
      case kWaitFrames:
        if (demo->GetFramesDrawn() < 3) return;
        seen.framesBeforeInput = demo->GetFramesDrawn();
        seen.dialFrameFirst = demo->GetDial().GetCurrentFrame();
        seen.cloudsOffsetFirst = demo->GetClouds().GetOffset().x;
        source.Push(sys::MessageType::kMouseMove, 0, 0, 200, 500);
        source.Push(sys::MessageType::kMouseMove, 0, 0, 260, 520);
        source.Push(sys::MessageType::kLButtonDown, 0, 0, kClickX, kClickY);
        source.Push(sys::MessageType::kLButtonUp, 0, 0, kClickX, kClickY);
        clickedAt = now;
        stage = kAfterClick;
        return;
      case kAfterClick: {
        // The first sparks. (Without a focused window the frames come every
        // 200 ms, and the burst starts at its first draw.)
        if (demo->GetBurstParticles() == 0 && now - clickedAt < 1500) return;
        seen.trail = demo->GetTrailLocus();
        seen.burstsMade = demo->GetBurstsMade();
        seen.liveBursts = demo->GetLiveBursts();
        seen.burstParticles = demo->GetBurstParticles();
        seen.dialFrameLater = demo->GetDial().GetCurrentFrame();
        seen.cloudsOffsetLater = demo->GetClouds().GetOffset().x;
        for (const auto& sprite : demo->GetHolder().GetSprites()) {
          auto* fx = dynamic_cast<const TFxSprite*>(sprite.get());
          if (!fx || fx->GetFileName() != TString("fx/spells/burst.lua")) continue;
          const TParticleCollection& c = fx->GetSystem().GetCollection();
          if (fx->GetSystem().GetParticleCount() == 0) continue;
          const float* run = c.Run(c.FirstLive());
          // Sparks start within 3 pixels of the click and fly at most
          // 220 pixels a second (one pool step of 40 ms, perhaps a frame's 200 ms).
          seen.sparkNearClick = std::abs(run[0] - kClickX) < 60 && std::abs(run[1] - kClickY) < 60;
        }
        stage = kRunningDry;
        return;
      }
      case kRunningDry:
        if (demo->GetLiveBursts() != 0 && now - clickedAt < 10000) return;
        seen.burstsRanDry = demo->GetLiveBursts() == 0;
        seen.framesAtEscape = demo->GetFramesDrawn();
        source.Push(sys::MessageType::kKeyDown, kEscape);
        source.Push(sys::MessageType::kKeyUp, kEscape);
        seen.escapeSent = true;
        escapedAt = now;
        stage = kEscaped;
        return;
      case kEscaped:
        // The program should have ended; a close request stops a demo that
        // ignored the key.
        if (now - escapedAt > 5000 && !seen.gaveUp) {
          seen.gaveUp = true;
          source.Push(sys::MessageType::kClose);
        }
        return;
    }
  });

  SetSpriteDemoSettings();
  const int status = EngineMain(
      "--multiple",
      [&](TPlatform* platform, const char* line) {
        return SpriteDemoMain(platform, line, [&](TSpriteDemo& d) { demo = &d; });
      },
      options);
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(seen.gaveUp) << "the demo did not end on Escape";
  ASSERT_TRUE(seen.escapeSent);
  EXPECT_GE(seen.framesBeforeInput, 3);
  EXPECT_EQ(seen.trail.x, 260.0f);
  EXPECT_EQ(seen.trail.y, 520.0f);
  EXPECT_EQ(seen.burstsMade, 1);
  EXPECT_EQ(seen.liveBursts, 1u);
  EXPECT_GE(seen.burstParticles, 32) << "a burst throws its sparks at once";
  EXPECT_TRUE(seen.sparkNearClick);
  EXPECT_TRUE(seen.burstsRanDry) << "the burst never left the holder";
  EXPECT_NE(seen.dialFrameLater, seen.dialFrameFirst);
  EXPECT_NE(seen.cloudsOffsetLater, seen.cloudsOffsetFirst);
}

// The executable itself, to a frame limit: status 0 and a log that ends
// with the demo's own line and the engine's last.
TEST_F(SpriteDemoRun, ExecutableRunsHeadlessToItsFrameLimit) {
  sys::ProcessOptions o;
  o.argv = {"timeout", "60", (bin_ / "thornmere-sprite-demo").string(), "--multiple", "--frames", "4"};
  o.extraEnv = {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"};
  o.stdoutPath = (root_ / "out.txt").string();
  o.stderrPath = (root_ / "err.txt").string();
  int pid = 0;
  std::string error;
  ASSERT_TRUE(sys::StartProcess(o, &pid, &error)) << error;
  const int status = sys::WaitForChild(pid);
  EXPECT_EQ(status, 0) << ReadFile(root_ / "err.txt");
  std::string log;
  for (const auto& entry : fs::recursive_directory_iterator(root_ / "data")) {
    if (entry.path().filename() == "logfile.txt") log = ReadFile(entry.path());
  }
  EXPECT_NE(log.find("Sprite demo: 4 frames, 0 bursts"), std::string::npos) << log;
  EXPECT_NE(log.find("Shut down."), std::string::npos) << log;
}

}  // namespace
