// The ambient player's timers and one-shot draws on a seeded generator,
// without a device (streams end by their clocks), and its base loop.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

#include "game/framework/audio/music_player.h"
#include "tests/game/framework/audio/audio_test_support.h"

namespace {

using audio_test::AudioFixture;

// Drives the ambient player by hand with a seeded generator and a simulated clock, so timer gaps,
// one-shot picks and the base loop can be checked without sound output. A test seeds the
// generator, starts a world and calls Frame repeatedly; each frame steps the player first and the
// clock after it. Firings are seen in two independent ways: a timer value that rises between
// frames, and an entry in picks, which the override adds after the base class has made its draw.
class RecordingAmbient : public cAmbientPlayer {
 public:
  std::vector<int> picks;

 protected:
  void PickOneShot() override {
    cAmbientPlayer::PickOneShot();
    picks.push_back(GetLastPick());
  }
};

class AmbientPlayer : public AudioFixture {
 protected:
  void SetUp() override {
    AudioFixture::SetUp();
    // A skip in the base SetUp does not leave this function by itself, so the return keeps Start
    // from running for a skipped test.
    if (IsSkipped()) return;
    Start(TSoundDeviceKind::kNone);
    ASSERT_NE(manager_, nullptr);
  }
  // One frame of dt seconds; the streams are serviced as the pump would.
  void Frame(RecordingAmbient& ambient, float dt) {
    ambient.Update(dt);
    // Rounding, not truncating, keeps a 0.01 s step at 10 ms even if the float product falls just
    // short of 10.
    clock_.Advance(static_cast<uint32_t>(std::lround(dt * 1000.0f)));
    // Servicing happens on every 20th frame: each 0.2 s of simulated time at 0.01 s steps, each 20
    // s at 1 s steps.
    if (++frames_ % 20 == 0) {
      manager_->Update();
      manager_->ServiceStreams();
    }
  }
  int frames_ = 0;
};

TEST_F(AmbientPlayer, NothingBeforeStartAndNonFiniteStepsAreIgnored) {
  RecordingAmbient ambient;
  EXPECT_EQ(ambient.GetTimerA(), 0.0f);
  EXPECT_EQ(ambient.GetTimerB(), 0.0f);
  for (int i = 0; i < 50; ++i) Frame(ambient, 1.0f);
  EXPECT_TRUE(ambient.picks.empty());
  EXPECT_EQ(manager_->ActiveCount(), 0u);
  EXPECT_EQ(ambient.GetTimerA(), 0.0f);

  audio_test::SeedGame(9);
  ambient.Start(1);
  const float a = ambient.GetTimerA(), b = ambient.GetTimerB();
  // Update is called directly because Frame would also have to turn NaN or infinity into clock
  // milliseconds, which has no valid result.
  for (float dt : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                   -std::numeric_limits<float>::infinity()})
    ambient.Update(dt);
  // Exact equality also rules out a timer that became NaN, since NaN compares unequal to
  // everything.
  EXPECT_EQ(ambient.GetTimerA(), a);
  EXPECT_EQ(ambient.GetTimerB(), b);
  EXPECT_TRUE(ambient.picks.empty());
}

TEST_F(AmbientPlayer, EachTimerFiresWithinTwoToFiveSecondSteps) {
  for (uint32_t seed : {1u, 2u, 3u, 4u, 5u}) {
    audio_test::SeedGame(seed);
    RecordingAmbient ambient;
    ambient.Start(static_cast<int>(seed % 5));
    int sinceA = 0, sinceB = 0;
    for (int call = 0; call < 200; ++call) {
      const float a = ambient.GetTimerA(), b = ambient.GetTimerB();
      Frame(ambient, 1.0f);
      ++sinceA;
      ++sinceB;
      // A timer that fired was armed again, so it went up.
      if (ambient.GetTimerA() > a) {
        // Counted in 1 s steps, a drawn gap of 2.3 s fires on the third step and one of 5 s on the
        // fifth, so 2 to 5 covers the whole range.
        ASSERT_GE(sinceA, 2) << "seed " << seed << " call " << call;
        ASSERT_LE(sinceA, 5) << "seed " << seed << " call " << call;
        sinceA = 0;
      }
      if (ambient.GetTimerB() > b) {
        ASSERT_GE(sinceB, 2) << "seed " << seed << " call " << call;
        ASSERT_LE(sinceB, 5) << "seed " << seed << " call " << call;
        sinceB = 0;
      }
      // The checks above run only when a timer fires; these two catch one that has stopped firing.
      ASSERT_LE(sinceA, 5);
      ASSERT_LE(sinceB, 5);
    }
  }
}

TEST_F(AmbientPlayer, GapsStayWithinTwoAndFiveSecondsAndPicksCycleThroughAllEight) {
  audio_test::SeedGame(31337);
  RecordingAmbient ambient;
  ambient.Start(4);
  const float dt = 0.01f;
  int firings = 0;
  double sinceA = 0.0, sinceB = 0.0;
  double shortest = 100.0, longest = 0.0;
  while (firings < 1000) {
    const float a = ambient.GetTimerA(), b = ambient.GetTimerB();
    Frame(ambient, dt);
    sinceA += dt;
    sinceB += dt;
    // The third element is a pointer so that the reset below reaches sinceA or sinceB and not a
    // copy. Both timers may fire in one frame, which counts as two firings, so the loop can end at
    // 1001.
    for (auto [before, after, since] :
         {std::tuple{a, ambient.GetTimerA(), &sinceA}, std::tuple{b, ambient.GetTimerB(), &sinceB}}) {
      if (after > before) {
        shortest = std::min(shortest, *since);
        longest = std::max(longest, *since);
        *since = 0.0;
        ++firings;
      }
    }
  }
  // A gap is a drawn interval in [2, 5] rounded up to whole steps.
  EXPECT_GE(shortest, 2.0 - 1e-3);
  // A draw of 2.003 s fires at 2.01 s, so a gap can exceed its draw by up to one step.
  EXPECT_LE(longest, 5.0 + dt + 1e-3);
  // Every rise of a timer must match exactly one recorded pick, whichever timer caused it.
  ASSERT_EQ(ambient.picks.size(), static_cast<size_t>(firings));
  // Both timers draw from one shared sequence, cut here into groups of eight; an incomplete group
  // at the end is not checked. Eight distinct values with minimum 0 and maximum 7 can only be 0 to
  // 7, once each.
  for (size_t cycle = 0; cycle + 8 <= ambient.picks.size(); cycle += 8) {
    const std::set<int> seen(ambient.picks.begin() + static_cast<long>(cycle),
                             ambient.picks.begin() + static_cast<long>(cycle) + 8);
    ASSERT_EQ(seen.size(), 8u) << "picks " << cycle << " to " << cycle + 7;
    ASSERT_EQ(*seen.begin(), 0);
    ASSERT_EQ(*seen.rbegin(), 7);
  }
}

TEST_F(AmbientPlayer, StartLoopsTheBaseAndStopEndsIt) {
  RecordingAmbient ambient;
  ambient.Start(7);  // refused: no such world
  EXPECT_EQ(ambient.GetCurrentWorld(), -1);
  EXPECT_EQ(ambient.GetBaseInstance(), nullptr);
  ambient.Start(2);
  ASSERT_NE(ambient.GetBaseInstance(), nullptr);
  EXPECT_EQ(ambient.GetBaseInstance()->GetCurrentSound()->GetData()->name,
            TString("audio/ambient/icelava/base.ogg"));
  ambient.Start(3);  // the previous loop stops
  EXPECT_EQ(ambient.GetBaseInstance()->GetCurrentSound()->GetData()->name,
            TString("audio/ambient/shade/base.ogg"));
  EXPECT_EQ(manager_->ActiveCount(), 1u);
  // A loop plays on past its length.
  for (int i = 0; i < 10; ++i) Frame(ambient, 1.0f);
  // One-shots fired during the ten steps may still be active, so the count is saved and Stop is
  // measured against it: only the base loop may go.
  const size_t streams = manager_->ActiveCount();
  EXPECT_GE(streams, 1u);
  ambient.Stop();
  EXPECT_EQ(ambient.GetBaseInstance(), nullptr);
  EXPECT_EQ(ambient.GetCurrentWorld(), 3) << "the world stays";
  EXPECT_EQ(manager_->ActiveCount(), streams - 1);
}

}  // namespace
