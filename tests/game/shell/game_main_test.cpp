// The stand-in main loop under the real engine entry, headless: a close
// request ends the program with status 0, and Alt+Enter's choice is kept in
// the shared preference that the next start reads.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <string>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/entry/engine_main.h"
#include "engine/platform/platform.h"
#include "engine/sys/sdl/native_message.h"
#include "game/shell/game_main.h"
#include "tests/support/engine_scope.h"
#include "tests/support/scratch_folder.h"

namespace {

namespace fs = std::filesystem;

class GameMainTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = thornmere_test::ScratchFolder("shell");
    fs::create_directories(root_ / "install" / "assets");
    fs::create_directories(root_ / "data");
    for (const char* name : {"XDG_DATA_HOME", "XDG_RUNTIME_DIR"}) {
      const char* old = getenv(name);
      saved_[name] = old ? old : "";
    }
    setenv("XDG_DATA_HOME", (root_ / "data").c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (root_ / "data").c_str(), 1);
    cwd_ = fs::current_path();
    scope_.UseRecordingDevice(nullptr, nullptr);
    options_.installFolder = (root_ / "install").string();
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
  // One start: the queued messages, then GameMain; the display mode it left.
  int Start(bool* fullScreen) {
    SetPreInitSettings();
    return EngineMain(
        "--multiple",
        [fullScreen](TPlatform* platform, const char* line) {
          const int status = GameMain(platform, line);
          platform->GetDisplayMode(nullptr, nullptr, fullScreen);
          return status;
        },
        options_);
  }

  fs::path root_, cwd_;
  std::map<std::string, std::string> saved_;
  TManualTimeSource clock_{0};
  sys::ScriptedMessageSource source_;
  thornmere_test::TEngineScope scope_;
  TEngineOptions options_;
};

TEST_F(GameMainTest, CloseEndsTheLoopAndFullScreenChoiceIsKept) {
  bool full = false;
  // First start: no preference yet, so full screen; Alt+Enter leaves it.
  source_.Push(sys::MessageType::kSysKeyDown, 13, sys::kModAlt);
  source_.Push(sys::MessageType::kClose);
  EXPECT_EQ(Start(&full), 0);
  EXPECT_FALSE(full);
  EXPECT_EQ(source_.Pending(), 0u);
  // Second start reads the stored choice: a window.
  source_.Push(sys::MessageType::kClose);
  full = true;
  EXPECT_EQ(Start(&full), 0);
  EXPECT_FALSE(full);
  // Alt+Enter again: full screen, kept for the third start.
  source_.Push(sys::MessageType::kSysKeyDown, 13, sys::kModAlt);
  source_.Push(sys::MessageType::kClose);
  EXPECT_EQ(Start(&full), 0);
  EXPECT_TRUE(full);
  source_.Push(sys::MessageType::kClose);
  full = false;
  EXPECT_EQ(Start(&full), 0);
  EXPECT_TRUE(full);
}

}  // namespace
