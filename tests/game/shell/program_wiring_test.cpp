// The engine's wiring as the real program runs it: the game's main loop under
// the real engine entry, headless, with an install folder of the test's own
// whose "scripts/mainloop.lua" the test writes. Time is a manual clock that
// the pump's waits advance; nothing but the scripted messages is input, so a
// script that waits for time must be resumed by the engine itself.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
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

// Virtual time after which a run that has not ended is closed (a script
// that never resumes then fails the test instead of hanging it).
constexpr uint32_t kWiringGiveUpMs = 60000;

std::string ReadWholeFile(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class ProgramWiring : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = thornmere_test::ScratchFolder("wiring");
    fs::create_directories(root_ / "install" / "assets" / "scripts");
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
    // The pump's waits for input and the platform's sleeps pass the time.
    options_.platform.sleep = [this](uint32_t ms) { PassTime(ms); };
    source_.SetWaitCallback([this](uint32_t ms) { PassTime(ms); });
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

  void PassTime(uint32_t ms) {
    clock_.Advance(ms);
    if (onWait_) onWait_(clock_.GetMilliseconds());
    if (!gaveUp_ && clock_.GetMilliseconds() > kWiringGiveUpMs) {
      gaveUp_ = true;
      source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
    }
  }
  void WriteAsset(const std::string& name, const std::string& text) {
    const fs::path path = root_ / "install" / "assets" / name;
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  // The game's main loop on the install folder; its exit status.
  int Run(const char* commandLine = "--multiple") {
    SetPreInitSettings();
    return EngineMain(commandLine, GameMain, options_);
  }
  // The run's log.
  std::string Log() {
    std::error_code error;
    for (auto it = fs::recursive_directory_iterator(root_ / "data", error);
         it != fs::recursive_directory_iterator(); it.increment(error)) {
      if (it->path().filename() == "logfile.txt") return ReadWholeFile(it->path());
    }
    return "";
  }

  fs::path root_, cwd_;
  std::map<std::string, std::string> saved_;
  TManualTimeSource clock_{0};
  // The platform's clock is also the one its tasks read (as the system
  // timer is in a real run).
  TScopedPlatformTimeSource platformTime_{&clock_};
  sys::ScriptedMessageSource source_;
  thornmere_test::TEngineScope scope_;
  TEngineOptions options_;
  std::function<void(uint32_t)> onWait_;
  bool gaveUp_ = false;
};

// Pause, a message wait with a time-out and Yield all come back with no
// input at all; the script then ends the program itself.
TEST_F(ProgramWiring, WaitingScriptResumesWithoutInput) {
  WriteAsset("scripts/mainloop.lua", R"(
return function()
  PushModal("a")
  Pause(10)
  local start = GetTimer()
  Pause(300)
  _ALERT("paused for " .. (GetTimer() - start))
  Yield()
  _ALERT("yielded")
  local m = WaitForMessage(200)
  _ALERT("waited, message " .. tostring(m))
  PostMessage(CreateNamedMessage(kQuitNow, "done"))
end
)");
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(gaveUp_) << "the script never resumed";
  const std::string log = Log();
  int paused = -1;
  const size_t at = log.find("paused for ");
  ASSERT_NE(at, std::string::npos) << log;
  paused = std::atoi(log.c_str() + at + 11);
  EXPECT_GE(paused, 300);
  EXPECT_LT(paused, 340) << "resumed late";
  EXPECT_NE(log.find("yielded"), std::string::npos) << log;
  EXPECT_NE(log.find("waited, message nil"), std::string::npos) << log;
}

// With the game's own settings ("overlaymouse" is on) an unhandled key
// still reaches the script as "raw:" and the key; a slider whose thumb the
// script deleted takes the mouse moving, pressing and releasing over it.
TEST_F(ProgramWiring, RawKeysReachTheScriptAndASliderLivesWithoutItsThumb) {
  WriteAsset("scripts/mainloop.lua", R"(
return function()
  PushModal("keys")
  MakeDialog{ Slider{ name = "s", x = 100, y = 100, w = 300, h = 20, value = 0.5 } }
  DestroyWindow("")
  while true do
    local m = WaitForMessage()
    if m and m.type == kPressAnyKey and string.sub(m.name, 1, 4) == "raw:" then
      _ALERT("key message " .. m.name)
      PostMessage(CreateNamedMessage(kQuitNow, "done"))
      return
    end
  end
end
)");
  for (int x : {90, 150, 250, 350, 410}) source_.Push(sys::MessageType::kMouseMove, 0, 0, x, 110);
  source_.Push(sys::MessageType::kLButtonDown, 0, 0, 250, 110);
  source_.Push(sys::MessageType::kMouseMove, 0, 0, 300, 110);
  source_.Push(sys::MessageType::kLButtonUp, 0, 0, 300, 110);
  source_.Push(sys::MessageType::kKeyDown, 'Q');
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(gaveUp_);
  const std::string log = Log();
  EXPECT_NE(log.find("Slider 's': its thumb was taken away"), std::string::npos) << log;
  EXPECT_NE(log.find("key message raw:Q"), std::string::npos) << log;
}

// "options=" on the command line counts before the metrics handler is made:
// foreglance=1 there makes it, and its machine report, taken once the
// display is up, names the display device.
TEST_F(ProgramWiring, ForeglanceFromTheCommandLineMakesTheHandlerWithTheDisplayInItsReport) {
  source_.Push(sys::MessageType::kClose, sys::kCloseBySignal);
  EXPECT_EQ(Run("--multiple options=foreglance=1"), 0);
  std::string metrics;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(root_ / "data", error);
       it != fs::recursive_directory_iterator(); it.increment(error)) {
    if (it->path().filename() == "metrics.txt") metrics = ReadWholeFile(it->path());
  }
  ASSERT_FALSE(metrics.empty()) << "no metrics file: the handler was not made\n" << Log();
  EXPECT_NE(metrics.find("\r\nDxDiag,"), std::string::npos) << metrics;
  EXPECT_NE(metrics.find("Recording display device"), std::string::npos) << metrics;
}

// The social service runs in the real program: with "facebook" = 1 its
// script functions exist, without it only IsFacebookEnabled (false).
TEST_F(ProgramWiring, SocialGlobalsFollowTheSetting) {
  WriteAsset("scripts/mainloop.lua", R"(
return function()
  _ALERT("social: " .. type(IsFacebookEnabled) .. " " .. tostring(IsFacebookEnabled and IsFacebookEnabled())
         .. " " .. type(Facebook_FriendList))
  PostMessage(CreateNamedMessage(kQuitNow, "done"))
end
)");
  EXPECT_EQ(Run("--multiple options=facebook=1"), 0);
  EXPECT_NE(Log().find("social: function true function"), std::string::npos) << Log();
  EXPECT_EQ(Run("--multiple"), 0);
  EXPECT_NE(Log().find("social: function false nil"), std::string::npos) << Log();
}

// A script that nests 100,000 windows (each new window the parent of the
// next) builds them in time proportional to their number; a click at the
// bottom bubbles up through all of them, and the modal window's release
// reaches the script.
TEST_F(ProgramWiring, HundredThousandNestedWindowsTakeAClick) {
  WriteAsset("scripts/mainloop.lua", R"(
return function()
  PushModal("deep")
  for i = 1, 100000 do GenericCreate({ typename = "Window", w = 200, h = 200 }) end
  _ALERT("built " .. GetWindowDepth())
  while true do
    local m = WaitForMessage()
    if m and m.name == "mouse:up" then
      _ALERT("the click came back up")
      PostMessage(CreateNamedMessage(kQuitNow, "done"))
      return
    end
  end
end
)");
  source_.Push(sys::MessageType::kMouseMove, 0, 0, 50, 60);
  source_.Push(sys::MessageType::kLButtonDown, 0, 0, 50, 60);
  source_.Push(sys::MessageType::kLButtonUp, 0, 0, 50, 60);
  EXPECT_EQ(Run(), 0);
  EXPECT_FALSE(gaveUp_);
  EXPECT_NE(Log().find("the click came back up"), std::string::npos) << Log().substr(0, 4000);
}

}  // namespace
