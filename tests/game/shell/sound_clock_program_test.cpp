// Two runs of the real program in-process play the same game: the fixture
// gives each the same start time, which seeds the game's generator, and
// the sound plays on the test's clock, as the drawing and the game do: a
// garden's music moves on to its next track when the track's length of
// play has passed, not when the wall clock says, and the draw of that next
// track from the game's generator comes at the same moment of play in
// every run. (Seeded from the time since the machine started, each run
// drew other pests and buds; on the system's sound device the day ran many
// times faster than its music, whose track changes then fell at moments
// the machine's speed chose and shifted every later draw.)
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/random.h"
#include "engine/ui/window_manager.h"
#include "game/framework/audio/audio_manager.h"
#include "game/framework/audio/music_player.h"
#include "game/framework/data/random_pool.h"
#include "game/garden/screen/game_window.h"
#include "tests/game/shell/program_fixture.h"

namespace {

class SoundClockProgram : public shelltest::InProcessProgram {
 protected:
  SoundClockProgram() : InProcessProgram("sound-clock-program", Display::kRecording) {}

  // What one run saw of a day in the fourth garden: the game time of each
  // change of the music's track during the day, and the game's generator's
  // next number at the day's end.
  struct Day {
    std::vector<uint64_t> trackChanges;
    uint32_t nextDraw = 0;
    bool ended = false;
  };

  // From a fresh data folder (a returning player added) and the clock at 0,
  // as a new process starts, over the map into the fourth garden; its first
  // day started from the shop and watched to its end.
  Day PlayADay() {
    std::filesystem::remove_all(root_ / "data");
    std::filesystem::create_directories(root_ / "data");
    clock_.Set(0);
    pacer_.Restart();
    Day day;
    GardenWalk walk{4, TPoint(730, 330)};
    std::string last;
    uint64_t settledAt = 0;
    bool started = false, inDay = false;
    std::pair<int, size_t> music{-1, 0};
    Run(
        [&] {
          TWindowManager* wm = TWindowManager::GetInstance();
          TWindow* top = wm ? wm->GetTopModal() : nullptr;
          const std::string name = top ? top->GetName().CStr() : "";
          const uint64_t now = clock_.GetMilliseconds();
          if (name != last) last = name, settledAt = now;
          cGameWindow* garden = Garden();
          if (inDay) {
            const cMusicPlayer& player = cAudioManager::GetInstance()->GetMusicPlayer();
            const std::pair<int, size_t> nowPlaying{player.GetCurrentTrack(), player.GetBag().size()};
            if (nowPlaying != music) day.trackChanges.push_back(now), music = nowPlaying;
            if (!garden || garden->GetPhase() != cGameWindow::kDay) {
              TMersenneTwister copy = GetGameRandom();
              day.nextDraw = copy.Next();
              day.ended = true;
              return false;
            }
            return true;
          }
          if (source_.Pending() > 0) return true;
          if (!garden) {
            WalkIntoGarden(walk, top, name, now >= settledAt + 300);
            return true;
          }
          if (garden->GetPhase() == cGameWindow::kDay) {
            inDay = true;
            const cMusicPlayer& player = cAudioManager::GetInstance()->GetMusicPlayer();
            music = {player.GetCurrentTrack(), player.GetBag().size()};
            return true;
          }
          if (!started && garden->GetPhase() == cGameWindow::kShop && now >= settledAt + 500) {
            Click(930, 650);  // start the day
            started = true;
          }
          return now < 600000;
        },
        400000);
    return day;
  }
};

TEST_F(SoundClockProgram, TwoRunsPlayTheSameDayAndTheMusicMovesOnAtTheSameMoments) {
  extraMs_ = 20;
  const Day first = PlayADay();
  ASSERT_TRUE(first.ended) << LogText();
  // A day lasts several of the garden's tracks.
  EXPECT_GE(first.trackChanges.size(), 2u);
  const Day second = PlayADay();
  ASSERT_TRUE(second.ended) << LogText();
  EXPECT_EQ(second.trackChanges, first.trackChanges);
  EXPECT_EQ(second.nextDraw, first.nextDraw);
}

}  // namespace
