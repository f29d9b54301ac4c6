// The platform as the engine's start-up builds it: the generators seeded from
// the start time, the game-state store it brings into being, the settings that
// act once it exists, and the empty settings store its shutdown leaves.
#include <gtest/gtest.h>

#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/settings.h"
#include "engine/core/timesource.h"
#include "engine/platform/gamestate.h"
#include "engine/platform/platform.h"
#include "engine/sys/sdl/native_message.h"
#include "tests/support/log_capture.h"
#include "tests/support/python_oracle.h"

namespace {

class PlatformStart : public ::testing::Test, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override { ClearSettings(); }
  void TearDown() override {
    ClearSettings();
    SetLogMemoryLimit(0);
  }
  TPlatformOptions Options(std::optional<uint32_t> startTime = std::nullopt) {
    TPlatformOptions o;
    o.time = &clock_;
    o.sleep = [this](uint32_t ms) { clock_.Advance(ms); };
    o.startTime = startTime;
    return o;
  }
  TManualTimeSource clock_{0};
};

// The first outputs of the platform generator for these start times, as
// C's srand/rand (through ctypes) and Python's MT19937 compute them: the
// run-time generator seeded with (time x 8627) mod 104729, four words of
// r2 x (r1 x 8) + (r3 >> 3), given to init_by_array. None for a start time
// whose last word is 0 (Python would pass a shorter key).
std::optional<std::vector<std::string>> OracleFirstNumbers(const std::vector<uint32_t>& times) {
  std::ostringstream input;
  for (uint32_t t : times) input << t << "\n";
  const char* script = R"(
import ctypes, random, sys
libc = ctypes.CDLL("libc.so.6")
for line in open(sys.argv[1]).read().split():
    t = int(line)
    libc.srand(ctypes.c_uint(((t * 8627) & 0xFFFFFFFF) % 104729))
    words = []
    for _ in range(4):
        r1, r2, r3 = libc.rand(), libc.rand(), libc.rand()
        words.append((r2 * ((r1 * 8) & 0xFFFFFFFF) + (r3 >> 3)) & 0xFFFFFFFF)
    if words[3] == 0:
        print("none")
        continue
    rng = random.Random()
    rng.seed(sum(w << (32 * i) for i, w in enumerate(words)))
    print(" ".join(str(rng.getrandbits(32)) for _ in range(3)))
)";
  const auto out = thornmere_test::RunPython(script, input.str());
  if (!out) return std::nullopt;
  std::vector<std::string> lines;
  std::istringstream text(*out);
  for (std::string line; std::getline(text, line);) lines.push_back(line);
  return lines;
}

TEST_F(PlatformStart, StartTimeSeedsThePlatformGenerator) {
  const std::vector<uint32_t> times = {1000, 1001, 4000000000u};
  std::vector<std::string> drawn;
  for (uint32_t t : times) {
    TPlatform platform(Options(t));
    std::string numbers;
    for (int i = 0; i < 3; ++i) numbers += (i ? " " : "") + std::to_string(platform.Random());
    drawn.push_back(numbers);
  }
  // Platforms started a millisecond apart draw other numbers; the same start
  // time draws the same ones.
  EXPECT_NE(drawn[0], drawn[1]);
  {
    TPlatform again(Options(1000));
    EXPECT_EQ(std::to_string(again.Random()), drawn[0].substr(0, drawn[0].find(' ')));
  }
  const auto expected = OracleFirstNumbers(times);
  if (!expected) GTEST_SKIP() << "no /usr/bin/python3";
  ASSERT_EQ(expected->size(), times.size());
  for (size_t i = 0; i < times.size(); ++i) {
    if ((*expected)[i] != "none") {
      EXPECT_EQ(drawn[i], (*expected)[i]) << "start time " << times[i];
    }
  }
}

// Records every pair offered to it and its end.
class RecordingHandler : public TGameStateHandler {
 public:
  explicit RecordingHandler(std::vector<std::pair<std::string, std::string>>* seen) : seen_(seen) {}
  bool SetState(const TString& key, const TString& value) override {
    seen_->emplace_back(key.CStr(), value.CStr());
    return false;
  }
  void Finish() override { seen_->emplace_back("finish", ""); }

 private:
  std::vector<std::pair<std::string, std::string>>* seen_;
};

TEST_F(PlatformStart, GameStateStoreLivesWithThePlatformAndHearsThePump) {
  using Pairs = std::vector<std::pair<std::string, std::string>>;
  Pairs seen;
  EXPECT_EQ(TGameState::GetInstance(), nullptr);
  {
    TPlatform platform(Options());
    ASSERT_NE(TGameState::GetInstance(), nullptr);
    TGameState::AddHandler(new RecordingHandler(&seen));
    sys::ScriptedMessageSource source;
    platform.UseMessageSource(&source);
    sys::NativeMessage message;
    message.type = sys::MessageType::kUser;
    message.param = 7;
    source.Post(message);
    for (int i = 0; i < 4 && source.Pending() > 0; ++i) {
      TPlatformEvent event;
      platform.GetEvent(&event);
    }
    EXPECT_EQ(seen, (Pairs{{"loadbroadcast", "0"}, {"sessionready", "0"}, {"windowmessage", "7"}}));
    EXPECT_EQ(TGameState::GetInstance()->GetState("windowmessage"), TString("7"));
  }
  // Shutdown finishes the handlers and takes the store away.
  EXPECT_EQ(seen.back(), (std::pair<std::string, std::string>("finish", "")));
  EXPECT_EQ(TGameState::GetInstance(), nullptr);
}

TEST_F(PlatformStart, SettingsActWhileThePlatformLivesAndShutdownEmptiesTheStore) {
  SetConfig("memorymax", "777");
  EXPECT_NE(GetMemoryLimit(), 777);  // no platform yet: only stored
  {
    TPlatform platform(Options());
    // Start-up puts the engine's own limit in place of the game's.
    EXPECT_EQ(GetConfig("memorymax"), TString("100000000"));
    EXPECT_EQ(GetMemoryLimit(), 100000000);
    SetConfig("memorymax", "123456");
    EXPECT_EQ(GetMemoryLimit(), 123456);
    SetConfig("memorymax", "-1");
    EXPECT_EQ(GetMemoryLimit(), 123456);
    EXPECT_TRUE(Contains("memorymax: -1 is below 0"));

    EXPECT_EQ(platform.GetViewportScale().x, 1.0f);
    SetConfig("viewportscale", "0.5");
    EXPECT_EQ(platform.GetViewportScale().x, 0.5f);
    SetConfig("viewportscale", "0");
    EXPECT_EQ(platform.GetViewportScale().x, 0.5f);
    // Without a display "vsync" is only stored.
    SetConfig("vsync", "1");
    EXPECT_TRUE(IsEnabled("vsync"));
  }
  EXPECT_TRUE(GetAllSettings().empty());
  SetConfig("memorymax", "5");
  EXPECT_EQ(GetMemoryLimit(), 123456);  // the platform is gone: only stored
}

}  // namespace
