// The music player on the virtual device (what is heard, against the
// reference decoding of the tone files) and without a device (the shuffled
// chain over many track ends, on a seeded generator).
#include "game/framework/audio/music_player.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "tests/game/framework/audio/audio_test_support.h"
#include "tests/support/log_capture.h"

namespace {

using audio_test::AudioFixture;
using audio_test::Decoded;
using audio_test::Manifest;

std::vector<std::string> MusicPaths() {
  std::vector<std::string> out;
  for (const auto& world : kWorldMusic)
    for (const char* path : world) out.push_back(path);
  out.insert(out.end(), {kMenuMusic, kMapMusic, kShopMusic});
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

class MusicPlayer : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    if (IsSkipped()) return;
    if (!audio_test::HaveOggdec()) GTEST_SKIP() << "no oggdec";
  }

  // The files heard, in order, one entry per playback: a run of blocks
  // longer than one file is that file played again and again.
  std::vector<std::string> Sequence() const {
    std::vector<std::string> out;
    for (const auto& [path, blocks] : Heard(MusicPaths())) {
      if (path.empty()) continue;
      const double files = blocks * static_cast<double>(kStepFrames) / Manifest().at(path).frames;
      const int count = std::max(1, static_cast<int>(files + 0.5));
      for (int i = 0; i < count; ++i) out.push_back(path);
    }
    return out;
  }

  // The capture from frame `from` against the decoded files joined end to
  // end, sample for sample, up to the end of the last whole file or the
  // capture. Returns the frames compared.
  size_t ExpectJoined(const std::vector<std::string>& files, size_t from) {
    size_t at = 2 * from;
    for (const std::string& path : files) {
      const std::vector<int16_t>& decoded = Decoded(path);
      if (at + decoded.size() > output_.size()) break;
      for (size_t i = 0; i < decoded.size(); ++i) {
        if (output_[at + i] != decoded[i]) {
          ADD_FAILURE() << path << " differs at its sample " << i << " (capture frame " << (at + i) / 2
                        << "): " << output_[at + i] << " heard, " << decoded[i] << " decoded";
          return at / 2 - from;
        }
      }
      at += decoded.size();
    }
    return at / 2 - from;
  }
};

TEST_F(MusicPlayer, WorldChainIsTheDecodedTracksJoinedWithoutGaps) {
  cMusicPlayer music;
  audio_test::SeedGame(11);
  music.PlayWorld(2);
  Run(40000);
  const std::vector<std::string> heard = Sequence();
  ASSERT_GE(heard.size(), 8u);
  // The first world after start-up opens with its track 1.
  EXPECT_EQ(heard[0], "audio/music/shade/mysterious.ogg");
  for (const std::string& path : heard) {
    const bool shade = path.rfind("audio/music/shade/", 0) == 0;
    EXPECT_TRUE(shade || path == "audio/music/empty.ogg") << path;
  }
  EXPECT_GT(ExpectJoined(heard, 0), 44100u * 30);
}

TEST_F(MusicPlayer, SwitchesCutAtTheNextPeriod) {
  struct Step {
    const char* call;
    const char* heard;  // the file heard right after the call
    bool restarts;      // heard from its start (else it plays on)
  };
  // Each step runs 1.5 s before the next call.
  const Step steps[] = {
      {"menu", "audio/music/mainmenu.ogg", true},
      {"menu", "audio/music/mainmenu.ogg", false},  // the menu plays on
      {"map", "audio/music/map.ogg", true},
      {"map", "audio/music/map.ogg", true},  // the map starts again
      {"shop", "audio/music/shop.ogg", true},
      {"world2", "audio/music/shade/mysterious.ogg", true},
      {"world2", "audio/music/shade/mysterious.ogg", false},  // the same world plays on
      {"shop", "audio/music/shop.ogg", true},
      {"world2", nullptr, true},  // a new sequence: the world was left
  };
  cMusicPlayer music;
  audio_test::SeedGame(3);
  size_t heardFrom = 0, playingSince = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.call);
    const size_t callFrame = Frames();
    const std::string call = step.call;
    if (call == "menu") music.PlayMenu();
    if (call == "map") music.PlayMap();
    if (call == "shop") music.PlayShop();
    if (call == "world2") music.PlayWorld(2);
    Run(1500);
    if (step.restarts) playingSince = callFrame;
    const std::string path = step.heard ? step.heard : Sequence().back();
    ASSERT_TRUE(path.rfind("audio/music/", 0) == 0) << path;
    // From the call on, the capture is the file from where it stood.
    const std::vector<int16_t>& decoded = Decoded(path);
    const size_t offset = 2 * (callFrame - playingSince);
    for (size_t i = 0; i < 2 * (Frames() - callFrame) && offset + i < decoded.size(); ++i)
      ASSERT_EQ(output_[2 * callFrame + i], decoded[offset + i]) << path << " at sample " << offset + i;
    heardFrom = callFrame;
  }
  (void)heardFrom;
  EXPECT_EQ(music.GetCurrentWorld(), 2);
}

TEST_F(MusicPlayer, WorldIndexOutsideTheTablesIsRefused) {
  cMusicPlayer music;
  for (int world : {-3, 5, 99, -2147483647 - 1}) {
    music.PlayWorld(world);
    EXPECT_EQ(music.GetCurrentWorld(), cMusicPlayer::kNoWorld) << world;
    EXPECT_EQ(music.GetCurrentInstance(), nullptr) << world;
  }
}

// Without a device the streams end by their clocks; the chain is checked
// through the player's draws at each track end.
class RecordingMusic : public cMusicPlayer {
 public:
  struct End {
    bool refilled;  // the bag was empty: this draw refilled it
    int lastReal;   // the last music track before the draw
    int drawn;      // the track queued
    bool queued;    // something follows on the instance
    uint32_t time;  // ms of the platform time
  };
  void OnSoundEnd(const std::shared_ptr<TSoundInstance>& instance,
                  const std::shared_ptr<TSound>& next) override {
    const bool refill = GetBag().empty();
    const int lastReal = GetLastRealTrack();
    cMusicPlayer::OnSoundEnd(instance, next);
    ends.push_back({refill, lastReal, GetCurrentTrack(), instance && instance->GetQueuedSound() != nullptr,
                    GetPlatformTime()});
  }
  std::vector<End> ends;
};

class MusicChain : public AudioFixture, protected thornmere_test::LogCapture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    if (IsSkipped()) return;
    Start(TSoundDeviceKind::kNone);
    ASSERT_NE(manager_, nullptr);
  }
  // Coarser steps: without a device only the polls (every 500 ms) matter.
  void RunCoarse(int ms) {
    for (int t = 0; t < ms; t += 100) {
      clock_.Advance(100);
      manager_->Update();
      manager_->ServiceStreams();
      platform_->GetTaskList().DoAll(0);
    }
  }
};

TEST_F(MusicChain, BagCyclesPlayEveryOtherIndexOnceAndTheChainNeverBreaks) {
  for (uint32_t seed : {1u, 2024u}) {
    SCOPED_TRACE(seed);
    audio_test::SeedGame(seed);
    RecordingMusic music;
    music.PlayWorld(seed % 5);
    // Tracks last 2.5 to 4 s: 2,000 ends take at most 8,000 s.
    for (int second = 0; second < 8200 && music.ends.size() < 2000; ++second) RunCoarse(1000);
    ASSERT_GE(music.ends.size(), 2000u);
    size_t firstRefill = 0;
    while (firstRefill < music.ends.size() && !music.ends[firstRefill].refilled) ++firstRefill;
    ASSERT_LT(firstRefill, 6u);
    for (size_t i = 0; i < music.ends.size(); ++i) {
      ASSERT_TRUE(music.ends[i].queued) << "end " << i;
      // Without a device a track still lasts its length (2.5 to 4 s), seen
      // at the next poll of the streams (every 500 ms).
      if (i > 0) {
        const uint32_t gap = music.ends[i].time - music.ends[i - 1].time;
        ASSERT_GE(gap, 2000u) << "end " << i;
        ASSERT_LE(gap, 4600u) << "end " << i;
      }
    }
    for (size_t cycle = firstRefill; cycle + 5 <= music.ends.size(); cycle += 5) {
      ASSERT_TRUE(music.ends[cycle].refilled) << "end " << cycle;
      std::set<int> indices;
      for (size_t i = cycle; i < cycle + 5; ++i) indices.insert(music.ends[i].drawn);
      std::set<int> expected = {0, 1, 2, 3, 4, 5};
      expected.erase(music.ends[cycle].lastReal);
      ASSERT_EQ(indices, expected) << "cycle from end " << cycle;
    }
  }
}

TEST_F(MusicChain, ADrawnTrackThatDidNotLoadEndsTheMusicAfterTheCurrentOne) {
  // "tense" of world 0 is damaged: it loads as nothing.
  static const char kBroken[] = "OggS but not really an Ogg Vorbis stream";
  AddMemoryFile("audio/music/english/tense.ogg", kBroken, sizeof kBroken);
  audio_test::SeedGame(77);
  RecordingMusic music;
  EXPECT_EQ(CountOf("audio/music/english/tense.ogg"), 1) << LogText();
  music.PlayWorld(0);
  for (int second = 0; second < 600; ++second) RunCoarse(1000);
  ASSERT_FALSE(music.ends.empty());
  // The first draw of index 2 queued nothing.
  size_t broken = 0;
  while (broken < music.ends.size() && music.ends[broken].drawn != 2) ++broken;
  ASSERT_LT(broken, music.ends.size()) << "index 2 was never drawn";
  EXPECT_FALSE(music.ends[broken].queued);
  // One more report: the end of the track that was playing, which ends the
  // music.
  EXPECT_EQ(music.ends.size(), broken + 2);
  EXPECT_EQ(music.GetCurrentInstance(), nullptr);
  EXPECT_EQ(manager_->ActiveCount(), 0u);
  EXPECT_EQ(CountOf("audio/music/english/tense.ogg"), 1) << "one load line for the name";
}

}  // namespace
